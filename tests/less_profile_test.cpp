// The less profile (--keys=less) against a less user's key sequences, and
// key map files: the user's own under $XDG_CONFIG_HOME, the one --keys
// names, what an error in one shows, and files that are not read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "core/keymap.h"
#include "core/state.h"
#include "search/search.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kLines = 200;

// Runs each key sequence on a fresh 200-line file. Keys are queued first and the run then takes
// them, so a test looks at the screen and at the global viewer and last_match as the last key left
// them. Read those globals before another session runs, as it sets them anew.
class LessProfile : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(kLines)); }
  // Keys pressed on the session before this call come first; those given here are queued after
  // them.
  Session& run(Session& s, const std::string& keys) { return s.type(keys).run({"--keys=less", "f.txt"}); }
  ScratchDir dir;
};

TEST_F(LessProfile, MovesCountsAndJumpsShowTheLinesLessShows) {
  struct Case {
    const char* keys;
    int first_line;  // the line on row 1
  } cases[] = {
      {" ", 24},          {"f", 24},          {"\x06", 24},       {"\x16", 24},      {"z", 24},
      {"  b", 24},        {"  \x02", 24},     {"  w", 24},        {"d", 13},         {"\x04", 13},
      {"dd u", 36},       {"j", 2},           {"e", 2},           {"\x05", 2},       {"\r", 2},
      {"jjk", 2},         {"jjy", 2},         {"jj\x19", 2},      {"10j", 11},       {"3 ", 70},
      {"2d", 25},         {"50g", 50},        {"50G", 50},        {"G", kLines - 23}, {"50gg", 1},
      {"   <", 1},        {">", kLines - 23}, {"1g", 1},          {"195g", kLines - 23},
      {"12j5k", 8},       {"0j", 2},
  };
  for (const Case& c : cases) {
    Session s;
    run(s, c.keys);
    EXPECT_FALSE(s.ended()) << c.keys;
    EXPECT_EQ(s.shown_line_numbers(), lines_from(c.first_line)) << c.keys;
  }
}

// The same -S works as an option at start-up and as keys typed while viewing; both must leave wrap
// off, where the profile alone turns it on.
TEST_F(LessProfile, LinesWrapUnlessLessDashSCutsThem) {
  Session wrapped;
  run(wrapped, "");
  EXPECT_TRUE(viewer.wrap);
  Session cut;
  cut.run({"--keys=less", "-S", "f.txt"});
  EXPECT_FALSE(viewer.wrap);
  Session toggled;
  run(toggled, "-S");
  EXPECT_FALSE(viewer.wrap);
}

TEST_F(LessProfile, EscDoesNothingAndQQuitsPuttingBackTheScreen) {
  Session esc;
  esc.press(kKeyEsc).press(ctrl('c'));
  run(esc, "");
  EXPECT_FALSE(esc.ended());
  EXPECT_EQ(esc.shown_line_numbers(), lines_from(1));
  EXPECT_EQ(viewer.text_colour, 7);  // Ctrl+C changes no colour
  for (const char* quit : {"q", "Q"}) {
    Session s;
    run(s, quit);
    EXPECT_TRUE(s.ended()) << quit;
    EXPECT_EQ(s.status(), 0);
    EXPECT_EQ(s.exit_screen(), ExitScreen::restore_old) << quit;
  }
}

TEST_F(LessProfile, FindForwardAndBackwardAndNAndNInTheFindsDirection) {
  struct Case {
    const char* keys;
    int match_line;
  } cases[] = {
      {"/line 7\r", 70},           {"/line 7\rn", 71},        {"/line 7\rnn", 72},
      {"/line 7\rnnN", 71},        {"/line 7\r3n", 73},       {"100g?line 1\r", 19},
      {"100g?line 1\rn", 18},      {"100g?line 1\rnN", 19},   {"-i/LINE 3\r", 30},
      {"100g?line 1\r/line 15\rn", 151},
      // Both take patterns, as less's do; Ctrl+R turns one into a text.
      {"/line 7[5-9]\r", 75},     {"100g?l.ne 1[0-8]\r", 18},  {"/\x12line 7?\r", 70},
  };
  for (const Case& c : cases) {
    Session s;
    run(s, c.keys);
    // ASSERT, not EXPECT: without a match the line compared next would mean nothing. It ends the
    // whole test, so later cases are not tried.
    ASSERT_TRUE(last_match.valid) << c.keys;
    EXPECT_EQ(last_match.line, c.match_line) << c.keys;
  }
}

