// The 256 glyphs of code page 437 as Unicode code points, so that no byte of a
// file ever reaches the terminal as a control code.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character that shows CP437 byte `ch` (0x00 and 0xFF as a blank).
char32_t cp437_glyph(std::uint8_t ch);
// Appends the UTF-8 form of `c` (a character of the Basic Multilingual Plane).
void append_utf8(std::string& out, char32_t c);

}  // namespace platform
