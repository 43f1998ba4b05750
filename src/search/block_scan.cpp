// The forward block scan of Find and of the scans of lines. The file is read
// in blocks straight from the file, growing from the scan's first size to
// the largest; full-size blocks are read and searched ahead on the worker
// threads, and one without a match gives only its line feeds. Line feeds are
// counted on the way, so the line of a match is known without an index.
// Blocks overlap by one byte less than a match may take; a block searched as
// it shows (its escapes left out) ends at its last line feed instead.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/core.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "platform/input.h"
#include "search/filter_gaps.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr std::int64_t kBlock = kScanBlockBytes;  // the largest block read at a time
constexpr int kGrowth = 4;                         // each further block this many times larger

// Reads up to `want` bytes at `at`; *last is set when the bytes end the file.
// With `arrived_lines`, a file still arriving gives the whole lines that
// have arrived (*whole set), waiting while not one has; else the read waits
// for all `want` bytes or the end.
std::int64_t read_some(std::int64_t at, std::uint8_t* out, std::int64_t want, bool arrived_lines, bool* last,
                       bool* whole) {
  BinaryReader& file = *viewer.view_file;
  *last = *whole = false;
  if (!arrived_lines) {
    const std::int64_t n = std::max<std::int64_t>(file.read_at_waiting(at, out, want), 0);
    *last = n < want;
    return n;
  }
  for (;;) {
    std::int64_t n = std::max<std::int64_t>(file.read_at(at, out, want), 0);
    if (n == want) return n;
    if (!file.waits_for_more() || !input_arriving()) {
      if (file.waits_for_more()) n = std::max<std::int64_t>(file.read_at(at, out, want), 0);  // all that came
      *last = n < want;
      return n;
    }
    if (const void* lf = n > 0 ? memrchr(out, '\n', static_cast<std::size_t>(n)) : nullptr) {
      *whole = true;
      return static_cast<const std::uint8_t*>(lf) - out + 1;
    }
    // Not one whole line yet: wait, as every read does, for more (or a key).
    if (!file.wait_for_byte_at(at + n)) {
      n = std::max<std::int64_t>(file.read_at(at, out, want), 0);
      *last = true;
      return n;
    }
  }
}

// What one search of a block looks at: matches that start in [0, limit)
// and lie in [0, span), searched as the text shows when `shown`.
struct BlockPart {
  std::size_t span, limit;
  bool shown;
};

// The part of block[0..n) searched now. A block that ends at a line's end
// is searched whole; else a block searched as it shows ends at its last
// line feed (the rest is the next block's), and in any other block the
// starts whose match may run on past it are the next block's.
BlockPart part_searched(const Matcher& p, const std::uint8_t* data, std::size_t n, bool ends_at_line) {
  const std::size_t overlap = p.most_bytes() - 1;
  BlockPart part{n, n, p.searches_as_shown(data, n)};
  if (ends_at_line) return part;
  if (p.inverse_of() != nullptr) {
    // Lines without a match are whole lines: the block ends at its last line
    // feed, and one without any holds no whole line.
    const void* lf = memrchr(data, '\n', n);
    part.span = part.limit = lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data) + 1 : 0;
    return part;
  }
  const void* lf = part.shown ? memrchr(data, '\n', n) : nullptr;
  if (lf != nullptr) part.span = part.limit = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data) + 1;
  else part.limit = n >= overlap ? n - overlap : 0;
  return part;
}

// The first match of `p` that starts in data[from..limit) and lies in
// data[0..span), within one line when `within_lines`; span when none.
// *taken receives its bytes and *matched (unless null) what it matched.
std::size_t first_match(const Matcher& p, bool within_lines, const std::uint8_t* data, std::size_t span,
                        std::size_t from, std::size_t limit, bool shown, std::size_t* taken, std::string* matched) {
  if (within_lines) return p.first_in_lines(data, span, from, limit, shown, taken, matched);
  limit = std::min(limit, span);
  if (from >= limit) return span;
  const std::uint8_t* at_from = data + from;
  std::size_t at;
  if (shown) {
    at = p.first_shown(at_from, span - from, limit - 1 - from, taken, matched);
  } else {
    at = p.first_in_block(at_from, span - from, limit - 1 - from, taken);
    if (at < span - from && matched != nullptr) matched->assign(reinterpret_cast<const char*>(at_from + at), *taken);
  }
  return at < span - from ? from + at : span;
}

