// Scrolling the text sideways: every line is shifted left by h_offset columns,
// in steps or continuously until a key, with the offset shown on row 25.
#include <algorithm>
#include <cinttypes>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kSlowStep = 2, kFastStep = 12;  // columns per clock tick
constexpr double kStepPause = 0.01;           // seconds: until the next clock tick

std::int64_t limited(std::int64_t offset, std::int64_t limit) {
  if (offset > limit) return limit;
  return offset < 1 ? 0 : offset;
}

}  // namespace

std::int64_t shift_limit() {
  // The lines of the screenful that ends at the reading position: the offset
  // that shows a line's last position in the text's last column.
  const int note = viewer.status_note;
  ViewEnd end;
  std::int64_t longest = 0;
  for (const ViewRow& row : view_rows(view_ending(reading_place(), kWholeLine), layout.text_rows, &end))
    longest = std::max(longest, line_width(row.line));
  viewer.status_note = note;
  return std::max<std::int64_t>(kMaxShift, longest - text_window().text_columns());
}

void shift_view(std::int64_t step) {
  if (viewer.wrap) return;  // wrapped lines are not shifted
  const std::int64_t limit = step > 0 ? shift_limit() : kMaxShift;
  if ((step < 0 && viewer.view.h_offset > 0) || (step > 0 && viewer.view.h_offset < limit)) {
    viewer.view.h_offset = limited(viewer.view.h_offset + step, step > 0 ? limit : viewer.view.h_offset);
    redraw();
  }
}

void shift_to_end() {
  if (viewer.wrap) return;
  const std::int64_t limit = shift_limit();
  if (viewer.view.h_offset == limit) return;
  viewer.view.h_offset = limit;
  redraw();
}

void shift_to_start() {
  if (viewer.wrap) return;
  if (viewer.view.h_offset == 0) return;
  viewer.view.h_offset = 0;
  redraw();
}

void continuous_shift(bool left, bool fast) {
  if (viewer.wrap) return;
  std::int64_t step = fast ? kFastStep : kSlowStep;
  if (left) {
    if (viewer.view.h_offset <= 0) {
      viewer.view.h_offset = 0;
      return;
    }
    step = -step;
  }
  // Never back past an offset that Find or Alt+End set beyond the lines now shown.
  const std::int64_t limit = left ? viewer.view.h_offset : std::max(shift_limit(), viewer.view.h_offset);
  while (!loop_key_waiting()) {
    viewer.view.h_offset = limited(viewer.view.h_offset + step, limit);
    redraw();
    show_shift_indicator();
    wait_seconds(kStepPause);
    if (left ? viewer.view.h_offset == 0 : viewer.view.h_offset == limit) break;
  }
  discard_pending_key(key_waiting());
}

void show_shift_indicator() {
  if (viewer.wrap) return;
  const StatusFields f = status_fields();
  if (!f.indicator) return;
  const bool was_clipping = set_clipping(true);
  move_cursor(f.indicator_column, layout.status_row);
  set_background(kLightGrey);
  set_text_colour(kRed + kBlink);
  put_char('+');
  set_text_colour(kRed);
  put_format("%-3" PRId64 " ", viewer.view.h_offset);
  // Back to the '+', whatever the number's length.
  move_cursor(status_fields().indicator_column, layout.status_row);
  set_clipping(was_clipping);
  colour_scheme(kSchemeNormal);
}
