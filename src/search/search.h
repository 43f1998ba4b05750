// Find: looks for a text, with '?' standing for any one byte, from the
// reading position to the end of the file, and shows the first line that
// holds it with the match highlighted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/matcher.h"

// The viewed file's last match (FoundMatch, in its record).
extern FoundMatch& last_match;

// Scan results besides a column.
inline constexpr int kFindStopped = 0;
inline constexpr int kFindNotFound = -1;

// The Find command; case_sensitive 1 compares bytes as they are, 0 folds A..Z.
void find_text(int case_sensitive);
// Looks for search_text from the reading position with the Find prompt
// open, and shows the line that holds it as Find does; when there is none,
// says so and goes back to bookmark '<'.
void find_search_text(int case_sensitive);
// Looks for search_text, not case-sensitive, from the top of the file, with
// the current position as bookmark '<' (the start-up's +/text), and shows the
// match as Find does, without the prompt and without the block running along
// it. Gives its column; kFindStopped or kFindNotFound when there is none, the
// view of '<' then drawn again.
std::int64_t find_from_top();
// Searches from `from`, which lies in the line that starts at `line_start`,
// for `pattern` (length `length`, already lower-cased when not
// case-sensitive), on a place of its own: gives the 1-based column of the
// match in its line (`pattern` then holds the matched bytes), kFindStopped
// when a key stopped it, or kFindNotFound; *reached is the place after the
// match's line (line the match's number), or where the scan stopped or the
// file ended. The reading position stays where it is.
// A regular expression when `regex`: `pattern` then receives the matched
// bytes as far as they fit, each NUL a blank, and `length` is the pattern's.
std::int64_t find_scan_from(char* pattern, std::size_t length, int case_sensitive, LinePlace from,
                            std::int64_t line_start, bool regex, LinePlace* reached);
// The bytes of the match that a scan left in `pattern` (see find_scan_from).
std::size_t matched_length(const char* pattern, std::size_t length, bool regex);
// Shows the match found at `column` of the line that ends at `line_end`
// (the place a scan reached): the sideways offset moved so that it shows,
// its line on Find's row, the match highlighted (after a block running along
// it when `flash`); every match on the screen is highlighted from then on.
void show_match(LinePlace line_end, std::int64_t column, char* pattern, std::size_t length, bool flash = true);
// The move of show_match: the sideways offset that shows a match at `column`
// (`length` bytes) of the line that ends at `line_end`, and the View with
// that line on Find's row drawn; gives the match's screen column and row.
void place_match(LinePlace line_end, std::int64_t column, std::size_t length, std::int64_t* screen_column,
                 std::int64_t* row);
// Draws the status line for the view as it stands now, in the middle of a
// command; the note pending stays pending for the command loop's own.
void show_status_now();
// The drawing of show_match: the match at (screen_column, row), `width`
// positions, as the bytes of `pattern` in the PC's character set (changed
// in place), in Find's colour, after the running block when `flash`.
void draw_match(std::int64_t screen_column, std::int64_t row, std::int64_t width, char* pattern,
                std::size_t length, bool flash);
// Runs the Find prompt, open with `pattern` in its entry, with the view
// following the text as it is typed: each change shows the first match from
// the view the prompt opened on, ESC puts that view back, Enter ends as
// find_search_text does.
// `regex`: the prompt opens in pattern mode (Ctrl+R switches it).
void find_as_typed(char* pattern, int case_sensitive, bool regex);
// Says on the prompt line for a second (or until a key) that nothing was
// found, or that a key stopped the search, and goes back to the view of '<'.
void say_not_found(bool stopped);
// Find backward: asks for a text (case_sensitive as find_text) and shows its
// last match above the view as previous_match does.
void find_backward(int case_sensitive);
// F3 and Shift+F3: the next / previous match of the last Find's text.
void next_match();
void previous_match();
// Gives the 1-based column, tabs expanded, of the first match of `m` in
// `line` (`length` bytes, its line feed included), or 1 when none fits.
int match_column(const char* line, std::size_t length, const Matcher& m);
// Draws `text` at the cursor with a small block running along it.
void flash_match(const char* text, int colour, int background);

// ---- Lines that hold a match: the line filter (&) and Find among its lines.

// The matcher of `text` for the character set in force, searched through
// the text's escapes unless --plain; a regular expression
// when `regex` (one that is none matches nothing).
MatcherRef line_matcher(const std::string& text, int case_sensitive, bool regex = false);
// Gives why `text` cannot be searched for in its mode (a regular expression
// that is none: the engine's reason), or "" when it can.
std::string pattern_error(const std::string& text, int case_sensitive, bool regex);
// The question of a Find prompt for the case and the mode.
const char* find_question(int case_sensitive, bool regex);
// Asks at the open prompt for a text to find, offering the last one: Ctrl+R
// switches *regex and the question (`question` gives it), Up/Down walk the
// history, a pattern that is none stays for editing with its reason. Gives
// false, the prompt closed, when the user leaves; true with the prompt open.
bool ask_find_text(char* pattern, int case_sensitive, bool* regex, const char* (*question)(int, bool));
// The key that switches a prompt between a text and a regular expression (Ctrl+R).
inline constexpr int kRegexKey = 18;
// Looks through the line (or lines) [start, end) of the file, too long to
// hold, block by block: gives the offset of the first match of `p` in it
// that starts before `before` (`last`: the last one), or -1; *taken its bytes.
std::int64_t match_in_long_line(std::int64_t start, std::int64_t end, std::int64_t before, const Matcher& p,
                                bool last, std::size_t* taken);
