// The command line as a table: argument vectors (and default options from
// KEL) and what each gives: viewing, or an end with its output and status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/state.h"
#include "platform/keys.h"
#include "extras/extras.h"
#include "session.h"

using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;

namespace {

// A run that goes on viewing, with `line_no` the bottom line.
struct Viewing {
  std::vector<std::string> args;
  std::int64_t line_no;
  const char* kel = nullptr;  // the KEL variable, when set
};

// A run that ends at start-up.
struct Ending {
  std::vector<std::string> args;
  int status;
  std::string out;  // the start of what standard output got
  std::string err;  // all that standard error got
  const char* kel = nullptr;
};

std::string describe(const std::vector<std::string>& args, const char* kel) {
  std::string text = kel != nullptr ? std::string("KEL=") + kel + " kel" : "kel";
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// Runs kel on `args` with KEL set to `kel` (unless null).
void run_with(Session& s, const std::vector<std::string>& args, const char* kel) {
  if (kel != nullptr) setenv("KEL", kel, 1);
  s.run(args);
  unsetenv("KEL");
}

TEST(CommandLineTable, EachArgumentVectorThatViewsOpensWhereItAsks) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(200));
  dir.write("-g", numbered_lines(30));
  dir.write("+9", numbered_lines(30));
  const Viewing cases[] = {
      {{"--plain", "f.txt"}, 24},
      {{"--no-incsearch", "f.txt"}, 24},
      {{"+100", "f.txt"}, 100},
      {{"+5", "f.txt"}, 24},
      {{"+/LINE 150", "f.txt"}, 161},  // line 150 on Find's row
      {{"+/no such text", "f.txt"}, 24},
      {{"-F", "f.txt"}, 24},
      {{"-F", "--", "-g"}, 24},
      // The rule of a lone argument: the file's name, even with a '-'.
      {{"-g"}, 24},
      // -- ends the options; the next argument is the file, whatever it begins with.
      {{"--", "-g"}, 24},
      {{"-c5", "--", "+9"}, 24},
      {{"f.txt", "--bogus"}, 24},  // after the first file every argument is a file: this one is skipped
      // Default options from KEL, always options.
      {{"f.txt"}, 100, "+100"},
      {{"f.txt"}, 24, "f.txt -g"},
      {{"+50", "f.txt"}, 50, "+100"},  // the command line comes after the defaults
  };
  for (const Viewing& c : cases) {
    const std::string what = describe(c.args, c.kel);
    Session s;
    run_with(s, c.args, c.kel);
    EXPECT_FALSE(s.ended()) << what << ": " << s.device().line_output << s.device().error_output;
    EXPECT_EQ(viewer.line_no, c.line_no) << what;
  }
}

TEST(CommandLineTable, EachArgumentVectorThatEndsSaysWhyWhereItShould) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(200));
  dir.write("short.txt", numbered_lines(5));
  const Ending cases[] = {
      {{"--help"}, 0, "usage: kel [options] [file]", ""},
      {{"--help", "f.txt"}, 0, "usage: kel [options] [file]", ""},
      {{"--version"}, 0, "kel version 2.0", ""},
      {{"--quit-if-one-screen", "short.txt"}, 0, "", ""},  // fits the screen: shown and ended
      // An unknown long option, on standard error.
      {{"--bogus"}, 2, "", "kel: unknown option --bogus; kel --help lists the options\n"},
      {{"--bogus", "f.txt"}, 2, "", "kel: unknown option --bogus; kel --help lists the options\n"},
      {{"-g", "--help=x", "f.txt"}, 2, "", "kel: unknown option --help=x; kel --help lists the options\n"},
      {{"f.txt"}, 2, "", "kel: unknown option --nope; kel --help lists the options\n", "-g --nope"},
      // A lone argument that names no file, on standard error ...
      {{"-zz"}, 1, "", " sorry; \"-zz\" exists only in your mind.\n"},
      {{"+x"}, 1, "", " sorry; \"+x\" exists only in your mind.\n"},
      // ... but a long option, -F or +N alone is no file name.
      {{"-F"}, 1, " please provide a filename", ""},
      {{"+9"}, 1, " please provide a filename", ""},
      {{"--"}, 1, " please provide a filename", ""},
      {{"-g", "-t4"}, 1, " please provide a filename", ""},
  };
  for (const Ending& c : cases) {
    const std::string what = describe(c.args, c.kel);
    Session s;
    run_with(s, c.args, c.kel);
    EXPECT_TRUE(s.ended()) << what;
    EXPECT_EQ(s.status(), c.status) << what;
    const std::string& out = s.device().line_output;
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << what << ": " << out;
    EXPECT_EQ(s.device().error_output, c.err) << what;
  }
}

