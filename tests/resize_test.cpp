// Changes of the terminal's size in every mode: the view keeps its top line
// (or fills from above near the end of the file), prompts keep their text and
// cursor, boxes and screens are drawn again at their new place, loops and
// scans go on with an exact result, a terminal too small waits for a larger
// one, and no size from 0x0 to 1000x1000 breaks anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kLines = 100;

struct Size {
  int rows, columns;
};

std::string name(Size s) { return std::to_string(s.columns) + "x" + std::to_string(s.rows); }

class Resize : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(kLines)); }
  static Session& start(Session& s, Size z, const char* file = "f.txt", std::vector<std::string> args = {}) {
    s.device().rows = z.rows;
    s.device().columns = z.columns;
    args.push_back(file);
    return s.run(args);
  }
  // The line on row 1 after a resize to `rows` rows from a view whose top
  // line was `top`, in a file of `lines` lines: the top line, unless the
  // last text row would then lie past the end, where the window fills from above.
  static int kept_top(int top, int rows, int lines = kLines) { return std::min(top, std::max(1, lines - (rows - 1) + 1)); }
  // Checks that the screen has size `z` and its text rows show lines first.. with line_no the last.
  static void expect_view(Session& s, Size z, int first, int lines = kLines) {
    ASSERT_EQ(s.rows(), z.rows);
    ASSERT_EQ(s.columns(), z.columns);
    const int text_rows = z.rows - 1, shown = std::min(text_rows, lines - first + 1);
    EXPECT_EQ(s.shown_line_numbers(), lines_from(first, shown, text_rows));
    EXPECT_EQ(viewer.line_no, first + shown - 1);
    EXPECT_NE(s.row(z.rows).find(" " + std::to_string(first + shown - 1) + " "), std::string::npos) << s.row(z.rows);
  }
  ScratchDir dir;
};

