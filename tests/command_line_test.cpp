// The command line as a table: argument vectors (and default options from
// KEL) and what each gives: viewing, or an end with its output and status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/state.h"
#include "platform/keys.h"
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
                             "-c<nn>", "+N", "+/text", "--", "KEL"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(CommandLineTable, TheHelpScreensThirdPageListsTheOptions) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(50));
  Session s;
  s.press('?').press(kel_test::ext(platform::kScanPgDn)).press(kel_test::ext(platform::kScanPgDn)).run({"f.txt"});
  std::string shown;
  for (int row = 1; row <= 24; ++row) shown += s.row(row) + "\n";
  for (const char* option : {"-F  --quit-if-one-screen", "+N", "+/text", "--plain", "--help", "--version", "KEL",
                             "--mouse", "--encoding=", "--wrap", "--no-incsearch"})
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
