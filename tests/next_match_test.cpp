// F3 and Shift+F3 walk the matches of the last Find both ways, and every
// match on the screen is drawn in Find's colour until Alt+F.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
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

// The line number on the status line (row `row`), or -1 when it shows none.
std::int64_t status_number(int row) {
  const std::string status = row_text(row);
  const std::size_t at = status.find("line ");
  if (at == std::string::npos) return -1;
  return std::atoll(status.c_str() + at + 5);
}

// Whether the two cells of the block that runs along a match show on a text row.
bool block_running(int text_rows) {
  constexpr std::uint8_t kBlockAttr = 0x1E;  // yellow on blue
  for (int row = 1; row <= text_rows; ++row)
    for (int column = 1; column <= screen().columns; ++column)
      if (screen().at(column, row).attr == kBlockAttr) return true;
  return false;
}

// After a Find, F3 or Shift+F3 the status line tells where the match is
// while the block still runs along it, at 80x25 and at another size.
TEST(NextMatch, TheStatusLineShowsTheFoundLineBeforeTheBlockRuns) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 2000; ++i)
    text += (i == 300 || i == 1500 ? "here a long needle to walk along" : "line " + std::to_string(i)) + std::string("\n");
  dir.write("f.txt", text);
  const std::string needle = "long needle to walk along";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int find_key;             // 'f' or Ctrl+F
    std::vector<Key> before;  // keys after the Find, before the command watched
    std::vector<Key> keys;    // the command
    std::int64_t line;        // the match's line
  } cases[] = {
      {"Find", {}, 'f', {}, {}, 300},
      {"Find, case-sensitive", {}, kel_test::ctrl('f'), {}, {}, 300},
      {"Find without search as you type", {"--no-incsearch"}, 'f', {}, {}, 300},
      {"F3", {}, 'f', {}, {ext(kScanF3)}, 1500},
      {"Shift+F3", {}, 'f', {ext(kScanF3)}, {ext(kScanShiftF3)}, 300},
  };
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{40, 120}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(columns) + "x" + std::to_string(rows));
      Session s;
      s.device().rows = rows;
      s.device().columns = columns;
      std::vector<std::int64_t> shown;  // the status line's number on each screen with the block on it
      const auto watch = [&shown, rows = rows](const ScreenModel&) {
        if (block_running(rows - 1)) shown.push_back(status_number(rows));
      };
      if (c.keys.empty()) s.device().on_present = watch;
      s.press(c.find_key).type(needle).press(kKeyEnter);
      for (const Key& key : c.before) s.press(key);
      std::vector<std::string> args = c.args;
      args.push_back("f.txt");
      s.run(args);
      if (!c.keys.empty()) {
        s.device().on_present = watch;
        for (const Key& key : c.keys) s.press(key);
        s.resume();
      }
      EXPECT_EQ(last_match.line, c.line);
      ASSERT_FALSE(shown.empty());
      for (std::int64_t number : shown) EXPECT_EQ(number, viewer.line_no);
    }
  }
}

}  // namespace
