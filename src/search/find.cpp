// Find. The file is read in large blocks straight from the file; candidates
// are found by searching for one fixed byte of the pattern, and line feeds are
// counted on the way so that line_no stays right without an index.
#include "search/search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr std::int64_t kFindBlock = kScanBlockBytes;  // bytes read at a time
constexpr char kAnyByte = '?';
constexpr int kFullBar = 70;  // a prompt bar as wide as the PC's, with room for "ESC to exit"
constexpr double kMessageSeconds = 1.0;
constexpr double kFlashStepSeconds = 0.05;

}  // namespace

FoundMatch& last_match = viewer.last_match;

namespace {

// Colours `width` cells of `row` from `column` on as the match, with a block
// of two cells in yellow on blue running along them first when `flash`, as
// flash_match does for bytes; the characters are left as the row shows them.
void flash_cells(int column, int row, int width, int colour, bool flash) {
  width = std::min(width, layout.text_columns - column + 1);  // the last column is no text
  if (column < 1 || width <= 0) return;
  std::vector<Cell> cells(static_cast<std::size_t>(width));
  read_cells(column, row, column + width - 1, row, cells.data());
  auto paint = [&](int from, int count, int text, int back) {
    for (int k = from; k < from + count && k < width; ++k) {
      cells[k].attr = static_cast<std::uint8_t>((back << 4) | text);
      // The match's colours show over the text's own.
      cells[k].style.flags &= ~(kStyleOwnText | kStyleOwnBackground | kStyleReverse);
    }
    write_cells(column, row, column + width - 1, row, cells.data());
  };
  // A key ends the animation at once; the key is then acted on.
  for (int k = 0; flash && k + 1 < width && !key_typed_ahead(); ++k) {
    paint(k, 2, kYellow, kBlue);
    const bool key = wait_seconds_or_key(kFlashStepSeconds);
    paint(k, 2, colour, kBlack);
    if (key) break;
  }
  paint(0, width, colour, kBlack);
}


}  // namespace

int match_column(const char* line, std::size_t length, const Matcher& m) {
  std::uint8_t expanded[kLineBuffer] = {};
  std::size_t columns = 0;
  const std::size_t limit = kLineBuffer - 1;
  for (std::size_t i = 0; i < length && columns < limit; ++i) {
    if (line[i] == '\t') {
      std::size_t stop = static_cast<std::size_t>(next_tab_stop(static_cast<int>(columns), viewer.tab_width));
      while (columns < stop && columns < limit) expanded[columns++] = ' ';
    } else {
      expanded[columns++] = static_cast<std::uint8_t>(line[i]);
    }
  }
  std::size_t taken = 0;
  const std::size_t at = m.first_in_block(expanded, columns, columns, &taken);
  return at < columns ? static_cast<int>(at) + 1 : 1;
}

std::int64_t find_scan(char* pattern, std::size_t length, int case_sensitive) {
  return find_scan_from(pattern, length, case_sensitive, viewer.view_file->tell());
}