// Whether the part after `part.span` of block[0..n) is searched too, as
// its bytes: `bytes_tail` is asked for and it shows as its bytes.
bool tail_searched(const Matcher& p, bool bytes_tail, const std::uint8_t* data, std::size_t n, const BlockPart& part) {
  return bytes_tail && part.span < n && shows_as_bytes(data + part.span, n - part.span, p.utf8());
}

}  // namespace

int scan_blocks(std::int64_t from, std::int64_t line_start, std::int64_t feeds, const BlockScan& scan, LineHit* hit) {
  BinaryReader& file = *viewer.view_file;
  const MatcherRef matcher = scan.seek;
  const Matcher& p = *matcher;
  const std::int64_t overlap = static_cast<std::int64_t>(p.most_bytes()) - 1;
  const std::int64_t size = file.size_now();
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kBlock]);
  if (block == nullptr) return kScanNoMemory;
  std::int64_t b = from, ls = line_start, lf = feeds;  // lf: line feeds before ls (and b)
  // A pattern's match depends on the byte before it (a line's start, a
  // word's): from inside a line the first block begins one byte early.
  std::size_t skip = 0;
  if (p.is_pattern() && from > line_start) {
    b = from - 1;
    skip = 1;
  }
  // The stretch this scan passes without a line shown, from a line's start.
  const std::int64_t stretch = from == line_start ? from : -1, stretch_feeds = feeds;
  std::int64_t want = std::min(scan.first_block, kBlock), scanned = 0;
  // Full-size blocks are searched ahead on other threads, as the scan would
  // search them itself; one passes when it holds no match and the next
  // block starts where it would after a block of plain text.
  const bool within = scan.within_lines, bytes_tail = scan.bytes_tail;
  auto work = [matcher, within, bytes_tail, overlap](const std::uint8_t* data, std::int64_t n, BlockSummary* out) {
    if (n < kBlock) return;  // the last block is the scan's own
    const std::size_t bytes = static_cast<std::size_t>(n);
    const BlockPart part = part_searched(*matcher, data, bytes, false);
    std::size_t t = 0;
    if (first_match(*matcher, within, data, part.span, 0, part.limit, part.shown, &t, nullptr) < part.span) return;
    if (part.span < bytes) {
      if (!tail_searched(*matcher, bytes_tail, data, bytes, part) ||
          first_match(*matcher, within, data, bytes, part.span, bytes, false, &t, nullptr) < bytes)
        return;
    }
    count_block_lines(data, n - overlap, out);
  };
  std::unique_ptr<BlocksAhead> ahead;
  for (;;) {
    if (scan.gaps && b == ls) {
      if (const FilterGap* gap = gap_at(b, size)) {
        b = ls = gap->end;
        lf = gap->end_feeds;
        continue;
      }
    }
    const bool ask = scan.stops != nullptr && (scan.ask_at_once || scanned >= kBlock);
    if (ask && !scan.ask_after_reading && scan.stops()) {
      hit->reached = b;
      hit->feeds_before = lf;
      return -1;
    }
    std::int64_t asked = want;
    bool cut = false;  // the block ends where a remembered gap starts: at a line's start
    if (scan.gaps) {
      if (const FilterGap* gap = gap_inside(b, b + want, true, size)) {
        asked = gap->start - b;
        cut = true;
      }
    }
    if (ahead == nullptr && asked == kBlock && !cut && p.inverse_of() == nullptr)
      ahead = std::make_unique<BlocksAhead>(file, b, kBlock - overlap, kBlock, work);
    BlockSummary passed;
    const bool read_ahead = ahead != nullptr && !cut && asked == kBlock && ahead->next(b, &passed) && passed.passed;
    bool last = false, whole = false;
    const std::int64_t got = read_ahead ? passed.bytes : read_some(b, block.get(), asked, scan.arrived_lines, &last, &whole);
    if (ask && scan.ask_after_reading && scan.stops()) {
      hit->reached = b + got;
      hit->feeds_before = lf;
      return -1;
    }
    if (read_ahead) {
      skip = 0;
      lf += passed.feeds;
      if (passed.last_feed >= 0) ls = b + passed.last_feed + 1;
      b += got - overlap;
      scanned += got - overlap;
      continue;
    }
    if (cut && got == asked) whole = true;
    const std::size_t n = static_cast<std::size_t>(got);
    const std::uint8_t* data = block.get();
    const bool ends_at_line = last || whole;
    BlockPart part = part_searched(p, data, n, ends_at_line);
    if (part.span == 0 && n > 0 && !ends_at_line) {
      // Lines without a match: a line longer than the block, judged whole.
      const std::int64_t end = end_of_line(b + got);
      if (line_holds_at(ls, end, data, b, got, p)) {
        hit->match = hit->line_start = ls;
        hit->taken = 0;
        hit->matched.clear();
        hit->feeds_before = lf;
        if (scan.remember) remember_gap(stretch, stretch_feeds, ls, lf, size);
        return 1;
      }
      lf += end_of_line_is_feed(end) ? 1 : 0;
      b = ls = end;
      scanned += got;
      continue;
    }
    // Gives 1 with *hit filled in for the first match in part[from..) whose
    // line also holds a match of scan.also; 0 when there is none; -1 when
    // its line runs on past the block and holds none (the scan then goes on
    // after it).
    auto search = [&](std::size_t pos) {
      while (pos < part.limit) {
        std::size_t taken = 0;
        std::string matched;
        const std::size_t at = first_match(p, within, data, part.span, pos, part.limit, part.shown, &taken, &matched);
        if (at >= part.span) return 0;
        const std::int64_t start = line_start_in(data, at, b, ls);
        if (scan.also != nullptr) {
          const std::size_t e = line_end_in(data, n, at);
          const bool in_block = e < n || data[n - 1] == '\n' || ends_at_line;
          const std::int64_t end = in_block ? b + static_cast<std::int64_t>(e) : end_of_line(b + got);
          if (!line_holds_at(start, end, data, b, got, *scan.also)) {
            if (in_block) {
              pos = e;
              continue;
            }
            lf += count_line_feeds(data, n) + (end_of_line_is_feed(end) ? 1 : 0);
            b = ls = end;
            return -1;
          }
        }
        hit->match = b + static_cast<std::int64_t>(at);
        hit->taken = taken;
        hit->matched = std::move(matched);
        hit->line_start = start;
        hit->feeds_before = start >= b ? lf + count_line_feeds(data, static_cast<std::size_t>(start - b)) : lf;
        if (scan.remember) remember_gap(stretch, stretch_feeds, start, hit->feeds_before, size);
        return 1;
      }
      return 0;
    };
    int found = search(skip);
    skip = 0;
    if (found == 0 && tail_searched(p, bytes_tail, data, n, part)) {
      // The part after the last line feed shows as its bytes: searched so,
      // the block ends where a block of plain text would.
      const std::size_t tail = part.span;
      part = {n, n, false};
      found = search(tail);
    }
    if (found > 0) return 1;
    if (found < 0) {
      scanned += got;
      ahead.reset();  // the next block is not where the blocks ahead begin
      continue;
    }
    if (last) {
      lf += count_line_feeds(data, n);
      hit->line_start = b + got;
      hit->feeds_before = lf;
      if (scan.remember) remember_gap(stretch, stretch_feeds, b + got, lf, size);
      return 0;
    }
    const std::size_t aligned = n - static_cast<std::size_t>(overlap);
    const std::size_t advance = ends_at_line || part.span < n ? part.span : aligned;
    lf += count_line_feeds(data, advance);
    if (const void* lfp = memrchr(data, '\n', advance)) ls = b + (static_cast<const std::uint8_t*>(lfp) - data) + 1;
    b += static_cast<std::int64_t>(advance);
    scanned += static_cast<std::int64_t>(advance);
    want = std::min(want * kGrowth, kBlock);
    // A block that ends elsewhere (at a line's end) moves the next block's
    // start: the blocks ahead begin again from there.
    if (advance != aligned) ahead.reset();
  }
}
