// The pager engine: reading lines, showing them, moving back without an
// index, repainting and moving the text window, the bookmark slots that hold
// its landmarks, and the status line under the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/files.h"
#include "platform/screen.h"

// Modes of draw_lines.
enum class DrawMode { scroll, capture };

// The first tab stop after 0-based position `position`: tabs expand to it.
inline int next_tab_stop(int position, int tab_width) { return (position / tab_width + 1) * tab_width; }

// Reads the next line from the reading position into `line` and moves past
// it (the next line shown, while the filter is on). Gives 1 when a line was
// read, 0 at the end of the file (or when a key stopped the filter's scan).
int read_line(Line& line);
// Reads the next line into viewer.line; gives it, or null at the end of the file.
const Line* next_line();
// Gives the offset just after the first line feed at or after `from`, or the
// end of the file when none follows (on a device that may never end, at most
// 64 KiB on).
std::int64_t end_of_line(std::int64_t from);
// Gives the offset just after the last line feed before `at`, or 0 when
// none is: the start of the line that holds byte `at`.
std::int64_t start_of_line(std::int64_t at);
// The line that starts at `start` and holds byte `at`, read without moving
// the reading position.
Line line_holding(std::int64_t start, std::int64_t at);
// Whether the byte before `end` is a line feed.
bool end_of_line_is_feed(std::int64_t end);
// Whether no byte of the viewed text can come at `offset` or after it: always
// for a named file (its size is measured again before each screen), for
// standard input once it has ended there. A line that ends without a line
// feed where more may come is not read yet.
bool text_ends_at(std::int64_t offset);
// Whether the viewed text is standard input that is still arriving.
bool input_may_come();
// Whether `at` is the end of the file just after a last line without a
// line feed (a place after that line counts it, a cursor's feeds do not).
bool unterminated_end_at(std::int64_t at);

// One position of a line's row: a byte shown as its PC glyph (bell,
// backspace, carriage return and NUL act as they do on the console), a
// character, or the two halves of a wide one.
struct Position {
  enum Kind : std::uint8_t { byte, character, wide, wide_tail };
  Kind kind = byte;
  std::uint8_t value = ' ';  // the byte, for kind byte (a tab gives blanks)
  char32_t ch = 0;           // the character, for the other kinds
  char32_t mark = 0;         // a combining mark on it, or 0
  platform::TextStyle style{};  // the attributes the text's escapes and overstrike give it
};
// The text's own attributes (unless --plain): a complete ANSI SGR sequence
// (ESC [ digits ; : m, at most kMaxEscapeBytes) takes no position and styles
// the positions after it on its line; so does ESC [ K, which changes nothing.
// Overstrike (c BS c bold, _ BS c and c BS _ underline) is one position.
inline constexpr int kMaxEscapeBytes = 64;
// Gives the length of the complete sequence that starts at p[0] (n bytes
// there), or 0 when none does (its bytes are then shown as they are).
int escape_length(const std::uint8_t* p, std::size_t n);
// Applies the sequence of `length` bytes at p to `style`.
void apply_escape(const std::uint8_t* p, int length, platform::TextStyle* style);
// What the bytes at p (n of them) show first: a byte, a UTF-8 character
// or a combining mark, with, when `overstrike`, the characters overstruck
// on it folded into it as bold or underline.
struct Glyph {
  enum Kind : std::uint8_t { byte, character, combining };
  Kind kind = byte;
  char32_t c = 0;          // the byte, or the character
  int length = 1;          // bytes taken
  int width = 1;           // positions, for a character (1 or 2)
  std::uint8_t flags = 0;  // kStyleBold and kStyleUnderline from overstrike
};
Glyph glyph_at(const std::uint8_t* p, std::size_t n, bool utf8, bool overstrike);
// The bytes of text that p[0..n) shows, its escape sequences and overstrike
// left out, into `out`; for each of them the bytes of p it comes from,
// from[k] up to to[k].
void shown_bytes(const std::uint8_t* p, std::size_t n, bool utf8, std::string* out,
                 std::vector<std::uint32_t>* from, std::vector<std::uint32_t>* to);

