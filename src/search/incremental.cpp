// Search as you type at the Find prompt: each change of the text shows its
// first match from the view the prompt opened on, placed as Find places it
// but without the running block. What each prefix of the text found is kept,
// so that a longer text goes on from its prefix's match and a shorter one
// comes back without a scan. A waiting key stops a search, which leaves the
// view as it was: typing never waits for a scan.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "search/search.h"

using namespace platform;

namespace {

// On a file larger than this a scan waits for a pause in the typing.
constexpr std::int64_t kPauseAbove = std::int64_t{256} << 20;  // bytes
constexpr double kPauseSeconds = 0.15;

// The view the prompt opened on, with everything a search as you type changes.
struct StartView {
  LinePlace place;      // the reading position
  std::int64_t h_offset = 0;
  WrapCut wrap_cut;     // where the last row ended in its line, wrapped
  MatchHighlight highlight;
  FoundMatch match;     // last_match
  int status_note = 0;
};

// What the search for the text's first n bytes found from the start view.
struct Prefix {
  enum State : std::uint8_t { unknown, found, absent };
  State state = unknown;
  FoundMatch match;               // found: as the scan left last_match
  std::int64_t column = 0;        // found: the match's column in its line
  std::int64_t after_line = 0;    // found: the offset just after its line; absent: the end searched to
  char matched[kTextField] = {};  // found: the matched bytes, as the scan left the pattern
};

// What the screen shows, when it is not the match of the text's first n bytes (n).
constexpr int kShowsStart = -1;  // the start view
constexpr int kShowsOther = -2;  // a placement cut short, or a match of a text since changed

struct Typed {
  int case_sensitive = 0;
  bool regex = false;  // the text is a regular expression
  StartView start;
  std::string text;                         // the text whose prefixes the record holds
  std::array<Prefix, kTextField> prefixes;  // by length (0, the empty text, unused)
  int shows = kShowsStart;
};

StartView view_now() {
  return {reading_place(), viewer.view.h_offset, viewer.wrap_cut, viewer.highlight, last_match, viewer.status_note};
}

// Puts back what the prompt opened on; the reading position and the last
// row's cut only when `position`, for the view to be drawn again from there.
void put_back(const StartView& start, bool position) {
  if (position) {
    set_reading_place(start.place);
    viewer.wrap_cut = start.wrap_cut;
  }
  viewer.view.h_offset = start.h_offset;
  viewer.highlight = start.highlight;
  last_match = start.match;
  viewer.status_note = start.status_note;
}

// Whether the text was found absent and the file has not grown since.
bool still_absent(const Prefix& prefix) {
  return prefix.state == Prefix::absent && measure_file() <= prefix.after_line;
}

// Shows the start view, unless it shows already or a key is waiting.
void show_start(Typed& t) {
  if (t.shows == kShowsStart || key_typed_ahead()) return;
  put_back(t.start, true);
  redraw();
  draw_overlays();  // the prompt over the repainted text
  show_status_now();
  t.shows = kShowsStart;
}

// Shows what the search for the whole text found, unless it shows already
// or a key is waiting.
void show_text(Typed& t) {
  const int length = static_cast<int>(t.text.size());
  const Prefix& p = t.prefixes[length];
  if (p.state != Prefix::found) {
    show_start(t);
    return;
  }
  if (t.shows == length || key_typed_ahead()) return;
  // As a Find from the start view leaves it: after the matched line, the
  // sideways offset as it was then, every match on the screen lit.
  put_back(t.start, false);
  viewer.highlight = {true, t.text, t.case_sensitive, t.regex};
  const std::size_t shown_length = matched_length(p.matched, static_cast<std::size_t>(length), t.regex);
  std::int64_t column, row;
  {
    LeaveStoppingKey typing;
    place_match({p.match.line, p.after_line}, p.column, shown_length, &column, &row);
  }
  char matched[kTextField];
  std::memcpy(matched, p.matched, sizeof matched);
  draw_match(column, row, p.match.width, matched, shown_length, false);
  draw_overlays();
  show_status_now();  // the line on the last row, as the view now stands
  // A key may have stopped the move before the line reached Find's row.
  const bool placed = viewer.line_no >= p.match.line + layout.find_lines_below || viewer.file_pos >= viewer.file_size;
  t.shows = placed ? length : kShowsOther;
}

// Searches for the text from the start view, or from the match of its first
// `base` bytes (a match of the text cannot start before it), and records
// what it finds. Gives false when a key came first; the reading position
// is left as the screen shows it either way.
bool search(Typed& t, int base) {
  if (key_typed_ahead()) return false;
  if (viewer.file_size > kPauseAbove && wait_seconds_or_key(kPauseSeconds)) return false;
  char pattern[kTextField] = {};
  t.text.copy(pattern, kTextField - 1);
  const std::size_t length = t.text.size();
  if (!t.case_sensitive && !t.regex) to_lower_in_place(pattern);
  const FoundMatch match_shown = last_match;
  std::int64_t column;
  LinePlace reached;
  {
    LeaveStoppingKey typing;
    std::int64_t line_start = t.start.place.at;
    LinePlace from = t.start.place;
    if (base != 0) {
      const FoundMatch& match = t.prefixes[base].match;
      from = {match.line - 1, match.offset};
      line_start = match.line_start;
    }
    column = find_scan_from(pattern, length, t.case_sensitive, from, line_start, t.regex, &reached);
  }
  Prefix& result = t.prefixes[length];
  if (column >= 1) {
    result.state = Prefix::found;
    result.match = last_match;
    result.column = column;
    result.after_line = reached.at;
    std::memcpy(result.matched, pattern, sizeof pattern);
  } else if (column == kFindNotFound) {
    result.state = Prefix::absent;
    result.after_line = reached.at;
  }
  last_match = match_shown;
  return column != kFindStopped;
}

// The editor's hook: the text changed to `buffer`.
void follow_text(Typed& t, const char* buffer) {
  const std::string text = buffer;
  // What the prefixes it shares with the text before found stays known.
  const std::size_t shared =
      static_cast<std::size_t>(std::mismatch(text.begin(), text.end(), t.text.begin(), t.text.end()).first - text.begin());
  for (std::size_t k = shared + 1; k < t.prefixes.size(); ++k) t.prefixes[k].state = Prefix::unknown;
  if (t.shows > static_cast<int>(shared)) t.shows = kShowsOther;
  t.text = text;
  const int length = static_cast<int>(text.size());
  if (length == 0) {
    show_start(t);
    return;
  }
  // A pattern that is none yet says why, and the view is the one the Find began on.
  const std::string reason = pattern_error(text, t.case_sensitive, t.regex);
  prompt_say(reason, length);
  if (!reason.empty()) {
    show_start(t);
    return;
  }
  Prefix& wanted = t.prefixes[length];
  if (wanted.state == Prefix::absent && !still_absent(wanted)) wanted.state = Prefix::unknown;
  // The search goes on from the longest prefix found; when one is not in
  // the file, neither is the text.
  int base = 0;
  // A pattern's prefixes say nothing of where it matches.
  for (int k = length - 1; k > 0 && wanted.state == Prefix::unknown && !t.regex; --k) {
    const Prefix& shorter = t.prefixes[k];
    if (shorter.state == Prefix::found) {
      base = k;
      break;
    }
    if (still_absent(shorter)) {
      wanted.state = Prefix::absent;
      wanted.after_line = shorter.after_line;
    }
  }
  if (wanted.state == Prefix::unknown && !search(t, base)) return;
  show_text(t);
}

}  // namespace

