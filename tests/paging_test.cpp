// Scenario tests of the command loop: keys go to the real start-up and loop on
// the headless device, and the rows on the screen are compared with the lines
// of the file that a pager must show.
#include <gtest/gtest.h>


#include "core/core.h"
#include "core/state.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

using kel_test::ctrl;

// Each test gets its own scratch directory holding a 100-line f.txt. A test queues its keys on a
// Session first and then calls run, which plays them, so every check looks at the state left after
// the last key.
class Paging : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(100)); }
  Session& run(Session& s) { return s.run({"f.txt"}); }
  ScratchDir dir;
};

TEST_F(Paging, MovementKeysShowTheRightLines) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int first_line;  // the line on row 1
  } cases[] = {
      {"space", {{' ', 0}}, 24},
      {"n twice", {{'n', 0}, {'N', 0}}, 47},
      {"PgDn", {ext(kScanPgDn)}, 24},
      {"page back", {{' ', 0}, {' ', 0}, {'u', 0}}, 24},
      {"PgUp", {{' ', 0}, {' ', 0}, ext(kScanPgUp)}, 24},
      {"page back past the top", {{'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}, {'u', 0}}, 1},
      {"line forward and back", {{'j', 0}, {'j', 0}, ext(kScanDown), {'k', 0}}, 3},
      {"arrow up", {{' ', 0}, ext(kScanUp)}, 23},
      {"alt down and up", {ext(kScanAltDown), ext(kScanAltJ), ext(kScanAltUp)}, 8},
      {"alt k", {{' ', 0}, ext(kScanAltK)}, 17},
      {"fast page back", {{' ', 0}, {' ', 0}, {' ', 0}, {'b', 0}}, 47},
      {"fast page back to the top", {{' ', 0}, {'b', 0}}, 1},
      {"fast page back one line short of the top", {{' ', 0}, {'j', 0}, {'b', 0}}, 2},
      {"to the end and back", {{' ', 0}, {' ', 0}, {' ', 0}, {' ', 0}, {'k', 0}}, 76},
      {"home", {{' ', 0}, {' ', 0}, ext(kScanHome)}, 1},
  };
  for (const Case& c : cases) {
    Session s;
    for (const Key& key : c.keys) s.press(key);
    run(s);
    EXPECT_EQ(s.shown_line_numbers(), lines_from(c.first_line)) << c.name;
    // line_no is the line on row 24, not the one on row 1, hence the 23 added.
    EXPECT_EQ(viewer.line_no, c.first_line + 23) << c.name;
  }
}

TEST_F(Paging, LandmarkNotesShowOnceOnTheNextStatusLine) {
  // The note is read after the last key, so a case that expects an empty one also proves that an
  // earlier note was cleared: u posts "top of file" and the following j removes it.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string note;
  } cases[] = {
      {"u on the first screen", {{'u', 0}}, "top of file"},
      {"b on the first screen", {{'b', 0}}, ""},
      {"paging off the end", {{' ', 0}, {' ', 0}, {' ', 0}, {' ', 0}}, "end of file"},
      {"home", {{'j', 0}, ext(kScanHome)}, "top of file"},
      {"empty bookmark", {{'3', 0}}, "null bkmark"},
      {"no previous position", {{'-', 0}}, ""},
      {"a note is shown once", {{'u', 0}, {'j', 0}}, ""},
      {"enter does nothing", {{kKeyEnter, 0}}, ""},
      {"a high code does nothing", {{200, 0}}, ""},
  };
  for (const Case& c : cases) {
    Session s;
    for (const Key& key : c.keys) s.press(key);
    run(s);
    EXPECT_EQ(s.note(), c.note) << c.name;
  }
}

TEST_F(Paging, PagingForwardNearTheEndStopsWithTheLastLineOnRow24) {
  Session s;
  s.press(' ').press(' ').press(' ').press(' ');  // the last page has 7 lines left
  run(s);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(77));
  EXPECT_EQ(s.note(), "end of file");
  // With the last line on screen, the reading position has reached the end of the file.
  EXPECT_EQ(viewer.file_pos, viewer.file_size);
}