// Positions first .. first + count - 1 of `line` (fewer at its end), tabs
// expanded, decoded as UTF-8 when viewer.utf8 says so.
void line_positions(const Line& line, std::int64_t first, int count, std::vector<Position>* out);
// The number of positions of `line`.
std::int64_t line_width(const Line& line);
// The remembered long line that starts at `start` (ends at `end`), or null.
LongLine* long_line_from(std::int64_t start);
LongLine* long_line_to(std::int64_t end);
// Remembers that a long line lies from `start` to `end`.
void remember_long_line(std::int64_t start, std::int64_t end);
// Whether `line`, shown as UTF-8, may hold a character two cells wide (it
// has a byte that begins a character from U+1100 on); a long line is looked
// at once.
bool may_hold_wide(const Line& line);
// Calls `row` with the first position of each row of `line` cut into rows
// of `width` cells (a wide character that the edge would split begins the
// next row), in order, until it gives false or the line ends.
void for_each_row_start(const Line& line, int width, const std::function<bool(std::int64_t)>& row);
// The position at which byte `byte` of `line` (counted from its start) is shown.
std::int64_t position_of_byte(const Line& line, std::int64_t byte);

// The cells that a line shows on a row of `width` columns, shifted left by
// `h_offset` positions, through the transform in force; and the bells it rings.
struct RenderedRow {
  std::vector<platform::Cell> cells;  // `width` cells; a cell with ch 0 and uc 0 is not written
  int bells = 0;
  bool marker_only = false;  // the line lies wholly left of the offset
  bool cut = false;          // the line goes on past the row's right edge
  std::vector<bool> highlighted;  // the cells of a match of the last Find's text
  int reach = 0;                  // the cells from the left that may be written; none after them is
};
// Without `marker`, a row is marked neither as shifted left nor as cut (a
// row of a wrapped line, which goes on from the row above it and on the next).
RenderedRow render_row(const Line& line, std::int64_t h_offset, int width, bool marker = true);
// The same into `row`, whose cells keep their room from one row to the next.
void render_row(const Line& line, std::int64_t h_offset, int width, bool marker, RenderedRow* row);
// Whether `line` shows as the form-feed banner (it begins with a form feed).
bool is_form_feed_banner(const Line& line);
// Draws a rendered row on row `y` (1-based) of `rect`: its cells from the
// rect's left column, the cut marker after them when it is cut, and rings its bells.
void draw_row(const TextRect& rect, int y, const RenderedRow& row);
// Draws the form-feed banner across row `y` of `rect`.
void draw_banner(const TextRect& rect, int y);
// Appends the line's text to `out` with tabs expanded and, when asked,
// through the transform, as the capture file receives it (no line end).
void write_captured(const Line& line, bool through_transform, platform::TextWriter& out);
// Applies the transform in force to `text` in place and gives it.
char* apply_transform(char* text);
char* transform_normal(char* text);
char* transform_rot13(char* text);
char* transform_esperanto(char* text);

