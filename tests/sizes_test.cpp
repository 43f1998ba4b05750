// The viewer in terminals of many sizes: which line of a numbered file stands
// on which row after each command, where the prompt line, the bookmark window
// and the help screen go, and what q leaves. The expected rows come from the
// file and the size alone: R rows give text rows 1..R-1, the status line on
// row R, pages of R-2 lines, Alt pages of four pages, Find's row (R-1)/2+1 and
// the prompt on row R-2; C columns show C-1 columns of text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "extras/extras.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kFileLines = 1000;

struct Size {
  int rows, columns;
};

// 80x25 is the control: every other size must follow the same rules.
constexpr Size kSizes[] = {{25, 80}, {24, 80}, {40, 120}, {60, 200}, {20, 60}, {10, 40}, {5, 20}};

// The geometry that the rules give for a size.
struct Geometry {
  explicit Geometry(Size s)
      : rows(s.rows), columns(s.columns), text_rows(s.rows - 1), page(s.rows - 2), alt_page(4 * (s.rows - 2)),
        find_row((s.rows - 1) / 2 + 1), prompt_row(s.rows - 2) {}
  int rows, columns, text_rows, page, alt_page, find_row, prompt_row;
};

std::string name(Size s) { return std::to_string(s.columns) + "x" + std::to_string(s.rows); }

class Sizes : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(kFileLines)); }
  // Runs kel on the numbered file in a terminal of size `z` with the keys scripted so far.
  static Session& start(Session& s, Size z) {
    s.device().rows = z.rows;
    s.device().columns = z.columns;
    return s.run({"f.txt"});
  }
  // Checks that rows 1..R-1 show lines first.. and that the status line names the last.
  static void expect_view(Session& s, const Geometry& g, int first) {
    ASSERT_EQ(s.rows(), g.rows);
    ASSERT_EQ(s.columns(), g.columns);
    EXPECT_EQ(s.shown_line_numbers(), lines_from(first, g.text_rows, g.text_rows));
    EXPECT_EQ(viewer.line_no, first + g.text_rows - 1);
    const std::string number = std::to_string(first + g.text_rows - 1) + " ";
    EXPECT_NE(s.row(g.rows).find(number), std::string::npos) << s.row(g.rows);
  }
  ScratchDir dir;
};

TEST_F(Sizes, MovesShowTheLinesThatTheSizeGives) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int (*first)(const Geometry&);  // the line on row 1
  } cases[] = {
      {"first screen", {}, [](const Geometry&) { return 1; }},
      {"page forward", {{' ', 0}}, [](const Geometry& g) { return 1 + g.page; }},
      {"two pages forward, one back", {{' ', 0}, ext(kScanPgDn), {'u', 0}}, [](const Geometry& g) { return 1 + g.page; }},
      {"page back to the top", {{' ', 0}, ext(kScanPgUp)}, [](const Geometry&) { return 1; }},
      {"fast page back", {{' ', 0}, {' ', 0}, {' ', 0}, {'b', 0}}, [](const Geometry& g) { return 1 + 2 * g.page; }},
      {"alt page down", {ext(kScanAltPgDn)}, [](const Geometry& g) { return g.alt_page + 1; }},
      {"alt page down and up", {ext(kScanAltPgDn), ext(kScanAltPgDn), ext(kScanAltPgUp)},
       [](const Geometry& g) { return g.alt_page + 1; }},
  };
  for (Size z : kSizes) {
    const Geometry g(z);
    for (const Case& c : cases) {
      SCOPED_TRACE(name(z) + ", " + c.name);
      Session s;
      for (const Key& key : c.keys) s.press(key);
      start(s, z);
      expect_view(s, g, c.first(g));
    }
  }
}

TEST_F(Sizes, GotoPutsTheLineOnTheLastTextRow) {
  for (Size z : kSizes) {
    const Geometry g(z);
    for (int target : {542, 3, 999}) {
      SCOPED_TRACE(name(z) + ", goto " + std::to_string(target));
      Session s;
      s.press('g').type(std::to_string(target)).press(kKeyEnter);
      start(s, z);
      expect_view(s, g, std::max(target, g.text_rows) - g.text_rows + 1);
    }
  }
}

