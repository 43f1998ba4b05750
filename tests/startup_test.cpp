// Start-up: the command line, the extension search, the display name and the
// first screen, run through the program's entry on the headless device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;
using platform::ExitScreen;

namespace {

TEST(CommandLine, FailuresEndWithTheirMessageAndStatus) {
  ScratchDir dir;
  // A lone "-g" is looked up as a file name, so it fails like "missing" on standard error. With
  // "-g -t4" both are taken as switches, no name is left, and that complaint goes to standard
  // output instead.
  struct Case {
    std::vector<std::string> args;
    std::string output;  // on standard output
    std::string error;   // on standard error
  } cases[] = {
      {{"-g"}, "", " sorry; \"-g\" exists only in your mind.\n"},
      {{"missing"}, "", " sorry; \"missing\" exists only in your mind.\n"},
      {{"-g", "-t4"}, " please provide a filename", ""},
  };
  for (const Case& c : cases) {
    Session s;
    s.run(c.args);
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(s.status(), 1);
    EXPECT_EQ(s.device().line_output, c.output);
    EXPECT_EQ(s.device().error_output, c.error);
    // The failure must come before the screen is taken over, so that the message lands among the
    // ordinary terminal lines.
    EXPECT_FALSE(s.device().screen_mode);
  }
}

TEST(CommandLine, NoArgumentShowsTheHelpScreenAndEnds) {
  Session s;
  s.run({});
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 0);
  EXPECT_EQ(s.exit_screen(), ExitScreen::keep_text);
  EXPECT_EQ(s.trimmed(6), " \xB3 page fwd  <spacebar> \xB3 Find text     <f> </> \xB3 set bookMark            <m> \xB3");
  EXPECT_EQ(s.trimmed(19), " \xB3 toggle text Write-out      <w> \xB3 Goto <g> \xB3 usage: kel [switches] filename \xB3");
}

TEST(CommandLine, SwitchesSetColourAndTabWidthInOrder) {
  ScratchDir dir;
  dir.write("f", "x\r\n");
  // Values out of range or unreadable leave the defaults, colour 7 and tab width 8: -t0, -tx, -c0
  // and -c16. -c123 gives 12, so only two digits count. -g means colour 8, and the later of -g and
  // -c wins. The unknown -z and the word after the file name change nothing.
  struct Case {
    std::vector<std::string> args;
    int colour, tab;
  } cases[] = {
      {{"-t0", "f"}, 7, 8},  {{"-tx", "f"}, 7, 8},    {{"-t3", "f"}, 7, 3},
      {{"-c5", "f"}, 5, 8},  {{"-c16", "f"}, 7, 8},   {{"-c0", "f"}, 7, 8},
      {{"-c123", "f"}, 12, 8}, {{"-g", "-c12", "f"}, 12, 8}, {{"-c12", "-g", "f"}, 8, 8},
      {{"-grey", "f"}, 8, 8}, {{"-z", "f", "ignored"}, 7, 8},
  };
  for (const Case& c : cases) {
    Session s;
    s.run(c.args);
    EXPECT_FALSE(s.ended()) << c.args[0];
    // viewer is not part of Session, so a default expected after a case that changed it, such as
    // tab width 8 right after -t3, also proves that a new run does not inherit the previous one's
    // settings.
    EXPECT_EQ(viewer.text_colour, c.colour) << c.args[0];
    EXPECT_EQ(viewer.tab_width, c.tab) << c.args[0];
  }
}

TEST(CommandLine, TheExtensionSearchOpensTheFirstCandidateAndChoosesTabWidth) {
  ScratchDir dir;
  dir.write("prog.c", "int x;\r\n");
  dir.write("readme", "plain\r\n");
  dir.write("readme.txt", "text\r\n");
  // Tab width 4 comes only when the search itself adds the .c: "prog" gives 4, while "prog.c"
  // typed in full keeps 8. An explicit -t2 beats both. "readme" exists under its exact name, so
  // readme.txt is not tried ahead of it.
  struct Case {
    std::vector<std::string> args;
    std::string file_name;
    int tab;
  } cases[] = {
      {{"prog"}, "prog.c", 4},
      {{"prog.c"}, "prog.c", 8},
      {{"-t2", "prog"}, "prog.c", 2},
      {{"readme"}, "readme", 8},
  };
  for (const Case& c : cases) {
    Session s;
    s.run(c.args);
    EXPECT_EQ(viewer.file_name, c.file_name);
    EXPECT_EQ(viewer.tab_width, c.tab) << c.args.back();
  }
}

