// The screen model's console operations and the saved screen rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "core/state.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// Checks the console operations by driving them and then reading the shared screen model back,
// through row text, cells, attributes and the cursor. Each fixture test starts from a reset screen
// and viewer state with screen mode on, so nothing carries over between tests. Columns and rows
// count from 1, and row() drops trailing blanks so that expectations hold only visible text. The
// wait and timed message tests at the end do without the fixture and install a headless device of
// their own.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen();
    reset_viewer_state();
    screen().screen_mode = true;
  }
  static std::string row(int r) {
    std::string text = row_text(r);
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is erased
    // and the result is "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST_F(ScreenTest, OutputWrapsAtTheRightEdgeAndScrollsTheWindowAtItsBottom) {
  set_window(1, 1, 10, 3);
  // 33 characters need four rows of ten in a window of three, so one scroll drops the digits and
  // the last three leave the cursor at column 4.
  put_text("0123456789abcdefghijKLMNOPQRSTuvw");
  EXPECT_EQ(row(1), "abcdefghij");
  EXPECT_EQ(row(2), "KLMNOPQRST");
  EXPECT_EQ(row(3), "uvw");
  EXPECT_EQ(cursor_column(), 4);
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ScreenTest, ControlBytesMoveTheCursor) {
  put_text("abc\rxy");
  EXPECT_EQ(row(1), "xyc");
  // The cursor stands at column 3 after "xy"; two backspaces take it to column 1 without erasing,
  // and Z replaces the x.
  put_text("\b\bZ\n");
  EXPECT_EQ(row(1), "Zyc");
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 2);  // a console line feed keeps the column
  put_text("\a");
  EXPECT_EQ(screen().bells, 1);
  EXPECT_EQ(row(2), "");
}

TEST_F(ScreenTest, StandardOutputLineFeedOnRow25ScrollsTheWholeScreen) {
  set_window(1, 1, 80, 24);
  move_cursor(1, 1);
  put_text("top");
  set_window(1, 1, 80, 25);
  move_cursor(5, 25);
  // Unlike a line feed through put_text, this one also returns the cursor to column 1. The scroll
  // moves "bottom" to row 24.
  out_text("bottom\n");
  EXPECT_EQ(row(24), "    bottom");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 25);
}

TEST_F(ScreenTest, DeleteAndInsertRowsMoveTheRowsBelow) {
  for (int r = 1; r <= 25; ++r) {
    move_cursor(1, r);
    put_format("row %d", r);
  }
  move_cursor(7, 3);
  // The whole row goes, although the cursor is at column 7.
  delete_row();
  EXPECT_EQ(row(3), "row 4");
  EXPECT_EQ(row(24), "row 25");
  EXPECT_EQ(row(25), "");
  move_cursor(1, 1);
  insert_row();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "row 1");
  EXPECT_EQ(row(25), "row 25");
}

TEST_F(ScreenTest, RectanglesAreReadAndWrittenTwoBytesACell) {
  set_text_colour(kYellow);
  set_background(kBlue);
  move_cursor(3, 2);
  put_text("ab");
  std::uint8_t cells[4];
  ASSERT_TRUE(read_cells(3, 2, 4, 2, cells));
  EXPECT_EQ(cells[0], 'a');
  EXPECT_EQ(cells[1], 0x1E);  // yellow on blue
  EXPECT_EQ(cells[2], 'b');
  // The same four bytes now fill one column of two rows, since cells are taken row by row: 'a'
  // lands on row 5 and 'b' on row 6.
  ASSERT_TRUE(write_cells(10, 5, 10, 6, cells));
  EXPECT_EQ(row(5), "         a");
  EXPECT_EQ(row(6), "         b");
  // The right edge lies left of the left edge, so the call is refused.
  EXPECT_FALSE(read_cells(5, 1, 4, 1, cells));
  // A rectangle that runs off the screen keeps only its cells on it.
  std::uint8_t edge[4] = {'x', 0x70, 'y', 0x70};
  ASSERT_TRUE(write_cells(80, 1, 81, 1, edge));
  EXPECT_EQ(screen().at(80, 1).ch, 'x');
  // A marker value, so that a read that touched the off-screen cell would show.
  edge[2] = '?';
  ASSERT_TRUE(read_cells(80, 1, 81, 1, edge));
  EXPECT_EQ(edge[0], 'x');
  EXPECT_EQ(edge[2], '?');  // off the screen: left alone
}

