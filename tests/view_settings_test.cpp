// Changing how the same lines are shown: the sideways offset with its steps,
// its continuous form and its indicator; the tab width; the transforms.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// Stands in column 1 of each row while the offset is not zero, so the shifted text has 78 columns
// left instead of 79.
constexpr char kMarker = '\xDD';
using kel_test::ctrl;

// A 505-byte line (it fits the 511 positions of a line) whose byte at
// position p is a letter that names p / 10.
std::string long_line(int n) {
  // The prefix counts toward the position, so the letters stay tied to the column whatever the
  // digits of n. The letters come round again every 260 positions: position 437 gives 43 % 26 =
  // 17, an 'r'.
  std::string text = "L" + std::to_string(n) + ":";
  while (text.size() < 505) text += static_cast<char>('a' + (text.size() / 10) % 26);
  return text;
}

// Puts a mark in row 1, column 1 that any repaint of the window removes.
void mark_screen() { screen().at(1, 1).ch = '#'; }
// Holds only for fixtures whose row 1 does not itself begin with '#'.
bool repainted() { return screen().at(1, 1).ch != '#'; }

class Sideways : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (int n = 1; n <= 30; ++n) text += (n == 2 ? "short" : long_line(n)) + "\r\n";
    dir.write("wide.txt", text);
  }
  // Sets the offset directly, not through a command, so redraw() must follow to bring the screen
  // in line with it before a test marks or reads cells.
  void start(Session& s, int offset) {
    s.run({"wide.txt"});
    viewer.view.h_offset = offset;
    redraw();
  }
  ScratchDir dir;
};

// The plain keys step by 4 and the Alt forms by 40, cut off at 0 and at 432, which is 511
// positions less the 79 text columns. So 400 + 40 ends at 432, and 30 - 40 at 0. A key pressed at
// its limit must not repaint.
TEST_F(Sideways, StepsStopAtTheLimitsAndRepaintOnlyWhenTheOffsetMoves) {
  struct Case {
    int from;
    Key key;
    int to;
    bool repaint;
  } cases[] = {
      {0, {'l', 0}, 4, true},           {2, {'h', 0}, 0, true},
      {0, {'h', 0}, 0, false},          {0, ext(kScanRight), 4, true},
      {4, ext(kScanLeft), 0, true},     {400, ext(kScanAltL), 432, true},
      {400, ext(kScanAltRight), 432, true}, {432, ext(kScanRight), 432, false},
      {100, ext(kScanAltH), 60, true},  {30, ext(kScanAltLeft), 0, true},
      {0, {ctrl('h'), 0}, 0, false},    {432, {ctrl('l'), 0}, 432, false},
  };
  for (const Case& c : cases) {
    Session s;
    start(s, c.from);
    mark_screen();
    s.press(c.key).resume();
    EXPECT_EQ(viewer.view.h_offset, c.to) << c.from << " " << c.key.code << "/" << c.key.scan;
    EXPECT_EQ(repainted(), c.repaint) << c.from << " " << c.key.code << "/" << c.key.scan;
  }
}

TEST_F(Sideways, RowsShowTheMarkerAndTheShiftedText) {
  for (int offset : {40, 432}) {
    Session s;
    start(s, offset);
    std::string row1 = s.row(1);
    EXPECT_EQ(row1[0], kMarker);
    // The marker covers the cell of position `offset`, so the visible text begins one position
    // later. At offset 432 only 505 - 433 = 72 bytes remain, and the resize adds the 6 blanks that
    // end the row.
    std::string expected = long_line(1).substr(offset + 1, 78);
    expected.resize(78, ' ');
    EXPECT_EQ(row1.substr(1, 78), expected) << offset;
    EXPECT_EQ(s.trimmed(2), std::string(1, kMarker));  // "short" lies left of the view
  }
  Session s;
  start(s, 0);
  EXPECT_EQ(s.row(1).substr(0, 79), long_line(1).substr(0, 79));
}

// The slow form moves 2 positions a tick and the fast one 12, hence 432 / 12 = 36 ticks for the
// whole way. Starting at the right limit still costs one tick.
TEST_F(Sideways, ContinuousShiftStepsOncePerTickUntilItsLimit) {
  struct Case {
    int from;
    bool left, fast;
    int to, ticks;
  } cases[] = {
      {10, true, false, 0, 5},    // 8, 6, 4, 2, 0
      {20, true, true, 0, 2},     // 8, 0
      {432, false, false, 432, 1},
      {0, false, true, 432, 36},
  };
  for (const Case& c : cases) {
    Session s;
    start(s, c.from);
    std::int64_t t0 = s.device().now;
    continuous_shift(c.left, c.fast);
    EXPECT_EQ(viewer.view.h_offset, c.to) << c.from;
    EXPECT_EQ(s.device().now - t0, c.ticks) << c.from;
  }
}

TEST_F(Sideways, AKeyStopsTheContinuousShiftAndIsDropped) {
  Session s;
  start(s, 0);
  // The key arrives after three ticks of 2 positions, which is why the shift ends at 6.
  s.device().add_key({'q', 0}, s.device().now + 3);
  continuous_shift(false, false);
  EXPECT_EQ(viewer.view.h_offset, 6);
  EXPECT_EQ(s.device().keys_left(), 0u);

  Session at_zero;
  start(at_zero, 0);
  mark_screen();
  at_zero.device().add_key({'q', 0}, 0);
  continuous_shift(true, true);  // nothing to do: the key is left for the command loop
  EXPECT_FALSE(repainted());
  EXPECT_EQ(at_zero.device().keys_left(), 1u);
}

