// Painting the text window and moving it up and down through the file: a
// move makes the View of the screenful that ends at its line and draws it.
#include <chrono>
#include <cstring>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr double kStepPause = 0.01;  // seconds: until the next clock tick
// The command running now, whatever file it moves: the process's own.
int keys_left = 0;  // LeaveStoppingKey objects alive
int keys_ahead = 0;  // KeysTypedAhead objects alive

}  // namespace

void capture_line(const Line& line, bool through_transform) {
  write_captured(line, through_transform, *viewer.capture_file);
  viewer.capture_file->write("\n");
}

bool view_at_top() { return viewer.wrap ? wrap_at_top() : !more_above(); }

void take_size_change_under(LinePlace place) {
  if (!size_change_pending()) return;
  take_size_change();
  set_reading_place(place);
}

namespace {

// Shows the screenful that ends at `bottom` (wrapped, at position `shown` of
// its line) for the terminal's size as it is. With `again`, for the size
// once it is shown: a change of size that the scans of making it saw (back
// over the lines of the filter, say) has it made again at the new size.
void show_ending(LinePlace bottom, std::int64_t shown, bool again) {
  do {
    take_size_change_under(bottom);
    // The lines shown again are there; of standard input, what has arrived is shown.
    const platform::InputWaitLimit arrived_only(std::chrono::milliseconds(0));
    show_view(view_ending(bottom, shown), true);
  } while (again && size_change_pending());
}

}  // namespace

void draw_at(View next, bool repaint) {
  ViewEnd end;
  // The rows drawn, kept from one draw to the next for their room.
  static std::vector<ViewRow> rows;
  // The gutter is as wide as the largest number the rows show: when that
  // takes another width, the rows are read again for the text window that
  // is left (wrapped, they may break elsewhere, once or twice).
  constexpr int kGutterTries = 3;
  for (int tries = 1;; ++tries) {
    next.rect = text_window();
    view_rows(next, next.rect.rows, &end, &rows);
    const int digits = gutter_digits_for(rows.empty() ? next.top_line : rows.back().number);
    if (digits == gutter_digits() || tries == kGutterTries) break;
    set_gutter(digits);
  }
  draw_view(next, rows, repaint);
  draw_gutter(next.rect, rows);
  next.rows = static_cast<int>(rows.size());
  next.bottom = {next.top_line - 1, next.top_start};
  if (!rows.empty()) next.bottom = {rows.back().number, rows.back().line.end};
  next.next_start = -1;
  for (const ViewRow& row : rows) {
    if (row.line.start == rows.front().line.start) continue;
    if (row.number == rows.front().number + 1) next.next_start = row.line.start;
    break;
  }
  viewer.view = next;
  // Wrapped, the last row may end inside its line.
  viewer.wrap_cut = {};
  if (viewer.wrap && !rows.empty() && !rows.back().last && next.bottom.line_no > 0)
    viewer.wrap_cut = {next.bottom.line_no, next.bottom.at, rows.back().end};
  if (end.read != SourceRead::end) return;
  // The end of the text came before the window was full: that is the
  // end-of-file slot, whose lines before it End moves back among.
  const std::int64_t at = end.cursor.at;
  if (!filtering() && !text_ends_at(at)) return;
  viewer.bookmark_table[kNoteEndOfFile - '0'] = {end.cursor.feeds + (unterminated_end_at(at) ? 1 : 0), at, false,
                                                 kWholeLine};
  post_note(kNoteEndOfFile);
}

void set_reading_place(LinePlace place) {
  viewer.view_file->seek(place.at);
  viewer.line_no = place.line_no;
  viewer.file_pos = place.at;
}

void follow_view() { set_reading_place(viewer.view.bottom); }

void show_view(View next, bool repaint) {
  draw_at(next, repaint);
  follow_view();
}

View view_ending(LinePlace bottom, std::int64_t shown) {
  if (viewer.wrap) return wrap_view_ending(bottom, shown);
  const LinePlace top = lines_back(bottom, layout.text_rows);
  View next = viewer.view;
  next.top_start = top.at;
  next.top_line = top.line_no + 1;
  next.top_first = 0;
  return next;
}

void redraw_view() {
  const View& view = viewer.view;
  const bool follows = viewer.line_no == view.bottom.line_no && viewer.file_pos == view.bottom.at;
  const bool wrapped_rows = viewer.wrap && view.rows > 0;
  View next = view;
  if (wrapped_rows) next.top_first = wrap_row_holding(next.top_start, next.top_first);
  if (!viewer.wrap || wrapped_rows) draw_at(next, true);
  // Near the end of the file the window fills from above.
  if (view.rows < layout.text_rows && !(wrapped_rows && view.at_top))
    draw_at(view_ending(view.bottom, wrap_shown_at(view.bottom)), true);
  if (follows) follow_view();
}

LinePlace reading_place() { return {viewer.line_no, viewer.view_file->tell()}; }

int draw_lines(int count, DrawMode mode) {
  if (mode == DrawMode::scroll) return forward_rows(count, true, true);
  // The lines are read again on a walk of their own.
  const LinesOn on = lines_on(lines_back(reading_place(), count), count, [](const Line& line) {
    if (viewer.capture_state == 1) capture_line(line, true);
    return true;
  });
  return on.lines == count ? 1 : 0;
}

void redraw() { show_ending(reading_place(), wrap_shown(), true); }

void redraw_ending(LinePlace bottom) { show_ending(bottom, wrap_shown_at(bottom), true); }

void redraw_ending_once(LinePlace bottom) { show_ending(bottom, wrap_shown_at(bottom), false); }

int scroll_forward() { return forward_rows(1, true, false); }

void scroll_back(int count) {
  if (viewer.wrap && wrap_at_top()) {
    post_note(kNoteTopOfFile);
    return;
  }
  // Wrapped, a step of more than half a full window repaints the text.
  const bool moving = !viewer.wrap || (viewer.view.rows == layout.text_rows && count <= layout.text_rows / 2);
  back_rows(count, moving);
}

void page_back() { back_rows(layout.page_lines, false); }

void continuous_back(bool fast) {
  while (!view_at_top() && !loop_key_waiting()) {
    scroll_back(fast ? layout.page_lines : 1);
    view_checkpoint(true);
    if (!fast) wait_seconds(kStepPause);
  }
  if (view_at_top()) post_note(kNoteTopOfFile);
  discard_pending_key(key_waiting());
}

void continuous_forward(bool fast) {
  while (scroll_forward() && !loop_key_waiting()) {
    view_checkpoint(true);
    if (!fast) wait_seconds(kStepPause);
  }
  discard_pending_key(key_waiting());
}

void discard_pending_key(bool waiting) {
  if (!waiting || keys_left != 0) return;
  const int code = read_key();
  if (code == 0)
    read_key();
  else if ((code == 'q' || code == 'Q') && input_may_come())
    push_back_key(code);  // read again by the command loop, which quits
}

LeaveStoppingKey::LeaveStoppingKey() { ++keys_left; }

LeaveStoppingKey::~LeaveStoppingKey() { --keys_left; }

bool key_stops_scan() { return keys_ahead == 0 && key_waiting(); }

KeysTypedAhead::KeysTypedAhead() { ++keys_ahead; }

KeysTypedAhead::~KeysTypedAhead() { --keys_ahead; }

bool first_screen_pending() { return keys_ahead > 0; }
