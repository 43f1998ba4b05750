// The scans that read ahead on worker threads against the same scans read by
// one thread: line counts, positions, the first match and where a key stops
// them must agree exactly, with block boundaries inside a CR LF, inside a
// UTF-8 sequence and inside a match.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "platform/files.h"
#include "search/search.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;

namespace {

constexpr std::int64_t kBlock = kScanBlockBytes;
constexpr int kWorkers = 4;

// What a scan left.
struct Outcome {
  std::int64_t result = 0;  // find_scan_from's result; 0 for scan_forward
  std::int64_t line_no = 0, file_pos = 0, tell = 0;
  std::string pattern;      // what find_scan_from left in its pattern
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{result " << o.result << ", line_no " << o.line_no << ", file_pos " << o.file_pos
             << ", tell " << o.tell << ", pattern '" << o.pattern << "'}";
}

class ParallelScans : public ::testing::Test {
 protected:
  void TearDown() override { reset_parallel_scans(); }

  // Opens `text` as the viewer does, puts the reading position at the top,
  // and runs `scan` with `threads` readers; a key arrives after `stop_polls`
  // tests for one (never when negative).
  Outcome run(const std::string& text, int threads, int stop_polls, bool utf8,
              const std::function<std::int64_t()>& scan) {
    dir.write("f.txt", text);
    Session s;
    s.run({"f.txt"});
    viewer.view_file->seek(0);
    viewer.line_no = 0;
    viewer.file_pos = 0;
    viewer.utf8 = utf8;
    if (stop_polls >= 0) s.device().add_key_after_polls({'x', 0}, stop_polls);
    set_parallel_scans(threads, 0);
    Outcome o;
    o.result = scan();
    reset_parallel_scans();
    o.line_no = viewer.line_no;
    o.file_pos = viewer.file_pos;
    o.tell = viewer.view_file->tell();
    return o;
  }

  Outcome forward(const std::string& text, std::int64_t target, int threads, int stop_polls = -1) {
    return run(text, threads, stop_polls, false, [target] {
      set_reading_place(scan_forward(reading_place(), target).place);
      return std::int64_t{0};
    });
  }

  Outcome find(const std::string& text, const std::string& pattern, int case_sensitive, bool utf8,
               int threads, int stop_polls = -1, bool regex = false) {
    std::string kept;
    Outcome o = run(text, threads, stop_polls, utf8, [&] {
      char buffer[kTextField] = {};
      pattern.copy(buffer, kTextField - 1);
      LinePlace reached;
      const std::int64_t column = find_scan_from(buffer, pattern.size(), case_sensitive, reading_place(),
                                                 viewer.view_file->tell(), regex, &reached);
      set_reading_place(reached);
      kept = buffer;
      return column;
    });
    o.pattern = kept;
    return o;
  }

