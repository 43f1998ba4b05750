// The matcher of a regular expression, on RE2: linear in the text whatever
// the pattern, its memory bounded. A block is searched whole by the engine's
// DFA, or, when every match must hold a literal of a few bytes, that literal
// is looked for with the vectorised search of bytes and only the lines that
// hold it are given to the engine. Each thread that searches takes an engine
// of its own, within one budget of memory for them all.
#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "pager/match_kernels.h"
#include "pager/matcher.h"
#include "pager/parallel.h"

namespace {

// Every engine of one pattern together stays within this many bytes.
constexpr std::int64_t kRegexMemory = std::int64_t{8} << 20;
// Engines of one pattern that search at once, the scan's own among them.
constexpr std::size_t kMostEngines = 64;
// The most bytes a match takes as blocks searched one after another see it:
// a block overlaps the next by one byte less.
constexpr std::size_t kRegexReach = 4096;
// A literal shorter than this is not worth looking for first.
constexpr int kLeastLiteral = 3;
// Positions left of a row's first at which a match shown on the row may begin.
constexpr std::size_t kRowReach = 256;

// The engine's options for text as UTF-8 or as bytes (the PC's set, read
// as Latin-1, one character a byte), never matching a line feed.
RE2::Options engine_options(bool utf8, bool fold, std::int64_t max_mem) {
  RE2::Options options;
  options.set_encoding(utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  options.set_case_sensitive(!fold);
  options.set_never_nl(true);
  options.set_log_errors(false);
  options.set_max_mem(max_mem);
  return options;
}

bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
int to_lower(int c) { return is_upper(c) ? c + ('a' - 'A') : c; }

// The longest literal that every match holds, as the search of bytes folds
// it (ASCII lower-cased): a piece of a literal the engine's prefilter finds
// that every match needs, cut at each byte beyond ASCII and, in UTF-8 text,
// at each k and s (the Kelvin sign and the long s fold to them). Empty when
// there is none long enough.
std::string required_literal(const std::string& pattern, bool utf8) {
  re2::FilteredRE2 filter(kLeastLiteral);
  int id = 0;
  if (filter.Add(pattern, engine_options(utf8, true, kRegexMemory), &id) != RE2::NoError) return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  if (atoms.empty()) return {};
  std::string best;
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    // Required: the pattern cannot match with every atom found but this one.
    std::vector<int> others, possible;
    for (std::size_t b = 0; b < atoms.size(); ++b)
      if (b != a) others.push_back(static_cast<int>(b));
    filter.AllPotentials(others, &possible);
    if (!possible.empty()) continue;
    std::string piece;
    for (const char ch : atoms[a] + '\0') {
      const int b = static_cast<unsigned char>(ch);
      if (b == 0 || b >= 0x80 || (utf8 && (b == 'k' || b == 's'))) {
        if (piece.size() > best.size()) best = piece;
        piece.clear();
      } else {
        piece += static_cast<char>(b);
      }
    }
  }
  return best.size() >= static_cast<std::size_t>(kLeastLiteral) ? best : std::string();
}

// The literal as a case-sensitive pattern holds it, when the pattern holds
// it as plain text: before it no class, escape or flags begin, nothing
// after it makes its last character optional, and no alternation anywhere.
// Empty when it is not so held.
std::string literal_as_written(const std::string& pattern, const std::string& folded) {
  if (pattern.find('|') != std::string::npos) return {};
  for (std::size_t at = 0; at + folded.size() <= pattern.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < folded.size() && same; ++k) {
      const int c = static_cast<unsigned char>(pattern[at + k]);
      same = to_lower(c) == static_cast<unsigned char>(folded[k]);
    }
    if (!same) continue;
    const std::size_t end = at + folded.size();
    if (pattern.find_first_of("[\\(", 0) < end) return {};
    if (end < pattern.size() && std::strchr("?*{", pattern[end]) != nullptr) return {};
    return pattern.substr(at, folded.size());
  }
  return {};
}

class RegexMatcher final : public Matcher {
 public:
  RegexMatcher(std::string pattern, int case_sensitive, bool utf8, bool through_escapes, std::string compiled,
               RE2::Options options, std::unique_ptr<RE2> first, std::size_t engines, std::string literal,
               int literal_case)
      : Matcher(std::move(pattern), case_sensitive, utf8, through_escapes, kRegexReach),
        compiled_(std::move(compiled)),
        options_(options),
        shared_(std::move(first)),
        engines_(engines),
        literal_(std::move(literal)),
        literal_case_(literal_case) {}

  std::size_t first_in_block(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                             std::size_t* taken) const override {
    return first_from(block, n, 0, last_start, taken);
  }

  std::size_t first_from(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t last_start,
                         std::size_t* taken) const override {
    if (from > n || from > last_start) return n;
    return with_engine([&](const RE2& re) -> std::size_t {
      if (literal_.empty()) return match(re, data, n, from, n, last_start, taken);
      // Only the lines that hold the literal can hold a match.
      for (std::size_t pos = from; pos < n;) {
        const std::size_t at = pos + first_match(data + pos, n - pos, literal_.data(), literal_.size(), literal_case_);
        if (at >= n) return n;
        const void* before = memrchr(data + pos, '\n', at - pos);
        const std::size_t start = before != nullptr ? static_cast<const std::uint8_t*>(before) - data + 1 : pos;
        if (start > last_start) return n;
        const void* feed = std::memchr(data + at, '\n', n - at);
        const std::size_t end = feed != nullptr ? static_cast<const std::uint8_t*>(feed) - data : n;
        const std::size_t found = match(re, data, n, start, end, last_start, taken);
        if (found < n) return found;
        pos = end + 1;
      }
      return n;
    });
  }