TEST(DisplayName, KeepsCaseAndShortensLongPathsAroundTheirSlashes) {
  // The limit of 22 is compared with the path as given, before "./" is put in front, so a
  // 22-character path shows as 24. A longer one keeps the text through its first slash and from
  // its last slash on, with two \x1A between. The result may exceed the limit: the 23-character
  // path becomes 26. Without a slash there is nothing to cut around, and the name stays whole with
  // no "./".
  struct Case {
    std::string path, shown;
  } cases[] = {
      {"README.TXT", "./README.TXT"},
      {"./notes.txt", "./notes.txt"},
      {"/etc/passwd", "/etc/passwd"},
      {"abcdefghij/klmnopq.txt", "./abcdefghij/klmnopq.txt"},               // 22: whole
      {"abcdefghij/klmnopqr.txt", "abcdefghij/\x1A\x1A/klmnopqr.txt"},       // 23: shortened
      {"/a/b/c/d/e/f/g/h/i/j/k/l.txt", "/\x1A\x1A/l.txt"},
      {"/a_very_long_file_name.txt", "/\x1A\x1A/a_very_long_file_name.txt"},  // one slash, twice
      {"a_very_long_file_name_without_slash.txt", "a_very_long_file_name_without_slash.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(abbreviate_name(c.path, 22), c.shown) << c.path;
}

TEST(FirstScreen, FilesWithoutCarriageReturnsShowTwoTimedMessages) {
  ScratchDir dir;
  dir.write("unix.txt", "one\ntwo\n");
  dir.write("empty.txt", "");
  dir.write("dos.txt", "one\r\ntwo\r\n");
  struct Case {
    std::string file;
    // Two messages of 28 ticks make 56. An empty file has no carriage return either, so it gets
    // them too.
    std::int64_t ticks;
  } cases[] = {{"unix.txt", 56}, {"empty.txt", 56}, {"dos.txt", 0}};  // 1.5 s = 28 ticks
  for (const Case& c : cases) {
    Session s;
    s.run({c.file});
    // No case has a bookmark file, so the wait for that message is added to each, even to dos.txt.
    EXPECT_EQ(s.device().now, c.ticks + kel_test::kNoBookmarkFileTicks) << c.file;
  }
}

TEST(FirstScreen, ShowsTheFirst24LinesAndTheStatusLine) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(100));
  Session s;
  s.run({"f.txt"});
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.trimmed(r), "line " + std::to_string(r));
  std::string status(80, ' ');
  char percent[8];
  std::snprintf(percent, sizeof percent, "%5.1f", 207 * 100.0 / 892);  // bytes of 24 lines / all
  status.replace(0, 7, "./f.txt");
  // The new text must be exactly 35 characters, 28 before the number, 5 for it and 2 after, or the
  // row would no longer be 80 long and the help hint would shift. Offsets count from 0, screen
  // columns from 1.
  status.replace(23, 35, std::string(" line 24     \xDB -kel- \xDB      ") + percent + "% ");
  status.replace(71, 8, "? = help");
  EXPECT_EQ(s.row(25), status);
  EXPECT_EQ(s.attr(1, 25), 0x08);   // the name: dark grey on black
  EXPECT_EQ(s.attr(30, 25), 0x78);  // the line text: dark grey on light grey
  EXPECT_EQ(s.attr(72, 25), 0x08);
  EXPECT_EQ(s.attr(1, 1), 0x07);    // file text: light grey on black
  EXPECT_EQ(viewer.line_no, 24);
  EXPECT_EQ(bookmark(';', 'c'), 24);
}

// The status rows shown during a run, each with the tick at which it first showed.
struct Shown {
  std::int64_t tick;
  std::string status;
  // Comparing whole vectors of Shown with EXPECT_EQ needs this.
  bool operator==(const Shown&) const = default;
};

// Call this before run, or the first rows are missed. The hook holds both arguments by reference,
// so they must exist for as long as the screen is presented. Repeats of the same row are dropped,
// which makes each tick the moment of a change.
void watch_status(Session& s, std::vector<Shown>& shown) {
  s.device().on_present = [&s, &shown](const platform::ScreenModel&) {
    std::string status = s.row(25);
    if (shown.empty() || shown.back().status != status) shown.push_back({s.device().now, status});
  };
}

// What the status row shows with a start-up message over its left end.
std::string under(const std::string& message, const std::string& status) {
  // The message is padded or cut to 21 columns and followed by one blank; from column 23 on the
  // status line shows through. The status must have at least 22 characters, or substr throws.
  return (message + std::string(22, ' ')).substr(0, 21) + ' ' + status.substr(22);
}