  ScratchDir dir;
};

// Lines "row N" ended by `eol`, to at least `bytes` bytes.
std::string rows(std::size_t bytes, const std::string& eol) {
  std::string text;
  for (int i = 1; text.size() < bytes; ++i) text += "row " + std::to_string(i) + eol;
  return text;
}

std::int64_t feeds_before(const std::string& text, std::size_t offset) {
  return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
}

// Block starts of a forward scan from the top, within `text`.
std::vector<std::size_t> boundaries(const std::string& text, std::int64_t step) {
  std::vector<std::size_t> at;
  for (std::int64_t b = step; b < static_cast<std::int64_t>(text.size()); b += step) at.push_back(static_cast<std::size_t>(b));
  return at;
}

TEST_F(ParallelScans, TheForwardScanCountsAsOneThreadDoes) {
  // CR LF lines with a CR LF split by every block boundary, and the LF alone
  // on either side of one.
  std::string text = rows(5 * kBlock + 1000, "\r\n");
  for (std::size_t b : boundaries(text, kBlock)) {
    text[b - 1] = '\r';
    text[b] = '\n';
    text[b + 1] = 'x';
  }
  const std::int64_t lines = feeds_before(text, text.size());
  std::vector<std::int64_t> targets = {1, 2, 1000, lines - 1, lines, lines + 1, kBeyondAnyLine};
  for (std::size_t b : boundaries(text, kBlock))
    for (std::int64_t d = -1; d <= 1; ++d) targets.push_back(feeds_before(text, b) + d);
  for (std::int64_t t : targets) {
    const Outcome alone = forward(text, t, 1);
    EXPECT_EQ(forward(text, t, kWorkers), alone) << "target " << t;
    EXPECT_EQ(alone.line_no, std::min(t, lines)) << "target " << t;
  }
}

TEST_F(ParallelScans, FilesThatEndOnABlockBoundaryOrWithoutALineFeed) {
  const std::vector<std::string> texts = {
      rows(3 * kBlock, "\n").substr(0, 3 * kBlock),            // ends exactly on a boundary, inside a line
      std::string(3 * kBlock - 1, 'a') + "\n",                  // one line ending on the boundary
      std::string(3 * kBlock, '\n'),                            // line feeds only
      std::string(3 * kBlock + 7, 'z'),                         // no line feed at all
      rows(4 * kBlock, "\n") + std::string(kBlock + 5, 'q'),   // a long last line without a line feed
  };
  for (std::size_t k = 0; k < texts.size(); ++k)
    for (std::int64_t t : {std::int64_t{5}, kBeyondAnyLine}) {
      const Outcome alone = forward(texts[k], t, 1);
      EXPECT_EQ(forward(texts[k], t, kWorkers), alone) << "text " << k << ", target " << t;
    }
}

TEST_F(ParallelScans, AKeyStopsTheForwardScanAtTheSameBlock) {
  const std::string text = rows(6 * kBlock + 333, "\r\n");
  for (int polls = 0; polls <= 8; ++polls) {
    const Outcome alone = forward(text, kBeyondAnyLine, 1, polls);
    EXPECT_EQ(forward(text, kBeyondAnyLine, kWorkers, polls), alone) << polls << " polls";
    EXPECT_EQ(alone.line_no, feeds_before(text, static_cast<std::size_t>(alone.file_pos))) << polls << " polls";
  }
}

// Find's blocks from the top overlap by the longest match less one byte.
std::int64_t find_step(const std::string& pattern, int case_sensitive, bool utf8) {
  const std::size_t most = make_text_matcher(pattern, case_sensitive, utf8, true)->most_bytes();
  return kBlock - (static_cast<std::int64_t>(most) - 1);
}

struct FindCase {
  const char* name;
  std::string pattern;   // as find_scan_from takes it (lower-cased when not case-sensitive)
  std::string text;      // a match in the file
  int case_sensitive;
  bool utf8;
};

TEST_F(ParallelScans, FindGivesTheSameFirstMatchAcrossEveryBoundary) {
  const std::vector<FindCase> cases = {
      {"bytes with a wildcard", "bound?ry", "bound-ry", 1, false},
      {"bytes folded", "needle 4711", "NeEdLe 4711", 0, false},
      {"UTF-8 characters folded", "n\xC3\xA9?dle", "N\xC3\xA9\xE2\x82\xAC" "dle", 0, true},
      {"a wildcard over a CR LF", "end?\nnext", "end\r\nnext", 1, true},
  };
  for (const FindCase& c : cases) {
    const std::string base = rows(3 * kBlock + 500, "\r\n");
    const std::int64_t step = find_step(c.pattern, c.case_sensitive, c.utf8);
    // The match starts a few bytes before the second block of Find begins,
    // on it, and after it, so that the boundary cuts it everywhere.
    for (int k = 1; k <= 2; ++k)
      for (int shift = -static_cast<int>(c.text.size()) - 1; shift <= 2; ++shift) {
        std::string text = base;
        const std::size_t at = static_cast<std::size_t>(k * step + shift);
        text.replace(at, c.text.size(), c.text);
        const Outcome alone = find(text, c.pattern, c.case_sensitive, c.utf8, 1);
        EXPECT_EQ(find(text, c.pattern, c.case_sensitive, c.utf8, kWorkers), alone)
            << c.name << ", block " << k << ", shift " << shift;
        EXPECT_GE(alone.result, 1) << c.name << ", block " << k << ", shift " << shift;
      }
  }
}

// A pattern's blocks overlap by the most bytes it may take less one: a match
// cut by a boundary is found whole in the next block, on its own line, with
// or without its literal, as one reader finds it.
TEST_F(ParallelScans, APatternGivesTheSameFirstMatchAcrossEveryBoundary) {
  const std::vector<FindCase> cases = {
      {"with a literal", "Ne+dle-[0-9]+", "Neeedle-4711", 1, false},
      {"folded, with a literal", "needle-\\d{4}", "NEEDLE-4711", 0, true},
      {"classes only", "[A-Z][a-z]{5}-[0-9]{4}", "Needle-4711", 1, false},
      {"at a line's start and end", "^x[0-9]+y$", "x4711y", 1, false},
  };
  for (const FindCase& c : cases) {
    std::string base = rows(3 * kBlock + 500, "\n");
    const std::size_t most = make_regex_matcher(c.pattern, c.case_sensitive, c.utf8, true, nullptr)->most_bytes();
    const std::int64_t step = kBlock - (static_cast<std::int64_t>(most) - 1);
    for (int k = 1; k <= 2; ++k)
      for (int shift : {-static_cast<int>(c.text.size()) - 1, -static_cast<int>(c.text.size()), -3, 0, 1}) {
        std::string text = base;
        // The match on a line of its own, where the boundary cuts it: after
        // dots, or, anchored at the line's start, with more digits in it.
        const std::size_t at = static_cast<std::size_t>(k * step + shift);
        const std::size_t line = text.rfind('\n', at - 1) + 1, end = text.find('\n', at);
        const std::string placed =
            c.pattern[0] == '^' ? c.text[0] + std::string(at - line, '7') + c.text.substr(1) : c.text;
        text.replace(line, end - line, (c.pattern[0] == '^' ? std::string() : std::string(at - line, '.')) + placed);
        const Outcome alone = find(text, c.pattern, c.case_sensitive, c.utf8, 1, -1, true);
        EXPECT_EQ(find(text, c.pattern, c.case_sensitive, c.utf8, kWorkers, -1, true), alone)
            << c.name << ", block " << k << ", shift " << shift;
        EXPECT_EQ(alone.line_no, feeds_before(text, at) + 1) << c.name << ", block " << k << ", shift " << shift;
        EXPECT_EQ(alone.pattern, placed) << c.name << ", block " << k << ", shift " << shift;
      }
  }
}

TEST_F(ParallelScans, AKeyStopsAPatternScanAtTheSameBlock) {
  const std::string text = rows(6 * kBlock, "\n") + "needle-4711\n";
  for (const char* pattern : {"needle-[0-9]+", "[a-z]{6}-[0-9]{4}"})
    for (int polls = 0; polls <= 8; ++polls) {
      const Outcome alone = find(text, pattern, 1, false, 1, polls, true);
      EXPECT_EQ(alone.result, polls < 6 ? kFindStopped : alone.result) << pattern << ", " << polls << " polls";
      EXPECT_EQ(find(text, pattern, 1, false, kWorkers, polls, true), alone) << pattern << ", " << polls << " polls";
    }
}

TEST_F(ParallelScans, FindGivesTheSameWhenNothingMatchesOrTheMatchEndsTheFile) {
  const std::string base = rows(4 * kBlock + 77, "\n");
  for (const std::string& text : {base, base + "needle at the end", base + "needle"}) {
    for (bool utf8 : {false, true}) {
      const Outcome alone = find(text, "needle", 1, utf8, 1);
      EXPECT_EQ(find(text, "needle", 1, utf8, kWorkers), alone);
      EXPECT_EQ(find(text, "ne?dle", 0, utf8, kWorkers), find(text, "ne?dle", 0, utf8, 1));
    }
  }
}

// Bytes of every value, as a binary file holds them: ESC and backspace in
// every block, now and then an escape sequence or an overstruck letter.
std::string binary_text(std::size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < bytes) {
    const int kind = static_cast<int>(rng() % 2000);
    if (kind == 0) text += "\x1B[1m";
    else if (kind == 1) text += "q\bq";
    else if (kind == 2) text += "_\bz";
    else text.push_back(static_cast<char>(rng() % 256));
  }
  return text;
}

TEST_F(ParallelScans, FindThroughEscapesGivesTheSameAsOneThread) {
  const std::string base = binary_text(8 * kBlock, 7);
  struct Placed {
    const char* name;
    std::size_t at;
    std::string needle;  // as the file holds it; Find looks for "needle"
  };
  const std::vector<Placed> places = {
      {"absent", 0, ""},
      {"in the middle of a block", 3 * kBlock + 1000, "\nneedle\n"},
      {"across an escape sequence", 5 * kBlock + 2000, "\nnee\x1B[31mdle\n"},
      {"overstruck", 6 * kBlock + 3000, "\nnee\bedle\n"},
      {"across a block's start", 2 * (kBlock - 5) + 3, "needle"},
  };
  for (const Placed& p : places) {
    std::string text = base;
    if (!p.needle.empty()) text.insert(p.at, p.needle);
    for (bool utf8 : {false, true}) {
      const Outcome alone = find(text, "needle", 1, utf8, 1);
      EXPECT_EQ(find(text, "needle", 1, utf8, kWorkers), alone) << p.name;
      EXPECT_EQ(find(text, "ne?dle", 0, utf8, kWorkers), find(text, "ne?dle", 0, utf8, 1)) << p.name;
      if (!p.needle.empty()) {
        EXPECT_GT(alone.result, 0) << p.name;
      }
    }
    for (int polls = 0; polls <= 6; polls += 3)
      EXPECT_EQ(find(text, "needle", 1, false, kWorkers, polls), find(text, "needle", 1, false, 1, polls))
          << p.name << ", " << polls << " polls";
  }
}

TEST_F(ParallelScans, AKeyStopsFindAtTheSameBlock) {
  std::string text = rows(6 * kBlock, "\r\n") + "needle\r\n";
  for (int polls = 0; polls <= 8; ++polls) {
    const Outcome alone = find(text, "needle", 1, false, 1, polls);
    EXPECT_EQ(find(text, "needle", 1, false, kWorkers, polls), alone) << polls << " polls";
  }
}

// The engine itself over small blocks: every block's summary, in file order,
// as a plain count of the same bytes gives it.
TEST(BlocksAhead, GivesEveryBlockInFileOrder) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += (i % 7 == 0) ? "\n" : std::string(1, static_cast<char>('a' + i % 26));
  dir.write("small.txt", text);
  auto file = platform::BinaryReader::open("small.txt");
  ASSERT_NE(file, nullptr);
  set_parallel_scans(kWorkers, 0);
  for (std::int64_t block : {1, 7, 64, 4999, 5000, 6000})
    for (std::int64_t overlap : {std::int64_t{0}, std::int64_t{3}}) {
      if (block <= overlap) continue;
      const std::int64_t step = block - overlap;
      BlocksAhead ahead(*file, 0, step, block, count_block_lines);
      for (std::int64_t b = 0;; b += step) {
        BlockSummary got;
        ASSERT_TRUE(ahead.next(b, &got)) << "block " << block << " at " << b;
        const std::string part = text.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(block));
        EXPECT_EQ(got.bytes, static_cast<std::int64_t>(part.size()));
        EXPECT_EQ(got.feeds, std::count(part.begin(), part.end(), '\n'));
        const std::size_t last = part.rfind('\n');
        EXPECT_EQ(got.last_feed, last == std::string::npos ? -1 : static_cast<std::int64_t>(last));
        if (got.bytes < block) break;
      }
    }
  reset_parallel_scans();
}

TEST(BlocksAhead, AnotherOffsetEndsTheReadingAhead) {
  ScratchDir dir;
  dir.write("small.txt", std::string(1000, '\n'));
  auto file = platform::BinaryReader::open("small.txt");
  set_parallel_scans(kWorkers, 0);
  BlocksAhead ahead(*file, 0, 100, 100, count_block_lines);
  BlockSummary got;
  EXPECT_TRUE(ahead.next(0, &got));
  EXPECT_FALSE(ahead.next(150, &got));
  EXPECT_FALSE(ahead.next(200, &got));  // and stays ended
  reset_parallel_scans();
}

TEST(BlocksAhead, OneReaderReadsNothingAhead) {
  ScratchDir dir;
  dir.write("small.txt", std::string(1000, '\n'));
  auto file = platform::BinaryReader::open("small.txt");
  set_parallel_scans(1, 0);
  BlocksAhead ahead(*file, 0, 100, 100, count_block_lines);
  BlockSummary got;
  EXPECT_FALSE(ahead.next(0, &got));
  reset_parallel_scans();
}

}  // namespace