// What a forward block scan looks for and how it reads: Find and the scans
// of lines (the filter's, and Find among the lines it shows) differ only in
// these. The file is read in blocks, read ahead on the worker threads once
// they are of full size, with the line feeds counted on the way.
struct BlockScan {
  MatcherRef seek;                    // a match of this that starts at or after the scan's start
  MatcherRef also;                    // and, unless null, one of this anywhere in the same line
  bool within_lines = true;           // a match lies within one line, its line feed included; else a
                                      // '?' may stand for a line feed
  std::int64_t first_block = 16 * 1024;  // the first block's bytes; each further one 4 times larger, up
                                         // to the scans' largest
  bool arrived_lines = true;          // a file still arriving gives the whole lines that have arrived
                                      // (waiting while not one has); else every read waits for a whole block
  bool bytes_tail = false;            // a block searched as it shows ends at its last line feed, except
                                      // that the part after it, when it shows as its bytes, is searched too
  bool (*stops)() = nullptr;          // whether a key stops the scan now
  bool ask_at_once = false;           // ... asked at every block; else from the first 256 KiB on
  bool ask_after_reading = false;     // ... asked after the block is read, not before
  bool gaps = false;                  // the filter's remembered gaps may be passed: no line there is shown
  bool remember = false;              // a stretch passed without a match is remembered as a gap
};
// The scan of Find's text with no filter on: matches may run over line
// feeds, every block is of full size and read whole, and a key is asked
// (and dropped) after each block is read.
BlockScan find_block_scan(MatcherRef seek);
// What it found.
struct LineHit {
  std::int64_t match = 0;         // the match's first byte
  std::size_t taken = 0;          // its bytes in the file
  std::string matched;            // the bytes it matched, as shown
  std::int64_t line_start = 0;    // its line's start
  std::int64_t feeds_before = 0;  // the line feeds before that
  std::int64_t reached = 0;       // on a stop, the end of the bytes read
};
// What scan_blocks gives besides a match (1), nothing found (0) and a stop (-1).
inline constexpr int kScanNoMemory = -2;
// Scans from `from`, which lies in the line that starts at `line_start`
// with `feeds` line feeds before it. Gives 1 and *hit; 0 when nothing is
// found before the end of the file (hit->line_start is then the end and
// hit->feeds_before every line feed); -1 when a key stopped it (with
// hit->reached, and hit->feeds_before the line feeds passed);
// kScanNoMemory when it could not begin.
int scan_blocks(std::int64_t from, std::int64_t line_start, std::int64_t feeds, const BlockScan& scan, LineHit* hit);
// Takes the match a scan found as Find's: *after is the place after its
// line, last_match describes it and `pattern` (room for `length` bytes)
// receives the bytes it matched. Gives its 1-based column.
std::int64_t take_match(const LineHit& hit, char* pattern, std::size_t length, int case_sensitive, bool regex,
                        LinePlace* after);
// Back from `before` (`feeds` line feeds before it) over up to `n` lines
// that hold a match of `p` and end at or before it: gives how many were
// passed, with *start and *feeds_before the start of the n-th and the line
// feeds before it (0 and 0 when fewer were found); -1 when a key stopped it.
std::int64_t scan_lines_back(std::int64_t before, std::int64_t feeds, std::int64_t n, const Matcher& p,
                             bool (*stops)(), std::int64_t* start, std::int64_t* feeds_before);
// The last match of `seek` that starts before `before` on a line that also
// holds a match of `also`; `before` lies in the line that starts at
// `line_start`, `feeds` line feeds before it. Gives its offset, its bytes in
// *taken and its line's number in *line; -1 when there is none, -2 when a
// key stopped the search.
std::int64_t find_back_in_lines(const Matcher& seek, const Matcher& also, std::int64_t before,
                                std::int64_t line_start, std::int64_t feeds, bool (*stops)(), std::size_t* taken,
                                std::int64_t* line);

// The & command: asks for a text (Ctrl+F at the prompt switches between not
// case-sensitive and case-sensitive) and from then on shows only the lines
// that hold it, from the line on the top row on; an empty text shows every
// line again. Without a line that holds it, says so and changes nothing.
void filter_command();
// Gives the pager the filter's scans.
void install_filter_scans();
// Find's scan while the filter is on (find_scan_from's contract): only
// matches on the lines shown count.
std::int64_t find_scan_among_shown(char* pattern, std::size_t length, int case_sensitive, LinePlace from,
                                   std::int64_t line_start, bool regex, LinePlace* reached);
// Shift+F3's while the filter is on: the last match of `text` before
// `before` on a line shown (see find_back_in_lines).
std::int64_t find_back_among_shown(const Matcher& seek, std::int64_t before, std::int64_t line_start,
                                   std::int64_t feeds, std::size_t* taken, std::int64_t* line);
// Says `message` on the prompt line for a second, or until a key; `indent`
// puts it one column in.
void say_on_prompt_line(const char* message, bool indent);
