// Sends the screen model to the terminal as the difference from what it
// shows: a frame compares row by row, scrolls a region where rows moved
// together (a line or a page up or down), then writes each run of changed
// cells, and clears the blank end of a row with one code.
#include "platform/screen_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/glyphs.h"

namespace platform {
namespace {

// A cell of shown_ whose content on the terminal is not known: equal to no cell of a model.
constexpr CellPart kUnknownPart = static_cast<CellPart>(0xFF);
const Cell kUnknown{0, 0, kUnknownPart};
// The cell that the terminal's own clearing leaves, when its look is the reset one.
const Cell kClearedCell{' ', 0x07};
constexpr int kRunGap = 6;          // unchanged cells that a run of changes writes over rather than move past
constexpr int kMinClear = 4;        // blank cells at a row's end worth a clear-to-end code
constexpr int kMinScrollRows = 2;   // rows a scroll must save
constexpr int kProbeRows = 3;       // changed rows looked up among the rows shown, to find how far rows moved
constexpr int kMaxShifts = 8;       // distances tried
constexpr char32_t kReplacement = 0xFFFD;

// A cell as two words of eight bytes, and the bytes of each that hold its
// fields: the bytes between fields, which copies may or may not keep, are
// left out, so that rows compare at the speed of memory.
static_assert(sizeof(Cell) == 16 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1 &&
                  offsetof(Cell, part) == 2 && offsetof(Cell, uc) == 4 && offsetof(Cell, mark) == 8 &&
                  offsetof(Cell, style) == 12 && sizeof(TextStyle) == 3,
              "the masks below follow the layout of a cell");
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr std::uint64_t kLowFields = kLittle ? 0xFFFFFFFF00FFFFFFull : 0xFFFFFF00FFFFFFFFull;  // ch, attr, part; uc
constexpr std::uint64_t kHighFields = kLittle ? 0x00FFFFFFFFFFFFFFull : 0xFFFFFFFFFFFFFF00ull;  // mark; style

// Whether two cells are the same, by the bytes of their fields.
bool same_cell(const Cell& a, const Cell& b) {
  std::uint64_t words_a[2], words_b[2];
  std::memcpy(words_a, &a, sizeof words_a);
  std::memcpy(words_b, &b, sizeof words_b);
  return (((words_a[0] ^ words_b[0]) & kLowFields) | ((words_a[1] ^ words_b[1]) & kHighFields)) == 0;
}

// Whether `count` cells are the same.
bool same_cells(const Cell* a, const Cell* b, int count) {
  // Rows that differ mostly differ early: a look after the first cache line
  // of cells, then after each chunk.
  constexpr int kFirstChunk = 4, kChunk = 16;
  for (int from = 0; from < count; from += from == 0 ? kFirstChunk : kChunk) {
    const int to = std::min(count, from + (from == 0 ? kFirstChunk : kChunk));
    std::uint64_t differ = 0;
    for (int k = from; k < to; ++k) {
      std::uint64_t words_a[2], words_b[2];
      std::memcpy(words_a, a + k, sizeof words_a);
      std::memcpy(words_b, b + k, sizeof words_b);
      differ |= ((words_a[0] ^ words_b[0]) & kLowFields) | ((words_a[1] ^ words_b[1]) & kHighFields);
    }
    if (differ != 0) return false;
  }
  return true;
}

// The character a cell sends: its Unicode character or its PC glyph; a
// control character would act on the terminal, so it goes as U+FFFD.
char32_t glyph_of(const Cell& cell) {
  const char32_t c = cell.uc != 0 ? cell.uc : cp437_glyph(cell.ch);
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return kReplacement;
  return c;
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalCodes codes, std::function<TerminalLook(const Cell&)> look)
    : codes_(std::move(codes)), look_(std::move(look)) {}

// Whether model row `row` holds what the terminal shows on row `shown`:
// known at once where the model's mark of it is the one that row was drawn
// from, else by comparing the cells.
bool ScreenWriter::same_row(int row, int shown) const {
  const std::uint64_t mark = model_mark(row);
  if (mark != 0 && mark == shown_marks_[static_cast<std::size_t>(shown)]) return true;
  return same_cells(model_row(row), shown_row(shown), columns_);
}

TerminalLook ScreenWriter::look_for(const Cell& cell) {
  if (!cache_valid_ || cell.attr != cached_cell_.attr || !(cell.style == cached_cell_.style)) {
    cached_cell_ = cell;
    cached_look_ = look_(cell);
    cache_valid_ = true;
  }
  return cached_look_;
}

// Whether the terminal's clearing gives this cell: a blank in the reset look.
bool ScreenWriter::is_blank(const Cell& cell) {
  return cell.part == CellPart::whole && cell.uc == 0 && cp437_glyph(cell.ch) == U' ' &&
         look_for(cell) == TerminalLook{};
}

void ScreenWriter::reset_look(std::string& out) {
  out += codes_.reset;
  current_ = TerminalLook{};
  look_known_ = true;
}

void ScreenWriter::set_look(const TerminalLook& look, std::string& out) {
  if (look_known_ && look == current_) return;
  // Attributes are turned off, and the terminal's own colours taken back, by the reset alone.
  if (!look_known_ || (current_.attrs & ~look.attrs) != 0 ||
      (look.text == kDefaultColour && current_.text != kDefaultColour) ||
      (look.back == kDefaultColour && current_.back != kDefaultColour))
    reset_look(out);
  for (const auto& [bit, code] : codes_.modes)
    if ((look.attrs & bit) != 0 && (current_.attrs & bit) == 0) out += code;
  if (look.text != current_.text && codes_.text_colour)
    out += colour_code(text_codes_, codes_.text_colour, look.text);
  if (look.back != current_.back && codes_.back_colour)
    out += colour_code(back_codes_, codes_.back_colour, look.back);
  current_ = look;
}

const std::string& ScreenWriter::colour_code(std::vector<std::string>& cache,
                                             const std::function<std::string(int)>& code, int colour) {
  const auto index = static_cast<std::size_t>(colour);
  if (cache.size() <= index) cache.resize(index + 1);
  if (cache[index].empty()) cache[index] = code(colour);
  return cache[index];
}

void ScreenWriter::move_to(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  out += codes_.move(row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

// How many rows, from `from` going by `step` (+1 or -1), the model shows
// what the terminal shows `shift` rows further down.
int ScreenWriter::run_length(int from, int shift, int step) const {
  int count = 0;
  for (int row = from; row >= 0 && row < rows_ && row + shift >= 0 && row + shift < rows_; row += step, ++count)
    if (!same_row(row, row + shift)) break;
  return count;
}

// Finds rows of the model that the terminal shows a few rows lower or
// higher, all moved by the same distance, and scrolls them into place; the
// rows scrolled in are then unknown. `changed` marks the rows that differ,
// and is brought up to date.
void ScreenWriter::scroll_moved_rows(std::vector<char>& changed, int terminal_rows, std::string& out) {
  // Rows of blanks, found at many places, say little about how far rows moved.
  std::vector<int> probes;
  int changes = 0;
  for (int row = 0; row < rows_; ++row) {
    if (!changed[static_cast<std::size_t>(row)]) continue;
    ++changes;
    // Blanks are mostly one cell over and over: each kind is looked at once.
    const Cell* cells = model_row(row);
    const Cell* blank = nullptr;
    const bool blanks = std::all_of(cells, cells + columns_, [&](const Cell& cell) {
      if (blank != nullptr && same_cell(cell, *blank)) return true;
      if (!is_blank(cell)) return false;
      blank = &cell;
      return true;
    });
    if (!blanks) probes.push_back(row);
  }
  if (changes < kMinScrollRows || probes.empty()) return;
  if (static_cast<int>(probes.size()) > kProbeRows) {
    const int first = probes.front(), middle = probes[probes.size() / 2], last = probes.back();
    probes = {first, middle, last};
  }
  int best_shift = 0, best_top = 0, best_bottom = -1, best_saved = 0;
  std::vector<int> tried;
  // Tries the distance from `probe` to the row the terminal shows it on.
  const auto try_shift = [&](int probe, int row) {
    const int shift = row - probe;
    if (shift == 0 || std::find(tried.begin(), tried.end(), shift) != tried.end()) return false;
    if (!same_row(probe, row)) return false;
    tried.push_back(shift);
    const int top = probe - run_length(probe, shift, -1) + 1, bottom = probe + run_length(probe, shift, 1) - 1;
    int saved = 0;
    for (int k = top; k <= bottom; ++k) saved += changed[static_cast<std::size_t>(k)];
    if (saved > best_saved) best_shift = shift, best_top = top, best_bottom = bottom, best_saved = saved;
    return true;
  };
  for (int probe : probes) {
    // A row the terminal shows from the probe's mark is where it went; the
    // cells are compared only when no row has its mark.
    const std::uint64_t mark = model_mark(probe);
    const auto marked = mark == 0 ? shown_marks_.end() : std::find(shown_marks_.begin(), shown_marks_.end(), mark);
    if (marked != shown_marks_.end()) {
      try_shift(probe, static_cast<int>(marked - shown_marks_.begin()));
      continue;
    }
    int shifts = 0;
    for (int row = 0; row < rows_ && shifts < kMaxShifts; ++row) shifts += try_shift(probe, row);
  }
  const int distance = std::abs(best_shift);
  if (best_saved < kMinScrollRows || best_saved <= distance) return;
  // The region holds the rows moved and those they move from; it scrolls
  // up when the model shows rows the terminal shows lower down.
  const int region_top = std::min(best_top, best_top + best_shift);
  const int region_bottom = std::max(best_bottom, best_bottom + best_shift);
  const bool up = best_shift > 0;
  if (!codes_.region || (up ? codes_.scroll_up.empty() && !codes_.scroll_up_by
                            : codes_.scroll_down.empty() && !codes_.scroll_down_by))
    return;
  out += codes_.region(region_top, region_bottom);
  cursor_row_ = cursor_column_ = -1;  // setting a region may home the cursor
  move_to(up ? region_bottom : region_top, 0, out);
  const std::function<std::string(int)>& several = up ? codes_.scroll_up_by : codes_.scroll_down_by;
  const std::string& one = up ? codes_.scroll_up : codes_.scroll_down;
  if ((distance > 1 || one.empty()) && several) {
    out += several(distance);
  } else {
    for (int k = 0; k < distance; ++k) out += one;
  }
  out += codes_.region(0, terminal_rows - 1);
  cursor_row_ = cursor_column_ = -1;
  // What the terminal shows now: the rows' slots and marks turn with the
  // region, and the rows scrolled in are unknown.
  const auto first = static_cast<std::ptrdiff_t>(region_top), last = static_cast<std::ptrdiff_t>(region_bottom) + 1;
  const std::ptrdiff_t turn = up ? distance : last - first - distance;
  std::rotate(shown_slots_.begin() + first, shown_slots_.begin() + first + turn, shown_slots_.begin() + last);
  std::rotate(shown_marks_.begin() + first, shown_marks_.begin() + first + turn, shown_marks_.begin() + last);
  const int new_from = up ? region_bottom - distance + 1 : region_top;
  for (int row = new_from; row < new_from + distance; ++row) {
    std::fill_n(shown_row(row), static_cast<std::size_t>(columns_), kUnknown);
    shown_marks_[static_cast<std::size_t>(row)] = 0;
  }
  // The rows of the run are in place now; those scrolled in are to be drawn.
  for (int row = region_top; row <= region_bottom; ++row)
    changed[static_cast<std::size_t>(row)] = row < best_top || row > best_bottom;
}

// Writes cells from..to-1 of a row, as the model has them.
void ScreenWriter::draw_cells(int row, int from, int to, std::string& out) {
  const Cell* cells = model_row(row);
  Cell* shown = shown_row(row);
  move_to(row, from, out);
  for (int column = from; column < to; ++column) {
    const Cell& cell = cells[column];
    shown[column] = cell;
    // The second half of a wide character went with its first.
    if (cell.part == CellPart::wide_second && column > from && cells[column - 1].part == CellPart::wide_first)
      continue;
    set_look(look_for(cell), out);
    // Half a wide character alone (its other half cut off by the terminal's
    // right edge, or never written) is a blank in its place.
    if (cell.part == CellPart::wide_second || (cell.part == CellPart::wide_first && column + 1 >= columns_)) {
      out += ' ';
      ++cursor_column_;
      continue;
    }
    const char32_t c = glyph_of(cell);
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      append_utf8(out, c);
    if (cell.uc != 0 && cell.mark != 0) append_utf8(out, cell.mark);
    const int width = cell.part == CellPart::wide_first ? 2 : 1;
    cursor_column_ += width;
    // Where the terminal would take the character to be of another width
    // than the model does, the cursor's place is not known after it.
    if (c >= 0x300 && wcwidth(static_cast<wchar_t>(c)) != width) cursor_row_ = cursor_column_ = -1;
  }
  // After the last column the cursor waits to wrap, or has wrapped.
  if (cursor_column_ >= columns_) cursor_row_ = cursor_column_ = -1;
}

void ScreenWriter::draw_row(int row, std::string& out) {
  const Cell* cells = model_row(row);
  Cell* shown = shown_row(row);
  int blank_from = columns_;  // the row's blank end starts here
  if (!codes_.clear_to_end.empty()) {
    // A blank end is mostly one cell over and over: it is looked at once.
    const Cell* blank = nullptr;
    while (blank_from > 0 &&
           ((blank != nullptr && same_cell(cells[blank_from - 1], *blank)) || is_blank(cells[blank_from - 1])))
      blank = &cells[--blank_from];
  }
  int column = 0;
  while (column < columns_) {
    if (same_cell(cells[column], shown[column])) {
      ++column;
      continue;
    }
    int from = column;
    if (from > 0 && (cells[from].part == CellPart::wide_second || shown[from].part == CellPart::wide_second))
      --from;
    int last = column;  // the last changed cell of the run
    for (int k = column + 1; k < columns_ && k - last <= kRunGap; ++k)
      if (!same_cell(cells[k], shown[k])) last = k;
    int to = last + 1;
    if (to < columns_ && (cells[to - 1].part == CellPart::wide_first || shown[to].part == CellPart::wide_second))
      ++to;
    if (to > blank_from && columns_ - std::max(from, blank_from) >= kMinClear) {
      if (from < blank_from) draw_cells(row, from, blank_from, out);
      move_to(row, std::max(from, blank_from), out);
      set_look(TerminalLook{}, out);
      out += codes_.clear_to_end;
      for (int k = std::max(from, blank_from); k < columns_; ++k) shown[k] = cells[k];
      return;
    }
    draw_cells(row, from, to, out);
    column = to;
  }
}

void ScreenWriter::frame(const ScreenModel& model, int rows, int columns, int terminal_rows, bool bell,
                         std::string& out) {
  model_ = &model;
  cache_valid_ = false;
  if (rows != rows_ || columns != columns_) repaint_ = true;
  if (repaint_) {
    rows_ = rows;
    columns_ = columns;
    reset_look(out);
    out += codes_.clear;
    cursor_row_ = cursor_column_ = -1;
    shown_.assign(static_cast<std::size_t>(rows) * columns,
                  look_for(kClearedCell) == TerminalLook{} ? kClearedCell : kUnknown);
    shown_slots_.resize(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) shown_slots_[static_cast<std::size_t>(row)] = row;
    shown_marks_.assign(static_cast<std::size_t>(rows), 0);
    repaint_ = false;
  }
  marks_known_ = model.row_marks.size() == static_cast<std::size_t>(model.rows);
  std::vector<char> changed(static_cast<std::size_t>(rows_));
  for (int row = 0; row < rows_; ++row) changed[static_cast<std::size_t>(row)] = !same_row(row, row);
  scroll_moved_rows(changed, terminal_rows, out);
  for (int row = 0; row < rows_; ++row)
    if (changed[static_cast<std::size_t>(row)]) draw_row(row, out);
  move_to(std::clamp(model.cursor_y, 1, rows_) - 1, std::clamp(model.cursor_x, 1, columns_) - 1, out);
  if (bell) out += codes_.alert;
  // Every row shows its model row now.
  for (int row = 0; row < rows_; ++row) shown_marks_[static_cast<std::size_t>(row)] = model_mark(row);
  model_ = nullptr;
}

}  // namespace platform
