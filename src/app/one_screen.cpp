// kel -F: when the whole text takes no more rows of the terminal than the
// text rows, each line as many rows as the terminal folds it into, the text is
// printed, each line whole as the text rows draw it, for the terminal to fold
// at its edge, and kel ends.
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// Whether a cell shows nothing at the end of a line: a blank without colour,
// underline or reverse video of its own.
bool is_plain_blank(const Cell& cell) {
  return cell.uc == 0 && (cell.ch == ' ' || cell.ch == 0) && cell.style == TextStyle{};
}

// The cells of `line` from its start, as a text row draws them (controls as
// their glyphs, the text's escapes as attributes, in the text colour), at most
// `most` positions of it, the blanks at its end left out.
std::vector<Cell> line_cells(const Line& line, int most) {
  const RenderedRow row = render_row(line, 0, most, false);
  const auto attr = static_cast<std::uint8_t>((kBlack << 4) | viewer.text_colour);
  std::vector<Cell> cells;
  cells.reserve(row.cells.size());
  for (Cell cell : row.cells) {
    if (cell.ch == 0 && cell.uc == 0) cell.ch = ' ';  // no position was drawn there
    cell.attr = attr;
    cells.push_back(cell);
  }
  while (!cells.empty() && is_plain_blank(cells.back())) cells.pop_back();
  return cells;
}

// The rows that `cells` take on a terminal `columns` wide, which folds a line
// at its right edge and moves a wide character that the edge would split to
// the next row.
std::int64_t terminal_rows(const std::vector<Cell>& cells, int columns) {
  std::int64_t rows = 1;
  int column = 0;
  for (const Cell& cell : cells) {
    if (cell.part == CellPart::wide_second) continue;
    const int width = cell.part == CellPart::wide_first ? 2 : 1;
    if (column + width > columns) {
      ++rows;
      column = 0;
    }
    column += width;
  }
  return rows;
}

}  // namespace

void print_if_one_screen() {
  int rows, columns;
  terminal_size(&rows, &columns);
  set_layout(rows, columns);
  BinaryReader& file = *viewer.view_file;
  viewer.file_size = measure_file();
  const int note = viewer.status_note;
  // A line of more positions than the text rows hold cannot fit: no more of it is drawn.
  const int most = layout.text_rows * layout.columns + 1;
  std::vector<std::vector<Cell>> lines;
  std::int64_t taken = 0;  // rows of the lines read
  Line line;
  // Standard input is read as it arrives, until it ends or more than the screen has come.
  while (taken <= layout.text_rows && read_line(line) != 0) {
    lines.push_back(line_cells(line, most));
    taken += terminal_rows(lines.back(), layout.columns);
  }
  const bool fits = taken <= layout.text_rows && !input_arriving() && file.tell() == measure_file();
  if (fits) {
    // Printed without taking the screen: the terminal is left as it is.
    screen().kept_lines = std::move(lines);
    end_process(0, ExitScreen::keep_lines);
  }
  set_reading_place({0, 0});  // the lines read to see whether they fit are read again from the top
  viewer.status_note = note;
}