TEST_F(ScreenTest, WholeCellsWrittenOverHalfAWideCharacterLeaveNoHalfAlone) {
  // A wide character at columns 4-5 and one at 9-10; the write covers 5..9.
  for (int column : {4, 9}) {
    move_cursor(column, 1);
    put_unicode(U'\u6F22', 0, 2);
  }
  ASSERT_EQ(screen().at(4, 1).part, CellPart::wide_first);
  const std::vector<Cell> cells(5, Cell{'-', 0x07});
  // Column 5 is the second half of one character and column 9 the first half of the other. Their
  // partners at 4 and 10 lie outside the write, yet must become plain cells.
  ASSERT_TRUE(write_cells(5, 1, 9, 1, cells.data()));
  EXPECT_EQ(row(1), "    -----");
  for (int column : {4, 10}) {
    EXPECT_EQ(screen().at(column, 1).part, CellPart::whole) << column;
    EXPECT_EQ(screen().at(column, 1).uc, 0u) << column;
  }
}

TEST_F(ScreenTest, WholeRowsMoveAsReadingAndWritingThemWould) {
  for (int r = 1; r <= 6; ++r) {
    move_cursor(1, r);
    put_format("row %d", r);
  }
  // The arguments are left and right column, first source row, first destination row and row
  // count. Row 5 is not a destination, so it keeps its text.
  ASSERT_TRUE(move_whole_rows(1, 10, 2, 1, 4));  // rows 2..5 up one
  EXPECT_EQ(row(1), "row 2");
  EXPECT_EQ(row(4), "row 5");
  EXPECT_EQ(row(5), "row 5");
  ASSERT_TRUE(move_whole_rows(1, 10, 1, 3, 2));  // rows 1..2 down two, over rows they leave
  EXPECT_EQ(row(3), "row 2");
  EXPECT_EQ(row(4), "row 3");
  // Half a wide character in either place, or a place off the screen: nothing moves.
  move_cursor(3, 6);
  put_unicode(U'\u6F22', 0, 2);
  const std::string before = row(6);
  // The wide character occupies columns 3 and 4 of row 6, which is the source here and the
  // destination in the next call.
  EXPECT_FALSE(move_whole_rows(1, 10, 6, 5, 1));
  EXPECT_FALSE(move_whole_rows(1, 10, 5, 6, 1));
  EXPECT_FALSE(move_whole_rows(1, 81, 1, 2, 1));
  // Two rows starting at 25 would need a row 26.
  EXPECT_FALSE(move_whole_rows(1, 10, 24, 25, 2));
  EXPECT_EQ(row(5), "row 5");
  EXPECT_EQ(row(6), before);
}

TEST_F(ScreenTest, BlinkingColoursSetTheTopBit) {
  set_text_colour(kRed + kBlink);
  set_background(kLightGrey);
  put_char('+');
  // Red is 4 and light grey 7, giving 0x74; blink, passed with the text colour, adds 0x80.
  EXPECT_EQ(screen().at(1, 1).attr, 0xF4);
}

