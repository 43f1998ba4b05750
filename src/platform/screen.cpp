// The screen model and the console operations on it, as the PC's text-mode
// console library gave them, and standard output at the console's cursor.
#include "platform/screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/device.h"
#include "platform/glyphs.h"

namespace platform {
namespace {

ScreenModel the_screen;  // the process's screen

std::uint8_t current_attr() {
  const ScreenModel& s = the_screen;
  return static_cast<std::uint8_t>(((s.text_colour & kBlink) ? 0x80 : 0) |
                                   ((s.background & 7) << 4) | (s.text_colour & 15));
}

Cell& cell_at(int column, int row) { return the_screen.at(column, row); }

// Whether `count` cells hold no half of a wide character: one pass over
// their first eight bytes, where the part is the third byte (0 for whole).
static_assert(offsetof(Cell, part) == 2 && sizeof(Cell) == 16 && static_cast<int>(CellPart::whole) == 0,
              "the look below follows the layout of a cell");
bool all_whole(const Cell* cells, std::size_t count) {
  constexpr std::uint64_t kPartByte =
      std::endian::native == std::endian::little ? 0x0000000000FF0000ull : 0x0000FF0000000000ull;
  std::uint64_t parts = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t word;
    std::memcpy(&word, cells + k, sizeof word);
    parts |= word;
  }
  return (parts & kPartByte) == 0;
}

// A cell written now: with the text style in force.
Cell styled(Cell cell) {
  cell.style = the_screen.style;
  return cell;
}

void changed() { ++the_screen.version; }

// The last row mark given, over the whole process, so that no mark is given twice.
std::uint64_t last_mark = 0;

// A cell of `row` is written: the row takes a fresh mark.
void mark_row(int row) {
  std::vector<std::uint64_t>& marks = the_screen.row_marks;
  if (row >= 1 && static_cast<std::size_t>(row) <= marks.size()) marks[static_cast<std::size_t>(row) - 1] = ++last_mark;
}

void mark_rows(int top, int bottom) {
  for (int row = top; row <= bottom; ++row) mark_row(row);
}

// Writes a cell; a wide character that the write cuts in two loses its other
// half, which becomes a blank, so that no half of one is ever left alone.
void set_cell(int column, int row, const Cell& cell) {
  ScreenModel& s = the_screen;
  Cell& old = cell_at(column, row);
  if (old.part == CellPart::wide_first && column < s.columns) {
    Cell& second = cell_at(column + 1, row);
    second = Cell{' ', second.attr};
  } else if (old.part == CellPart::wide_second && column > 1) {
    Cell& first = cell_at(column - 1, row);
    first = Cell{' ', first.attr};
  }
  old = cell;
  mark_row(row);
}

// Copies the cells of columns left..right of row `from` to row `to`, one
// block per row (all rows at once when the rows are whole, their marks with them).
void move_rows(int left, int right, int from, int to, int rows) {
  ScreenModel& s = the_screen;
  if (rows <= 0) return;
  if (left == 1 && right == s.columns) {
    std::memmove(&cell_at(1, to), &cell_at(1, from), sizeof(Cell) * static_cast<std::size_t>(rows) * s.columns);
    if (s.row_marks.size() == static_cast<std::size_t>(s.rows))
      std::memmove(&s.row_marks[static_cast<std::size_t>(to) - 1], &s.row_marks[static_cast<std::size_t>(from) - 1],
                   sizeof(std::uint64_t) * static_cast<std::size_t>(rows));
    return;
  }
  mark_rows(to, to + rows - 1);
  const auto width = sizeof(Cell) * static_cast<std::size_t>(right - left + 1);
  if (to < from) {
    for (int k = 0; k < rows; ++k) std::memmove(&cell_at(left, to + k), &cell_at(left, from + k), width);
  } else {
    for (int k = rows - 1; k >= 0; --k) std::memmove(&cell_at(left, to + k), &cell_at(left, from + k), width);
  }
}

// Moves rows top+1..bottom of columns left..right up one row; the bottom row
// becomes blank in the current colours.
void scroll_up(int left, int top, int right, int bottom) {
  move_rows(left, right, top + 1, top, bottom - top);
  std::fill(&cell_at(left, bottom), &cell_at(right, bottom) + 1, Cell{' ', current_attr()});
  mark_row(bottom);
  changed();
}

void scroll_down(int left, int top, int right, int bottom) {
  move_rows(left, right, top, top + 1, bottom - top);
  std::fill(&cell_at(left, top), &cell_at(right, top) + 1, Cell{' ', current_attr()});
  mark_row(top);
  changed();
}

bool rect_on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= the_screen.columns && bottom <= the_screen.rows &&
         left <= right && top <= bottom;
}

