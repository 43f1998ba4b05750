// Time of the work a plain start does before it takes the terminal, in
// microseconds: the key map in force made with no key map file (kel's own
// keys) and with the less profile, and the command line of `kel FILE` read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

// A configuration folder of its own that holds no key map file, so that a
// start with the default options finds none.
void without_key_file() {
  static const bool done = [] {
    char folder[] = "/tmp/kel-bench-keys-XXXXXX";
    if (mkdtemp(folder) != nullptr) setenv("XDG_CONFIG_HOME", folder, 1);
    return true;
  }();
  benchmark::DoNotOptimize(done);
}

void TakeKeyMap(benchmark::State& state, const char* keys) {
  without_key_file();
  StartOptions options;
  options.keys = keys;
  for (auto _ : state) take_key_map(options);
  state.SetLabel(default_keys_in_force() ? "kel's own keys" : "another map");
}

void ReadCommandLine(benchmark::State& state) {
  const std::vector<std::string> args = {"file.txt"};
  for (auto _ : state) benchmark::DoNotOptimize(parse_command_line(split_defaults(nullptr), args, false));
}

BENCHMARK_CAPTURE(TakeKeyMap, no_key_file, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TakeKeyMap, less_profile, "less")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadCommandLine)->Unit(benchmark::kMicrosecond);

}  // namespace