TEST_F(ScreenTest, ScreenBlocksPutBackWhatWasSaved) {
  move_cursor(1, 1);
  put_text("0123456789");
  // The fifth argument is 1 to save and 0 to put back; the last picks the slot. Columns 2..10 hold
  // "123456789", which goes back at 1..9, while column 10 keeps its own 9. Putting back frees the
  // slot.
  screenblock(2, 1, 10, 1, 1, 3);
  screenblock(1, 1, 9, 1, 0, 3);  // the same cells one column to the left
  EXPECT_EQ(row(1), "1234567899");
  EXPECT_FALSE(viewer.screen_blocks[3].in_use);

  screenblock(1, 1, 3, 1, 1, 1);
  move_cursor(1, 1);
  put_text("xyz");
  screenblock(1, 1, 3, 1, 1, 1);  // a second save replaces the first
  move_cursor(1, 1);
  put_text("___");
  screenblock(1, 1, 3, 1, 0, 1);
  EXPECT_EQ(row(1), "xyz4567899");

  screenblock(5, 1, 4, 1, 1, 2);  // an empty rectangle saves and restores nothing
  screenblock(5, 1, 4, 1, 0, 2);
  EXPECT_EQ(row(1), "xyz4567899");
  EXPECT_FALSE(viewer.screen_blocks[2].in_use);
}

TEST_F(ScreenTest, WriteBackSelectsTheNormalScheme) {
  viewer.text_colour = kLightGreen;
  screenblock(1, 1, 2, 1, 1, 1);
  colour_scheme(kSchemeDim);
  // Putting a block back drops the dim scheme for the viewer's own text colour on black.
  screenblock(1, 1, 2, 1, 0, 1);
  EXPECT_EQ(screen().text_colour, kLightGreen);
  EXPECT_EQ(screen().background, kBlack);
}

TEST_F(ScreenTest, BoxOfTwoByTwoIsFourCorners) {
  draw_box(1, 1, 2, 2, 1);
  EXPECT_EQ(row(1), "\xDA\xBF");
  EXPECT_EQ(row(2), "\xC0\xD9");
  draw_box(1, 1, 2, 2, 0);
  EXPECT_EQ(row(1), "");
}

TEST_F(ScreenTest, OtherSchemeNumbersSelectTheNormalScheme) {
  viewer.text_colour = kCyan;
  colour_scheme(5);
  EXPECT_EQ(screen().text_colour, kCyan);
  // Reverse ignores the viewer's text colour, set to cyan above.
  colour_scheme(kSchemeReverse);
  EXPECT_EQ(screen().text_colour, kBlack);
  EXPECT_EQ(screen().background, kLightGrey);
}

}  // namespace

#include "platform/headless.h"

namespace {

TEST(WaitSeconds, LastsTheRoundedUpNumberOfTicks) {
  struct Case {
    double seconds;
    // The counts fit the PC timer's rate of about 18.2 ticks a second: 0.6 s is 10.92 ticks, so
    // 11, and 1.5 s is 27.3, so 28.
    std::int64_t start, ticks;
  } cases[] = {{0, 0, 0},     {0.001, 0, 1}, {0.01, 7, 1},  {0.05, 0, 1},
               {0.6, 0, 11},  {1.0, 0, 19},  {1.2, 0, 22},  {1.5, 0, 28},
               {1.0, 5, 19}};
  for (const Case& c : cases) {
    platform::HeadlessDevice device;
    platform::install_device(&device);
    device.now = c.start;
    wait_seconds(c.seconds);
    EXPECT_EQ(device.now - c.start, c.ticks) << c.seconds << " s from tick " << c.start;
  }
}

TEST(TimedMessage, FillsTwentyTwoColumnsWithAtMostTwentyOneCharacters) {
  platform::HeadlessDevice device;
  platform::install_device(&device);
  reset_screen();
  screen().screen_mode = true;
  timed_message("retrieving bookmarks    ", 0);
  EXPECT_EQ(row_text(25).substr(0, 23), "retrieving bookmarks   ");
  EXPECT_EQ(screen().at(1, 25).attr, 0x04);  // red on black
  // The shorter message must blank what is left of the longer one before it.
  timed_message("saving bookmarks", 0);
  EXPECT_EQ(row_text(25).substr(0, 23), "saving bookmarks       ");
}

}  // namespace