void find_as_typed(char* pattern, int case_sensitive, bool regex) {
  auto t = std::make_unique<Typed>();
  t->case_sensitive = case_sensitive;
  t->regex = regex;
  t->start = view_now();
  t->text = pattern;
  EditHooks hooks;
  hooks.changed = [&t](const char* buffer) { follow_text(*t, buffer); };
  hooks.offered = true;
  hooks.history = HistoryKind::find;
  // Ctrl+R, or a text from the history in the other mode: what was found
  // is forgotten, and the question says the mode.
  auto take_mode = [&t](bool to_regex) {
    t->regex = to_regex;
    for (Prefix& prefix : t->prefixes) prefix.state = Prefix::unknown;
    if (t->shows != kShowsStart) t->shows = kShowsOther;
    prompt_ask(find_question(t->case_sensitive, t->regex));
  };
  hooks.key = [&t, &take_mode](int key, char* buffer) {
    if (key != kRegexKey) return false;
    take_mode(!t->regex);
    follow_text(*t, buffer);  // searched for again in the mode
    prompt_ask(find_question(t->case_sensitive, t->regex));
    prompt_say(pattern_error(buffer, t->case_sensitive, t->regex), static_cast<int>(std::strlen(buffer)));
    return true;
  };
  hooks.mode = [&t] { return std::string(t->regex ? kRegexMode : kTextMode); };
  hooks.take_mode = [&take_mode](const std::string& mode) { take_mode(mode == kRegexMode); };
  int entered = 0;
  for (;;) {
    entered = line_edit(pattern, &hooks);
    // A pattern that is none stays on the prompt for editing, with the reason.
    const std::string reason = entered ? pattern_error(pattern, case_sensitive, t->regex) : std::string();
    if (reason.empty()) break;
    prompt_ask(find_question(case_sensitive, t->regex));  // the entry begins after the question again
    prompt_say(reason, static_cast<int>(std::strlen(pattern)));
    hooks.offered = false;
    hooks.cursor_at_end = true;
  }
  const bool moved = t->shows != kShowsStart;
  put_back(t->start, moved);
  if (!entered) {
    prompt_close();
    if (moved) redraw();
    return;
  }
  viewer.search_text = pattern;
  viewer.search_regex = t->regex;
  const std::size_t length = std::strlen(pattern);
  Prefix& result = t->prefixes[length];
  // Without what the search for this text found, the Find runs as it would
  // have without searching as the text was typed.
  if (length == 0 || t->text != pattern || result.state == Prefix::unknown ||
      (result.state == Prefix::absent && !still_absent(result))) {
    find_search_text(case_sensitive);
    return;
  }
  prompt_close();
  if (result.state == Prefix::absent) {
    say_not_found(false);
    return;
  }
  last_match = result.match;
  viewer.highlight = {true, viewer.search_text, case_sensitive, t->regex};  // the repaint keeps every match lit
  show_match({result.match.line, result.after_line}, result.column, result.matched, matched_length(result.matched, length, t->regex));
}