// The text printf would give, cut at 1023 characters.
std::string format_list(const char* format, va_list args) {
  char buffer[1024];
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, sizeof buffer - 1));
}

// Writes one byte at the cursor, which stays inside the given rectangle:
// bell, backspace, CR and LF act on the cursor (LF also returns it to the
// left edge when `line_feed_returns`); other bytes fill a cell, wrapping at the
// right edge and scrolling the rectangle at its bottom.
void write_byte(int ch, int left, int top, int right, int bottom, bool line_feed_returns) {
  ScreenModel& s = the_screen;
  switch (ch) {
    case 7:
      ++s.bells;
      return;
    case 8:
      if (s.cursor_x > left) --s.cursor_x;
      break;
    case '\r':
      s.cursor_x = left;
      break;
    case '\n':
      if (line_feed_returns) s.cursor_x = left;
      if (++s.cursor_y > bottom && !s.clipping) {
        s.cursor_y = bottom;
        scroll_up(left, top, right, bottom);
      }
      break;
    default:
      if (s.clipping) {
        if (s.cursor_x >= left && s.cursor_x <= right && s.cursor_y >= top && s.cursor_y <= bottom)
          set_cell(s.cursor_x, s.cursor_y, styled(Cell{static_cast<std::uint8_t>(ch), current_attr()}));
        ++s.cursor_x;
        break;
      }
      set_cell(s.cursor_x, s.cursor_y, styled(Cell{static_cast<std::uint8_t>(ch), current_attr()}));
      if (++s.cursor_x > right) {
        s.cursor_x = left;
        if (++s.cursor_y > bottom) {
          s.cursor_y = bottom;
          scroll_up(left, top, right, bottom);
        }
      }
  }
  changed();
}

// Standard output in screen mode: the BIOS teletype over the whole screen,
// in text mode (LF is CR LF).
void teletype(int ch) { write_byte(ch, 1, 1, the_screen.columns, the_screen.rows, true); }

}  // namespace

ScreenModel& screen() { return the_screen; }

void reset_screen() { the_screen = ScreenModel{}; }

void resize_screen(int rows, int columns) {
  ScreenModel& s = the_screen;
  s.rows = std::clamp(rows, 1, kMaxRows);
  s.columns = std::clamp(columns, 1, kMaxColumns);
  s.cells.assign(static_cast<std::size_t>(s.rows) * s.columns, Cell{' ', current_attr()});
  s.row_marks.assign(static_cast<std::size_t>(s.rows), 0);
  mark_rows(1, s.rows);
  s.win_left = s.win_top = 1;
  s.win_right = s.columns;
  s.win_bottom = s.rows;
  s.cursor_x = s.cursor_y = 1;
  changed();
}

bool set_clipping(bool on) {
  ScreenModel& s = the_screen;
  const bool was = s.clipping;
  s.clipping = on;
  if (!on) {  // the cursor comes back inside the window
    s.cursor_x = std::clamp(s.cursor_x, s.win_left, s.win_right);
    s.cursor_y = std::clamp(s.cursor_y, s.win_top, s.win_bottom);
  }
  return was;
}