TEST_F(LessProfile, ATextAfterCtrlRIsNoPattern) {
  Session s;
  run(s, "/\x12l.ne 7\r");
  EXPECT_FALSE(last_match.valid);
  EXPECT_FALSE(viewer.search_regex);
}

TEST_F(LessProfile, FindIsCaseSensitiveUntilDashI) {
  Session s;
  run(s, "/LINE 3\r");
  EXPECT_FALSE(last_match.valid);
  Session folded;
  run(folded, "-i");
  EXPECT_TRUE(folded.status_row_showed("Find ignores case"));
}

// The move between setting a mark and going to it is what gives a case its force: without the g in
// "50gmxg'x" the screen would be at 50 whether or not x had been taken as a mark.
TEST_F(LessProfile, MarksSetWithMAndGoneToWithQuote) {
  struct Case {
    const char* keys;
    int first_line;
  } cases[] = {
      {"50gm3g'3", 50},     // a bookmark set and gone to
      {"50gm3G'3", 50},
      {"50g100g''", 50},    // back to before the last jump
      {"'5", 1},            // a bookmark not set: nothing
      {"50gmxg'x", 1},      // not a digit: nothing
  };
  for (const Case& c : cases) {
    Session s;
    run(s, c.keys);
    EXPECT_EQ(s.shown_line_numbers(), lines_from(c.first_line)) << c.keys;
  }
}

TEST_F(LessProfile, HelpIsHAndTheStatusLineSaysSo) {
  Session s;
  run(s, "");
  // Index 71 is column 72, so the eight characters end in column 79, one short of the screen's
  // edge.
  EXPECT_EQ(s.row(25).substr(71, 8), "h = help");
  Session help;
  run(help, "h");
  EXPECT_NE(help.row(4).find("the keys of the map in force"), std::string::npos);
}

TEST_F(LessProfile, VOpensTheEditorAtTheTopLineWithoutAShell) {
  // The stub writes its arguments, one to a line, into "edited" beside itself, which shows that
  // the program really ran and what it was given.
  const std::string stub = dir.write("editor.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/edited\"\n");
  chmod(stub.c_str(), 0755);
  // Two blanks before the flag: the value must split into words with no empty argument between
  // them.
  setenv("VISUAL", (stub + "  --flag").c_str(), 1);
  Session s;
  run(s, "50gv");
  // Unset before the first ASSERT, which could leave the test early and pass the variable on to
  // later tests.
  unsetenv("VISUAL");
  ASSERT_EQ(s.device().outside_runs.size(), 1u);
  EXPECT_EQ(s.device().outside_runs[0], (std::vector<std::string>{stub, "--flag", "+50", "f.txt"}));
  EXPECT_EQ(dir.read("edited"), "--flag\n+50\nf.txt\n");
  EXPECT_EQ(s.shown_line_numbers(), lines_from(50));
}

TEST_F(LessProfile, VOnStandardInputSaysItCannotEditIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = kel_test::numbered_lines(10);
  // Ten short lines fit in the pipe's buffer, so the write does not block although nobody reads
  // yet. Closing the write end afterwards lets the reader come to the end of the input.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  Session s;
  s.device().input_fd = fds[0];
  s.type("v").run({"--keys=less"});
  EXPECT_TRUE(s.device().outside_runs.empty());
  EXPECT_TRUE(s.status_row_showed("cannot edit standard input"));
}

TEST_F(LessProfile, VOnACompressedFileSaysItCannotEditIt) {
  const std::string path = (dir.path() / "f.txt.gz").string();
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string text = kel_test::numbered_lines(10);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  // Closing writes out what zlib still holds, so it has to come before the session opens the file.
  gzclose(out);
  Session s;
  s.type("v").run({"--keys=less", "f.txt.gz"});
  EXPECT_TRUE(s.device().outside_runs.empty());
  EXPECT_TRUE(s.status_row_showed("cannot edit a compressed file"));
}