TEST_F(Paging, ColourKeysRepaintInTheNewColourAndPostTheColourNote) {
  Session s;
  s.press(ctrl('c')).press(ctrl('c'));
  run(s);
  EXPECT_EQ(viewer.text_colour, 9);
  EXPECT_EQ(s.attr(1, 1), 0x09);
  EXPECT_EQ(s.row(25).substr(59, 10), "color: 9  ");
  EXPECT_EQ(platform::screen().cursor_x, 41);

  // Stepping on from colour 15 wraps to 1, so 0 is skipped.
  Session wrap;
  wrap.press(ctrl('c'));
  wrap.run({"-c15", "f.txt"});
  EXPECT_EQ(viewer.text_colour, 1);
  // Ctrl-G goes from 4 straight to 7, and the repaint leaves the text where it was.
  Session grey;
  grey.press(ctrl('g'));
  grey.run({"-c4", "f.txt"});
  EXPECT_EQ(viewer.text_colour, 7);
  EXPECT_EQ(grey.shown_line_numbers(), lines_from(1));
}

TEST_F(Paging, ContinuousScrollsRunUntilAKeyWhichTheyConsume) {
  Session slow;
  // One line a tick, stopped 10 ticks after start-up.
  slow.press(ext(kScanCtrlDown)).press('q', kel_test::kNoBookmarkFileTicks + 10);
  run(slow);
  EXPECT_FALSE(slow.ended());  // the stopping q did not quit
  // Ten ticks give eleven lines, so the bottom line goes from 24 to 35 and row 1 shows 35 - 23 =
  // 12.
  EXPECT_EQ(viewer.line_no, 24 + 11);
  EXPECT_EQ(slow.shown_line_numbers(), lines_from(12));

  Session fast;
  fast.press(ctrl('n'));
  run(fast);
  EXPECT_EQ(fast.shown_line_numbers(), lines_from(77));
  EXPECT_EQ(fast.note(), "end of file");

  Session back;
  back.press(ctrl('n')).press(ext(kScanCtrlPgUp));
  run(back);
  EXPECT_EQ(back.shown_line_numbers(), lines_from(1));
  EXPECT_EQ(back.note(), "top of file");

  Session stopped_back;
  stopped_back.press(ctrl('n')).press(ctrl('k')).press(ext(kScanRight), kel_test::kNoBookmarkFileTicks + 5);
  run(stopped_back);
  EXPECT_EQ(stopped_back.shown_line_numbers(), lines_from(77 - 5));
  EXPECT_EQ(stopped_back.device().keys_left(), 0u);
}

TEST_F(Paging, ASmallFileShowsWholeAndNeverMoves) {
  dir.write("ten", kel_test::numbered_lines(10));
  // A fresh Session for each key keeps one key's move from being undone by the next.
  for (char key : {'k', 'j', ' ', 'u', 'b'}) {
    Session s;
    s.press(key);
    s.run({"ten"});
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1, 10)) << key;
    EXPECT_EQ(viewer.line_no, 10);
  }
}

TEST_F(Paging, QuitLeavesTheTextAndEscapePutsBackTheOldScreen) {
  Session q;
  q.press(' ').press('Q');
  run(q);
  // The exit status and exit screen mean something only once the program has ended, so the test
  // stops here if it has not.
  ASSERT_TRUE(q.ended());
  EXPECT_EQ(q.status(), 0);
  EXPECT_EQ(q.exit_screen(), ExitScreen::keep_text);
  EXPECT_EQ(q.shown_line_numbers(), lines_from(24));
  EXPECT_EQ(q.trimmed(25), "");
  EXPECT_EQ(viewer.view_file, nullptr);

  Session esc;
  esc.press(kKeyEsc);
  run(esc);
  ASSERT_TRUE(esc.ended());
  EXPECT_EQ(esc.status(), 0);
  EXPECT_EQ(esc.exit_screen(), ExitScreen::restore_old);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(esc.trimmed(r), "");
}

}  // namespace

