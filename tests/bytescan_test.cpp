// The byte scans against plain loops, on text where the bytes looked for sit
// at every position of a vector step and at the ends of a block, so that the
// wide steps, the narrow steps and the byte-by-byte tail all give the same
// answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pager/bytescan.h"

namespace {

// Blocks of every length up to a few vector steps, starting at every offset
// of a step, filled from a few bytes so that matches are frequent.
std::vector<std::vector<std::uint8_t>> blocks() {
  std::mt19937 random(7);
  const std::uint8_t alphabet[] = {'a', 'b', '\n', 'x', 'X'};
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 4095, 4096, 4097, 9000, 70000}) {
    std::vector<std::uint8_t> block(n);
    for (auto& byte : block) byte = alphabet[random() % sizeof alphabet];
    out.push_back(block);
  }
  // Line feeds only at the far ends, and none at all.
  std::vector<std::uint8_t> ends(5000, 'a');
  ends.front() = ends.back() = '\n';
  out.push_back(ends);
  out.push_back(std::vector<std::uint8_t>(5000, 'a'));
  return out;
}

TEST(ByteScan, CountAndSkipAgreeWithAPlainCount) {
  for (const auto& block : blocks()) {
    for (std::size_t start = 0; start < std::min<std::size_t>(block.size(), 33); ++start) {
      const std::uint8_t* data = block.data() + start;
      const std::size_t n = block.size() - start;
      std::vector<std::size_t> after;  // the offset after each line feed
      for (std::size_t i = 0; i < n; ++i)
        if (data[i] == '\n') after.push_back(i + 1);
      ASSERT_EQ(count_line_feeds(data, n), static_cast<std::int64_t>(after.size())) << n << " " << start;
      for (std::int64_t k : {1, 2, 3, static_cast<int>(after.size()), static_cast<int>(after.size()) + 1}) {
        if (k < 1) continue;
        std::int64_t found = -1;
        const std::size_t at = skip_line_feeds(data, n, k, &found);
        if (k <= static_cast<std::int64_t>(after.size())) {
          EXPECT_EQ(at, after[k - 1]) << n << " " << start << " " << k;
          EXPECT_EQ(found, k);
        } else {
          EXPECT_EQ(at, n);
          EXPECT_EQ(found, static_cast<std::int64_t>(after.size()));
        }
      }
    }
  }
}

TEST(ByteScan, CandidateSearchesFindTheFirstPlace) {
  struct Pair {
    std::uint8_t a1, a2;
    std::size_t distance;
    std::uint8_t b1, b2;
  } pairs[] = {
      {'x', 'X', 1, 'x', 'X'},  // both cases, next byte
      {'x', 'x', 3, '\n', '\n'},
      {'X', 'x', 40, 'a', 'b'},  // the second byte beyond one wide step
      {'q', 'q', 2, 'x', 'x'},   // a first byte that never occurs
  };
  for (const auto& block : blocks()) {
    for (std::size_t start = 0; start < std::min<std::size_t>(block.size(), 33); ++start) {
      const std::uint8_t* data = block.data() + start;
      const std::size_t n = block.size() - start;
      for (const Pair& p : pairs) {
        if (n <= p.distance) continue;
        const std::size_t span = n - p.distance;  // places whose second byte exists
        std::size_t want = span;
        for (std::size_t i = 0; i < span && want == span; ++i)
          if ((data[i] == p.a1 || data[i] == p.a2) && (data[i + p.distance] == p.b1 || data[i + p.distance] == p.b2))
            want = i;
        EXPECT_EQ(find_pair(data, span, p.a1, p.a2, p.distance, p.b1, p.b2), want) << n << " " << start;
      }
      std::size_t either = n;
      for (std::size_t i = 0; i < n && either == n; ++i)
        if (data[i] == 'x' || data[i] == '\n') either = i;
      EXPECT_EQ(find_either(data, n, 'x', '\n'), either) << n << " " << start;
    }
  }
}

}  // namespace
