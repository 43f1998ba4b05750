// The text's own colours: ANSI SGR sequences and nroff overstrike, as man,
// git, grep --color and compilers write them, shown as cell attributes and
// taking no cells; every other escape and control byte shown as before;
// Find, the sideways offset and the capture file over the text as shown.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/glyphs.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// A cell's own attributes in words: "bold underline text=1 back=4", "" for none.
std::string style_words(const Cell& cell) {
  static constexpr struct {
    std::uint8_t flag;
    const char* word;
  } kWords[] = {{kStyleBold, "bold"},           {kStyleDim, "dim"},     {kStyleItalic, "italic"},
                {kStyleUnderline, "underline"}, {kStyleBlink, "blink"}, {kStyleReverse, "reverse"}};
  std::string words;
  auto add = [&](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
  for (const auto& w : kWords)
    if ((cell.style.flags & w.flag) != 0) add(w.word);
  if ((cell.style.flags & kStyleOwnText) != 0) add("text=" + std::to_string(cell.style.text));
  if ((cell.style.flags & kStyleOwnBackground) != 0) add("back=" + std::to_string(cell.style.back));
  return words;
}

// The text of the first `count` cells of a row, a Unicode character as its UTF-8 bytes.
std::string cells_text(int row, int count) {
  std::string text;
  for (int column = 1; column <= count; ++column) {
    const Cell& cell = screen().at(column, row);
    if (cell.part == CellPart::wide_second) continue;
    if (cell.uc != 0) append_utf8(text, cell.uc);
    else text.push_back(static_cast<char>(cell.ch));
  }
  return text;
}

struct Look {
  int column;
  std::string words;  // style_words of the cell, on row 1 unless `row` says
  int row = 1;
};

struct Case {
  const char* name;
  std::string file;                 // the file's text
  std::string shown;                // the first cells of row 1
  std::vector<Look> looks;
  std::vector<std::string> args = {};  // before the file's name
};

TEST(Colours, SequencesAndOverstrikeBecomeAttributesAndTakeNoCells) {
  const std::string endless = "\x1B[" + std::string(100, '1') + "mx";
  const std::string longest = "\x1B[" + std::string(61, ';') + "mx";   // 64 bytes: a sequence
  const std::string too_long = "\x1B[" + std::string(62, ';') + "mx";  // 65 bytes: glyphs
  const Case cases[] = {
      {"bold, then reset", "\x1B[1mbold\x1B[0m plain\n", "bold plain", {{1, "bold"}, {4, "bold"}, {5, ""}, {6, ""}}},
      {"an empty reset", "\x1B[4mu\x1B[mn\n", "un", {{1, "underline"}, {2, ""}}},
      {"each attribute and its reset",
       "\x1B[1;2;3;4;5;7ma\x1B[22mb\x1B[23mc\x1B[24md\x1B[25me\x1B[27mf\n", "abcdef",
       {{1, "bold dim italic underline blink reverse"}, {2, "italic underline blink reverse"},
        {3, "underline blink reverse"}, {4, "blink reverse"}, {5, "reverse"}, {6, ""}}},
      {"the 8 colours and their defaults", "\x1B[31mred\x1B[39m \x1B[42mgreen\x1B[49m.\n", "red green.",
       {{1, "text=1"}, {3, "text=1"}, {4, ""}, {5, "back=2"}, {9, "back=2"}, {10, ""}}},
      {"the bright colours", "\x1B[97ma\x1B[104mb\n", "ab", {{1, "text=15"}, {2, "text=15 back=12"}}},
      {"grep --color", "\x1B[01;31m\x1B[Kfoo\x1B[m\x1B[K bar\n", "foo bar", {{1, "bold text=1"}, {3, "bold text=1"}, {4, ""}}},
      {"a compiler's erase to the line's end", "\x1B[01m\x1B[0Kx.c:\x1B[m\x1B[K err\n", "x.c: err", {{1, "bold"}, {5, ""}}},
      {"256 colours", "\x1B[38;5;208mo\x1B[48;5;17mx\x1B[38;5;300my\n", "oxy",
       {{1, "text=208"}, {2, "text=208 back=17"}, {3, "text=208 back=17"}}},
      {"24-bit colours, to the nearest of the 256", "\x1B[38;2;255;135;0mo\x1B[48;2;128;128;128mg\n", "og",
       {{1, "text=208"}, {2, "text=208 back=244"}}},
      {"colours and underline with colons", "\x1B[38:2::255:135:0mo\x1B[48:5:17;4:3mu\x1B[4:0mn\n", "oun",
       {{1, "text=208"}, {2, "underline text=208 back=17"}, {3, "text=208 back=17"}}},
      {"a sequence of the longest length", longest + "\n", "x", {{1, ""}}},
      {"one byte too long: its bytes", too_long + "\n", too_long.substr(0, 20), {{1, ""}, {3, ""}}},
      {"an endless sequence: its bytes", endless + "\n", endless.substr(0, 20), {{1, ""}}},
      {"a sequence the line ends inside", "ok \x1B[31\n", "ok \x1B[31", {{4, ""}}},
      {"a malformed sequence", "\x1B[3;Xmy\n", "\x1B[3;Xmy", {{1, ""}, {7, ""}}},
      {"another sequence than SGR", "\x1B[2Jx\x1B(B\n", "\x1B[2Jx\x1B(B", {{1, ""}}},
      {"a lone ESC", "a\x1B" "b\n", "a\x1B" "b", {{2, ""}}},
      {"a colour ends with its line", "\x1B[1;31mone\nnext\n", "one", {{1, "bold text=1"}, {1, "", 2}}},
      {"man's bold", "N\bNA\bAM\bME\bE\n", "NAME", {{1, "bold"}, {4, "bold"}}},
      {"man's underline", "_\bf_\bi_\bl_\be x\n", "file x", {{1, "underline"}, {4, "underline"}, {6, ""}}},
      {"underline after the character", "x\b_y\n", "xy", {{1, "underline"}, {2, ""}}},
      {"bold and underline", "_\bA\bA\n", "A", {{1, "bold underline"}}},
      {"a bold underscore", "_\b_\n", "_", {{1, "bold"}}},
      {"overstrike in a colour", "\x1B[32mN\bNo\n", "No", {{1, "bold text=2"}, {2, "text=2"}}},
      {"a backspace between two letters moves back as before", "ab\bc\n", "ac", {{2, ""}}},
      {"a backspace first", "\bx\n", "x", {{1, ""}}},
      {"a tab takes the style", "\x1B[4ma\tb\n", "a       b", {{1, "underline"}, {5, "underline"}, {9, "underline"}}},
      {"UTF-8 bold", "\xC3\xA9\b\xC3\xA9t\xC3\xA9\n", "\xC3\xA9t\xC3\xA9", {{1, "bold"}, {2, ""}}, {"--encoding=utf-8"}},
      {"--plain shows every byte", "\x1B[1mb\x1B[0m N\bN\n", "\x1B[1mb\x1B[0m N", {{1, ""}, {5, ""}}, {"--plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("c.txt", c.file);
    Session s;
    std::vector<std::string> args = c.args;
    args.push_back("c.txt");
    s.run(args);
    EXPECT_EQ(cells_text(1, static_cast<int>(c.shown.size())).substr(0, c.shown.size()), c.shown);
    for (const Look& look : c.looks)
      EXPECT_EQ(style_words(screen().at(look.column, look.row)), look.words) << "column " << look.column;
  }
}

TEST(Colours, AFileWithoutEscapesShowsNoAttributes) {
  ScratchDir dir;
  std::string text = kel_test::numbered_lines(30, "\n") + "a\tb_c\x01\x7F\n";
  dir.write("c.txt", text);
  Session s;
  s.run({"c.txt"});
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen().at(column, row).style, TextStyle{});
}

TEST(Colours, TheTextColourKeyColoursOnlyTextWithoutItsOwn) {
  ScratchDir dir;
  dir.write("c.txt", "\x1B[31mr\x1B[0mp\n");
  Session s;
  s.run({"c.txt"});
  const std::uint8_t before = s.attr(2, 1);
  s.press(ctrl('c')).resume();
  EXPECT_NE(s.attr(2, 1), before);
  EXPECT_EQ(style_words(screen().at(1, 1)), "text=1");  // its own red still shows over the colour
  EXPECT_EQ(style_words(screen().at(2, 1)), "");
}

// Sideways offsets count the cells that show: a line of 600 letters, each
// in a colour of its own, ends where a plain one of 600 letters does.
TEST(Colours, SidewaysOffsetsCountShownCells) {
  std::string coloured;
  std::string letters;
  for (int i = 0; i < 600; ++i) {
    const char letter = static_cast<char>('a' + i % 26);
    coloured += "\x1B[3" + std::to_string(i % 8) + "m" + letter;
    letters += letter;
  }
  ScratchDir dir;
  dir.write("c.txt", coloured + "\x1B[0m\n" + "_\bu_\bn_\bd_\be_\br\n");
  Session s;
  s.press(kel_test::ext(kScanAltRight)).run({"c.txt"});
  EXPECT_EQ(viewer.view.h_offset, 40);
  EXPECT_EQ(cells_text(1, 79).substr(1), letters.substr(41, 78));
  EXPECT_EQ(style_words(screen().at(2, 1)), "text=" + std::to_string(41 % 8));
  s.press(kel_test::ext(kScanAltEnd)).resume();
  EXPECT_GT(viewer.view.h_offset, 500);
  EXPECT_LT(viewer.view.h_offset, 600);
  EXPECT_NE(cells_text(1, 80).find(letters.substr(580)), std::string::npos);
}

// Find matches the text as it shows: a sequence or overstrike inside the
// text hides no match, and a sequence's own bytes match nothing.
TEST(Colours, FindMatchesTheShownText) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "\x1B[0mfiller " + std::to_string(i) + "\n";
  text += "some f\x1B[1mo\x1B[0mo here\n";  // line 61
  text += "b\bba\bar\br in bold\n";          // line 62
  text += "\x1B[31mred\x1B[0m text\n";       // line 63
  // An ESC that begins no sequence and a backspace that overstrikes nothing
  // show as they are: such lines are searched as their bytes.
  text += "plain \x1B( stray\n";              // line 64
  text += "lone x\by back\n";                 // line 65
  for (int i = 1; i <= 40; ++i) text += "tail " + std::to_string(i) + "\n";
  struct FindCase {
    std::string pattern;
    std::vector<std::string> args;
    std::int64_t line;        // 0: not found
    std::string row_start;    // what the found line's row begins with
  } cases[] = {
      {"foo", {}, 61, "some foo"},
      {"FOO", {"--encoding=utf-8"}, 61, "some foo"},
      {"bar in", {}, 62, "bar in"},
      {"d te", {}, 63, "red te"},
      {"31m", {}, 0, ""},
      {"31m", {"--plain"}, 63, ""},
      {"?oo h", {"--encoding=utf-8"}, 61, "some foo"},
      {"( stray", {}, 64, "plain "},
      {"y back", {}, 65, "lone "},
      {"x?y", {}, 65, "lone "},
  };
  ScratchDir dir;
  dir.write("c.txt", text);
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.pattern + (c.args.empty() ? "" : " " + c.args[0]));
    Session s;
    s.press('f').type(c.pattern).press(kKeyEnter);
    std::vector<std::string> args = c.args;
    args.push_back("c.txt");
    s.run(args);
    if (c.line == 0) {
      EXPECT_EQ(viewer.line_no, 24);
      continue;
    }
    EXPECT_EQ(viewer.line_no, c.line + 11);  // the match on row 13
    EXPECT_EQ(cells_text(13, static_cast<int>(c.row_start.size())), c.row_start);
  }
}

