// Speed of the scan kernels over a block of text in memory, in MB/s: counting
// line feeds (End, goto), skipping to a given line feed, and Find's search for
// its first candidate, case-sensitive or not, with and without '?', also in
// a block where the pattern nearly matches at every position. The block
// is as large as the one the scans read from the file at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pager/bytescan.h"
#include "pager/match_kernels.h"
#include "search/search.h"

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr unsigned kSeed = 20240517;

// A block of text with mixed line lengths, tabs, words and numbers.
const std::vector<std::uint8_t>& text_block() {
  static const std::vector<std::uint8_t> block = [] {
    static const char* const kWords[] = {"the", "of", "and", "window", "buffer", "return", "int",
                                         "line_no", "offset", "screen", "2024-05-17", "INFO",
                                         "error", "value", "=", "{", "}", "//", "scroll", "pager"};
    std::mt19937 random(kSeed);
    std::string text;
    while (text.size() < kBlockBytes) {
      unsigned words = random() % 16 == 0 ? 0 : random() % (random() % 20 == 0 ? 120 : 14);
      if (random() % 3 == 0) text += '\t';
      for (unsigned w = 0; w < words; ++w) {
        text += kWords[random() % (sizeof kWords / sizeof *kWords)];
        text += random() % 5 == 0 ? std::to_string(random() % 100000) + " " : " ";
      }
      text += '\n';
    }
    text.resize(kBlockBytes);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();
  return block;
}

// A block of lines of 40 times 'a': every position of it is a candidate for
// a pattern made of that letter.
const std::vector<std::uint8_t>& one_letter_block() {
  static const std::vector<std::uint8_t> block = [] {
    std::string text;
    while (text.size() < kBlockBytes) text += std::string(40, 'a') + "\n";
    text.resize(kBlockBytes);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();
  return block;
}

// Reports the speed in MB/s (10^6 bytes a second); the console shows the
// figure with a k for thousands, the JSON output (--benchmark_out) in full.
void megabytes_per_second(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBytes / 1e6,
                                              benchmark::Counter::kIsRate);
}

void CountLineFeeds(benchmark::State& state) {
  const auto& block = text_block();
  for (auto _ : state) benchmark::DoNotOptimize(count_line_feeds(block.data(), block.size()));
  megabytes_per_second(state);
}

void SkipToLastLineFeed(benchmark::State& state) {
  const auto& block = text_block();
  const std::int64_t all = count_line_feeds(block.data(), block.size());
  for (auto _ : state) {
    std::int64_t found = 0;
    benchmark::DoNotOptimize(skip_line_feeds(block.data(), block.size(), all, &found));
  }
  megabytes_per_second(state);
}

// Find's search of one block for a text that is not in it.
void FirstMatch(benchmark::State& state, const char* pattern, int case_sensitive) {
  const auto& block = text_block();
  const std::size_t length = std::strlen(pattern);
  for (auto _ : state)
    benchmark::DoNotOptimize(first_match(block.data(), block.size(), pattern, length, case_sensitive));
  megabytes_per_second(state);
}

// Find's search of the one-letter block for a text that is nearly there at
// every position (absent all the same).
void FirstMatchNearlyEverywhere(benchmark::State& state, std::string pattern, int case_sensitive) {
  const auto& block = one_letter_block();
  for (auto _ : state)
    benchmark::DoNotOptimize(first_match(block.data(), block.size(), pattern.c_str(), pattern.size(), case_sensitive));
  megabytes_per_second(state);
}

BENCHMARK(CountLineFeeds);
BENCHMARK(SkipToLastLineFeed);
BENCHMARK_CAPTURE(FirstMatch, case_sensitive, "Unique-Needle-4711", 1);
BENCHMARK_CAPTURE(FirstMatch, case_sensitive_two_wildcards, "Unique?Needle?4711", 1);
BENCHMARK_CAPTURE(FirstMatch, case_insensitive, "unique-needle-4711", 0);
BENCHMARK_CAPTURE(FirstMatch, case_insensitive_two_wildcards, "unique?needle?4711", 0);
BENCHMARK_CAPTURE(FirstMatch, common_letters, "the windows", 0);
BENCHMARK_CAPTURE(FirstMatchNearlyEverywhere, a52, std::string(52, 'a'), 1);
BENCHMARK_CAPTURE(FirstMatchNearlyEverywhere, a52_case_insensitive, std::string(52, 'a'), 0);
BENCHMARK_CAPTURE(FirstMatchNearlyEverywhere, a20_wildcards_a20_a20,
                  std::string(20, 'a') + "?" + std::string(20, 'a') + "?" + std::string(20, 'a'), 1);
BENCHMARK_CAPTURE(FirstMatchNearlyEverywhere, a100, std::string(100, 'a'), 1);

}  // namespace

BENCHMARK_MAIN();