namespace {

// Random mixes of moves: after every key the screen must show the 24 lines
// that end with the bottom line a simple model of the pager predicts.
TEST(PagingMixes, TheScreenAlwaysShowsTheLinesEndingAtTheBottomLine) {
  ScratchDir dir;
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, so a failing round comes back on every run.
  // Unsigned overflow wraps by definition, and the low 16 bits are dropped because they repeat
  // with short periods. The result lies in 0 to n - 1.
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int lines : {10, 30, 100, 250}) {
    dir.write("f.txt", kel_test::numbered_lines(lines));
    for (int round = 0; round < 40; ++round) {
      Session s;
      int bottom = std::min(lines, 24);  // the model: the line on row 24
      // The smallest bottom line possible. In the 10-line file it equals the line count, so no
      // move can change the model.
      const int top_bottom = bottom;
      for (int step = 0; step < 12; ++step) {
        switch (next(9)) {
          case 0: s.press('j'); bottom = std::min(bottom + 1, lines); break;
          case 1: s.press('k'); bottom = std::max(bottom - 1, top_bottom); break;
          case 2: s.press(' '); bottom = std::min(bottom + 23, lines); break;
          case 3: s.press('u'); bottom = std::max(bottom - 23, top_bottom); break;
          case 4: s.press('b'); bottom = std::max(bottom - 23, top_bottom); break;
          case 5: s.press(ext(kScanAltDown)); bottom = std::min(bottom + 7, lines); break;
          case 6: s.press(ext(kScanAltUp)); bottom = std::max(bottom - 7, top_bottom); break;
          case 7: s.press(ext(kScanHome)); bottom = top_bottom; break;
          case 8: {
            // Targets run from -10 to lines + 19, which takes in negative numbers, zero and lines
            // past the end.
            int target = next(lines + 30) - 10;
            s.press('g').type(std::to_string(target)).press(kKeyEnter);
            // Zero leaves the place alone; other targets are clamped. With 100 lines, 5 gives 24
            // and 110 gives 100. The lower bound never exceeds the upper, as std::clamp requires.
            if (target != 0) bottom = std::clamp(target, top_bottom, lines);
            break;
          }
        }
      }
      // The twelve moves were only queued so far; they are played here, and the model's final
      // bottom line is compared.
      s.run({"f.txt"});
      ASSERT_EQ(viewer.line_no, bottom) << lines << " lines, round " << round;
      ASSERT_EQ(s.shown_line_numbers(), lines_from(std::max(bottom - 23, 1), std::min(bottom, 24)))
          << lines << " lines, round " << round;
    }
  }
}

}  // namespace

namespace {

// A file that begins with an empty line: moving back to the top shows that
// line again, and a continuous scroll back ends there by itself.
TEST(PagingTop, AnEmptyFirstLineIsShownAgainAtTheTop) {
  ScratchDir dir;
  dir.write("f.txt", "\n" + kel_test::numbered_lines(29, "\n"));  // line n + 1 reads "line n"
  for (Key key : {Key{2, 0}, Key{'u', 0}, ext(kScanHome)}) {
    Session s;
    // The file has 30 lines, so the space moves the bottom line from 24 to 30 only, and the second
    // key has six lines to take back.
    s.press(' ').press(key);
    s.run({"f.txt"});
    EXPECT_EQ(viewer.line_no, 24) << key.code;
    // A blank row alone would not prove the place, so rows 2 and 24 are checked as well.
    EXPECT_EQ(s.trimmed(1), "") << key.code;
    EXPECT_EQ(s.trimmed(2), "line 1") << key.code;
    EXPECT_EQ(s.trimmed(24), "line 23") << key.code;
  }
}

}  // namespace