// A key map file in the user's configuration folder of a session.
class KeyMapFile : public ::testing::Test {
 protected:
  // The folder must exist before write_keys puts a file in it. Without that call the session runs
  // with no key map of the user's.
  void SetUp() override {
    dir.write("f.txt", kel_test::numbered_lines(kLines));
    std::filesystem::create_directories(dir.path() / "state" / "config" / "kel");
  }
  std::string write_keys(std::string_view text) { return dir.write("state/config/kel/keys", text); }
  Session& run(Session& s, const std::string& keys, std::vector<std::string> args = {"f.txt"}) {
    // Set before the run, so that the session finds the scratch folder's key map and not that of
    // whoever runs the tests.
    s.state_home((dir.path() / "state").string());
    return s.type(keys).run(args);
  }
  ScratchDir dir;
};

TEST_F(KeyMapFile, TheUsersFileRebindsKeysOfEveryMode) {
  write_keys(
      "# mine\n"
      "x page-forward\n"
      "unbind Space\n"
      "[prompt]\n"
      "Ctrl+A line-start\n"
      "[help]\n"
      "x next-page\n");
  Session s;
  run(s, "x ");
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));  // x pages, Space no longer
  Session typed;
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the 5 would become part of it.
  run(typed, "g0\x01" "5\r");  // "50" typed as "0", the cursor to its start, "5"
  // kel's own goto puts the line on the last text row: 50 - 23 = 27. In the less profile 50g puts
  // it on the first.
  EXPECT_EQ(typed.shown_line_numbers(), lines_from(27));
}

TEST_F(KeyMapFile, TheFirstErrorShowsOnTheStatusLineAndTheRestApplies) {
  const std::string path = write_keys("x page-forward\nnope quit\ny frob\n");
  Session s;
  run(s, "x");
  EXPECT_TRUE(s.status_row_showed(path + ":2: unknown key \"nope\""));
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
}

// x is bound to quit in the linked file, so a session that has not ended shows that the file was
// not read.
TEST_F(KeyMapFile, ALinkOrAFolderAtItsNameIsSaidAndNotRead) {
  dir.write("elsewhere", "x quit\n");
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "state/config/kel/keys");
  Session linked;
  run(linked, "x");
  EXPECT_FALSE(linked.ended());
  EXPECT_TRUE(linked.status_row_showed("a symbolic link, not read"));
  // Removes the link itself, not the file it leads to; the name is then free for the folder.
  std::filesystem::remove(dir.path() / "state/config/kel/keys");
  std::filesystem::create_directory(dir.path() / "state/config/kel/keys");
  Session folder;
  run(folder, "x");
  EXPECT_FALSE(folder.ended());
  EXPECT_TRUE(folder.status_row_showed("not a regular file, not read"));
  EXPECT_EQ(dir.read("elsewhere"), "x quit\n");
}

// Without --check the named file is used, and x quits. With it the run reports on the file: status
// 0 and no output when it is good, otherwise status 1 and a line for each error, which names the
// file as it was given.
TEST_F(KeyMapFile, KeysNamesAFileAndCheckSaysEveryErrorAndTheStatus) {
  dir.write("good.keys", "x quit\n");
  dir.write("bad.keys", "x quit\nFoo quit\n[nope]\n");
  Session named;
  run(named, "x", {"--keys=good.keys", "f.txt"});
  EXPECT_TRUE(named.ended());
  Session good;
  run(good, "", {"--keys=good.keys", "--check"});
  EXPECT_TRUE(good.ended());
  EXPECT_EQ(good.status(), 0);
  EXPECT_EQ(good.device().error_output, "");
  Session bad;
  run(bad, "", {"--keys=bad.keys", "--check"});
  EXPECT_EQ(bad.status(), 1);
  EXPECT_EQ(bad.device().error_output, "bad.keys:2: unknown key \"Foo\"\nbad.keys:3: unknown section \"[nope]\"\n");
  Session missing;
  run(missing, "", {"--keys=missing.keys", "--check"});
  EXPECT_EQ(missing.status(), 1);
  EXPECT_EQ(missing.device().error_output, "missing.keys: no such file\n");
}