// ---- The View's rows: the lines the view walks (every line of the file,
// or, while the filter is on, only the lines it shows, each with its own
// number), walked by a cursor of their own, broken into rows and drawn into
// the View's rectangle. The reading position plays no part.
inline constexpr std::int64_t kWholeLine = -1;
// A place among the lines: a line's start, or the end of the text.
struct LineCursor {
  std::int64_t at = 0;     // offset
  std::int64_t feeds = 0;  // line feeds before it
};
// How a read of the next line went.
enum class SourceRead { line, end, stopped };
// Reads the line that starts at `at` into `line`; false at the end of the
// text (a line of standard input counts once its line feed has come).
bool line_at(std::int64_t at, Line& line);
// Reads the next line at or after the cursor (the next one the filter shows,
// while it is on) into `line`, its number into *number, and moves the cursor
// past it: SourceRead::line; at the end of the text the cursor is left there,
// and when a key stopped the filter's scan, where it was.
SourceRead next_source_line(LineCursor& cursor, Line& line, std::int64_t* number);
// Where a walk of n lines on from a place stopped, and how its last read went.
struct LinesOn {
  LinePlace place;                      // after the last line read (a shown line's start when
                                        // the filter found one whose read found the end)
  SourceRead read = SourceRead::line;   // SourceRead::line when all n came
  std::int64_t lines = 0;               // the lines read
};
// Reads up to n lines on from `from` (a place as the reading position is
// one), the ones the filter shows while it is on, as read_line would read
// them; at the end of the text the end-of-file slot is set and noted as
// read_line does. The reading position stays as it is.
// Each line read is given to `each`, when there is one, which gives false
// to end the walk after it.
LinesOn lines_on(LinePlace from, std::int64_t n, const std::function<bool(const Line& line)>& each = {});
// Where a scan forward stopped, and whether a key stopped it.
struct ScanStop {
  LinePlace place;
  bool stopped = false;
};
// Up to n lines on from `from` among the lines the view walks, where a move
// forward goes: every line counted in blocks (and, when `wait`, standard
// input still arriving waited for as wait_for_line does), or the filter's
// read one by one; at the end of the text the end-of-file slot is set.
ScanStop lines_forward(LinePlace from, std::int64_t n, bool wait);
// Whether no line (none that the filter shows, while it is on) follows
// `place` in the file as it is now.
bool no_line_after(LinePlace place);
// How many of the lines (the ones the filter shows, while it is on) come
// before `place`, up to `most`; -1 when a key stopped the filter's scan.
std::int64_t source_lines_before(LinePlace place, std::int64_t most);
// Where a row of a line ends.
struct RowSpan {
  std::int64_t end = 0;  // the position after its last
  bool last = true;      // it is its line's last row
};
// The row of `line` that begins at position `first`, `width` cells wide (a
// wide character that the edge would split begins the next row).
RowSpan row_at(const Line& line, std::int64_t first, int width);
// The first positions of the rows of `line` that begin before position
// `end` (kWholeLine: all of its rows), the last `most` of them, in order.
std::vector<std::int64_t> row_starts(const Line& line, std::int64_t end, std::size_t most, int width);
// One row of a view.
struct ViewRow {
  Line line;                // the line it shows
  std::int64_t number = 0;  // the line's number
  std::int64_t first = 0;   // the line's first position on the row (cut lines: the sideways offset)
  std::int64_t end = 0;     // wrapped, the position after its last
  bool last = true;         // it is its line's last row
};
// Where the rows of a view stopped.
struct ViewEnd {
  SourceRead read = SourceRead::line;  // line: the rows asked for came
  LineCursor cursor;                   // after the last line read
};
// The rows of `view` from its top, at most `most` of them: one a line cut at
// the edge, or each row of a wrapped line.
std::vector<ViewRow> view_rows(const View& view, int most, ViewEnd* end);
// The same into `rows`, whose elements (and their lines' room) are written over.
void view_rows(const View& view, int most, ViewEnd* end, std::vector<ViewRow>* rows);
// Draws `rows` into the view's rectangle, row 1 at its top and blank rows
// under them, and leaves the cursor on the row after the last. Unless
// `repaint`, the text moves a step: a row that was on the screen before
// keeps its cells as they are there (a match painted on it, say), and only
// new rows are drawn (and ring their bells).
void draw_view(const View& view, const std::vector<ViewRow>& rows, bool repaint);

// ---- The line numbers' gutter (viewer.line_numbers), left of the text window.
// The gutter's digits for a screen whose largest line number is `largest`:
// 0 without numbers, else its digits, at least kLeastGutterDigits.
int gutter_digits_for(std::int64_t largest);
// Draws the gutter left of `rect` beside `rows`: each line's number on its
// first row, blanks on its other rows and below the last; the cursor stays.
void draw_gutter(const TextRect& rect, const std::vector<ViewRow>& rows);
// The # command: line numbers on or off, and the text drawn again.
void switch_line_numbers();

