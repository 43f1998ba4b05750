// The line filter (&): only the lines that hold its text are shown, each with
// its own number, and every move goes among them; an empty text shows every
// line again; goto and the bookmark keys switch it off; Find, F3, Shift+F3
// and capture go among its lines; the prompt's case key; text with escapes,
// UTF-8, long lines, several files and standard input; a key that stops a
// long scan; the status line's field.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "search/search.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// Row 25 is the status line, so a full 80x25 screen has 24 rows of text. The tests that set
// another height count their rows themselves.
constexpr int kRows = 24;  // text rows at 80x25

// A file of lines "line i" (1..n), those for which `hit` holds ending in " hit".
std::string hit_lines(int n, const std::function<bool(int)>& hit, const std::string& eol = "\n") {
  // Each line gets `eol`, the last one too, so a case that needs a last line without a line feed
  // appends that line itself. The numbers start at 1, as the pager's do.
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + (hit(i) ? " hit" : "") + eol;
  return text;
}

// The numbers of those lines.
std::vector<int> hit_numbers(int n, const std::function<bool(int)>& hit) {
  // The numbers come out in ascending order, so index k holds the number of the (k+1)th line
  // shown. The tests below use such an index as the position of the view.
  std::vector<int> numbers;
  for (int i = 1; i <= n; ++i)
    if (hit(i)) numbers.push_back(i);
  return numbers;
}

// What the text rows show when the screenful of lines shown ends with
// shown[last] (the first screenful when fewer precede it): their numbers,
// then zeros.
std::vector<int> screen_ending(const std::vector<int>& shown, std::size_t last) {
  // The test comes before the subtraction because the index is unsigned and would wrap. With last
  // = 46 the first row is shown[23]; with last = 23 or less it is shown[0].
  const std::size_t first = last + 1 >= kRows ? last + 1 - kRows : 0;
  std::vector<int> rows(kRows, 0);
  for (std::size_t r = 0; r < kRows && first + r < shown.size(); ++r) rows[r] = shown[first + r];
  return rows;
}

// Types the & command with `text`.
Session& filter(Session& s, const std::string& text) { return s.press('&').type(text).press(kKeyEnter); }

// The name field while the filter "hit" is on in f.txt, with the blank after it.
const std::string kNameAndField = "./f.txt &hit ";

// Whether row `row` showed `text` at any moment of the run from now on.
class RowWatch {
 public:
  // The session's device calls this at every present, which catches prompts and messages that are
  // gone again when run() returns. The lambda holds `this`, so the watch must stay where it is and
  // outlive the runs of its session. A second watch on the same session would take the place of
  // the first.
  RowWatch(Session& s, int row, std::string text) {
    s.device().on_present = [this, row, text = std::move(text)](const ScreenModel&) {
      if (row_text(row).find(text) != std::string::npos) seen = true;
    };
  }
  // Once set it stays set, so it can be read after the run.
  bool seen = false;
};

// Each test gets a fixture of its own and with it a new directory, so the tests can share the name
// f.txt. Within a test, a later write to the same name replaces the file.
class Filter : public ::testing::Test {
 protected:
  ScratchDir dir;
};

// Keys are queued first; run() opens the file, works through them and returns when none are left,
// and the screen is read then. With every fifth line a hit, the 24th line shown is 24 * 5 = 120,
// and with odd lines it is 47.
TEST_F(Filter, ShowsTheLinesThatHoldTheTextWithTheirOwnNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> rows;  // the numbers the text rows show
    std::int64_t line_no;   // the last line shown
    std::string note;       // the end of the file was reached, or none
  } cases[] = {
      {"every fifth line", hit_lines(300, [](int i) { return i % 5 == 0; }),
       screen_ending(hit_numbers(300, [](int i) { return i % 5 == 0; }), 23), 120, ""},
      {"one line only", hit_lines(300, [](int i) { return i == 150; }), screen_ending({150}, 0), 150, "end of file"},
      {"the first and the last line, which has no line feed",
       hit_lines(99, [](int i) { return i == 1; }) + "line 100 hit", screen_ending({1, 100}, 1), 100, "end of file"},
      {"CR LF line ends", hit_lines(60, [](int i) { return i % 2 == 1; }, "\r\n"),
       screen_ending(hit_numbers(60, [](int i) { return i % 2 == 1; }), 23), 47, ""},
  };
  for (const Case& c : cases) {
    dir.write("f.txt", c.text);
    Session s;
    filter(s, "hit").run({"f.txt"});
    EXPECT_EQ(s.shown_line_numbers(), c.rows) << c.name;
    // `viewer` is the pager's global state and not part of the session, so it must be read before
    // another session runs.
    EXPECT_EQ(viewer.line_no, c.line_no) << c.name;
    EXPECT_NE(s.row(25).find("line " + std::to_string(c.line_no) + " "), std::string::npos) << s.row(25);
    // The note tells whether the scan had to go on to the end of the file. With 24 hits or more
    // the screen is full before that and there is no note; with one or two hits the end is
    // reached.
    EXPECT_EQ(s.note(), c.note) << c.name;
    EXPECT_EQ(s.row(25).substr(0, kNameAndField.size()), kNameAndField) << c.name;
    for (int r = 1; r <= kRows; ++r) {
      if (c.rows[r - 1] != 0) {
        // The whole row is compared, so a CR left over from a CR LF line end, or the filter's text
        // cut off, would show here.
        EXPECT_EQ(s.trimmed(r), "line " + std::to_string(c.rows[r - 1]) + " hit") << c.name;
      }
    }
  }
}

