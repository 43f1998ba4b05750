// F3 and Shift+F3: the next and the previous match of the last Find's text,
// in its case mode. Forward, the search goes on from the byte after the
// match shown (or from the top text row when the view has moved since);
// backward, blocks are read from there towards the top of the file and the
// last match in each is taken, so that it costs what the forward search does.
#include <algorithm>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr std::int64_t kBlock = kScanBlockBytes;

// The pattern as Find compares it: lower-cased unless case-sensitive.
struct Pattern {
  char text[kTextField] = {};
  std::size_t length = 0;
  int case_sensitive = 0;
};

Pattern last_pattern() {
  Pattern p;
  p.case_sensitive = last_match.valid ? last_match.case_sensitive : 0;
  viewer.search_text.copy(p.text, kTextField - 1);
  p.length = std::strlen(p.text);
  if (!p.case_sensitive) to_lower_in_place(p.text);
  return p;
}

// Whether the view is still the one the last match was shown in.
bool view_unmoved() {
  return last_match.valid && viewer.line_no == last_match.view_line_no && viewer.file_pos == last_match.view_file_pos;
}

// The start of the top text row and the number of lines before it; the
// reading position is left as it was.
void top_row(std::int64_t* start, std::int64_t* lines_before) {
  BinaryReader& file = *viewer.view_file;
  if (viewer.wrap && wrap_top_row(start, lines_before)) return;
  const std::int64_t line_no = viewer.line_no, file_pos = viewer.file_pos, at = file.tell();
  move_back(layout.text_rows);
  *start = file.tell();
  *lines_before = viewer.line_no;
  viewer.line_no = line_no;
  viewer.file_pos = file_pos;
  file.seek(at);
}

// Searches backwards for the last match that starts before `before`; gives
// its offset and sets *lines_after to the line feeds from it up to `before`,
// or gives -1 (not found) or -2 (a key stopped it).
std::int64_t find_back(Pattern& p, std::int64_t before, std::int64_t* lines_after, std::size_t* match_bytes) {
  BinaryReader& file = *viewer.view_file;
  const bool by_chars = viewer.utf8 && needs_character_matching(p.text, p.length);
  const CharPattern chars = by_chars ? make_char_pattern(p.text, p.length, p.case_sensitive) : CharPattern{};
  const std::int64_t most = by_chars ? static_cast<std::int64_t>(std::max<std::size_t>(max_match_bytes(chars), 1))
                                     : static_cast<std::int64_t>(p.length);
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock + most + 1]);
  *lines_after = 0;
  for (std::int64_t end = before; end > 0;) {
    if (key_waiting()) {
      discard_pending_key(true);
      return -2;
    }
    const std::int64_t from = std::max<std::int64_t>(end - kBlock, 0);
    const std::int64_t n = std::max<std::int64_t>(file.read_at(from, block.get(), end - from + most), 0);
    const std::size_t starts = static_cast<std::size_t>(end - from);  // the starts tested here
    std::int64_t last = -1;
    std::size_t last_taken = 0;
    for (std::size_t at = 0; at < starts;) {
      const std::size_t span = static_cast<std::size_t>(n) - at;
      std::size_t taken = 0;
      const std::size_t hit = by_chars ? first_char_match(block.get() + at, span, starts - at - 1, chars, &taken)
                                       : first_match(block.get() + at, span, p.text, p.length, p.case_sensitive);
      if (hit >= span || at + hit >= starts) break;
      last = static_cast<std::int64_t>(at + hit);
      last_taken = by_chars ? taken : p.length;
      at += hit + 1;
    }
    if (last >= 0) {
      *lines_after += count_line_feeds(block.get() + last, starts - static_cast<std::size_t>(last));
      *match_bytes = last_taken;
      return from + last;
    }
    *lines_after += count_line_feeds(block.get(), starts);
    end = from;
  }
  return -1;
}

