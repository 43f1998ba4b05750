// The matcher of a text with '?' in it, and the searches of lines that every
// kind of matcher shares. The text is matched as bytes, or as characters in
// UTF-8 text when it has a '?' or a byte beyond ASCII (a match then varies
// in bytes); rows as shown are matched position by position.
#include "pager/matcher.h"

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "pager/match_kernels.h"
#include "platform/glyphs.h"

namespace {

constexpr char32_t kAnyChar = 0xFFFFFFFF;

class TextMatcher final : public Matcher {
 public:
  TextMatcher(std::string text, int case_sensitive, bool utf8, bool through_escapes, std::size_t most,
              bool by_chars, CharPattern chars)
      : Matcher(std::move(text), case_sensitive, utf8, through_escapes, most),
        by_chars_(by_chars),
        chars_(std::move(chars)),
        row_chars_(row_pattern()) {}

  std::size_t first_in_block(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                             std::size_t* taken) const override {
    if (by_chars_) return first_char_match(block, n, last_start, chars_, taken);
    const std::size_t length = text().size();
    const std::size_t end = last_start >= n ? n : std::min(n, last_start + length);
    const std::size_t at = first_match(block, end, text().data(), length, case_sensitive());
    if (at >= end) return n;
    *taken = length;
    return at;
  }

  void mark_row(const std::vector<Position>& positions, std::vector<bool>* marked, bool) const override {
    marked->assign(positions.size(), false);
    if (row_chars_.empty()) return;
    const bool fold = !case_sensitive();
    // The characters of the positions: a wide one once, for its two positions.
    struct Char {
      char32_t c;
      std::size_t first, count;
    };
    std::vector<Char> chars;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Position& p = positions[i];
      if (p.kind == Position::wide_tail) continue;
      const char32_t c = p.kind == Position::byte ? p.value : p.ch;
      chars.push_back({fold ? platform::fold_case(c) : c, i, p.kind == Position::wide ? 2u : 1u});
    }
    const std::vector<char32_t>& pattern = row_chars_;
    for (std::size_t i = 0; i + pattern.size() <= chars.size(); ++i) {
      std::size_t k = 0;
      while (k < pattern.size() && (pattern[k] == kAnyChar || pattern[k] == chars[i + k].c)) ++k;
      if (k < pattern.size()) continue;
      const Char& last = chars[i + pattern.size() - 1];
      for (std::size_t j = chars[i].first; j < last.first + last.count && j < marked->size(); ++j) (*marked)[j] = true;
    }
  }

 private:
  // The characters a row's positions are compared with, folded unless case
  // counts; '?' any. In UTF-8 text a byte that begins no character is one of
  // its own; in the PC's character set each byte is one.
  std::vector<char32_t> row_pattern() const {
    std::vector<char32_t> chars;
    const std::string& t = text();
    const bool fold = !case_sensitive();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.data());
    for (std::size_t i = 0; i < t.size();) {
      char32_t c = bytes[i];
      int length = 1;
      if (utf8() && bytes[i] >= 0x80) {
        length = platform::decode_utf8(bytes + i, t.size() - i, &c);
        if (length <= 0) c = bytes[i], length = 1;
      }
      chars.push_back(c == '?' ? kAnyChar : fold ? platform::fold_case(c) : c);
      i += static_cast<std::size_t>(length);
    }
    return chars;
  }

  bool by_chars_;
  CharPattern chars_;               // the text as characters, when matched so
  std::vector<char32_t> row_chars_;  // the text as a row's positions are matched
};

}  // namespace

MatcherRef make_text_matcher(const std::string& text, int case_sensitive, bool utf8, bool through_escapes) {
  std::string compared = text;
  if (!case_sensitive) to_lower_in_place(compared.data());
  const bool by_chars = utf8 && needs_character_matching(compared.data(), compared.size());
  CharPattern chars = by_chars ? make_char_pattern(compared.data(), compared.size(), case_sensitive) : CharPattern{};
  const std::size_t most = std::max<std::size_t>(by_chars ? max_match_bytes(chars) : compared.size(), 1);
  return std::make_shared<TextMatcher>(std::move(compared), case_sensitive, utf8, through_escapes, most, by_chars,
                                       std::move(chars));
}

