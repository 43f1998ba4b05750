// The line reader, the backward move and line rendering on small files.
#include <gtest/gtest.h>

#include <string>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"
#include "session.h"

using namespace platform;

namespace {

class PagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_viewer_state();
    reset_screen();
    screen().screen_mode = true;
    viewer.tab_width = 8;
  }
  void open(std::string_view content) {
    viewer.view_file = BinaryReader::open(dir.write("f.txt", content));
    viewer.file_size = static_cast<std::int64_t>(content.size());
  }
  std::string read() {
    char buffer[kLineBuffer];
    return read_line(buffer) ? std::string(buffer) : std::string("<eof>");
  }
  static std::string row(int r) {
    std::string text = row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Shows `text` on row 1 and gives that row.
  static std::string shown(const std::string& text) {
    clear_screen();
    show_line(text.c_str());
    return row(1);
  }
  kel_test::ScratchDir dir;
};

TEST_F(PagerTest, TabsExpandToTheNextStop) {
  struct Case {
    int width;
    std::string line, expected;
  } cases[] = {
      {8, "\tx", "        x"},   {8, "abcde\tx", "abcde   x"},
      {8, "abcdefg\tx", "abcdefg x"}, {8, "abcdefgh\tx", "abcdefgh        x"},
      {1, "a\t\tb", "a  b"},      {4, "ab\tc", "ab  c"},
  };
  for (const Case& c : cases) {
    viewer.tab_width = c.width;
    viewer.line_no = 0;
    open(c.line + "\n");
    EXPECT_EQ(read(), c.expected) << c.line;
  }
}

TEST_F(PagerTest, LinesKeepTheirCarriageReturnAndCountEveryLineFeed) {
  open(std::string("abc\r\n\nz\xFFy\n", 10));
  EXPECT_EQ(read(), "abc\r");
  EXPECT_EQ(read(), "");
  EXPECT_EQ(read(), "z\xFFy");
  EXPECT_EQ(viewer.line_no, 3);
  EXPECT_EQ(viewer.file_pos, 10);
}

TEST_F(PagerTest, AnUnterminatedLastLineIsNeverReadAndTheEndIsRecorded) {
  open("a\nb");
  EXPECT_EQ(read(), "a");
  EXPECT_EQ(read(), "<eof>");
  EXPECT_EQ(viewer.line_no, 1);
  EXPECT_EQ(viewer.file_pos, 3);
  EXPECT_EQ(bookmark(':', 'c'), 1);
  EXPECT_EQ(bookmark(':', 'b'), 3);
  EXPECT_EQ(viewer.status_note, ':');
}

TEST_F(PagerTest, AnEmptyFileRecordsTheEndAtLineZero) {
  open("");
  EXPECT_EQ(read(), "<eof>");
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(bookmark(':', 'b'), 0);
}

TEST_F(PagerTest, ALongLineIsCutWithoutLosingAByte) {
  std::string line;
  for (int i = 0; i < 600; ++i) line += static_cast<char>('a' + i % 26);
  open(line + "\nnext\n");
  std::string first = read(), second = read();
  EXPECT_EQ(first, line.substr(0, 511));
  EXPECT_EQ(second, line.substr(511));
  EXPECT_EQ(read(), "next");
  EXPECT_EQ(viewer.line_no, 3);
}

TEST_F(PagerTest, ATabAtTheLimitStopsAtTheEndOfTheBuffer) {
  open(std::string(508, 'x') + "\tyz\n");
  std::string first = read();
  EXPECT_EQ(first.size(), 511u);
  EXPECT_EQ(first.substr(508), "   ");
  EXPECT_EQ(read(), "yz");
}

TEST_F(PagerTest, MovingBackCountsLineFeedsFromTheReadingPosition) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "x\r\n";
  open(text);
  while (read() != "<eof>") {
  }
  ASSERT_EQ(viewer.line_no, 100);
  move_back(24);
  EXPECT_EQ(viewer.line_no, 76);
  EXPECT_EQ(viewer.file_pos, 228);
  move_back(0);  // just after a line feed: nothing moves
  EXPECT_EQ(viewer.file_pos, 228);
  move_back(26);  // one window of 25, then 1
  EXPECT_EQ(viewer.line_no, 50);
  EXPECT_EQ(viewer.file_pos, 150);
  move_back(10);
  ASSERT_EQ(viewer.line_no, 40);
  move_back(38);  // one window of 25 reaches 15; the other 13 are not done
  EXPECT_EQ(viewer.line_no, 15);
  EXPECT_EQ(viewer.file_pos, 45);
  move_back(20);  // the top of the file
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(viewer.file_pos, 0);
}

