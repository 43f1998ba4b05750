// kel -F: the text is printed and kel ends when it takes no more rows of the
// terminal than the text rows, each line counted by the rows the terminal
// folds it into; the lines left on the screen are whole, drawn as the text
// rows draw them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "session.h"

using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;
using platform::ExitScreen;

namespace {

std::string short_lines(int n) { return numbered_lines(n, "\n"); }

// `n` times the character `c` (UTF-8).
std::string times(int n, const std::string& c) {
  std::string text;
  for (int i = 0; i < n; ++i) text += c;
  return text;
}
// The same as a line.
std::string line_of(int n, const std::string& c) { return times(n, c) + "\n"; }

const std::string kWide = "\xE4\xB8\x80";  // U+4E00, two cells wide

TEST(QuitIfOneScreen, DecidesByTheRowsTheLinesTakeOnTheTerminal) {
  ScratchDir dir;
  struct Case {
    const char* what;
    int rows, columns;
    std::string text;
    bool printed;
  } cases[] = {
      {"24 short lines", 25, 80, short_lines(24), true},
      {"25 short lines", 25, 80, short_lines(25), false},
      {"one line of 100 characters", 25, 80, line_of(100, "x"), true},
      {"22 short and one of 100: 24 rows", 25, 80, short_lines(22) + line_of(100, "x"), true},
      {"23 short and one of 100: 25 rows", 25, 80, short_lines(23) + line_of(100, "x"), false},
      {"23 short and one of exactly 80: one row", 25, 80, short_lines(23) + line_of(80, "x"), true},
      {"23 short and one of 81", 25, 80, short_lines(23) + line_of(81, "x"), false},
      {"one line that takes 24 rows", 25, 80, line_of(24 * 80, "x"), true},
      {"one line that takes 25 rows", 25, 80, line_of(24 * 80 + 1, "x"), false},
      // 160 cells, but the wide character at the edge begins the second row: 3 rows.
      {"a wide character the edge would split goes to the next row", 25, 80,
       short_lines(22) + times(39, kWide) + "a" + kWide + line_of(79, "x"), false},
      {"... one short line less", 25, 80, short_lines(21) + times(39, kWide) + "a" + kWide + line_of(79, "x"), true},
      {"40 wide characters fill one row", 25, 80, short_lines(23) + line_of(40, kWide), true},
      {"tabs count as the blanks they show", 25, 80, short_lines(23) + times(10, "\t") + "x\n", false},
      {"a last line without a line feed", 25, 80, short_lines(23) + "x", true},
      {"9 text rows, a line of 100 takes 3 of 40 columns", 10, 40, short_lines(6) + line_of(100, "x"), true},
      {"... one short line more", 10, 40, short_lines(7) + line_of(100, "x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("f.txt", c.text);
    Session s;
    s.device().rows = c.rows;
    s.device().columns = c.columns;
    s.run({"-F", "--encoding=utf-8", "f.txt"});
    EXPECT_EQ(s.ended(), c.printed);
    if (!c.printed) continue;
    EXPECT_EQ(s.status(), 0);
    EXPECT_EQ(s.exit_screen(), ExitScreen::keep_lines);
  }
}

TEST(QuitIfOneScreen, LeavesEachLineWholeAsTheTextRowsDrawIt) {
  ScratchDir dir;
  const std::string hundred(100, 'x');
  dir.write("f.txt", "first\n" + hundred + "\n\x1B[33mabc1234\x1B[m tab\there\x01\n" + kWide + "b\n\n");
  Session s;
  s.run({"-F", "--encoding=utf-8", "f.txt"});
  ASSERT_TRUE(s.ended());
  EXPECT_EQ(s.kept_lines(), (std::vector<std::string>{"first", hundred, "abc1234 tab     here\x01", kWide + "b", ""}));
  const auto& lines = platform::screen().kept_lines;
  ASSERT_EQ(lines.size(), 5u);
  // The text's colour is an attribute of the cells, not bytes of the line.
  EXPECT_EQ(lines[2][0].style.flags & platform::kStyleOwnText, platform::kStyleOwnText);
  EXPECT_EQ(lines[2][0].style.text, 3);
  EXPECT_EQ(lines[2][7].style, platform::TextStyle{});
  EXPECT_EQ(lines[2][0].attr, 0x07);
  EXPECT_EQ(lines[3][0].part, platform::CellPart::wide_first);
}

TEST(QuitIfOneScreen, LinesInTheTextColourOfTheCommandLine) {
  ScratchDir dir;
  dir.write("f.txt", "one\n");
  Session s;
  s.run({"-F", "-c12", "f.txt"});
  ASSERT_TRUE(s.ended());
  EXPECT_EQ(platform::screen().kept_lines.at(0).at(0).attr, 12);
}

}  // namespace
