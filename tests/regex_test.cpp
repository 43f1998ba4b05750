// Find, F3, Shift+F3 and the filter by regular expression, against grep on
// generated files: the lines each visits, in order; the prompts' questions
// and Ctrl+R; a pattern that does not compile; the inverse filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "search/search.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kPromptRow = 23;  // at 80x25
constexpr int kFirstScreenLines = 24;

// Lines "line N" and a few words each, the same every time.
std::string generated(int lines) {
  const char* words[] = {"error", "ERROR", "warn", "warning:", "id=123", "id=4567", "Needle-42", "cat",
                         "concat", "Alpha-Beta-7", "x", "tail", "!bang", "Error"};
  std::uint32_t seed = 4711;
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += "line " + std::to_string(i);
    for (int w = 0; w < 3; ++w) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 4 == 0) text += std::string(" ") + words[(seed >> 8) % (sizeof words / sizeof *words)];
      else text += " " + std::to_string((seed >> 12) % 1000);
    }
    text += "\n";
  }
  return text;
}

// The numbers of the lines that grep gives for `pattern` (-E, with `flags`).
std::vector<std::int64_t> grep_lines(const std::string& flags, const std::string& pattern, const std::string& file) {
  std::string quoted;
  for (char c : pattern) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = "grep -nE " + flags + " -e '" + quoted + "' " + file;
  std::vector<std::int64_t> lines;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) lines.push_back(std::atoll(buffer));
  pclose(out);
  return lines;
}

struct PatternCase {
  const char* pattern;
  int case_sensitive;
};
const PatternCase kPatterns[] = {
    {"error|warn", 1},         {"error", 0},          {"^line [0-9]*7 ", 1}, {"id=[0-9]{3}$", 1},
    {"\\bcat\\b", 1},          {"[A-Z][a-z]+-[0-9]+", 1}, {"[0-9]{3} [0-9]{3}", 1},
};

class Patterns : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.write("f.txt", generated(1500)); }
  ScratchDir dir;
  std::string path;
};

// The lines that F3 or Shift+F3 shows matches on, from the match shown, the
// key pressed until the match stays where it is.
std::vector<std::int64_t> lines_visited(Session& s, Key key) {
  std::vector<std::int64_t> visited{last_match.line};
  for (std::int64_t offset = -1; offset != last_match.offset;) {
    offset = last_match.offset;
    s.press(key).resume();
    if (last_match.offset != offset && last_match.line != visited.back()) visited.push_back(last_match.line);
  }
  return visited;
}

TEST_F(Patterns, F3AndShiftF3VisitTheLinesGrepGives) {
  for (const PatternCase& c : kPatterns) {
    SCOPED_TRACE(c.pattern);
    const std::vector<std::int64_t> all = grep_lines(c.case_sensitive ? "" : "-i", c.pattern, path);
    ASSERT_GT(all.size(), 5u);
    std::vector<std::int64_t> expected;
    for (std::int64_t line : all)
      if (line > kFirstScreenLines) expected.push_back(line);  // Find begins after the first screen
    Session s;
    s.press(c.case_sensitive ? ctrl('f') : 'f').type(c.pattern).press(kKeyEnter);
    s.run({"--regex", "f.txt"});
    const std::vector<std::int64_t> visited = lines_visited(s, ext(kScanF3));
    EXPECT_EQ(visited, expected);
    // Back from the last, to the top of the file.
    const std::vector<std::int64_t> back = lines_visited(s, ext(kScanShiftF3));
    EXPECT_EQ(back, std::vector<std::int64_t>(all.rbegin(), all.rend()));
  }
}

// Every line the filter shows, page by page from the top.
std::vector<std::int64_t> filtered_lines(Session& s) {
  std::vector<std::int64_t> lines;
  for (std::vector<int> page, before; page.empty() || page != before;) {
    before = page;
    page = s.shown_line_numbers();
    for (int n : page)
      if (n > 0 && (lines.empty() || n > lines.back())) lines.push_back(n);
    s.press(ext(kScanPgDn)).resume();
  }
  return lines;
}

