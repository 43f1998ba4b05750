// The -f run: the bytes of kel.out for the line ends and block boundaries that
// matter, the count on the screen, the viewer run on the copy, the two
// questions, and the replacing of the file (also under awkward names).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/state.h"
#include "extras/extras.h"
#include "platform/files.h"
#include "platform/process.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;

namespace {

namespace fs = std::filesystem;

// `n` lines of "0123456" (8 bytes each with a bare line feed), ended by `eol`.
std::string short_lines(int n, const std::string& eol) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "0123456" + eol;
  return text;
}

// Gives 0 when the path cannot be read, which matches none of the modes the tests expect. stat
// follows symbolic links, so for a link this is the mode of its target.
mode_t permissions(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs kel -f on `content` saved as in.txt, answering with `answers`.
struct ConversionRun {
  // The whole run happens in the constructor, so a test only has to look at `dir` and `s`
  // afterwards. The default answer "n" declines the replacement, which leaves both in.txt and
  // kel.out there to be compared.
  explicit ConversionRun(const std::string& content, const std::string& answers = "n") {
    dir.write("in.txt", content);
    s.type(answers).run({"-f", "in.txt"});
  }
  // Declared before the session so that the folder is made first and removed last; the run reads
  // and writes relative names in it.
  ScratchDir dir;
  Session s;
};

// Each case pairs the input bytes with the exact bytes of the copy. A line feed gets a carriage
// return only if the byte before it is not one already, and a lone carriage return stays as it is.
// A final 0x1A byte is dropped, while one with more text after it is kept.
TEST(Convert, TheCopyEndsEveryLineWithCrLfAndLosesNoByte) {
  // One byte short of a 512-byte block, so the next character ends the first block. In a511 +
  // "\r\nb\n" the carriage return is byte 512 and its line feed opens the second block: the
  // conversion has to remember the last byte across blocks, or it would add a second carriage
  // return.
  const std::string a511(511, 'a');
  // The sizes straddle one block: 63 lines of 8 bytes plus 7 make 511, 64 lines make 512, and one
  // more line feed makes 513. Literals such as "\x1A" "b\n" are in two pieces because a hex escape
  // would otherwise take the b as another digit.
  struct Case {
    const char* name;
    std::string input, expected;
  } cases[] = {
      {"empty", "", ""},
      {"bare line feeds", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"crlf already", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"mixed, with a lone cr", "a\nb\r\nc\rd\n\n", "a\r\nb\r\nc\rd\r\n\r\n"},
      {"no line end at the end", "a\nb", "a\r\nb"},
      {"511 bytes", short_lines(63, "\n") + "012345\n", short_lines(63, "\r\n") + "012345\r\n"},
      {"512 bytes", short_lines(64, "\n"), short_lines(64, "\r\n")},
      {"513 bytes", short_lines(64, "\n") + "\n", short_lines(64, "\r\n") + "\r\n"},
      {"1024 bytes", short_lines(128, "\n"), short_lines(128, "\r\n")},
      {"crlf longer than a block", kel_test::numbered_lines(200), kel_test::numbered_lines(200)},
      {"cr and lf on both sides of a block boundary", a511 + "\r\nb\n", a511 + "\r\nb\r\n"},
      {"lf first in the second block", a511 + "b\nc", a511 + "b\r\nc"},
      {"end-of-file mark at the very end", "a\n\x1A", "a\r\n"},
      {"end-of-file mark inside", "a\x1A" "b\n", "a\x1A" "b\r\n"},
      {"end-of-file mark ending a full block, more after", a511 + "\x1A" "b\n", a511 + "\x1A" "b\r\n"},
      {"end-of-file mark ending the file at a block's end", a511 + "\x1A", a511},
  };
  for (const Case& c : cases) {
    ConversionRun run(c.input);
    EXPECT_TRUE(run.s.ended()) << c.name;
    EXPECT_EQ(run.s.status(), 0) << c.name;
    EXPECT_EQ(run.dir.read("kel.out"), c.expected) << c.name;
    EXPECT_EQ(run.dir.read("in.txt"), c.input) << c.name;
  }
}

TEST(Convert, TheScreenCountsFullBlocksAndThenAsksTwice) {
  // 128 lines of 8 bytes plus "x\n" are 1026 bytes, that is two full blocks of 512 and 2 bytes
  // over. The count therefore goes 0, 1, 2, each number written over the last after a carriage
  // return, and the remainder adds no number.
  ConversionRun run(short_lines(128, "\n") + "x\n", "yy");
  EXPECT_EQ(run.s.device().line_output,
            " converting file to msdos cr/lf format:\r\n"
            " in.txt => ./kel.out\r\n"
            "      0 blocks converted.\r      1\r      2"
            "\n\n"
            "  ┌──────────────────────────────────────────────────────────────────────────┐\r\n"
            "  │ this file was converted to msdos cr/lf text file format.  the converted  │\r\n"
            "  │ file has been saved in this directory as kel.out.  the original is just  │\r\n"
            "  │ as it was.  I thought you should know what's been done.                  │\r\n"
            "  └──────────────────────────────────────────────────────────────────────────┘\r\n\r\n"
            " replace in.txt with the converted version? [y,n]: y\n"
            " are you quite certain of this? [y,n]: y\n ");
}

TEST(Convert, TheCopyIsShownWithTheSameSwitchesApartFromF) {
  // An argument that starts with -f is left out whole, so "-fx" takes its x with it. A switch
  // after the file name is not passed on either: the last case loses its "-g". In `switch_string`
  // each switch kept is followed by one space.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> child;
    std::string switch_string;
  } cases[] = {
      {{"-f", "in.txt"}, {"kel", "kel.out"}, ""},
      {{"-g", "-t4", "-f", "in.txt"}, {"kel", "-g", "-t4", "kel.out"}, "-g -t4 "},
      {{"-fx", "-c12", "in.txt", "-g"}, {"kel", "-c12", "kel.out"}, "-c12 "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", "a\n");
    Session s;
    std::string copy_when_shown;
    // Reads the copy at the moment the viewer would start, which shows that kel.out is already
    // complete under its final name by then and not only when the run is over. The 0 returned
    // stands for a viewer that ended well.
    s.device().on_run = [&](const std::vector<std::string>&) {
      copy_when_shown = dir.read("kel.out");
      return 0;
    };
    s.type("n").run(c.args);
    // An assertion and not an expectation, because the next line takes element 0 and must not be
    // reached with an empty list.
    ASSERT_EQ(s.device().runs.size(), 1u) << c.args[0];
    EXPECT_EQ(s.device().runs[0], c.child) << c.args[0];
    EXPECT_EQ(viewer.switch_string, c.switch_string) << c.args[0];
    EXPECT_EQ(copy_when_shown, "a\r\n") << c.args[0];
  }
}

TEST(Convert, OnlyTwoLowerCaseYesAnswersReplaceTheFile) {
  // Both answers have to be a lower-case y. Enter alone counts as no, and "yn" shows that the
  // first yes changes nothing by itself.
  struct Case {
    std::string answers;
    bool replaced;
  } cases[] = {{"yy", true}, {"yY", false}, {"Yy", false}, {"n", false}, {"yn", false}, {"\r", false}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", "a\nb\n");
    // A mode that a newly created file would not usually have, so a replacement that forgot to
    // carry the permissions over would show.
    fs::permissions(dir.path() / "in.txt", fs::perms(0640));
    Session s;
    s.type(c.answers).run({"-f", "in.txt"});
    // Saying no is an ordinary end of the run, not a failure, so the status is 0 in each case.
    EXPECT_EQ(s.status(), 0) << c.answers;
    EXPECT_EQ(dir.read("in.txt"), c.replaced ? "a\r\nb\r\n" : "a\nb\n") << c.answers;
    // Replacing moves the copy onto the file, so kel.out is gone after two yeses; after any other
    // answer it stays for the user to keep.
    EXPECT_EQ(fs::exists(dir.path() / "kel.out"), !c.replaced) << c.answers;
    EXPECT_EQ(permissions(dir.path() / "in.txt"), 0640u) << c.answers;
  }
}

TEST(Convert, ANameFullOfShellMetacharactersIsJustAName) {
  ScratchDir dir;
  // If a shell ever read this name, the parts in $( ) and in backquotes would run and leave files
  // called pwned and x behind. The checks at the end look for just those two.
  const std::string name = "a b;$(touch pwned) 'q' \"r\" `touch x`.txt";
  dir.write(name, "a\n");
  Session s;
  s.type("yy").run({"-g", "-f", name});
  // The viewer is given kel.out and not the name of the input, so the awkward name is no part of
  // its arguments.
  EXPECT_EQ(s.device().runs[0], (std::vector<std::string>{"kel", "-g", "kel.out"}));
  EXPECT_EQ(dir.read(name), "a\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "kel.out"));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

// The name in the messages and questions has no control code in it, not
// even a line end; the file is still the one named.
TEST(Convert, ANameWithControlsIsShownWithQuestionMarks) {
  ScratchDir dir;
  // The bytes C2 9B are the UTF-8 form of one control code, U+009B, so they become a single
  // question mark; the line feed and the escape become one each, which gives a?b?6n?.txt. The
  // literal is split because the 6 would otherwise be read as part of the hex escape.
  const std::string name = "a\nb\xC2\x9B" "6n\x1B.txt";
  dir.write(name, "a\n");
  Session s;
  s.type("yy").run({"-f", name});
  EXPECT_NE(s.device().line_output.find(" a?b?6n?.txt => ./kel.out\r\n"), std::string::npos) << s.device().line_output;
  EXPECT_NE(s.device().line_output.find(" replace a?b?6n?.txt with"), std::string::npos);
  EXPECT_EQ(dir.read(name), "a\r\n");
}

TEST(Convert, TheExtensionSearchFindsTheFileAndItsNameIsAsked) {
  ScratchDir dir;
  dir.write("notes.txt", "a\n");
  Session s;
  // Only "notes" is typed. The messages, the question and the replacement all have to use the name
  // that was found, notes.txt.
  s.type("yy").run({"-f", "notes"});
  EXPECT_NE(s.device().line_output.find(" notes.txt => ./kel.out"), std::string::npos);
  EXPECT_NE(s.device().line_output.find(" replace notes.txt with"), std::string::npos);
  EXPECT_EQ(dir.read("notes.txt"), "a\r\n");
}

TEST(Convert, FailuresEndWithStatusOneAndLeaveTheInputAlone) {
  struct Case {
    const char* name;
    std::string argument;
    std::string output;
    // Empty by default, so a case that names no error text also checks that nothing went to
    // standard error.
    std::string error = "";  // on standard error
  } cases[] = {
      {"no such file", "missing", "", " sorry; \"missing\" exists only in your mind.\n"},
      {"kel.out itself", "kel.out", " sorry, we seem to be having problems here."},
      {"kel.out by another path", "./kel.out", " sorry, we seem to be having problems here."},
      {"kel.out through a link", "link.txt", " sorry, we seem to be having problems here."},
  };
  // Writing kel.out while reading it would destroy the input. Comparing names is not enough to
  // notice this, since "./kel.out" and link.txt reach the same file under other names.
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("kel.out", "a\nb\n");
    fs::create_symlink("kel.out", dir.path() / "link.txt");
    Session s;
    // Answers are queued although no question may come: if one were asked, its text would break
    // the exact comparison of the output below.
    s.type("yy").run({"-f", c.argument});
    EXPECT_EQ(s.status(), 1) << c.name;
    EXPECT_EQ(s.device().line_output, c.output) << c.name;
    EXPECT_EQ(s.device().error_output, c.error) << c.name;
    EXPECT_EQ(dir.read("kel.out"), "a\nb\n") << c.name;
    EXPECT_TRUE(s.device().runs.empty()) << c.name;
  }
}

// Only a regular kel.out is replaced; anything else at the name is an error
// before a byte is written, and what the name holds stays as it was.
TEST(Convert, ACopyThatCannotBeCreatedEndsWithStatusOne) {
  struct Case {
    const char* what;
    // Works on names relative to the current folder, so it may only be called once the case's
    // ScratchDir exists.
    std::function<void()> make;
    bool link;
  } cases[] = {
      {"a folder", [] { fs::create_directory("kel.out"); }, false},
      {"a FIFO", [] { mkfifo("kel.out", 0600); }, false},
      {"a link to another file", [] { fs::create_symlink("other.txt", "kel.out"); }, true},
      {"a dangling link", [] { fs::create_symlink("nowhere.txt", "kel.out"); }, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", "a\n");
    dir.write("other.txt", "other text\n");
    // The kind of file has to be found out before it is opened for writing: opening a FIFO that
    // has no reader would wait forever, and opening a link would write to its target.
    c.make();
    Session s;
    s.type("yy").run({"-f", "in.txt"});
    EXPECT_EQ(s.status(), 1) << c.what;
    EXPECT_EQ(s.device().line_output, " sorry, we seem to be having problems here. kel.out is not a plain file.")
        << c.what;
    EXPECT_TRUE(s.device().runs.empty()) << c.what;
    EXPECT_EQ(dir.read("in.txt"), "a\n") << c.what;
    EXPECT_EQ(dir.read("other.txt"), "other text\n") << c.what;
    EXPECT_EQ(fs::is_symlink(dir.path() / "kel.out"), c.link) << c.what;
    // Creating a file through the dangling link would have brought its target into being.
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere.txt")) << c.what;
  }
}

// What takes the name kel.out while the copy is shown is never moved over
// the file: only the copy kel made, and only as a regular file.
TEST(Convert, OnlyTheCopyMadeTakesThePlaceOfTheFile) {
  struct Case {
    const char* what;
    std::function<void()> swap;  // done while the viewer shows the copy
  } cases[] = {
      {"kel.out made a link to another file", [] {
         // The name has to be free first, as create_symlink fails on one that exists.
         fs::remove("kel.out");
         fs::create_symlink("other.txt", "kel.out");
       }},
      {"kel.out replaced by another file", [] {
         // Removing first makes this a different file under the same name; opening the old one
         // with "w" would only empty the copy itself. Since the newcomer is a regular file too,
         // checking the kind of file is not enough to tell it from the copy.
         fs::remove("kel.out");
         std::FILE* f = std::fopen("kel.out", "w");
         std::fputs("planted\n", f);
         std::fclose(f);
       }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", "a\nb\n");
    dir.write("other.txt", "other text\n");
    Session s;
    // The viewer runs after the copy is written and before the questions are asked, so the swap
    // falls between the making of kel.out and its use.
    s.device().on_run = [&](const std::vector<std::string>&) {
      c.swap();
      return 0;
    };
    s.type("yy").run({"-f", "in.txt"});
    // A replacement that is refused is reported on the screen but does not change the exit status;
    // the input is still whole.
    EXPECT_EQ(s.status(), 0) << c.what;
    EXPECT_FALSE(fs::is_symlink(dir.path() / "in.txt")) << c.what;
    EXPECT_EQ(dir.read("in.txt"), "a\nb\n") << c.what;
    EXPECT_EQ(dir.read("other.txt"), "other text\n") << c.what;
    EXPECT_NE(s.device().line_output.find(" sorry; \"in.txt\" could not be replaced; kel.out is still here."),
              std::string::npos)
        << c.what;
  }
}

// A device or a FIFO is no file to convert: it would never end, or never begin.
TEST(Convert, OnlyARegularFileIsConverted) {
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {{"a device without end", "/dev/zero"}, {"an empty device", "/dev/null"}, {"a FIFO", "pipe"},
               {"a link to a device", "zero-link"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    mkfifo("pipe", 0600);
    // Reaches the device through a link, so the check has to look at what the link leads to and
    // not at the link.
    fs::create_symlink("/dev/zero", "zero-link");
    Session s;
    s.type("yy").run({"-f", c.name});
    EXPECT_EQ(s.status(), 1) << c.what;
    EXPECT_EQ(s.device().line_output, " sorry; \"" + c.name + "\" is not a regular file.") << c.what;
    EXPECT_FALSE(fs::exists(dir.path() / "kel.out")) << c.what;
    EXPECT_TRUE(s.device().runs.empty()) << c.what;
  }
}

// A key stops a long conversion: the file stays as it was and no copy is left.
TEST(Convert, AKeyStopsTheConversion) {
  ScratchDir dir;
  // 2048 blocks of 512 bytes, long enough for the conversion to be still at work when the key
  // arrives.
  const std::string text = short_lines(1 << 17, "\n");  // 1 MiB
  dir.write("in.txt", text);
  // This older copy must survive the stop, so the new text may not go into kel.out before the
  // conversion is complete.
  dir.write("kel.out", "an earlier copy\r\n");
  Session s;
  s.press_after_polls('x', 2).type("yy");
  s.run({"-f", "in.txt"});
  EXPECT_EQ(s.status(), 1);
  EXPECT_NE(s.device().line_output.find("\n conversion stopped; the file is as it was and no kel.out was written."),
            std::string::npos);
  EXPECT_TRUE(s.device().runs.empty());
  EXPECT_EQ(dir.read("in.txt"), text);
  EXPECT_EQ(dir.read("kel.out"), "an earlier copy\r\n");
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++names;
  // The two are in.txt and the earlier kel.out.
  EXPECT_EQ(names, 2u);  // no temporary file left
}

// A file with more names than one is asked about first: replacing it gives
// the name a new file, and the other names keep the old text.
TEST(Convert, AFileWithOtherHardLinksIsAskedAboutFirst) {
  // The question about the links comes before the usual two, so replacing now takes three yeses.
  // Escape and a capital Y count as no here too, and "yyn" stops at the very last question.
  struct Case {
    std::string answers;
    bool replaced;
  } cases[] = {{"yyy", true}, {"n", false}, {"\x1B", false}, {"yyn", false}, {"Y", false}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", "a\nb\n");
    fs::create_hard_link(dir.path() / "in.txt", dir.path() / "other-name.txt");
    Session s;
    s.type(c.answers).run({"-f", "in.txt"});
    EXPECT_EQ(s.status(), 0) << c.answers;
    EXPECT_NE(s.device().line_output.find(" in.txt has 2 links; the others keep the old text. go on? [y,n]: "),
              std::string::npos)
        << c.answers;
    EXPECT_EQ(dir.read("in.txt"), c.replaced ? "a\r\nb\r\n" : "a\nb\n") << c.answers;
    EXPECT_EQ(dir.read("other-name.txt"), "a\nb\n") << c.answers;
    // The replaced name belongs to a new file with a count of 1, while other-name.txt holds on to
    // the old one. Without a replacement both names still share one file, hence 2.
    EXPECT_EQ(fs::hard_link_count(dir.path() / "in.txt"), c.replaced ? 1u : 2u) << c.answers;
  }
  ScratchDir dir;
  dir.write("in.txt", "a\n");
  Session single;
  single.type("yy").run({"-f", "in.txt"});
  EXPECT_EQ(single.device().line_output.find("links"), std::string::npos);  // one name: not asked
}

// Run as root on another user's file, the conversion leaves the file that
// user's, with its mode, set-user-ID bit included.
TEST(Convert, TheReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file as another user";
  ScratchDir dir;
  dir.write("in.txt", "a\nb\n");
  // The owner is set before the mode because changing the owner can clear the set-user-ID bit.
  ASSERT_EQ(chown("in.txt", 1, 1), 0);
  ASSERT_EQ(chmod("in.txt", 04755), 0);
  Session s;
  s.type("yy").run({"-f", "in.txt"});
  EXPECT_EQ(dir.read("in.txt"), "a\r\nb\r\n");
  struct stat st;
  ASSERT_EQ(stat("in.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 1u);
  EXPECT_EQ(st.st_gid, 1u);
  EXPECT_EQ(st.st_mode & 07777, 04755u);
}

// On a full disk kel.out cannot be written: the run says so, ends with
// status 1, offers nothing, and leaves no copy.
TEST(ConvertOnAFullDisk, NoCopyIsLeftAndNothingIsOffered) {
  ScratchDir dir;
  kel_test::FullDisk disk(dir.path() / "disk", [&] { dir.write("disk/in.txt", short_lines(2000, "\n")); });
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  // kel.out is written to the current folder, so the run has to start on the full disk and not
  // beside it.
  fs::current_path(dir.path() / "disk");
  Session s;
  s.type("yy").run({"-f", "in.txt"});
  EXPECT_EQ(s.status(), 1);
  const std::string& out = s.device().line_output;
  // Only the tail is compared, since the heading and the block count come before it. 44 is the
  // length of the expected text with its leading line feed.
  EXPECT_EQ(out.substr(out.size() - 44), "\n sorry, we seem to be having problems here.");
  EXPECT_TRUE(s.device().runs.empty());
  EXPECT_FALSE(fs::exists("kel.out"));
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(".")) ++names;
  EXPECT_EQ(names, 2u);  // in.txt and the filler
  // A file system cannot be unmounted while it holds the current folder, so step out before `disk`
  // goes out of scope.
  fs::current_path(dir.path());
}

TEST(ReplaceFile, TakesThePlaceOfTheFileThroughALinkKeepingItsPermissions) {
  ScratchDir dir;
  dir.write("new", "new text");
  dir.write("old", "old text");
  fs::permissions(dir.path() / "old", fs::perms(0604));
  fs::create_symlink("old", dir.path() / "link");
  // Given a link, the new text goes to the file behind it: `link` stays a link and `old` changes,
  // keeping its own mode of 0604.
  EXPECT_TRUE(platform::replace_file("new", "link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(dir.read("old"), "new text");
  EXPECT_EQ(permissions(dir.path() / "old"), 0604u);
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  // The first call used up "new", so this one fails, and a failed call must leave the target as it
  // was.
  EXPECT_FALSE(platform::replace_file("new", "old"));  // nothing left to move
  EXPECT_EQ(dir.read("old"), "new text");
}

// Where the owner cannot be kept (a user replacing root's file in a folder
// open to all), the new file is the user's and loses its set-ID bits.
TEST(ReplaceFile, DropsTheSetIdBitsWhenTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchDir dir;
  // The other user needs write permission on the folder, both to create "new" and to put it in the
  // place of a file that belongs to root.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.write("old", "old text");
  ASSERT_EQ(chmod("old", 06755), 0);
  constexpr uid_t kNobody = 65534;
  // Giving up root cannot be undone in this process, so a child does it and the parent stays root
  // for the checks and the clean-up.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // The exit codes 1, 2 and 3 tell the failures apart in the status printed below.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    std::FILE* f = std::fopen("new", "w");
    if (f == nullptr) _exit(3);
    std::fputs("new text", f);
    // Closed before the replacement so that the text is in the file: _exit does not flush open
    // streams. It also runs no destructors, so the child does not remove the parent's scratch
    // folder.
    std::fclose(f);
    _exit(platform::replace_file("new", "old") ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("old"), "new text");
  struct stat st;
  ASSERT_EQ(stat("old", &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  // 06755 without the two set-ID bits; the ordinary permissions stay.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(ReplaceFile, WorksAcrossFileSystems) {
  ScratchDir dir;
  const fs::path other = "/dev/shm";
  struct stat here, there;
  // Equal device numbers mean one file system, where a plain rename would do and the case of
  // interest would not be tested.
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at " << other;
  // The folder is shared with other programs, so the scratch folder's name is built in to keep the
  // file apart from theirs.
  const fs::path target = other / ("kel-replace-" + dir.path().filename().string());
  { std::FILE* f = std::fopen(target.c_str(), "w"); std::fputs("old", f); std::fclose(f); }
  fs::permissions(target, fs::perms(0640));
  // A rename cannot cross file systems, so these 100000 bytes have to be copied and the source
  // removed afterwards.
  dir.write("new", std::string(100000, 'n'));
  EXPECT_TRUE(platform::replace_file("new", target.string()));
  EXPECT_EQ(fs::file_size(target), 100000u);
  EXPECT_EQ(permissions(target), 0640u);
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  // No helper file named after the target with ".kel-" added may be left beside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(other))
    EXPECT_EQ(entry.path().string().find(target.string() + ".kel-"), std::string::npos);
  // The target is outside the scratch folder, so it has to be removed by hand.
  fs::remove(target);
}

TEST(RunAndWait, PassesEachArgumentAsItIsWithoutAShell) {
  ScratchDir dir;
  const std::string name = "a b;touch pwned $(touch x) 'q'";
  // The first argument is the program's path and the list is its whole argument vector, starting
  // with the name it is called by. One file with the full odd name must appear, not several split
  // at the spaces.
  EXPECT_EQ(platform::run_and_wait("/usr/bin/touch", {"touch", name}), 0);
  EXPECT_TRUE(fs::exists(dir.path() / name));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  EXPECT_EQ(platform::run_and_wait("/bin/false", {"false"}), 1);
  // -1 means the program could not be started, which keeps it apart from an exit status such as
  // the 1 of /bin/false.
  EXPECT_EQ(platform::run_and_wait("/no/such/program", {"x"}), -1);
}

}  // namespace
