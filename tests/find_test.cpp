// Find: matching with the '?' wildcard in both case variants, the line that is
// found (checked against a plain count of the fixture's line feeds), where the
// match is drawn, and what a failed or stopped search leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/match_kernels.h"
#include "pager/pager.h"
#include "platform/screen.h"
#include "search/search.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

using kel_test::ctrl;

// The number of the line that holds byte `offset` of `text`.
std::int64_t line_of(const std::string& text, std::size_t offset) {
  return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
}

// 60 filler lines, then the lines given, then 40 filler lines.
std::string fixture(const std::vector<std::string>& middle) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "filler " + std::to_string(i) + "\r\n";
  for (const std::string& line : middle) text += line + "\r\n";
  for (int i = 1; i <= 40; ++i) text += "tail " + std::to_string(i) + "\r\n";
  return text;
}

// What a found match left on the screen.
struct Highlight {
  int row = 0, column = 0;
  std::string text;
  std::uint8_t attr = 0;
};

// Finds the cells drawn in the highlight colour `attr` (green on black unless given).
Highlight highlight(const Session& s, std::uint8_t attr = 0x02) {
  Highlight h;
  for (int r = 1; r <= 24 && h.row == 0; ++r)
    for (int c = 1; c <= 80; ++c) {
      std::uint8_t a = s.attr(c, r);
      if (a != attr) continue;
      if (h.row == 0) {
        h.row = r;
        h.column = c;
        h.attr = a;
      }
      h.text += s.row(r)[c - 1];
    }
  return h;
}

class Find : public ::testing::Test {
 protected:
  // Runs kel on `text` with the Find key `key` and `pattern`.
  Session& find(Session& s, const std::string& text, int key, const std::string& pattern,
                std::vector<std::string> args = {}) {
    dir.write("f.txt", text);
    s.press(key).type(pattern).press(kKeyEnter);
    args.push_back("f.txt");
    return s.run(args);
  }
  ScratchDir dir;
};

TEST_F(Find, MatchesWithWildcardsAndCaseRules) {
  struct Case {
    std::string line, pattern;
    int key;
    std::string shown;  // the highlighted text, or "" when nothing is found
  } cases[] = {
      {"x abc y", "a?c", 'f', "abc"},
      {"x azc y", "a?c", 'f', "azc"},
      {"x a{c y", "a?c", '/', "a{c"},
      {"x aBc y", "ABC", ctrl('s'), "aBc"},
      {"x ABC y", "abc", 'F', "ABC"},
      {"x abc y", "Abc", ctrl('f'), ""},
      {"x Abc y", "Abc", ctrl('f'), "Abc"},
      {"x a c y", "a?c", 'f', "a c"},
      {"nothing here", "zebra", 'f', ""},
  };
  for (const Case& c : cases) {
    Session s;
    std::string text = fixture({"before", c.line, "after"});
    find(s, text, c.key, c.pattern);
    Highlight h = highlight(s);
    EXPECT_EQ(h.text, c.shown) << c.line << " / " << c.pattern;
    if (c.shown.empty()) {
      EXPECT_EQ(viewer.line_no, 24) << c.pattern;  // back where it started
      continue;
    }
    EXPECT_EQ(h.row, 13);
    EXPECT_EQ(h.column, 3);
    EXPECT_EQ(viewer.line_no, line_of(text, text.find(c.line)) + 11);
    EXPECT_EQ(s.trimmed(13), c.line);
  }
}

TEST_F(Find, TheSearchStartsBelowTheScreenAndGoesOnBelowTheLastMatch) {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    bool needle = i == 3 || i == 61 || i == 65 || i == 90;
    text += (needle ? "needle " : "filler ") + std::to_string(i) + "\r\n";
  }
  dir.write("f.txt", text);
  Session first;
  first.press('f').type("needle").press(kKeyEnter);
  first.run({"f.txt"});
  EXPECT_EQ(first.trimmed(highlight(first).row), "needle 61");  // line 3 was on the screen
  Session second;
  second.press('f').type("needle").press(kKeyEnter).press('f').press(kKeyEnter);
  second.run({"f.txt"});
  EXPECT_EQ(second.trimmed(highlight(second).row), "needle 90");  // 65 was on the screen
  EXPECT_EQ(viewer.search_text, "needle");
}

