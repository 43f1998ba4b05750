# Thin wrapper over CMake: `make` builds, `make test` builds and runs every test,
# `make run FILE=path` builds and opens a file (README.md when none is named),
# `make install PREFIX=dir` installs bin/kel and share/man/man1/kel.1.gz there,
# `make deb` builds a Debian package of them in build/package,
# `make bench` measures kel against wc, ripgrep, grep and less (on every core and
# on 2), on files without text, and times redraws of large terminals (cut and
# wrapped lines) beside less and a 1 GiB pipe, `make bench-screen` only the redraws,
# `make bench-less` only the redraws and first screen beside less,
# `make bench-pipe` only the pipe, `make bench-compressed` only compressed
# files (bench/README.md).
BUILD ?= build
FILE ?= README.md
PREFIX ?= /usr/local

.PHONY: all test run install deb bench bench-quick bench-screen bench-less bench-pipe bench-compressed bench-build clean

all:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

test: all
	@ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

run: all
	@$(BUILD)/kel $(FILE)

install: all
	@cmake --install $(BUILD) --prefix $(PREFIX)

deb: all
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls package/*.deb

bench-build:
	@bench/setup.sh
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_BENCH=ON -DKEL_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench

bench: bench-build
	@mkdir -p bench/results
	@build-bench/bench/kel_bench --benchmark_out=bench/results/kernels.json
	@/usr/bin/python3 bench/driver.py --kel build-bench/kel
	@taskset -c 0,1 /usr/bin/python3 bench/driver.py --kel build-bench/kel --files 1g --label 2-cores
	@/usr/bin/python3 bench/pathological.py --kel build-bench/kel
	@/usr/bin/python3 bench/screen_size.py --kel build-bench/kel
	@/usr/bin/python3 bench/screen_size.py --kel build-bench/kel --wrap
	@/usr/bin/python3 bench/screen_size.py --kel build-bench/kel --less /usr/bin/less
	@/usr/bin/python3 bench/pipe.py --kel build-bench/kel
	@/usr/bin/python3 bench/compressed.py --kel build-bench/kel

bench-quick: bench-build
	@/usr/bin/python3 bench/driver.py --kel build-bench/kel --files 100m

bench-screen: bench-build
	@/usr/bin/python3 bench/screen_size.py --kel build-bench/kel

bench-less: bench-build
	@/usr/bin/python3 bench/screen_size.py --kel build-bench/kel --less /usr/bin/less

bench-pipe: bench-build
	@/usr/bin/python3 bench/pipe.py --kel build-bench/kel

bench-compressed: bench-build
	@/usr/bin/python3 bench/compressed.py --kel build-bench/kel

clean:
	@rm -rf $(BUILD) build-bench
