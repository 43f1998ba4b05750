// The matcher alone: for a table of texts and patterns, every match it
// finds in a block of lines (as bytes, as UTF-8 characters, through escapes
// and overstrike or not), the last one, and the positions it lights in a row
// as shown. The checks take any kind of matcher; each kind gives its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pager/matcher.h"
#include "platform/glyphs.h"

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;  // offset and bytes of each match

// One row of a table, shared by the plain-text and the regular-expression tests. The tables fill
// it by position, so a new field belongs at the end with a default, as `row` has; put anywhere
// else, it would shift the values of the existing entries.
struct MatchCase {
  const char* name;
  std::string text;
  std::string pattern;  // as typed
  int case_sensitive;
  bool utf8;
  bool escapes_shown;
  // Offsets and lengths count the bytes of `text` as stored, so escape bytes inside a match are
  // part of its length: "abc" with a four-byte sequence on each side of the b is {0, 11}.
  Spans spans;          // every match, each start in turn
  // Must be false for a text with line feeds, escape sequences or overstrike: positions_of gives
  // each byte or character a position of its own, which is not how such a text appears in a row.
  bool row = true;      // the text is one row as it shows, its positions its bytes or characters
};

// Every match of `m` in `text`, from each match's first character on to the
// next (a pattern's: from its end, or its first character when empty).
Spans all_matches(const Matcher& m, const std::string& text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  // Asked once for the whole text, so that the search and the step to the next character below
  // treat escapes alike.
  const bool shown = m.searches_as_shown(data, n);
  Spans spans;
  // Stops short of the end of the text, so an empty match there is not collected: "x*" in "ab"
  // gives {0, 0} and {1, 0} but no {2, 0}.
  for (std::size_t from = 0; from < n;) {
    std::size_t taken = 0;
    const std::size_t at = m.first_in_lines(data, n, from, n, shown, &taken, nullptr);
    if (at >= n) break;
    spans.emplace_back(at, taken);
    const std::size_t character = shown_character_bytes(data + at, n - at, m.utf8(), shown);
    // A plain text moves on by one character, so overlapping matches count: "aa" in "aaaa" is
    // found at 0, 1 and 2. A pattern moves past its match: "[0-9]+" in "a12 b345" takes 2 bytes at
    // 1 and goes on from 3, without finding the "2" again. The larger of the two lengths keeps an
    // empty match from being found at the same place forever.
    from = at + (m.is_pattern() ? std::max(taken, character) : character);
  }
  return spans;
}

// The row's positions, and for each byte of the text the position it falls in.
std::vector<Position> positions_of(const std::string& text, bool utf8, std::vector<std::size_t>* position_of_byte) {
  std::vector<Position> positions;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = bytes[i];
    int length = 1;
    if (utf8 && bytes[i] >= 0x80) {
      length = platform::decode_utf8(bytes + i, text.size() - i, &c);
      // A byte that does not decode stands alone, as a position of one byte. The length is thus at
      // least 1 and the loop moves on.
      if (length <= 0) c = bytes[i], length = 1;
    }
    Position p;
    // Tests the byte again rather than the outcome of decoding, so an undecodable byte also
    // becomes a character position, with its own value as the character.
    if (utf8 && bytes[i] >= 0x80) {
      p.kind = Position::character;
      p.ch = c;
    } else {
      p.value = bytes[i];
    }
    // Must come before the push_back, while size() is still the index of the position about to be
    // added. For "b", a two-byte character and "t" in UTF-8 the map becomes 0, 1, 1, 2.
    for (int k = 0; k < length; ++k) position_of_byte->push_back(positions.size());
    positions.push_back(p);
    i += static_cast<std::size_t>(length);
  }
  return positions;
}

