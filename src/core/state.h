// The viewer's state: one record for each open file, and the viewer's record,
// which holds the viewed file's and what belongs to the whole run. Every
// operation reads and writes its fields directly; the reading position
// (line_no, file_pos) always changes as a pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/layout.h"
#include "platform/files.h"
#include "platform/screen.h"

// The display transforms, applied to a line's text before it is shown.
enum class Transform { normal, rot13, esperanto };

// One bookmark: a screen position as (line number, offset after that line).
struct BookmarkSlot {
  std::int64_t line = 0;    // line_no when taken (the bottom line); 0 = empty
  std::int64_t offset = 0;  // reading position when taken, bytes
  bool count_again = false; // loaded from a file: its line is counted from the offset when gone to
  std::int64_t shown = -1;  // wrapped, the positions of its line the last row showed; -1 all (never saved)
};

// A line of the viewed file: where it lies and its first bytes.
inline constexpr std::size_t kLineHead = 4096;  // bytes of a line kept in memory
struct Line {
  std::int64_t start = 0;   // offset of its first byte
  std::int64_t end = 0;     // offset just after it: after its line feed, or the end of the file
  bool terminated = false;  // it ends in a line feed
  std::string head;         // its first bytes, at most kLineHead, the line feed left out
  // Its bytes, the line feed left out.
  std::int64_t length() const;
};

// Where a line longer than kLineHead lies, remembered so that moving over it
// again needs no search for its ends.
struct LongLine {
  std::int64_t start = -1;      // offset of its first byte; -1: none remembered
  std::int64_t end = 0;         // offset just after it
  std::int64_t width = -1;      // its positions, once counted; -1 not yet
  bool width_utf8 = false;      // ... decoded as UTF-8 or not,
  int width_tab = 0;            // ... with this tab width
  std::int64_t file_size = 0;   // the file's size when it was remembered
  std::int64_t changed_at = 0;  // and when the file was last changed then
  std::int64_t mark_position = 0, mark_byte = 0;  // a character that starts at that position, at that byte
  bool mark_utf8 = false;       // ... decoded as UTF-8 or not,
  int mark_tab = 0;             // ... with this tab width
  bool mark_plain = false;      // ... with the text's escapes shown as bytes or not,
  platform::TextStyle mark_style{};  // ... and the escapes' style there
  int may_hold_wide = -1;       // in UTF-8 it may hold a character two cells wide: 1, 0, or -1 not yet looked at
};
inline constexpr int kLongLines = 16;  // long lines remembered at most

// A saved rectangle of screen cells.
struct ScreenBlock {
  bool in_use = false;
  std::size_t row_bytes = 0;    // bytes of one saved row (2 a cell)
  std::size_t total_bytes = 0;  // bytes of all saved cells
  std::unique_ptr<platform::Cell[]> cells;  // the cells, row by row
};

inline constexpr int kBookmarkSlots = 20;   // keys '0'..'C'
inline constexpr int kScreenBlocks = 4;     // slots 0..3
inline constexpr int kLineBuffer = 512;     // a line: 511 positions and a terminator
inline constexpr int kTextField = 128;      // the fixed text fields, terminator included

// Every match of the last Find's text on the screen is drawn in its colour.
struct MatchHighlight {
  bool on = false;          // after a Find, until Alt+F
  std::string text;         // as typed
  int case_sensitive = 0;
  bool regex = false;       // the text is a regular expression
};

// In the wrapped view the last text row may end inside its line: this
// names such a place while the reading position is still the one it was taken at.
struct WrapCut {
  std::int64_t line_no = -1;   // line_no then
  std::int64_t file_pos = -1;  // file_pos then
  std::int64_t shown = 0;      // the positions of that line the rows show, from its first
};

// A stretch of whole lines in which the filter shows none, remembered so
// that a scan passes over it at once.
struct FilterGap {
  std::int64_t start = -1;       // offset of its first line's start; -1: none remembered
  std::int64_t end = 0;          // offset just after its last line (a line's start, or the end of the file)
  std::int64_t start_feeds = 0;  // line feeds before start
  std::int64_t end_feeds = 0;    // line feeds before end
  std::int64_t file_size = 0;    // the file's size when it was found
  bool utf8 = false;             // the text was matched as UTF-8 characters or not
};
inline constexpr int kFilterGaps = 8;  // gaps remembered at most

// Only the lines that hold a match of a text are shown (the & command).
struct LineFilter {
  bool on = false;
  std::string text;             // as typed
  int case_sensitive = 0;       // 1 compares bytes as they are, 0 folds A..Z
  bool regex = false;           // the text is a regular expression
  FilterGap gaps[kFilterGaps];  // stretches without a line shown, a few only
  int next_gap = 0;             // the entry of gaps to fill next
};

// The match the last Find or next/previous match showed.
struct FoundMatch {
  bool valid = false;
  std::int64_t offset = 0;        // its first byte
  std::int64_t line_start = 0;    // the start of its line
  std::int64_t line = 0;          // its line's number
  int case_sensitive = 0;         // how it was searched for
  std::int64_t view_line_no = 0;  // the view it was shown in: line_no ...
  std::int64_t view_file_pos = 0; // ... and file_pos
  std::int64_t width = 0;         // the positions it takes on its row
  std::int64_t bytes = 0;         // the bytes of the file it takes
};


// A place as the reading position is one: after line line_no, at offset `at`.
struct LinePlace {
  std::int64_t line_no = 0;  // lines before it
  std::int64_t at = 0;       // offset
};

