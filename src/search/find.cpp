// Find: the prompt, the scan of the file for the text (the block scan, as
// Find reads: full blocks, matches that may run over line feeds), and the
// match shown on Find's row with its sideways placement and flash.
#include "search/search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kFullBar = 70;  // a prompt bar as wide as the PC's, with room for "ESC to exit"
constexpr double kMessageSeconds = 1.0;
constexpr double kFlashStepSeconds = 0.05;

// Find's test for a key: one typed while the search runs stops it and is dropped.
bool key_stops_find() {
  if (!key_stops_scan()) return false;
  discard_pending_key(true);
  return true;
}

}  // namespace

FoundMatch& last_match = viewer.last_match;

namespace {

// Colours `width` cells of `row` from `column` on as the match, with a block
// of two cells in yellow on blue running along them first when `flash`, as
// flash_match does for bytes; the characters are left as the row shows them.
void flash_cells(int column, int row, int width, int colour, bool flash) {
  const TextRect& rect = viewer.view.rect;
  width = std::min(width, rect.left + rect.text_columns() - column);  // the last column is no text
  if (column < 1 || width <= 0) return;
  std::vector<Cell> cells(static_cast<std::size_t>(width));
  read_cells(column, row, column + width - 1, row, cells.data());
  auto paint = [&](int from, int count, int text, int back) {
    for (int k = from; k < from + count && k < width; ++k) {
      cells[k].attr = static_cast<std::uint8_t>((back << 4) | text);
      // The match's colours show over the text's own.
      cells[k].style.flags &= ~(kStyleOwnText | kStyleOwnBackground | kStyleReverse);
    }
    write_cells(column, row, column + width - 1, row, cells.data());
  };
  // A key ends the animation at once; the key is then acted on.
  for (int k = 0; flash && k + 1 < width && !key_typed_ahead(); ++k) {
    paint(k, 2, kYellow, kBlue);
    const bool key = wait_seconds_or_key(kFlashStepSeconds);
    paint(k, 2, colour, kBlack);
    if (key) break;
  }
  paint(0, width, colour, kBlack);
}

}  // namespace

int match_column(const char* line, std::size_t length, const Matcher& m) {
  std::uint8_t expanded[kLineBuffer] = {};
  std::size_t columns = 0;
  const std::size_t limit = kLineBuffer - 1;
  for (std::size_t i = 0; i < length && columns < limit; ++i) {
    if (line[i] == '\t') {
      std::size_t stop = static_cast<std::size_t>(next_tab_stop(static_cast<int>(columns), viewer.tab_width));
      while (columns < stop && columns < limit) expanded[columns++] = ' ';
    } else {
      expanded[columns++] = static_cast<std::uint8_t>(line[i]);
    }
  }
  std::size_t taken = 0;
  const std::size_t at = m.first_in_block(expanded, columns, columns, &taken);
  return at < columns ? static_cast<int>(at) + 1 : 1;
}

std::size_t matched_length(const char* pattern, std::size_t length, bool regex) {
  return regex ? std::strlen(pattern) : length;
}

const char* find_question(int case_sensitive, bool regex) {
  if (regex) return case_sensitive ? " case-sensitive regex Find: " : " case-insensitive regex Find: ";
  return case_sensitive ? " case-sensitive Find: " : " case-insensitive Find: ";
}

BlockScan find_block_scan(MatcherRef seek) {
  BlockScan scan;
  scan.seek = std::move(seek);
  scan.within_lines = false;
  scan.first_block = kScanBlockBytes;
  scan.arrived_lines = false;
  scan.bytes_tail = true;
  scan.stops = key_stops_find;
  scan.ask_at_once = scan.ask_after_reading = true;
  return scan;
}

