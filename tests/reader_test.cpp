// The line reader, the backward move and line rendering on small files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // The reading position moved back by n lines.
  static void back(std::int64_t n) { set_reading_place(lines_back(reading_place(), n)); }
  // The next line as its positions show it (tabs expanded), or "<eof>".
  std::string read() {
    Line line;
    return read_line(line) ? text_of(line) : std::string("<eof>");
  }
  static std::string text_of(const Line& line) {
    std::vector<Position> positions;
    line_positions(line, 0, 1 << 20, &positions);
    std::string text;
    for (const Position& p : positions) text.push_back(static_cast<char>(p.value));
    return text;
  }
  // A line held whole in memory, as the reader gives a short one.
  static Line held(const std::string& text) {
    Line line;
    line.end = static_cast<std::int64_t>(text.size());
    line.head = text;
    return line;
  }
  static std::string row(int r) {
    std::string text = row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The view's row of `line`, with the offset in force.
  static ViewRow row_of(const Line& line) {
    ViewRow row;
    row.line = line;
    row.first = viewer.view.h_offset;
    return row;
  }
  // Shows `text` on row 1 and gives that row.
  static std::string shown(const std::string& text) {
    clear_screen();
    draw_view(viewer.view, {row_of(held(text))}, true);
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

TEST_F(PagerTest, AnUnterminatedLastLineIsALineAndTheEndIsRecorded) {
  open("a\nb");
  EXPECT_EQ(read(), "a");
  EXPECT_EQ(read(), "b");
  EXPECT_EQ(viewer.line_no, 2);
  EXPECT_EQ(viewer.file_pos, 3);
  EXPECT_EQ(read(), "<eof>");
  EXPECT_EQ(viewer.line_no, 2);
  EXPECT_EQ(bookmark(':', 'c'), 2);
  EXPECT_EQ(bookmark(':', 'b'), 3);
  EXPECT_EQ(viewer.status_note, ':');
}

TEST_F(PagerTest, AnEmptyFileRecordsTheEndAtLineZero) {
  open("");
  EXPECT_EQ(read(), "<eof>");
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(bookmark(':', 'b'), 0);
}

TEST_F(PagerTest, ALongLineIsOneLineWithEveryByte) {
  for (int length : {600, 3000, 70000}) {
    std::string line;
    for (int i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
    viewer.line_no = 0;
    open(line + "\tyz\nnext\n");
    const std::string tab(8 - length % 8, ' ');
    EXPECT_EQ(read(), line + tab + "yz") << length;
    EXPECT_EQ(viewer.file_pos, length + 4) << length;
    EXPECT_EQ(read(), "next") << length;
    EXPECT_EQ(viewer.line_no, 2) << length;
  }
}

// Reading on from a place and counting lines forward from it run on their
// own cursors: each gives the place the reader reaches after the same
// lines, and the end-of-file slot it records, and the reading position stays.
TEST_F(PagerTest, ReadingOnAndCountingForwardFromAPlaceGoWhereTheReaderGoes) {
  const std::string long_line(5000, 'q');
  struct Case {
    const char* what;
    std::string text;
    int from;  // lines read before the place
    int n;     // lines on from it
  } cases[] = {
      {"short lines", "a\nb\nc\nd\n", 1, 2},
      {"to the end", "a\nb\nc\nd\n", 1, 9},
      {"an unterminated last line", "a\nb\nc", 0, 3},
      {"past an unterminated last line", "a\nb\nc", 2, 5},
      {"from after it", "a\nb\nc", 3, 1},
      {"empty lines and CR LF", "\n\r\n\nx\r\n\n", 1, 3},
      {"a long line", "a\n" + long_line + "\nb\n" + long_line, 1, 2},
      {"a long last line", "a\n" + long_line + "\nb\n" + long_line, 2, 4},
      {"an empty file", "", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      LinePlace place;
      BookmarkSlot end;
    };
    auto outcome = [](LinePlace place) { return Outcome{place, viewer.bookmark_table[':' - '0']}; };
    // The file opened as the viewer opens it, the reader then put at the
    // top and `from` lines on, the end-of-file slot empty.
    auto begin = [&](kel_test::Session& session) {
      dir.write("f.txt", c.text);
      session.run({"f.txt"});
      set_reading_place({0, 0});
      for (int i = 0; i < c.from; ++i) read();
      viewer.bookmark_table[':' - '0'] = BookmarkSlot{};
      return reading_place();
    };
    Outcome reader, read_on;
    ScanStop counted;
    {
      kel_test::Session session;
      begin(session);
      for (int i = 0; i < c.n; ++i) read();
      reader = outcome(reading_place());
    }
    {
      kel_test::Session session;
      const LinePlace from = begin(session);
      read_on = outcome(lines_on(from, c.n).place);
      EXPECT_EQ(reading_place().line_no, from.line_no);
      EXPECT_EQ(reading_place().at, from.at);
    }
    {
      kel_test::Session session;
      const LinePlace from = begin(session);
      counted = scan_forward(from, from.line_no + c.n);
      EXPECT_FALSE(counted.stopped);
      EXPECT_EQ(reading_place().line_no, from.line_no);
      EXPECT_EQ(reading_place().at, from.at);
    }

    EXPECT_EQ(read_on.place.line_no, reader.place.line_no);
    EXPECT_EQ(read_on.place.at, reader.place.at);
    EXPECT_EQ(counted.place.line_no, reader.place.line_no);
    EXPECT_EQ(counted.place.at, reader.place.at);
    EXPECT_EQ(read_on.end.line, reader.end.line);
    EXPECT_EQ(read_on.end.offset, reader.end.offset);
  }
}

TEST_F(PagerTest, MovingBackCountsLineFeedsFromTheReadingPosition) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "x\r\n";
  open(text);
  while (read() != "<eof>") {
  }
  ASSERT_EQ(viewer.line_no, 100);
  back(24);
  EXPECT_EQ(viewer.line_no, 76);
  EXPECT_EQ(viewer.file_pos, 228);
  back(0);  // just after a line feed: nothing moves
  EXPECT_EQ(viewer.file_pos, 228);
  back(26);  // one window of 25, then 1
  EXPECT_EQ(viewer.line_no, 50);
  EXPECT_EQ(viewer.file_pos, 150);
  back(10);
  ASSERT_EQ(viewer.line_no, 40);
  back(38);  // nearer the top: counted from there
  EXPECT_EQ(viewer.line_no, 2);
  EXPECT_EQ(viewer.file_pos, 6);
  back(20);  // the top of the file
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(viewer.file_pos, 0);
}

TEST_F(PagerTest, MovingBackAtTheTopAndInsideLines) {
  open("a\nb\nc");
  read();
  read();
  read();
  ASSERT_EQ(viewer.line_no, 3);  // the last line has no line feed
  ASSERT_EQ(viewer.file_pos, 5);
  back(1);
  EXPECT_EQ(viewer.line_no, 2);
  EXPECT_EQ(viewer.file_pos, 4);
  EXPECT_EQ(read(), "c");
  back(2);
  EXPECT_EQ(viewer.line_no, 1);
  EXPECT_EQ(viewer.file_pos, 2);
  EXPECT_EQ(read(), "b");

  open("\nsecond\nthird\n");
  viewer.line_no = 0;
  read();
  read();
  back(5);  // the first byte is a line feed: the top is still offset 0
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(viewer.file_pos, 0);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(read(), "second");

  open("abcdef\n");
  viewer.line_no = 0;
  viewer.view_file->seek(3);  // inside a line, as a stopped scan leaves it
  back(0);
  EXPECT_EQ(viewer.file_pos, 0);
  EXPECT_EQ(viewer.line_no, 0);
}

TEST_F(PagerTest, MovingBackOverALongLineFindsItsStart) {
  for (int length : {600, 3000, 70000, 300000}) {
    std::string text = "first\n" + std::string(length, 'q') + "\nafter\n";
    viewer.line_no = 0;
    open(text);
    for (int i = 0; i < 3; ++i) read();
    ASSERT_EQ(viewer.file_pos, static_cast<std::int64_t>(text.size()));
    back(1);
    EXPECT_EQ(viewer.line_no, 2) << length;
    EXPECT_EQ(viewer.file_pos, 7 + length) << length;
    back(1);
    EXPECT_EQ(viewer.line_no, 1) << length;
    EXPECT_EQ(viewer.file_pos, 6) << length;
    EXPECT_EQ(read(), std::string(length, 'q')) << length;
  }
}

TEST_F(PagerTest, ShowLineCutsScrollsAndTransforms) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  EXPECT_EQ(shown(hundred), hundred.substr(0, 79) + "\xAF");  // cut: the marker in column 80
  EXPECT_EQ(shown("abc\rxy"), "xyc");
  EXPECT_EQ(shown(std::string("ab\0cd", 5)), "ab");
  viewer.view.h_offset = 4;
  EXPECT_EQ(shown("0123456789"), "\xDD" "56789");
  EXPECT_EQ(shown("0123"), "\xDD");
  EXPECT_EQ(shown("01234"), "\xDD");
  EXPECT_EQ(shown(""), "\xDD");
  viewer.view.h_offset = 0;
  viewer.transform = Transform::rot13;
  EXPECT_EQ(shown("abc 123 NOP"), "nop 123 ABC");
  viewer.transform = Transform::esperanto;
  EXPECT_EQ(shown("Quite"), "Qyato");
  viewer.view.h_offset = 2;
  EXPECT_EQ(shown("xxaie"), "\xDD" "ao");  // the marker is left alone
}

TEST_F(PagerTest, AFormFeedLineIsTheBannerWhateverTheOffset) {
  viewer.view.h_offset = 40;
  viewer.transform = Transform::rot13;
  draw_view(viewer.view, {row_of(held("\fpage two"))}, true);
  std::string banner = std::string(34, '\xCD') + "\xB5 form feed \xC6" + std::string(33, '\xCD');
  EXPECT_EQ(row_text(1), banner);
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 1);
  viewer.view.h_offset = 0;
  viewer.transform = Transform::normal;
  EXPECT_EQ(shown("a\fb"), "a\fb");
}

TEST_F(PagerTest, AViewIsDrawnInsideItsRectangleOnly) {
  move_cursor(1, 1);
  put_text("above");
  move_cursor(1, 25);
  put_text("status");
  move_cursor(1, 3);
  put_text("left of it");
  View view;
  view.rect = {2, 12, 3, 10};  // rows 2..4, columns 12..21, the last for the cut marker
  draw_view(view, {row_of(held("short")), row_of(held("a line too long to fit"))}, true);
  EXPECT_EQ(row(1), "above");
  EXPECT_EQ(row(2), std::string(11, ' ') + "short");
  EXPECT_EQ(row(3), "left of it " + std::string("a line to") + "\xAF");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(25), "status");
  EXPECT_EQ(cursor_row(), 4);
  EXPECT_EQ(cursor_column(), 12);
}

}  // namespace
