// The line filter (&): the question for its text, the two scans it gives the
// pager (on to the next line shown, back over lines shown), and Find with
// its next and previous matches among the lines it shows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

// A file's filter text made ready for matching, and what it was made from.
struct FilterPattern {
  MatcherRef matcher;
  std::string text;
  int case_sensitive = -1;
  bool regex = false, utf8 = false, plain = false;
};

namespace {

constexpr const char* kNoLine = " no line matches.";
constexpr int kCaseKey = 6;  // Ctrl+F at the prompt: case-sensitive or not
constexpr char kInverse = '!';  // a filter text that begins with it shows the lines without a match

// The question of the filter's prompt for the case and the mode.
const char* question(int case_sensitive, bool regex) {
  if (regex) return case_sensitive ? " case-sensitive regex filter: " : " regex filter: ";
  return case_sensitive ? " case-sensitive filter: " : " filter: ";
}

// What a filter text looks for: after a leading '!' (the lines without a
// match of the rest), or after "\!" (a text that begins with '!'; in a
// pattern "\!" is '!' already).
std::string sought(const std::string& text, bool regex, bool* inverse) {
  *inverse = !text.empty() && text[0] == kInverse;
  if (*inverse) return text.substr(1);
  if (!regex && text.size() >= 2 && text[0] == '\\' && text[1] == kInverse) return text.substr(1);
  return text;
}

// The matcher of a filter text.
MatcherRef make_filter_matcher(const std::string& text, int case_sensitive, bool regex) {
  bool inverse = false;
  const std::string rest = sought(text, regex, &inverse);
  if (!inverse) return line_matcher(rest, case_sensitive, regex);
  return make_inverse_matcher(rest.empty() ? nullptr : line_matcher(rest, case_sensitive, regex), viewer.utf8);
}

// The viewed file's filter matcher, made again when the text, its case, the
// character set or the showing of escapes changes.
const MatcherRef& filter_matcher() {
  if (!viewer.filter_pattern) viewer.filter_pattern = std::make_shared<FilterPattern>();
  FilterPattern& made = *viewer.filter_pattern;
  if (made.matcher == nullptr || made.text != viewer.filter.text ||
      made.case_sensitive != viewer.filter.case_sensitive || made.regex != viewer.filter.regex ||
      made.utf8 != viewer.utf8 || made.plain != viewer.plain) {
    made.text = viewer.filter.text;
    made.case_sensitive = viewer.filter.case_sensitive;
    made.regex = viewer.filter.regex;
    made.utf8 = viewer.utf8;
    made.plain = viewer.plain;
    made.matcher = make_filter_matcher(made.text, made.case_sensitive, made.regex);
  }
  return made.matcher;
}

int shown_from(std::int64_t at, std::int64_t feeds, std::int64_t* start, std::int64_t* start_feeds) {
  if (filter_scan_stopped()) return -1;
  BlockScan seek;
  seek.seek = filter_matcher();
  seek.stops = filter_scan_stops;
  seek.gaps = seek.remember = true;
  LineHit hit;
  const int found = scan_blocks(at, at, feeds, seek, &hit);
  if (found < 0) return -1;
  *start = hit.line_start;
  *start_feeds = hit.feeds_before;
  return found;
}

std::int64_t back_over_shown(std::int64_t at, std::int64_t line_no, std::int64_t n, std::int64_t* start,
                             std::int64_t* start_line_no) {
  if (filter_scan_stopped()) return -1;
  std::int64_t feeds = 0;
  const std::int64_t passed = scan_lines_back(at, line_no - (unterminated_end_at(at) ? 1 : 0), n,
                                              *filter_matcher(), filter_scan_stops, start, &feeds);
  if (passed >= 0) *start_line_no = feeds + (unterminated_end_at(*start) ? 1 : 0);
  return passed;
}

// The lines the filter shows from a place on, read one by one on a cursor
// of their own as read_line reads them at the reading position.
struct ShownLines {
  explicit ShownLines(LinePlace from) : cursor{from.at, from.line_no - (unterminated_end_at(from.at) ? 1 : 0)} {}
  // Reads the next line shown; false at the end of the file (its slot then
  // set and noted) or when a key stopped the scan.
  bool next() {
    std::int64_t start = 0, feeds = 0;
    const int shown = next_shown_from(cursor.at, cursor.feeds, &start, &feeds);
    if (shown < 0) return false;
    if (shown == 0) {
      reach_end_of_shown(place_of({start, feeds}));
      return false;
    }
    Line line;
    if (!line_at(start, line)) {
      cursor = {start, feeds};  // a line of standard input still arriving
      return false;
    }
    if (read++ == 0) first = place_of({start, feeds});
    cursor = {line.end, feeds + (line.terminated ? 1 : 0)};
    return true;
  }
  // After the last line read.
  LinePlace after() const { return place_of(cursor); }

  LineCursor cursor;
  int read = 0;       // lines read
  LinePlace first;    // the first line's start

