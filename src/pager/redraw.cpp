// Painting the text window and moving it up and down through the file. Single
// steps move the screen instead of repainting it: a line that comes in at the
// bottom scrolls the whole screen up, one at the top goes into an inserted row.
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

int draw_lines(int count, DrawMode mode) {
  if (viewer.wrap && mode == DrawMode::scroll) {
    const int done = wrap_forward(count, true, true);
    if (!gutter_fits()) wrap_redraw();  // a number came that is wider than the gutter
    return done;
  }
  if (mode == DrawMode::scroll) {
    delete_row();
    out_char('\r');
  }
  const bool capturing = viewer.capture_state == 1;
  Line line;
  // A line whose number the gutter has no room for is not shown; the
  // screen is drawn again with a wider gutter once the lines are read.
  bool wider = false;
  int done = 1;
  for (int i = 0; i < count; ++i) {
    if (!read_line(line)) {
      done = 0;
      break;
    }
    wider = wider || (mode == DrawMode::scroll && !gutter_fits());
    if (mode != DrawMode::capture && !wider) show_line(&line);
    if (capturing && mode != DrawMode::repaint) capture_line(line, true);
  }
  if (wider) redraw();
  return done;
}

void redraw() {
  // The lines shown again are there; of standard input, what has arrived is shown.
  const platform::InputWaitLimit arrived_only(std::chrono::milliseconds(0));
  if (viewer.wrap) {
    wrap_redraw();
    return;
  }
  fit_gutter();  // for the largest number on the screen: the last row's
  move_back(layout.text_rows);
  set_window(1, 1, layout.columns, layout.text_rows);
  clear_screen();
  set_window(1, 1, layout.columns, layout.rows);
  move_cursor(1, 1);
  draw_lines(layout.text_rows, DrawMode::repaint);
}

int scroll_forward() {
  if (viewer.wrap) {
    const int moved = wrap_forward(1, true, false);
    if (!gutter_fits()) wrap_redraw();
    return moved;
  }
  const Line* line = next_line();
  if (line == nullptr) return 0;
  if (viewer.capture_state == 1) capture_line(*line, false);
  if (!gutter_fits()) {  // its number is wider than the gutter
    redraw();
    return 1;
  }
  delete_row();
  out_char('\r');
  show_line(line);
  return 1;
}

void scroll_back(int count) {
  if (viewer.wrap) {
    if (!wrap_at_top() && !wrap_scroll_back(count)) wrap_back(count);
    if (!gutter_fits()) wrap_redraw();  // the largest number lost a digit
    if (wrap_at_top()) post_note(kNoteTopOfFile);
    return;
  }
  const std::int64_t n = lines_above(count);
  if (n > 0) {
    move_back(layout.page_lines);  // the reading position now follows the line on row 1
    for (std::int64_t i = 0; i < n; ++i) {
      move_back(2);
      move_cursor(1, 1);
      insert_row();
      show_line(next_line());
    }
    for (int i = 0; i < layout.page_lines; ++i) next_line();
    if (!gutter_fits()) redraw();  // the largest number lost a digit
  }
  if (!more_above()) post_note(kNoteTopOfFile);
}

void page_back() {
  if (viewer.wrap) {
    wrap_back(layout.page_lines);
    return;
  }
  move_back(layout.page_lines);
  redraw();
  if (!more_above()) post_note(kNoteTopOfFile);
}

void continuous_back(bool fast) {
  while (!view_at_top() && !key_waiting()) {
    scroll_back(fast ? layout.page_lines : 1);
    view_checkpoint(true);
    if (!fast) wait_seconds(kStepPause);
  }
  if (view_at_top()) post_note(kNoteTopOfFile);
  discard_pending_key(key_waiting());
}

void continuous_forward(bool fast) {
  while (scroll_forward() && !key_waiting()) {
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
