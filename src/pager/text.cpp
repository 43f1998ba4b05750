// The characters of a line: its bytes (the first ones in memory, the rest
// read from the file when needed, so that a line of any length costs the
// same memory), decoded as code page 437 bytes or as UTF-8 characters, with
// tabs expanded, as positions on the line's row.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/glyphs.h"

namespace {

constexpr std::int64_t kBlockBytes = 64 * 1024;

// The bytes of a line (its line feed left out), read a block at a time.
class LineBytes {
 public:
  explicit LineBytes(const Line& line) : line_(line), length_(line.length()) {}

  std::int64_t length() const { return length_; }

  // Gives the bytes from byte `i` on that lie together in memory (at least
  // one, unless `i` is past the end): *n of them at the result.
  const std::uint8_t* span(std::int64_t i, std::int64_t* n) {
    const std::int64_t head = static_cast<std::int64_t>(line_.head.size());
    if (i >= length_) {
      *n = 0;
      return nullptr;
    }
    if (i < head) {
      *n = head - i;
      return reinterpret_cast<const std::uint8_t*>(line_.head.data()) + i;
    }
    if (i < block_start_ || i >= block_start_ + block_length_) {
      block_.resize(kBlockBytes);
      block_start_ = i;
      const std::int64_t want = std::min(kBlockBytes, length_ - i);
      block_length_ = std::max<std::int64_t>(viewer.view_file->read_at(line_.start + i, block_.data(), want), 0);
      if (block_length_ == 0) {  // the file is shorter now than when the line was read
        *n = 0;
        return nullptr;
      }
    }
    *n = block_start_ + block_length_ - i;
    return block_.data() + (i - block_start_);
  }

  // Copies up to `most` bytes from byte `i` on into `out`; gives how many.
  int peek(std::int64_t i, std::uint8_t* out, int most) {
    int got = 0;
    while (got < most) {
      std::int64_t n;
      const std::uint8_t* p = span(i + got, &n);
      if (p == nullptr) break;
      out[got++] = *p;
    }
    return got;
  }

 private:
  const Line& line_;
  std::int64_t length_;
  std::vector<std::uint8_t> block_;
  std::int64_t block_start_ = -1, block_length_ = 0;
};

// Gives how many of the n bytes at p, from the first, take one position each
// and act as nothing: no tab, no NUL (unless `nul_counts`), in UTF-8 no
// byte beyond ASCII, and, with `escapes`, no ESC, no backspace and no byte
// just before one (which may be overstruck). The bytes are looked at eight
// at a time.
std::int64_t plain_run(const std::uint8_t* p, std::int64_t n, bool utf8, bool escapes, bool nul_counts) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  constexpr std::uint64_t kTabs = kOnes * '\t', kEscs = kOnes * 0x1B, kBackspaces = kOnes * '\b';
  // A byte that is zero in `x` sets its high bit in (x - kOnes) & ~x & kHighs.
  auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x; };
  std::int64_t i = 0;
  if (!utf8) {
    // Every byte but these four is one position: the vectorised search for
    // two bytes finds the first of them, each pass no further than the last.
    std::size_t stop = find_either(p, static_cast<std::size_t>(n), '\t', nul_counts ? '\t' : 0);
    if (escapes && stop > 0) stop = find_either(p, stop, 0x1B, '\b');
    i = static_cast<std::int64_t>(stop);
    if (escapes && i > 0 && (i == n || p[i] == '\b')) --i;
    return i;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    std::uint64_t stop = zeros(word ^ kTabs) | (nul_counts ? 0 : zeros(word));
    if (utf8) stop |= word;
    if (escapes) stop |= zeros(word ^ kEscs) | zeros(word ^ kBackspaces);
    if ((stop & kHighs) != 0) break;
  }
  auto stops = [&](std::uint8_t b) {
    return b == '\t' || (b == 0 && !nul_counts) || (utf8 && b >= 0x80) || (escapes && (b == 0x1B || b == '\b'));
  };
  while (i < n && !stops(p[i])) ++i;
  // The byte before a backspace, or before bytes not seen here, may be overstruck.
  if (escapes && i > 0 && (i == n || p[i] == '\b')) --i;
  return i;
}