std::size_t Matcher::first_from(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t last_start,
                                std::size_t* taken) const {
  if (from >= n || from > last_start) return n;
  const std::size_t at = first_in_block(data + from, n - from, last_start - from, taken);
  return at < n - from ? from + at : n;
}

std::size_t Matcher::first_in_lines(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t limit,
                                    bool shown, std::size_t* taken, std::string* matched) const {
  limit = std::min(limit, n);
  while (from < limit) {
    std::size_t t = text_.size();
    if (shown) {
      std::string bytes;
      const std::size_t at = first_shown(data + from, n - from, limit - 1 - from, &t, &bytes);
      if (at >= n - from || from + at >= limit) return n;
      *taken = t;
      if (matched != nullptr) *matched = std::move(bytes);
      return from + at;  // the text as shown is searched line by line
    }
    const std::size_t at = first_from(data, n, from, limit - 1, &t);
    if (at >= limit) return n;
    // A match that runs on past its line's line feed lies in no line.
    if (t > 1 && std::memchr(data + at, '\n', t - 1) != nullptr) {
      from = at + 1;
      continue;
    }
    *taken = t;
    if (matched != nullptr) matched->assign(reinterpret_cast<const char*>(data + at), t);
    return at;
  }
  return n;
}

std::size_t Matcher::last_in_lines(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t limit,
                                   bool shown, std::size_t* taken) const {
  limit = std::min(limit, n);
  if (from >= limit) return n;
  if (shown) {
    std::size_t t = 0;
    const std::size_t at = last_shown(data + from, n - from, limit - 1 - from, &t);
    if (at >= n - from) return n;
    *taken = t;
    return from + at;
  }
  std::size_t last = n;
  for (std::size_t t = 0, at; (at = first_in_lines(data, n, from, limit, false, &t, nullptr)) < n;
       from = at + (is_pattern() ? std::max<std::size_t>(t, 1) : 1)) {
    last = at;
    *taken = t;
  }
  return last;
}

namespace {

// A matcher that matches nothing: the inner one of "every line".
class NoMatcher final : public Matcher {
 public:
  NoMatcher() : Matcher(std::string(), 0, false, false, 1) {}
  std::size_t first_in_block(const std::uint8_t*, std::size_t n, std::size_t, std::size_t*) const override {
    return n;
  }
  void mark_row(const std::vector<Position>& positions, std::vector<bool>* marked, bool) const override {
    marked->assign(positions.size(), false);
  }
};

// The lines without a match of another matcher. Its data always ends at a
// line's end, so the last line in it is whole.
class InverseMatcher final : public Matcher {
 public:
  InverseMatcher(MatcherRef inner, bool utf8)
      : Matcher(std::string(), inner->case_sensitive(), utf8, false, 1), inner_(std::move(inner)) {}

  std::size_t first_in_block(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                             std::size_t* taken) const override {
    return first_from(block, n, 0, last_start, taken);
  }

  // From `from`, a line's start, the first line that holds no match.
  std::size_t first_from(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t last_start,
                         std::size_t* taken) const override {
    while (from < n && from <= last_start) {
      const void* feed = std::memchr(data + from, '\n', n - from);
      const std::size_t end = feed != nullptr ? static_cast<const std::uint8_t*>(feed) - data : n;
      // The next line that holds a match: the lines before it hold none.
      const bool shown = inner_->searches_as_shown(data + from, n - from);
      std::size_t t = 0;
      const std::size_t at = inner_->first_in_lines(data, n, from, n, shown, &t, nullptr);
      if (at >= n || at > end) {
        *taken = end - from;
        return from;
      }
      const void* after = std::memchr(data + at, '\n', n - at);
      if (after == nullptr) return n;
      from = static_cast<const std::uint8_t*>(after) - data + 1;
    }
    return n;
  }

  void mark_row(const std::vector<Position>& positions, std::vector<bool>* marked, bool) const override {
    marked->assign(positions.size(), false);
  }

  const Matcher* inverse_of() const override { return inner_.get(); }

 private:
  MatcherRef inner_;
};

}  // namespace

MatcherRef make_no_matcher() { return std::make_shared<NoMatcher>(); }

MatcherRef make_inverse_matcher(MatcherRef inner, bool utf8) {
  if (inner == nullptr) inner = std::make_shared<NoMatcher>();
  return std::make_shared<InverseMatcher>(std::move(inner), utf8);
}
