// The line-number column (-N, --line-numbers, #): each line's number,
// right-aligned in as many digits as the largest number on the screen (at
// least four), a blank, then the text in the columns that are left; at
// several sizes and after the moves that land anywhere (End on a million
// lines, goto, Find, a bookmark, the filter), wrapped, shifted, with wide
// characters, while the largest number gains and loses a digit; off, every
// screen as it was; capture records the text only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// The row that shows line `n` whose text is `text`, with a gutter of
// `digits`, on a screen of `columns`: its text cut at the last text column.
std::string numbered(std::int64_t n, const std::string& text, int digits, int columns) {
  std::string number = std::to_string(n);
  std::string row = std::string(static_cast<std::size_t>(digits) - number.size(), ' ') + number + ' ' + text;
  row.resize(static_cast<std::size_t>(columns), ' ');
  row.back() = ' ';  // the last column holds no text
  return row;
}

// The rows of "line N" texts from line `first` on, numbered, for the whole text window.
std::vector<std::string> numbered_rows(std::int64_t first, int rows, int digits, int columns) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) out.push_back(numbered(first + r, "line " + std::to_string(first + r), digits, columns));
  return out;
}

std::vector<std::string> text_rows(const Session& s) {
  std::vector<std::string> rows;
  for (int r = 1; r < s.rows(); ++r) rows.push_back(s.row(r));
  return rows;
}

class LineNumbers : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(20000, "\r\n")); }
  ScratchDir dir;
};

TEST_F(LineNumbers, TheFirstScreenAtSeveralSizes) {
  struct Size {
    int rows, columns;
  };
  for (const Size z : {Size{25, 80}, Size{10, 40}, Size{40, 120}, Size{6, 20}}) {
    Session s;
    s.device().rows = z.rows;
    s.device().columns = z.columns;
    s.run({"-N", "f.txt"});
    EXPECT_EQ(text_rows(s), numbered_rows(1, z.rows - 1, 4, z.columns)) << z.columns << "x" << z.rows;
  }
}

// Every way of turning the column on; and without it the screen is the one it always was.
TEST_F(LineNumbers, TheOptionsAndTheKey) {
  Session plain;
  plain.run({"f.txt"});
  const std::vector<std::string> unnumbered = text_rows(plain);
  const std::vector<std::vector<std::string>> runs = {{"-N", "f.txt"}, {"--line-numbers", "f.txt"},
                                                      {"f.txt", "-N"}, {"-RNS", "f.txt"}};
  for (const auto& args : runs) {
    Session s;
    s.run(args);
    EXPECT_EQ(text_rows(s), numbered_rows(1, 24, 4, 80)) << args[0];
    s.press('#').resume();
    EXPECT_EQ(text_rows(s), unnumbered) << args[0];
    s.press('#').resume();
    EXPECT_EQ(text_rows(s), numbered_rows(1, 24, 4, 80)) << args[0];
  }
  Session toggled;
  toggled.press('#').run({"f.txt"});
  EXPECT_EQ(text_rows(toggled), numbered_rows(1, 24, 4, 80));
}

// In the less profile, less's -N typed while viewing switches them too.
TEST_F(LineNumbers, LessProfileTogglesThemWithDashN) {
  Session s;
  s.type("-N");
  s.run({"--keys=less", "f.txt"});
  EXPECT_EQ(text_rows(s), numbered_rows(1, 24, 4, 80));
  s.type("-N").resume();
  EXPECT_EQ(s.row(1).substr(0, 7), "line 1 ");
}

