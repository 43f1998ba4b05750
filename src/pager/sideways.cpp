// Scrolling the text sideways: every line is shifted left by h_offset columns,
// in steps or continuously until a key, with the offset shown on row 25.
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

int limited(int offset) {
  if (offset > kMaxShift) return kMaxShift;
  return offset < 1 ? 0 : offset;
}

}  // namespace

void shift_view(int step) {
  if ((step < 0 && viewer.h_offset > 0) || (step > 0 && viewer.h_offset < kMaxShift)) {
    viewer.h_offset = limited(viewer.h_offset + step);
    redraw();
  }
}

void continuous_shift(bool left, bool fast) {
  int step = fast ? kFastStep : kSlowStep;
  if (left) {
    if (viewer.h_offset <= 0) {
      viewer.h_offset = 0;
      return;
    }
    step = -step;
  }
  while (!key_waiting()) {
    viewer.h_offset = limited(viewer.h_offset + step);
    redraw();
    show_shift_indicator();
    wait_seconds(kStepPause);
    if (left ? viewer.h_offset == 0 : viewer.h_offset == kMaxShift) break;
  }
  discard_pending_key(key_waiting());
}

void show_shift_indicator() {
  const StatusFields f = status_fields();
  if (!f.indicator) return;
  const bool was_clipping = set_clipping(true);
  move_cursor(f.indicator_column, layout.status_row);
  set_background(kLightGrey);
  set_text_colour(kRed + kBlink);
  put_char('+');
  set_text_colour(kRed);
  put_format("%-3d \b\b\b\b\b", viewer.h_offset);
  set_clipping(was_clipping);
  colour_scheme(kSchemeNormal);
}
