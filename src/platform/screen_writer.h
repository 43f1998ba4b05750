// The bytes that bring a terminal from what it shows to what the screen model
// holds: the cells that changed, in runs, with the terminal's own codes for
// moving the cursor, its looks and clearing the rest of a row; rows that moved
// up or down together are moved by scrolling a region of the terminal.
// Nothing here writes to a terminal or knows terminfo: the codes are given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {

// How a cell looks on the terminal: attribute bits (opaque here) and the
// terminal's colour numbers, kDefaultColour for its own foreground or background.
inline constexpr int kDefaultColour = -1;
struct TerminalLook {
  unsigned attrs = 0;
  int text = kDefaultColour, back = kDefaultColour;
  bool operator==(const TerminalLook&) const = default;
};

// The terminal's codes. Rows and columns are 0-based. An empty function or
// string is a code the terminal lacks.
struct TerminalCodes {
  std::function<std::string(int row, int column)> move;       // the cursor to a cell
  std::function<std::string(int top, int bottom)> region;     // the rows that scroll
  std::string scroll_up, scroll_down;                         // one row, at the region's bottom / top
  std::function<std::string(int rows)> scroll_up_by, scroll_down_by;  // several rows at once
  std::string reset;          // attributes and colours to the terminal's own (its cells: the plain look)
  std::string clear;          // the whole screen blank in the plain look, cursor anywhere
  std::string clear_to_end;   // from the cursor to the end of its row, blank in the current look
  std::string alert;         // the bell
  std::vector<std::pair<unsigned, std::string>> modes;        // an attribute bit, the code that turns it on
  std::function<std::string(int colour)> text_colour, back_colour;
};

class ScreenWriter {
 public:
  ScreenWriter(TerminalCodes codes, std::function<TerminalLook(const Cell&)> look);

  // What the terminal shows is unknown: the next frame clears it and draws every cell.
  void invalidate() { repaint_ = true; }
  // Appends to `out` the bytes that make the terminal, of `terminal_rows`
  // rows, show the top left `rows` x `columns` cells of `model`, with the
  // cursor at the model's and the bell rung when `bell`.
  void frame(const ScreenModel& model, int rows, int columns, int terminal_rows, bool bell, std::string& out);
  // The look the terminal is in after the last frame is its own (reset).
  void reset_look(std::string& out);

 private:
  const Cell* model_row(int row) const { return model_->cells.data() + static_cast<std::size_t>(row) * model_->columns; }
  Cell* shown_row(int row) { return shown_.data() + shown_slot(row); }
  const Cell* shown_row(int row) const { return shown_.data() + shown_slot(row); }
  std::size_t shown_slot(int row) const {
    return static_cast<std::size_t>(shown_slots_[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columns_);
  }
  std::uint64_t model_mark(int row) const {
    return marks_known_ ? model_->row_marks[static_cast<std::size_t>(row)] : 0;
  }
  bool same_row(int row, int shown) const;
  TerminalLook look_for(const Cell& cell);
  bool is_blank(const Cell& cell);
  void scroll_moved_rows(std::vector<char>& changed, int terminal_rows, std::string& out);
  int run_length(int from, int shift, int step) const;
  void draw_row(int row, std::string& out);
  void draw_cells(int row, int from, int to, std::string& out);
  void set_look(const TerminalLook& look, std::string& out);
  void move_to(int row, int column, std::string& out);
  const std::string& colour_code(std::vector<std::string>& cache, const std::function<std::string(int)>& code, int colour);

  TerminalCodes codes_;
  std::function<TerminalLook(const Cell&)> look_;
  const ScreenModel* model_ = nullptr;  // during frame
  std::vector<Cell> shown_;             // what the terminal shows, a row in each slot (unknown where not known)
  std::vector<int> shown_slots_;        // the slot of shown_ that holds each row of the terminal
  std::vector<std::uint64_t> shown_marks_;  // for each row of the terminal, the model's mark of what it shows, or 0
  bool marks_known_ = false;            // during frame: the model has a mark for each row
  int rows_ = 0, columns_ = 0;          // the size of shown_
  bool repaint_ = true;                 // shown_ is not what the terminal shows
  TerminalLook current_;                // the look the terminal is in, when look_known_
  bool look_known_ = false;
  int cursor_row_ = -1, cursor_column_ = -1;  // where the terminal's cursor is, -1 when not known
  Cell cached_cell_{};                  // the cell whose look was asked last, and its look
  TerminalLook cached_look_;
  bool cache_valid_ = false;
  std::vector<std::string> text_codes_, back_codes_;  // colour codes made so far, by colour
};

}  // namespace platform
