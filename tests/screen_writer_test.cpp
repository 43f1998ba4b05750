// The screen writer against a small terminal that acts on the codes it is
// given: after every frame of a run of random changes (cells, looks, wide
// characters, marks, rows moved up and down, blank rows, other sizes) the
// terminal shows what the model holds; rows that moved go by scrolling.
#include "platform/screen_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "platform/glyphs.h"

namespace {

using platform::Cell;
using platform::CellPart;
using platform::ScreenModel;
using platform::TerminalLook;

constexpr unsigned kBold = 1, kUnderline = 2;

std::string format(const char* pattern, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

platform::TerminalCodes test_codes() {
  platform::TerminalCodes codes;
  codes.move = [](int row, int column) { return format("\x1B[%d;%dH", row + 1, column + 1); };
  codes.region = [](int top, int bottom) { return format("\x1B[%d;%dr", top + 1, bottom + 1); };
  codes.scroll_up = "\x1B" "D";
  codes.scroll_down = "\x1BM";
  codes.scroll_up_by = [](int rows) { return format("\x1B[%dS", rows); };
  codes.scroll_down_by = [](int rows) { return format("\x1B[%dT", rows); };
  codes.reset = "\x1B[m";
  codes.clear = "\x1B[2J";
  codes.clear_to_end = "\x1B[K";
  codes.alert = "\a";
  codes.modes = {{kBold, "\x1B[1m"}, {kUnderline, "\x1B[4m"}};
  codes.text_colour = [](int colour) { return format("\x1B[38;5;%dm", colour); };
  codes.back_colour = [](int colour) { return format("\x1B[48;5;%dm", colour); };
  return codes;
}

// Light grey on black is the terminal's own look.
TerminalLook test_look(const Cell& cell) {
  TerminalLook look;
  look.attrs = cell.style.flags & (kBold | kUnderline);
  if ((cell.attr & 15) != 7) look.text = cell.attr & 15;
  if (((cell.attr >> 4) & 7) != 0) look.back = (cell.attr >> 4) & 7;
  return look;
}

// A terminal of the codes above: it clears in the look in force, waits at
// the last column to wrap, and scrolls its region.
struct Terminal {
  struct Shown {
    char32_t c = U' ', mark = 0;
    TerminalLook look;
    bool operator==(const Shown&) const = default;
  };
  int rows, columns;
  std::vector<Shown> cells;
  int row = 0, column = 0, top = 0, bottom;
  bool wrap_pending = false;
  TerminalLook look;
  int bells = 0;

  Terminal(int r, int c) : rows(r), columns(c), cells(static_cast<std::size_t>(r * c)), bottom(r - 1) {}
  Shown& at(int r, int c) { return cells[static_cast<std::size_t>(r * columns + c)]; }

  void scroll(int first, int last, int by) {  // by > 0: up
    for (int k = 0; k < std::abs(by); ++k) {
      if (by > 0) {
        for (int r = first; r < last; ++r)
          for (int c = 0; c < columns; ++c) at(r, c) = at(r + 1, c);
        for (int c = 0; c < columns; ++c) at(last, c) = Shown{U' ', 0, look};
      } else {
        for (int r = last; r > first; --r)
          for (int c = 0; c < columns; ++c) at(r, c) = at(r - 1, c);
        for (int c = 0; c < columns; ++c) at(first, c) = Shown{U' ', 0, look};
      }
    }
  }
  void print(char32_t c) {
    if (c != 0 && wcwidth(static_cast<wchar_t>(c)) == 0) {  // a mark joins the character before it
      const int prior = wrap_pending ? column : column - 1;
      if (prior >= 0) at(row, prior).mark = c;
      return;
    }
    const int width = wcwidth(static_cast<wchar_t>(c)) == 2 ? 2 : 1;
    if (wrap_pending || column + width > columns) {
      wrap_pending = false;
      column = 0;
      if (row == bottom) scroll(top, bottom, 1);
      else if (row < rows - 1) ++row;
    }
    at(row, column) = Shown{c, 0, look};
    if (width == 2) at(row, column + 1) = Shown{0, 0, look};
    column += width;
    if (column >= columns) column = columns - 1, wrap_pending = true;
  }
  void sgr(const std::vector<int>& n) {
    if (n.empty()) look = TerminalLook{};
    for (std::size_t k = 0; k < n.size(); ++k) {
      if (n[k] == 0) look = TerminalLook{};
      else if (n[k] == 1) look.attrs |= kBold;
      else if (n[k] == 4) look.attrs |= kUnderline;
      else if (n[k] == 38 && k + 2 < n.size()) look.text = n[k + 2], k += 2;
      else if (n[k] == 48 && k + 2 < n.size()) look.back = n[k + 2], k += 2;
    }
  }
  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == '\a') {
        ++bells, ++i;
      } else if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
        if (row == bottom) scroll(top, bottom, 1); else if (row < rows - 1) ++row;
        wrap_pending = false, i += 2;
      } else if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'M') {
        if (row == top) scroll(top, bottom, -1); else if (row > 0) --row;
        wrap_pending = false, i += 2;
      } else if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::vector<int> n;
        std::size_t j = i + 2;
        int value = -1;
        for (; j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'); ++j) {
          if (bytes[j] == ';') n.push_back(value < 0 ? 0 : value), value = -1;
          else value = (value < 0 ? 0 : value * 10) + (bytes[j] - '0');
        }
        if (value >= 0) n.push_back(value);
        ASSERT_LT(j, bytes.size()) << "an unfinished code";
        const char final_byte = bytes[j];
        const int first = n.empty() ? 1 : n[0];
        switch (final_byte) {
          case 'H': row = first - 1, column = n.size() > 1 ? n[1] - 1 : 0, wrap_pending = false; break;
          case 'r': top = first - 1, bottom = n.size() > 1 ? n[1] - 1 : rows - 1, row = column = 0, wrap_pending = false; break;
          case 'S': scroll(top, bottom, first); break;
          case 'T': scroll(top, bottom, -first); break;
          case 'm': sgr(n); break;
          case 'J': for (Shown& s : cells) s = Shown{U' ', 0, look}; break;
          case 'K': for (int c = column; c < columns; ++c) at(row, c) = Shown{U' ', 0, look}; wrap_pending = false; break;
          default: FAIL() << "a code the terminal does not know: " << final_byte;
        }
        i = j + 1;
      } else {
        ASSERT_GE(b, 0x20) << "a control byte reached the terminal";
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        print(c);
        i += length;
      }
    }
  }
};

