// Long random sequences of every movement command, driven through the real
// start-up and command loop on the headless device, with every row, line_no
// and file_pos checked after every command against PagerModel: at 80x25, and
// at 41x12 and 132x43, and at random sizes with changes of size at random moments (while the command
// loop waits, at a scan's first test for a key, or in the middle of a loop). The fixtures
// come from a fixed list of seeds; KEL_FUZZ_COMMANDS=n sets how many commands
// each fixture gets (the default keeps the whole run to a few seconds), and
// KEL_FUZZ_SEED=k adds k to every seed for a run over other files and keys.
// The wrapped view runs at three sizes against WrappedModel, its moves and
// the filter switched on and off among them.
// The commands include the line filter (&), under which the model is the
// same model over the lines that hold its text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "pager_model.h"
#include "wrapped_model.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::PagerModel;
using kel_test::ScratchDir;
using kel_test::Session;
using kel_test::WrappedModel;
using namespace platform;

namespace {

constexpr int kDefaultCommands = 1000;
constexpr int kStopperKey = 'j';  // a key that stops a loop, or else pages one line
constexpr int kHistoryShown = 12;

using kel_test::ctrl;

int environment_number(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atoi(value);
}

int commands_per_fixture() {
  const int n = environment_number("KEL_FUZZ_COMMANDS");
  return n > 0 ? n : kDefaultCommands;
}

using Rng = std::mt19937;

int pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

// ---- Fixtures.

std::string word(Rng& rng) {
  static const char* const kWords[] = {"the", "pager", "Line", "of", "TEXT", "kel", "moves", "back",
                                       "a", "window", "Find", "me", "zebra", "42", "x", "quite"};
  return kWords[pick(rng, 16)];
}

// `count` lines of words, each of up to `max_words`, ended by `eol()`.
std::string text_lines(Rng& rng, int count, int max_words, const std::function<std::string()>& eol) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int words = pick(rng, max_words + 1);
    for (int w = 0; w < words; ++w) text += (w ? " " : "") + word(rng);
    text += eol();
  }
  return text;
}

// A line of `length` bytes of letters, with a tab now and then when `tabs`.
std::string long_line(Rng& rng, int length, bool tabs) {
  std::string line;
  while (static_cast<int>(line.size()) < length)
    line.push_back(tabs && pick(rng, 30) == 0 ? '\t' : static_cast<char>('a' + pick(rng, 26)));
  return line;
}