void clear_screen() {
  ScreenModel& s = the_screen;
  for (int row = s.win_top; row <= s.win_bottom; ++row)
    for (int col = s.win_left; col <= s.win_right; ++col) cell_at(col, row) = Cell{' ', current_attr()};
  mark_rows(s.win_top, s.win_bottom);
  s.cursor_x = s.win_left;
  s.cursor_y = s.win_top;
  changed();
}

void set_window(int left, int top, int right, int bottom) {
  if (!rect_on_screen(left, top, right, bottom)) return;
  ScreenModel& s = the_screen;
  s.win_left = left;
  s.win_top = top;
  s.win_right = right;
  s.win_bottom = bottom;
  s.cursor_x = left;
  s.cursor_y = top;
  changed();
}

void move_cursor(int column, int row) {
  ScreenModel& s = the_screen;
  int x = s.win_left + column - 1, y = s.win_top + row - 1;
  if (!s.clipping && (x < s.win_left || x > s.win_right || y < s.win_top || y > s.win_bottom)) return;
  s.cursor_x = x;
  s.cursor_y = y;
  changed();
}

int cursor_column() { return the_screen.cursor_x - the_screen.win_left + 1; }
int cursor_row() { return the_screen.cursor_y - the_screen.win_top + 1; }

void set_text_colour(int colour) { the_screen.text_colour = colour & (kBlink | 15); }
void set_background(int colour) { the_screen.background = colour & 7; }
void set_text_style(TextStyle style) { the_screen.style = style; }

void put_char(int ch) {
  const ScreenModel& s = the_screen;
  write_byte(ch & 0xFF, s.win_left, s.win_top, s.win_right, s.win_bottom, false);
}

void put_unicode(char32_t c, char32_t mark, int width) {
  ScreenModel& s = the_screen;
  const int left = s.win_left, top = s.win_top, right = s.win_right, bottom = s.win_bottom;
  const bool inside = s.cursor_y >= top && s.cursor_y <= bottom;
  if (width >= 2) {
    if (s.cursor_x >= left && s.cursor_x + 1 <= right && inside) {
      Cell first = styled(Cell{' ', current_attr(), CellPart::wide_first, c, mark});
      Cell second = styled(Cell{' ', current_attr(), CellPart::wide_second, 0, 0});
      set_cell(s.cursor_x, s.cursor_y, first);
      set_cell(s.cursor_x + 1, s.cursor_y, second);
    } else {
      for (int i = 0; i < 2; ++i)
        if (s.cursor_x + i >= left && s.cursor_x + i <= right && inside)
          set_cell(s.cursor_x + i, s.cursor_y, styled(Cell{' ', current_attr()}));
    }
    s.cursor_x += 2;
  } else {
    if (s.cursor_x >= left && s.cursor_x <= right && inside) {
      Cell cell = styled(Cell{' ', current_attr(), CellPart::whole, c, mark});
      // A character that would reorder or hide the text around it is shown
      // as a reverse '?' in its one column, never as itself.
      if (disguises_text(c)) {
        cell.uc = '?';
        cell.style.flags ^= kStyleReverse;
      }
      set_cell(s.cursor_x, s.cursor_y, cell);
    }
    ++s.cursor_x;
  }
  if (!s.clipping && s.cursor_x > right) s.cursor_x = right;
  changed();
}

void put_text(std::string_view text) {
  for (char c : text) {
    if (c == '\0') break;
    put_char(static_cast<unsigned char>(c));
  }
}

void put_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_list(format, args);
  va_end(args);
  put_text(text);
}

void delete_row() {
  ScreenModel& s = the_screen;
  if (s.cursor_y < s.win_top || s.cursor_y > s.win_bottom) return;
  scroll_up(s.win_left, s.cursor_y, s.win_right, s.win_bottom);
}

void insert_row() {
  ScreenModel& s = the_screen;
  if (s.cursor_y < s.win_top || s.cursor_y > s.win_bottom) return;
  scroll_down(s.win_left, s.cursor_y, s.win_right, s.win_bottom);
}