std::int64_t take_match(const LineHit& hit, char* pattern, std::size_t length, int case_sensitive, bool regex,
                        LinePlace* after) {
  // The line ends at its line feed, or at the end of the file.
  const Line line = line_holding(hit.line_start, hit.match);
  const std::int64_t line_no = hit.feeds_before + 1;
  const std::int64_t column = position_of_byte(line, hit.match - hit.line_start) + 1;
  const std::int64_t end = hit.match + static_cast<std::int64_t>(hit.taken) - hit.line_start;
  last_match = {true, hit.match, hit.line_start, line_no, case_sensitive, 0, 0,
                position_of_byte(line, end) - (column - 1), static_cast<std::int64_t>(hit.taken)};
  // A pattern's match has bytes of its own: as many as the field holds.
  const std::size_t copied = std::min<std::size_t>(regex ? kTextField - 1 : length, hit.matched.size());
  std::memcpy(pattern, hit.matched.data(), copied);
  pattern[copied] = '\0';
  if (regex) std::replace(pattern, pattern + copied, '\0', ' ');
  *after = {line_no, line.end};
  return column;
}

std::int64_t find_scan_from(char* pattern, std::size_t length, int case_sensitive, LinePlace from,
                            std::int64_t line_start, bool regex, LinePlace* reached) {
  *reached = from;
  if (filtering()) return find_scan_among_shown(pattern, length, case_sensitive, from, line_start, regex, reached);
  LineHit hit;
  const int found = scan_blocks(from.at, line_start, from.line_no,
                                find_block_scan(line_matcher(std::string(pattern, length), case_sensitive, regex)),
                                &hit);
  if (found == kScanNoMemory) return kFindNotFound;
  if (found > 0) return take_match(hit, pattern, length, case_sensitive, regex, reached);
  // Stopped or at the end: the place follows the bytes passed.
  *reached = {hit.feeds_before, found < 0 ? hit.reached : hit.line_start};
  return found < 0 ? kFindStopped : kFindNotFound;
}

void flash_match(const char* text, int colour, int background) {
  set_text_colour(colour);
  set_background(background);
  const std::size_t length = std::strlen(text);
  if (length < 2) {
    put_char(length ? text[0] : 0);
    return;
  }
  for (std::size_t k = 0; k + 1 < length; ++k) {
    set_text_colour(kYellow);
    set_background(kBlue);
    put_char(text[k]);
    put_char(text[k + 1]);
    move_cursor(cursor_column() - 2, cursor_row());
    const bool key = wait_seconds_or_key(kFlashStepSeconds);
    set_text_colour(colour);
    set_background(background);
    if (key) {  // a key ends the animation: the match shows as it would at its end
      put_text(text + k);
      return;
    }
    put_char(text[k]);
    put_char(text[k + 1]);
    move_cursor(cursor_column() - 1, cursor_row());
  }
}

bool ask_find_text(char* pattern, int case_sensitive, bool* regex, const char* (*question)(int, bool)) {
  EditHooks hooks;
  hooks.offered = true;
  hooks.history = HistoryKind::find;
  hooks.key = [&](int key, char*) {
    if (key != kRegexKey) return false;
    *regex = !*regex;
    prompt_ask(question(case_sensitive, *regex));
    return true;
  };
  hooks.mode = [&] { return std::string(*regex ? kRegexMode : kTextMode); };
  hooks.take_mode = [&](const std::string& mode) {
    *regex = mode == kRegexMode;
    prompt_ask(question(case_sensitive, *regex));
  };
  // A reason shown after the entry goes when the text changes.
  hooks.changed = [](const char* text) { prompt_say("", static_cast<int>(std::strlen(text))); };
  for (;;) {
    if (!line_edit(pattern, &hooks)) {
      prompt_close();
      return false;
    }
    // A pattern that is none stays on the prompt for editing, with the reason.
    const std::string reason = pattern_error(pattern, case_sensitive, *regex);
    if (reason.empty()) return true;
    prompt_ask(question(case_sensitive, *regex));  // the entry begins after the question again
    prompt_say(reason, static_cast<int>(std::strlen(pattern)));
    hooks.offered = false;
    hooks.cursor_at_end = true;
  }
}