struct Fixture {
  const char* name;
  unsigned seed;
  std::function<std::string(Rng&)> make;
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> list = {
      {"CR LF", 11, [](Rng& r) { return text_lines(r, 300, 12, [] { return "\r\n"; }); }},
      {"LF", 12, [](Rng& r) { return text_lines(r, 300, 12, [] { return "\n"; }); }},
      {"mixed line ends and lone CRs", 13,
       [](Rng& r) {
         return text_lines(r, 200, 10, [&r] { return pick(r, 3) == 0 ? "\n" : pick(r, 4) == 0 ? "\rx\r\n" : "\r\n"; });
       }},
      {"no final LF", 14, [](Rng& r) { return text_lines(r, 80, 8, [] { return "\r\n"; }) + "the unterminated end"; }},
      {"empty", 15, [](Rng&) { return std::string(); }},
      {"one line", 16, [](Rng&) { return std::string("just one line, Find me\r\n"); }},
      {"no complete line", 17, [](Rng&) { return std::string("no line feed at all"); }},
      {"exactly 24 lines", 18, [](Rng& r) { return text_lines(r, 24, 8, [] { return "\r\n"; }); }},
      {"25 lines", 19, [](Rng& r) { return text_lines(r, 25, 8, [] { return "\n"; }); }},
      {"lines of 505 to 525 bytes", 20,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 120; ++i)
           text += (pick(r, 3) ? long_line(r, 505 + pick(r, 21), pick(r, 2) == 0) : word(r)) + "\r\n";
         return text;
       }},
      {"lines of 2000 bytes and more", 21,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 60; ++i)
           text += (pick(r, 3) == 0 ? long_line(r, 2000 + pick(r, 4000), pick(r, 2) == 0) : word(r) + " " + word(r)) + "\n";
         return text;
       }},
      {"tabs everywhere", 22,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 150; ++i) {
           for (int w = pick(r, 8); w > 0; --w) text += std::string(1 + pick(r, 3), '\t') + word(r);
           text += "\r\n";
         }
         return text;
       }},
      {"every byte value", 23,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 150; ++i) {
           for (int n = pick(r, 60); n > 0; --n) {
             char c = static_cast<char>(pick(r, 256));
             text.push_back(c == '\n' ? '\xFF' : c);
           }
           text += pick(r, 2) ? "\r\n" : "\n";
         }
         return text;
       }},
      {"form feeds", 24,
       [](Rng& r) {
         return text_lines(r, 150, 6, [&r] { return pick(r, 5) == 0 ? "\r\n\f" : pick(r, 9) == 0 ? " \f x\r\n" : "\r\n"; });
       }},
      {"first byte LF", 25, [](Rng& r) { return "\n\n" + text_lines(r, 100, 8, [] { return "\n"; }); }},
      {"random binary", 26,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 30000; ++i) text.push_back(static_cast<char>(pick(r, 40) == 0 ? '\n' : pick(r, 256)));
         return text;
       }},
      {"a line of 70000 bytes among short ones", 27,
       [](Rng& r) {
         return text_lines(r, 40, 8, [] { return "\r\n"; }) + long_line(r, 70000, true) + "\r\n" +
                text_lines(r, 40, 8, [] { return "\r\n"; });
       }},
      {"lines of a few KiB, the last unterminated", 28,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 50; ++i)
           text += (pick(r, 2) == 0 ? long_line(r, 1000 + pick(r, 5000), pick(r, 2) == 0) : word(r) + "\t" + word(r)) + "\r\n";
         return text + long_line(r, 3000, true);
       }},
      {"long lines of every byte value", 29,
       [](Rng& r) {
         std::string text;
         for (int i = 0; i < 60; ++i) {
           for (int n = pick(r, 3) == 0 ? 600 + pick(r, 3000) : pick(r, 60); n > 0; --n) {
             char c = static_cast<char>(pick(r, 256));
             text.push_back(c == '\n' || (c == '\0' && pick(r, 8) != 0) ? 'x' : c);
           }
           text += pick(r, 2) ? "\r\n" : "\n";
         }
         return text;
       }},
      {"one unterminated line of 70000 bytes", 30, [](Rng& r) { return long_line(r, 70000, true); }},
  };
  return list;
}

// ---- Commands: each scripts its keys into the session and applies the same
// command to the model, and gives a short description for failure reports.

