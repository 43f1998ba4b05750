// Scans for lines that hold a match, backward, for the line filter and for
// Find among the lines it shows (the forward scan is the block scan's, in
// block_scan.cpp). A match counts when it lies within one line, its line
// feed included, searched as Find searches: bytes or UTF-8 characters,
// through the text's escapes unless --plain. Windows of whole lines are read
// towards the top of the file, each searched forward in memory. Stretches
// found to show no line are remembered (viewer.filter.gaps), so that a scan
// passes them at once the next time.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/core.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "search/filter_gaps.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr std::int64_t kBlock = kScanBlockBytes;  // the largest block read at a time
constexpr std::int64_t kFirstBlock = 16 * 1024;   // the first block of a scan
constexpr int kGrowth = 4;                         // each further block this many times larger
// Stretches shorter than this are found again faster than remembered.
constexpr std::int64_t kLeastGap = kBlock;


// Whether `gap` still holds for the file as it is now, `size` bytes: it is
// as large as it was, or larger with the gap ending at a line feed (a file
// that grows keeps its old bytes), and the text is matched as it was then.
bool gap_holds(const FilterGap& gap, std::int64_t size) {
  if (gap.start < 0 || gap.utf8 != viewer.utf8 || size < gap.file_size) return false;
  return size == gap.file_size || gap.end < gap.file_size || at_line_start(gap.end);
}

}  // namespace

bool at_line_start(std::int64_t end) { return end == 0 || end_of_line_is_feed(end); }

// ---- Remembered gaps.

const FilterGap* gap_at(std::int64_t start, std::int64_t size) {
  for (const FilterGap& gap : viewer.filter.gaps)
    if (gap.start == start && gap_holds(gap, size)) return &gap;
  return nullptr;
}
const FilterGap* gap_ending_at(std::int64_t end, std::int64_t size) {
  for (const FilterGap& gap : viewer.filter.gaps)
    if (gap.end == end && gap.end > gap.start && gap_holds(gap, size)) return &gap;
  return nullptr;
}
const FilterGap* gap_inside(std::int64_t lo, std::int64_t hi, bool by_start, std::int64_t size) {
  const FilterGap* found = nullptr;
  for (const FilterGap& gap : viewer.filter.gaps) {
    const std::int64_t at = by_start ? gap.start : gap.end;
    if (at > lo && at < hi && gap_holds(gap, size) && (found == nullptr || (by_start ? at < found->start : at > found->end)))
      found = &gap;
  }
  return found;
}

void remember_gap(std::int64_t start, std::int64_t start_feeds, std::int64_t end, std::int64_t end_feeds,
                  std::int64_t size) {
  if (start < 0 || end - start < kLeastGap) return;
  for (FilterGap& gap : viewer.filter.gaps)
    if (gap.start == start && gap.end == end) return;
  LineFilter& filter = viewer.filter;
  filter.gaps[filter.next_gap] = {start, end, start_feeds, end_feeds, size, viewer.utf8};
  filter.next_gap = (filter.next_gap + 1) % kFilterGaps;
}

std::int64_t match_in_long_line(std::int64_t start, std::int64_t end, std::int64_t before, const Matcher& p,
                                bool last, std::size_t* taken) {
  const std::int64_t overlap = static_cast<std::int64_t>(p.most_bytes()) - 1;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  std::int64_t found = -1;
  for (std::int64_t at = start; at < std::min(end, before);) {
    const std::int64_t n = viewer.view_file->read_at(at, block.get(), std::min(kBlock, end - at));
    if (n <= 0) break;
    const bool ends = at + n >= end;
    const std::size_t size = static_cast<std::size_t>(n);
    const std::size_t limit = static_cast<std::size_t>(std::min(ends ? n : n - overlap, before - at));
    const bool shown = p.searches_as_shown(block.get(), size);
    std::size_t t = 0;
    const std::size_t hit = last ? p.last_in_lines(block.get(), size, 0, limit, shown, &t)
                                 : p.first_in_lines(block.get(), size, 0, limit, shown, &t, nullptr);
    if (hit < size) {
      found = at + static_cast<std::int64_t>(hit);
      *taken = t;
      if (!last) return found;
    }
    if (ends) break;
    at += n - overlap;
  }
  return found;
}

namespace {

// Whether the line data[0..n) holds a match of `p`.
bool line_holds(const std::uint8_t* data, std::size_t n, const Matcher& p) {
  std::size_t taken = 0;
  const bool shown = p.searches_as_shown(data, n);
  return p.first_in_lines(data, n, 0, n, shown, &taken, nullptr) < n;
}

}  // namespace

bool line_holds_at(std::int64_t start, std::int64_t end, const std::uint8_t* block, std::int64_t block_at,
                   std::int64_t n, const Matcher& p) {
  // A line too long to hold holds no match of the inner matcher, read block by block.
  if (const Matcher* inner = p.inverse_of(); inner != nullptr && !(start >= block_at && end <= block_at + n))
    return !line_holds_at(start, end, block, block_at, n, *inner);
  if (start >= block_at && end <= block_at + n)
    return line_holds(block + (start - block_at), static_cast<std::size_t>(end - start), p);
  std::size_t taken = 0;
  return match_in_long_line(start, end, end, p, false, &taken) >= 0;
}

