// Moving a place back by a number of lines without an index: windows of the
// file that end at the place are read and their line feeds counted from the
// end, however long the lines are; a target nearer the top is counted from
// the top instead.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/layout.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"

namespace {

constexpr std::int64_t kShortLine = 512;
constexpr std::int64_t kFirstWindow = kShortLine * 25;  // bytes of the first window at most: 25 short lines
constexpr std::int64_t kWindow = 64 * 1024;  // bytes of each further window

// Moves `place` to the start of line `target` + 1 by counting line feeds
// from the top of the file, up to `before` at most: for a target nearer the
// top than the place.
void count_from_top(LinePlace& place, std::int64_t target, std::int64_t before) {
  platform::BinaryReader& file = *viewer.view_file;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kWindow]);
  std::int64_t at = 0, found = 0;
  while (found < target && at < before) {
    const std::int64_t n = file.read_at(at, block.get(), std::min(kWindow, before - at));
    if (n <= 0) break;
    std::int64_t got = 0;
    const std::size_t i = skip_line_feeds(block.get(), static_cast<std::size_t>(n), target - found, &got);
    found += got;
    at += static_cast<std::int64_t>(i);
    if (static_cast<std::int64_t>(i) < n && found >= target) break;
  }
  place = {found, at};
}

// Every line of the file: `place` back by n lines.
void back_over_lines(LinePlace& place, std::int64_t n) {
  platform::BinaryReader& file = *viewer.view_file;
  const std::int64_t p = place.at;
  if (p == 0) {
    place.line_no = 0;
    return;
  }
  if (n > 0 && place.line_no - n < n && place.line_no > n) {
    count_from_top(place, place.line_no - n, p);
    return;
  }
  // Windows ending at the place, each further back, until the (n + 1)-th
  // line feed before it is met: when the place is just after a line's line
  // feed, that one ends line line_no itself. At the end of the file after a
  // last line without a line feed, no line feed ends that line: the n-th one
  // met ends the line n back.
  const std::int64_t need = p == file.size_now() && !end_of_line_is_feed(p) ? n : n + 1;
  if (need == 0) return;
  // The windows are read into a buffer kept from one move to the next, one a
  // thread; not cleared first, so that a short first window touches only its pages.
  thread_local const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kWindow));
  std::uint8_t* const window = buffer.get();
  // The first window holds as many short lines as are wanted, up to kFirstWindow.
  std::int64_t found = 0, end = p, size = std::min(kFirstWindow, kShortLine * need);
  while (end > 0) {
    // A long line read before is passed over at once.
    if (const LongLine* known = long_line_to(end)) {
      if (end_of_line_is_feed(end) && ++found == need) {
        place = {place.line_no - n, end};
        return;
      }
      end = known->start;
      continue;
    }
    const std::int64_t w = std::min(size, end), s = end - w;
    size = kWindow;
    if (file.read_at(s, window, w) != w) return;  // never move on bytes that were not read
    for (std::int64_t left = w; left > 0;) {
      const void* hit = memrchr(window, '\n', static_cast<std::size_t>(left));
      if (hit == nullptr) break;
      left = static_cast<const std::uint8_t*>(hit) - window;
      if (++found == need) {
        place = {place.line_no - n, s + left + 1};
        return;
      }
    }
    end = s;
  }
  // The top of the file: offset 0 whatever its first byte is, so that an
  // empty first line can be shown again.
  place = {0, 0};
}

}  // namespace

LinePlace lines_back(LinePlace place, std::int64_t n) {
  if (n > 0 && filtering()) {
    std::int64_t start = 0, line_no = 0;
    if (back_shown_from(place.at, place.line_no, n, &start, &line_no) >= 0) place = {line_no, start};
    return place;
  }
  back_over_lines(place, n);
  return place;
}