TEST_F(Sideways, TheStatusLineShowsTheOffsetWhileItIsNotZero) {
  Session s;
  start(s, 0);
  s.press('l').resume();
  EXPECT_EQ(s.row(25).substr(46, 5), "+4   ");
  // attr() counts columns from 1 but substr() from 0: column 47 is the '+', which blinks, and
  // column 48 the first digit, which does not.
  EXPECT_EQ(s.attr(47, 25), kRed + kBlink + (kLightGrey << 4));
  EXPECT_EQ(s.attr(48, 25), kRed + (kLightGrey << 4));
  EXPECT_EQ(screen().cursor_x, 41);
  s.press(ext(kScanAltEnd)).resume();  // no command: the status line is drawn again
  viewer.view.h_offset = 432;
  s.press(ext(kScanAltEnd)).resume();
  EXPECT_EQ(s.row(25).substr(46, 5), "+432 ");
  // Three steps of 40 from the limit: 432 - 120 = 312.
  s.press(ext(kScanAltLeft)).press(ext(kScanAltH)).press(ext(kScanAltLeft)).resume();
  EXPECT_EQ(viewer.view.h_offset, 312);
  s.press(ctrl('h')).resume();  // scrolls left to 0 by itself
  EXPECT_EQ(viewer.view.h_offset, 0);
  EXPECT_EQ(s.row(25).substr(46, 5), "     ");
}

class TabWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (int n = 1; n <= 60; ++n) text += "\tx\ty" + std::to_string(n) + "\r\n";
    dir.write("tabs.txt", text);
  }
  // Starts kel and runs the Tab command with `entry` confirmed by Enter.
  int enter(Session& s, const std::string& entry) {
    s.press(' ').run({"tabs.txt"});
    mark_screen();
    // The entry is queued before the call because the command reads its keys itself until Enter.
    s.device().add_text(entry);
    s.device().add_key({kKeyEnter, 0});
    return tab_width_command();
  }
  ScratchDir dir;
};

TEST_F(TabWidth, EveryWidthFromOneToTwelveExpandsTheSameLines) {
  for (int width = 1; width <= 12; ++width) {
    Session s;
    // 8 is the width already in force, so entering it counts as no change and returns 0.
    EXPECT_EQ(enter(s, std::to_string(width)), width == 8 ? 0 : 1);
    EXPECT_EQ(viewer.tab_width, width);
    EXPECT_EQ(viewer.line_no, 47);
    // x stands at the first stop; the second tab runs to the next stop after it.
    std::string expected = std::string(width, ' ') + "x" + std::string(width == 1 ? 1 : width - 1, ' ') + "y47";
    EXPECT_EQ(s.trimmed(24), expected) << width;
  }
}

// Zero, negative, empty and non-numeric entries leave the width alone, while those above 12 are
// cut to 12. Leading blanks, a plus sign and text after the number are accepted.
TEST_F(TabWidth, EntriesThatAreNoNewWidthChangeNothing) {
  struct Case {
    const char* entry;
    int width;
    int result;
  } cases[] = {{"0", 8, 0},   {"-2", 8, 0},      {"", 8, 0},       {"x", 8, 0}, {"8", 8, 0},
               {"13", 12, 1}, {"100000", 12, 1}, {"  5abc", 5, 1}, {"+3", 3, 1}};
  for (const Case& c : cases) {
    Session s;
    EXPECT_EQ(enter(s, c.entry), c.result) << c.entry;
    EXPECT_EQ(viewer.tab_width, c.width) << c.entry;
    EXPECT_EQ(repainted(), c.result == 1) << c.entry;
    EXPECT_EQ(s.trimmed(25), "") << c.entry;  // a confirmed entry blanks the status row
    EXPECT_EQ(viewer.line_no, 47) << c.entry;
    EXPECT_EQ(viewer.file_pos, 9 * 7 + 38 * 8) << c.entry;  // lines 1..9 take 7 bytes, 10..47 take 8
  }
}

TEST_F(TabWidth, ThePromptShowsTheLimitsAndEscLeavesEverything) {
  Session s;
  s.press(kKeyTab).run({"tabs.txt"});
  EXPECT_EQ(s.row(23).substr(4, 37), " tab width [min=1 max=12 current=8]: ");
  EXPECT_EQ(s.attr(16, 23), kLightGrey + (kBlue << 4));

  Session esc;
  esc.run({"tabs.txt"});
  // Saved before the command runs, since the prompt is drawn over row 23 and ESC has to bring the
  // old text back.
  const std::string row23 = esc.row(23), row25 = esc.row(25);
  mark_screen();
  esc.device().add_key({kKeyEsc, 0});
  EXPECT_EQ(tab_width_command(), 0);
  EXPECT_EQ(viewer.tab_width, 8);
  EXPECT_FALSE(repainted());
  EXPECT_EQ(esc.row(23), row23);
  EXPECT_EQ(esc.row(25), row25);  // not blanked
}

TEST(Transforms, ECyclesThroughTheThreeWithTheirNotes) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(30));
  Session s;
  s.run({"f.txt"});
  struct Step {
    const char* note;
    const char* row1;
  } steps[] = {{"rot-13", "yvar 1"}, {"esperanto", "lano 1"}, {"normal", "line 1"}};
  // One session serves all the steps, since each press moves on from the transform the last one
  // left; the third returns to the plain text. The line number must stay at 24 throughout.
  for (const Step& step : steps) {
    s.press('e').resume();
    EXPECT_EQ(s.note(), step.note);
    EXPECT_EQ(s.trimmed(1), step.row1);
    EXPECT_EQ(viewer.line_no, 24);
  }
}

}  // namespace
