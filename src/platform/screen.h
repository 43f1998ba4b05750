// The colour text screen: a model of character cells, as many rows and
// columns as the terminal has (80x25 on the PC), that every console operation
// acts on, and the standard output that shares its cursor. A device (terminal
// or headless) shows the model; nothing here writes to a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The PC's screen, which the model has until it is given the terminal's size.
inline constexpr int kPcColumns = 80;
inline constexpr int kPcRows = 25;
// The largest model: a terminal reporting more is shown in its top left part.
inline constexpr int kMaxColumns = 1000;
inline constexpr int kMaxRows = 1000;
inline constexpr int kCellBytes = 2;  // character byte, then attribute byte

// PC text colours; adding kBlink to a text colour makes it blink.
enum Colour : int {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta,
  kYellow, kWhite
};
inline constexpr int kBlink = 128;

// What a cell of a wide character holds: its first column, or its second.
enum class CellPart : std::uint8_t { whole, wide_first, wide_second };

// What the text's own escape sequences and overstrike make of a cell,
// besides the PC's colour byte: three bytes, so that a cell stays small.
inline constexpr std::uint8_t kStyleBold = 1, kStyleDim = 2, kStyleItalic = 4, kStyleUnderline = 8,
                              kStyleBlink = 16, kStyleReverse = 32;
inline constexpr std::uint8_t kStyleOwnText = 64;         // `text` is the cell's text colour
inline constexpr std::uint8_t kStyleOwnBackground = 128;  // `back` is its background
struct TextStyle {
  std::uint8_t flags = 0;  // kStyle... bits
  std::uint8_t text = 0;   // colour 0..255 of the 256-colour palette (0..15 the ANSI ones), with kStyleOwnText
  std::uint8_t back = 0;   // the same for the background, with kStyleOwnBackground
  bool operator==(const TextStyle&) const = default;
};

struct Cell {
  std::uint8_t ch = ' ';     // code page 437 character, shown when `uc` is 0
  std::uint8_t attr = 0x07;  // bit 7 blink, bits 6..4 background, bits 3..0 text
  CellPart part = CellPart::whole;
  char32_t uc = 0;           // a Unicode character of the text, when not 0
  char32_t mark = 0;         // a combining mark on it, when not 0
  TextStyle style{};         // attributes and colours of its own, over `attr`
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) <= 16, "a cell stays small: the screen model is compared cell by cell");

// The whole state of the text screen.
struct ScreenModel {
  int rows = kPcRows, columns = kPcColumns;  // the model's size, in cells
  std::vector<Cell> cells = std::vector<Cell>(kPcRows * kPcColumns);  // row by row
  // A mark for each row, given afresh (never one given before) whenever a
  // cell of the row is written, and carried along when whole rows move: two
  // rows of one mark hold the same cells. 0 marks nothing (compare the cells),
  // as do all when there are not `rows` of them.
  std::vector<std::uint64_t> row_marks = std::vector<std::uint64_t>(kPcRows);
  int cursor_x = 1, cursor_y = 1;         // 1-based, inside the whole screen (or off it while clipping)
  int win_left = 1, win_top = 1;          // console window, 1-based, inclusive
  int win_right = kPcColumns, win_bottom = kPcRows;
  int text_colour = kLightGrey;           // 0..15, +128 blink
  int background = kBlack;                // 0..7
  TextStyle style{};                      // given to each character written (set_text_style)
  bool clipping = false;                  // writes outside the window are dropped, nothing wraps or scrolls
  std::uint64_t version = 0;              // bumped on every change of a cell or the cursor
  int bells = 0;                          // bells rung and not yet sounded by the device
  bool screen_mode = false;               // standard output goes to the model (else to the process's stdout)
  // Lines left on the normal screen when the process ends with
  // ExitScreen::keep_lines (instead of the rows): each printed whole, for the
  // terminal to fold at its edge.
  std::vector<std::vector<Cell>> kept_lines;

  Cell& at(int column, int row) { return cells[(row - 1) * columns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells[(row - 1) * columns + (column - 1)]; }
};

// The one screen of the process.
ScreenModel& screen();
// Puts the screen back to its state at process start (for tests).
void reset_screen();
// Gives the model `rows` x `columns` cells (limited to 1..kMaxRows and
// 1..kMaxColumns), all blank; the console window becomes the whole screen and
// the cursor goes to its top left.
void resize_screen(int rows, int columns);
// While clipping is on, the cursor may be placed anywhere, a character is
// written only where it falls inside the console window, and the right edge
// and the bottom neither wrap nor scroll: boxes and screens larger than the
// terminal are cut, never folded. Gives the previous setting.
bool set_clipping(bool on);

// Console operations (coordinates 1-based, relative to the whole screen).
void clear_screen();                                  // blanks the console window, cursor to its top left
void set_window(int left, int top, int right, int bottom);
void move_cursor(int column, int row);                // relative to the console window
int cursor_column();                                  // relative to the console window
int cursor_row();
void set_text_colour(int colour);                     // 0..15, +128 blink
void set_background(int colour);                      // 0..7
void set_text_style(TextStyle style);                 // the text's own attributes, for what is written next
void put_char(int ch);                                // bell, BS, CR, LF act; wraps and scrolls the window
// Writes the Unicode character `c` (with the combining `mark`, or 0) at the
// cursor, in `width` columns (1 or 2), and moves past it; a wide character
// that does not fit before the window's right edge is a blank instead.
void put_unicode(char32_t c, char32_t mark, int width);
void put_text(std::string_view text);                 // put_char for each byte, up to a NUL
void put_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void delete_row();                                    // rows below the cursor's move up in the window
void insert_row();                                    // the cursor's row and those below move down
// Copies the cells of a rectangle (two bytes a cell, row by row) into `out`,
// or back from `in`; cells of the rectangle off the screen are skipped (their
// bytes left alone). Gives false and copies nothing when the rectangle is empty.
bool read_cells(int left, int top, int right, int bottom, std::uint8_t* out);
bool write_cells(int left, int top, int right, int bottom, const std::uint8_t* in);
// The same with whole cells (Unicode characters kept), row by row.
bool read_cells(int left, int top, int right, int bottom, Cell* out);
bool write_cells(int left, int top, int right, int bottom, const Cell* in);
// Moves `rows` rows of columns left..right from row `from` to row `to` (the
// places may overlap), as reading them out and writing them back would;
// gives false and moves nothing when a row of either place is off the screen
// or holds half of a wide character there.
bool move_whole_rows(int left, int right, int from, int to, int rows);

// Standard output: in screen mode it acts on the model with whole-screen
// semantics (LF is CR LF and scrolls all rows on the last row); in line mode
// it is the process's standard output.
void out_char(int ch);
void out_text(std::string_view text);
void out_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard error, in either mode: `text` as one line after the program's
// name ("kel: text"), or as it stands (error_line); each made safe for the
// terminal as every message is.
void error_message(std::string_view text);
void error_line(std::string_view text);
// Writes text of the PC character set (box lines and the like): in screen
// mode as out_text does; in line mode each byte as its glyph in UTF-8, the
// encoding of the terminal that the process's standard output goes to.
void out_glyphs(std::string_view text);

// Switches standard output to the model and lets the device show it.
void take_screen();

// Rows of the model as text (for tests): each cell's character byte, NUL
// shown as a blank, a Unicode character as its UTF-8 bytes (a wide one once).
std::string row_text(int row);

}  // namespace platform
