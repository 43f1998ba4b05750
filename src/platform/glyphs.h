// The 256 glyphs of code page 437 as Unicode code points, so that no byte of a
// file ever reaches the terminal as a control code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character that shows CP437 byte `ch` (0x00 and 0xFF as a blank).
char32_t cp437_glyph(std::uint8_t ch);
// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

// Decodes one UTF-8 sequence from the `n` bytes at `p`: gives its length
// (1..4) and sets *c, or 0 when the bytes there are not a valid sequence
// (an overlong form, a surrogate, a value past U+10FFFF, a stray or missing
// continuation byte), and -1 when the bytes end inside a sequence that may
// still be valid.
int decode_utf8(const std::uint8_t* p, std::size_t n, char32_t* c);
// Gives true when `n` bytes at `p` hold no invalid UTF-8; a sequence cut by
// the end does not count as invalid.
bool valid_utf8(const std::uint8_t* p, std::size_t n);
// The bytes at the end of the `n` at `p` that begin a sequence cut by the
// end (one that may still be valid): 0..3.
std::size_t utf8_cut_tail(const std::uint8_t* p, std::size_t n);
// `text` made safe to write to a terminal as a message: each C0 byte, DEL,
// each C1 character (U+0080..U+009F), each character that disguises text
// and each byte that is not part of a valid UTF-8 sequence becomes '?'; the
// rest of valid UTF-8 stays as it is.
// With `keep_line_ends`, CR and LF stay too (they only move the cursor).
std::string printable_text(std::string_view text, bool keep_line_ends = false);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) names UTF-8, as it was
// before the program changed any locale setting.
bool locale_is_utf8();
// Reads the locale's variables again at the next locale_is_utf8 (for tests).
void forget_locale();
// The columns character `c` takes in a UTF-8 terminal: 2 for wide East Asian
// characters and emoji, 1 for most, 0 for a combining mark, -1 for one that
// has no printable form. From the C library's tables, except that a
// character that disguises text (below) takes the one column of the '?' shown for it.
int char_width(char32_t c);
// Whether `c` could make text look other than it is, and so is never sent to
// a terminal: the bidirectional controls (U+202A..U+202E, U+2066..U+2069,
// U+200E, U+200F, U+061C) and the invisible U+200B, U+2060 and U+FEFF. The
// joiners U+200C and U+200D, which emoji and many scripts need, are not.
bool disguises_text(char32_t c);
// The character `c` stands for when case does not matter (its lower case).
char32_t fold_case(char32_t c);

}  // namespace platform