// ---- The wrapped view (viewer.wrap): rows of text instead of lines.
// The positions of line line_no that the last text row shows, or kWholeLine
// when that row is the line's last.
std::int64_t wrap_shown();
// Repaints the text rows with the rows that end where the last one does
// (from the top of the file when there are not enough of them); rows that
// were on the screen stay as they are there unless `repaint` (draw_view).
void wrap_redraw(bool repaint = true);
// Moves the last row on by `rows` rows (a line cut at the edge is one row),
// showing the rows that end with it (and capturing each line that begins)
// when `show`, else only moving; gives 1 when all came, 0 when the end of
// the file came first.
int forward_rows(std::int64_t rows, bool show, bool through_transform);
// Moves the last row back by `rows` rows (cut lines: no further than the
// first screenful) and shows the rows that end with it; `moving` when the
// rows on the screen before stay as they are there and the status line goes
// until the command is done, as when the text moves a step, else a repaint.
void back_rows(std::int64_t rows, bool moving = false);
// Whether the top text row is the first row of the file's first line.
bool wrap_at_top();
// Home: the rows from the top of the file.
void wrap_home();
// Ctrl+W: switches between cut and wrapped lines; line line_no stays on the last row.
void switch_wrap();
// Shows the row that holds position `position` of the line that ends at
// `line_end` with `rows_below` rows under it (fewer at the end of the file);
// gives the text row it is on.
int wrap_place(LinePlace line_end, std::int64_t position, int rows_below);
// The first position of its line that text row `row` shows.
std::int64_t wrap_row_first(int row);
// The start of the top row's line and the lines before that line; false
// when no row is shown.
bool wrap_top_row(std::int64_t* start, std::int64_t* lines_before);
// Where the line on the top text row starts (cut lines: the screenful that
// ends at the reading position), the reading position left as it is.
LinePlace top_row_place();
// The lines that have a row on the screen (in the cut view, the text rows).
std::int64_t lines_on_screen();
// Draws the rows from the first row of the line after the reading position
// on (filling from above when the file ends first).
void wrap_show_from_here();
// The same from the first row of the line after `place`, a line's start.
void wrap_show_from(LinePlace place);
// The first position of the row, at the width in force, that holds position
// `first` of the line that starts at `start`.
std::int64_t wrap_row_holding(std::int64_t start, std::int64_t first);
// The positions of the line before `place` that the last text row shows
// when the view's bottom is there, or kWholeLine.
std::int64_t wrap_shown_at(LinePlace place);
// Whether the view shows the top of the file: no line above its top row.
bool view_at_top();
// Appends a line and a line feed to the capture file.
void capture_line(const Line& line, bool through_transform);

// `place` moved back by n lines, counting line feeds backwards however long
// the lines are (or forward from the top when that is nearer); while the
// filter is on, back over n lines shown, to the start of the last (the place
// as it was when a key stopped the scan).
LinePlace lines_back(LinePlace place, std::int64_t n);

