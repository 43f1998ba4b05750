// The status line at every width, for line numbers of 1 to 19 digits and with
// and without a sideways offset: the line number and the percentage always
// whole, fields apart, "? = help" at the right edge, and at 80 columns with
// up to seven digits exactly the PC's line.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;

namespace {

constexpr int kWidths[] = {20, 30, 40, 60, 79, 80, 81, 120, 200};
constexpr std::int64_t kLineNumbers[] = {1, 42, 1234567, 12345678, 12345678901, 123456789012345, INT64_MAX};
constexpr int kOffsets[] = {0, 4, 432};

// The PC's status line at 80 columns: the name at column 1, the line text at
// 24, the offset indicator at 47, the note at 60 and "? = help" at 72.
std::string pc_status_line(const std::string& name, std::int64_t line_no, double percent, int offset, const std::string& note) {
  std::string row(80, ' ');
  auto put = [&row](int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column - 1 + i < row.size(); ++i) row[column - 1 + i] = text[i];
  };
  char text[96];
  std::snprintf(text, sizeof text, " line %-7" PRId64 "\xDB -kel- \xDB      %5.1f%% ", line_no, percent);
  put(24, text);
  put(1, name);
  put(72, "? = help");
  if (offset != 0) {
    std::snprintf(text, sizeof text, "+%-3d ", offset);
    put(47, text);
  }
  put(60, note);
  return row;
}

// Where `text` stands in `row` as a field of its own: a blank (or the row's
// start) before it and, unless it ends the row, a blank or `also_after` after
// it; npos when it is not there whole.
std::size_t field(const std::string& row, const std::string& text, char also_after = ' ') {
  for (std::size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) {
    const std::size_t end = at + text.size();
    if ((at == 0 || row[at - 1] == ' ') && (end == row.size() || row[end] == ' ' || row[end] == also_after)) return at;
  }
  return std::string::npos;
}

class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(20)); }
  ScratchDir dir;
};

TEST_F(StatusLine, KeepsTheLineNumberAndThePercentageWholeAtEveryWidth) {
  for (int width : kWidths) {
    Session s;
    s.device().columns = width;
    s.run({"f.txt"});
    const int row = s.rows();
    for (std::int64_t line_no : kLineNumbers) {
      for (int offset : kOffsets) {
        for (bool with_note : {false, true}) {
          const std::string number = std::to_string(line_no);
          SCOPED_TRACE(std::to_string(width) + " columns, line " + number + ", offset " + std::to_string(offset) +
                       (with_note ? ", a note" : ""));
          viewer.line_no = line_no;
          viewer.file_pos = viewer.file_size / 2;
          viewer.view.h_offset = offset;
          if (with_note) post_note(kNoteEndOfFile);
          draw_status_line(&viewer.display_name);
          const std::string status = s.row(row);
          ASSERT_EQ(status.size(), static_cast<std::size_t>(width));
          char percent[16];
          std::snprintf(percent, sizeof percent, "%.1f%%", static_cast<double>(viewer.file_pos) * 100.0 / static_cast<double>(viewer.file_size));
          if (width == 80 && number.size() <= 7) {
            EXPECT_EQ(status, pc_status_line("./f.txt", line_no, viewer.file_pos * 100.0 / viewer.file_size, offset,
                                             with_note ? "end of file" : ""));
            continue;
          }
          // Down to 20 columns, as long as the digits and the percentage can fit at all.
          if (static_cast<int>(number.size() + std::string(percent).size()) + 3 > width) continue;
          const std::size_t at_number = field(status, number, '\xDB');
          ASSERT_NE(at_number, std::string::npos) << status;
          const std::size_t at_percent = field(status, percent);
          ASSERT_NE(at_percent, std::string::npos) << status;
          EXPECT_LT(at_number, at_percent);
          const std::size_t at_help = status.find("? = help");
          if (at_help != std::string::npos) {
            EXPECT_EQ(at_help + 8, static_cast<std::size_t>(width - 1)) << "ends at column C-1: " << status;
            EXPECT_GT(at_help, at_percent + 1) << status;
          }
          if (width > 80) {
            EXPECT_NE(at_help, std::string::npos) << status;
          }
          const std::size_t at_note = status.find("end of file");
          if (with_note && width > 80) {
            EXPECT_NE(at_note, std::string::npos) << status;
          }
          if (at_note != std::string::npos) {
            EXPECT_NE(field(status, "end of file"), std::string::npos) << status;
            EXPECT_GT(at_note, at_percent);
            if (at_help != std::string::npos) {
              EXPECT_LT(at_note + 11, at_help);
            }
          }
          if (offset != 0) {
            const std::size_t at_offset = status.find("+" + std::to_string(offset));
            if (width >= 40) {
              EXPECT_NE(at_offset, std::string::npos) << status;
            }
            if (at_offset != std::string::npos) {
              EXPECT_NE(field(status, "+" + std::to_string(offset)), std::string::npos) << status;
              EXPECT_GT(at_offset, at_number + number.size()) << status;
              EXPECT_LT(at_offset, at_percent) << status;
            }
          }
        }
      }
    }
  }
}

}  // namespace

TEST_F(StatusLine, ALineNumberLongerThanItsFieldKeepsABlankBeforeTheBlock) {
  struct Case {
    std::int64_t line_no;
    const char* text;
  } cases[] = {
      {1, " line 1      \xDB -kel- \xDB "},
      {1234567, " line 1234567\xDB -kel- \xDB "},
      {10000000, " line 10000000 \xDB -kel- \xDB "},
      {123456789012, " line 123456789012 \xDB -kel- \xDB "},
  };
  Session s;
  s.run({"f.txt"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_no);
    viewer.line_no = c.line_no;
    viewer.view.h_offset = 4;
    post_note(kNoteEndOfFile);
    draw_status_line(&viewer.display_name);
    const std::string status = s.row(25);
    const std::size_t at = status.find(c.text);
    ASSERT_NE(at, std::string::npos) << status;
    // The offset indicator and the percentage follow, apart; the note and
    // the help hint keep their columns.
    const std::size_t at_offset = status.find("+4 ");
    ASSERT_NE(at_offset, std::string::npos) << status;
    EXPECT_GE(at_offset, at + std::string(c.text).size()) << status;
    EXPECT_LT(at_offset + 4, status.find('%')) << status;
    EXPECT_EQ(status.find("end of file"), 59u) << status;
    EXPECT_EQ(status.find("? = help"), 71u) << status;
  }
}

TEST_F(StatusLine, ANoteWithoutRoomIsDroppedNotShownLater) {
  dir.write("long.txt", kel_test::numbered_lines(200));
  struct Case {
    const char* name;
    int columns;
    std::vector<platform::Key> keys;
  } cases[] = {
      {"end of file at 40 columns", 40, {kel_test::ext(platform::kScanEnd), {'k', 0}}},
      {"top of file at 30 columns", 30, {{' ', 0}, {'u', 0}, {'j', 0}, {'j', 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.device().columns = c.columns;
    for (const platform::Key& key : c.keys) s.press(key);
    s.device().add_resize(25, 80);
    s.press('k');
    s.run({"long.txt"});
    EXPECT_EQ(s.note(), "");
  }
}