TEST_F(Patterns, TheFilterAndTheInverseFilterShowTheLinesGrepGives) {
  for (const PatternCase& c : kPatterns) {
    for (const bool inverse : {false, true}) {
      SCOPED_TRACE(std::string(c.pattern) + (inverse ? ", inverse" : ""));
      const std::string flags = std::string(c.case_sensitive ? "" : "-i") + (inverse ? " -v" : "");
      const std::vector<std::int64_t> expected = grep_lines(flags, c.pattern, path);
      Session s;
      s.press('&');
      if (c.case_sensitive) s.press(ctrl('f'));
      s.type(std::string(inverse ? "!" : "") + c.pattern).press(kKeyEnter);
      s.run({"--regex", "f.txt"});
      EXPECT_EQ(s.trimmed(25).find(std::string("&") + (inverse ? "!" : "")) != std::string::npos, true);
      EXPECT_EQ(filtered_lines(s), expected);
      // End: the last lines shown are grep's last.
      s.press(ext(kScanEnd)).resume();
      std::vector<int> shown = s.shown_line_numbers();
      std::erase(shown, 0);  // rows below the last line shown
      ASSERT_GE(expected.size(), shown.size());
      EXPECT_EQ(std::vector<std::int64_t>(shown.begin(), shown.end()),
                std::vector<std::int64_t>(expected.end() - static_cast<std::ptrdiff_t>(shown.size()), expected.end()));
    }
  }
}

// Under the inverse filter, Find and F3 go among the lines without a match.
TEST_F(Patterns, FindAndF3GoAmongTheLinesOfTheInverseFilter) {
  const std::vector<std::int64_t> without = grep_lines("-v", "error|warn|cat", path);
  const std::vector<std::int64_t> found = grep_lines("", "id=[0-9]+", path);
  std::vector<std::int64_t> expected;
  for (std::int64_t line : found)
    if (std::binary_search(without.begin(), without.end(), line)) expected.push_back(line);
  // The Find begins after the last line of the filter's first screen.
  std::vector<int> first_screen;
  {
    Session top;
    top.press('&').press(ctrl('f')).type("!error|warn|cat").press(kKeyEnter);
    top.run({"--regex", "f.txt"});
    first_screen = top.shown_line_numbers();
  }
  std::erase_if(expected, [&](std::int64_t line) { return line <= first_screen.back(); });
  ASSERT_GT(expected.size(), 5u);
  Session s;
  s.press('&').press(ctrl('f')).type("!error|warn|cat").press(kKeyEnter);
  s.press(ctrl('f')).type("id=[0-9]+").press(kKeyEnter);
  s.run({"--regex", "f.txt"});
  const std::vector<std::int64_t> visited = lines_visited(s, ext(kScanF3));
  EXPECT_EQ(visited, expected);
}

TEST_F(Patterns, AnInverseFilterOfNothingShowsEveryLineAndAnEscapedBangIsText) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string text;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"'!' alone", {}, "!", grep_lines("", "^", path)},
      {"'\\!' a text with a '!' first", {}, "\\!bang", grep_lines("", "!bang", path)},
      {"'\\!' in a pattern is '!'", {"--regex"}, "\\!ba.g", grep_lines("", "!ba.g", path)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.press('&').type(c.text).press(kKeyEnter);
    std::vector<std::string> args = c.args;
    args.push_back("f.txt");
    s.run(args);
    EXPECT_EQ(filtered_lines(s), c.expected);
  }
}