// Checks one matcher three ways against the same spans: searching forward, searching for the last
// match, and marking a row. The matcher must have been made with the case's own settings, as
// `c.utf8` decides how the row is split up.
void expect_matches(const Matcher& m, const MatchCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(all_matches(m, c.text), c.spans);
  const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.data());
  const std::size_t n = c.text.size();
  std::size_t taken = 0;
  const std::size_t last = m.last_in_lines(data, n, 0, n, m.searches_as_shown(data, n), &taken);
  if (c.spans.empty()) {
    // The length of the text is the answer for "no match"; `taken` has no expected value then.
    EXPECT_EQ(last, n);
  } else {
    // The last match is the last one a forward walk reaches, whole: for "[0-9]+" in "a12 b345" it
    // is {5, 3}, not the single digit at 7.
    EXPECT_EQ(std::make_pair(last, taken), c.spans.back());
  }
  if (!c.row) return;
  std::vector<std::size_t> position_of_byte;
  const std::vector<Position> positions = positions_of(c.text, c.utf8, &position_of_byte);
  std::vector<bool> expected(positions.size(), false), marked;
  // Turns byte spans into lit positions. Overlapping matches light their union, a character of
  // several bytes is set once for each byte, and an empty match lights nothing.
  for (const auto& [at, bytes] : c.spans)
    for (std::size_t b = at; b < at + bytes; ++b) expected[position_of_byte[b]] = true;
  // `marked` goes in empty, so the comparison also requires one flag for each position, lit or
  // not.
  m.mark_row(positions, &marked, true);
  EXPECT_EQ(marked, expected);
}

// These strings stand above the tables because objects in one source file are initialised in order
// of definition; a table built first would read strings not yet constructed.
const std::string kEAcute = "\xC3\xA9", kCapitalEAcute = "\xC3\x89";
// Four bytes each, which the spans in the tables count.
const std::string kBold = "\x1B[1m", kNormal = "\x1B[0m";

// Offsets can be checked by adding up bytes. Overstruck "bold" is four letters of three bytes,
// hence {0, 12}. In the last entry the second "cat" starts after 4 + 4 + 1 + 4 + 1 = 14 bytes. The
// two line feed entries belong together: '?' may take the feed that ends a line, but the match
// cannot go on into the next line.
const std::vector<MatchCase> kTextCases = {
    {"folds A..Z unless case counts", "a cat, a Cat", "cat", 0, false, true, {{2, 3}, {9, 3}}},
    {"case-sensitive", "a cat, a Cat", "Cat", 1, false, true, {{9, 3}}},
    {"a capital typed matches both cases", "a cat, a Cat", "CAT", 0, false, true, {{2, 3}, {9, 3}}},
    {"'?' is any one byte", "bat bit but", "b?t", 0, false, true, {{0, 3}, {4, 3}, {8, 3}}},
    {"matches overlap", "aaaa", "aa", 1, false, true, {{0, 2}, {1, 2}, {2, 2}}},
    {"only wildcards", "xyz", "??", 0, false, true, {{0, 2}, {1, 2}}},
    {"nothing found", "abc", "abd", 0, false, true, {}},
    {"'?' is any one character in UTF-8 text", "b" + kEAcute + "t bat", "b?t", 0, true, true, {{0, 4}, {5, 3}}},
    {"'?' is one byte of a character in the PC's set", "b" + kEAcute + "t bat", "b?t", 0, false, true, {{5, 3}}},
    {"'?' takes a character's two bytes in the PC's set", "b" + kEAcute + "t", "b??t", 0, false, true, {{0, 4}}},
    {"UTF-8 case folded beyond ASCII", kCapitalEAcute + "cole " + kEAcute + "cole", kEAcute + "cole", 0, true, true,
     {{0, 6}, {7, 6}}},
    {"UTF-8 case kept when it counts", kCapitalEAcute + "cole " + kEAcute + "cole", kEAcute + "cole", 1, true, true,
     {{7, 6}}},
    {"a match lies within one line", "ab\ncd\nab", "b?c", 0, false, true, {}, false},
    {"a line's line feed can be matched", "ab\ncd", "b?", 0, false, true, {{1, 2}}, false},
    {"through an escape sequence", "a" + kBold + "b" + kNormal + "c", "abc", 0, false, true, {{0, 11}}, false},
    {"escapes searched as bytes under --plain", "a" + kBold + "b" + kNormal + "c", "abc", 0, false, false, {}, false},
    {"through overstrike", "b\bbo\bol\bld\bd", "bold", 0, false, true, {{0, 12}}, false},
    {"through escapes in UTF-8 text", kBold + kEAcute + kNormal + "t", "?t", 0, true, true, {{4, 7}}, false},
    {"the lines around escapes searched as they are", "cat\n" + kBold + "x" + kNormal + "\ncat", "cat", 0, false, true,
     {{0, 3}, {14, 3}}, false},
};

