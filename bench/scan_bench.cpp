// Speed of the scans a user waits for on a big file: counting lines to the
// end (End, goto) and searching (Find), in bytes per second. Compare with
// `wc -l` and `grep -c` on the same file (bench/compare.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/state.h"
#include "pager/pager.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "search/search.h"

namespace {

// The file measured: KEL_BENCH_FILE, or a generated one of 256 MiB of text.
const std::string& bench_file() {
  static std::string path = [] {
    if (const char* given = std::getenv("KEL_BENCH_FILE")) return std::string(given);
    std::string name = "/tmp/kel-bench-256m.txt";
    if (std::FILE* existing = std::fopen(name.c_str(), "rb")) {
      std::fclose(existing);
      return name;
    }
    std::FILE* out = std::fopen(name.c_str(), "wb");
    std::string line;
    for (long i = 0, size = 0; size < (256l << 20); ++i) {
      line = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\r\n";
      std::fwrite(line.data(), 1, line.size(), out);
      size += static_cast<long>(line.size());
    }
    std::fclose(out);
    return name;
  }();
  return path;
}

platform::HeadlessDevice device;

void open_viewer() {
  reset_viewer_state();
  platform::reset_screen();
  platform::install_device(&device);
  viewer.tab_width = 8;
  viewer.view_file = platform::BinaryReader::open(bench_file());
  viewer.file_size = viewer.view_file->seek_end();
  viewer.view_file->seek(0);
}

void ScanToEnd(benchmark::State& state) {
  for (auto _ : state) {
    open_viewer();
    scan_forward(kBeyondAnyLine);
    benchmark::DoNotOptimize(viewer.line_no);
  }
  state.SetBytesProcessed(state.iterations() * viewer.file_size);
}

void FindAbsent(benchmark::State& state, const char* text, int case_sensitive) {
  for (auto _ : state) {
    open_viewer();
    char pattern[kTextField] = {};
    std::snprintf(pattern, sizeof pattern, "%s", text);
    benchmark::DoNotOptimize(find_scan(pattern, std::string(text).size(), case_sensitive));
  }
  state.SetBytesProcessed(state.iterations() * viewer.file_size);
}

// Makes the file before anything is timed.
const bool file_ready = !bench_file().empty();

BENCHMARK(ScanToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindAbsent, case_sensitive, "zebra", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindAbsent, case_insensitive, "zebra", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindAbsent, wildcard_first, "?ebra", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindAbsent, common_first_letter, "ezz", 0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
