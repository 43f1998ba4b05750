// The line numbers' gutter: each line's number at the left of its first row,
// right-aligned in as many digits as the largest number on the screen takes
// (at least four), then a blank; the text window begins after it. The
// numbers are the reading position's own count, so showing them costs no scan.
#include <algorithm>
#include <cinttypes>
#include <string>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

int digits(std::int64_t n) { return static_cast<int>(std::to_string(n).size()); }

}  // namespace

int gutter_digits_needed() {
  if (!viewer.line_numbers) return 0;
  // The last text row shows the largest number on the screen: line_no's.
  return std::max(kLeastGutterDigits, digits(std::max<std::int64_t>(viewer.line_no, 1)));
}

bool gutter_fits() {
  // As set_gutter lays it out: a terminal too narrow for the whole gutter keeps a narrower one.
  return std::max(0, std::min(gutter_digits_needed(), layout.text_columns - 2)) == text_window.gutter_digits;
}

void fit_gutter() { set_gutter(gutter_digits_needed()); }

void write_gutter(std::int64_t number) {
  const int width = text_window.gutter_digits;
  if (width == 0) return;
  const int row = cursor_row();
  move_cursor(1, row);
  colour_scheme(kSchemeNormal);
  set_text_colour(viewer.text_colour);
  std::string text = number > 0 ? std::to_string(number) : std::string();
  if (static_cast<int>(text.size()) > width) text = text.substr(text.size() - static_cast<std::size_t>(width));
  put_text(std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text + ' ');
  move_cursor(text_window.left, row);
}

void switch_line_numbers() {
  viewer.line_numbers = !viewer.line_numbers;
  redraw();
}

void keep_gutter_fitted() {
  if (!gutter_fits()) redraw();
}