std::int64_t find_scan_from(char* pattern, std::size_t length, int case_sensitive, std::int64_t line_start) {
  if (filtering()) return find_scan_among_shown(pattern, length, case_sensitive, line_start);
  BinaryReader& file = *viewer.view_file;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kFindBlock]);
  if (block == nullptr) return kFindNotFound;
  std::int64_t b = file.tell();  // line_start: the start of the line that holds the byte under test
  const MatcherRef matcher = line_matcher(std::string(pattern, length), case_sensitive);
  const std::size_t most = matcher->most_bytes();
  // Counts the line feeds in block[0..upto) and notes where the last one ends a line.
  auto pass_lines = [&](std::size_t upto) {
    viewer.line_no += count_line_feeds(block.get(), upto);
    if (const void* lf = memrchr(block.get(), '\n', upto))
      line_start = b + (static_cast<const std::uint8_t*>(lf) - block.get()) + 1;
  };
  // The first match in data[0..size), its length in bytes in *taken: in a
  // block that the next one follows, only at the starts the next one does
  // not test again.
  auto search = [most](const Matcher& m, const std::uint8_t* data, std::size_t size, std::size_t* taken) {
    const bool last_block = static_cast<std::int64_t>(size) < kFindBlock;
    const std::size_t last_start = last_block ? size : (size >= most ? size - most : 0);
    return m.first_in_block(data, size, last_start, taken);
  };
  // A block with escape sequences or overstrike, as it shows: its whole lines
  // (up to its last line feed), then, when the line it ends inside shows as
  // its bytes there, that line's part as bytes, so that the block ends where
  // a block of plain text would (*whole: the bytes it takes). Gives the
  // first match as search does, or size; `shown` receives its bytes.
  auto search_shown = [most, search](const Matcher& m, const std::uint8_t* data, std::size_t size,
                                     std::size_t* taken, std::size_t* whole, std::string* shown) {
    const bool last_block = static_cast<std::int64_t>(size) < kFindBlock;
    *whole = size;
    const void* lf = last_block ? nullptr : memrchr(data, '\n', size);
    if (lf != nullptr) *whole = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data) + 1;
    const std::size_t last_start = *whole < size || last_block ? *whole : (size >= most ? size - most : 0);
    std::size_t at = m.first_shown(data, *whole, last_start, taken, shown);
    if (at < *whole) return at;
    if (*whole < size && shows_as_bytes(data + *whole, size - *whole, m.utf8())) {
      const std::size_t tail = *whole;
      *whole = size;
      const std::size_t in_tail = search(m, data + tail, size - tail, taken);
      if (in_tail < size - tail) {
        shown->assign(reinterpret_cast<const char*>(data + tail + in_tail), *taken);
        return tail + in_tail;
      }
    }
    return size;
  };
  // Blocks are searched ahead on other threads, with a copy of the pattern
  // (a match writes the matched bytes into it); a block without a match gives
  // its line feeds before the next block's start.
  const std::int64_t overlap = static_cast<std::int64_t>(most) - 1;
  auto work = [search, search_shown, matcher, overlap](const std::uint8_t* data, std::int64_t n, BlockSummary* out) {
    std::size_t taken = 0;
    const std::size_t size = static_cast<std::size_t>(n);
    if (n < kFindBlock) return;  // the last block is the scan's own
    if (matcher->searches_as_shown(data, size)) {
      // As it shows: passed only when it ends where a block of plain text would.
      std::size_t whole = 0;
      std::string shown;
      if (search_shown(*matcher, data, size, &taken, &whole, &shown) < size || whole < size) return;
    } else if (search(*matcher, data, size, &taken) < size) {
      return;
    }
    count_block_lines(data, n - overlap, out);
  };
  // A block that ends elsewhere (at its last line feed) moves the next
  // block's start: the blocks ahead begin again from there.
  std::optional<BlocksAhead> ahead;
  ahead.emplace(file, b, kFindBlock - overlap, kFindBlock, work);
  for (;;) {
    BlockSummary passed;
    const bool read_ahead = ahead->next(b, &passed) && passed.passed;
    std::int64_t n = passed.bytes;
    if (!read_ahead) {
      file.seek(b);
      n = std::max<std::int64_t>(file.read_block(block.get(), kFindBlock), 0);
    } else {
      file.seek(b + n);
    }
    if (key_stops_scan()) {
      discard_pending_key(true);
      viewer.file_pos = b + n;
      return kFindStopped;
    }
    if (read_ahead) {
      viewer.line_no += passed.feeds;
      if (passed.last_feed >= 0) line_start = b + passed.last_feed + 1;
      b += n - overlap;
      continue;
    }
    const bool last_block = n < kFindBlock;
    std::size_t taken = length;
    const std::size_t size = static_cast<std::size_t>(n);
    std::size_t at = size;
    // Text with escape sequences or overstrike is searched as it is shown, a
    // whole line at a time: the block ends, for now, after its last line feed.
    std::size_t whole = size;
    std::string shown;
    const bool through_escapes = matcher->searches_as_shown(block.get(), size);
    if (through_escapes) {
      at = search_shown(*matcher, block.get(), size, &taken, &whole, &shown);
    } else {
      at = search(*matcher, block.get(), size, &taken);
    }
    if (at < static_cast<std::size_t>(n)) {
      // Count the lines before the match; the line that holds it is found.
      const std::uint8_t* data = block.get();
      pass_lines(at);
      const std::int64_t match = b + static_cast<std::int64_t>(at);
      // The line ends at its line feed, or at the end of the file.
      const Line line = line_holding(line_start, match);
      const std::int64_t next_line_start = line.end;
      ++viewer.line_no;
      const std::int64_t column = position_of_byte(line, match - line_start) + 1;
      last_match = {true, match, line_start, viewer.line_no, case_sensitive, 0, 0,
                    position_of_byte(line, match + static_cast<std::int64_t>(taken) - line_start) - (column - 1)};
      const std::size_t copied = std::min(length, through_escapes ? shown.size() : taken);
      std::memcpy(pattern, through_escapes ? reinterpret_cast<const std::uint8_t*>(shown.data()) : data + at, copied);
      pattern[copied] = '\0';
      file.seek(next_line_start);
      viewer.file_pos = next_line_start;
      return column;
    }
    if (last_block) {
      pass_lines(static_cast<std::size_t>(n));
      viewer.file_pos = b + n;
      return kFindNotFound;
    }
    // The next block repeats the last length - 1 bytes, whose starts were not
    // tested here; the lines before it are counted now.
    const std::size_t advance = whole < size ? whole : static_cast<std::size_t>(n) - (most - 1);
    pass_lines(advance);
    b += static_cast<std::int64_t>(advance);
    if (whole < size) {
      ahead.reset();
      ahead.emplace(file, b, kFindBlock - overlap, kFindBlock, work);
    }
  }
}