// A line whose sequence lies across the end of a block that Find reads.
TEST(Colours, FindMatchesAcrossTheEndOfABlock) {
  std::string text;
  while (text.size() + 40 < static_cast<std::size_t>(kScanBlockBytes)) text += "\x1B[0mfiller line\n";
  text += std::string(kScanBlockBytes - text.size() - 4, 'x') + " f\x1B[1mo\x1B[0mo\n";
  text += "tail\n";
  ScratchDir dir;
  dir.write("c.txt", text);
  Session s;
  s.press('f').type("foo").press(kKeyEnter).run({"c.txt"});
  std::int64_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(viewer.line_no, lines);  // the last but one line, and the tail below it
}

// The capture file receives the text as it shows, tabs expanded and through
// the transform, the sequences and overstrike left out.
TEST(Colours, TheCaptureHoldsTheShownText) {
  ScratchDir dir;
  dir.write("c.txt", "\x1B[1mbo\x1B[0mld N\bNA\bA\tx_\by\n\x1B[31mred\x1B[0m\n");
  Session s;
  s.type("wq").run({"c.txt"});
  const std::string captured = dir.read("keltmp.txt");
  EXPECT_NE(captured.find("bold NA xy\r\nred\r\n"), std::string::npos) << captured;
  EXPECT_EQ(captured.find('\x1B'), std::string::npos);
  EXPECT_EQ(captured.find('\b'), std::string::npos);
}