// A filter that would show nothing is refused with a message. The view, and a filter that was on
// before, stay as they were.
TEST_F(Filter, WithoutALineThatHoldsTheTextNothingChanges) {
  dir.write("f.txt", hit_lines(100, [](int) { return false; }));
  Session s;
  s.press(' ').press('&').type("hit").press(kKeyEnter);
  // The watch must be in place before run(), since the message comes and goes while the queued
  // keys are worked through.
  RowWatch said(s, 23, "no line matches.");
  s.run({"f.txt"});
  EXPECT_TRUE(said.seen);
  EXPECT_FALSE(viewer.filter.on);
  // The Space before the prompt moved the view on by 23 lines, from 1..24 to 24..47, and the
  // refused filter leaves it there.
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  // With a filter on, a text no line holds leaves it on, and the view as it was.
  dir.write("g.txt", hit_lines(100, [](int i) { return i % 2 == 0; }));
  Session on;
  filter(on, "hit");
  // Both filters are queued before the run: the first takes effect, the second finds no line.
  filter(on, "nowhere").run({"g.txt"});
  EXPECT_TRUE(viewer.filter.on);
  EXPECT_EQ(viewer.filter.text, "hit");
  EXPECT_EQ(on.shown_line_numbers(), screen_ending(hit_numbers(100, [](int i) { return i % 2 == 0; }), 23));
  // ESC at the prompt changes nothing either.
  on.press('&').type("line").press(kKeyEsc).resume();
  // "line" is in every line of the file, so had ESC accepted the text, the filter's text would
  // have changed. 48 is the 24th even number, the last row of the first filtered screen.
  EXPECT_EQ(viewer.filter.text, "hit");
  EXPECT_EQ(viewer.line_no, 48);
}

TEST_F(Filter, EveryMoveGoesAmongTheLinesShown) {
  // Multiples of 3 or 7 lie at uneven distances, so a move that counted lines of the file instead
  // of lines shown would end on a wrong number.
  const auto hit = [](int i) { return i % 3 == 0 || i % 7 == 0; };
  const int n = 3000;
  dir.write("f.txt", hit_lines(n, hit));
  const std::vector<int> shown = hit_numbers(n, hit);
  const std::size_t last = shown.size() - 1;
  // Positions are indices in `shown`. j and k move by 1, Alt+Down and its like by 7, a page by 23
  // (one row is kept), Alt with a page key by 92, four pages. The result is held between 23, the
  // first full screen, and `last`. So Alt+U and Alt+B from 150 go to 58 and then stop at 23 with a
  // note, while b pressed at the top leaves no note.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::size_t start;  // the index in `shown` of the last line shown before the keys
    std::size_t end;    // ... and after them
    std::string note;
  } cases[] = {
      {"Space", {{' ', 0}}, 23, 46, ""},
      {"n and PgDn", {{'n', 0}, ext(kScanPgDn)}, 23, 69, ""},
      {"j and Down", {{'j', 0}, ext(kScanDown)}, 23, 25, ""},
      {"k and Up", {{'k', 0}, ext(kScanUp)}, 100, 98, ""},
      {"k at the top", {{'k', 0}}, 23, 23, "top of file"},
      {"u and PgUp", {{'u', 0}, ext(kScanPgUp)}, 100, 54, ""},
      {"u near the top", {{'u', 0}}, 30, 23, "top of file"},
      {"b", {{'b', 0}}, 100, 77, ""},
      {"b near the top", {{'b', 0}}, 40, 23, "top of file"},
      {"b at the top does nothing", {{'b', 0}}, 23, 23, ""},
      {"Alt+Down and Alt+J", {ext(kScanAltDown), ext(kScanAltJ)}, 23, 37, ""},
      {"Alt+Up and Alt+K", {ext(kScanAltUp), ext(kScanAltK)}, 100, 86, ""},
      {"Alt+PgDn and Alt+N", {ext(kScanAltPgDn), ext(kScanAltN)}, 23, 207, ""},
      {"Alt+PgUp", {ext(kScanAltPgUp)}, 300, 208, ""},
      {"Alt+U and Alt+B near the top", {ext(kScanAltU), ext(kScanAltB)}, 150, 23, "top of file"},
      {"End", {ext(kScanEnd)}, 23, last, "end of file"},
      {"End, then Home", {ext(kScanEnd), ext(kScanHome)}, 23, 23, "top of file"},
      {"Space at the end", {{' ', 0}}, last, last, "end of file"},
      {"j at the end", {{'j', 0}}, last, last, "end of file"},
      {"Space near the end", {{' ', 0}}, last - 5, last, "end of file"},
      {"Alt+PgDn near the end", {ext(kScanAltPgDn)}, last - 50, last, "end of file"},
  };
  for (const Case& c : cases) {
    Session s;
    filter(s, "hit").run({"f.txt"});
    // To the start: a page at a time, then line by line.
    std::size_t at = 23;
    while (at + 23 <= c.start) s.press(' '), at += 23;
    while (at < c.start) s.press('j'), ++at;
    // For a start of 100 the loops queue three pages, 23 to 46 to 69 to 92, and then eight j. For
    // a start of 23 they queue nothing.
    s.resume();
    // The checks after the keys mean nothing from a wrong start, so this ends the test instead of
    // going on.
    ASSERT_EQ(viewer.line_no, shown[c.start]) << c.name;
    for (const Key& key : c.keys) s.press(key);
    s.resume();
    EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, c.end)) << c.name;
    EXPECT_EQ(viewer.line_no, shown[c.end]) << c.name;
    EXPECT_EQ(s.note(), c.note) << c.name;
    // None of these moves may switch the filter off, and the name field shows that it is still on.
    EXPECT_EQ(s.row(25).substr(0, kNameAndField.size()), kNameAndField) << c.name;
  }
}

