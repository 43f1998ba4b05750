// Find over text with escape sequences or overstrike in it: each line is
// searched as the screen shows it, its sequences and overstruck characters
// left out, so that a sequence inside the text hides no match. Text without
// ESC and backspace never comes here.
#include <cstring>
#include <string>
#include <vector>

#include "pager/bytescan.h"
#include "pager/pager.h"
#include "search/search.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

}  // namespace

bool has_escapes(const std::uint8_t* block, std::size_t n) { return find_either(block, n, kEsc, '\b') < n; }

std::size_t first_shown_match(const std::uint8_t* block, std::size_t n, std::size_t last_start, bool utf8,
                              const char* pattern, std::size_t length, int case_sensitive,
                              const CharPattern* chars, std::size_t* taken, std::string* matched) {
  std::string shown;
  std::vector<std::uint32_t> from, to;
  for (std::size_t start = 0; start < n && start <= last_start;) {
    const void* feed = std::memchr(block + start, '\n', n - start);
    // The line with its line feed, as the bytes of the file are searched.
    const std::size_t end = feed != nullptr ? static_cast<const std::uint8_t*>(feed) - block + 1 : n;
    shown_bytes(block + start, end - start, utf8, &shown, &from, &to);
    const auto* text = reinterpret_cast<const std::uint8_t*>(shown.data());
    std::size_t at = shown.size(), bytes = length;
    if (chars != nullptr)
      at = first_char_match(text, shown.size(), shown.size(), *chars, &bytes);
    else
      at = first_match(text, shown.size(), pattern, length, case_sensitive);
    if (at < shown.size() && start + from[at] <= last_start) {
      const std::size_t last = at + (bytes > 0 ? bytes - 1 : 0);
      *taken = bytes > 0 ? to[last] - from[at] : 0;
      matched->assign(shown, at, bytes);
      return start + from[at];
    }
    start = end;
  }
  return n;
}