bool read_cells(int left, int top, int right, int bottom, std::uint8_t* out) {
  if (left > right || top > bottom) return false;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, out += kCellBytes)
      if (rect_on_screen(col, row, col, row)) {
        out[0] = cell_at(col, row).ch;
        out[1] = cell_at(col, row).attr;
      }
  return true;
}

bool write_cells(int left, int top, int right, int bottom, const std::uint8_t* in) {
  if (left > right || top > bottom) return false;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, in += kCellBytes)
      if (rect_on_screen(col, row, col, row)) cell_at(col, row) = Cell{in[0], in[1]};
  mark_rows(top, bottom);
  changed();
  return true;
}

bool read_cells(int left, int top, int right, int bottom, Cell* out) {
  if (left > right || top > bottom) return false;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, ++out)
      if (rect_on_screen(col, row, col, row)) *out = cell_at(col, row);
  return true;
}

bool write_cells(int left, int top, int right, int bottom, const Cell* in) {
  if (left > right || top > bottom) return false;
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (int row = top; row <= bottom; ++row, in += width) {
    // A row on the screen that holds no half of a wide character loses
    // nothing around the cells written: it takes them in one copy.
    if (rect_on_screen(left, row, right, row)) {
      Cell* to = &cell_at(left, row);
      if (all_whole(to, width)) {
        std::copy_n(in, width, to);
        mark_row(row);
        continue;
      }
    }
    for (int col = left; col <= right; ++col)
      if (rect_on_screen(col, row, col, row)) set_cell(col, row, in[col - left]);
  }
  changed();
  return true;
}

bool move_whole_rows(int left, int right, int from, int to, int rows) {
  if (rows <= 0 || !rect_on_screen(left, std::min(from, to), right, std::max(from, to) + rows - 1)) return false;
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (int row = std::min(from, to); row < std::max(from, to) + rows; ++row)
    if (!all_whole(&cell_at(left, row), width)) return false;
  move_rows(left, right, from, to, rows);
  changed();
  return true;
}

void out_char(int ch) {
  if (the_screen.screen_mode) {
    teletype(ch & 0xFF);
  } else {
    char c = static_cast<char>(ch);
    device().write_line_mode(std::string_view(&c, 1));
  }
}

void out_text(std::string_view text) {
  if (!the_screen.screen_mode) {
    device().write_line_mode(text.substr(0, text.find('\0')));
    return;
  }
  for (char c : text) {
    if (c == '\0') break;
    teletype(static_cast<unsigned char>(c));
  }
}

void out_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_list(format, args);
  va_end(args);
  out_text(text);
}

void error_message(std::string_view text) {
  constexpr std::string_view kProgramsName = "kel: ";
  std::string line(kProgramsName);
  line.append(text);
  device().write_error(line);
}

void error_line(std::string_view text) { device().write_error(text); }

void out_glyphs(std::string_view text) {
  if (the_screen.screen_mode) {
    out_text(text);
    return;
  }
  std::string utf8;
  for (char c : text) {
    if (c == '\0') break;
    if (c == '\r' || c == '\n')
      utf8.push_back(c);
    else
      append_utf8(utf8, cp437_glyph(static_cast<std::uint8_t>(c)));
  }
  device().write_line_mode(utf8);
}

std::string row_text(int row) {
  std::string text;
  if (row < 1 || row > the_screen.rows) return text;
  for (int col = 1; col <= the_screen.columns; ++col) {
    const Cell& cell = cell_at(col, row);
    if (cell.part == CellPart::wide_second) continue;
    if (cell.uc != 0) {
      append_utf8(text, cell.uc);
      if (cell.mark != 0) append_utf8(text, cell.mark);
      continue;
    }
    text.push_back(cell.ch == 0 ? ' ' : static_cast<char>(cell.ch));
  }
  return text;
}

}  // namespace platform