// What the terminal must show for the model's cell.
Terminal::Shown expected(const Cell& cell) {
  if (cell.part == CellPart::wide_second) return Terminal::Shown{0, 0, test_look(cell)};
  return Terminal::Shown{cell.uc != 0 ? cell.uc : platform::cp437_glyph(cell.ch), cell.uc != 0 ? cell.mark : 0,
                         test_look(cell)};
}

void expect_shows(Terminal& terminal, const ScreenModel& model, int frame) {
  for (int r = 0; r < model.rows; ++r)
    for (int c = 0; c < model.columns; ++c) {
      const Cell& cell = model.cells[static_cast<std::size_t>(r * model.columns + c)];
      ASSERT_EQ(terminal.at(r, c), expected(cell)) << "frame " << frame << ", row " << r + 1 << ", column " << c + 1;
    }
  EXPECT_EQ(terminal.row, model.cursor_y - 1) << "frame " << frame;
  EXPECT_EQ(terminal.column, model.cursor_x - 1) << "frame " << frame;
}

class Changes {
 public:
  explicit Changes(unsigned seed) : random_(seed) {}
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  Cell cell() {
    const std::uint8_t attr = below(3) == 0 ? static_cast<std::uint8_t>(below(128)) : 0x07;
    Cell cell{static_cast<std::uint8_t>(below(4) == 0 ? ' ' : 'a' + below(26)), attr};
    if (below(8) == 0) cell.style.flags = static_cast<std::uint8_t>(below(4));
    if (below(10) == 0) cell.ch = static_cast<std::uint8_t>(below(256));  // a PC glyph, control codes too
    if (below(12) == 0) cell.uc = U'é', cell.mark = below(2) ? U'\u0301' : 0;
    return cell;
  }
  // A row of text: cells, blanks at its end, now and then a wide character.
  void row(ScreenModel& model, int r) {
    Cell* cells = &model.cells[static_cast<std::size_t>(r * model.columns)];
    const int length = below(model.columns + 1);
    for (int c = 0; c < model.columns; ++c) cells[c] = c < length ? cell() : Cell{' ', 0x07};
    for (int c = 0; c + 1 < length; ++c)
      if (below(15) == 0) {
        cells[c] = Cell{' ', cells[c].attr, CellPart::wide_first, U'\u4E2D'};
        cells[c + 1] = Cell{' ', cells[c].attr, CellPart::wide_second};
        ++c;
      }
  }
  // Rows first..last move by `by` rows (up when positive), new rows coming in.
  void move_rows(ScreenModel& model, int first, int last, int by) {
    std::vector<Cell> before = model.cells;
    for (int r = first; r <= last; ++r) {
      const int from = r + by;
      if (from < first || from > last) {
        row(model, r);
        continue;
      }
      std::copy_n(&before[static_cast<std::size_t>(from * model.columns)], model.columns,
                  &model.cells[static_cast<std::size_t>(r * model.columns)]);
    }
  }
  void change(ScreenModel& model) {
    switch (below(6)) {
      case 0: case 1: {  // the text window moves, the last row (a status line) changes
        const int last = model.rows - 2, by = below(2) ? 1 + below(3) : -1 - below(3);
        if (last > 0) move_rows(model, 0, last, by);
        Cell& status = model.cells[static_cast<std::size_t>((model.rows - 1) * model.columns + below(model.columns))];
        if (status.part == CellPart::whole) status = cell();
        break;
      }
      case 2:  // a few cells
        for (int k = below(10); k >= 0; --k) {
          Cell& c = model.cells[static_cast<std::size_t>(below(model.rows * model.columns))];
          if (c.part == CellPart::whole) c = cell();
        }
        break;
      case 3:  // whole rows
        for (int k = below(model.rows); k >= 0; --k) row(model, below(model.rows));
        break;
      case 4:  // a box in the middle
        for (int r = model.rows / 3; r < 2 * model.rows / 3; ++r)
          for (int c = model.columns / 4; c < model.columns / 2; ++c)
            if (model.cells[static_cast<std::size_t>(r * model.columns + c)].part == CellPart::whole)
              model.cells[static_cast<std::size_t>(r * model.columns + c)] = Cell{'#', 0x1F};
        break;
      default:  // nothing but the cursor
        break;
    }
    model.cursor_x = 1 + below(model.columns);
    model.cursor_y = 1 + below(model.rows);
  }

