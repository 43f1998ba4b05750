// Find in text shown as UTF-8: the pattern is a row of characters, '?'
// stands for any one character (however many bytes it takes), and case is
// folded beyond ASCII. Candidates are found by the longest run of the
// pattern's bytes that every match must hold, with the byte search Find uses
// anyway; each one is then tested character by character.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "pager/match_kernels.h"

namespace {

constexpr char32_t kAnyChar = 0xFFFFFFFF;
constexpr char32_t kInvalidBase = 0xDC00;  // an invalid byte b is the character kInvalidBase + b

// The character at p (n bytes there): gives its length; an invalid byte is
// a character of its own.
int text_char(const std::uint8_t* p, std::size_t n, char32_t* c) {
  if (*p < 0x80) {
    *c = *p;
    return 1;
  }
  const int length = platform::decode_utf8(p, n, c);
  if (length > 0) return length;
  *c = kInvalidBase + *p;
  return 1;
}

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool needs_character_matching(const char* pattern, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (pattern[i] == '?' || static_cast<unsigned char>(pattern[i]) >= 0x80) return true;
  return false;
}

CharPattern make_char_pattern(const char* pattern, std::size_t length, int case_sensitive) {
  CharPattern p;
  p.case_sensitive = case_sensitive != 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern);
  // The characters, and the runs of them that every match holds as bytes.
  std::string run;
  std::size_t run_chars_before = 0, chars = 0;
  auto end_run = [&] {
    if (run.size() > p.anchor.size()) {
      p.anchor = run;
      p.anchor_chars_before = run_chars_before;
    }
    run.clear();
  };
  for (std::size_t i = 0; i < length;) {
    char32_t c;
    const int n = text_char(bytes + i, length - i, &c);
    const bool stable = c != '?' && (p.case_sensitive || c < 0x80);
    if (c == '?') {
      p.chars.push_back(kAnyChar);
    } else {
      p.chars.push_back(p.case_sensitive ? c : platform::fold_case(c));
    }
    if (stable) {
      if (run.empty()) run_chars_before = chars;
      run.append(pattern + i, static_cast<std::size_t>(n));
    } else {
      end_run();
    }
    ++chars;
    i += static_cast<std::size_t>(n);
  }
  end_run();
  return p;
}

std::size_t max_match_bytes(const CharPattern& pattern) { return 4 * pattern.chars.size(); }

// Whether the pattern matches at text[0..n); gives the bytes it takes.
static bool matches_here(const std::uint8_t* text, std::size_t n, const CharPattern& p, std::size_t* taken) {
  std::size_t i = 0;
  for (char32_t want : p.chars) {
    if (i >= n) return false;
    char32_t have;
    i += static_cast<std::size_t>(text_char(text + i, n - i, &have));
    if (want == kAnyChar) continue;
    if (!p.case_sensitive) have = platform::fold_case(have);
    if (have != want) return false;
  }
  *taken = i;
  return true;
}

std::size_t first_char_match(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                             const CharPattern& p, std::size_t* taken) {
  if (p.chars.empty()) {
    *taken = 0;
    return n == 0 ? n : 0;
  }
  if (p.anchor.empty()) {
    // Nothing to look for: every character's first byte is a candidate.
    for (std::size_t s = 0; s <= last_start && s < n; ++s)
      if (!is_continuation(block[s]) && matches_here(block + s, n - s, p, taken)) return s;
    return n;
  }
  for (std::size_t from = 0; from < n;) {
    const std::size_t hit = first_match(block + from, n - from, p.anchor.data(), p.anchor.size(),
                                        p.case_sensitive ? 1 : 0);
    if (hit >= n - from) return n;
    const std::size_t at = from + hit;
    from = at + 1;
    // Back over the characters of the pattern before the anchor.
    std::size_t s = at;
    bool fits = true;
    for (std::size_t k = 0; k < p.anchor_chars_before && fits; ++k) {
      if (s == 0) {
        fits = false;
        break;
      }
      std::size_t q = s - 1, back = 1;
      while (back < 4 && q > 0 && is_continuation(block[q])) --q, ++back;
      char32_t c;
      const int length = platform::decode_utf8(block + q, s - q, &c);
      s = length == static_cast<int>(s - q) ? q : s - 1;
    }
    if (!fits) continue;  // the previous block tested that start
    if (s > last_start) return n;
    if (matches_here(block + s, n - s, p, taken)) return s;
  }
  return n;
}
