// The line numbers' gutter: each line's number at the left of its first row,
// right-aligned in as many digits as the largest number on the screen takes
// (at least four), then a blank; the text window begins after it. The
// numbers are the ones the View's rows carry, so showing them costs no scan.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

int gutter_digits_for(std::int64_t largest) {
  if (!viewer.line_numbers) return 0;
  return std::max(kLeastGutterDigits, static_cast<int>(std::to_string(std::max<std::int64_t>(largest, 1)).size()));
}

void draw_gutter(const TextRect& rect, const std::vector<ViewRow>& rows) {
  const int columns = rect.left - 1;  // the gutter's, left of the text window
  if (columns <= 0) return;
  const int x = cursor_column(), y = cursor_row();
  colour_scheme(kSchemeNormal);
  set_text_colour(viewer.text_colour);
  const bool was_clipping = set_clipping(true);
  for (int r = 0; r < rect.rows; ++r) {
    std::string number;
    const bool numbered = r < static_cast<int>(rows.size()) && (!viewer.wrap || rows[r].first == 0);
    if (numbered) number = std::to_string(rows[r].number);
    const std::size_t digits = static_cast<std::size_t>(columns - 1);
    if (number.size() > digits) number = number.substr(number.size() - digits);  // a terminal too narrow
    move_cursor(1, rect.top + r);
    put_text(std::string(digits - number.size(), ' ') + number + ' ');
  }
  set_clipping(was_clipping);
  colour_scheme(kSchemeNormal);
  move_cursor(x, y);
}

void switch_line_numbers() {
  viewer.line_numbers = !viewer.line_numbers;
  redraw();
}
