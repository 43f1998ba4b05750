// Rows cut at the right edge: a line that goes on past the last text column
// shows the cut marker (› as UTF-8 text is shown, » in the PC's character
// set) in the screen's last column, in reverse video; a line that ends at
// the edge or before it does not, whatever its tabs, wide characters,
// escapes and NULs, and wherever the view is shifted to. Wrapped lines,
// the form-feed banner and the capture file have no marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr char32_t kUtf8Marker = U'\u203A';
constexpr std::uint8_t kPcMarker = 0xAF;

// Whether cell (column, row) holds the cut marker of the character set in
// force, in reverse video over the text colour on black, and in no colour
// or attribute of the text's own.
bool marked(int column, int row) {
  const Cell& cell = screen().at(column, row);
  const bool glyph = viewer.utf8 ? cell.uc == kUtf8Marker : cell.uc == 0 && cell.ch == kPcMarker;
  return glyph && cell.style == TextStyle{kStyleReverse} && cell.attr == (viewer.text_colour & 15);
}

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class CutMarker : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(CutMarker, MarksTheLinesThatGoOnPastTheEdge) {
  const std::string wide = "\xE6\x97\xA5";  // two cells
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> options;
    bool marked;
  } cases[] = {
      {"79 characters end at the edge", repeated('a', 79), {}, false},
      {"80 characters go on", repeated('a', 80), {}, true},
      {"a tab inside, text to the edge", "\t" + repeated('a', 71), {}, false},
      {"a tab inside, text past the edge", "\t" + repeated('a', 72), {}, true},
      {"a tab across the edge, text after it", repeated('a', 75) + "\tz", {}, true},
      {"a wide character in columns 78 and 79", repeated('a', 77) + wide, {"--encoding=utf-8"}, false},
      {"a wide character across the edge", repeated('a', 78) + wide, {"--encoding=utf-8"}, true},
      {"an escape after the edge takes no column", repeated('a', 79) + "\x1B[0m", {}, false},
      {"with --plain the escape's bytes go on", repeated('a', 79) + "\x1B[0m", {"--plain"}, true},
      {"text in colours of its own", "\x1B[1;31;42m" + repeated('a', 100), {}, true},
      {"a NUL at the edge ends what shows", repeated('a', 79) + std::string(1, '\0') + "more", {}, false},
      {"a NUL before the edge", "ab" + std::string(1, '\0') + repeated('a', 100), {}, false},
      {"in the PC's character set", repeated('a', 100), {"--encoding=cp437"}, true},
      {"as UTF-8", repeated('a', 100), {"--encoding=utf-8"}, true},
      {"in green text", repeated('a', 100), {"-c2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("f.txt", "short\n" + c.line + "\n");
    std::vector<std::string> args = c.options;
    args.push_back("f.txt");
    Session s;
    s.run(args);
    EXPECT_EQ(marked(80, 2), c.marked) << s.row(2);
    EXPECT_FALSE(marked(80, 1));
    EXPECT_EQ(s.row(1).substr(5), repeated(' ', 75)) << "a short line leaves the last column blank";
  }
}

TEST_F(CutMarker, FollowsTheSidewaysOffset) {
  // Lines of 600 and 60 characters: shifted by 4 the first still goes on;
  // Alt+End shifts it to its end at the edge; the second, shifted past its
  // end, is the offset marker alone.
  dir.write("f.txt", repeated('x', 600) + "\n" + repeated('y', 60) + "\n");
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::int64_t offset;
    bool first, second;
  } cases[] = {
      {"not shifted", {}, 0, true, false},
      {"shifted by 4", {{'l', 0}}, 4, true, false},
      {"Alt+End: the longest line ends at the edge", {ext(kScanAltEnd)}, 600 - 79, false, false},
      {"Alt+End, then 4 back", {ext(kScanAltEnd), {'h', 0}}, 600 - 79 - 4, true, false},
      {"Alt+Home", {ext(kScanAltEnd), ext(kScanAltHome)}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    for (const Key& key : c.keys) s.press(key);
    s.run({"--encoding=cp437", "f.txt"});
    ASSERT_EQ(viewer.view.h_offset, c.offset);
    EXPECT_EQ(marked(80, 1), c.first) << s.row(1);
    EXPECT_EQ(marked(80, 2), c.second) << s.row(2);
    if (c.offset > 60) {
      EXPECT_EQ(s.row(2), "\xDD" + repeated(' ', 79));
    }
  }
}

TEST_F(CutMarker, StaysInTheLastColumnAtOtherSizes) {
  // At 50x10: 9 text rows of 49 columns, the marker in column 50.
  const std::string text = repeated('w', 50) + "\n" + kel_test::numbered_lines(30) + repeated('w', 49) + "\n" +
                           repeated('w', 50) + "\n";
  dir.write("f.txt", text);
  Session s;
  s.device().rows = 10;
  s.device().columns = 50;
  s.run({"f.txt"});
  EXPECT_TRUE(marked(50, 1)) << s.row(1);
  EXPECT_EQ(s.row(1).substr(0, 49), repeated('w', 49));
  EXPECT_FALSE(marked(50, 2)) << s.row(2);
  // Brought in at the top by a row insert.
  s.press(' ');
  for (int i = 0; i < 8; ++i) s.press('k');
  s.resume();
  ASSERT_EQ(s.row(1).substr(0, 3), "www");
  EXPECT_TRUE(marked(50, 1)) << s.row(1);
  EXPECT_FALSE(marked(50, 2)) << s.row(2);
  // At the end, and brought in at the bottom by a scroll.
  s.press(ext(kScanEnd)).resume();
  EXPECT_FALSE(marked(50, 8)) << s.row(8);
  EXPECT_TRUE(marked(50, 9)) << s.row(9);
  s.press('k').press('k').press('j').resume();
  EXPECT_FALSE(marked(50, 9)) << s.row(9);
  s.press('j').resume();
  EXPECT_FALSE(marked(50, 8)) << s.row(8);
  EXPECT_TRUE(marked(50, 9)) << s.row(9);
}

TEST_F(CutMarker, NoMarkerOnWrappedLinesNorOnTheBanner) {
  dir.write("f.txt", repeated('a', 200) + "\n\fpage two\n" + repeated('b', 100) + "\n");
  Session s;
  s.run({"--encoding=cp437", "f.txt"});
  ASSERT_TRUE(marked(80, 1));
  EXPECT_EQ(s.row(2).back(), '\xCD') << "the banner's own last column";
  s.press(ctrl('w')).resume();
  ASSERT_TRUE(viewer.wrap);
  for (int row = 1; row <= 6; ++row) {
    EXPECT_FALSE(marked(80, row)) << row;
    EXPECT_EQ(screen().at(80, row).style.flags & kStyleReverse, 0) << row;
  }
  EXPECT_EQ(s.row(5), repeated('b', 79) + " ");
  s.press(ctrl('w')).resume();
  EXPECT_TRUE(marked(80, 1));
}

TEST_F(CutMarker, IsNoPartOfAMatchNorOfTheCapturedText) {
  // A match that ends in the last text column, highlighted with every match
  // on the screen; the capture file gets the lines' text only.
  const std::string line = repeated('a', 75) + "MATCH" + repeated('z', 20);
  dir.write("f.txt", line + "\n" + line + "\n");
  Session s;
  s.type("w").press(ext(kScanAltF)).run({"--encoding=cp437", "f.txt"});
  EXPECT_TRUE(marked(80, 1));
  s.type("w").resume();
  EXPECT_EQ(dir.read("keltmp.txt").find('\xAF'), std::string::npos);
  EXPECT_NE(dir.read("keltmp.txt").find(line + "\r\n" + line + "\r\n"), std::string::npos);
  s.type("fmatch").press(kKeyEnter).resume();
  for (int row = 1; row <= 24; ++row) {
    if (s.row(row).find("MATC") != std::string::npos) {
      EXPECT_TRUE(marked(80, row)) << row << ": " << s.row(row);
    }
  }
}

TEST_F(CutMarker, AMatchWiderThanTheRowLeavesTheMarkerAlone) {
  // A Find of 50 characters at 80 columns, then F3 at 40: Find's colours
  // cover the match's cells up to the last text column only.
  const std::string match = repeated('m', 50);
  const std::string line = repeated('a', 150) + match + repeated('z', 50) + "\n";
  dir.write("f.txt", "top\n" + line + line + line);
  for (const char* encoding : {"--encoding=utf-8", "--encoding=cp437"}) {
    SCOPED_TRACE(encoding);
    Session s;
    s.type("f" + match).press(kKeyEnter).run({encoding, "f.txt"});
    ASSERT_EQ(viewer.search_text, match);
    s.device().add_resize(25, 40);
    s.press(ext(kScanF3)).resume();
    int row = 1;
    while (row < 24 && s.row(row).substr(1, 38) != repeated('m', 38)) ++row;
    ASSERT_LT(row, 24) << "the match on the screen";
    EXPECT_TRUE(marked(40, row));
  }
}

}  // namespace