// less's switches, each alone, before a file and after it, and a few of
// them in one argument. Alone they leave the command line as good as empty.
TEST(CommandLineTable, LessSwitchesAreOptionsWhereverTheyStand) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(200));
  Session bare;
  bare.run({});
  ASSERT_TRUE(bare.ended());
  std::vector<std::string> switches;
  for (const char letter : std::string("RrSXKiIsMmq")) {
    switches.push_back(std::string("-") + letter);
    dir.write(switches.back(), numbered_lines(30));  // a file of that name is not taken
  }
  switches.insert(switches.end(), {"-RS", "-iX", "-qsmMK"});
  for (const std::string& option : switches) {
    Session alone;
    alone.run({option});
    EXPECT_TRUE(alone.ended()) << option << ": the help screen, as without arguments";
    EXPECT_EQ(alone.status(), 0) << option;
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(alone.row(row), bare.row(row)) << option << " row " << row;

    for (const std::vector<std::string>& args : {std::vector<std::string>{option, "f.txt"},
                                                 std::vector<std::string>{"f.txt", option},
                                                 std::vector<std::string>{"+50", "f.txt", option, "-S"}}) {
      const std::string what = describe(args, nullptr);
      Session s;
      s.run(args);
      ASSERT_FALSE(s.ended()) << what << ": " << s.device().error_output;
      EXPECT_EQ(viewer.file_name, "f.txt") << what;
      EXPECT_EQ(open_file_count(), 1) << what << ": one file, no other";
      EXPECT_EQ(viewer.line_no, args[0] == "+50" ? 50 : 24) << what;
    }
  }
}

// git's habit, -FRX: F among less's letters is -F; alone -F stays kel's own.
TEST(CommandLineTable, FAmongLessSwitchesQuitsIfOneScreen) {
  const struct {
    std::vector<std::string> args;
    bool quit_if_one_screen;
    const char* file;
  } cases[] = {
      {{"-FRX", "f.txt"}, true, "f.txt"},
      {{"f.txt", "-RFX"}, true, "f.txt"},
      {{"-RX", "f.txt"}, false, "f.txt"},
      {{"-F", "f.txt"}, true, "f.txt"},
      {{"-FF"}, false, "-FF"},  // no letter of less's: a file name
  };
  for (const auto& c : cases) {
    const StartOptions options = parse_command_line({}, c.args, false);
    EXPECT_EQ(options.quit_if_one_screen, c.quit_if_one_screen) << describe(c.args, nullptr);
    EXPECT_EQ(options.file, c.file) << describe(c.args, nullptr);
  }
}

// A file with a name of less's switches, with -- or ./ before it; the PC's
// switches after a file stay file names.
TEST(CommandLineTable, AFileNamedLikeALessSwitchNeedsDashesOrADot) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(200));
  dir.write("-S", numbered_lines(60));
  dir.write("-g", numbered_lines(60));
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> names;  // the files viewed, the first one shown
  } cases[] = {
      {{"--", "-S"}, {"-S"}},
      {{"./-S"}, {"./-S"}},
      {{"-S", "./-S"}, {"./-S"}},
      {{"f.txt", "--", "-S"}, {"f.txt", "-S"}},
      {{"f.txt", "-g"}, {"f.txt", "-g"}},
      {{"f.txt", "-S", "-g"}, {"f.txt", "-g"}},
  };
  for (const auto& c : cases) {
    const std::string what = describe(c.args, nullptr);
    Session s;
    s.run(c.args);
    ASSERT_FALSE(s.ended()) << what << ": " << s.device().error_output;
    EXPECT_EQ(open_file_count(), static_cast<int>(c.names.size())) << what;
    EXPECT_EQ(viewer.file_name, c.names.front()) << what;
  }
}

// -S cuts lines that --wrap (also from KEL) would wrap, in the order given.
TEST(CommandLineTable, DashSCutsLongLinesAfterWrap) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(10));
  const struct {
    std::vector<std::string> args;
    const char* kel;
    bool wrap;
  } cases[] = {
      {{"--wrap", "f.txt"}, nullptr, true},
      {{"--wrap", "-S", "f.txt"}, nullptr, false},
      {{"f.txt", "-S"}, "--wrap", false},
      {{"-S", "--wrap", "f.txt"}, nullptr, true},
  };
  for (const auto& c : cases) {
    Session s;
    run_with(s, c.args, c.kel);
    ASSERT_FALSE(s.ended()) << describe(c.args, c.kel);
    EXPECT_EQ(viewer.wrap, c.wrap) << describe(c.args, c.kel);
  }
}

