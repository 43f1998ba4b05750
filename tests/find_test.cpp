// Find: matching with the '?' wildcard in both case variants, the line that is
// found (checked against a plain count of the fixture's line feeds), where the
// match is drawn, and what a failed or stopped search leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/screen.h"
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

TEST_F(Find, TextWithoutALineFeedAfterItIsNotFound) {
  Session s;
  std::string text = fixture({}) + "last words";
  find(s, text, 'f', "words");
  EXPECT_EQ(highlight(s).text, "");
  EXPECT_EQ(s.trimmed(1), "filler 1");
  EXPECT_EQ(viewer.line_no, 24);
  EXPECT_EQ(s.trimmed(25).find("previous"), std::string::npos);  // the note was cancelled
  EXPECT_GE(s.device().now, 19);  // the message stayed a second
}

TEST_F(Find, AKeyStopsTheSearchAndTheViewGoesBack) {
  std::string text = fixture({});
  Session s;
  dir.write("f.txt", text);
  s.press(' ').press('f').type("zzz").press(kKeyEnter).press('q', 0);
  s.run({"f.txt"});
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
    if (c.highlight_row != 0) EXPECT_EQ(highlight(s).text, "needle");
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
    EXPECT_EQ(viewer.h_offset, c.h_offset) << c.line;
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

}  // namespace
