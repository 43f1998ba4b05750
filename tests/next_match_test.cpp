// F3 and Shift+F3 walk the matches of the last Find both ways, and every
// match on the screen is drawn in Find's colour until Alt+F.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "search/search.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr std::uint8_t kMatchAttr = 0x02;  // green on black

// 60 filler lines, then `middle`, then 40 more: a match in the middle lands on row 13.
std::string fixture(const std::vector<std::string>& middle, bool last_feed = true) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "filler " + std::to_string(i) + "\n";
  for (const std::string& line : middle) text += line + "\n";
  for (int i = 1; i <= 40; ++i) text += "tail " + std::to_string(i) + (i < 40 || last_feed ? "\n" : "");
  return text;
}

// The match last shown: its line and its column.
struct Place {
  std::int64_t line, column;
  bool operator==(const Place&) const = default;
};

Place shown() { return {last_match.line, last_match.offset - last_match.line_start + 1}; }

TEST(NextMatch, F3AndShiftF3WalkTheMatchesBothWays) {
  ScratchDir dir;
  dir.write("f.txt", fixture({"one Key here", "two key key", "none", "KEY three"}));
  struct Case {
    const char* what;
    int find_key;  // 'f' or Ctrl+F
    const char* pattern;
    std::vector<Key> keys;  // after the Find
    Place expected;
  } cases[] = {
      {"F3: the next line", 'f', "key", {ext(kScanF3)}, {62, 5}},
      {"F3 twice: the second on the same line", 'f', "key", {ext(kScanF3), ext(kScanF3)}, {62, 9}},
      {"F3 three times", 'f', "key", {ext(kScanF3), ext(kScanF3), ext(kScanF3)}, {64, 1}},
      {"F3 then Shift+F3: back", 'f', "key", {ext(kScanF3), ext(kScanShiftF3)}, {61, 5}},
      {"case-sensitive skips KEY and Key", 6, "key", {ext(kScanF3)}, {62, 9}},
      {"with ?", 'f', "k?y t", {}, {64, 1}},
      {"Shift+F3 from the first match: none before, the view stays", 'f', "key", {ext(kScanShiftF3)}, {61, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.press(c.find_key).type(c.pattern).press(kKeyEnter);
    for (const Key& key : c.keys) s.press(key);
    s.run({"f.txt"});
    EXPECT_EQ(shown(), c.expected);
    EXPECT_EQ(s.attr(static_cast<int>(c.expected.column), 13), kMatchAttr);
  }
}

TEST(NextMatch, TheFirstAndLastLinesAndALastLineWithoutALineFeed) {
  ScratchDir dir;
  // Matches on the first line, and on the last one, which has no line feed.
  std::string text = "needle first\n";
  for (int i = 2; i <= 99; ++i) text += "hay " + std::to_string(i) + "\n";
  text += "the last needle";
  dir.write("f.txt", text);
  Session s;
  s.press('f').type("needle").press(kKeyEnter);  // from below the first screen: the last line
  s.run({"f.txt"});
  EXPECT_EQ(last_match.line, 100);
  EXPECT_EQ(viewer.line_no, 100);
  s.press(ext(kScanShiftF3)).resume();
  EXPECT_EQ(last_match.line, 1);
  s.press(ext(kScanF3)).resume();
  EXPECT_EQ(last_match.line, 100);
  s.press(ext(kScanF3)).resume();  // none after it: the view stays
  EXPECT_EQ(viewer.line_no, 100);
  EXPECT_EQ(last_match.line, 100);
}

TEST(NextMatch, EveryMatchOnTheScreenIsHighlightedUntilAltF) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 200; ++i) text += (i % 3 == 0 ? "x cat y cat\n" : "dog\n");
  dir.write("f.txt", text);
  Session s;
  s.press('f').type("cat").press(kKeyEnter).press(' ');  // a page on: the new rows too
  s.run({"f.txt"});
  for (int row = 1; row <= 24; ++row) {
    const bool has = s.row(row).rfind("x cat", 0) == 0;
    EXPECT_EQ(s.attr(3, row) == kMatchAttr, has) << row;
    EXPECT_EQ(s.attr(9, row) == kMatchAttr, has) << row;
    EXPECT_NE(s.attr(1, row), kMatchAttr) << row;
  }
  s.press('l').resume();  // sideways: the columns move with the text
  for (int row = 1; row <= 24; ++row)
    if (s.row(row).find("cat") != std::string::npos) {
      EXPECT_EQ(s.attr(5, row), kMatchAttr) << row;
    }
  s.press(ext(kScanAltF)).resume();
  for (int row = 1; row <= 24; ++row) EXPECT_NE(s.attr(5, row), kMatchAttr) << row;
}

}  // namespace