TEST_F(Patterns, CtrlRSwitchesEachPromptsQuestion) {
  struct Case {
    std::vector<Key> keys;
    const char* question;
  } cases[] = {
      {{{'f', 0}}, " case-insensitive Find: "},
      {{{'f', 0}, {ctrl('r'), 0}}, " case-insensitive regex Find: "},
      {{{'/', 0}, {ctrl('r'), 0}}, " case-insensitive regex Find: "},
      {{{ctrl('s'), 0}, {ctrl('r'), 0}}, " case-insensitive regex Find: "},
      {{{ctrl('f'), 0}, {ctrl('r'), 0}}, " case-sensitive regex Find: "},
      {{{ctrl('f'), 0}, {ctrl('r'), 0}, {ctrl('r'), 0}}, " case-sensitive Find: "},
      {{{'&', 0}, {ctrl('r'), 0}}, " regex filter: "},
      {{{'&', 0}, {ctrl('r'), 0}, {ctrl('f'), 0}}, " case-sensitive regex filter: "},
  };
  for (const bool incremental : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.question) + (incremental ? "" : " --no-incsearch"));
      Session s;
      for (const Key& key : c.keys) s.press(key);
      std::vector<std::string> args{"f.txt"};
      if (!incremental) args.insert(args.begin(), "--no-incsearch");
      s.run(args);
      EXPECT_EQ(s.row(kPromptRow).substr(4, std::string(c.question).size()), c.question);
    }
  }
}

TEST_F(Patterns, APatternThatIsNoneSaysWhyAndTheViewStays) {
  for (const bool incremental : {true, false}) {
    for (const char* prompt : {"f", "&"}) {
      SCOPED_TRACE(std::string(prompt) + (incremental ? "" : " --no-incsearch"));
      std::vector<std::string> args{"--regex", "f.txt"};
      if (!incremental) args.insert(args.begin(), "--no-incsearch");
      {
        Session s;
        s.press(prompt[0]).type("line 3(0").press(kKeyEnter);
        s.run(args);
        // The prompt is still open, with the text and the engine's reason.
        EXPECT_NE(s.row(kPromptRow).find("line 3(0"), std::string::npos);
        EXPECT_NE(s.row(kPromptRow).find("missing ):"), std::string::npos);
        EXPECT_EQ(s.shown_line_numbers().front(), 1);
        EXPECT_FALSE(viewer.filter.on);
      }
      // Mended at the prompt, it searches.
      Session mended;
      mended.press(prompt[0]).type("line 3(0").press(kKeyEnter).press(')').press(kKeyEnter);
      mended.run(args);
      if (prompt[0] == 'f') {
        EXPECT_EQ(last_match.line, 30);
      } else {
        EXPECT_TRUE(viewer.filter.on);
        EXPECT_EQ(mended.shown_line_numbers().front(), 30);
      }
    }
  }
}

TEST_F(Patterns, TheModeComesBackWithTheTextFromTheHistory) {
  Session s;
  s.press('f').type("id=[0-9]{4}").press(kKeyEnter);  // in pattern mode, from --regex
  s.press('f').press(ctrl('r')).press(ext(kScanUp));   // a text, then Up
  s.run({"--regex", "f.txt"});
  const std::string question = " case-insensitive regex Find: ";
  EXPECT_EQ(s.row(kPromptRow).substr(4, question.size()), question);
  EXPECT_NE(s.row(kPromptRow).find("id=[0-9]{4}"), std::string::npos);
  std::ifstream file(s.state_home() + "/kel/history");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\nfind regex id=[0-9]{4}\n"), std::string::npos) << text.str();
}

// After a Find by pattern every match on the screen is lit: the spans the
// engine gives, of whatever length, not the pattern's own length.
TEST(PatternHighlight, EveryMatchOnTheScreenIsLitAsLongAsItIs) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + " id=7 and id=88 or id=\n";
  dir.write("f.txt", text);
  Session s;
  s.press('f').type("id=[0-9]+").press(kKeyEnter);
  s.run({"--regex", "f.txt"});
  ASSERT_EQ(last_match.line, 25);
  constexpr std::uint8_t kFindColour = 0x02;  // green on black
  for (int row = 1; row <= kFirstScreenLines; ++row) {
    int lit = 0;
    for (int column = 1; column <= 80; ++column) lit += s.attr(column, row) == kFindColour ? 1 : 0;
    EXPECT_EQ(lit, 9) << "row " << row << ": " << s.row(row);
  }
}

TEST_F(Patterns, StartingTextFollowsTheMode) {
  Session s;
  s.run({"--regex", "+/needle-[0-9]+", "f.txt"});
  EXPECT_EQ(last_match.line, grep_lines("-i", "needle-[0-9]+", path).front());
}

}  // namespace