void find_text(int case_sensitive) {
  bookmark('<', 's');
  bool regex = viewer.search_regex;
  prompt_open(find_question(case_sensitive, regex));
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  if (viewer.incremental_search) {
    find_as_typed(pattern, case_sensitive, regex);
    return;
  }
  if (!ask_find_text(pattern, case_sensitive, &regex, find_question)) return;
  viewer.search_text = pattern;
  viewer.search_regex = regex;
  find_search_text(case_sensitive);
}

std::int64_t find_from_top() {
  bookmark('<', 's');
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  const std::size_t length = std::strlen(pattern);
  const bool regex = viewer.search_regex;
  if (!regex) to_lower_in_place(pattern);
  LinePlace reached;
  const std::int64_t column = find_scan_from(pattern, length, 0, LinePlace{0, 0}, 0, regex, &reached);
  if (column < 1) {
    set_reading_place(reached);  // where the scan gave up, unless '<' is a place to go back to
    bookmark('<', 'g');  // the view it began from, drawn, without the note of '<'
    post_note(kNoteNone);
    return column;
  }
  show_match(reached, column, pattern, matched_length(pattern, length, regex), false);
  return column;
}

void find_search_text(int case_sensitive) {
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  const std::size_t length = std::strlen(pattern);
  const bool regex = viewer.search_regex;
  if (!case_sensitive && !regex) to_lower_in_place(pattern);

  std::int64_t column;
  LinePlace reached;
  {
    // The screen shows the view from before the scan until the scan is done.
    auto searching = [] {
      const PromptBar bar = prompt_bar();
      const bool was_clipping = set_clipping(true);
      set_text_colour(kLightCyan);
      set_background(kBlue);
      move_cursor(bar.left, bar.row);
      repeat_char(' ', bar.width >= kFullBar ? bar.esc_column - bar.left : bar.width);
      move_cursor(bar.left, bar.row);
      put_text(" searching . . ");
      set_text_colour(kLightCyan + kBlink);
      put_char('.');
      set_clipping(was_clipping);
    };
    searching();
    Overlay shown(searching);
    column = find_scan_from(pattern, length, case_sensitive, reading_place(), viewer.view_file->tell(), regex,
                            &reached);
  }
  prompt_close();
  if (column < 1) {
    set_reading_place(reached);  // where the scan gave up, unless '<' is a place to go back to
    say_not_found(column == kFindStopped);
    return;
  }

  show_match(reached, column, pattern, matched_length(pattern, length, regex));
}

void say_on_prompt_line(const char* message, bool indent) {
  auto say = [indent, message] {
    const PromptBar bar = prompt_bar();
    const bool was_clipping = set_clipping(true);
    set_text_colour(kLightCyan);
    set_background(kBlue);
    move_cursor(indent ? bar.left + 1 : bar.left, bar.row);
    put_text(message);
    set_clipping(was_clipping);
  };
  prompt_open(" ");
  say();
  {
    Overlay shown(say);
    wait_seconds_or_key(kMessageSeconds);
  }
  prompt_close();
  colour_scheme(kSchemeNormal);
}

void say_not_found(bool stopped) {
  say_on_prompt_line(stopped ? "search aborted." : " string not found.", stopped);
  bookmark('<', 'g');
  post_note(kNoteNone);
}