TEST_F(Sizes, FindPutsTheFoundLineOnFindsRow) {
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z));
    Session s;
    s.press('f').type("line 700").press(kKeyEnter);
    start(s, z);
    expect_view(s, g, 700 - g.find_row + 1);
    EXPECT_EQ(s.trimmed(g.find_row), "line 700");
    EXPECT_EQ(s.attr(1, g.find_row), 0x02) << "the match is drawn green";
  }
}

TEST_F(Sizes, ThePromptLineShowsWhatIsTypedAndTakesEnter) {
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z));
    Session s;
    s.press('g').type("542");
    start(s, z);
    // The bar: blue cells on row R-2, 70 of them from column 5 at 80 columns,
    // moved right by half of any extra columns, else the row less one column.
    const std::string bar = s.row(g.prompt_row);
    int left = 0, width = 0;
    for (int column = 1; column <= g.columns; ++column)
      if ((s.attr(column, g.prompt_row) & 0x70) == 0x10) {
        if (left == 0) left = column;
        ++width;
      }
    if (g.columns >= 80) {
      EXPECT_EQ(left, 5 + (g.columns - 80) / 2);
      EXPECT_EQ(width, 70);
    } else {
      EXPECT_GE(left, 1);
      EXPECT_EQ(width, g.columns - 1);
    }
    const std::size_t question = bar.find("goto line:");
    ASSERT_NE(question, std::string::npos) << bar;
    const std::size_t typed = bar.find_first_not_of(' ', question + 10);
    EXPECT_EQ(bar.substr(typed, 3), "542") << bar;
    EXPECT_EQ(screen().cursor_y, g.prompt_row);
    EXPECT_EQ(screen().cursor_x, static_cast<int>(typed) + 4);
    // The text rows outside the bar still show the view.
    EXPECT_EQ(s.trimmed(1), "line 1");
  }
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z) + ", Enter");
    Session s;
    s.press('g').type("542").press(kKeyEnter);
    start(s, z);
    expect_view(s, g, 542 - g.text_rows + 1);
  }
}

// Where a box of the PC's screen at (x, y), w x h cells, stands: moved by half
// the extra columns and rows, or moved left and up as far as it must to fit
// (not past column and row 1) when there are fewer.
int placed(int at, int size, int pc, int now) { return now >= pc ? at + (now - pc) / 2 : std::max(1, std::min(at, now - size + 1)); }

TEST_F(Sizes, TheBookmarkWindowStaysInsideTheScreen) {
  constexpr int kWidth = 26, kHeight = 11;
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z));
    Session s;
    s.press('t');
    start(s, z);
    const int x = placed(40, kWidth, 80, g.columns), y = placed(3, kHeight, 25, g.rows);
    EXPECT_EQ(s.row(y)[x - 1], '\xDA');
    if (x + kWidth - 1 <= g.columns) {
      EXPECT_EQ(s.row(y)[x + kWidth - 2], '\xBF');
    }
    if (y + kHeight - 1 <= g.rows) {
      EXPECT_EQ(s.row(y + kHeight - 1)[x - 1], '\xC0');
    }
    if (g.columns >= kWidth && g.rows >= kHeight) {
      EXPECT_EQ(s.row(y + 1).substr(x + 1, 21), " bookmarks (line #): ");
      EXPECT_EQ(s.row(y + 3).substr(x, 4), " 0: ");
    }
    if (g.columns >= 80 && g.rows >= 25) {
      // Centred as on the PC: as far from the right and bottom edges as there, give or take one.
      EXPECT_LE(std::abs((x - 1) - (g.columns - (x + kWidth - 1)) - (39 - 15)), 1);
      EXPECT_LE(std::abs((y - 1) - (g.rows - (y + kHeight - 1)) - (2 - 12)), 1);
    }
    // Any key closes it and the view comes back whole.
    Session closed;
    closed.press('t').press('x');
    start(closed, z);
    EXPECT_FALSE(closed.ended());
    expect_view(closed, g, 1);
  }
}