// Repaints the text rows with the lines that end with line_no, for the
// terminal's size as it is once they are shown (a change of size that the
// scans of making them saw has them made again).
void redraw();
// Repaints the text rows with the lines that end at `bottom` and makes it
// the reading position, for the size once shown: a change of size that the
// scans of making them saw has them made again at the new size (a scan's
// result: End, goto, a bookmark, follow).
void redraw_ending(LinePlace bottom);
// The same, but a change of size that comes while they are made is left to
// the next key wait, which keeps the top row (the filter's first screen,
// which is the lines from the top row on).
void redraw_ending_once(LinePlace bottom);
// Draws `next` into the text window (its rectangle the layout's) and makes
// it the view, with the rows it found and its bottom; a row on the screen
// before stays as it is there unless `repaint` (draw_view). The reading
// position stays where it is.
void draw_at(View next, bool repaint);
// The reading position goes to the view's bottom.
void follow_view();
// Draws the View again as it stands (after a change of size, say): its top
// row stays at the top, unless the window then would not be full, when it
// fills from above. The reading position follows it when it stood at the
// view's bottom; a scan's stays where the scan has it.
void redraw_view();
// draw_at, then follow_view.
void show_view(View next, bool repaint);
// The reading position as a place.
LinePlace reading_place();
// The reading position goes to `place`.
void set_reading_place(LinePlace place);
// For a move that has come to `place` (a scan's result) and is about to
// place its View: a change of the terminal's size that it saw on the way is
// laid out now, the View shown drawn again at the new size, and the reading
// position stays at `place`; redraw and redraw_ending do it first.
void take_size_change_under(LinePlace place);
// The view of the screenful that ends at `bottom` (wrapped, at position
// `shown` of its line, kWholeLine its end), filled from the top of the file
// when there are not enough rows before it.
View view_ending(LinePlace bottom, std::int64_t shown);
// The same for the wrapped view.
View wrap_view_ending(LinePlace bottom, std::int64_t shown);
// Whether no line shown comes before `place`, a line's start.
bool no_line_before(LinePlace place);
// Moves `count` rows on and shows them (scroll), or reads again the `count`
// lines that end at the reading position and captures them, the reading
// position left as it is (capture); gives 1 when all came, 0 when the end
// of the file came first.
int draw_lines(int count, DrawMode mode);
// One row on; gives 1, or 0 at the end of the file.
int scroll_forward();
// Up to `count` rows back, as a step of the text.
void scroll_back(int count);
// Moves a page back with one repaint.
void page_back();
// Scrolls back until the top or a key: by pages when fast, else by lines with pauses.
void continuous_back(bool fast);
// Scrolls forward until the end or a key, pausing after each line unless fast.
void continuous_forward(bool fast);
// Reads and drops the waiting key (both codes of an extended key), if any;
// while a LeaveStoppingKey lives, leaves it to be read. While standard input
// is still arriving a q (or Q) is left to be read as well, so that one q
// quits whatever wait or scan it stops.
void discard_pending_key(bool waiting);
// For the life of the object a key that stops a scan is left to be read: a
// search run while its text is typed stops for the next key, which the
// editor then takes.
class LeaveStoppingKey {
 public:
  LeaveStoppingKey();
  ~LeaveStoppingKey();
  LeaveStoppingKey(const LeaveStoppingKey&) = delete;
  LeaveStoppingKey& operator=(const LeaveStoppingKey&) = delete;
};
// Whether a key is waiting that stops a scan now.
bool key_stops_scan();
// For the life of the object a waiting key stops no scan: it was typed ahead
// of the place start-up goes to, and waits for the command loop. A wait for
// more of standard input still ends at a key.
class KeysTypedAhead {
 public:
  KeysTypedAhead();
  ~KeysTypedAhead();
  KeysTypedAhead(const KeysTypedAhead&) = delete;
  KeysTypedAhead& operator=(const KeysTypedAhead&) = delete;
};
// Whether a KeysTypedAhead is alive: start-up is going to the place asked
// for, and nothing but the status line is drawn before that first screen.
bool first_screen_pending();

// Line number that no file reaches: the End key's target.
inline constexpr std::int64_t kBeyondAnyLine = std::int64_t{1} << 62;

// The goto command: asks for a line number and goes there; gives 1 when the
// window was repainted, 0 when the prompt was left with ESC.
int goto_line_command();
// Makes line t the last line read: forward it scans and repaints; backward it
// only moves, and the caller repaints.
void goto_line(std::int64_t t);
// The same from `from` instead of the reading position.
void goto_line(LinePlace from, std::int64_t t);
// Counts lines forward from `from` (a place as the reading position is one)
// up to line t, the end of the file (of what has arrived of standard input:
// a scan never waits for it), or a key; the reading position stays as it is.
ScanStop scan_forward(LinePlace from, std::int64_t t);
// Where goto's move forward from `from` to line t goes: scan_forward, then,
// when `wait`, wait_for_line while standard input still arrives; at the end
// of the text the end-of-file slot is set.
ScanStop count_to_line(LinePlace from, std::int64_t t, bool wait);
// The End command. On standard input still arriving it shows the end of
// what has come as more comes, with the note "waiting for input", until
// the input ends or a key.
void go_to_end();
// The end of what has arrived so far, without waiting for more: sets '<',
// scans and repaints; gives false when a key stopped the scan.
bool go_to_arrived_end();
// While standard input still arrives without line t after `from`, where a
// scan stopped: shows the end of what has come, with the note "waiting for
// input" and the size read so far, and scans on as more comes, until line t
// or the end of the input, or a key (stopped; the key is dropped, unless it
// quits). Gives where the scans stopped.
ScanStop wait_for_line(LinePlace from, std::int64_t t);
// Ctrl+End: goes to the end of the file, then shows each line added to it
// there as the file grows (after a truncation, its new end), with the note
// "following", until a key, which is dropped.
void follow_end();

