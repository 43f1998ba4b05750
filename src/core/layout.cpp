// The screen's geometry from the terminal's size.
#include "core/layout.h"

#include <algorithm>

Layout layout;  // the terminal's, the same for every file
int gutter = 0;  // the digits of the line numbers' gutter, as last drawn; 0: none

namespace {

constexpr int kPcRows = 25, kPcColumns = 80;
constexpr int kAltPages = 4;

// Places a span of `size` made for `at` on a line of `pc` cells onto one of `now`.
int placed(int at, int size, int pc, int now) {
  if (now >= pc) return at + (now - pc) / 2;
  return std::max(1, std::min(at, now - size + 1));
}

}  // namespace

void set_layout(int rows, int columns) {
  Layout l;
  l.too_small = rows < kMinRows || columns < kMinColumns;
  l.rows = std::max(rows, kMinRows);
  l.columns = std::max(columns, kMinColumns);
  l.text_rows = l.rows - 1;
  l.status_row = l.rows;
  l.page_lines = l.rows - 2;
  l.alt_page_lines = kAltPages * l.page_lines;
  l.find_row = (l.rows - 1) / 2 + 1;
  l.find_lines_below = l.text_rows - l.find_row;
  l.prompt_row = l.rows - 2;
  l.text_columns = l.columns - 1;
  l.extra_rows = l.rows - kPcRows;
  l.extra_columns = l.columns - kPcColumns;
  layout = l;
}

int placed_column(int x, int width) { return placed(x, width, kPcColumns, layout.columns); }

int placed_row(int y, int height) { return placed(y, height, kPcRows, layout.rows); }

TextRect text_window() {
  // The text keeps at least two columns (one of text, the cut marker's), however narrow the terminal.
  const int columns = gutter > 0 ? std::min(gutter + 1, layout.columns - 2) : 0;
  return {1, 1 + columns, layout.text_rows, layout.columns - columns};
}

void set_gutter(int digits) { gutter = std::max(digits, 0); }

int gutter_digits() { return gutter; }