// After the moves that land anywhere, the numbers are the lines' own.
TEST_F(LineNumbers, NumbersAfterMovesThatLandAnywhere) {
  struct Case {
    const char* what;
    std::function<void(Session&)> keys;
    std::int64_t first;  // the line on row 1
  };
  const std::vector<Case> cases = {
      {"goto", [](Session& s) { s.press('g').type("5000").press(kKeyEnter); }, 4977},
      {"find", [](Session& s) { s.press('f').type("line 12345").press(kKeyEnter); }, 12333},
      {"next match", [](Session& s) { s.press('f').type("line 777").press(kKeyEnter).press(ext(kScanF3)); }, 7758},
      {"bookmark",
       [](Session& s) {
         s.press('g').type("3000").press(kKeyEnter).press('m').press('4');
         s.press(ext(kScanHome)).press('4');
       },
       2977},
      {"end", [](Session& s) { s.press(ext(kScanEnd)); }, 19977},
      {"back from the end", [](Session& s) { s.press(ext(kScanEnd)).press('u'); }, 19954},
      {"goto past a digit", [](Session& s) { s.press('g').type("9999").press(kKeyEnter).press(' '); }, 9999},
  };
  for (const Case& c : cases) {
    Session s;
    c.keys(s);
    s.run({"-N", "f.txt"});
    const int digits = c.first + 23 >= 10000 ? 5 : 4;
    EXPECT_EQ(text_rows(s), numbered_rows(c.first, 24, digits, 80)) << c.what;
  }
}

// Find's match, as the text is typed and after Enter, is coloured where the
// row shows it: right of the gutter; and sideways placement counts the text's columns.
TEST_F(LineNumbers, FindsMatchIsDrawnRightOfTheGutter) {
  const auto match_cells = [](const Session& s, int row) {
    std::string marks;
    for (int c = 1; c <= 20; ++c) marks += (s.attr(c, row) & 15) == kGreen ? 'm' : '.';
    return marks;
  };
  Session typing;
  typing.press('f').type("e 12345");
  typing.run({"-N", "f.txt"});
  EXPECT_EQ(typing.row(13).substr(0, 16), "12345 line 12345");
  EXPECT_EQ(match_cells(typing, 13), ".........mmmmmmm....");
  typing.press(kKeyEnter).resume();
  EXPECT_EQ(match_cells(typing, 13), ".........mmmmmmm....");

  // A match beyond the text's right edge: the offset brings it in, ending
  // seven columns short of the edge.
  std::string text;
  for (int i = 1; i <= 60; ++i) text += std::string(100, '.') + (i == 30 ? "TARGET" : "......") + "\n";
  dir.write("w.txt", text);
  Session wide;
  wide.press('f').type("TARGET").press(kKeyEnter);
  wide.run({"-N", "--encoding=cp437", "w.txt"});
  EXPECT_EQ(wide.row(13).substr(0, 5), "  30 ");
  EXPECT_EQ(wide.row(13).substr(80 - 7 - 6, 6), "TARGET") << wide.row(13);
  EXPECT_EQ(wide.attr(80 - 7 - 6 + 1, 13) & 15, kGreen);
}

// The gutter is as wide as the largest number on the screen: it gains a
// digit when line 10000 comes in at the bottom, and loses it when it goes.
TEST_F(LineNumbers, TheGutterGrowsAndShrinksWithTheLargestNumber) {
  Session s;
  s.press('g').type("9999").press(kKeyEnter);
  s.run({"-N", "f.txt"});
  EXPECT_EQ(text_rows(s), numbered_rows(9976, 24, 4, 80));
  for (const Key step : {Key{'j', 0}, ext(kScanDown)}) {
    s.press(step).resume();
    EXPECT_EQ(text_rows(s), numbered_rows(9977, 24, 5, 80));
    s.press('k').resume();
    EXPECT_EQ(text_rows(s), numbered_rows(9976, 24, 4, 80));
  }
  // A page that crosses it, a continuous scroll stopped by a key, seven lines on.
  s.press(' ').resume();
  EXPECT_EQ(text_rows(s), numbered_rows(9999, 24, 5, 80));
  s.press('u').resume();
  EXPECT_EQ(text_rows(s), numbered_rows(9976, 24, 4, 80));
  s.press(ext(kScanAltDown)).resume();
  EXPECT_EQ(text_rows(s), numbered_rows(9983, 24, 5, 80));
}