// Reads a typed entry as a decimal number: blanks skipped, a sign, digits; 0 without digits.
std::int64_t entry_number(const char* text);

// The sideways offset that always can be reached; past it, as far as shows
// the end of the longest line on the screen.
inline constexpr int kMaxShift = 432;
// The largest sideways offset for the lines on the screen now.
std::int64_t shift_limit();
// Shifts the view by `step` columns (within 0..shift_limit()) and repaints;
// nothing happens when the offset cannot move that way.
void shift_view(std::int64_t step);
// Alt+End and Alt+Home: to the offset that shows the end of the longest line
// on the screen, and back to 0.
void shift_to_end();
void shift_to_start();
// Shifts the view every clock tick until a key or the limit, 12 columns a
// step when fast, else 2.
void continuous_shift(bool left, bool fast);
// Shows "+" and the offset on the status line, after the line number, when
// the status line has room for it.
void show_shift_indicator();

// The Tab command: asks for a tab width (1..12) and repaints with it; gives 1
// when the width changed.
int tab_width_command();
// Steps the display transform: normal, rot-13, esperanto, normal.
void cycle_transform();
// Shows the file as UTF-8 when the user's locale is UTF-8 and the file's
// first 64 KiB are valid UTF-8, else in the PC's character set.
void choose_character_set();
// Ctrl+E: switches between the two and repaints.
void switch_character_set();

// Acts on the slot of `key` ('0'..'C', or '-' for '<'): 'c' gives its line,
// 'b' its offset, 'g' goes there, 'r' records (line_no, file_pos), 's' sets
// (line_no, the view_file position). Other actions give the key.
std::int64_t bookmark(int key, int action);
// Sets the slot of `key` to `place`, as 's' sets it to the reading position.
void mark_place(int key, LinePlace place);
// ... wrapped, with the last row ending at position `shown` of its line (kWholeLine: its end).
void mark_place(int key, LinePlace place, std::int64_t shown);

// Measures the viewed file again into file_size; the end-of-file slot is
// emptied when it no longer marks the end (the file grew or shrank, or
// standard input is still arriving), so that End goes to the end there is now.
// A screen of standard input that the text has not yet filled is drawn again
// with what has arrived since.
void remeasure_file();
// After remeasure_file found the viewed file shorter than before: bookmarks
// and landmarks past its end are emptied, and a view past it goes to the end
// there is now, its lines counted again, with the note "truncated".
void see_shrunk_file();
// Takes the top-of-file landmark (where the first screen ends) when it is
// empty and the file now has lines, without moving the view; not while the
// filter is on.
void take_top_when_empty();
// Makes `file`, a new file at the viewed file's name, the viewed one, before
// its first line: what was read of the old file is forgotten, and so are the
// end, the top and the way back ('-'); the user's bookmarks are the name's
// and stay. The caller draws.
void begin_new_file(std::unique_ptr<platform::BinaryReader> file);

// Where the fields of the status line stand for the layout and line number in force.
struct StatusFields {
  bool decorated = true;   // the line text keeps its "█ -kel- █" and blanks
  bool word = true;        // the line text keeps the word "line"
  bool note = true;        // there is room for a note
  bool help = true;        // there is room for "? = help"
  bool indicator = true;   // there is room for the sideways offset indicator
  int text_width = 0;      // columns of the line text
  int text_column = 0;     // its first column
  int name_width = 0;      // columns for the name (0: left out)
  int indicator_column = 0;  // the sideways offset indicator
  int note_column = 0;     // the note (0: none)
  int help_column = 0;     // "? = help" (0: none)
  int key_column = 0;      // where the cursor waits for a key
};
StatusFields status_fields();
// The longest display name the status line shows whole, with the line numbers of
// up to seven digits.
int display_name_limit();
// Draws the status line, with `name` at column 1 unless null, and leaves the
// cursor where a key is awaited, in the normal scheme. The pending note is
// shown and cleared; `again` shows the note that the status line last showed
// instead, for a status line drawn once more after a resize.
void draw_status_line(const std::string* name, bool again = false);