// Walks the line's positions in order, calling `take(index, position)` for
// each from `first` on until `take` gives false; positions before `first`
// are passed over as fast as the bytes allow. Gives the number of positions
// passed (the line's width when the walk reaches its end).
template <typename Take>
std::int64_t walk(const Line& line, std::int64_t first, Take take, bool nul_ends = true) {
  LineBytes bytes(line);
  const bool utf8 = viewer.utf8;
  const bool escapes = !viewer.plain;
  const int tab = std::max(viewer.tab_width, 1);
  std::int64_t i = 0, pos = 0;
  platform::TextStyle style;  // what the escapes passed so far give the text
  // A long line walked before starts from the last character passed then
  // before `first`, when that is on the way.
  LongLine* known = line.length() >= static_cast<std::int64_t>(kLineHead) ? long_line_from(line.start) : nullptr;
  if (known != nullptr && known->end != line.end) known = nullptr;
  if (known != nullptr && (known->mark_utf8 != utf8 || known->mark_tab != tab || known->mark_plain != !escapes)) {
    known->mark_position = known->mark_byte = 0;  // marked for another way of reading
    known->mark_utf8 = utf8;
    known->mark_tab = tab;
    known->mark_plain = !escapes;
  }
  if (known != nullptr && known->mark_position > 0 && known->mark_position <= first) {
    i = known->mark_byte;
    pos = known->mark_position;
    style = known->mark_style;
  }
  struct Mark {
    LongLine* line;
    std::int64_t &i, &pos;
    platform::TextStyle& style;
    std::int64_t first;
    ~Mark() {
      if (line != nullptr && pos > 0) {
        line->mark_byte = i;
        line->mark_position = pos;
        line->mark_style = style;
      }
    }
  };
  std::int64_t mark_i = 0, mark_pos = 0;
  platform::TextStyle mark_style;
  Mark mark{known, mark_i, mark_pos, mark_style, first};
  // The mark stays some way left of `first`, so that moves to the left start there too.
  constexpr std::int64_t kMarkMargin = 4096;
  constexpr std::int64_t kStride = 64 * 1024;  // positions between checkpoints of a whole count
  std::int64_t newer_i = 0, newer_pos = 0, next_check = kStride;
  platform::TextStyle newer_style;
  const std::int64_t mark_before = first > 2 * kMarkMargin ? first - kMarkMargin : first;
  // Enough bytes for a character with two more overstruck on it.
  constexpr int kGlyphBytes = 16;
  std::uint8_t near[kMaxEscapeBytes];
  while (i < bytes.length()) {
    if (first == INT64_MAX) {
      // Counting the whole line: the mark is the next to last of the
      // checkpoints passed, at least kStride before the end, where a walk
      // to show the line's end can start.
      if (pos >= next_check) {
        mark_i = newer_i;
        mark_pos = newer_pos;
        mark_style = newer_style;
        newer_i = i;
        newer_pos = pos;
        newer_style = style;
        next_check = pos + kStride;
      }
    } else if (pos <= mark_before) {
      mark_i = i;
      mark_pos = pos;
      mark_style = style;
    }
    std::int64_t n;
    const std::uint8_t* p = bytes.span(i, &n);
    if (p == nullptr) break;
    if (pos < first) {
      // A run of bytes of one position each: no tab, no NUL, and ASCII in UTF-8.
      const std::int64_t run = plain_run(p, std::min(n, first - pos), utf8, escapes, !nul_ends);
      if (run > 0) {
        i += run;
        pos += run;
        continue;
      }
    }
    const std::uint8_t b = *p;
    if (b == 0 && nul_ends) {  // NUL ends what a line shows
      if (pos >= first) take(pos, Position{Position::byte, 0});
      return pos;
    }
    if (b == '\t') {
      const std::int64_t stop = (pos / tab + 1) * tab;
      for (; pos < stop; ++pos)
        if (pos >= first && !take(pos, Position{Position::byte, ' ', 0, 0, style})) return pos;
      ++i;
      continue;
    }
    if (escapes && b == 0x1B) {
      const int have = bytes.peek(i, near, kMaxEscapeBytes);
      const int length = escape_length(near, static_cast<std::size_t>(have));
      if (length > 0) {
        apply_escape(near, length, &style);
        i += length;
        continue;
      }
    }
    Glyph g;
    g.c = b;
    if (escapes || (utf8 && b >= 0x80)) {
      const std::uint8_t* at = p;
      std::int64_t have = n;
      if (n < kGlyphBytes) {  // the glyph may go on into the next block
        have = bytes.peek(i, near, kGlyphBytes);
        at = near;
      }
      g = glyph_at(at, static_cast<std::size_t>(have), utf8, escapes);
    }
    platform::TextStyle own = style;
    own.flags |= g.flags;
    if (g.kind == Glyph::combining) {  // a combining mark joins the character before it
      if (pos > first) take(-1, Position{Position::character, 0, 0, g.c});
      i += g.length;
      continue;
    }
    if (g.kind == Glyph::character) {
      const Position::Kind kind = g.width >= 2 ? Position::wide : Position::character;
      if (pos >= first && !take(pos, Position{kind, 0, g.c, 0, own})) return pos;
      ++pos;
      if (g.width >= 2) {
        if (pos >= first && !take(pos, Position{Position::wide_tail, 0, g.c, 0, own})) return pos;
        ++pos;
      }
      i += g.length;
      continue;
    }
    if (pos >= first && !take(pos, Position{Position::byte, static_cast<std::uint8_t>(g.c), 0, 0, own})) return pos;
    ++pos;
    i += g.length;
  }
  return pos;
}

}  // namespace

std::int64_t Line::length() const { return end - start - (terminated ? 1 : 0); }

void line_positions(const Line& line, std::int64_t first, int count, std::vector<Position>* out) {
  out->clear();
  if (count <= 0) return;
  walk(line, first, [&](std::int64_t pos, const Position& p) {
    if (pos < 0) {  // a mark for the position before
      if (!out->empty() && out->back().mark == 0) out->back().mark = p.mark;
      return true;
    }
    out->push_back(p);
    return static_cast<int>(out->size()) < count;
  });
}

