// F3 and Shift+F3: the next and the previous match of the last Find's text,
// in its case mode, matched as Find matches them (through the text's escapes
// and overstrike unless --plain). Forward, the search goes on from the
// character after the first of the match shown (or from the top text row
// when the view has moved since); backward, blocks are read from there
// towards the top of the file and the last match in each is taken, so that
// it costs what the forward search does.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// The matcher of the last Find's text, in the last Find's case mode.
MatcherRef last_matcher() {
  return line_matcher(viewer.search_text.substr(0, kTextField - 1), last_match.case_sensitive, viewer.search_regex);
}

// Whether the view is still the one the last match was shown in.
bool view_unmoved() {
  return last_match.valid && viewer.line_no == last_match.view_line_no && viewer.file_pos == last_match.view_file_pos;
}

// The start of the top text row and the number of lines before it.
void top_row(std::int64_t* start, std::int64_t* lines_before) {
  const LinePlace top = top_row_place();
  *start = top.at;
  *lines_before = top.line_no;
}

// The most bytes of a line whose escapes the backward search takes into
// memory at once; a longer one is searched block by block.
constexpr std::int64_t kHeldLine = 4 * kBlock;
// Bytes read to find out how many the character a match begins with takes.
constexpr std::int64_t kCharacterRead = 256;

// The bytes that the character at `offset` of the file takes as it shows.
std::int64_t character_bytes_at(std::int64_t offset) {
  std::uint8_t bytes[kCharacterRead];
  const std::int64_t n = std::max<std::int64_t>(viewer.view_file->read_at(offset, bytes, kCharacterRead), 0);
  return static_cast<std::int64_t>(shown_character_bytes(bytes, static_cast<std::size_t>(n), viewer.utf8, !viewer.plain));
}

// The last match, as the text shows, that starts in [from, end) of a text
// with escapes: the whole lines that hold those starts are searched, from
// the first line that starts in block[0..starts) (`from` at the top of the
// file; the line that holds `from` when none starts there) to the end of the
// line that holds `end`. Gives its offset, or -1 with *start where the lines
// searched begin, the end of the next ones to search.
std::int64_t last_match_shown(const Matcher& p, const std::uint8_t* block, std::int64_t n, std::int64_t from,
                              std::int64_t end, std::int64_t* start, std::size_t* taken) {
  const std::size_t starts = static_cast<std::size_t>(end - from);
  const void* feed = std::memchr(block, '\n', starts - 1);  // a line feed at end - 1 starts no line before end
  std::int64_t s = from;
  if (from > 0) s = feed != nullptr ? from + (static_cast<const std::uint8_t*>(feed) - block) + 1 : start_of_line(from);
  const std::int64_t e = block[starts - 1] == '\n' ? end : end_of_line(end);
  *start = s;
  if (e - s > kHeldLine) return match_in_long_line(s, e, end, p, true, taken);
  std::vector<std::uint8_t> held;
  const std::uint8_t* data = block + (s - from);
  if (s < from || e > from + n) {
    held.resize(static_cast<std::size_t>(e - s));
    if (viewer.view_file->read_at(s, held.data(), e - s) != e - s) return -1;
    data = held.data();
  }
  const std::size_t size = static_cast<std::size_t>(e - s), limit = static_cast<std::size_t>(end - s);
  const std::size_t at = p.last_in_lines(data, size, 0, limit, true, taken);
  return at < size ? s + static_cast<std::int64_t>(at) : -1;
}

// Searches backwards for the last match that starts before `before`; gives
// its offset and sets *lines_after to the line feeds from it up to `before`,
// or gives -1 (not found) or -2 (a key stopped it). A block of text with
// escapes is searched a line at a time, as it shows, as Find searches it.
std::int64_t find_back(const Matcher& p, std::int64_t before, std::int64_t* lines_after, std::size_t* match_bytes) {
  BinaryReader& file = *viewer.view_file;
  const std::int64_t most = static_cast<std::int64_t>(p.most_bytes());
  // The byte before a block is read with it: what a match starts after (a
  // line's end, a word's) is known.
  std::unique_ptr<std::uint8_t[]> held(new std::uint8_t[kBlock + most + 2]);
  *lines_after = 0;
  for (std::int64_t end = before; end > 0;) {
    if (key_waiting()) {
      discard_pending_key(true);
      return -2;
    }
    const std::int64_t from = std::max<std::int64_t>(end - kBlock, 0);
    const std::size_t context = from > 0 ? 1 : 0;
    const std::int64_t read = std::max<std::int64_t>(
        file.read_at(from - static_cast<std::int64_t>(context), held.get(), end - from + most + static_cast<std::int64_t>(context)), 0);
    const std::uint8_t* const block_start = held.get() + context;
    const std::int64_t n = std::max<std::int64_t>(read - static_cast<std::int64_t>(context), 0);
    const std::size_t starts = static_cast<std::size_t>(end - from);  // the starts tested here
    if (n < end - from) return -1;  // the file was cut short under the view
    // The line feeds from `at` up to `end` (none lies before the block in the lines searched).
    auto feeds_from = [&](std::int64_t at) {
      const std::size_t in_block = static_cast<std::size_t>(std::max<std::int64_t>(at - from, 0));
      return count_line_feeds(block_start + in_block, starts - in_block);
    };
    if (p.searches_as_shown(block_start, static_cast<std::size_t>(n))) {
      std::int64_t start = 0;
      const std::int64_t at = last_match_shown(p, block_start, n, from, end, &start, match_bytes);
      if (at >= 0) {
        *lines_after += feeds_from(at);
        return at;
      }
      *lines_after += feeds_from(start);
      end = start;
      continue;
    }
    std::int64_t last = -1;
    std::size_t last_taken = 0;
    const std::size_t size = static_cast<std::size_t>(n) + context;
    for (std::size_t at = 0; at < starts;) {
      std::size_t taken = 0;
      const std::size_t hit = p.first_from(held.get(), size, context + at, context + starts - 1, &taken);
      if (hit >= size) break;
      last = static_cast<std::int64_t>(hit - context);
      last_taken = taken;
      at = hit - context + 1;
    }
    if (last >= 0) {
      *lines_after += feeds_from(from + last);
      *match_bytes = last_taken;
      return from + last;
    }
    *lines_after += feeds_from(from);
    end = from;
  }
  return -1;
}