TEST_F(Find, AMatchAcrossABlockBoundaryHasTheRightLineNumber) {
  // The search reads blocks from the end of line 24; the match starts three
  // bytes before the end of the first block.
  const std::size_t block = kScanBlockBytes;
  std::string text;
  for (int i = 1; text.size() < block + 1000; ++i) text += "row " + std::to_string(i) + "\r\n";
  std::size_t after24 = 0;
  for (int i = 0; i < 24; ++i) after24 = text.find('\n', after24) + 1;
  const std::size_t match = after24 + block - 3;
  const std::size_t line_start = text.rfind('\n', match) + 1;
  text.insert(line_start, std::string(match - line_start, '.') + "bound?ry\r\n");
  ASSERT_EQ(text.find("bound"), match);
  Session s;
  find(s, text, 'f', "bound?ry");
  EXPECT_EQ(highlight(s).text, "bound?ry");
  EXPECT_EQ(viewer.line_no, line_of(text, text.find("bound")) + 11);
  EXPECT_EQ(s.trimmed(13).substr(s.trimmed(13).size() - 8), "bound?ry");
}

TEST_F(Find, TextInALastLineWithoutALineFeedIsFound) {
  Session s;
  std::string text = fixture({}) + "last words";
  find(s, text, 'f', "words");
  EXPECT_EQ(highlight(s).text, "words");
  EXPECT_EQ(viewer.line_no, 101);  // the last line counts, and ends the screen
  EXPECT_EQ(s.trimmed(24), "last words");
  EXPECT_EQ(viewer.file_pos, static_cast<std::int64_t>(text.size()));
}

// (The search that Enter starts: typed, the text has been searched already.)
TEST_F(Find, AKeyStopsTheSearchAndTheViewGoesBack) {
  std::string text = fixture({});
  Session s;
  dir.write("f.txt", text);
  s.press(' ').press('f').type("zzz").press(kKeyEnter).press('q', 0);
  s.run({"--no-incsearch", "f.txt"});
  EXPECT_FALSE(s.ended());  // the q stopped the search and did nothing else
  EXPECT_EQ(s.trimmed(1), "filler 24");
  EXPECT_EQ(viewer.line_no, 47);
}