// ---- The line filter (viewer.filter). While it is on, only the lines that
// hold a match of its text are shown, each with its own number: read_line
// gives the next such line, lines_back moves back over such lines, and every
// move built on them moves among them. The matching is the search layer's;
// it supplies the scans through set_filter_scans.
struct FilterScans {
  // From `at`, after line `line_no`, back over up to `n` lines shown, to
  // the start of the last one passed, *start, with *start_line_no lines
  // before it: gives how many were passed (fewer at the top of the file,
  // *start then 0), or -1 when a key stopped it.
  std::int64_t (*back_from)(std::int64_t at, std::int64_t line_no, std::int64_t n, std::int64_t* start,
                            std::int64_t* start_line_no) = nullptr;
  // From `at` (a line's start, `feeds` line feeds before it) to the start
  // of the next line shown: gives 1 and *start, *start_feeds; 0 when none is
  // left (*start the end of the file); -1 when a key stopped it.
  int (*next_from)(std::int64_t at, std::int64_t feeds, std::int64_t* start, std::int64_t* start_feeds) = nullptr;
};
void set_filter_scans(const FilterScans& scans);
// The scans `next_from` and `back_from` of the search layer.
int next_shown_from(std::int64_t at, std::int64_t feeds, std::int64_t* start, std::int64_t* start_feeds);
std::int64_t back_shown_from(std::int64_t at, std::int64_t line_no, std::int64_t n, std::int64_t* start,
                             std::int64_t* start_line_no);
// Whether the filter is on.
bool filtering();
// read_line's first step while the filter is on: to the start of the next
// line shown; gives false, the position as it was, when none is left (the
// end-of-file slot then set and noted) or a key stopped the scan.
bool to_next_shown_line();
// The scan of the lines shown stands at `end`, the end of the file: that is
// the end-of-file slot, and its note is posted.
void reach_end_of_shown(LinePlace end);
// How many lines shown, up to `most`, precede the screenful that ends at
// the reading position; more_above() is whether any do (without the
// filter, line_no > text_rows).
std::int64_t lines_above(std::int64_t most);
bool more_above();
// The text row (1..text_rows) that shows line `line` in the screenful that
// ends at the reading position, or 0 when none does.
std::int64_t row_of_line(std::int64_t line);
// Whether no line shown follows the reading position in the file as it is now.
bool view_at_end();
// n lines on (lines shown while the filter is on) as lines_forward goes,
// setting '<' unless n is Find's lines below its row (and then waiting for
// no more of standard input), and repaints the view that ends there.
void go_forward(std::int64_t n);
// The same from `from` instead of the reading position.
void go_forward(LinePlace from, std::int64_t n);
// n lines back, setting '<' (without the filter, to line n before, or to the
// first screen from nearer the top); the caller repaints.
void go_back(std::int64_t n);
// Switches the filter off for a jump to a line of the file; gives whether it
// was on, and the caller then notes "filter off" after the jump.
bool filter_off_for_jump();
// A bookmark key (0..9, '-'): when its slot is set the filter goes off
// first, with its note; then the jump as bookmark(key, 'g') makes it.
void go_to_bookmark(int key);
// The status line's field while the filter is on: "&text", the key and its text.
std::string filter_field();
// Forgets the remembered stretches without a line shown (the text or the
// way it is matched changed).
void forget_filter_gaps();

// A key stops a long scan of the filter: the key is dropped, every later
// scan of the same command stops at once, and when the command is done the
// view is the one the screen showed at its last checkpoint, drawn again: the
// start of the command, or (`step`) a step of a continuous move done since.
void view_checkpoint(bool step);
// Whether a scan of the filter is to stop now: a key is waiting (it is
// dropped), or one stopped an earlier scan of the command.
bool filter_scan_stops();
// Whether a key stopped a scan of the filter since the command began.
bool filter_scan_stopped();
// At the end of a command: after a stopped scan, back to the view of the
// last checkpoint (laid out for the terminal's size now). A change of size
// during a scan alone is left to the command loop's key wait.
void settle_view();