TEST_F(Sizes, TheHelpScreenFitsOrTurnsItsPages) {
  constexpr int kHelpColumns = 80, kPcPage = 24;
  {
    Session first;  // the help has the rows of the key map in force: kel's own
    start(first, {25, 80});
  }
  const int kHelpRows = help_rows();
  // The help screen at 80x25, its pages of rows 1..24: what every size
  // shows, moved or cut.
  std::vector<std::string> help;
  for (int page = 0; page < kHelpRows / kPcPage; ++page) {
    Session pc;
    pc.press('?');
    for (int turn = 0; turn < page; ++turn) pc.press(ext(kScanPgDn));
    start(pc, {25, 80});
    for (int row = 1; row <= kPcPage; ++row) help.push_back(pc.row(row));
  }
  ASSERT_EQ(help[0].substr(0, 2), " \xDA");
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z));
    if (g.text_rows >= kHelpRows) {
      Session s;
      s.press('?');
      start(s, z);
      const int left = g.columns >= kHelpColumns ? 1 + (g.columns - kHelpColumns) / 2 : 1;
      const int top = 1 + (g.text_rows - kHelpRows) / 2;
      for (int row = 0; row < kHelpRows; ++row)
        EXPECT_EQ(s.row(top + row).substr(left - 1, std::min(kHelpColumns, g.columns)), help[row].substr(0, std::min(kHelpColumns, g.columns)))
            << "help row " << row + 1;
      continue;
    }
    // Pages of R-1 rows: PgDn and Down show the next, PgUp and Up the one before.
    struct Step {
      Key key;
      int first;  // the help row on row 1, from 0
    };
    const int last_first = kHelpRows - g.text_rows;
    const int second = std::min(g.text_rows, last_first);
    const Step steps[] = {{ext(kScanPgDn), second},
                          {ext(kScanDown), std::min(second + g.text_rows, last_first)},
                          {ext(kScanUp), std::max(std::min(second + g.text_rows, last_first) - g.text_rows, 0)},
                          {ext(kScanPgUp), 0}};
    std::vector<Key> keys;
    for (int n = 0; n <= static_cast<int>(std::size(steps)); ++n) {
      Session s;
      s.press('?');
      for (const Key& key : keys) s.press(key);
      start(s, z);
      const int first = n == 0 ? 0 : steps[n - 1].first;
      const int left = g.columns >= kHelpColumns ? 1 + (g.columns - kHelpColumns) / 2 : 1;
      const int width = std::min(kHelpColumns, g.columns);
      for (int row = 1; row <= g.text_rows; ++row)
        EXPECT_EQ(s.row(row).substr(left - 1, width), help[first + row - 1].substr(0, width))
            << "after " << n << " keys, row " << row;
      if (n < static_cast<int>(std::size(steps))) keys.push_back(steps[n].key);
    }
    // Any other key closes it.
    Session s;
    s.press('?').press(ext(kScanPgDn)).press('x');
    start(s, z);
    expect_view(s, g, 1);
  }
}

TEST_F(Sizes, QuitLeavesTheTextRows) {
  for (Size z : kSizes) {
    const Geometry g(z);
    SCOPED_TRACE(name(z));
    Session s;
    s.press(' ').press('q');
    start(s, z);
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(s.status(), 0);
    EXPECT_EQ(s.exit_screen(), ExitScreen::keep_text);
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1 + g.page, g.text_rows, g.text_rows));
    EXPECT_EQ(s.trimmed(g.rows), "");
  }
}

TEST_F(Sizes, ARowShowsOneColumnLessThanTheScreen) {
  dir.write("wide.txt", std::string(600, 'w') + "\r\n" + kel_test::numbered_lines(3));
  for (Size z : kSizes) {
    SCOPED_TRACE(name(z));
    Session s;
    s.device().rows = z.rows;
    s.device().columns = z.columns;
    s.run({"wide.txt"});
    EXPECT_EQ(s.row(1).substr(0, z.columns - 1), std::string(z.columns - 1, 'w'));
    // Column C holds the cut marker, in reverse video.
    EXPECT_NE(screen().at(z.columns, 1).style.flags & kStyleReverse, 0);
  }
}

}  // namespace
