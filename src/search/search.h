// Find: looks for a text, with '?' standing for any one byte, from the
// reading position to the end of the file, and shows the first line that
// holds it with the match highlighted.
#pragma once

#include <cstddef>
#include <cstdint>

// Scan results besides a column.
inline constexpr int kFindStopped = 0;
inline constexpr int kFindNotFound = -1;

// The Find command; case_sensitive 1 compares bytes as they are, 0 folds A..Z.
void find_text(int case_sensitive);
// Looks for search_text from the reading position with the Find prompt
// open, and shows the line that holds it as Find does; when there is none,
// says so and goes back to bookmark '<'.
void find_search_text(int case_sensitive);
// Looks for search_text, not case-sensitive, from the top of the file, with
// the current position as bookmark '<' (the start-up's +/text).
void find_from_top();
// Searches from the reading position for `pattern` (length `length`, already
// lower-cased when not case-sensitive). Gives the 1-based column of the match
// in its line (the reading position then follows that line and `pattern`
// holds the matched bytes), kFindStopped when a key stopped it, or
// kFindNotFound.
int find_scan(char* pattern, std::size_t length, int case_sensitive);
// Gives the offset of the first match in block[0..n) among the starts whose
// candidate lies wholly in the block (at most n - length), or n when none.
std::size_t first_match(const std::uint8_t* block, std::size_t n, const char* pattern,
                        std::size_t length, int case_sensitive);
// Gives the 1-based column, tabs expanded, of the first match in `line`
// (`length` bytes, its line feed included), or 1 when none fits.
int match_column(const char* line, std::size_t length, const char* pattern,
                 std::size_t pattern_length, int case_sensitive);
// Draws `text` at the cursor with a small block running along it.
void flash_match(const char* text, int colour, int background);