 private:
  static LinePlace place_of(LineCursor at) { return {at.feeds + (unterminated_end_at(at.at) ? 1 : 0), at.at}; }
};

// Find's test for a key: it stops the search and is dropped.
bool key_stops_search() {
  if (!key_waiting()) return false;
  discard_pending_key(true);
  return true;
}

// " filtering . . ." on the prompt line while the first lines are looked for.
void draw_filtering() {
  const PromptBar bar = prompt_bar();
  const bool was_clipping = set_clipping(true);
  set_text_colour(kLightCyan);
  set_background(kBlue);
  move_cursor(bar.left, bar.row);
  repeat_char(' ', bar.width);
  move_cursor(bar.left, bar.row);
  put_text(" filtering . . ");
  set_text_colour(kLightCyan + kBlink);
  put_char('.');
  set_clipping(was_clipping);
}

}  // namespace

void install_filter_scans() { set_filter_scans({back_over_shown, shown_from}); }

void filter_command() {
  // The filter in force is offered, its case with it.
  int case_sensitive = filtering() ? viewer.filter.case_sensitive : 0;
  bool regex = filtering() ? viewer.filter.regex : viewer.search_regex;
  char text[kTextField] = {};
  if (filtering()) viewer.filter.text.copy(text, kTextField - 1);
  prompt_open(question(case_sensitive, regex));
  EditHooks hooks;
  hooks.offered = true;
  hooks.history = HistoryKind::filter;
  hooks.key = [&case_sensitive, &regex](int key, char*) {
    if (key == kCaseKey) case_sensitive = !case_sensitive;
    else if (key == kRegexKey) regex = !regex;
    else return false;
    prompt_ask(question(case_sensitive, regex));
    return true;
  };
  hooks.mode = [&regex] { return std::string(regex ? kRegexMode : kTextMode); };
  hooks.take_mode = [&](const std::string& mode) {
    regex = mode == kRegexMode;
    prompt_ask(question(case_sensitive, regex));
  };
  // A reason shown after the entry goes when the text changes.
  hooks.changed = [](const char* typed) { prompt_say("", static_cast<int>(std::strlen(typed))); };
  for (;;) {
    if (!line_edit(text, &hooks)) {
      prompt_close();
      return;
    }
    // A pattern that is none stays on the prompt for editing, with the reason.
    bool inverse = false;
    const std::string reason = pattern_error(sought(text, regex, &inverse), case_sensitive, regex);
    if (reason.empty()) break;
    prompt_ask(question(case_sensitive, regex));  // the entry begins after the question again
    prompt_say(reason, static_cast<int>(std::strlen(text)));
    hooks.offered = false;
    hooks.cursor_at_end = true;
  }
  if (text[0] == '\0') {
    // Every line again, the line last on the screen still the last.
    prompt_close();
    if (filtering()) {
      viewer.filter = LineFilter{};
      redraw();
      post_note(kNoteFilterOff);
    }
    return;
  }
  const LineFilter before = viewer.filter;
  const int note = viewer.status_note;
  bool any = true;
  LinePlace found;  // the bottom of the new view, or wrapped the place its rows go down from
  bool rows_down = false;  // wrapped: the rows go down from `found`
  {
    // The screen shows the view from before until the lines are found.
    draw_filtering();
    Overlay shown(draw_filtering);
    const LinePlace top = top_row_place();  // among the lines shown before the filter changes
    viewer.filter = LineFilter{true, text, case_sensitive, regex, {}, 0};
    // The lines shown from the top row on (wrapped, the first of them);
    // without any, the last ones before it.
    ShownLines lines(top);
    const int wanted = viewer.wrap ? 1 : layout.text_rows;
    while (lines.read < wanted && lines.next()) {
    }
    found = viewer.wrap && lines.read > 0 ? lines.first : lines.after();
    rows_down = viewer.wrap && lines.read > 0;
    if (lines.read == 0 && !filter_scan_stopped()) {
      std::int64_t start = 0, start_feeds = 0;
      any = scan_lines_back(top.at, top.line_no, 1, *filter_matcher(), filter_scan_stops, &start, &start_feeds) > 0;
      found = top;
    }
  }
  prompt_close();
  if (filter_scan_stopped() || !any) {
    // A key stopped the scans (the view of the command's start stays), or
    // no line holds the text: nothing changes.
    viewer.filter = before;
    viewer.status_note = note;
    if (!any && !filter_scan_stopped()) say_on_prompt_line(kNoLine, false);
    return;
  }
  if (rows_down)
    wrap_show_from(found);
  else
    redraw_ending_once(found);  // a change of size meanwhile keeps the new top row
}

std::int64_t find_scan_among_shown(char* pattern, std::size_t length, int case_sensitive, LinePlace from,
                                   std::int64_t line_start, bool regex, LinePlace* reached) {
  BlockScan scan;
  scan.seek = line_matcher(std::string(pattern, length), case_sensitive, regex);
  scan.also = filter_matcher();
  scan.stops = key_stops_search;
  scan.ask_at_once = true;  // as Find asks
  scan.gaps = true;
  LineHit hit;
  const int found = scan_blocks(from.at, line_start, from.line_no, scan, &hit);
  if (found < 0) return kFindStopped;
  if (found == 0) {
    *reached = {hit.feeds_before + (unterminated_end_at(hit.line_start) ? 1 : 0), hit.line_start};
    return kFindNotFound;
  }
  return take_match(hit, pattern, length, case_sensitive, regex, reached);
}

std::int64_t find_back_among_shown(const Matcher& seek, std::int64_t before, std::int64_t line_start,
                                   std::int64_t feeds, std::size_t* taken, std::int64_t* line) {
  return find_back_in_lines(seek, *filter_matcher(), before, line_start, feeds, key_stops_search, taken, line);
}