// Where a continuous move stops depends on when the key is noticed, so the tests don't expect a
// fixed line. They look up where the view ended and check that the whole screen fits that place.
TEST_F(Filter, ContinuousMovesGoAmongTheLinesShownUntilAKey) {
  const auto hit = [](int i) { return i % 4 == 1; };
  dir.write("f.txt", hit_lines(2000, hit));
  const std::vector<int> shown = hit_numbers(2000, hit);
  const Key forward[] = {{ctrl('n'), 0}, {ctrl('j'), 0}, ext(kScanCtrlDown), ext(kScanCtrlPgDn)};
  for (const Key& key : forward) {
    Session s;
    // The q is delivered only after 40 polls for a key, when the scrolling is under way. Pressed
    // at once, it could stop the move before it had begun.
    filter(s, "hit").press(key).press_after_polls('q', 40).run({"f.txt"});
    EXPECT_FALSE(s.ended()) << "the key that stops the scrolling does nothing else";
    const std::vector<int> rows = s.shown_line_numbers();
    // If line_no is not a line shown, find() gives shown.size(), and the screen expected for that
    // index has an empty last row, which the comparison below rejects.
    const std::size_t end = std::find(shown.begin(), shown.end(), viewer.line_no) - shown.begin();
    EXPECT_GT(end, 23u);
    EXPECT_EQ(rows, screen_ending(shown, end));
  }
  // To the end without a key, then back to the top.
  Session s;
  // With no key waiting the move runs until the end of the file, and Ctrl+B below likewise until
  // the top.
  filter(s, "hit").press(ext(kScanCtrlPgDn)).run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, shown.size() - 1));
  s.press(ctrl('b')).resume();
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, 23));
  EXPECT_EQ(s.note(), "top of file");
  const Key back[] = {{ctrl('b'), 0}, {ctrl('u'), 0}, ext(kScanCtrlPgUp), {ctrl('k'), 0}, ext(kScanCtrlUp)};
  for (const Key& key : back) {
    // The session is kept from key to key and each move stops somewhere in the middle, so End
    // takes the view back to the bottom before each one.
    s.press(ext(kScanEnd)).press(key).press_after_polls('q', 20).resume();
    EXPECT_FALSE(s.ended());
    const std::size_t end = std::find(shown.begin(), shown.end(), viewer.line_no) - shown.begin();
    // This shows that the view has left the end, and it also fails when line_no is not among the
    // lines shown, since the index is then shown.size().
    EXPECT_LT(end, shown.size() - 1);
    EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, end));
  }
}

TEST_F(Filter, AnEmptyTextShowsEveryLineAgainWithTheSameLastLine) {
  dir.write("f.txt", hit_lines(500, [](int i) { return i % 10 == 0; }));
  Session s;
  // The question offers the filter's text: Home and Ctrl+End cut it.
  filter(s, "hit").press(' ').press('&').press(ext(kScanHome)).press(ext(kScanCtrlEnd));
  // Enter on the emptied text is what switches the filter off.
  s.press(kKeyEnter).run({"f.txt"});
  EXPECT_FALSE(viewer.filter.on);
  EXPECT_EQ(viewer.line_no, 470);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(447));
  EXPECT_EQ(s.note(), "filter off");
  EXPECT_EQ(s.trimmed(25).find("&hit"), std::string::npos);
  // Moves go over every line again.
  s.press('j').resume();
  // One j now moves by one line of the file, to 471; with the filter still on it would have gone
  // to 480.
  EXPECT_EQ(s.shown_line_numbers(), lines_from(448));
}

TEST_F(Filter, GotoAndTheBookmarkKeysSwitchItOff) {
  const auto hit = [](int i) { return i % 10 == 0; };
  dir.write("f.txt", hit_lines(1000, hit));
  struct Case {
    const char* name;
    std::function<void(Session&)> keys;  // after the filter and a page forward
    std::int64_t line_no;                // the line the jump leaves last
    bool off;
    std::string note;
  } cases[] = {
      {"goto", [](Session& s) { s.press('g').type("100").press(kKeyEnter); }, 100, true, "filter off"},
      {"goto, ESC", [](Session& s) { s.press('g').type("100").press(kKeyEsc); }, 470, false, ""},
      {"bookmark 3", [](Session& s) { s.press('m').press('3').press(' ').press('3'); }, 470, true, "filter off"},
      {"an empty bookmark", [](Session& s) { s.press('5'); }, 470, false, "null bkmark"},
      {"'-' after a Find", [](Session& s) { s.press('f').type("line 900").press(kKeyEnter).press('-'); }, 470, true,
       "filter off"},
      {"the bookmark list", [](Session& s) { s.press('m').press('4').press(ext(kScanEnd)).press('t').press('4'); }, 470,
       true, "filter off"},
  };
  for (const Case& c : cases) {
    Session s;
    filter(s, "hit").press(' ');
    // This only queues the case's keys behind the filter and the Space; they take effect in run().
    c.keys(s);
    s.run({"f.txt"});
    EXPECT_EQ(viewer.filter.on, !c.off) << c.name;
    EXPECT_EQ(viewer.line_no, c.line_no) << c.name;
    EXPECT_EQ(s.note(), c.note) << c.name;
    // The two sides are compared as truth values: the field must be there when the filter is on
    // and gone when it is off.
    EXPECT_EQ(s.row(25).substr(0, kNameAndField.size()) == kNameAndField, !c.off) << c.name;
    if (c.off) {
      // All lines are shown again, ending with the target: goto 100 gives 77..100, a jump to 470
      // gives 447..470.
      EXPECT_EQ(s.shown_line_numbers(), lines_from(static_cast<int>(c.line_no) - 23)) << c.name;
    }
  }
}