// A pattern taken from the file at a random place (with wildcards and case
// changes now and then), or one the file may not hold.
std::string find_pattern(Rng& rng, const std::string& file, bool case_sensitive) {
  if (pick(rng, 15) == 0) return "";
  if (file.empty() || pick(rng, 6) == 0) return "zq" + word(rng);
  const std::size_t at = static_cast<std::size_t>(pick(rng, static_cast<int>(file.size())));
  std::string pattern = file.substr(at, 1 + pick(rng, 7));
  for (char& c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 247 || pick(rng, 8) == 0) c = '?';  // the line editor types 32..247 only
    if (!case_sensitive && pick(rng, 3) == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return pattern;
}

std::string goto_entry(Rng& rng, std::int64_t lines) {
  switch (pick(rng, 8)) {
    case 0: return "";
    case 1: return "x";
    case 2: return "0";
    case 3: return "99999999999";
    case 4: return " +" + std::to_string(pick(rng, 40)) + "abc";
    default: return std::to_string(pick(rng, static_cast<int>(lines) + 45) - 5);
  }
}

std::string tab_entry(Rng& rng, int current) {
  static const char* const kEntries[] = {"0", "-2", "", "x", "1", "2", "3", "4", "8", "12", "13", "100000"};
  return pick(rng, 10) == 0 ? std::to_string(current) : kEntries[pick(rng, 12)];
}

// A key that stops the loop after `polls` tests, or none (-1): the loop then
// runs to its end and the key, if any, is read as a command.
int stopper(Rng& rng) { return pick(rng, 3) == 0 ? -1 : pick(rng, 40); }

// A change of size to come with the next command, if any.
struct Resizing {
  bool wanted = false;
  int rows = 25, columns = 80;
  bool queued = false;
};

// Scripts the change of size of `r`, if wanted and not yet scripted, after the
// keys so far: inside a loop after a random number of tests for a key, else
// at the first test (a scan's) or, when nothing tests, while the loop waits.
void queue_resize(Rng& rng, Session& s, PagerModel& m, Resizing& r, bool in_loop) {
  if (!r.wanted || r.queued) return;
  r.queued = true;
  const int polls = in_loop ? pick(rng, 40) : 0;
  s.device().add_resize_after_polls(r.rows, r.columns, polls);
  m.resize_after(polls, r.rows, r.columns);
}

std::string step(Rng& rng, Session& s, PagerModel& m, std::int64_t lines, Resizing& resizing) {
  auto with_stopper = [&](int polls, bool in_loop = false) {
    // A scan stopped by a key at its first test is not also resized: the
    // model knows where a scan tests for the first key, not for the second.
    if (!in_loop && polls >= 0 && resizing.wanted) {
      resizing.wanted = false;
      m.cancel_resize();
    }
    queue_resize(rng, s, m, resizing, in_loop);
    if (polls >= 0) s.press_after_polls(kStopperKey, polls);
    m.stopper_after(polls);
    return polls < 0 ? std::string() : " stopped after " + std::to_string(polls) + " polls";
  };
  const int choice = pick(rng, 40);
  switch (choice) {
    case 0: case 1: case 2: {
      static const Key kKeys[] = {{' ', 0}, {'n', 0}, {'N', 0}, ext(kScanPgDn)};
      s.press(kKeys[pick(rng, 4)]);
      m.page_forward(m.page());
      return "page forward";
    }
    case 3: {
      s.press(pick(rng, 2) ? ext(kScanAltDown) : ext(kScanAltJ));
      m.page_forward(7);
      return "alt down";
    }
    case 4: case 5: case 6: {
      s.press(pick(rng, 2) ? Key{'j', 0} : ext(kScanDown));
      m.line_forward();
      return "line forward";
    }
    case 7: case 8: case 9: {
      s.press(pick(rng, 2) ? Key{'k', 0} : ext(kScanUp));
      m.scroll_back(1);
      return "line back";
    }
    case 10: case 11: {
      s.press(pick(rng, 2) ? Key{'u', 0} : ext(kScanPgUp));
      m.scroll_back(m.page());
      return "page back";
    }
    case 12: {
      s.press(pick(rng, 2) ? ext(kScanAltUp) : ext(kScanAltK));
      m.scroll_back(7);
      return "alt up";
    }
    case 13: {
      s.press('b');
      m.page_back();
      return "fast page back";
    }
    case 14: {
      static const int kScans[] = {kScanAltPgUp, kScanAltU, kScanAltB};
      s.press(ext(kScans[pick(rng, 3)]));
      m.back_by_pages();
      return "alt page up";
    }
    case 15: {
      s.press(pick(rng, 2) ? ext(kScanAltPgDn) : ext(kScanAltN));
      m.forward_by_pages();
      return "alt page down";
    }
    case 16: case 17: {
      const std::string entry = goto_entry(rng, lines);
      const bool escape = pick(rng, 10) == 0;
      s.press('g').type(entry).press(escape ? kKeyEsc : kKeyEnter);
      m.goto_command(entry, escape);
      return "goto '" + entry + "'" + (escape ? " ESC" : "");
    }
    case 18: {
      s.press(ext(kScanEnd));
      std::string how = with_stopper(pick(rng, 6) == 0 ? 0 : -1);
      m.go_to_end();
      return "end" + how;
    }
    case 19: {
      s.press(ext(kScanHome));
      m.go(';');
      return "home";
    }
    case 20: case 21: {
      const char key = pick(rng, 4) == 0 ? '-' : static_cast<char>('0' + pick(rng, 10));
      s.press(key);
      m.go_bookmark(key);
      return std::string("bookmark ") + key;
    }
    case 22: {
      const int what = pick(rng, 5);
      const char digit = static_cast<char>('0' + pick(rng, 10));
      s.press('m');
      if (what == 0) s.press('x');
      else if (what == 1) s.press(ext(kScanDown));
      else s.press(digit), m.set_bookmark(digit);
      return what < 2 ? "set bookmark cancelled" : std::string("set bookmark ") + digit;
    }
    case 23: {
      const int what = pick(rng, 4);
      const char digit = static_cast<char>('0' + pick(rng, 10));
      s.press('t');
      if (what == 0) s.press(kKeyEsc);
      else if (what == 1) s.press(ext(kScanUp));
      else s.press(digit), m.go_bookmark(digit);
      return what < 2 ? "bookmark list closed" : std::string("bookmark list ") + digit;
    }
    case 24: case 25: case 26: {
      const bool case_sensitive = pick(rng, 3) == 0;
      static const int kKeys[] = {'f', 'F', '/', ctrl('s')};
      const std::string pattern = find_pattern(rng, m.file(), case_sensitive);
      const bool escape = pick(rng, 12) == 0;
      // Home and Ctrl+End empty the offered text, then the pattern is typed.
      s.press(case_sensitive ? ctrl('f') : kKeys[pick(rng, 4)]).press(ext(kScanHome)).press(ext(kScanCtrlEnd));
      s.type(pattern);
      s.press(escape ? kKeyEsc : kKeyEnter);
      const std::string how = escape ? " ESC" : with_stopper(pick(rng, 10) == 0 ? 0 : -1);
      m.find(pattern, case_sensitive, escape);
      return std::string(case_sensitive ? "case-sensitive " : "") + "find '" + pattern + "'" + how;
    }
    case 27: case 28: {
      static const Key kKeys[] = {{'h', 0}, {'l', 0}, ext(kScanLeft), ext(kScanRight), ext(kScanAltLeft),
                                  ext(kScanAltH), ext(kScanAltRight), ext(kScanAltL), ext(kScanAltEnd), ext(kScanAltHome)};
      static const int kSteps[] = {-4, 4, -4, 4, -40, -40, 40, 40};
      const int k = pick(rng, 10);
      s.press(kKeys[k]);
      if (k == 8) {
        m.shift_to_end();
        return "sideways to the end";
      }
      if (k == 9) {
        m.shift_to_start();
        return "sideways to the start";
      }
      m.shift(kSteps[k]);
      return "sideways " + std::to_string(kSteps[k]);
    }
    case 29: {
      const int k = pick(rng, 4);
      static const Key kKeys[] = {{ctrl('h'), 0}, {ctrl('l'), 0}, ext(kScanCtrlLeft), ext(kScanCtrlRight)};
      const bool left = k % 2 == 0, fast = k < 2;
      s.press(kKeys[k]);
      if (fast && (left ? m.h_offset() <= 0 : m.h_offset() >= m.shift_limit())) return "continuous sideways at its limit";
      const std::string how = with_stopper(stopper(rng), true);
      m.continuous_shift(left, fast);
      return std::string("continuous sideways ") + (left ? "left" : "right") + (fast ? " fast" : " slow") + how;
    }
    case 30: {
      const std::string entry = tab_entry(rng, m.tab_width());
      const bool escape = pick(rng, 10) == 0;
      s.press(kKeyTab).type(entry).press(escape ? kKeyEsc : kKeyEnter);
      m.tab_command(entry, escape);
      return "tab width '" + entry + "'" + (escape ? " ESC" : "");
    }
    case 31: {
      s.press('e');
      m.cycle_transform();
      return "transform";
    }
    case 32: {
      const bool grey = pick(rng, 3) == 0;
      s.press(grey ? ctrl('g') : ctrl('c'));
      if (grey) m.grey_colour();
      else m.next_colour();
      return grey ? "grey text" : "next colour";
    }
    case 33: case 34: {
      static const Key kKeys[] = {{ctrl('n'), 0}, {ctrl('j'), 0}, ext(kScanCtrlDown), ext(kScanCtrlPgDn)};
      s.press(kKeys[pick(rng, 4)]);
      const std::string how = with_stopper(stopper(rng), true);
      m.continuous_forward();
      return "continuous forward" + how;
    }
    case 35: case 36: {
      static const Key kKeys[] = {{ctrl('b'), 0}, {ctrl('u'), 0}, ext(kScanCtrlPgUp), {ctrl('k'), 0}, ext(kScanCtrlUp)};
      const int k = pick(rng, 5);
      s.press(kKeys[k]);
      const std::string how = with_stopper(stopper(rng), true);
      m.continuous_back(k < 3);
      return std::string("continuous back") + (k < 3 ? " fast" : " slow") + how;
    }
    case 37: {
      // The filter: a text from the file (case-sensitive after Ctrl+F), one
      // no line holds, none (every line again), or ESC.
      const bool escape = pick(rng, 12) == 0;
      const bool case_sensitive = pick(rng, 4) == 0;
      const std::string text = pick(rng, 5) == 0 ? std::string() : find_pattern(rng, m.file(), case_sensitive);
      // The question offers the filter in force, in its case: Home and
      // Ctrl+End empty the text, Ctrl+F changes the case as needed.
      s.press('&').press(ext(kScanHome)).press(ext(kScanCtrlEnd));
      if (case_sensitive != m.filter_case_sensitive()) s.press(ctrl('f'));
      s.type(text).press(escape ? kKeyEsc : kKeyEnter);
      m.filter_command(text, case_sensitive, escape);
      return std::string(case_sensitive ? "case-sensitive " : "") + "filter '" + text + "'" + (escape ? " ESC" : "");
    }
    default: {
      // Keys without a command (Ctrl+E, Ctrl+Z, Ctrl+End, Alt+End and Alt+Home have one).
      static const Key kKeys[] = {{kKeyEnter, 0}, {'a', 0}, {'z', 0}, {200, 0}, ext(kScanCtrlHome), ext(kScanAltIns)};
      s.press(kKeys[pick(rng, 6)]);
      return "a key without a command";
    }
  }
}

// Printable text of a row for failure reports.
std::string visible(const std::string& row) {
  std::string out;
  for (unsigned char c : row) {
    if (c >= 32 && c < 127) out.push_back(static_cast<char>(c));
    else out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
  }
  return out;
}

// Compares the session with the model; gives "" or what differs.
std::string differences(Session& s, PagerModel& m) {
  std::ostringstream out;
  const std::vector<std::string>& rows = m.rows();
  if (s.rows() != m.text_rows() + 1 || s.columns() != m.columns())
    out << "the screen is " << s.columns() << "x" << s.rows() << ", expected " << m.columns() << "x" << m.text_rows() + 1 << "\n";
  for (int r = 1; r <= m.text_rows(); ++r)
    if (s.row(r) != rows[r - 1])
      out << "row " << r << "\n  shown:    " << visible(s.row(r)) << "\n  expected: " << visible(rows[r - 1]) << "\n";
  if (viewer.line_no != m.line_no()) out << "line_no " << viewer.line_no << ", expected " << m.line_no() << "\n";
  if (viewer.file_pos != m.pos()) out << "file_pos " << viewer.file_pos << ", expected " << m.pos() << "\n";
  if (viewer.view_file->tell() != viewer.file_pos) out << "the stream stands at " << viewer.view_file->tell() << "\n";
  const int status_row = m.text_rows() + 1;
  const std::string status = m.status_line(), shown = s.row(status_row);
  if (m.columns() == 80 && m.h_offset() < 1000) {
    if (shown != status) out << "row " << status_row << "\n  shown:    " << visible(shown) << "\n  expected: " << visible(status) << "\n";
  } else {
    // At other widths, and beside an offset of four digits or more, the
    // line number and the percentage, each whole (and the offset at 80).
    auto whole = [&shown](const std::string& text) {
      for (std::size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) {
        const std::size_t end = at + text.size();
        if ((at == 0 || shown[at - 1] == ' ') && (end == shown.size() || shown[end] == ' ' || shown[end] == '\xDB')) return true;
      }
      return false;
    };
    std::vector<std::string> fields{m.line_number_text(), m.percentage_text()};
    if (m.columns() == 80 && m.h_offset() != 0) fields.push_back("+" + std::to_string(m.h_offset()));
    for (const std::string& field : fields)
      if (!whole(field)) out << "row " << status_row << " lacks '" << field << "'\n  shown:    " << visible(shown) << "\n";
  }
  if (!m.highlight_shown()) {
    const std::vector<std::string> index = m.index_rows();
    for (int r = 1; r <= m.text_rows(); ++r)
      if (s.row(r) != index[r - 1]) out << "row " << r << " is not the index's line: " << visible(index[r - 1]) << "\n";
  }
  if (!m.index_position(viewer.file_pos)) out << "file_pos is not after line " << m.line_no() << "\n";
  return out.str();
}

// A terminal size for the sized runs: now and then the PC's or the common
// 80x24, else anything from 20x5 to 160x60.
std::pair<int, int> random_size(Rng& rng) {
  switch (pick(rng, 8)) {
    case 0: return {25, 80};
    case 1: return {24, 80};
    default: return {5 + pick(rng, 56), 20 + pick(rng, 141)};
  }
}

constexpr unsigned kSizedSeeds = 1000;  // added to a fixture's seed for its sized run

// Runs `commands` random commands on the fixture against the model; `sized`
// starts at a random size and changes the size before one command in six;
// `size` (rows, columns) runs at that size instead of 80x25.
void fuzz(const Fixture& fixture, int commands, bool sized = false, std::pair<int, int> size = {kPcRows, kPcColumns}) {
  ScratchDir dir;
  const unsigned seed = fixture.seed + static_cast<unsigned>(environment_number("KEL_FUZZ_SEED")) + (sized ? kSizedSeeds : 0);
  Rng rng(seed);
  const std::string text = fixture.make(rng);
  dir.write("fx.txt", text);
  const std::int64_t lines = std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n' ? 1 : 0);

  Session s;
  const auto [rows, columns] = sized ? random_size(rng) : size;
  s.device().rows = rows;
  s.device().columns = columns;
  // In the PC's character set and with escapes shown as bytes, every byte is
  // one position, whatever the locale and the text. The model's Find is the
  // search that Enter starts, as it is without searching as the text is typed.
  s.run({"--encoding=cp437", "--plain", "--no-incsearch", "fx.txt"});
  PagerModel m(text, "./fx.txt", rows, columns);
  std::vector<std::string> history{"start-up at " + std::to_string(columns) + "x" + std::to_string(rows)};
  for (int i = 0;; ++i) {
    std::string diff = differences(s, m);
    if (!diff.empty()) {
      std::ostringstream report;
      report << fixture.name << " (seed " << seed << "), command " << i << ": " << history.back()
             << "\nlast commands:";
      for (std::size_t h = history.size() > kHistoryShown ? history.size() - kHistoryShown : 0; h < history.size(); ++h)
        report << "\n  " << history[h];
      ADD_FAILURE() << report.str() << "\n" << diff;
      return;
    }
    if (i == commands) break;
    ASSERT_FALSE(s.ended()) << fixture.name;
    Resizing resizing;
    if (sized && pick(rng, 6) == 0) {
      resizing.wanted = true;
      std::tie(resizing.rows, resizing.columns) = random_size(rng);
    }
    // The model hears of the change before the command runs; the device gets
    // it after the command's keys (and before a stopper, see step).
    if (resizing.wanted) m.resize_after(0, resizing.rows, resizing.columns);
    history.push_back(step(rng, s, m, lines, resizing));
    queue_resize(rng, s, m, resizing, false);
    if (resizing.wanted) history.back() += ", resized to " + std::to_string(resizing.columns) + "x" + std::to_string(resizing.rows);
    s.resume();
    bool resized_at_wait = false;
    if (m.resize_pending()) {
      // No loop tested for a key after it: the change came while the command loop waited.
      m.status_line();
      m.resize_at_wait();
      resized_at_wait = true;
      history.back() += " at the wait";
    }
    if (m.stopper_pending()) {
      // No loop took the stopping key: the command loop read it as a key.
      if (!resized_at_wait) m.status_line();
      m.key_after_resize();
      m.stopper_taken_as_key();
      m.line_forward();
      history.back() += ", then its stopper as a key";
    }
    ASSERT_EQ(s.device().keys_left(), 0u) << fixture.name << ": " << history.back();
  }
}

// ---- The wrapped view, with the filter on and off.

// Numbered lines of words, some empty, some a row or several: lengths at
// and around the row's width and its multiples.
std::string wrapped_text(Rng& rng, int width) {
  std::string text;
  const int lines = 120 + pick(rng, 120);
  for (int i = 1; i <= lines; ++i) {
    const int lengths[] = {0, 5, width - 1, width, width + 1, 2 * width, 3 * width - 2, 7 * width};
    std::string line = pick(rng, 8) == 0 ? std::string() : std::to_string(i) + ":";
    const int length = lengths[pick(rng, 8)];
    while (static_cast<int>(line.size()) < length) line += (line.empty() ? "" : " ") + word(rng);
    text += line + (i < lines || pick(rng, 2) ? "\n" : "");
  }
  return text;
}

// Runs `commands` random moves of the wrapped view at `rows` x `columns`,
// the filter switched on and off from the top of the file now and then.
void fuzz_wrapped(int rows, int columns, unsigned seed, int commands) {
  ScratchDir dir;
  Rng rng(seed + static_cast<unsigned>(environment_number("KEL_FUZZ_SEED")));
  const std::string text = wrapped_text(rng, columns - 1);
  dir.write("fx.txt", text);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.back() != '\n' ? 1 : 0);
  Session s;
  s.device().rows = rows;
  s.device().columns = columns;
  s.run({"--wrap", "--encoding=cp437", "--plain", "--no-incsearch", "fx.txt"});
  WrappedModel m(text, rows, columns);
  const int page = m.page();
  std::vector<std::string> history{"start-up at " + std::to_string(columns) + "x" + std::to_string(rows)};
  for (int i = 0; i <= commands; ++i) {
    std::ostringstream diff;
    const std::vector<std::string> expected = m.screen();
    for (int r = 1; r < rows; ++r)
      if (s.trimmed(r) != expected[static_cast<std::size_t>(r - 1)])
        diff << "row " << r << "\n  shown:    " << visible(s.trimmed(r)) << "\n  expected: "
             << visible(expected[static_cast<std::size_t>(r - 1)]) << "\n";
    if (viewer.line_no != m.line_no()) diff << "line_no " << viewer.line_no << ", expected " << m.line_no() << "\n";
    if (!diff.str().empty()) {
      std::ostringstream report;
      report << columns << "x" << rows << " (seed " << seed << "), command " << i << ": " << history.back()
             << "\nlast commands:";
      for (std::size_t h = history.size() > kHistoryShown ? history.size() - kHistoryShown : 0; h < history.size(); ++h)
        report << "\n  " << history[h];
      ADD_FAILURE() << report.str() << "\n" << diff.str();
      return;
    }
    if (i == commands) break;
    std::string done;
    switch (pick(rng, 18)) {
      case 0: s.press(pick(rng, 2) ? Key{'j', 0} : ext(kScanDown)); m.by(1); done = "line forward"; break;
      case 1: s.press(pick(rng, 2) ? Key{'k', 0} : ext(kScanUp)); m.by(-1); done = "line back"; break;
      case 2: s.press(pick(rng, 2) ? Key{' ', 0} : ext(kScanPgDn)); m.by(page); done = "page forward"; break;
      case 3: s.press(pick(rng, 2) ? Key{'u', 0} : ext(kScanPgUp)); m.by(-page); done = "page back"; break;
      case 4: s.press('b'); m.page_back(); done = "fast page back"; break;
      case 5: s.press(ext(kScanAltDown)); m.by(7); done = "alt down"; break;
      case 6: s.press(ext(kScanAltUp)); m.by(-7); done = "alt up"; break;
      case 7: s.press(ext(kScanAltPgDn)); m.by(4 * page); done = "alt page down"; break;
      case 8: s.press(ext(kScanAltPgUp)); m.by(-4 * page); done = "alt page up"; break;
      case 9: s.press(ext(kScanHome)); m.home(); done = "home"; break;
      case 10: s.press(ext(kScanEnd)); m.end(); done = "end"; break;
      case 11: {
        const int line = 1 + pick(rng, lines + 5);
        s.type("g" + std::to_string(line) + "\r");
        m.go_to_line(line);
        done = "goto " + std::to_string(line);
        break;
      }
      case 12: s.press(ctrl('n')); m.end(); done = "continuous forward"; break;
      case 13: s.press(ctrl('b')); m.home(); done = "continuous back"; break;
      case 14: {
        // Sideways moves and the colours leave the rows where they are.
        static const Key kKeys[] = {{'h', 0}, {'l', 0}, ext(kScanRight), ext(kScanAltRight), ext(kScanAltEnd),
                                    {ctrl('c'), 0}, {ctrl('g'), 0}};
        s.press(kKeys[pick(rng, 7)]);
        done = "sideways or colour";
        break;
      }
      case 15:
        if (m.filtering()) {
          s.press(ext(kScanDown));
          m.by(1);
          done = "line forward";
          break;
        }
        s.press(ctrl('w')).press(ctrl('w'));
        m.cut_and_back();
        done = "cut and wrapped again";
        break;
      default: {
        // The filter from the top: a word some line holds, or none (every line again).
        std::string typed = pick(rng, 4) == 0 ? std::string() : word(rng);
        if (!m.any_holds(typed)) typed.clear();
        s.press(ext(kScanHome)).press('&').press(ext(kScanHome)).press(ext(kScanCtrlEnd));
        s.type(typed).press(kKeyEnter);
        m.home();
        m.filter(typed);
        done = "filter '" + typed + "' from the top";
        break;
      }
    }
    s.resume();
    history.push_back(done + (m.filtering() ? " (filtered)" : ""));
    ASSERT_EQ(s.device().keys_left(), 0u) << history.back();
  }
}

