// The characters of a line: its bytes (the first ones in memory, the rest
// read from the file when needed, so that a line of any length costs the
// same memory), decoded as code page 437 bytes or as UTF-8 characters, with
// tabs expanded, as positions on the line's row.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/state.h"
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

  // Copies up to 4 bytes from byte `i` on into `out`; gives how many.
  int peek(std::int64_t i, std::uint8_t* out) {
    int got = 0;
    while (got < 4) {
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

// Walks the line's positions in order, calling `take(index, position)` for
// each from `first` on until `take` gives false; positions before `first`
// are passed over as fast as the bytes allow. Gives the number of positions
// passed (the line's width when the walk reaches its end).
template <typename Take>
std::int64_t walk(const Line& line, std::int64_t first, Take take) {
  LineBytes bytes(line);
  const bool utf8 = viewer.utf8;
  const int tab = std::max(viewer.tab_width, 1);
  std::int64_t i = 0, pos = 0;
  while (i < bytes.length()) {
    std::int64_t n;
    const std::uint8_t* p = bytes.span(i, &n);
    if (p == nullptr) break;
    if (pos < first) {
      // A run of bytes of one position each: no tab, and ASCII in UTF-8.
      std::int64_t run = 0;
      const std::int64_t limit = std::min(n, first - pos);
      while (run < limit && p[run] != '\t' && !(utf8 && p[run] >= 0x80)) ++run;
      if (run > 0) {
        i += run;
        pos += run;
        continue;
      }
    }
    const std::uint8_t b = *p;
    if (b == '\t') {
      const std::int64_t stop = (pos / tab + 1) * tab;
      for (; pos < stop; ++pos)
        if (pos >= first && !take(pos, Position{})) return pos;
      ++i;
      continue;
    }
    if (utf8 && b >= 0x80) {
      std::uint8_t seq[4];
      const int have = bytes.peek(i, seq);
      char32_t c = 0;
      const int length = platform::decode_utf8(seq, static_cast<std::size_t>(have), &c);
      const int width = length > 0 ? platform::char_width(c) : -1;
      if (length > 0 && width == 0) {  // a combining mark joins the character before it
        if (pos > first) take(-1, Position{Position::character, 0, 0, c});
        i += length;
        continue;
      }
      if (length > 0 && width > 0) {
        const Position::Kind kind = width >= 2 ? Position::wide : Position::character;
        if (pos >= first && !take(pos, Position{kind, 0, c})) return pos;
        ++pos;
        if (width >= 2) {
          if (pos >= first && !take(pos, Position{Position::wide_tail, 0, c})) return pos;
          ++pos;
        }
        i += length;
        continue;
      }
    }
    if (pos >= first && !take(pos, Position{Position::byte, b})) return pos;
    ++pos;
    ++i;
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
      if (!out->empty() && out->back().mark == 0) out->back().mark = p.ch;
      return true;
    }
    out->push_back(p);
    return static_cast<int>(out->size()) < count;
  });
}

std::int64_t line_width(const Line& line) {
  return walk(line, INT64_MAX, [](std::int64_t, const Position&) { return true; });
}

std::int64_t position_of_byte(const Line& line, std::int64_t byte) {
  Line cut = line;
  cut.end = line.start + std::min(byte, line.length());
  cut.terminated = false;
  if (static_cast<std::int64_t>(cut.head.size()) > cut.length()) cut.head.resize(cut.length());
  return line_width(cut);
}