TEST_F(PagerTest, MovingBackAtTheTopAndInsideLines) {
  open("a\nb\nc");
  read();
  read();
  read();
  ASSERT_EQ(viewer.line_no, 2);
  ASSERT_EQ(viewer.file_pos, 5);
  move_back(1);
  EXPECT_EQ(viewer.line_no, 1);
  EXPECT_EQ(viewer.file_pos, 2);
  EXPECT_EQ(read(), "b");

  open("\nsecond\nthird\n");
  viewer.line_no = 0;
  read();
  read();
  move_back(5);  // the first byte is a line feed: the top is still offset 0
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(viewer.file_pos, 0);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(read(), "second");

  open("ab\n" + std::string(600, 'y') + "\n");  // inside the file a window may start on a line feed
  viewer.line_no = 0;
  read();
  read();  // the first 511 bytes of the long line
  ASSERT_EQ(viewer.file_pos, 514);
  move_back(1);  // the window's only line feed is its first byte, offset 2
  EXPECT_EQ(viewer.line_no, 2);
  EXPECT_EQ(viewer.file_pos, 3);

  open("abcdef\n");
  viewer.line_no = 0;
  viewer.view_file->seek(3);  // inside a line, as a stopped scan leaves it
  move_back(0);
  EXPECT_EQ(viewer.file_pos, 0);
  EXPECT_EQ(viewer.line_no, 0);
}

TEST_F(PagerTest, MovingBackPastALongLineLandsInsideIt) {
  std::string text = std::string(2000, 'q') + "\nafter\n";
  open(text);
  for (int i = 0; i < 4; ++i) read();  // three cut pieces and the rest
  ASSERT_EQ(viewer.file_pos, 2001);
  std::int64_t line = viewer.line_no;
  move_back(1);
  EXPECT_EQ(viewer.file_pos, 2001 - 512);
  EXPECT_EQ(viewer.line_no, line - 1);
  EXPECT_EQ(read(), std::string(511, 'q'));
}

TEST_F(PagerTest, ShowLineCutsScrollsAndTransforms) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  EXPECT_EQ(shown(hundred), hundred.substr(0, 79));
  EXPECT_EQ(shown("abc\rxy"), "xyc");
  EXPECT_EQ(shown(std::string("ab\0cd", 5)), "ab");
  viewer.h_offset = 4;
  EXPECT_EQ(shown("0123456789"), "\xDD" "56789");
  EXPECT_EQ(shown("0123"), "\xDD");
  EXPECT_EQ(shown("01234"), "\xDD");
  EXPECT_EQ(shown(""), "\xDD");
  viewer.h_offset = 0;
  viewer.transform = Transform::rot13;
  EXPECT_EQ(shown("abc 123 NOP"), "nop 123 ABC");
  viewer.transform = Transform::esperanto;
  EXPECT_EQ(shown("Quite"), "Qyato");
  viewer.h_offset = 2;
  EXPECT_EQ(shown("xxaie"), "\xDD" "ao");  // the marker is left alone
}

TEST_F(PagerTest, AFormFeedLineIsTheBannerWhateverTheOffset) {
  viewer.h_offset = 40;
  viewer.transform = Transform::rot13;
  move_cursor(1, 1);
  show_line("\fpage two");
  std::string banner = std::string(34, '\xCD') + "\xB5 form feed \xC6" + std::string(33, '\xCD');
  EXPECT_EQ(row_text(1), banner);
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 1);
  viewer.h_offset = 0;
  viewer.transform = Transform::normal;
  EXPECT_EQ(shown("a\fb"), "a\fb");
}

TEST_F(PagerTest, ShowLineOnRow25ScrollsTheScreenUp) {
  move_cursor(1, 24);
  put_text("old bottom");
  move_cursor(1, 25);
  show_line("new");
  EXPECT_EQ(row(23), "old bottom");
  EXPECT_EQ(row(24), "new");
  EXPECT_EQ(row(25), "");
}

}  // namespace