  void mark_row(const std::vector<Position>& positions, std::vector<bool>* marked, bool line_start) const override {
    marked->assign(positions.size(), false);
    // The row as text, with the position each of its bytes comes from.
    std::string text;
    std::vector<std::size_t> owner;
    if (!line_start) {
      text += ' ';  // no line starts here: ^ does not match at the row's first position
      owner.push_back(positions.size());
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Position& p = positions[i];
      if (p.kind == Position::wide_tail) continue;
      const char32_t c = p.kind == Position::byte ? p.value : p.ch;
      if (utf8() && c >= 0x80) append_utf8(c, &text);
      else text += static_cast<char>(c <= 0xFF ? c : '?');
      owner.resize(text.size(), i);
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t from = line_start ? 0 : 1; from < n;) {
      std::size_t taken = 0;
      const std::size_t at = first_from(data, n, from, n - 1, &taken);
      if (at >= n) break;
      for (std::size_t b = at; b < at + taken; ++b) {
        const std::size_t i = owner[b];
        if (i >= positions.size()) continue;
        (*marked)[i] = true;
        if (positions[i].kind == Position::wide && i + 1 < marked->size()) (*marked)[i + 1] = true;
      }
      from = at + std::max<std::size_t>(taken, 1);
    }
  }

  std::size_t row_reach() const override { return kRowReach; }
  bool is_pattern() const override { return true; }

 private:
  static void append_utf8(char32_t c, std::string* out) {
    if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }

  // The first match that starts in data[start..end), with data[0..n) as
  // its context, if it starts at most at last_start; else n.
  static std::size_t match(const RE2& re, const std::uint8_t* data, std::size_t n, std::size_t start,
                           std::size_t end, std::size_t last_start, std::size_t* taken) {
    const re2::StringPiece text(reinterpret_cast<const char*>(data), n);
    re2::StringPiece found;
    if (!re.Match(text, start, end, RE2::UNANCHORED, &found, 1)) return n;
    const std::size_t at = static_cast<std::size_t>(found.data() - text.data());
    if (at > last_start) return n;
    *taken = found.size();
    return at;
  }

  // Runs `search` with an engine no other thread uses now, made when first
  // needed; the first one, shared, when every one is in use.
  template <typename Search>
  std::size_t with_engine(Search search) const {
    for (std::size_t k = 0; k < engines_; ++k) {
      Engine& e = pool_[k];
      if (e.busy.exchange(true, std::memory_order_acquire)) continue;
      if (e.re == nullptr) e.re = std::make_unique<RE2>(compiled_, options_);
      const std::size_t result = e.re->ok() ? search(*e.re) : search(*shared_);
      e.busy.store(false, std::memory_order_release);
      return result;
    }
    return search(*shared_);
  }

  struct Engine {
    std::atomic<bool> busy{false};
    std::unique_ptr<RE2> re;
  };

  std::string compiled_;   // the pattern as the engine takes it
  RE2::Options options_;   // and its options
  std::unique_ptr<RE2> shared_;
  std::size_t engines_;    // engines besides the shared one
  mutable std::array<Engine, kMostEngines> pool_;
  std::string literal_;    // every match holds it, or empty
  int literal_case_ = 0;   // 1: as it stands; 0: lower-cased, and folded in the text
};

}  // namespace

MatcherRef make_regex_matcher(const std::string& pattern, int case_sensitive, bool utf8, bool through_escapes,
                              std::string* error) {
  const bool fold = !case_sensitive;
  // The pattern as typed says what is wrong with it, in its own words.
  {
    const RE2 typed(pattern, engine_options(utf8, fold, kRegexMemory));
    if (!typed.ok()) {
      if (error != nullptr) *error = typed.error();
      return nullptr;
    }
  }
  // ^ and $ at each line's start and end; in the PC's set only A..Z fold.
  const std::string compiled = "(?m)" + (utf8 ? pattern : ascii_folded(pattern, fold));
  const std::size_t engines = std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel_scan_threads(), 1)), kMostEngines);
  RE2::Options options = engine_options(utf8, utf8 && fold, kRegexMemory / static_cast<std::int64_t>(engines + 1));
  auto first = std::make_unique<RE2>(compiled, options);
  std::size_t pooled = engines;
  if (!first->ok()) {
    // Too large for a share of the budget: one engine with all of it.
    options.set_max_mem(kRegexMemory);
    first = std::make_unique<RE2>(compiled, options);
    pooled = 0;
    if (!first->ok()) {
      if (error != nullptr) *error = first->error();
      return nullptr;
    }
  }
  std::string literal = required_literal(pattern, utf8);
  // A case-sensitive pattern's literal is looked for in its own case where it can be.
  std::string written = case_sensitive && !literal.empty() ? literal_as_written(pattern, literal) : std::string();
  const int literal_case = written.empty() ? 0 : 1;
  if (!written.empty()) literal = std::move(written);
  return std::make_shared<RegexMatcher>(pattern, case_sensitive, utf8, through_escapes, compiled, options,
                                        std::move(first), pooled, std::move(literal), literal_case);
}