namespace {

// Walks back from a line's start (or the end of the file) over windows of
// whole lines, the last first; a line longer than a window comes alone, not
// held in memory. Remembered gaps are passed at once.
class LinesBack {
 public:
  // `stops` is asked before every window when `ask_at_once`, else from the first 256 KiB on.
  LinesBack(std::int64_t from, std::int64_t feeds, bool (*stops)(), bool ask_at_once = false)
      : end_(from), feeds_(feeds), stops_(stops), ask_at_once_(ask_at_once), size_(viewer.view_file->size_now()),
        block_(new std::uint8_t[kBlock]) {}

  // Takes the next window back; false at the top of the file or when a key stopped the walk.
  bool next() {
    for (;;) {
      if (end_ <= 0) {
        top = true;
        return false;
      }
      if (const FilterGap* gap = gap_ending_at(end_, size_)) {
        end_ = gap->start;
        feeds_ = gap->start_feeds;
        continue;
      }
      if ((ask_at_once_ || scanned_ >= kBlock) && stops_ != nullptr && stops_()) {
        stopped = true;
        return false;
      }
      std::int64_t s = std::max<std::int64_t>(0, end_ - window_);
      bool starts_line = s == 0;
      if (const FilterGap* gap = gap_inside(s, end_, false, size_)) {
        s = gap->end;
        starts_line = true;
      }
      const std::int64_t n = end_ - s;
      if (viewer.view_file->read_at(s, block_.get(), n) != n) return false;  // never move on bytes that were not read
      window_ = std::min(window_ * kGrowth, kBlock);
      scanned_ += n;
      std::size_t first = 0;  // where the whole lines begin in the window
      if (!starts_line) {
        const void* lf = std::memchr(block_.get(), '\n', static_cast<std::size_t>(n));
        first = lf == nullptr ? static_cast<std::size_t>(n) : static_cast<const std::uint8_t*>(lf) - block_.get() + 1;
      }
      if (first >= static_cast<std::size_t>(n)) {
        // One line longer than the window ends here.
        start = start_of_line(s);
        in_memory = false;
        data = nullptr;
        length = static_cast<std::size_t>(end_ - start);
      } else {
        start = s + static_cast<std::int64_t>(first);
        in_memory = true;
        data = block_.get() + first;
        length = static_cast<std::size_t>(end_ - start);
      }
      end = end_;
      feeds_at_end = feeds_;
      feeds_at_start = feeds_ - (in_memory ? count_line_feeds(data, length) : (end_of_line_is_feed(end_) ? 1 : 0));
      end_ = start;
      feeds_ = feeds_at_start;
      return true;
    }
  }

  // The window: whole lines [start, end), at data when in memory.
  std::int64_t start = 0, end = 0;
  std::int64_t feeds_at_start = 0, feeds_at_end = 0;  // line feeds before start and before end
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  bool in_memory = true;
  bool stopped = false;  // a key stopped the walk
  bool top = false;      // the walk came to the top of the file
  std::int64_t size() const { return size_; }

 private:
  std::int64_t end_, feeds_;
  bool (*stops_)();
  bool ask_at_once_;
  std::int64_t size_;
  std::int64_t window_ = kFirstBlock, scanned_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;
};

}  // namespace

// The start of the line that holds byte `at` of data, which lies at offset
// `base`: just after the line feed before it, or `otherwise` when none is.
std::int64_t line_start_in(const std::uint8_t* data, std::size_t at, std::int64_t base, std::int64_t otherwise) {
  const void* lf = memrchr(data, '\n', at);
  return lf == nullptr ? otherwise : base + (static_cast<const std::uint8_t*>(lf) - data) + 1;
}

// The offset just after the line that holds data[at] (the window's end when it holds the rest).
std::size_t line_end_in(const std::uint8_t* data, std::size_t length, std::size_t at) {
  const void* lf = std::memchr(data + at, '\n', length - at);
  return lf == nullptr ? length : static_cast<const std::uint8_t*>(lf) - data + 1;
}

MatcherRef line_matcher(const std::string& text, int case_sensitive, bool regex) {
  if (!regex) return make_text_matcher(text, case_sensitive, viewer.utf8, !viewer.plain);
  MatcherRef made = make_regex_matcher(text, case_sensitive, viewer.utf8, !viewer.plain, nullptr);
  return made != nullptr ? made : make_no_matcher();
}

std::string pattern_error(const std::string& text, int case_sensitive, bool regex) {
  std::string error;
  if (!regex || make_regex_matcher(text, case_sensitive, viewer.utf8, !viewer.plain, &error) != nullptr) return {};
  return error;
}