// Places the reading position after the line of a match at `offset` (line
// `line`, starting at `line_start`) and shows it as Find does.
void show_at(Pattern& p, std::int64_t offset, std::size_t match_bytes, std::int64_t line) {
  BinaryReader& file = *viewer.view_file;
  const std::int64_t start = start_of_line(offset);
  const Line found = line_holding(start, offset);
  const std::int64_t column = position_of_byte(found, offset - start) + 1;
  file.seek(found.end);
  viewer.line_no = line;
  viewer.file_pos = found.end;
  last_match = {true, offset, start, line, p.case_sensitive, 0, 0,
                position_of_byte(found, offset + static_cast<std::int64_t>(match_bytes) - start) - (column - 1)};
  // The matched bytes, for the highlight of the PC's character set.
  char matched[kTextField] = {};
  file.read_at(offset, reinterpret_cast<std::uint8_t*>(matched), static_cast<std::int64_t>(p.length));
  show_match(column, matched, p.length);
}

}  // namespace

void next_match() {
  if (viewer.search_text.empty() && !last_match.valid) return;
  Pattern p = last_pattern();
  bookmark('<', 's');
  BinaryReader& file = *viewer.view_file;
  std::int64_t from, line_start, lines_before;
  if (view_unmoved()) {
    // From the byte after the match: a second match on its line is found.
    from = last_match.offset + 1;
    line_start = last_match.line_start;
    lines_before = last_match.line - 1;
    std::uint8_t first = 0;
    if (file.read_at(last_match.offset, &first, 1) == 1 && first == '\n') {
      line_start = from;
      lines_before = last_match.line;
    }
  } else {
    top_row(&from, &lines_before);
    line_start = from;
  }
  std::int64_t column;
  {
    ScanScope scanning;
    file.seek(from);
    viewer.line_no = lines_before;
    column = find_scan_from(p.text, p.length, p.case_sensitive, line_start);
  }
  if (column < 1) {
    ScanScope failed;  // the view is still the one from before the search
    say_not_found(column == kFindStopped);
    return;
  }
  show_match(column, p.text, p.length);
}

void previous_match() {
  if (viewer.search_text.empty() && !last_match.valid) return;
  Pattern p = last_pattern();
  bookmark('<', 's');
  std::int64_t before, line_of_before;
  if (view_unmoved()) {
    before = last_match.offset;
    // The line feeds before the match: its line's number less one, and the
    // ones between its line's start and it (none, or the one it is).
    line_of_before = last_match.line - 1;
    before = last_match.offset;
  } else {
    std::int64_t lines_before;
    top_row(&before, &lines_before);
    line_of_before = lines_before;
  }
  std::int64_t lines_after = 0, offset;
  std::size_t match_bytes = 0;
  if (filtering()) {
    // Among the lines shown the search gives the match's line itself.
    std::int64_t line = 0;
    {
      ScanScope scanning;
      const std::int64_t line_start = view_unmoved() ? last_match.line_start : before;
      offset = find_back_among_shown(p.text, p.case_sensitive, before, line_start, line_of_before, &match_bytes, &line);
    }
    if (offset < 0) {
      ScanScope failed;
      say_not_found(offset == -2);
      return;
    }
    show_at(p, offset, match_bytes, line);
    return;
  }
  {
    ScanScope scanning;
    offset = find_back(p, before, &lines_after, &match_bytes);
  }
  if (offset < 0) {
    ScanScope failed;  // the view is still the one from before the search
    say_not_found(offset == -2);
    return;
  }
  // The line feeds between the line start that `before` lies in and before.
  const std::int64_t before_line_start = view_unmoved() ? last_match.line_start : before;
  std::int64_t extra = 0;
  if (before > before_line_start) {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[static_cast<std::size_t>(before - before_line_start)]);
    const std::int64_t n = viewer.view_file->read_at(before_line_start, block.get(), before - before_line_start);
    if (n > 0) extra = count_line_feeds(block.get(), static_cast<std::size_t>(n));
  }
  // Line of the match: one more than the line feeds before it.
  const std::int64_t line = line_of_before + extra - lines_after + 1;
  show_at(p, offset, match_bytes, line);
}
