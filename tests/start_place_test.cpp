// Where start-up opens a file (+N, +/text, bookmark 0), and keys that arrive
// at each moment of start-up: the first screen drawn is the one asked for,
// the start-up notes end at a key, and the key is then acted on; a key that
// opens a prompt shows the prompt at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::lines_from;
using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;

namespace {

constexpr int kLines = 2000;
constexpr int kBookmarkLine = 700;

// A bookmark file whose bookmark 0 is line `line` of `text` (the rest empty).
std::string bookmark_file(const std::string& text, int line) {
  auto record = [](std::int64_t value) {
    std::string number = std::to_string(value);
    return number + std::string(20 - number.size(), ' ') + "\r\n";
  };
  std::size_t after = 0;
  for (int i = 0; i < line; ++i) after = text.find('\n', after) + 1;
  std::string kbm = record(line) + record(static_cast<std::int64_t>(after));
  for (int slot = 1; slot < 11; ++slot) kbm += record(0) + record(0);
  return kbm + record(static_cast<std::int64_t>(text.size()));
}

// One screen shown during a run: when, its first text line, the prompt row
// and the status line.
struct Shown {
  std::int64_t tick;
  int top;  // the number of the line on row 1 (0: no numbered line there)
  std::string prompt_row, status;
};

// Records every screen the run shows.
void watch(Session& s, std::vector<Shown>& shown) {
  s.device().on_present = [&s, &shown](const platform::ScreenModel&) {
    shown.push_back({s.device().now, s.shown_line_numbers().front(), s.row(s.rows() - 2), s.row(s.rows())});
  };
}

// The text at the left end of the status line at `tick`, as last shown by then.
std::string status_start_at(const std::vector<Shown>& shown, std::int64_t tick, std::size_t length) {
  std::string status;
  for (const Shown& screen : shown)
    if (screen.tick <= tick) status = screen.status;
  return status.substr(0, length);
}

// The moments of start-up on a file with bare line feeds (two messages of
// 28 ticks each, then one of 11 about the bookmark file), as the key's tick.
struct Moment {
  const char* what;
  std::int64_t tick;
};
constexpr Moment kMoments[] = {
    {"typed ahead", 0},
    {"during UNIX text file!", 5},
    {"during Convert with kel -f!", 40},
    {"during the bookmark file's message", 60},
};

// A terminal size: rows and columns.
struct Size {
  int rows, columns;
};
constexpr Size kSizes[] = {{25, 80}, {40, 120}};

// Where each way of asking puts the top line, for `rows` rows: +N and
// bookmark 0 end the screen with their line; +/text puts its line on Find's row.
struct Place {
  const char* what;
  std::vector<std::string> args;
  bool bookmark;  // the file has a bookmark file whose bookmark 0 is kBookmarkLine
  bool asked;     // the command line asks for it (+N, +/text): the way back goes to the top
  int (*top)(int rows);
};
const Place kPlaces[] = {
    {"+1000", {"+1000", "m.txt"}, false, true, [](int rows) { return 1000 - (rows - 1) + 1; }},
    {"+/LINE 1500", {"+/LINE 1500", "m.txt"}, false, true, [](int rows) { return 1500 - ((rows - 1) / 2 + 1) + 1; }},
    {"bookmark 0", {"m.txt"}, true, false, [](int rows) { return kBookmarkLine - (rows - 1) + 1; }},
    {"+1000 over bookmark 0", {"+1000", "m.txt"}, true, true, [](int rows) { return 1000 - (rows - 1) + 1; }},
};

class StartPlace : public ::testing::Test {
 protected:
  // Writes the file (and, for `place`, its bookmark file) and runs kel on it at `size`.
  void run(Session& s, const Place& place, const Size& size) {
    const std::string text = numbered_lines(kLines, "\n");
    dir.write("m.txt", text);
    std::filesystem::remove(dir.path() / "m.kbm");
    if (place.bookmark) dir.write("m.kbm", bookmark_file(text, kBookmarkLine));
    s.device().rows = size.rows;
    s.device().columns = size.columns;
    s.run(place.args);
  }
  ScratchDir dir;
};

TEST_F(StartPlace, TheFirstScreenShownIsThePlaceAskedFor) {
  for (const Size& size : kSizes)
    for (const Place& place : kPlaces) {
      SCOPED_TRACE(std::string(place.what) + " at " + std::to_string(size.columns) + "x" + std::to_string(size.rows));
      Session s;
      std::vector<Shown> shown;
      watch(s, shown);
      run(s, place, size);
      const int top = place.top(size.rows);
      ASSERT_FALSE(shown.empty());
      for (const Shown& screen : shown) EXPECT_EQ(screen.top, top) << "at tick " << screen.tick;
      EXPECT_EQ(s.shown_line_numbers(), lines_from(top, size.rows - 1, size.rows - 1));
      // The notes keep their texts, places and times over that screen.
      EXPECT_EQ(status_start_at(shown, 0, 15), "UNIX text file!");
      EXPECT_EQ(status_start_at(shown, 27, 15), "UNIX text file!");
      EXPECT_EQ(status_start_at(shown, 28, 20), "Convert with kel -f!");
      EXPECT_EQ(status_start_at(shown, 56, 16), place.bookmark ? "retrieving bookm" : "no bookmark file");
      EXPECT_EQ(status_start_at(shown, 67, 7), "./m.txt");
    }
}

// A key at any moment ends the notes and moves one line on from the place.
TEST_F(StartPlace, AKeyAtAnyMomentIsActedOnAtThePlace) {
  for (const Size& size : kSizes)
    for (const Place& place : kPlaces)
      for (const Moment& moment : kMoments) {
        SCOPED_TRACE(std::string(place.what) + ", j " + moment.what + " at " + std::to_string(size.columns) + "x" +
                     std::to_string(size.rows));
        Session s;
        std::vector<Shown> shown;
        watch(s, shown);
        s.press('j', moment.tick);
        run(s, place, size);
        const int top = place.top(size.rows);
        EXPECT_EQ(s.device().now, moment.tick) << "nothing waited after the key";
        EXPECT_EQ(s.device().keys_left(), 0u);
        EXPECT_EQ(s.shown_line_numbers(), lines_from(top + 1, size.rows - 1, size.rows - 1));
        for (const Shown& screen : shown) {
          EXPECT_TRUE(screen.top == top || screen.top == top + 1) << screen.top << " at tick " << screen.tick;
          EXPECT_TRUE(screen.tick <= moment.tick || screen.top == top + 1) << "the key acted at once";
        }
      }
}

// g opens the goto prompt on the place at once, and the digits typed go into it.
TEST_F(StartPlace, APromptOpensAtOnceAndTakesWhatIsTyped) {
  for (const Size& size : kSizes)
    for (const Place& place : kPlaces)
      for (const Moment& moment : kMoments) {
        SCOPED_TRACE(std::string(place.what) + ", g " + moment.what + " at " + std::to_string(size.columns) + "x" +
                     std::to_string(size.rows));
        Session s;
        std::vector<Shown> shown;
        watch(s, shown);
        s.press('g', moment.tick).type("1900\r");
        run(s, place, size);
        const Shown* prompt = nullptr;
        for (const Shown& screen : shown)
          if (prompt == nullptr && screen.prompt_row.find("goto line:") != std::string::npos) prompt = &screen;
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->tick, moment.tick);
        EXPECT_EQ(prompt->top, place.top(size.rows)) << "over the place asked for";
        EXPECT_EQ(viewer.line_no, 1900);
      }
}