TEST(TextMatcher, FindsEveryMatchOfTheTable) {
  // The matcher is a temporary that lives until the call to expect_matches returns.
  for (const MatchCase& c : kTextCases)
    expect_matches(*make_text_matcher(c.pattern, c.case_sensitive, c.utf8, c.escapes_shown), c);
}

// Blocks searched one after the other overlap by the longest match less one byte.
TEST(TextMatcher, TheMostBytesAMatchTakes) {
  // Too small a value would lose a match lying across two blocks. In UTF-8 the expected 12 for
  // "a?c" is three characters at four bytes, the longest a UTF-8 character can be, so blocks would
  // overlap by 11 bytes.
  struct Case {
    std::string pattern;
    bool utf8;
    std::size_t most;
  } cases[] = {{"abc", false, 3}, {"abc", true, 3}, {"a?c", false, 3}, {"a?c", true, 12}, {"", false, 1},
               {kEAcute, true, 4}, {kEAcute, false, 2}};
  for (const Case& c : cases) EXPECT_EQ(make_text_matcher(c.pattern, 0, c.utf8, true)->most_bytes(), c.most) << c.pattern;
}

// Single bytes that differ by 0x20, just as 'A' and 'a' do. Folding that reached beyond A..Z would
// also match the capital at 0, where the table expects just {2, 1}.
const std::string kLatinSmallEAcute = "\xE9", kLatinCapitalEAcute = "\xC9";

// Patterns: matches lie within one line, ^ and $ at each line's ends, case
// folded as the text's character set folds it.
const std::vector<MatchCase> kRegexCases = {
    {"^ at each line's start", "ab ab\nab", "^ab", 1, false, true, {{0, 2}, {6, 2}}, false},
    {"$ at each line's end", "ab ab\nab", "ab$", 1, false, true, {{3, 2}, {6, 2}}, false},
    {"classes", "a12 b345", "[0-9]+", 1, false, true, {{1, 2}, {5, 3}}},
    {"Perl classes", "a12 b345", "\\d{3}", 1, false, true, {{5, 3}}},
    {"alternation", "a dog, a cat", "cat|dog", 1, false, true, {{2, 3}, {9, 3}}},
    {"word boundaries", "cat concat cat.", "\\bcat\\b", 1, false, true, {{0, 3}, {11, 3}}},
    {"(?i) in a case-sensitive search", "a Cat, a cAT", "(?i)cat", 1, false, true, {{2, 3}, {9, 3}}},
    {"case folded unless it counts", "a CAT, a cat", "Cat", 0, false, true, {{2, 3}, {9, 3}}},
    {"case kept when it counts", "a CAT, a Cat", "Cat", 1, false, true, {{9, 3}}},
    {"folded classes in the PC's set", "xABCx abc", "[a-c]+", 0, false, true, {{1, 3}, {6, 3}}},
    {"a negated class folds too", "aAb", "[^a]", 0, false, true, {{2, 1}}},
    {"(?i:...) folds only its group", "ab aB Ab AB", "(?i:a)b", 1, false, true, {{0, 2}, {6, 2}}},
    {"an escaped letter folds", "xAx", "\\x61", 0, false, true, {{1, 1}}},
    {"a quoted letter folds", "A. B AxB", "\\Qa. b\\E", 0, false, true, {{0, 4}}},
    {"the PC's set folds A..Z only", kLatinCapitalEAcute + " " + kLatinSmallEAcute, kLatinSmallEAcute, 0, false, true,
     {{2, 1}}},
    {"(?i) folds A..Z only in the PC's set", kLatinCapitalEAcute + " " + kLatinSmallEAcute, "(?i)" + kLatinSmallEAcute, 1,
     false, true, {{2, 1}}},
    {"UTF-8 case folded beyond ASCII", kCapitalEAcute + "cole " + kEAcute + "cole", kEAcute + "col.", 0, true, true,
     {{0, 6}, {7, 6}}},
    {"UTF-8 case kept when it counts", kCapitalEAcute + "cole " + kEAcute + "cole", kEAcute + "cole", 1, true, true,
     {{7, 6}}},
    {"'.' is one UTF-8 character", "b" + kEAcute + "t", "b.t", 1, true, true, {{0, 4}}},
    {"'.' is one byte in the PC's set", "b" + kEAcute + "t", "b..t", 1, false, true, {{0, 4}}},
    {"an empty match at each character", "ab", "x*", 1, false, true, {{0, 0}, {1, 0}}},
    {"one that cannot match", "ab\nab", "b^a", 1, false, true, {}, false},
    {"no match takes a line feed", "a\nb", "a[^x]b", 1, false, true, {}, false},
    {"not even through \\s or (?s)", "a\nb a b", "(?s)a\\s?.?b", 1, false, true, {{4, 3}}, false},
    {"the literal a match needs, on the lines that hold it", "a Needle-42\nneedle-\nx needle-7", "needle-[0-9]+", 0,
     false, true, {{2, 9}, {22, 8}}, false},
    {"a case-sensitive literal in its own case", "needle-1 Needle-22 NEEDLE-3", "Ne+dle-[0-9]+", 1, false, true,
     {{9, 9}}},
    {"through an escape sequence", "a" + kBold + "b" + kNormal + "c", "a.c", 0, false, true, {{0, 11}}, false},
};