// Find's highlight animation and its message end at a key, which then acts:
// start-up takes 11 ticks ("no bookmark file"), the scan none, each step of
// the animation one, the message 19.
TEST_F(Find, TheHighlightAndTheMessageEndAtAKeyWhichActs) {
  const std::string text = fixture({"a needle here"});
  const std::int64_t matched = line_of(text, text.find("needle"));
  struct Case {
    const char* what;
    std::string pattern;
    std::int64_t key_tick;      // when j comes (-1: no key)
    std::int64_t ends_at;       // the tick when all is done
    std::int64_t line_no;
    int highlight_row;          // where the whole match stands highlighted (0: none)
  } cases[] = {
      {"the whole animation", "needle", -1, 11 + 5, matched + 11, 13},
      {"j during the animation", "needle", 11 + 2, 11 + 2, matched + 12, 12},
      {"the whole message", "zzz", -1, 11 + 19, 24, 0},
      {"j during the message", "zzz", 11 + 4, 11 + 4, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    dir.write("f.txt", text);
    s.press('f').type(c.pattern).press(kKeyEnter);
    if (c.key_tick >= 0) s.press('j', c.key_tick);
    s.run({"f.txt"});
    EXPECT_EQ(s.device().now, c.ends_at);
    EXPECT_EQ(viewer.line_no, c.line_no);
    EXPECT_EQ(highlight(s).row, c.highlight_row);
    if (c.highlight_row != 0) {
      EXPECT_EQ(highlight(s).text, "needle");
    }
  }
}

TEST_F(Find, TheSidewaysOffsetFollowsAMatchBeyondColumn79) {
  struct Case {
    std::string line, pattern;
    int h_offset, column;
  } cases[] = {
      {std::string(99, '-') + "target", "target", 32, 68},
      {"123456789target", "target", 0, 10},
      {std::string(73, '-') + "target", "target", 0, 74},  // ends on column 79
      {std::string(74, '-') + "target", "target", 7, 68},  // would end on 80: ends on 73
      {"\tx", "x", 0, 9},  // columns count tabs expanded
  };
  for (const Case& c : cases) {
    Session s;
    find(s, fixture({c.line}), 'f', c.pattern);
    EXPECT_EQ(viewer.view.h_offset, c.h_offset) << c.line;
    EXPECT_EQ(highlight(s).column, c.column) << c.line;
    EXPECT_EQ(highlight(s).text, c.pattern) << c.line;
  }
}

TEST_F(Find, AMatchNearTheEndOfTheFileIsOnALowerRow) {
  std::string text = fixture({}) + "the match\r\nend 1\r\nend 2\r\n";
  Session s;
  find(s, text, 'f', "match");
  EXPECT_EQ(highlight(s).row, 22);  // two lines follow it
  EXPECT_EQ(viewer.line_no, line_of(text, text.find("match")) + 2);
}

TEST_F(Find, MinusAfterAFindReturnsAndEscapeStillRecordsThePosition) {
  std::string text = fixture({"the target"});
  Session s;
  dir.write("f.txt", text);
  s.press(' ').press('f').type("target").press(kKeyEnter).press('-');
  s.run({"f.txt"});
  EXPECT_EQ(s.trimmed(1), "filler 24");
  EXPECT_EQ(viewer.line_no, 47);

  Session esc;
  esc.press(' ').press('f').type("target").press(kKeyEsc);
  esc.run({"f.txt"});
  EXPECT_EQ(bookmark('<', 'c'), 47);
  EXPECT_EQ(viewer.search_text, "");
  EXPECT_EQ(esc.trimmed(23), "filler 46");
}

TEST_F(Find, BytesAreMatchedAsTheyAreInTheFile) {
  struct Case {
    std::string line, pattern;
    std::vector<std::string> args;
    std::string shown;
    std::uint8_t attr;
  } cases[] = {
      {std::string("x key\0 y", 8), "key", {}, "key", 0x02},    // a NUL after the match
      {"x key y", "key", {"-c2"}, "key", 0x0E},                  // yellow on green text
      {"x key y", "key", {"-c12"}, "key", 0x0E},
      {"x \xFF" "key y", "?key", {}, " key", 0x02},              // 0xFF is a blank glyph
  };
  for (const Case& c : cases) {
    Session s;
    find(s, fixture({c.line}), 'f', c.pattern, c.args);
    Highlight h = highlight(s, c.attr);
    EXPECT_EQ(h.row, 13) << c.pattern;
    EXPECT_EQ(h.text.size(), c.shown.size()) << c.pattern;
  }
}

TEST_F(Find, AnEmptyPatternMatchesTheFirstByteSearched) {
  Session s;
  std::string text = fixture({});
  find(s, text, 'f', "");
  EXPECT_EQ(viewer.line_no, 25 + 11);
}

// The first start at which `pattern` matches `text` by the plain rule: '?'
// any byte, else the byte itself (folded A..Z unless case-sensitive); the
// text's size when there is none.
std::size_t reference_match(std::string_view text, std::string_view pattern, int case_sensitive) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    std::size_t k = 0;
    while (k < pattern.size() &&
           (pattern[k] == '?' ||
            static_cast<unsigned char>(pattern[k]) ==
                (case_sensitive ? static_cast<unsigned char>(text[start + k]) : fold(text[start + k]))))
      ++k;
    if (k == pattern.size()) return start;
  }
  return text.size();
}