TEST_F(Filter, HomeAndEndStayFiltered) {
  const auto hit = [](int i) { return i % 9 == 4; };
  dir.write("f.txt", hit_lines(5000, hit));
  const std::vector<int> shown = hit_numbers(5000, hit);
  Session s;
  filter(s, "hit").press(ext(kScanEnd)).run({"f.txt"});
  EXPECT_TRUE(viewer.filter.on);
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, shown.size() - 1));
  // Again through the end-of-file slot, then Home.
  s.press(ext(kScanHome)).press(ext(kScanEnd)).resume();
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, shown.size() - 1));
  EXPECT_EQ(s.note(), "end of file");
  s.press(ext(kScanHome)).resume();
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(shown, 23));
  EXPECT_EQ(s.note(), "top of file");
}

TEST_F(Filter, FindAndItsNextAndPreviousMatchGoAmongTheLinesShown) {
  // "needle" on lines 100..300 in steps of 10; the even lines are shown, but
  // for 150 and 250.
  std::string text;
  for (int i = 1; i <= 400; ++i) {
    text += "line " + std::to_string(i);
    if (i % 10 == 0 && i >= 100 && i <= 300) text += " needle";
    if (i % 2 == 0 && i != 150 && i != 250) text += " hit";
    text += "\n";
  }
  dir.write("f.txt", text);
  Session s;
  filter(s, "hit").press('f').type("needle").press(kKeyEnter).run({"f.txt"});
  ASSERT_TRUE(last_match.valid);
  EXPECT_EQ(last_match.line, 100);
  EXPECT_EQ(s.trimmed(13), "line 100 needle hit") << "on Find's row, among the lines shown";
  EXPECT_EQ(s.attr(10, 13), 0x02) << "the match's colour";
  std::vector<std::int64_t> next;
  for (int i = 0; i < 6; ++i) {
    // Each F3 gets a resume() of its own, because last_match holds only the latest match and has
    // to be read after every step.
    s.press(ext(kScanF3)).resume();
    next.push_back(last_match.line);
  }
  // 150 is passed over, as it isn't shown; going back below, 160 is followed by 140 for the same
  // reason.
  EXPECT_EQ(next, (std::vector<std::int64_t>{110, 120, 130, 140, 160, 170}));
  std::vector<std::int64_t> previous;
  for (int i = 0; i < 3; ++i) {
    s.press(ext(kScanShiftF3)).resume();
    previous.push_back(last_match.line);
  }
  EXPECT_EQ(previous, (std::vector<std::int64_t>{160, 140, 130}));
  EXPECT_EQ(s.trimmed(13), "line 130 needle hit");
  // On to the last one shown; from there F3 finds nothing and the view stays.
  std::vector<std::int64_t> rest;
  for (int i = 0; i < 14; ++i) {
    s.press(ext(kScanF3)).resume();
    rest.push_back(last_match.line);
  }
  EXPECT_EQ(rest, (std::vector<std::int64_t>{140, 160, 170, 180, 190, 200, 210, 220, 230, 240, 260, 270, 280, 290}));
  s.press(ext(kScanF3)).resume();
  EXPECT_EQ(last_match.line, 300);
  EXPECT_EQ(s.trimmed(13), "line 300 needle hit");
  const std::int64_t line_no = viewer.line_no;
  s.press(ext(kScanF3)).resume();
  EXPECT_EQ(last_match.line, 300);
  EXPECT_EQ(viewer.line_no, line_no);
  EXPECT_TRUE(viewer.filter.on);
}

TEST_F(Filter, CtrlFAtThePromptMakesItCaseSensitive) {
  std::string text;
  // Lines divisible by 3 hold "Hit", the ones after them "hit", and the rest neither, so which
  // lines are shown tells how case was treated.
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 3 == 0 ? " Hit" : i % 3 == 1 ? " hit" : "") + "\n";
  dir.write("f.txt", text);
  Session s;
  // The blank after "Hi" means that the question was seen before the "t" was typed, so Ctrl+F
  // changed it in the middle of the text.
  RowWatch asked(s, 23, " case-sensitive filter: Hi ");
  s.press('&').type("Hi").press(ctrl('f')).type("t").press(kKeyEnter).run({"f.txt"});
  EXPECT_TRUE(asked.seen) << "the question says which, the text stays";
  EXPECT_EQ(s.trimmed(1), "line 3 Hit");
  EXPECT_EQ(s.trimmed(2), "line 6 Hit");
  EXPECT_EQ(viewer.filter.case_sensitive, 1);
  // Twice: not case-sensitive again.
  Session again;
  RowWatch plain(again, 23, " filter: HIT ");
  again.press('&').press(ctrl('f')).press(ctrl('f')).type("HIT").press(kKeyEnter).run({"f.txt"});
  EXPECT_TRUE(plain.seen);
  // No line holds "HIT" as typed, so a line that is shown at all proves that case is ignored.
  EXPECT_EQ(again.trimmed(1), "line 1 hit");
  EXPECT_EQ(again.trimmed(2), "line 3 Hit");
}

TEST_F(Filter, CaptureRecordsTheLinesShown) {
  const auto hit = [](int i) { return i % 6 == 0; };
  dir.write("f.txt", hit_lines(600, hit));
  const std::vector<int> shown = hit_numbers(600, hit);
  Session s;
  // Capture takes in the screen that is there when w is pressed, 24 lines, then the 23 of Space
  // and the one of j: 48 in all. The second w ends it.
  filter(s, "hit").press('w').press(' ').press('j').press('w').type("q").run({"f.txt"});
  // The heading names the last line shown when capture began, the 24th multiple of 6, which is
  // 144. The capture file has CR LF line ends though f.txt has LF only.
  std::string expected = "-------------------------------------------\r\nf.txt, line 144:\r\n\r\n";
  for (int k = 0; k < 48; ++k) expected += "line " + std::to_string(shown[k]) + " hit\r\n";
  EXPECT_EQ(dir.read("keltmp.txt"), expected + "\r\n\r\n");
}