// Bytes of sequences, overstrike and characters in any order, broken at
// every point: every command over them ends, and End counts the lines.
TEST(Colours, RandomEscapesAndBackspacesAreSafe) {
  const std::string alphabet = std::string("\x1B[;:0123456789mK_\bAa \t\r\xC3\xA9\xE6\x97\xA5") + '\0';
  for (const char* encoding : {"--encoding=utf-8", "--encoding=cp437"}) {
    SCOPED_TRACE(encoding);
    std::mt19937 random(7);
    std::string text;
    std::int64_t lines = 0;
    for (int i = 0; i < 200000; ++i) {
      const bool feed = random() % 97 == 0;
      text.push_back(feed ? '\n' : alphabet[random() % alphabet.size()]);
      lines += feed;
    }
    text.push_back('\n');
    ScratchDir dir;
    dir.write("r.txt", text);
    Session s;
    s.press(' ').press(kel_test::ext(kScanAltRight)).press(kel_test::ext(kScanAltEnd)).type("w");
    s.press('f').type("5;m").press(kKeyEnter).press('f').type("a?a").press(kKeyEnter);
    s.press(kel_test::ext(kScanEnd)).type("q");
    s.run({encoding, "r.txt"});
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(viewer.line_no, lines + 1);
  }
}

}  // namespace