// What the text window shows: where the first shown line begins, the row
// inside it that the window begins with when lines are wrapped, the sideways
// offset and the rectangle of the screen it fills. A move makes a new View
// and draws it; a scan runs on a cursor of its own and leaves it as it is.
struct View {
  std::int64_t top_start = 0;  // offset of the first shown line's first byte
  std::int64_t top_line = 1;   // that line's number (1 for the file's first line)
  std::int64_t top_first = 0;  // wrapped, the first position of that line the top row shows
  std::int64_t h_offset = 0;   // columns the text is shifted left, 0 up to the longest line shown
  TextRect rect;               // where on the screen it is drawn
  // What drawing it found:
  int rows = 0;                // the rows it shows (fewer than rect.rows at the end of the text)
  LinePlace bottom;            // after the last row's line: where the reading position stands when no scan moves it
  bool at_top = true;          // wrapped, no row of the text comes before its top row
  std::int64_t next_start = -1;  // where the line after the top line begins, when a row shows it; else -1
};

// The view a scan of the filter stopped by a key comes back to, and what
// happened since.
struct FilterCheckpoint {
  LinePlace place;           // the bottom of the view then
  bool stopped = false;      // a key stopped a scan since
  bool unstoppable = false;  // the view is being drawn again: no key stops it
};

// The filter's text made ready for matching, with what it was made from;
// the search layer defines it and makes it when first needed.
struct FilterPattern;

// The rows the text window showed last; the pager defines it.
struct DrawnRows;

// One open file: everything that belongs to it and to its view. Among
// several files each has one; the viewed file's is the one in `viewer`.
struct OpenFile {
  std::int64_t line_no = 0;   // lines read up to the reading position; the line on the last text row
  std::int64_t file_pos = 0;  // offset just after line line_no, bytes
  std::int64_t file_size = 0; // size of the viewed file when last measured (before each screen), bytes
  View view;                  // what the text window shows
  WrapCut wrap_cut;           // where the last text row ends inside line line_no, when it does
  bool utf8 = false;          // the text is shown as UTF-8 characters, else as code page 437 bytes
  Transform transform = Transform::normal;  // the display transform in force
  int bookmarks_changed = 0;  // bookmark changes not yet in the bookmark file
  std::string search_text;    // the last text searched for, as typed
  bool search_regex = false;  // ... a regular expression; the next Find prompt opens in this mode
  MatchHighlight highlight;   // every match on the screen drawn highlighted
  FoundMatch last_match;      // the match the last Find or next/previous match showed
  LineFilter filter;          // while on, only the lines that hold its text are shown
  std::shared_ptr<FilterPattern> filter_pattern;  // the filter's text ready for matching, once made
  FilterCheckpoint checkpoint;  // the view a stopped scan of the filter comes back to
  BookmarkSlot bookmark_table[kBookmarkSlots];  // bookmarks by key - '0'
  Line line;                  // the last line read by next_line
  int cr_count = 0;           // carriage returns in the file's first 8192 bytes
  std::string display_name;   // the file's name as the status line shows it, for the layout in force
  std::unique_ptr<platform::BinaryReader> view_file;  // the viewed file, binary
  std::string file_name;      // the path exactly as it opened ("standard input" for it)
  bool standard_input = false;  // the viewed file is standard input: no bookmark file
  bool told_input_cut = false;  // the user was told that spooling stopped at a full disk
  std::int64_t bookmarks_size = -1;  // the size its bookmark file recorded, to check once its size is known
  bool told_source_problem = false;  // ... that its compressed data is damaged or was not decompressed
  bool shown = false;         // its first screen has been drawn and its bookmarks read
  LongLine long_lines[kLongLines];  // the long lines last read, a few only
  int next_long_line = 0;     // the entry of long_lines to fill next
};

// The viewer's record: the viewed file's own record, and what belongs to the
// run and stays with the screen whichever file is viewed. These are the
// process's own: the settings that keys change for every file, the command
// line's switches, the one capture file, the status line's note and the
// saved screen rectangles.
struct ViewerState : OpenFile {
  int tab_width = 0;          // columns between tab stops, 1..12 (0 only during start-up)
  int text_colour = 7;        // colour of file text on black, 1..15
  bool wrap = false;          // a line longer than the text width goes on on the rows below (Ctrl+W)
  bool line_numbers = false;  // each line's number in a gutter at the left of its first row (-N, #)
  std::string switch_string;  // switches other than -f, each with a blank, for a rerun
  int capture_state = -1;     // -1 off, 1 on: lines scrolled in are also captured
  std::unique_ptr<platform::TextWriter> capture_file; // the capture file while capture is on
  int status_note = 1;        // note for the next status line; 1 = none pending
  int shown_note = 1;         // note the status line shows now; 1 = none
  ScreenBlock screen_blocks[kScreenBlocks];  // saved screen rectangles; 0 = the screen before start-up
  bool plain = false;         // every byte of the text is shown as it is (--plain)
  bool incremental_search = true;  // Find's prompt searches as the text is typed (off: --no-incsearch)
  bool regex_mode = false;    // prompts of a file not yet searched open in pattern mode (--regex)
  int saved_row = 0;          // cursor row at start-up minus one
  std::int64_t reopened_line = 0;  // the line the note "back at line N" names
  std::shared_ptr<DrawnRows> drawn_rows;  // the rows the text window showed last, which a step of the text keeps
};

// The one record of the process; its file part is the viewed file's.
extern ViewerState viewer;

// Gives every field, and the layout, its initial value again (for tests).
void reset_viewer_state();