 private:
  std::mt19937 random_;
};

ScreenModel blank_model(int rows, int columns) {
  ScreenModel model;
  model.rows = rows;
  model.columns = columns;
  model.cells.assign(static_cast<std::size_t>(rows * columns), Cell{' ', 0x07});
  return model;
}

TEST(ScreenWriter, TheTerminalShowsEveryFrameOfRandomChanges) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const struct {
    int rows, columns;
  } sizes[] = {{25, 80}, {7, 13}, {40, 120}, {1, 5}};
  for (const auto& size : sizes) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows << ", seed " << seed);
      platform::ScreenWriter writer(test_codes(), test_look);
      Terminal terminal(size.rows, size.columns);
      ScreenModel model = blank_model(size.rows, size.columns);
      Changes changes(seed);
      for (int r = 0; r < model.rows; ++r) changes.row(model, r);
      for (int frame = 0; frame < 200; ++frame) {
        if (frame == 120) writer.invalidate();  // as after a resize: everything again
        std::string out;
        writer.frame(model, model.rows, model.columns, model.rows, frame % 50 == 0, out);
        terminal.feed(out);
        ASSERT_NO_FATAL_FAILURE(expect_shows(terminal, model, frame));
        changes.change(model);
      }
      EXPECT_EQ(terminal.bells, 4);
    }
  }
}

// A line or a page further on moves the rows on the terminal: what goes out
// is the new rows and the status line, not the screen.
TEST(ScreenWriter, RowsThatMoveAreScrolledNotSentAgain) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const struct {
    const char* what;
    int by;         // rows moved, up when positive
    bool several;   // the terminal scrolls several rows with one code
  } cases[] = {{"a line on", 1, true}, {"a line back", -1, true}, {"three lines on", 3, false},
               {"three lines back", -3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::TerminalCodes codes = test_codes();
    if (!c.several) codes.scroll_up_by = codes.scroll_down_by = nullptr;
    platform::ScreenWriter writer(codes, test_look);
    Terminal terminal(25, 80);
    ScreenModel model = blank_model(25, 80);
    Changes changes(7);
    for (int r = 0; r < model.rows; ++r) {
      changes.row(model, r);
      Cell* cells = &model.cells[static_cast<std::size_t>(r * model.columns)];
      cells[0] = Cell{static_cast<std::uint8_t>('A' + r), 0x07};  // no two rows alike
      if (cells[1].part == CellPart::wide_second) cells[1] = Cell{' ', 0x07};
    }
    std::string out;
    writer.frame(model, 25, 80, 25, false, out);
    terminal.feed(out);
    changes.move_rows(model, 0, 23, c.by);
    out.clear();
    writer.frame(model, 25, 80, 25, false, out);
    terminal.feed(out);
    ASSERT_NO_FATAL_FAILURE(expect_shows(terminal, model, 1));
    std::string whole;
    platform::ScreenWriter(codes, test_look).frame(model, 25, 80, 25, false, whole);
    EXPECT_LT(out.size() * 4, whole.size()) << out.size() << " bytes, against " << whole.size() << " for the screen";
    const std::string scroll = std::abs(c.by) > 1 && c.several ? "\x1B[" + std::to_string(std::abs(c.by)) + (c.by > 0 ? "S" : "T")
                               : c.by > 0 ? "\x1B" "D" : "\x1BM";
    EXPECT_NE(out.find(scroll), std::string::npos) << "the rows are scrolled";
  }
}

