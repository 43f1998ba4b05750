// F3 and Shift+F3 on text with escapes and overstrike (manual pages, coloured
// output) visit the matches that grep finds in the same text with the escapes
// and overstrike taken out, one after the other both ways, as on plain text;
// the filter shows the lines that hold them and the highlight lights them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/bytescan.h"
#include "platform/screen.h"
#include "search/search.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr std::uint8_t kMatchAttr = 0x02;  // green on black

// The sizes of terminal walked in, rows and columns.
struct Size {
  int rows, columns;
};
constexpr Size kSizes[] = {{25, 80}, {40, 120}};

// What a command writes on its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The line of each match that `grep -o` finds of `regex` (`grep -oi` unless
// case-sensitive) in `file` once sed has taken out its SGR sequences, the
// erase to the end of the line that grep writes after them, and overstrike.
std::vector<std::int64_t> grep_lines(const std::string& file, const std::string& regex, bool case_sensitive) {
  const std::string command = "LC_ALL=C.UTF-8 sed -e 's/\\x1b\\[[0-9;]*[mK]//g' -e 's/.\\x08//g' '" + file +
                              "' | LC_ALL=C.UTF-8 grep -no" + (case_sensitive ? "" : "i") + " -e '" + regex +
                              "' | cut -d: -f1";
  std::vector<std::int64_t> lines;
  const std::string out = output_of(command);
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(std::stoll(out.substr(at, end - at)));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// The ways text is styled: as nroff overstrikes it (bold c BS c, underline
// _ BS c), as SGR sequences around a word or around each character, and as
// grep --color writes a match.
enum class Style { plain, bold, underline, bold_twice, sgr_word, sgr_chars, grep_colour, count };

// One UTF-8 character of `word` from `at`: its bytes.
std::size_t character_length(const std::string& word, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(word[at]);
  return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

std::string styled(const std::string& word, Style style) {
  std::string out;
  auto each = [&](auto&& make) {
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t n = character_length(word, at);
      make(word.substr(at, n));
      at += n;
    }
  };
  switch (style) {
    case Style::plain: return word;
    case Style::bold: each([&](const std::string& c) { out += c + "\b" + c; }); return out;
    case Style::bold_twice: each([&](const std::string& c) { out += c + "\b" + c + "\b" + c; }); return out;
    case Style::underline: each([&](const std::string& c) { out += "_\b" + c; }); return out;
    case Style::sgr_word: return "\x1B[1;32m" + word + "\x1B[0m";
    case Style::sgr_chars: each([&](const std::string& c) { out += "\x1B[1m" + c + "\x1B[22m"; }); return out;
    case Style::grep_colour: return "\x1B[01;31m\x1B[K" + word + "\x1B[m\x1B[K";
    case Style::count: break;
  }
  return word;
}

// A text of some 600 KiB in `styles`: lines of words, now and then one of
// the forms of "readline" (and a few near misses), some of them across the
// ends of the blocks that Find and Shift+F3 read, and a few lines with three
// of them. The first 30 lines hold none.
std::string styled_text(const std::vector<Style>& styles, bool utf8_words) {
  std::mt19937 random(21);
  std::vector<std::string> words = {"the", "shell", "reads", "line", "editing", "command", "history", "read", "lines"};
  if (utf8_words) words.insert(words.end(), {"na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE2\x80\x90opt"});
  const std::vector<std::string> targets = {"readline", "Readline", "READLINE", "ReadLine", "readmine", "readlines"};
  auto style = [&] { return styles[random() % styles.size()]; };
  std::string text;
  std::int64_t next_boundary = kScanBlockBytes;
  for (int line = 1; text.size() < 600 * 1024; ++line) {
    std::string row;
    if (line > 30 && static_cast<std::int64_t>(text.size()) > next_boundary - 400) {
      // A match that runs over the end of a block, on a row of its own.
      while (static_cast<std::int64_t>(text.size()) < next_boundary - 40) text += std::string(30, ' ') + "\n";
      row.assign(static_cast<std::size_t>(next_boundary - 3 - static_cast<std::int64_t>(text.size())), ' ');
      row += styled(targets[random() % targets.size()], style()) + " after";
      next_boundary += kScanBlockBytes;
    } else if (line % 397 == 0) {
      // Two on one line, the second just after the first.
      row = styled("Readline", style()) + styled("readline", style()) + " and " + styled("READLINE", style());
    } else {
      const int count = 3 + static_cast<int>(random() % 8);
      for (int k = 0; k < count; ++k) {
        const bool target = line > 30 && random() % 250 == 0;
        row += (k ? " " : "") + styled(target ? targets[random() % targets.size()] : words[random() % words.size()], style());
      }
    }
    text += row + "\n";
  }
  return text;
}

// Gives whether the highlight lights exactly the cells of every match of
// `pattern` (ASCII, '?' any one character) that each text row shows.
::testing::AssertionResult highlight_agrees(const std::string& pattern, bool case_sensitive) {
  auto fold = [case_sensitive](char32_t c) {
    return !case_sensitive && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  };
  for (int row = 1; row < screen().rows; ++row) {
    struct Char {
      char32_t c;
      int column, width;
    };
    std::vector<Char> chars;
    for (int column = 1; column <= screen().columns; ++column) {
      const Cell& cell = screen().at(column, row);
      if (cell.part == CellPart::wide_second) continue;
      chars.push_back({fold(cell.uc != 0 ? cell.uc : cell.ch), column, cell.part == CellPart::wide_first ? 2 : 1});
    }
    std::vector<bool> lit(static_cast<std::size_t>(screen().columns) + 1, false);
    for (std::size_t i = 0; i + pattern.size() <= chars.size(); ++i) {
      std::size_t k = 0;
      while (k < pattern.size() && (pattern[k] == '?' || fold(static_cast<unsigned char>(pattern[k])) == chars[i + k].c)) ++k;
      if (k < pattern.size()) continue;
      const Char& last = chars[i + k - 1];
      for (int column = chars[i].column; column < last.column + last.width; ++column) lit[column] = true;
    }
    for (int column = 1; column <= screen().columns; ++column)
      if ((screen().at(column, row).attr == kMatchAttr) != lit[column])
        return ::testing::AssertionFailure() << "row " << row << " column " << column << ": " << row_text(row);
  }
  return ::testing::AssertionSuccess();
}

// The lines of the matches shown by a Find from the first screen and then by
// F3 pressed `forward` times, then by Shift+F3 pressed `back` times; the
// highlight is checked after each.
struct Walk {
  std::vector<std::int64_t> forward, back;
};
Walk walk(const std::string& file, Size size, const std::string& pattern, bool case_sensitive, bool filter,
          std::size_t forward, std::size_t back) {
  Session s;
  s.device().rows = size.rows;
  s.device().columns = size.columns;
  if (filter) {
    s.press('&');
    if (case_sensitive) s.press(ctrl('f'));
    s.type(pattern).press(kKeyEnter);
  }
  s.press(case_sensitive ? ctrl('f') : 'f').type(pattern).press(kKeyEnter);
  s.run({"--encoding=utf-8", file});
  Walk w;
  EXPECT_TRUE(highlight_agrees(pattern, case_sensitive));
  w.forward.push_back(last_match.line);
  for (std::size_t k = 0; k < forward + back; ++k) {
    s.press(ext(k < forward ? kScanF3 : kScanShiftF3)).resume();
    (k < forward ? w.forward : w.back).push_back(last_match.line);
    EXPECT_TRUE(highlight_agrees(pattern, case_sensitive)) << "after key " << k + 1;
  }
  return w;
}

// What the walk should give for the matches grep finds on `lines` (one entry
// a match): forward from the first after line `after`, past the last (where
// F3 finds none and the view stays), then back to the first and past it.
Walk expected_walk(const std::vector<std::int64_t>& lines, std::int64_t after) {
  Walk w;
  std::size_t first = 0;
  while (first < lines.size() && lines[first] <= after) ++first;
  w.forward.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  if (w.forward.empty()) return w;
  w.forward.push_back(lines.back());
  w.back.assign(lines.rbegin() + 1, lines.rend());
  w.back.push_back(lines.front());
  return w;
}

// The patterns walked in each text, with grep's regular expression for each.
struct Pattern {
  const char* text;
  const char* regex;
  bool case_sensitive;
};
constexpr Pattern kPatterns[] = {
    {"readline", "readline", false},
    {"READLINE", "READLINE", true},
    {"read?ine", "read.ine", false},
};

// Walks each pattern through `file`, with and without the filter on the
// same text, at each size, and compares the lines visited with grep's.
void expect_walks_as_grep(const std::string& file) {
  for (const Pattern& p : kPatterns) {
    const std::vector<std::int64_t> lines = grep_lines(file, p.regex, p.case_sensitive);
    ASSERT_GT(lines.size(), 10u) << p.text;
    std::vector<std::int64_t> held = lines;  // the lines that hold a match, each once
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (const Size size : kSizes) {
      for (const bool filter : {false, true}) {
        SCOPED_TRACE(std::string(p.text) + (filter ? " with the filter on" : "") + " at " +
                     std::to_string(size.columns) + "x" + std::to_string(size.rows));
        // Find begins below the first screen: its lines, or the filter's first ones.
        const std::size_t text_rows = static_cast<std::size_t>(size.rows - 1);
        if (filter && held.size() <= text_rows) continue;
        const Walk expected = expected_walk(lines, filter ? held[text_rows - 1] : static_cast<std::int64_t>(text_rows));
        ASSERT_FALSE(expected.forward.empty());
        const Walk got =
            walk(file, size, p.text, p.case_sensitive, filter, expected.forward.size() - 1, expected.back.size());
        EXPECT_EQ(got.forward, expected.forward);
        EXPECT_EQ(got.back, expected.back);
      }
    }
  }
}

// A text in some of the styles, with or without characters beyond ASCII.
struct StyledCase {
  const char* name;
  std::vector<Style> styles;
  bool utf8_words;
};

void PrintTo(const StyledCase& c, std::ostream* out) { *out << c.name; }

class MatchesInStyledText : public ::testing::TestWithParam<StyledCase> {};

TEST_P(MatchesInStyledText, F3AndShiftF3VisitTheLinesGrepFinds) {
  ScratchDir dir;
  dir.write("page.txt", styled_text(GetParam().styles, GetParam().utf8_words));
  expect_walks_as_grep((dir.path() / "page.txt").string());
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MatchesInStyledText,
    ::testing::Values(
        StyledCase{"OverstrikeAsManWritesIt", {Style::plain, Style::bold, Style::underline, Style::bold_twice}, false},
        StyledCase{"SgrColours", {Style::plain, Style::sgr_word, Style::sgr_chars, Style::grep_colour}, false},
        StyledCase{"EveryStyleWithCharactersBeyondAscii",
                   {Style::plain, Style::bold, Style::underline, Style::sgr_chars, Style::grep_colour, Style::bold_twice,
                    Style::sgr_word},
                   true}),
    [](const ::testing::TestParamInfo<StyledCase>& info) { return std::string(info.param.name); });

// A manual page as man writes it for a pager, where one is installed.
TEST(MatchesThroughEscapes, F3AndShiftF3VisitTheLinesGrepFindsInAManualPage) {
  ScratchDir dir;
  const std::string page = (dir.path() / "bash.man").string();
  output_of("MANWIDTH=72 MAN_KEEP_FORMATTING=1 MANPAGER=cat PAGER=cat LC_ALL=C.UTF-8 man bash > '" + page +
            "' 2>/dev/null");
  if (dir.read("bash.man").find('\b') == std::string::npos) GTEST_SKIP() << "no manual page of bash";
  expect_walks_as_grep(page);
}

}  // namespace