// Texts and patterns where nearly every position is a candidate (runs of one
// letter, long patterns, '?' everywhere), next to ordinary ones: the block
// search gives what the plain rule gives, through its candidate filter and
// through the bit-parallel search it hands dense blocks to.
TEST(FindBlockSearch, AgreesWithThePlainRuleWhateverThePattern) {
  std::mt19937 random(20240517);
  auto run_of = [](char c, std::size_t n, std::size_t line) {
    std::string text;
    while (text.size() < n) text += std::string(line, c) + "\n";
    return text;
  };
  const std::string a_lines = run_of('a', 200000, 40), long_run = run_of('a', 50000, 3000);
  std::string mixed;
  for (int i = 0; i < 60000; ++i) mixed += "aAb?\n\t"[random() % 6];
  struct Case {
    std::string text, pattern;
  } cases[] = {
      {a_lines, std::string(52, 'a')},
      {a_lines, std::string(40, 'a')},
      {a_lines, std::string(39, 'a') + "b"},
      {a_lines, std::string(20, 'a') + "?" + std::string(31, 'a')},
      {a_lines, "a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?"},
      {a_lines, std::string(70, 'a')},
      {a_lines, std::string(40, 'a') + "\n" + std::string(40, 'a') + "\n" + std::string(40, 'a') + "?"},
      {a_lines, std::string(127, '?')},
      {long_run, std::string(63, 'a') + "b"},
      {long_run, std::string(64, 'a') + "\n"},
      {long_run, std::string(65, 'a') + "\n"},
      {long_run, std::string(126, 'a') + "\n"},
      {long_run + "x" + std::string(200, 'a') + "y", std::string(100, 'a') + "y"},
      {long_run + std::string(130, 'a') + "b", "b"},
  };
  for (const Case& c : cases)
    for (int case_sensitive : {1, 0}) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text.data());
      const std::size_t expected = reference_match(c.text, c.pattern, case_sensitive);
      const std::string what = c.pattern.substr(0, 20) + "... (" + std::to_string(c.pattern.size()) + ")";
      EXPECT_EQ(first_match(bytes, c.text.size(), c.pattern.c_str(), c.pattern.size(), case_sensitive), expected)
          << what << " case-sensitive " << case_sensitive;
      EXPECT_EQ(find_bit_parallel(bytes, c.text.size(), c.pattern.c_str(), c.pattern.size(), case_sensitive), expected)
          << what << " case-sensitive " << case_sensitive;
    }
  // Random patterns over a small alphabet, cut from the text or made up, of
  // every length up to the longest a prompt takes.
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = 1 + random() % 127;
    const std::size_t from = random() % (mixed.size() - length);
    std::string pattern = round % 2 ? mixed.substr(from, length) : std::string();
    for (std::size_t k = pattern.size(); k < length; ++k) pattern += "aAb?\n"[random() % 5];
    for (char& ch : pattern)
      if (random() % 4 == 0) ch = '?';
    const int case_sensitive = round % 3 == 0 ? 0 : 1;
    if (!case_sensitive)
      for (char& ch : pattern) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t offset = random() % 1000, size = mixed.size() - offset;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mixed.data() + offset);
    const std::size_t expected = reference_match(std::string_view(mixed).substr(offset), pattern, case_sensitive);
    EXPECT_EQ(first_match(bytes, size, pattern.c_str(), length, case_sensitive), expected) << round;
    EXPECT_EQ(find_bit_parallel(bytes, size, pattern.c_str(), length, case_sensitive), expected) << round;
  }
}

// A pattern that nearly matches everywhere, over a file of several blocks:
// Find gives the line the match is on, whichever block holds it.
TEST_F(Find, APatternThatNearlyMatchesEverywhereFindsTheRightLine) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += std::string(40, 'a') + "\r\n";  // 1.2 MiB
  const std::string target = std::string(41, 'a');
  for (std::size_t at : {std::size_t{2000}, std::size_t{262140}, std::size_t{800000}}) {
    std::string with = text;
    const std::size_t line_start = with.rfind('\n', at) + 1;
    with.insert(line_start, "a");  // one line of 41
    Session s;
    find(s, with, ctrl('f'), target);
    EXPECT_EQ(viewer.line_no - 11, line_of(with, line_start)) << at;
  }
  Session none;
  find(none, text, ctrl('f'), target);
  EXPECT_EQ(viewer.line_no, 24);  // not found: back where it started
}

}  // namespace