// Three sizes: the PC's, a small one and a large one.
TEST(MovementFuzz, WrappedLinesWithTheFilterOnAndOff) {
  const int commands = std::max(commands_per_fixture() / 3, 1);
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{9, 31}, std::pair{50, 160}})
    for (unsigned seed = 1; seed <= 3; ++seed) fuzz_wrapped(rows, columns, seed * 7919u + static_cast<unsigned>(columns), commands);
}

TEST(MovementFuzz, EveryCommandLeavesTheScreenTheModelPredicts) {
  const int commands = commands_per_fixture();
  for (const Fixture& fixture : fixtures()) fuzz(fixture, commands);
}

// A small terminal and a large one, the size kept.
TEST(MovementFuzz, AtASmallAndALargeSize) {
  const int commands = std::max(commands_per_fixture() / 2, 1);
  for (const auto& size : {std::pair{12, 41}, std::pair{43, 132}})
    for (const Fixture& fixture : fixtures()) fuzz(fixture, commands, false, size);
}

TEST(MovementFuzz, AtRandomSizesAndAfterChangesOfSize) {
  const int commands = commands_per_fixture();
  for (const Fixture& fixture : fixtures()) fuzz(fixture, commands, true);
}

// The same with every scan reading its blocks ahead on worker threads, even
// over the smallest file.
TEST(MovementFuzz, WithTheScansReadingAheadOnWorkerThreads) {
  const int commands = commands_per_fixture();
  set_parallel_scans(4, 0);
  for (const Fixture& fixture : fixtures()) fuzz(fixture, commands);
  for (const Fixture& fixture : fixtures()) fuzz(fixture, commands, true);
  reset_parallel_scans();
}

}  // namespace