void flash_match(const char* text, int colour, int background) {
  set_text_colour(colour);
  set_background(background);
  const std::size_t length = std::strlen(text);
  if (length < 2) {
    put_char(length ? text[0] : 0);
    return;
  }
  for (std::size_t k = 0; k + 1 < length; ++k) {
    set_text_colour(kYellow);
    set_background(kBlue);
    put_char(text[k]);
    put_char(text[k + 1]);
    move_cursor(cursor_column() - 2, cursor_row());
    const bool key = wait_seconds_or_key(kFlashStepSeconds);
    set_text_colour(colour);
    set_background(background);
    if (key) {  // a key ends the animation: the match shows as it would at its end
      put_text(text + k);
      return;
    }
    put_char(text[k]);
    put_char(text[k + 1]);
    move_cursor(cursor_column() - 1, cursor_row());
  }
}

void find_text(int case_sensitive) {
  bookmark('<', 's');
  prompt_open(case_sensitive ? " case-sensitive Find: " : " case-insensitive Find: ");
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  if (viewer.incremental_search) {
    find_as_typed(pattern, case_sensitive);
    return;
  }
  EditHooks offer;
  offer.offered = true;
  offer.history = HistoryKind::find;
  if (!line_edit(pattern, &offer)) {
    prompt_close();
    return;
  }
  viewer.search_text = pattern;
  find_search_text(case_sensitive);
}

std::int64_t find_from_top() {
  bookmark('<', 's');
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  const std::size_t length = std::strlen(pattern);
  to_lower_in_place(pattern);
  viewer.view_file->seek(0);
  viewer.line_no = 0;
  viewer.file_pos = 0;
  const std::int64_t column = find_scan(pattern, length, 0);
  if (column < 1) {
    bookmark('<', 'g');  // the view it began from, drawn, without the note of '<'
    post_note(kNoteNone);
    return column;
  }
  show_match(column, pattern, length, false);
  return column;
}

void find_search_text(int case_sensitive) {
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  const std::size_t length = std::strlen(pattern);
  if (!case_sensitive) to_lower_in_place(pattern);

  std::int64_t column;
  {
    // The screen shows the view from before the scan until the scan is done.
    ScanScope scanning;
    auto searching = [] {
      const PromptBar bar = prompt_bar();
      const bool was_clipping = set_clipping(true);
      set_text_colour(kLightCyan);
      set_background(kBlue);
      move_cursor(bar.left, bar.row);
      repeat_char(' ', bar.width >= kFullBar ? bar.esc_column - bar.left : bar.width);
      move_cursor(bar.left, bar.row);
      put_text(" searching . . ");
      set_text_colour(kLightCyan + kBlink);
      put_char('.');
      set_clipping(was_clipping);
    };
    searching();
    Overlay shown(searching);
    column = find_scan(pattern, length, case_sensitive);
  }
  prompt_close();
  if (column < 1) {
    ScanScope failed;  // the view is still the one from before the scan
    say_not_found(column == kFindStopped);
    return;
  }

  show_match(column, pattern, length);
}

void say_on_prompt_line(const char* message, bool indent) {
  auto say = [indent, message] {
    const PromptBar bar = prompt_bar();
    const bool was_clipping = set_clipping(true);
    set_text_colour(kLightCyan);
    set_background(kBlue);
    move_cursor(indent ? bar.left + 1 : bar.left, bar.row);
    put_text(message);
    set_clipping(was_clipping);
  };
  prompt_open(" ");
  say();
  {
    Overlay shown(say);
    wait_seconds_or_key(kMessageSeconds);
  }
  prompt_close();
  colour_scheme(kSchemeNormal);
}

