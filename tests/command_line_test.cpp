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

constexpr int kViewing = -1;  // the run goes on viewing

struct Case {
  std::vector<std::string> args;
  int status;               // kViewing, or the exit status
  std::string said;         // the start of what standard output (or, for status 2, standard error) got
  std::int64_t line_no = 0; // when viewing and not 0: the bottom line
  const char* kel = nullptr;  // the KEL variable, when set
};

void run_case(const Case& c, const std::string& what) {
  if (c.kel != nullptr) setenv("KEL", c.kel, 1);
  Session s;
  s.run(c.args);
  unsetenv("KEL");
  if (c.status == kViewing) {
    EXPECT_FALSE(s.ended()) << what << ": " << s.device().line_output << s.device().error_output;
    if (c.line_no != 0) {
      EXPECT_EQ(viewer.line_no, c.line_no) << what;
    }
    return;
  }
  EXPECT_TRUE(s.ended()) << what;
  EXPECT_EQ(s.status(), c.status) << what;
  const std::string& said = c.status == 2 ? s.device().error_output : s.device().line_output;
  EXPECT_EQ(said.substr(0, c.said.size()), c.said) << what << ": " << said;
}

std::string describe(const Case& c) {
  std::string text = c.kel != nullptr ? std::string("KEL=") + c.kel + " kel" : "kel";
  for (const std::string& arg : c.args) text += " " + arg;
  return text;
}

TEST(CommandLineTable, EachArgumentVectorGivesItsOutcomeAndStatus) {
  ScratchDir dir;
  dir.write("f.txt", numbered_lines(200));
  dir.write("-g", numbered_lines(30));
  dir.write("+9", numbered_lines(30));
  dir.write("short.txt", numbered_lines(5));
  const Case cases[] = {
      // The options of a pager.
      {{"--help"}, 0, "usage: kel [options] [file]"},
      {{"--help", "f.txt"}, 0, "usage: kel [options] [file]"},
      {{"--version"}, 0, "kel version 2.0"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--bogus", "f.txt"}, 2, "unknown option --bogus"},
      {{"-g", "--help=x", "f.txt"}, 2, "unknown option --help=x"},
      {{"--plain", "f.txt"}, kViewing, "", 24},
      {{"--no-incsearch", "f.txt"}, kViewing, "", 24},
      {{"+100", "f.txt"}, kViewing, "", 100},
      {{"+5", "f.txt"}, kViewing, "", 24},
      {{"+/LINE 150", "f.txt"}, kViewing, "", 161},  // line 150 on Find's row
      {{"+/no such text", "f.txt"}, kViewing, "", 24},
      {{"-F", "f.txt"}, kViewing, "", 24},
      {{"--quit-if-one-screen", "short.txt"}, 0, ""},  // fits the screen: shown and ended
      {{"-F", "--", "-g"}, kViewing, "", 24},
      // The rule of a lone argument: the file's name, even with a '-' ...
      {{"-g"}, kViewing, "", 24},
      {{"-zz"}, 1, " sorry; \"-zz\" exists only in your mind."},
      // ... but not a long option, -F, +N or '-'.
      {{"-F"}, 1, " please provide a filename"},
      {{"+9"}, 1, " please provide a filename"},
      {{"+x"}, 1, " sorry; \"+x\" exists only in your mind."},
      // -- ends the options; the next argument is the file, whatever it begins with.
      {{"--", "-g"}, kViewing, "", 24},
      {{"-c5", "--", "+9"}, kViewing, "", 24},
      {{"--"}, 1, " please provide a filename"},
      {{"-g", "-t4"}, 1, " please provide a filename"},
      {{"f.txt", "--bogus"}, kViewing, "", 24},  // after the first file every argument is a file: this one is skipped
      // Default options from KEL, always options.
      {{"f.txt"}, kViewing, "", 100, "+100"},
      {{"f.txt"}, 2, "unknown option --nope", 0, "-g --nope"},
      {{"f.txt"}, kViewing, "", 24, "f.txt -g"},
      {{"+50", "f.txt"}, kViewing, "", 50, "+100"},  // the command line comes after the defaults
  };
  for (const Case& c : cases) run_case(c, describe(c));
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