// The console's own operations give each row they write a fresh mark and
// carry the marks of whole rows they move, so the writer, trusting a row's
// mark over its cells, must still show every frame: rows moved and then
// written to, rows moved in part of their width, wide characters cut.
TEST(ScreenWriter, TheTerminalShowsEveryFrameOfTheConsoleOperations) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const struct {
    int rows, columns;
  } sizes[] = {{25, 80}, {9, 17}, {100, 300}};
  for (const auto& size : sizes) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows << ", seed " << seed);
      platform::reset_screen();
      platform::resize_screen(size.rows, size.columns);
      const ScreenModel& model = platform::screen();
      platform::ScreenWriter writer(test_codes(), test_look);
      Terminal terminal(size.rows, size.columns);
      Changes changes(seed);
      ScreenModel scratch = blank_model(1, size.columns);  // a row of text to write
      const auto write_row = [&](int left, int right, int row) {  // no half of a wide character at its ends
        changes.row(scratch, 0);
        Cell& first = scratch.cells[0];
        Cell& last = scratch.cells[static_cast<std::size_t>(right - left)];
        if (first.part == CellPart::wide_second) first = Cell{' ', 0x07};
        if (last.part == CellPart::wide_first) last = Cell{' ', 0x07};
        platform::write_cells(left, row, right, row, scratch.cells.data());
      };
      for (int r = 1; r <= size.rows; ++r) write_row(1, size.columns, r);
      for (int frame = 0; frame < 120; ++frame) {
        std::string out;
        writer.frame(model, model.rows, model.columns, model.rows, false, out);
        terminal.feed(out);
        ASSERT_NO_FATAL_FAILURE(expect_shows(terminal, model, frame));
        const int rows = size.rows, columns = size.columns;
        const int by = changes.below(2) ? 1 + changes.below(3) : -1 - changes.below(3);
        const int count = rows - 1 - std::abs(by);
        switch (changes.below(7)) {
          case 0:  // whole rows move as a line's step does, and the row come in is written
          case 1:
            if (count > 0 && platform::move_whole_rows(1, columns, by > 0 ? 1 + by : 1, by > 0 ? 1 : 1 - by, count))
              for (int r = 0; r < std::abs(by); ++r) write_row(1, columns, by > 0 ? rows - 1 - r : 1 + r);
            break;
          case 2:  // rows move, then a cell of one of them changes
            if (count > 0 && platform::move_whole_rows(1, columns, by > 0 ? 1 + by : 1, by > 0 ? 1 : 1 - by, count)) {
              platform::set_window(1, 1, columns, rows);
              platform::move_cursor(1 + changes.below(columns), 1 + changes.below(count));
              platform::set_text_colour(changes.below(16));
              platform::put_char('a' + changes.below(26));
            }
            break;
          case 3:  // rows move in the right half only
            if (count > 0)
              platform::move_whole_rows(columns / 2 + 1, columns, by > 0 ? 1 + by : 1, by > 0 ? 1 : 1 - by, count);
            break;
          case 4:  // a wide character written over others, cutting them
            platform::set_window(1, 1, columns, rows);
            platform::move_cursor(1 + changes.below(columns), 1 + changes.below(rows));
            platform::put_unicode(U'\u4E2D', 0, 2);
            break;
          case 5:  // a row deleted or inserted in a window
            platform::set_window(1, 1 + changes.below(rows), columns, rows);
            if (by > 0) platform::delete_row(); else platform::insert_row();
            break;
          default:  // part of a row written anew
            write_row(1 + changes.below(columns), columns, 1 + changes.below(rows));
            break;
        }
      }
    }
  }
  platform::reset_screen();
}

// A model larger than the terminal is shown from its top left corner.
TEST(ScreenWriter, AModelLargerThanTheTerminalShowsItsTopLeft) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  platform::ScreenWriter writer(test_codes(), test_look);
  ScreenModel model = blank_model(25, 80);
  Changes changes(3);
  for (int r = 0; r < model.rows; ++r) changes.row(model, r);
  Terminal terminal(10, 30);
  std::string out;
  writer.frame(model, 10, 30, 10, false, out);
  terminal.feed(out);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 29; ++c)  // the last column may hold half a wide character
      if (model.cells[static_cast<std::size_t>(r * 80 + c)].part != CellPart::wide_first) {
        EXPECT_EQ(terminal.at(r, c), expected(model.cells[static_cast<std::size_t>(r * 80 + c)]))
            << r << "," << c;
      }
}

}  // namespace