// Shows the match at `offset` (`match_bytes` of the file, on line `line`)
// as Find does.
void show_at(const Matcher& p, std::int64_t offset, std::size_t match_bytes, std::int64_t line) {
  BinaryReader& file = *viewer.view_file;
  const std::int64_t start = start_of_line(offset);
  const Line found = line_holding(start, offset);
  const std::int64_t column = position_of_byte(found, offset - start) + 1;
  last_match = {true, offset, start, line, p.case_sensitive(), 0, 0,
                position_of_byte(found, offset + static_cast<std::int64_t>(match_bytes) - start) - (column - 1),
                static_cast<std::int64_t>(match_bytes)};
  // The matched text as it shows, for the highlight of the PC's character set.
  std::vector<std::uint8_t> bytes(match_bytes);
  const std::int64_t n = std::max<std::int64_t>(file.read_at(offset, bytes.data(), static_cast<std::int64_t>(match_bytes)), 0);
  std::string shown(bytes.begin(), bytes.begin() + n);
  if (p.searches_as_shown(bytes.data(), static_cast<std::size_t>(n))) {
    std::vector<std::uint32_t> from, to;
    shown_bytes(bytes.data(), static_cast<std::size_t>(n), viewer.utf8, &shown, &from, &to);
  }
  char matched[kTextField] = {};
  const bool regex = viewer.search_regex;
  // A pattern's match has bytes of its own; a text's are as many as its own.
  const std::size_t length = regex ? std::min<std::size_t>(shown.size(), kTextField - 1) : p.text().size();
  shown.copy(matched, std::min(length, shown.size()));
  if (regex) std::replace(matched, matched + length, '\0', ' ');
  show_match({line, found.end}, column, matched, length);
}

}  // namespace

void next_match() {
  if (viewer.search_text.empty() && !last_match.valid) return;
  const MatcherRef matcher = last_matcher();
  const Matcher& p = *matcher;
  bookmark('<', 's');
  BinaryReader& file = *viewer.view_file;
  std::int64_t from, line_start, lines_before;
  if (view_unmoved()) {
    // From the character after the match's first (a pattern's: after the
    // match): a second match on its line is found.
    from = last_match.offset + character_bytes_at(last_match.offset);
    if (p.is_pattern()) from = std::max(from, last_match.offset + last_match.bytes);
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
  char pattern[kTextField] = {};
  p.text().copy(pattern, kTextField - 1);
  LinePlace reached;
  const std::int64_t column = find_scan_from(pattern, p.text().size(), p.case_sensitive(), {lines_before, from},
                                             line_start, viewer.search_regex, &reached);
  if (column < 1) {
    set_reading_place(reached);  // where the scan gave up, unless '<' is a place to go back to
    say_not_found(column == kFindStopped);
    return;
  }
  show_match(reached, column, pattern, matched_length(pattern, p.text().size(), viewer.search_regex));
}

void previous_match() {
  if (viewer.search_text.empty() && !last_match.valid) return;
  const MatcherRef matcher = last_matcher();
  const Matcher& p = *matcher;
  bookmark('<', 's');
  std::int64_t before, line_of_before;
  if (view_unmoved()) {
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
      const std::int64_t line_start = view_unmoved() ? last_match.line_start : before;
      offset = find_back_among_shown(p, before, line_start, line_of_before, &match_bytes, &line);
    }
    if (offset < 0) {
      say_not_found(offset == -2);
      return;
    }
    show_at(p, offset, match_bytes, line);
    return;
  }
  {
    offset = find_back(p, before, &lines_after, &match_bytes);
  }
  if (offset < 0) {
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
