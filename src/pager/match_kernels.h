// The searches a text matcher is built from: a block searched for bytes, the
// same search in time linear in the block, and the search for characters in
// UTF-8 text; and the rewriting of a pattern that the regex matcher makes.
// Only the matchers and the tests of these searches use them; every other
// part of kel asks a Matcher (pager/matcher.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Gives the offset of the first match in block[0..n) among the starts whose
// candidate lies wholly in the block (at most n - length), or n when none;
// `pattern` is already lower-cased when not case-sensitive.
std::size_t first_match(const std::uint8_t* block, std::size_t n, const char* pattern,
                        std::size_t length, int case_sensitive);
// The same search as first_match in time linear in n whatever the pattern
// and the text (a bit-parallel match, patterns of up to 128 bytes); the
// search that first_match hands a block to when candidates come too thick.
std::size_t find_bit_parallel(const std::uint8_t* text, std::size_t n, const char* pattern, std::size_t length,
                              int case_sensitive);

// A pattern as characters, for text shown as UTF-8.
struct CharPattern {
  std::vector<char32_t> chars;          // the characters, folded unless case-sensitive; '?' any
  bool case_sensitive = false;
  std::string anchor;                   // the longest run of bytes that every match holds
  std::size_t anchor_chars_before = 0;  // the pattern's characters before that run
};
// Whether a pattern must be matched as characters in UTF-8 text (it has a
// '?' or a byte beyond ASCII); an ASCII pattern is matched as bytes.
bool needs_character_matching(const char* pattern, std::size_t length);
// The characters of `pattern` (ASCII already lower-cased when not case-sensitive).
CharPattern make_char_pattern(const char* pattern, std::size_t length, int case_sensitive);
// The most bytes a match can take.
std::size_t max_match_bytes(const CharPattern& pattern);
// Gives the offset of the first match in block[0..n) that starts at most at
// `last_start`, with its length in bytes in *taken, or n when none.
std::size_t first_char_match(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                             const CharPattern& pattern, std::size_t* taken);

// An RE2 pattern rewritten so that, in text read as Latin-1, only A..Z and
// a..z fold where case folds (`fold` at its start, then as its (?i) flags
// say): each such letter becomes a class of both its cases, and the flag i
// goes. A pattern that is none comes out as one still.
std::string ascii_folded(const std::string& pattern, bool fold);