// One entry worked through: for "needle-[0-9]+" the first line takes 12 bytes with its feed and
// the second 8, so the last match is at 20 + 2 = 22. The middle line holds the literal but has no
// digit, and may not borrow one from the next line.
TEST(RegexMatcher, FindsEveryMatchOfTheTable) {
  for (const MatchCase& c : kRegexCases) {
    std::string error;
    const MatcherRef m = make_regex_matcher(c.pattern, c.case_sensitive, c.utf8, c.escapes_shown, &error);
    // Has to be an ASSERT, as the next line dereferences the matcher. A pattern that fails to
    // compile therefore ends the test, and the entries after it are not tried.
    ASSERT_NE(m, nullptr) << c.name << ": " << error;
    expect_matches(*m, c);
  }
}

// A match found from inside a line knows what comes before it.
TEST(RegexMatcher, ASearchFromInsideALineSeesTheBytesBeforeIt) {
  // An 'a' stands at 1, where the first search begins, but not at the start of the line. The one
  // "cat" is at 7, after an 'n', so it has no word boundary before it. Both searches must answer
  // with the text's length.
  const std::string text = "aaa concat";
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t taken = 0;
  EXPECT_EQ(make_regex_matcher("^a", 1, false, true, nullptr)->first_from(data, text.size(), 1, text.size(), &taken),
            text.size());
  EXPECT_EQ(make_regex_matcher("\\bcat", 1, false, true, nullptr)->first_from(data, text.size(), 4, text.size(), &taken),
            text.size());
}

// The reasons are compared word for word, so a change in the engine's wording fails this test even
// if the patterns are still refused.
TEST(RegexMatcher, APatternThatIsNoneGivesTheEnginesReason) {
  struct Case {
    const char* pattern;
    const char* reason;
  } cases[] = {{"(abc", "missing ): (abc"}, {"a[b", "missing ]: [b"}, {"x**", "bad repetition operator: **"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(make_regex_matcher(c.pattern, 0, true, true, &error), nullptr) << c.pattern;
    EXPECT_EQ(error, c.reason);
  }
}

// Lines without a match: each whole line that holds none, its line feed left out.
TEST(InverseMatcher, MatchesTheLinesWithoutAMatch) {
  // In the first text "dog" starts at 4, the empty line is at 16 and "bird" at 17; "Catfish" is
  // left out because case is folded. In the second, "ocean" counts as a line without a match,
  // since its 'c' is not at the start.
  struct Case {
    const char* name;
    MatcherRef inner;
    std::string text;
    Spans spans;
  } cases[] = {
      {"a text", make_text_matcher("cat", 0, false, true), "cat\ndog\nCatfish\n\nbird", {{4, 3}, {16, 0}, {17, 4}}},
      {"a pattern", make_regex_matcher("^c", 1, false, true, nullptr), "cat\ndog\nocean", {{4, 3}, {8, 5}}},
      {"every line when there is none", nullptr, "a\nb", {{0, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MatcherRef m = make_inverse_matcher(c.inner, false);
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.data());
    const std::size_t n = c.text.size();
    Spans spans;
    // The extra 1 steps over the line feed, which is not part of the match. Without it the empty
    // line at 16, which takes 0 bytes, would be found again and again.
    for (std::size_t from = 0, taken = 0, at; (at = m->first_in_lines(data, n, from, n, false, &taken, nullptr)) < n;
         from = at + taken + 1)
      spans.emplace_back(at, taken);
    EXPECT_EQ(spans, c.spans);
  }
}

}  // namespace
