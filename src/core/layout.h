// The screen's geometry, one value computed from the terminal's size: where
// the text, the status line, the prompt line and Find's row are, how far a
// page moves, and where boxes made for the PC's 80x25 screen go.
#pragma once

// The smallest terminal laid out; below it the viewer waits for a larger one.
inline constexpr int kMinRows = 5;
inline constexpr int kMinColumns = 20;

struct Layout {
  int rows = 25;              // R: the terminal's rows (at least kMinRows)
  int columns = 80;           // C: the terminal's columns (at least kMinColumns)
  int text_rows = 24;         // rows 1..R-1 show text
  int status_row = 25;        // R: the status line
  int page_lines = 23;        // a page: R-2 lines, so one line stays in view
  int alt_page_lines = 92;    // the Alt page moves: 4 pages
  int find_row = 13;          // the row Find puts the matched line on: div 2 + 1
  int find_lines_below = 11;  // text rows below Find's row
  int prompt_row = 23;        // the prompt line
  int text_columns = 79;      // C-1: columns of a line shown
  int extra_rows = 0;         // rows beyond the PC's screen (negative when fewer)
  int extra_columns = 0;      // C-80: columns beyond the PC's screen (negative when fewer)
  bool too_small = false;     // the terminal is below kMinRows x kMinColumns
};

// The layout in force.
extern Layout layout;

// A rectangle of the screen model that a view of the text fills: its top row
// and left column (1-based), its rows, and its columns, the last of which
// holds the cut marker of a line that goes on past it.
struct TextRect {
  int top = 1;
  int left = 1;
  int rows = 24;
  int columns = 80;
  // The columns a line's text takes: all but the cut marker's.
  int text_columns() const { return columns - 1; }
  bool operator==(const TextRect&) const = default;
};

// The text window of the layout in force: rows 1..R-1, every column right
// of the line numbers' gutter (all of them while no numbers are shown).
TextRect text_window();

// The line numbers' gutter at the left of the text rows: right-aligned
// numbers of `digits` digits (at least kLeastGutterDigits while shown), then
// a blank; the text window takes the columns that are left, and keeps two.
inline constexpr int kLeastGutterDigits = 4;
void set_gutter(int digits);
// The gutter's digits now; 0 while no numbers are shown.
int gutter_digits();

// Lays the screen out for a terminal of `rows` x `columns`; a smaller one
// than kMinRows x kMinColumns is laid out at that size and marked too small.
void set_layout(int rows, int columns);

// Where a box made for column `x` (row `y`) of the PC's screen, `width`
// (`height`) cells wide (high), goes: as far right (down) again as half the
// extra columns (rows) when there are more, so that it stays centred; moved
// left (up) as far as needed to fit when there are fewer, but not past
// column (row) 1, so that it is cut at the right (bottom) only.
int placed_column(int x, int width);
int placed_row(int y, int height);