// A file of more than a million lines: End shows seven-digit numbers.
TEST_F(LineNumbers, EndOfAMillionLines) {
  std::string text;
  text.reserve(8 * 1000100);
  for (int i = 1; i <= 1000100; ++i) text += "x " + std::to_string(i) + "\n";
  dir.write("m.txt", text);
  Session s;
  s.press(ext(kScanEnd));
  s.run({"-N", "m.txt"});
  for (int r = 1; r <= 24; ++r) {
    const std::int64_t n = 1000076 + r;
    EXPECT_EQ(s.row(r), numbered(n, "x " + std::to_string(n), 7, 80)) << r;
  }
  EXPECT_NE(s.row(25).find("line 1000100"), std::string::npos);
}

// Filtered, each line shown has its real number.
TEST_F(LineNumbers, TheFilterShowsRealNumbers) {
  const std::vector<int> hits = {5, 50, 500, 5000, 12345, 19999};
  std::string text;
  for (int n = 1, k = 0; n <= 20000; ++n) {
    const bool hit = k < static_cast<int>(hits.size()) && hits[static_cast<std::size_t>(k)] == n;
    text += (hit ? "hit " : "line ") + std::to_string(n) + "\n";
    k += hit;
  }
  dir.write("h.txt", text);
  Session s;
  s.press('&').type("hit").press(kKeyEnter);
  s.run({"-N", "h.txt"});
  std::vector<std::string> expected;
  for (int n : hits) expected.push_back(numbered(n, "hit " + std::to_string(n), 5, 80));
  while (expected.size() < 24) expected.push_back(std::string(80, ' '));
  EXPECT_EQ(text_rows(s), expected);
}

// Sideways the text moves and the gutter stays; the cut marker stands in
// the last column; wrapped, only a line's first row has its number.
TEST_F(LineNumbers, LongLinesSidewaysAndWrapped) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += std::to_string(i) + ":" + std::string(100, static_cast<char>('a' + i % 26)) + "\n";
  dir.write("w.txt", text);
  Session s;
  s.run({"-N", "--encoding=cp437", "w.txt"});
  // 74 columns of text after the gutter, then the marker.
  EXPECT_EQ(s.row(1).substr(0, 10), "   1 1:bbb");
  EXPECT_EQ(s.row(1).substr(5, 74), "1:" + std::string(72, 'b'));
  EXPECT_EQ(static_cast<unsigned char>(s.row(1)[79]), 0xAF);
  s.press('l').resume();
  // The offset marker, then the text from its fifth position.
  EXPECT_EQ(s.row(2).substr(0, 9), "   2 \xDD" "ccc");
  EXPECT_EQ(s.row(10).substr(0, 8), "  10 \xDD" "kk");
  // Wrapped: 100-odd positions take two rows of 74.
  s.press(ctrl('w')).resume();
  for (int r = 1; r <= 24; r += 2) {
    const int n = 12 + (r + 1) / 2;  // the bottom line stays on the last row
    EXPECT_EQ(s.row(r).substr(0, 5), numbered(n, "", 4, 6).substr(0, 5)) << r;
    EXPECT_EQ(s.row(r + 1).substr(0, 5), "     ") << r;
  }
}

TEST_F(LineNumbers, WideCharactersKeepTheGutter) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    text += "\xE6\x97\xA5";  // 日, two cells
    for (int k = 0; k < 50; ++k) text += "\xE6\x9C\xAC";
    text += "\n";
  }
  dir.write("u.txt", text);
  Session s;
  s.run({"-N", "--encoding=utf-8", "u.txt"});
  EXPECT_EQ(s.row(1).substr(0, 5), "   1 ");
  EXPECT_EQ(s.row(30 - 6).substr(0, 5), "  24 ");
  // 74 text columns hold 37 characters; the cut marker in the last column.
  EXPECT_EQ(s.row(1).substr(5, 3), "\xE6\x97\xA5");
}

// Capture writes the lines' text, without their numbers.
TEST_F(LineNumbers, CaptureRecordsTheTextOnly) {
  Session s;
  s.press('w').press('j').press('j').press('w');
  s.run({"-N", "f.txt"});
  const std::string captured = dir.read("keltmp.txt");
  EXPECT_NE(captured.find("line 26"), std::string::npos) << captured;
  EXPECT_EQ(captured.find("  2"), std::string::npos) << captured;
}

}  // namespace