std::int64_t scan_lines_back(std::int64_t before, std::int64_t feeds, std::int64_t n, const Matcher& p,
                             bool (*stops)(), std::int64_t* start, std::int64_t* feeds_before) {
  *start = 0;
  *feeds_before = 0;
  if (n <= 0) return 0;
  // From inside a line, the lines that end before the reading position.
  std::int64_t end = before;
  if (!at_line_start(end) && end < viewer.view_file->size_now()) end = start_of_line(end);
  LinesBack back(end, feeds, stops);
  // The stretch above the last line passed (or the start) without a line shown.
  std::int64_t upper = end, upper_feeds = feeds;
  std::int64_t found = 0;
  while (back.next()) {
    if (!back.in_memory) {
      if (line_holds_at(back.start, back.end, nullptr, 0, 0, p)) {
        remember_gap(back.end, back.feeds_at_end, upper, upper_feeds, back.size());
        upper = back.start;
        upper_feeds = back.feeds_at_start;
        if (++found == n) {
          *start = back.start;
          *feeds_before = back.feeds_at_start;
          return n;
        }
      }
      continue;
    }
    // The window's lines that hold a match, first to last.
    const bool shown = p.searches_as_shown(back.data, back.length);
    // The next line from `from` on that holds a match: its start, and its end in *after.
    auto next_held = [&](std::size_t from, std::size_t* line, std::size_t* after) {
      std::size_t taken = 0;
      const std::size_t at = p.first_in_lines(back.data, back.length, from, back.length, shown, &taken, nullptr);
      if (at >= back.length) return false;
      *line = static_cast<std::size_t>(line_start_in(back.data, at, 0, 0));
      *after = line_end_in(back.data, back.length, at);
      return true;
    };
    std::int64_t held = 0;
    std::size_t first_line = 0, last_end = 0;
    for (std::size_t from = 0, line = 0, after = 0; from < back.length && next_held(from, &line, &after); from = after) {
      if (held++ == 0) first_line = line;
      last_end = after;
    }
    if (held == 0) continue;
    const auto feeds_at = [&](std::size_t offset) {
      return back.feeds_at_end - count_line_feeds(back.data + offset, back.length - offset);
    };
    remember_gap(back.start + static_cast<std::int64_t>(last_end), feeds_at(last_end), upper, upper_feeds, back.size());
    if (found + held >= n) {
      // The one n back: the (held - (n - found) + 1)-th of the window.
      const std::int64_t k = held - (n - found) + 1;
      std::size_t line = 0;
      for (std::size_t from = 0, i = 0; i < static_cast<std::size_t>(k) && next_held(from, &line, &from); ++i) {
      }
      *start = back.start + static_cast<std::int64_t>(line);
      *feeds_before = feeds_at(line);
      return n;
    }
    found += held;
    upper = back.start + static_cast<std::int64_t>(first_line);
    upper_feeds = feeds_at(first_line);
  }
  if (back.stopped) return -1;
  if (back.top) remember_gap(0, 0, upper, upper_feeds, back.size());
  return found;
}

std::int64_t find_back_in_lines(const Matcher& seek, const Matcher& also, std::int64_t before,
                                std::int64_t line_start, std::int64_t feeds, bool (*stops)(), std::size_t* taken,
                                std::int64_t* line) {
  // The line that holds `before` is looked at first, up to it.
  std::int64_t end = before, end_feeds = feeds;
  if (before > line_start) {
    end = end_of_line(before);
    end_feeds = feeds + (end_of_line_is_feed(end) ? 1 : 0);
  }
  LinesBack back(end, end_feeds, stops, true);
  while (back.next()) {
    const std::int64_t limit = std::min(back.end, before) - back.start;  // matches start before `before`
    if (!back.in_memory) {
      std::size_t t = 0;
      const std::int64_t at = match_in_long_line(back.start, back.end, std::min(back.end, before), seek, true, &t);
      if (at >= 0 && line_holds_at(back.start, back.end, nullptr, 0, 0, also)) {
        *taken = t;
        *line = back.feeds_at_start + 1;
        return at;
      }
      continue;
    }
    const bool shown = seek.searches_as_shown(back.data, back.length);
    std::int64_t best = -1;
    std::size_t best_taken = 0, best_line = 0;
    for (std::size_t from = 0;;) {
      std::size_t t = 0;
      const std::size_t at = seek.first_in_lines(back.data, back.length, from, static_cast<std::size_t>(limit), shown, &t, nullptr);
      if (at >= back.length) break;
      const std::size_t start = static_cast<std::size_t>(line_start_in(back.data, at, 0, 0));
      const std::size_t e = line_end_in(back.data, back.length, at);
      if (line_holds(back.data + start, e - start, also)) {
        // The line's last match counts.
        const std::size_t last =
            seek.last_in_lines(back.data, e, at, static_cast<std::size_t>(limit), shown, &t);
        best = static_cast<std::int64_t>(last < e ? last : at);
        best_taken = t;
        best_line = start;
      }
      from = e;
    }
    if (best >= 0) {
      *taken = best_taken;
      *line = back.feeds_at_end - count_line_feeds(back.data + best_line, back.length - best_line) + 1;
      return back.start + best;
    }
  }
  return back.stopped ? -2 : -1;
}