void place_match(LinePlace line_end, std::int64_t column, std::size_t length, std::int64_t* screen_column,
                 std::int64_t* row) {
  take_size_change_under(line_end);  // the match goes on the Find row of the size now
  if (viewer.wrap) {
    // Wrapped, the row that holds the match goes on Find's row; nothing moves sideways.
    colour_scheme(kSchemeNormal);
    *row = wrap_place(line_end, column - 1, layout.find_lines_below);
    *screen_column = column - wrap_row_first(static_cast<int>(*row));
    return;
  }
  // Sideways placement: the match starts right of the offset and ends on the
  // row, at the middle column (40 of 80) when the view moves left, ending 7
  // columns short of the right edge (column 73 of 80) when it moves right.
  const int l = static_cast<int>(length);
  const int columns = text_window().columns;
  std::int64_t h = viewer.view.h_offset;
  if (column <= h) h = std::max<std::int64_t>(column - columns / 2, 0);
  std::int64_t s = column - h;
  if (s > columns - l) h = h + s + l - (columns - 6);
  if (column - h < 1) h = std::max<std::int64_t>(column - 2, 0);  // too long to fit
  viewer.view.h_offset = h;
  *screen_column = column - h;

  colour_scheme(kSchemeNormal);
  const std::int64_t matched = line_end.line_no;
  std::int64_t below = layout.find_lines_below;
  go_forward(line_end, below);
  // A change of the terminal's size meanwhile moved Find's row: the line
  // goes to the new one (bookmark '<' left alone).
  while (below != layout.find_lines_below && !filtering() && !key_typed_ahead()) {
    below = layout.find_lines_below;
    const std::int64_t t = matched + below;
    const LinePlace here = reading_place();
    redraw_ending(t > here.line_no ? scan_forward(here, t).place : lines_back(here, here.line_no - t));
  }
  *row = row_of_line(matched);
}

void draw_match(std::int64_t screen_column, std::int64_t row, std::int64_t width, char* pattern,
                std::size_t length, bool flash) {
  if (row < 1) return;  // not on the screen (the file changed under the view): nothing to flash
  const int l = static_cast<int>(length);
  const TextRect& rect = viewer.view.rect;
  const int columns = rect.columns;  // a wrapped match is drawn on its first row only
  const std::int64_t s = screen_column;
  // Where that is on the screen.
  const int x = rect.left + static_cast<int>(s) - 1, y = rect.top + static_cast<int>(row) - 1;
  const bool green_text = viewer.text_colour == kGreen || viewer.text_colour == kLightRed;
  const int colour = green_text ? kYellow : kGreen;
  if (viewer.utf8) {
    // The characters stay as the row shows them; their cells take the colour.
    flash_cells(x, y, static_cast<int>(std::min<std::int64_t>(width, columns)), colour, flash);
  } else {
    // Bytes that only a '?' can match and that have no cell of their own are drawn blank.
    for (int k = 0; k < l; ++k)
      if (std::strchr("\a\b\n\r", pattern[k])) pattern[k] = ' ';
    pattern[std::max<std::int64_t>(0, std::min<std::int64_t>(l, columns - s))] = '\0';
    move_cursor(x, y);
    if (flash) {
      flash_match(pattern, colour, kBlack);
    } else {
      set_text_colour(colour);
      set_background(kBlack);
      put_text(pattern);
    }
  }
  colour_scheme(kSchemeNormal);
}

void show_status_now() {
  // What is drawn next (the prompt's text, say) goes where it would have
  // gone, in the colours it would have had.
  const ScreenModel& now = screen();
  const int left = now.win_left, top = now.win_top, right = now.win_right, bottom = now.win_bottom;
  const int x = now.cursor_x, y = now.cursor_y, colour = now.text_colour, background = now.background;
  const TextStyle style = now.style;
  const int note = viewer.status_note;
  draw_status_line(&viewer.display_name);
  viewer.status_note = note;
  set_window(left, top, right, bottom);
  move_cursor(x - left + 1, y - top + 1);
  set_text_colour(colour);
  set_background(background);
  set_text_style(style);
}

void show_match(LinePlace line_end, std::int64_t column, char* pattern, std::size_t length, bool flash) {
  std::int64_t s, row;
  place_match(line_end, column, length, &s, &row);
  // The status line says where the match is before the block runs along it.
  show_status_now();
  draw_match(s, row, last_match.width, pattern, length, flash);
  move_cursor(1, layout.status_row);
  // The view the match was shown in, and every match on the screen from now on.
  last_match.view_line_no = viewer.line_no;
  last_match.view_file_pos = viewer.file_pos;
  viewer.highlight = {true, viewer.search_text, last_match.case_sensitive, viewer.search_regex};
}