TEST_F(Filter, AKeyStopsALongScanAndTheViewStaysAsItWas) {
  // 30 lines shown at the top and 30 at the end, 8 MiB of other lines between.
  std::string text = hit_lines(30, [](int) { return true; });
  const std::string filler(120, 'x');
  // `line` is the number of the last line written, and ends as the number of the file's last line,
  // from which the cases below count back.
  int line = 30;
  while (text.size() < 8u << 20) text += "line " + std::to_string(++line) + " " + filler + "\n";
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(++line) + " hit\n";
  dir.write("f.txt", text);
  struct Case {
    const char* name;
    std::vector<Key> before;  // untimed
    Key key;                  // the move, stopped by a key
    std::int64_t line_no;     // what stays
  } cases[] = {
      {"Space", {}, {' ', 0}, 24},
      {"Alt+PgDn", {}, ext(kScanAltPgDn), 24},
      {"j over the gap", {{'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}, {'j', 0}}, {'j', 0}, 30},
      {"u from the end", {ext(kScanEnd)}, {'u', 0}, line},
      {"b from the end", {ext(kScanEnd)}, {'b', 0}, line},
      // The view ends with the sixth line from the end; the line above its
      // top row is the last before the gap.
      {"k from the end", {ext(kScanEnd), {'k', 0}, {'k', 0}, {'k', 0}, {'k', 0}, {'k', 0}}, {'k', 0}, line - 5},
  };
  for (const Case& c : cases) {
    Session s;
    filter(s, "hit");
    for (const Key& key : c.before) s.press(key);
    s.run({"f.txt"});
    // The rows are kept to check that the stopped move hasn't redrawn even a part of the screen.
    const std::vector<int> rows = s.shown_line_numbers();
    ASSERT_EQ(viewer.line_no, c.line_no) << c.name;
    // The q comes at the third poll, while the scan is still in the gap. With a much smaller gap
    // the move could finish first and the case would prove nothing.
    s.press(c.key).press_after_polls('q', 3).resume();
    EXPECT_FALSE(s.ended()) << c.name << ": the key that stopped the scan does nothing else";
    EXPECT_EQ(viewer.line_no, c.line_no) << c.name;
    EXPECT_EQ(s.shown_line_numbers(), rows) << c.name;
    // A stopped scan hasn't reached either end of the file, so it must not say that it has.
    EXPECT_EQ(s.note(), "") << c.name;
    EXPECT_EQ(s.row(25).substr(0, kNameAndField.size()), kNameAndField) << c.name;
    // Without a key the move goes over the gap.
    s.press(c.key).resume();
    // The stopped scan must leave nothing behind that holds up the next one: the same key, pressed
    // again, gets across.
    EXPECT_NE(viewer.line_no, c.line_no) << c.name;
  }
}

TEST_F(Filter, MovesOverLongStretchesWithoutALineShownAgainAndAgain) {
  // Groups of 20 lines shown, 1 MiB of other lines between them.
  std::string text;
  std::vector<int> shown;
  int line = 0;
  // A group has 20 lines and the screen 24 rows, so each screenful spans at least one gap. The
  // moves below pass over the same gaps in both directions.
  for (int group = 0; group < 4; ++group) {
    for (int i = 0; i < 20; ++i) {
      text += "line " + std::to_string(++line) + " hit\n";
      shown.push_back(line);
    }
    // The limit is worked out once per group, before the filler is added, so each gap is at least
    // 1 MiB however long the text already is.
    for (const std::size_t end = text.size() + (1u << 20); text.size() < end;)
      text += "line " + std::to_string(++line) + " " + std::string(100, 'x') + "\n";
  }
  dir.write("f.txt", text);
  // Signed, because a step back can take the position below zero before it is clamped.
  const std::int64_t last = static_cast<std::int64_t>(shown.size()) - 1;
  struct Move {
    Key key;
    std::int64_t step;  // lines shown it moves, or kEnd / kHome
  };
  // Both are marks and not distances; they lie far outside the steps used, so they can't be taken
  // for one.
  constexpr std::int64_t kEnd = 1000, kHome = -1000;
  const Move moves[] = {{{' ', 0}, 23}, {{' ', 0}, 23}, {{'u', 0}, -23}, {{'j', 0}, 1}, {{'k', 0}, -1},
                        {ext(kScanEnd), kEnd}, {{'u', 0}, -23}, {{'b', 0}, -23}, {{' ', 0}, 23},
                        {ext(kScanHome), kHome}, {ext(kScanAltPgDn), 92}, {ext(kScanAltPgUp), -92},
                        {{' ', 0}, 23}, {{' ', 0}, 23}, {{'k', 0}, -1}, {{'u', 0}, -23}};
  Session s;
  filter(s, "hit").run({"f.txt"});
  std::int64_t at = 23;
  for (const Move& move : moves) {
    s.press(move.key).resume();
    // With 80 lines shown the position stays within 23..79. The list goes 23, 46, 69, 46, 47, 46,
    // then End to 79; later Alt+PgDn from 23 would give 115 and stops at 79, and Alt+PgUp takes it
    // back to 23.
    at = move.step == kEnd ? last : move.step == kHome ? 23 : std::clamp<std::int64_t>(at + move.step, 23, last);
    // The position expected next builds on this one, so the test stops at the first difference.
    ASSERT_EQ(s.shown_line_numbers(), screen_ending(shown, static_cast<std::size_t>(at))) << "at " << at;
    ASSERT_EQ(viewer.line_no, shown[static_cast<std::size_t>(at)]);
  }
}

TEST_F(Filter, LinesAddedToTheFileAreShownWhenTheyHoldTheText) {
  std::string text = hit_lines(30, [](int) { return true; });
  int line = 30;
  while (text.size() < (1u << 20)) text += "line " + std::to_string(++line) + " " + std::string(100, 'x') + "\n";
  dir.write("f.txt", text);
  Session s;
  // j at the end makes the pager look for more lines once and find none, before the file grows.
  // That result must not be kept as final.
  filter(s, "hit").press(ext(kScanEnd)).press('j').run({"f.txt"});
  EXPECT_EQ(viewer.line_no, 30);
  EXPECT_EQ(s.note(), "end of file");
  // The file grows by a line shown and one not.
  dir.write("f.txt", text + "line " + std::to_string(line + 1) + " hit\nline " + std::to_string(line + 2) + "\n");
  s.press('j').resume();
  EXPECT_EQ(viewer.line_no, line + 1);
  EXPECT_EQ(s.trimmed(24), "line " + std::to_string(line + 1) + " hit");
  EXPECT_EQ(s.trimmed(23), "line 30 hit");
}

TEST_F(Filter, TextIsMatchedAsItShows) {
  struct Case {
    const char* name;
    // Some literals are split after \x9F because a hex escape takes in every hex digit that
    // follows, and "e" is one.
    std::string text;
    std::vector<std::string> args;
    std::string pattern;
    std::int64_t shown;    // the lines shown, from the top; 0: none, the filter stays off
    std::int64_t last;     // the last of them
  } cases[] = {
      {"through colour sequences", "a\n\x1B[1mhi\x1B[0mt b\nhit\nh it\n", {}, "hit", 2, 3},
      {"through overstrike", "a\nh\bhi\bit\bt\nno\n", {}, "hit", 1, 2},
      {"escapes as bytes with --plain", "a\n\x1B[1mhi\x1B[0mt b\nhit\n", {"--plain"}, "hit", 1, 3},
      {"UTF-8, its case folded", "gr\xC3\xBC\xC3\x9F" "e\nGR\xC3\x9C\xC3\x9F" "E\ngrusse\n", {"--encoding=utf-8"},
       "gr\xC3\xBC\xC3\x9F" "e", 2, 2},
      {"a '?' is one UTF-8 character", "gr\xC3\xBC\xC3\x9F" "e\ngrxxe\ngrxe\n", {"--encoding=utf-8"}, "gr??e", 2, 2},
      {"a '?' is one byte in the PC's set", "gr\xC3\xBC\xC3\x9F" "e\ngrxxe\n", {"--encoding=cp437"}, "gr??e", 1, 2},
      {"a match does not run on into the next line", "abc\ndef\nc\nd\n", {}, "c?d", 0, 0},
      {"its line feed is in the line", "abc\ndef\n", {}, "c?", 1, 1},
  };
  for (const Case& c : cases) {
    dir.write("f.txt", c.text);
    Session s;
    std::vector<std::string> args = c.args;
    // The options go before the file name.
    args.push_back("f.txt");
    filter(s, c.pattern).run(args);
    EXPECT_EQ(viewer.filter.on, c.shown > 0) << c.name;
    if (c.shown == 0) continue;
    EXPECT_EQ(viewer.line_no, c.last) << c.name;
    // The rows are counted down to the first empty one, which works because no line that these
    // cases show is empty.
    std::int64_t rows = 0;
    while (rows < kRows && !s.trimmed(static_cast<int>(rows) + 1).empty()) ++rows;
    EXPECT_EQ(rows, c.shown) << c.name;
  }
}

TEST_F(Filter, LongLinesAreShownAndPassed) {
  // Short lines, a line of 100 MiB that holds the text at its end, one of
  // 8 MiB that does not, and short lines again.
  std::string text = hit_lines(40, [](int i) { return i % 4 == 0; });
  text += std::string(100u << 20, 'a') + " hit\n";
  text += std::string(8u << 20, 'b') + "\n";
  for (int i = 43; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 4 == 0 ? " hit" : "") + "\n";
  dir.write("f.txt", text);
  Session s;
  filter(s, "hit").run({"f.txt"});
  // Ten short lines, the long one (line 41), then the lines after it.
  std::vector<int> rows = s.shown_line_numbers();
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 10), (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
  // The long line takes a single row. It is checked by its text, as it doesn't begin with "line"
  // and a number.
  EXPECT_EQ(s.row(11).substr(0, 10), "aaaaaaaaaa");
  EXPECT_EQ(rows[11], 44);
  EXPECT_EQ(rows[23], 92);
  EXPECT_EQ(viewer.line_no, 92);
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 100);
  EXPECT_EQ(s.row(9).substr(0, 10), "aaaaaaaaaa");
  // From the end, 15 short lines (44..100) stand below the long one and 8 above it, 12..40, which
  // puts the long line in row 9.
  EXPECT_EQ(s.shown_line_numbers()[0], 12);
  // Back over the long lines, line by line.
  s.press('k').resume();
  EXPECT_EQ(viewer.line_no, 96);
  EXPECT_EQ(s.row(10).substr(0, 10), "aaaaaaaaaa");
  s.press('k').resume();
  EXPECT_EQ(viewer.line_no, 92);
  EXPECT_EQ(s.row(11).substr(0, 10), "aaaaaaaaaa");
  EXPECT_EQ(s.trimmed(10), "line 40 hit");
  s.press('k').resume();
  EXPECT_EQ(viewer.line_no, 92);
  EXPECT_EQ(s.note(), "top of file");
}

TEST_F(Filter, EachFileKeepsItsOwnFilter) {
  dir.write("a.txt", hit_lines(200, [](int i) { return i % 5 == 0; }));
  dir.write("b.txt", hit_lines(200, [](int i) { return i % 5 == 0; }));
  Session s;
  // The filter is set in a.txt only. b.txt has the same content and opens with every line shown.
  filter(s, "hit").type(":n").run({"a.txt", "b.txt"});
  EXPECT_FALSE(viewer.filter.on);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  s.type(":p").resume();
  EXPECT_TRUE(viewer.filter.on);
  // Coming back finds both the filter and the position, the 24th multiple of 5.
  EXPECT_EQ(viewer.line_no, 120);
  EXPECT_EQ(s.row(25).substr(0, 19), "./a.txt (1/2) &hit ");
  s.press(' ').resume();
  EXPECT_EQ(viewer.line_no, 200);
}

TEST_F(Filter, ItsTextFollowsTheNameBesideEveryNoteAtEveryWidthFrom40) {
  dir.write("f.txt", hit_lines(200, [](int i) { return i % 5 == 0; }));
  struct Note {
    const char* name;
    std::vector<Key> keys;
    std::string note;
  } notes[] = {
      {"no note", {}, ""},
      {"end of file", {ext(kScanEnd)}, "end of file"},
      {"top of file", {ext(kScanEnd), ext(kScanHome)}, "top of file"},
      {"a bookmark set", {{'m', 0}, {'3', 0}}, "bookmark: 3"},
      {"an empty bookmark", {{'5', 0}}, "null bkmark"},
      {"rot-13", {{'e', 0}}, "rot-13"},
      {"the character set", {{ctrl('e'), 0}}, "cp437"},
      {"grey text", {{ctrl('g'), 0}}, "color: 7"},
  };
  for (int columns : {40, 60, 79, 80, 120}) {
    for (const Note& n : notes) {
      SCOPED_TRACE(std::to_string(columns) + " columns, " + n.name);
      Session s;
      // The width must be set before run(), so that the first drawing already uses it.
      s.device().columns = columns;
      filter(s, "hit");
      for (const Key& key : n.keys) s.press(key);
      s.run({"f.txt"});
      ASSERT_TRUE(viewer.filter.on);
      const std::string status = s.row(25);
      // The name (without "./" where the line is narrow, cut where it must
      // be), then the text whole.
      const std::size_t field = status.find(" &hit ");
      ASSERT_NE(field, std::string::npos) << status;
      EXPECT_TRUE(status.substr(0, 3) == "./f" || status.substr(0, 2) == "f.") << status;
      EXPECT_EQ(s.note(), n.note) << status;
      const std::string number = " " + std::to_string(viewer.line_no) + " ";
      EXPECT_GT(status.find(number), field + 5) << status;
      EXPECT_NE(status.find('%'), std::string::npos) << status;
      if (columns == 80) {
        EXPECT_EQ(status.substr(0, 24), "./f.txt &hit            ") << status;
        // An empty note is skipped because find("") gives 0 and not 59. Positions in the string
        // count from 0, so the note starts in column 60; the longest here, 11 characters, ends one
        // blank before the help text in column 72.
        if (!n.note.empty()) {
          EXPECT_EQ(status.find(n.note), 59u) << "the note keeps its place: " << status;
        }
        EXPECT_EQ(status.find("? = help"), 71u) << status;
      }
    }
  }
}

TEST_F(Filter, ItsTextIsWholeAtEveryWidthFrom40WithLineNumbersOfUpToSevenDigits) {
  dir.write("f.txt", hit_lines(200, [](int i) { return i % 5 == 0; }));
  for (int columns = 40; columns <= 200; ++columns) {
    Session s;
    s.device().columns = columns;
    filter(s, "hit").run({"f.txt"});
    for (std::int64_t line_no : {1, 42, 1234567}) {
      for (int offset : {0, 4, 432}) {
        SCOPED_TRACE(std::to_string(columns) + " columns, line " + std::to_string(line_no) + ", offset " +
                     std::to_string(offset));
        // The number and the offset are put straight into the global state and only the status
        // line is drawn again. That way a file of 200 lines can stand for one with seven-digit
        // numbers.
        viewer.line_no = line_no;
        viewer.view.h_offset = offset;
        draw_status_line(&viewer.display_name);
        const std::string status = s.row(25);
        const std::size_t field = status.find(" &hit ");
        const std::size_t number = status.find(" " + std::to_string(line_no) + " ");
        // The number may be followed by the byte 0xDB instead of a blank, so both forms are looked
        // for.
        const std::size_t text = status.find(std::to_string(line_no) + "\xDB") != std::string::npos
                                     ? status.find(" " + std::to_string(line_no) + "\xDB")
                                     : number;
        // On a narrow line the name may be dropped altogether; the filter's text then starts the
        // line, with no blank before it.
        EXPECT_TRUE(field != std::string::npos || status.rfind("&hit ", 0) == 0) << status;
        EXPECT_NE(text, std::string::npos) << status;
      }
    }
  }
}

TEST_F(Filter, ALongTextOrNameIsCutToTheNameField) {
  const std::string tail = "hit with a rather long tail";
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 4 == 0 ? " " + tail : "") + "\n";
  dir.write("f.txt", text);
  dir.write("a-rather-long-name.txt", text);
  struct Case {
    const char* name;
    std::string file, encoding, filter;
    // Each cut field fills the 22 columns exactly. In UTF-8 the mark for a cut takes one column,
    // in cp437 two: "./f.txt &hit with a " is 20 columns and the two marks make 22. When name and
    // text are both too long, both are cut.
    std::string field;  // columns 1..22 at 80 columns
  } cases[] = {
      {"a text that fits", "f.txt", "--encoding=utf-8", "line 1", "./f.txt &line 1"},
      {"a long text", "f.txt", "--encoding=utf-8", tail, "./f.txt &hit with a r\xE2\x80\xA6"},
      {"a long text in the PC's characters", "f.txt", "--encoding=cp437", tail, "./f.txt &hit with a \x1A\x1A"},
      {"a long name", "a-rather-long-name.txt", "--encoding=utf-8", "hit", "./a-rather-long-\xE2\x80\xA6 &hit"},
      {"a long name and text", "a-rather-long-name.txt", "--encoding=utf-8", tail,
       "./a-ra\xE2\x80\xA6 &hit with a r\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    filter(s, c.filter).run({c.encoding, c.file});
    ASSERT_TRUE(viewer.filter.on);
    const std::string status = s.trimmed(25);
    EXPECT_EQ(status.substr(0, c.field.size()), c.field) << status;
    // The line text stays at column 24, after the bytes of 22 columns.
    const auto continuation = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
    const std::size_t extra = static_cast<std::size_t>(std::count_if(c.field.begin(), c.field.end(), continuation));
    EXPECT_EQ(status.find(" line " + std::to_string(viewer.line_no)), 23 + extra) << status;
  }
}

TEST_F(Filter, WhileCaptureHoldsTheNameFieldItsTextIsInTheNotesPlace) {
  dir.write("f.txt", hit_lines(200, [](int i) { return i % 5 == 0; }));
  Session s;
  filter(s, "hit").press('w').run({"f.txt"});
  EXPECT_EQ(s.row(25).substr(0, 8), "writing ");
  // "writing " takes the place of the name and the filter, so the filter's text moves to the note.
  // A real note, such as the one End leaves, goes before it.
  EXPECT_EQ(s.note(), "&hit");
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(s.note(), "end of file");
  s.press('w').resume();
  EXPECT_EQ(s.row(25).substr(0, 13), "./f.txt &hit ");
}

TEST_F(Filter, AChangeOfSizeShowsTheLinesShownAtTheNewSize) {
  const auto hit = [](int i) { return i % 3 == 0; };
  dir.write("f.txt", hit_lines(600, hit));
  const std::vector<int> shown = hit_numbers(600, hit);
  Session s;
  filter(s, "hit").press(' ').run({"f.txt"});
  // The new size is 40 rows by 100 columns, which leaves 39 rows for text.
  s.device().add_resize(40, 100);
  s.resume();
  std::vector<int> rows = s.shown_line_numbers();
  ASSERT_EQ(rows.size(), 39u);
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], shown[23 + r]) << r;
  EXPECT_EQ(viewer.line_no, shown[23 + 38]);
}