void say_not_found(bool stopped) {
  say_on_prompt_line(stopped ? "search aborted." : " string not found.", stopped);
  bookmark('<', 'g');
  post_note(kNoteNone);
}

void place_match(std::int64_t column, std::size_t length, std::int64_t* screen_column, std::int64_t* row) {
  if (viewer.wrap) {
    // Wrapped, the row that holds the match goes on Find's row; nothing moves sideways.
    colour_scheme(kSchemeNormal);
    *row = wrap_place(column - 1, layout.find_lines_below);
    *screen_column = column - wrap_row_first(static_cast<int>(*row));
    return;
  }
  // Sideways placement: the match starts right of the offset and ends on the
  // row, at the middle column (40 of 80) when the view moves left, ending 7
  // columns short of the right edge (column 73 of 80) when it moves right.
  const int l = static_cast<int>(length);
  const int columns = layout.columns;
  std::int64_t h = viewer.h_offset;
  if (column <= h) h = std::max<std::int64_t>(column - columns / 2, 0);
  std::int64_t s = column - h;
  if (s > columns - l) h = h + s + l - (columns - 6);
  if (column - h < 1) h = std::max<std::int64_t>(column - 2, 0);  // too long to fit
  viewer.h_offset = h;
  *screen_column = column - h;

  colour_scheme(kSchemeNormal);
  const std::int64_t matched = viewer.line_no;
  std::int64_t below = layout.find_lines_below;
  go_forward(below);
  // A change of the terminal's size meanwhile moved Find's row: the line
  // goes to the new one (bookmark '<' left alone).
  while (below != layout.find_lines_below && !filtering() && !key_typed_ahead()) {
    below = layout.find_lines_below;
    const std::int64_t t = matched + below;
    if (t > viewer.line_no) scan_forward(t);
    else move_back(viewer.line_no - t);
    redraw();
  }
  *row = row_of_line(matched);
}

void draw_match(std::int64_t screen_column, std::int64_t row, std::int64_t width, char* pattern,
                std::size_t length, bool flash) {
  if (row < 1) return;  // not on the screen (the file changed under the view): nothing to flash
  const int l = static_cast<int>(length);
  const int columns = layout.columns;  // a wrapped match is drawn on its first row only
  const std::int64_t s = screen_column;
  const bool green_text = viewer.text_colour == kGreen || viewer.text_colour == kLightRed;
  const int colour = green_text ? kYellow : kGreen;
  if (viewer.utf8) {
    // The characters stay as the row shows them; their cells take the colour.
    flash_cells(static_cast<int>(s), static_cast<int>(row),
                static_cast<int>(std::min<std::int64_t>(width, columns)), colour, flash);
  } else {
    // Bytes that only a '?' can match and that have no cell of their own are drawn blank.
    for (int k = 0; k < l; ++k)
      if (std::strchr("\a\b\n\r", pattern[k])) pattern[k] = ' ';
    pattern[std::max<std::int64_t>(0, std::min<std::int64_t>(l, columns - s))] = '\0';
    move_cursor(static_cast<int>(s), static_cast<int>(row));
    if (flash) {
      flash_match(pattern, colour, kBlack);
    } else {
      set_text_colour(colour);
      set_background(kBlack);
      put_text(pattern);
    }
  }
  colour_scheme(kSchemeNormal);
}

void show_status_now() {
  // What is drawn next (the prompt's text, say) goes where it would have
  // gone, in the colours it would have had.
  const ScreenModel& now = screen();
  const int left = now.win_left, top = now.win_top, right = now.win_right, bottom = now.win_bottom;
  const int x = now.cursor_x, y = now.cursor_y, colour = now.text_colour, background = now.background;
  const TextStyle style = now.style;
  const int note = viewer.status_note;
  draw_status_line(&viewer.display_name);
  viewer.status_note = note;
  set_window(left, top, right, bottom);
  move_cursor(x - left + 1, y - top + 1);
  set_text_colour(colour);
  set_background(background);
  set_text_style(style);
}

void show_match(std::int64_t column, char* pattern, std::size_t length, bool flash) {
  std::int64_t s, row;
  place_match(column, length, &s, &row);
  // The status line says where the match is before the block runs along it.
  show_status_now();
  draw_match(s, row, last_match.width, pattern, length, flash);
  move_cursor(1, layout.status_row);
  // The view the match was shown in, and every match on the screen from now on.
  last_match.view_line_no = viewer.line_no;
  last_match.view_file_pos = viewer.file_pos;
  viewer.highlight = {true, viewer.search_text, last_match.case_sensitive};
}