TEST_F(Resize, TheTopLineStaysTheTopLineExceptNearTheEnd) {
  struct Case {
    const char* name;
    Size from;
    std::vector<Key> keys;
    int top;  // the line on row 1 before the change
    std::vector<Size> to;
  } cases[] = {
      {"first screen, larger", {25, 80}, {}, 1, {{40, 120}}},
      {"first screen, smaller", {25, 80}, {}, 1, {{10, 40}}},
      {"middle, larger", {25, 80}, {{' ', 0}, {' ', 0}}, 47, {{40, 120}}},
      {"middle, smaller", {25, 80}, {{' ', 0}, {' ', 0}}, 47, {{10, 40}}},
      {"middle, to 20x5", {25, 80}, {{' ', 0}, {' ', 0}}, 47, {{5, 20}}},
      {"middle, twice", {25, 80}, {{' ', 0}, {' ', 0}}, 47, {{60, 200}, {20, 60}}},
      {"near the top of a tall screen, smaller", {60, 80}, {{'j', 0}, {'j', 0}}, 3, {{10, 40}}},
      {"a tall screen's view, to 80x24", {43, 26}, {{'j', 0}}, 2, {{24, 80}}},
      {"middle, grown from 40x10", {10, 40}, {{' ', 0}, {' ', 0}, {' ', 0}}, 25, {{25, 80}}},
      {"end, larger: filled from above", {25, 80}, {ext(kScanEnd)}, 77, {{40, 120}}},
      {"end, much larger than the file", {25, 80}, {ext(kScanEnd)}, 77, {{200, 100}}},
      {"end, smaller", {25, 80}, {ext(kScanEnd)}, 77, {{10, 40}}},
      {"near the end, larger", {25, 80}, {ext(kScanEnd), {'k', 0}, {'k', 0}, {'k', 0}}, 74, {{30, 80}}},
      {"only the width changes", {25, 80}, {{' ', 0}}, 24, {{25, 132}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    for (const Key& key : c.keys) s.press(key);
    for (Size z : c.to) s.device().add_resize(z.rows, z.columns);
    start(s, c.from);
    int top = c.top;
    for (Size z : c.to) top = kept_top(top, z.rows);
    expect_view(s, c.to.back(), top);
    // The next command moves by the new size's page.
    s.press(' ').resume();
    const int text_rows = c.to.back().rows - 1;
    const int last = std::min(top + text_rows - 1 + text_rows - 1, kLines);
    expect_view(s, c.to.back(), std::max(1, last - text_rows + 1));
  }
}

TEST_F(Resize, AGotoPromptKeepsItsTextAndCursor) {
  dir.write("long.txt", kel_test::numbered_lines(2000));
  for (Size z : {Size{40, 120}, Size{10, 40}, Size{5, 20}, Size{25, 80}}) {
    SCOPED_TRACE(name(z));
    // "50" typed, the cursor moved back onto the 0, then the change of size.
    Session s;
    s.press('g').type("50").press(ext(kScanLeft));
    s.device().add_resize(z.rows, z.columns);
    start(s, {25, 80});
    const std::string bar = s.row(z.rows - 2);
    const std::size_t question = bar.find("goto line:");
    ASSERT_NE(question, std::string::npos) << bar;
    const std::size_t typed = bar.find_first_not_of(' ', question + 10);
    EXPECT_EQ(bar.substr(typed, 3), "50 ") << bar;
    EXPECT_EQ(screen().cursor_y, z.rows - 2);
    EXPECT_EQ(screen().cursor_x, static_cast<int>(typed) + 2);
    EXPECT_EQ(s.trimmed(1), "line 1");
    // Typing goes on where the cursor is, and Enter goes there at the new size.
    Session go;
    go.press('g').type("50").press(ext(kScanLeft));
    go.device().add_resize(z.rows, z.columns);
    go.type("7").press(kKeyEnter);
    start(go, {25, 80}, "long.txt");
    expect_view(go, z, 570 - (z.rows - 1) + 1, 2000);
  }
}

// Where the bookmark list stands at a size (see the sizes test for the rule).
int placed(int at, int size, int pc, int now) { return now >= pc ? at + (now - pc) / 2 : std::max(1, std::min(at, now - size + 1)); }

TEST_F(Resize, TheBookmarkWindowMovesAndLeavesTheNewViewBehind) {
  for (Size z : {Size{40, 120}, Size{12, 30}, Size{25, 80}}) {
    SCOPED_TRACE(name(z));
    Session s;
    s.press(' ').press('t');
    s.device().add_resize(z.rows, z.columns);
    start(s, {25, 80});
    const int x = placed(40, 26, 80, z.columns), y = placed(3, 11, 25, z.rows);
    EXPECT_EQ(s.row(y)[x - 1], '\xDA');
    EXPECT_EQ(s.row(y + 1).substr(x + 1, std::min(21, z.columns - x - 1)), std::string(" bookmarks (line #): ").substr(0, std::min(21, z.columns - x - 1)));
    // Rows the box leaves free show the view at the new size.
    if (y > 1) {
      EXPECT_EQ(s.trimmed(1), "line 24");
    }
    if (y + 11 < z.rows) {
      EXPECT_EQ(s.trimmed(z.rows - 1), "line " + std::to_string(24 + z.rows - 2));
    }
    Session closed;
    closed.press(' ').press('t');
    closed.device().add_resize(z.rows, z.columns);
    closed.press('x');
    start(closed, {25, 80});
    expect_view(closed, z, 24);
    for (int row = 1; row <= z.rows; ++row) EXPECT_EQ(closed.row(row).find('\xB3'), std::string::npos) << row;
  }
}

TEST_F(Resize, HelpAndInfoAreDrawnAgainAndCloseOnTheNewView) {
  // The help screen at 120x40 is centred across and shows its first 39 rows;
  // at 40x10 its first page, and PgDn turns it.
  {
    Session s;
    s.press('?');
    s.device().add_resize(40, 120);
    start(s, {25, 80});
    EXPECT_EQ(s.row(1).substr(20, 3), " \xDA\xC4");
    EXPECT_EQ(s.row(24).substr(20, 3), " \xC0\xC4");
  }
  {
    Session s;
    s.press('?');
    s.device().add_resize(10, 40);
    start(s, {25, 80});
    EXPECT_EQ(s.row(1).substr(0, 3), " \xDA\xC4");
    EXPECT_EQ(s.row(1).size(), 40u);
    Session paged;
    paged.press('?');
    paged.device().add_resize(10, 40);
    paged.press(ext(kScanPgDn));
    start(paged, {25, 80});
    EXPECT_EQ(paged.row(1).substr(0, 11), " \xB3 line fwd");  // the help's row 10
  }
  struct Case {
    const char* name;
    char screen;
    Size to;
  } cases[] = {
      {"help, larger", '?', {40, 120}},
      {"help, smaller", '?', {10, 40}},
      {"info, larger", 'i', {40, 120}},
      {"info, smaller", 'i', {10, 40}},
      {"info, 20x5", 'i', {5, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.press(' ').press(c.screen);
    s.device().add_resize(c.to.rows, c.to.columns, 100);  // while the info screen's banner runs
    s.press('x', 300);
    start(s, {25, 80});
    EXPECT_FALSE(s.ended());
    expect_view(s, c.to, 24);
  }
}

TEST_F(Resize, ThePromptOverTheBookmarkWindowIsDrawnOverItAtTheNewSize) {
  const std::string question = " enter a";  // as much of the question as 20 columns show
  for (Size z : {Size{40, 120}, Size{12, 30}, Size{25, 80}, Size{5, 20}}) {
    SCOPED_TRACE(name(z));
    // The view first, then the box at its new place, then the prompt over both.
    Session s;
    s.press(' ').press('m');
    s.device().add_resize(z.rows, z.columns);
    start(s, {25, 80});
    const int prompt_row = z.rows - 2;
    const std::string bar = s.row(prompt_row);
    ASSERT_NE(bar.find(question), std::string::npos) << bar;
    EXPECT_EQ(screen().cursor_y, prompt_row);
    const int x = placed(27, 26, 80, z.columns), y = placed(7, 11, 25, z.rows);
    if (y != prompt_row) {
      EXPECT_EQ(s.row(y)[x - 1], '\xDA') << s.row(y);
    }
    if (y > 1) {
      EXPECT_EQ(s.trimmed(1), "line 24");
    }
    // A digit sets the bookmark; the box goes and leaves the view at the new size.
    Session set;
    set.press(' ').press('m');
    set.device().add_resize(z.rows, z.columns);
    set.press('3');
    start(set, {25, 80});
    expect_view(set, z, 24);
    EXPECT_EQ(viewer.bookmark_table[3].line, viewer.line_no);
    for (int row = 1; row <= z.rows; ++row) EXPECT_EQ(set.row(row).find('\xB3'), std::string::npos) << row;
  }
}

// The rows show lines ending with line_no at the screen's size, as a fresh
// repaint would, in a file of `lines` lines.
void expect_consistent(Session& s, Size z, int lines) {
  ASSERT_EQ(s.rows(), z.rows);
  ASSERT_EQ(s.columns(), z.columns);
  const int text_rows = z.rows - 1;
  const int last = static_cast<int>(viewer.line_no), first = std::max(1, last - text_rows + 1);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(first, last - first + 1, text_rows));
  EXPECT_NE(s.row(z.rows).find(" " + std::to_string(last) + " "), std::string::npos) << s.row(z.rows);
  (void)lines;
}

TEST_F(Resize, ContinuousScrollsGoOnAtTheNewSize) {
  dir.write("long.txt", kel_test::numbered_lines(2000));
  struct Case {
    const char* name;
    std::vector<Key> before;  // keys that place the view
    Key key;
    bool by_ticks;  // the slow scrolls pause a tick a line; the fast ones are stopped after polls
    Size to;
    bool forward;
  } cases[] = {
      {"Ctrl+N, larger", {}, {ctrl('n'), 0}, false, {40, 120}, true},
      {"Ctrl+N, smaller", {}, {ctrl('n'), 0}, false, {10, 40}, true},
      {"Ctrl+J, larger", {}, {ctrl('j'), 0}, true, {40, 120}, true},
      {"Ctrl+J, smaller", {}, {ctrl('j'), 0}, true, {5, 20}, true},
      {"Ctrl+K, larger", {ext(kScanEnd)}, {ctrl('k'), 0}, true, {40, 120}, false},
      {"Ctrl+B, smaller", {ext(kScanEnd)}, {ctrl('b'), 0}, false, {10, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    for (const Key& key : c.before) s.press(key);
    s.press(c.key);
    if (c.by_ticks) {
      s.device().add_resize(c.to.rows, c.to.columns, 40);
      s.press('x', 80);
    } else {
      s.device().add_resize_after_polls(c.to.rows, c.to.columns, 10);
      s.device().add_key_after_polls({'x', 0}, 10);
    }
    start(s, {25, 80}, "long.txt");
    ASSERT_FALSE(s.ended());
    expect_consistent(s, c.to, 2000);
    // It went on after the change of size, and stopped before the end.
    if (c.forward) {
      EXPECT_GT(viewer.line_no - (c.to.rows - 1) + 1, 11);  // the top line at the change, and more
      EXPECT_LT(viewer.line_no, 2000);
    } else {
      EXPECT_LT(viewer.line_no, 2000 - 10);
      EXPECT_GT(viewer.line_no, c.to.rows - 1);
    }
  }
}

TEST_F(Resize, AFindOrAnEndInProgressGivesAnExactResult) {
  constexpr int kBig = 300000;  // about 14 of the scans' blocks
  dir.write("big.txt", kel_test::numbered_lines(kBig));
  for (Size z : {Size{40, 120}, Size{10, 40}, Size{5, 20}}) {
    for (int polls : {0, 1, 3, 8}) {
      SCOPED_TRACE(name(z) + " after " + std::to_string(polls) + " polls");
      const int text_rows = z.rows - 1, find_row = (z.rows - 1) / 2 + 1;
      // The search that Enter starts (typed, the text has been searched already).
      Session found;
      found.press('f').type("line 250000").press(kKeyEnter);
      found.device().add_resize_after_polls(z.rows, z.columns, polls);
      start(found, {25, 80}, "big.txt", {"--no-incsearch"});
      expect_view(found, z, 250000 - find_row + 1, kBig);
      EXPECT_EQ(found.trimmed(find_row), "line 250000");

      Session end;
      end.press(ext(kScanEnd));
      end.device().add_resize_after_polls(z.rows, z.columns, polls);
      start(end, {25, 80}, "big.txt");
      expect_view(end, z, kBig - text_rows + 1, kBig);
      if (z.columns >= 60) {
        EXPECT_EQ(end.note(), "end of file");
      }
      EXPECT_EQ(viewer.file_pos, viewer.file_size);
    }
  }
}

// While a scan runs the screen stays laid out as it was; the first screen at
// the new size is the scan's result, never the view from before it.
TEST_F(Resize, NoScreenAtTheNewSizeShowsTheViewFromBeforeAScan) {
  constexpr int kBig = 300000;
  dir.write("big.txt", kel_test::numbered_lines(kBig));
  for (Size z : {Size{40, 120}, Size{10, 40}}) {
    for (int polls : {0, 1, 3, 8}) {
      SCOPED_TRACE(name(z) + " after " + std::to_string(polls) + " polls");
      Session s;
      s.press(ext(kScanEnd));
      s.device().add_resize_after_polls(z.rows, z.columns, polls);
      std::vector<std::vector<int>> at_new_size;  // the text rows of each screen shown at the new size
      s.device().on_present = [&](const ScreenModel& model) {
        if (model.rows == z.rows && model.columns == z.columns) at_new_size.push_back(s.shown_line_numbers());
      };
      start(s, {25, 80}, "big.txt");
      const int text_rows = z.rows - 1;
      ASSERT_FALSE(at_new_size.empty());
      for (const std::vector<int>& rows : at_new_size) EXPECT_EQ(rows, lines_from(kBig - text_rows + 1, text_rows, text_rows));
    }
  }
}

TEST_F(Resize, AChangeThatComesWhileTheScreenIsLaidOutIsLaidOutBeforeTheNextKey) {
  // The terminal changes size again while kel draws the screen for its
  // first change: the key that follows finds the screen laid out for the
  // last size, and no screen of the size between is shown once it is known.
  const Size first{30, 100}, last{12, 50};
  Session s;
  s.device().add_resize(first.rows, first.columns);
  s.press('j');
  bool changed_again = false;
  int shown_between = 0;  // screens of the first size shown after the second change
  s.device().on_present = [&](const ScreenModel& model) {
    if (model.rows != first.rows || model.columns != first.columns) return;
    if (changed_again) {
      ++shown_between;
      return;
    }
    changed_again = true;
    s.device().rows = last.rows;
    s.device().columns = last.columns;
    s.device().resized = true;
  };
  start(s, {25, 80});
  ASSERT_TRUE(changed_again);
  EXPECT_LE(shown_between, 1);  // the showing that takes the change from the device
  expect_view(s, last, 2);
}

TEST_F(Resize, AFilterScanThatSeesTheChangeEndsAsAtTheNewSize) {
  // Few lines hold the text, far apart: the filter's screens are long scans.
  constexpr int kBig = 300000, kEvery = 10000;
  std::string text;
  for (int i = 1; i <= kBig; ++i) text += "line " + std::to_string(i) + (i % kEvery == 0 ? " hit\n" : "\n");
  dir.write("sparse.txt", text);
  const std::vector<Key> filter = {{'&', 0}, {'h', 0}, {'i', 0}, {'t', 0}, {kKeyEnter, 0}};
  struct Case {
    const char* name;
    std::vector<Key> before;  // keys whose scans end before the change
    Key key;                  // the key whose scans see it
  } cases[] = {
      {"the filter's first screen", {filter.begin(), filter.end() - 1}, {kKeyEnter, 0}},
      {"End with the filter on", filter, ext(kScanEnd)},
      {"Home with the filter on, from the end", {}, ext(kScanHome)},
  };
  cases[2].before = filter;
  cases[2].before.push_back(ext(kScanEnd));
  for (const Case& c : cases) {
    for (Size z : {Size{40, 120}, Size{10, 40}, Size{5, 20}}) {
      // The screen the keys give in a terminal of the new size from the start.
      Session at_size;
      for (const Key& key : c.before) at_size.press(key);
      at_size.press(c.key);
      start(at_size, z, "sparse.txt");
      const std::vector<int> rows = at_size.shown_line_numbers();
      const std::int64_t line_no = viewer.line_no;
      for (int polls : {0, 2, 6}) {
        SCOPED_TRACE(std::string(c.name) + " at " + name(z) + " after " + std::to_string(polls) + " polls");
        Session s;
        for (const Key& key : c.before) s.press(key);
        s.press(c.key);
        s.device().add_resize_after_polls(z.rows, z.columns, polls);
        start(s, {25, 80}, "sparse.txt");
        ASSERT_FALSE(s.ended());
        ASSERT_EQ(s.rows(), z.rows);
        ASSERT_EQ(s.columns(), z.columns);
        EXPECT_EQ(s.shown_line_numbers(), rows);
        EXPECT_EQ(viewer.line_no, line_no);
        EXPECT_NE(s.row(z.rows).find(" " + std::to_string(line_no) + " "), std::string::npos) << s.row(z.rows);
      }
    }
  }
}

TEST_F(Resize, ATerminalTooSmallWaitsForALargerOne) {
  struct Case {
    const char* name;
    std::vector<Size> sizes;  // the changes, the last one large enough
    std::vector<Key> while_small;
  } cases[] = {
      {"too few rows", {{4, 80}, {25, 80}}, {}},
      {"too few columns", {{25, 19}, {40, 120}}, {}},
      {"1x1, then 20x5", {{1, 1}, {5, 20}}, {}},
      {"keys while too small do nothing", {{3, 100}, {25, 80}}, {{'j', 0}, {' ', 0}, ext(kScanEnd)}},
      {"smaller still, then larger", {{4, 30}, {2, 10}, {30, 90}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session small;
    small.press(' ');
    small.device().add_resize(c.sizes[0].rows, c.sizes[0].columns);
    start(small, {25, 80});
    EXPECT_EQ(small.trimmed(1), std::string("terminal too small").substr(0, static_cast<std::size_t>(small.columns())));
    for (int row = 2; row <= small.rows(); ++row) EXPECT_EQ(small.trimmed(row), "") << row;

    Session s;
    s.press(' ');
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      s.device().add_resize(c.sizes[i].rows, c.sizes[i].columns);
      if (i == 0)
        for (const Key& key : c.while_small) s.press(key);
    }
    start(s, {25, 80});
    EXPECT_FALSE(s.ended());
    expect_view(s, c.sizes.back(), kept_top(24, c.sizes.back().rows));
  }
  for (int key : {int{'q'}, int{'Q'}, kKeyEsc}) {
    Session s;
    s.press(' ');
    s.device().add_resize(3, 100);
    s.press(key);
    start(s, {25, 80});
    ASSERT_TRUE(s.ended()) << key;
    EXPECT_EQ(s.status(), 0);
    EXPECT_EQ(s.exit_screen(), key == kKeyEsc ? ExitScreen::restore_old : ExitScreen::keep_text);
  }
  // Started in a terminal too small: the first screen comes once it is larger.
  Session s;
  s.device().add_resize(30, 100);
  start(s, {4, 10});
  expect_view(s, {30, 100}, 1);
}

TEST_F(Resize, ATerminalThatReportsNoSizeIs80x25) {
  Session s;
  s.press(' ');
  start(s, {0, 0});
  expect_view(s, {25, 80}, 24);
  Session changed;
  changed.press(' ');
  changed.device().add_resize(0, 0);
  start(changed, {40, 120});
  expect_view(changed, {25, 80}, 39);
}

TEST_F(Resize, ExtremeSizesBreakNothing) {
  // Every mode at each size, started there and reached by a change of size.
  const std::vector<Key> keys = {{' ', 0}, {'t', 0}, {'x', 0}, {'?', 0}, ext(kScanPgDn), {'x', 0}, {'g', 0}, {'5', 0},
                                 {kKeyEnter, 0}, {'f', 0}, {'9', 0}, {'9', 0}, {kKeyEnter, 0}, {'m', 0}, {'1', 0},
                                 {'l', 0}, {'h', 0}, ext(kScanEnd), {'u', 0}, {'b', 0}, {kKeyTab, 0}, {'4', 0}, {kKeyEnter, 0}};
  for (Size z : {Size{1, 1}, Size{3, 100}, Size{100, 3}, Size{1000, 1000}, Size{5000, 5000}, Size{1000, 20}, Size{5, 1000}}) {
    SCOPED_TRACE(name(z));
    const int rows = std::min(std::max(z.rows, 5), 1000), columns = std::min(std::max(z.columns, 20), 1000);
    for (bool from_start : {true, false}) {
      Session s;
      if (!from_start) s.device().add_resize(z.rows, z.columns);
      for (const Key& key : keys) s.press(key);
      s.device().add_resize(25, 80);
      s.press('j');
      s.device().add_resize(z.rows, z.columns);
      EXPECT_NO_THROW(start(s, from_start ? z : Size{25, 80}));
      EXPECT_FALSE(s.ended());
      EXPECT_EQ(s.rows(), rows);
      EXPECT_EQ(s.columns(), columns);
      EXPECT_EQ(static_cast<int>(screen().cells.size()), rows * columns);
      if (z.rows >= 5 && z.columns >= 20) expect_consistent(s, {rows, columns}, kLines);
    }
  }
}

}  // namespace