// The Find prompt as well: the text typed at it is found, not run as commands.
TEST_F(StartPlace, FindTypedDuringTheNotesFindsTheText) {
  for (const Size& size : kSizes)
    for (const Moment& moment : kMoments) {
      SCOPED_TRACE(std::string("f ") + moment.what + " at " + std::to_string(size.columns) + "x" +
                   std::to_string(size.rows));
      Session s;
      s.press('f', moment.tick).type("1800\r");
      run(s, kPlaces[0], size);
      const int find_row = (size.rows - 1) / 2 + 1;
      EXPECT_EQ(s.shown_line_numbers()[find_row - 1], 1800);
    }
}

// After +N or +/text the way back goes to the top; after bookmark 0 there is
// no way back. Home goes to the top in every case.
TEST_F(StartPlace, TheWayBackAndHomeGoToTheTop) {
  for (const Size& size : kSizes)
    for (const Place& place : kPlaces) {
      SCOPED_TRACE(std::string(place.what) + " at " + std::to_string(size.columns) + "x" + std::to_string(size.rows));
      const int text_rows = size.rows - 1;
      {
        Session s;
        s.press('-');
        run(s, place, size);
        const int top = place.asked ? 1 : place.top(size.rows);
        EXPECT_EQ(s.shown_line_numbers(), lines_from(top, text_rows, text_rows));
      }
      Session s;
      s.press(kel_test::ext(platform::kScanHome));
      run(s, place, size);
      EXPECT_EQ(s.shown_line_numbers(), lines_from(1, text_rows, text_rows));
      EXPECT_EQ(bookmark(';', 'c'), text_rows);
    }
}

// Each file that :n brings opens at +N as well, and a key during its notes
// is acted on there.
TEST_F(StartPlace, EachFileThatColonNBringsOpensThereToo) {
  const std::string text = numbered_lines(kLines, "\n");
  dir.write("a.txt", text);
  dir.write("b.txt", text);
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    const int text_rows = size.rows - 1;
    Session s;
    s.device().rows = size.rows;
    s.device().columns = size.columns;
    s.type(":n");
    s.press('j', 100);  // the second file's first message, 100 ticks on
    s.run({"+1200", "a.txt", "b.txt"});
    EXPECT_EQ(s.device().now, 100);
    EXPECT_EQ(viewer.file_name, "b.txt");
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1200 - text_rows + 2, text_rows, text_rows));
  }
}

}  // namespace