std::int64_t line_width(const Line& line) {
  LongLine* known = line.length() >= static_cast<std::int64_t>(kLineHead) ? long_line_from(line.start) : nullptr;
  const int tab = std::max(viewer.tab_width, 1);
  if (known != nullptr && known->end == line.end && known->width >= 0 && known->width_utf8 == viewer.utf8 &&
      known->width_tab == tab)
    return known->width;
  const std::int64_t width = walk(line, INT64_MAX, [](std::int64_t, const Position&) { return true; });
  if (known != nullptr && known->end == line.end) {
    known->width = width;
    known->width_utf8 = viewer.utf8;
    known->width_tab = tab;
  }
  return width;
}

namespace {

// A remembered long line that still holds: the file has not shrunk into it,
// and one that ended at the end of the file has not grown on.
LongLine* still_valid(LongLine& entry) {
  if (entry.start < 0) return nullptr;
  const platform::BinaryReader& file = *viewer.view_file;
  const std::int64_t size = file.size_now(), changed = file.changed_at();
  bool holds = entry.end <= size && !(entry.end == entry.file_size && size != entry.file_size);
  if (holds && changed != entry.changed_at) {
    // Written to since: it holds when the line still begins and ends where it did.
    std::uint8_t before = '\n', last = 0;
    holds = (entry.start == 0 || (file.read_at(entry.start - 1, &before, 1) == 1 && before == '\n')) &&
            (entry.end == size || (file.read_at(entry.end - 1, &last, 1) == 1 && last == '\n'));
    entry.changed_at = changed;
  }
  if (!holds) {
    entry.start = -1;
    return nullptr;
  }
  return &entry;
}

}  // namespace

LongLine* long_line_from(std::int64_t start) {
  for (LongLine& entry : viewer.long_lines)
    if (entry.start == start) return still_valid(entry);
  return nullptr;
}

LongLine* long_line_to(std::int64_t end) {
  for (LongLine& entry : viewer.long_lines)
    if (entry.start >= 0 && entry.end == end) return still_valid(entry);
  return nullptr;
}

void remember_long_line(std::int64_t start, std::int64_t end) {
  if (long_line_from(start) != nullptr) return;
  LongLine& entry = viewer.long_lines[viewer.next_long_line];
  viewer.next_long_line = (viewer.next_long_line + 1) % kLongLines;
  entry = LongLine{};
  entry.start = start;
  entry.end = end;
  entry.file_size = viewer.view_file->size_now();
  entry.changed_at = viewer.view_file->changed_at();
}

std::int64_t position_of_byte(const Line& line, std::int64_t byte) {
  // Bytes after a NUL, which the row does not show, still have their positions.
  Line cut = line;
  cut.end = line.start + std::min(byte, line.length());
  cut.terminated = false;
  if (static_cast<std::int64_t>(cut.head.size()) > cut.length()) cut.head.resize(cut.length());
  return walk(cut, INT64_MAX, [](std::int64_t, const Position&) { return true; }, false);
}

namespace {

// Whether n bytes at p hold one that begins a UTF-8 character from U+1100 on
// (0xE1 and above: no character before that is wide).
bool has_wide_lead(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < 64; ++k) any |= static_cast<std::uint8_t>(p[i + k] >= 0xE1);
    if (any) return true;
  }
  for (; i < n; ++i)
    if (p[i] >= 0xE1) return true;
  return false;
}

}  // namespace

bool may_hold_wide(const Line& line) {
  const auto* head = reinterpret_cast<const std::uint8_t*>(line.head.data());
  if (has_wide_lead(head, line.head.size())) return true;
  if (static_cast<std::int64_t>(line.head.size()) >= line.length()) return false;
  LongLine* known = long_line_from(line.start);
  if (known != nullptr && known->end == line.end && known->may_hold_wide >= 0) return known->may_hold_wide == 1;
  LineBytes bytes(line);
  bool wide = false;
  for (std::int64_t i = static_cast<std::int64_t>(line.head.size()); i < bytes.length() && !wide;) {
    std::int64_t n;
    const std::uint8_t* p = bytes.span(i, &n);
    if (p == nullptr) break;
    wide = has_wide_lead(p, static_cast<std::size_t>(n));
    i += n;
  }
  if (known != nullptr && known->end == line.end) known->may_hold_wide = wide ? 1 : 0;
  return wide;
}

void for_each_row_start(const Line& line, int width, const std::function<bool(std::int64_t)>& row) {
  if (!row(0)) return;
  std::int64_t row_start = 0;
  walk(line, 0, [&](std::int64_t pos, const Position& p) {
    if (pos < 0) return true;  // a combining mark takes no position
    if (p.kind == Position::byte && p.value == 0) return false;  // NUL ends what the line shows
    const std::int64_t column = pos - row_start;
    if (p.kind == Position::wide_tail || (column < width && !(p.kind == Position::wide && column == width - 1)))
      return true;
    row_start = pos;
    return row(pos);
  });
}