TEST_F(KeyMapFile, ProfileLessInTheFileStartsFromTheLessProfile) {
  write_keys("profile less\nx half-page-forward\n");
  Session s;
  run(s, "50gx");
  EXPECT_EQ(s.shown_line_numbers(), lines_from(62));
  EXPECT_TRUE(viewer.wrap);
}

// kel's own keys are in force (and the help opens on its own first page)
// when the file binds nothing else, however it comes to it.
TEST_F(KeyMapFile, KelsOwnKeysAreInForceWhenTheFileEndsWhereTheyAre) {
  struct Case {
    const char* file;
    bool own;
  } cases[] = {
      {"# nothing\n", true},
      {"x quit\nunbind x\n", true},
      {"q quit-restore\nq quit\n", true},
      {"profile less\nprofile default\n", true},
      {"x quit\n", false},
      {"unbind Esc\n", false},
      {"q quit-restore\n", false},
      {"[files]\nx next-file\n", false},
  };
  for (const Case& c : cases) {
    // Writes over the file of the case before, so each session starts from this case's text alone.
    write_keys(c.file);
    Session s;
    run(s, "");
    EXPECT_EQ(default_keys_in_force(), c.own) << c.file;
  }
  // With no file at all kel's own keys hold, and --keys=less alone is enough to replace them.
  std::filesystem::remove(dir.path() / "state/config/kel/keys");
  Session none;
  run(none, "");
  EXPECT_TRUE(default_keys_in_force());
  Session less;
  run(less, "", {"--keys=less", "f.txt"});
  EXPECT_FALSE(default_keys_in_force());
}

TEST(ListCommands, EveryModesCommandsArePrintedWithTheirDescriptions) {
  ScratchDir dir;
  Session s;
  s.run({"--list-commands"});
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 0);
  const std::string& out = s.device().line_output;
  // The blank after a command's name makes sure that the name ends there and is not just the start
  // of a longer one.
  for (const char* expected : {"[view]\n", "[prompt]\n", "[bookmarks]\n", "[help]\n", "[files]\n",
                               "page-forward ", "find-backward ", "line-numbers ", "toggle-pattern ",
                               "next-page ", "next-file "})
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
}

}  // namespace

namespace {

TEST_F(LessProfile, AltEAndAltRTakeTheCharacterSetAndTheTransform) {
  Session plain;
  plain.run({"--keys=less", "f.txt"});
  // The starting value is read from a run with the same arguments, so the test need not know which
  // character set is the default, only that Alt+E changes it.
  const bool utf8_before = viewer.utf8;
  Session s;
  s.press(ext(alt_letter_scan('r'))).press(ext(alt_letter_scan('e')));
  s.run({"--keys=less", "f.txt"});
  EXPECT_EQ(viewer.transform, Transform::rot13);
  EXPECT_NE(viewer.utf8, utf8_before);
}

TEST_F(KeyMapFile, TheHelpPagesTheBookmarkListAndTheFilesKeyTakeTheirSections) {
  write_keys(
      "[help]\n"
      "x next-page\n"
      "[bookmarks]\n"
      "a bookmark-1\n"
      "[files]\n"
      "Space next-file\n");
  dir.write("g.txt", kel_test::numbered_lines(10));
  Session help;
  run(help, "?x");
  EXPECT_NE(help.row(4).find("2 of"), std::string::npos);  // another map: every page of keys made from it
  Session list;
  list.type("g50\rm1").press(ext(kScanHome));  // bookmark 1 where line 50 is the last, then the top
  run(list, "ta");                              // the list, and a
  EXPECT_EQ(list.shown_line_numbers(), lines_from(27));
  Session files;
  // The blank after the colon is looked up in [files], where it means next-file, and not among the
  // view's keys.
  run(files, ": ", {"f.txt", "g.txt"});
  EXPECT_NE(files.row(25).find("g.txt"), std::string::npos);
}

}  // namespace