// With standard input holding the text, less's switches alone view it, as
// `command | less -R` does.
TEST(CommandLineTable, LessSwitchesAloneViewStandardInput) {
  for (const char* option : {"-R", "-S", "-iR"}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string piped = numbered_lines(60, "\n");
    ASSERT_EQ(::write(fds[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
    ::close(fds[1]);
    ScratchDir dir;
    Session s;
    s.device().input_fd = fds[0];
    s.press(kel_test::ext(platform::kScanEnd));
    s.run({option});
    ASSERT_FALSE(s.ended()) << option;
    EXPECT_TRUE(viewer.standard_input) << option;
    EXPECT_EQ(viewer.line_no, 60) << option;
    ::close(fds[0]);
  }
}

TEST(CommandLineTable, DefaultsAndArgumentsApplyInOrder) {
  ScratchDir dir;
  dir.write("f.txt", "x\r\n");
  struct Order {
    const char* kel;
    std::vector<std::string> args;
    int colour, tab;
  } cases[] = {
      {"-g", {"f.txt"}, 8, 8},
      {"-g", {"-c12", "f.txt"}, 12, 8},
      {"-c3 -t2", {"-t5", "f.txt"}, 3, 5},
      {"  -t3\t", {"f.txt"}, 7, 3},
  };
  for (const Order& c : cases) {
    setenv("KEL", c.kel, 1);
    Session s;
    s.run(c.args);
    unsetenv("KEL");
    EXPECT_FALSE(s.ended()) << c.kel;
    EXPECT_EQ(viewer.text_colour, c.colour) << c.kel;
    EXPECT_EQ(viewer.tab_width, c.tab) << c.kel;
  }
}

TEST(CommandLineTable, TheUsageNamesEveryOption) {
  const std::string usage = usage_text();
  for (const char* option : {"--help", "--version", "-F", "--quit-if-one-screen", "--plain", "--no-incsearch", "-f", "-g", "-t<n>",
                             "-c<nn>", "+N", "+/text", "--", "KEL", "less's switches", "-R, -r", "-S", "-i, -I",
                             "-X -K -s -M -m -q"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(CommandLineTable, TheHelpScreensLastPageListsTheOptions) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(50));
  Session s;
  s.press('?');
  for (int page = 1; page < help_rows() / help_page_rows() + 8; ++page) s.press(kel_test::ext(platform::kScanPgDn));
  s.run({"f.txt"});
  std::string shown;
  for (int row = 1; row <= 24; ++row) shown += s.row(row) + "\n";
  for (const char* option : {"-F  --quit-if-one-screen", "+N", "+/text", "--plain", "--help", "--version", "KEL",
                             "--mouse", "--encoding=", "--wrap", "--no-incsearch", "--keys=FILE", "--keys=less",
                             "--check", "--list-commands"})
    EXPECT_NE(shown.find(option), std::string::npos) << option << "\n" << shown;
}

TEST(CommandLineTable, AFileIsCopiedThroughWhenStandardOutputIsNotATerminal) {
  ScratchDir dir;
  const std::string text = numbered_lines(3) + "\x1B]2;title\x07\n";
  dir.write("f.txt", text);
  struct Copy {
    std::vector<std::string> args;
    int status;
    std::string copied;
  } cases[] = {
      {{"f.txt"}, 0, text},
      {{"f"}, 0, text},  // the extension search as for viewing
      {{"-g", "f.txt"}, 0, text},
      {{"missing"}, 1, ""},
      {{"f.txt", "f"}, 0, text + text},  // several files, one after the other
      {{"f.txt", "missing", "f.txt"}, 1, text + text},
  };
  for (const Copy& c : cases) {
    Session s;
    s.device().output_terminal = false;
    s.run(c.args);
    EXPECT_TRUE(s.ended()) << c.args[0];
    EXPECT_EQ(s.status(), c.status) << c.args[0];
    EXPECT_EQ(s.device().copied_output, c.copied) << c.args[0];
    EXPECT_FALSE(s.device().screen_mode) << c.args[0];
  }
}

}  // namespace