TEST(FirstScreen, StartUpMessagesShowOverTheWholeStatusLineForTheirTimes) {
  ScratchDir dir;
  dir.write("unix.txt", kel_test::numbered_lines(100, "\n"));
  Session s;
  std::vector<Shown> shown;
  watch_status(s, shown);
  s.run({"unix.txt"});
  ASSERT_FALSE(shown.empty());
  // The final row serves as the base for the expected earlier ones, so the check on its name below
  // guards against comparing wrong rows with themselves.
  const std::string status = shown.back().status;
  EXPECT_EQ(status.substr(0, 10), "./unix.txt");
  EXPECT_EQ(shown, (std::vector<Shown>{{0, under("UNIX text file!", status)},
                                       {28, under("Convert with kel -f!", status)},
                                       {56, under("no bookmark file", status)},
                                       {67, status}}));
}

// A key during a start-up message ends it and every message after it at
// once; the rest of start-up still happens, and then the key is acted on.
TEST(FirstScreen, AKeyEndsTheStartUpMessagesAndIsActedOn) {
  ScratchDir dir;
  const std::string unix_text = kel_test::numbered_lines(100, "\n");
  const std::string dos_text = kel_test::numbered_lines(100);
  // One bookmark file record: the decimal number, blanks up to 20 characters, then CR LF. A longer
  // number would make the blank count wrap round.
  auto record = [](std::int64_t value) {
    std::string text = std::to_string(value);
    return text + std::string(20 - text.size(), ' ') + "\r\n";
  };
  // Bookmark 0 at line 47 of `text`, for a file of `size` bytes.
  auto bookmarks = [&](const std::string& text_of, std::int64_t size) {
    std::size_t after47 = 0;
    for (int i = 0; i < 47; ++i) after47 = text_of.find('\n', after47) + 1;
    std::string text = record(47) + record(static_cast<std::int64_t>(after47));
    // Bookmarks 1 to 10 are left as zero pairs of line and offset. The file size closes the file,
    // and a size that does not match brings the checksum message.
    for (int k = 1; k < 11; ++k) text += record(0) + record(0);
    return text + record(size);
  };
  struct Case {
    const char* what;
    std::string text, kbm;  // the file, its bookmark file ("" for none)
    std::int64_t key_tick;
    int key;
    std::vector<std::string> never_shown;
    int first_line;         // the first line shown after the key
    bool kbm_kept;
  } cases[] = {
      {"space during UNIX text file!", unix_text, "", 5, ' ',
       {"Convert with", "no bookmark file"}, 24, false},
      {"j during Convert with kel -f!", unix_text, "", 40, 'j', {"no bookmark file"}, 2, false},
      {"j during no bookmark file", dos_text, "", 3, 'j', {"UNIX", "Convert"}, 2, false},
      {"j during UNIX text file!, bookmark 0 set", unix_text, bookmarks(unix_text, unix_text.size()), 1, 'j',
       {"Convert with", "retrieving"}, 25, true},
      {"j during retrieving bookmarks", dos_text, bookmarks(dos_text, dos_text.size()), 4, 'j', {"UNIX"}, 25, true},
      {"j during checksum failed", dos_text, bookmarks(dos_text, dos_text.size() + 1000), 15, 'j', {"UNIX"}, 2, false},
      {"j before checksum failed", dos_text, bookmarks(dos_text, dos_text.size() + 1000), 4, 'j', {"checksum"}, 2,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("f.txt", c.text);
    // A bookmark file kept by an earlier case would otherwise be read by the next one.
    std::filesystem::remove(dir.path() / "f.kbm");
    if (!c.kbm.empty()) dir.write("f.kbm", c.kbm);
    Session s;
    std::vector<Shown> shown;
    watch_status(s, shown);
    // The key is queued with its tick before run, which plays the whole session.
    s.press(c.key, c.key_tick);
    s.run({"f.txt"});
    EXPECT_EQ(s.device().now, c.key_tick);  // nothing waited after the key
    EXPECT_EQ(s.device().keys_left(), 0u);
    EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(c.first_line));
    for (const Shown& row : shown)
      for (const std::string& text : c.never_shown) EXPECT_EQ(row.status.find(text), std::string::npos) << text;
    // A mismatched bookmark file is deleted even when the key comes before its message could show,
    // as the last case checks.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "f.kbm"), c.kbm_kept);
  }
}

TEST(FirstScreen, AnEmptyFileShowsLineZeroAndZeroPercent) {
  ScratchDir dir;
  dir.write("empty", "");
  Session s;
  s.run({"empty"});
  EXPECT_EQ(viewer.line_no, 0);
  EXPECT_EQ(viewer.file_size, 0);
  // With a size of 0 there is no ratio to take, yet the field must read 0.0 in its usual five
  // columns.
  EXPECT_EQ(s.row(25).substr(23, 35), " line 0      \xDB -kel- \xDB        0.0% ");
}

}  // namespace
