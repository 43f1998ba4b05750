// Find over text with escape sequences or overstrike in it: each line is
// searched as the screen shows it, its sequences and overstruck characters
// left out, so that a sequence inside the text hides no match. Text without
// ESC and backspace never comes here. The search of each piece is the
// matcher's own search of a block.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/matcher.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

}  // namespace

bool has_escapes(const std::uint8_t* block, std::size_t n) { return find_either(block, n, kEsc, '\b') < n; }

namespace {

// The offset of the first byte at or after `from` that makes block[0..n)
// show otherwise than as its bytes: an ESC that begins a complete sequence,
// or a backspace that overstrikes; n when there is none. A byte whose
// showing depends on bytes beyond the block counts as one that does.
std::size_t next_shown_difference(const std::uint8_t* block, std::size_t n, std::size_t from, bool utf8) {
  for (std::size_t i = from; (i += find_either(block + i, n - i, kEsc, '\b')) < n; ++i) {
    if (block[i] == kEsc) {
      // Near the end a sequence may go on past it: one that begins "ESC [" counts.
      if (escape_length(block + i, n - i) > 0) return i;
      if (n - i < static_cast<std::size_t>(kMaxEscapeBytes) && (i + 1 >= n || block[i + 1] == '[')) return i;
      continue;
    }
    if (i == 0 || i + 1 >= n) return i;
    // A character before it of more than one byte is not looked into here.
    if (utf8 && (block[i - 1] >= 0x80 || block[i + 1] >= 0x80)) return i;
    if (glyph_at(block + i - 1, n - i + 1, utf8, true).length > 1) return i;
  }
  return n;
}

}  // namespace

bool shows_as_bytes(const std::uint8_t* block, std::size_t n, bool utf8) {
  return next_shown_difference(block, n, 0, utf8) == n;
}

std::size_t shown_character_bytes(const std::uint8_t* data, std::size_t n, bool utf8, bool shown) {
  if (n == 0) return 1;
  return static_cast<std::size_t>(std::max(glyph_at(data, n, utf8, shown).length, 1));
}

bool Matcher::searches_as_shown(const std::uint8_t* block, std::size_t n) const {
  return through_escapes_ && has_escapes(block, n);
}

// The walk on to the last match that starts at most at last_start, when
// `last`, goes on through the line (a search from after each match in turn
// would read the rest of its line again for every match).
std::size_t Matcher::shown_match(const std::uint8_t* block, std::size_t n, std::size_t last_start, bool last,
                                 std::size_t* taken, std::string* matched) const {
  std::string shown;
  std::vector<std::uint32_t> from, to;
  std::size_t found = n;
  const bool utf8 = utf8_;
  // The first match in text[pos..size) (what comes before it its context), its bytes in *bytes.
  auto search = [this](const std::uint8_t* text, std::size_t size, std::size_t pos, std::size_t* bytes) {
    *bytes = text_.size();
    return first_from(text, size, pos, size, bytes);
  };
  for (std::size_t start = 0; start < n && start <= last_start;) {
    // The lines before the one that holds the next byte showing otherwise
    // show as their bytes: they are searched as bytes, all at once.
    const std::size_t differs = next_shown_difference(block, n, start, utf8);
    std::size_t plain_end = n;
    if (differs < n) {
      const void* before = memrchr(block + start, '\n', differs - start);
      plain_end = before != nullptr ? static_cast<const std::uint8_t*>(before) - block + 1 : start;
    }
    if (plain_end > start) {
      const std::uint8_t* text = block + start;
      const std::size_t size = plain_end - start;
      for (std::size_t pos = 0; pos < size;) {
        std::size_t bytes = 0;
        const std::size_t at = search(text, size, pos, &bytes);
        if (at >= size) break;
        if (start + at > last_start) return found;
        found = start + at;
        *taken = bytes;
        if (matched != nullptr) matched->assign(reinterpret_cast<const char*>(text + at), bytes);
        if (!last) return found;
        pos = at + (is_pattern() ? std::max<std::size_t>(bytes, 1) : 1);
      }
      start = plain_end;
      continue;
    }
    const void* feed = std::memchr(block + start, '\n', n - start);
    // The line with its line feed, as the bytes of the file are searched.
    const std::size_t end = feed != nullptr ? static_cast<const std::uint8_t*>(feed) - block + 1 : n;
    shown_bytes(block + start, end - start, utf8, &shown, &from, &to);
    const auto* text = reinterpret_cast<const std::uint8_t*>(shown.data());
    for (std::size_t pos = 0; pos < shown.size();) {
      std::size_t bytes = 0;
      const std::size_t at = search(text, shown.size(), pos, &bytes);
      if (at >= shown.size() || start + from[at] > last_start) break;
      const std::size_t end_of_match = at + (bytes > 0 ? bytes - 1 : 0);
      found = start + from[at];
      *taken = bytes > 0 ? to[end_of_match] - from[at] : 0;
      if (matched != nullptr) matched->assign(shown, at, bytes);
      if (!last) return found;
      // On from the next character shown (a pattern's: after the match): the
      // shown bytes of this one all come from its bytes.
      for (pos = at + (is_pattern() ? std::max<std::size_t>(bytes, 1) : 1); pos < shown.size() && from[pos] == from[pos - 1];) ++pos;
    }
    start = end;
  }
  return found;
}

std::size_t Matcher::first_shown(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                                 std::size_t* taken, std::string* matched) const {
  return shown_match(block, n, last_start, false, taken, matched);
}

std::size_t Matcher::last_shown(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                                std::size_t* taken) const {
  return shown_match(block, n, last_start, true, taken, nullptr);
}