// The writing end of a pipe that is a session's standard input.
class Pipe {
 public:
  Pipe() {
    // With O_CLOEXEC a program started meanwhile doesn't inherit the writing end, which would keep
    // the reader from seeing the end of input.
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    close_input();
    ::close(fds_[0]);
  }
  // The descriptor stays the Pipe's, which closes it when destroyed, so the Pipe has to outlive
  // the session that reads from it.
  int read_end() const { return fds_[0]; }
  // write() may take only a part, so the loop goes on from where it stopped, and it gives up at
  // the first write that fails. A full pipe blocks the caller, so text written before anything
  // reads must be small.
  void write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds_[1], text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // The reader sees the end of input only after this. Setting the descriptor to -1 makes a second
  // call harmless, which the destructor relies on.
  void close_input() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Input is spooled while the test goes on, so the count is polled for up to 500 * 2 ms, about a
// second. Running out of time isn't reported here; the checks that follow would then fail.
void wait_spooled(std::int64_t bytes) {
  for (int i = 0; i < 500 && input_spooled() < bytes; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_F(Filter, StandardInputStillArrivingIsFilteredAsItComes) {
  const auto hit = [](int i) { return i % 2 == 0; };
  const std::string all = hit_lines(200, hit);
  // `head` is exactly the beginning of `all`, so the rest can be cut off by its length.
  const std::string head = hit_lines(30, hit);
  Pipe pipe;
  pipe.write(head);
  wait_spooled(0);
  Session s;
  s.device().input_fd = pipe.read_end();
  s.run({});
  wait_spooled(static_cast<std::int64_t>(head.size()));
  // The lines shown of what has arrived; the scan for more waits until a key.
  filter(s, "hit").press_after_polls('x', 30).resume();
  EXPECT_TRUE(viewer.filter.on);
  // Of the 30 lines that have arrived 15 are shown, and the remaining rows stay empty.
  EXPECT_EQ(s.shown_line_numbers(), screen_ending(hit_numbers(30, hit), 14));
  // The rest arrives: a page forward shows it.
  pipe.write(all.substr(head.size()));
  // Without the close, End below would have no end of the file to go to.
  pipe.close_input();
  wait_spooled(static_cast<std::int64_t>(all.size()));
  s.press(' ').resume();
  // The lines came in at the bottom; the rows above the first screen's end were empty.
  std::vector<int> rows = s.shown_line_numbers(), expected = screen_ending(hit_numbers(200, hit), 15 + 22);
  EXPECT_EQ(std::vector<int>(rows.begin() + 1, rows.end()), std::vector<int>(expected.begin() + 1, expected.end()));
  // From index 14 a page goes to 14 + 23 = 37, which is the 38th even line, 76.
  EXPECT_EQ(viewer.line_no, 76);
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 200);
}

}  // namespace
