// The glyphs of code page 437 as Unicode: every byte of a file or a key is
// shown as the character the PC's display adapter drew for it, control bytes
// included, so that none of them ever reaches the terminal as a control code.
#include "platform/glyphs.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace platform {
namespace {

// Byte 0x00 and byte 0xFF (a non-breaking space on the PC) are shown as plain
// blanks; 0x01..0x1F and 0x7F are the PC's pictographs.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00:   ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10: ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18: ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20:   ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28: ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30: 0 1 2 3 4 5 6 7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38: 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40: @ A B C D E F G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48: H I J K L M N O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50: P Q R S T U V W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58: X Y Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60: ` a b c d e f g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68: h i j k l m n o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70: p q r s t u v w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78: x y z { | } ~ ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80: Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88: ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98: ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8: ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8: ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0: └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8: ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8: ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0: α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8: Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8: ° ∙ · √ ⁿ ² ■  
};

}  // namespace

char32_t cp437_glyph(std::uint8_t ch) { return kCp437[ch]; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int decode_utf8(const std::uint8_t* p, std::size_t n, char32_t* c) {
  if (n == 0) return -1;
  const std::uint8_t b = p[0];
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  int length;
  char32_t value, least;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, value = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, value = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, value = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= n) return -1;
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as
    // the second byte tells, so that a cut sequence is not taken for valid.
    if (i == 1) {
      if (length == 3 && ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))) return 0;
      if (length == 4 && ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))) return 0;
    }
  }
  if (value < least) return 0;
  *c = value;
  return length;
}

bool valid_utf8(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes a step, the usual case.
    std::uint64_t word;
    while (i + sizeof word <= n) {
      std::memcpy(&word, p + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += sizeof word;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    const int length = decode_utf8(p + i, n - i, &c);
    if (length < 0) return true;  // cut by the end
    if (length == 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

std::size_t utf8_cut_tail(const std::uint8_t* p, std::size_t n) {
  constexpr std::size_t kLongestCut = 3;
  for (std::size_t k = 1; k <= std::min(n, kLongestCut); ++k) {
    if ((p[n - k] & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    char32_t c;
    return decode_utf8(p + n - k, k, &c) < 0 ? k : 0;
  }
  return 0;
}

std::string printable_text(std::string_view text, bool keep_line_ends) {
  constexpr char kShownInstead = '?';
  constexpr char32_t kDelete = 0x7F, kLastC1 = 0x9F;
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    char32_t c = 0;
    const int length = decode_utf8(p + i, n - i, &c);
    if (length <= 0) {  // a byte of no valid sequence, or a sequence cut by the end
      out.push_back(kShownInstead);
      ++i;
      continue;
    }
    const bool line_end = c == '\n' || c == '\r';
    if ((c < 0x20 && !(keep_line_ends && line_end)) || (c >= kDelete && c <= kLastC1) || disguises_text(c))
      out.push_back(kShownInstead);
    else
      out.append(text.substr(i, static_cast<std::size_t>(length)));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

namespace {

// Whether LC_ALL, LC_CTYPE or LANG, in that order, names a UTF-8 locale.
bool environment_names_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

// Widths and case come from the C library's tables for a UTF-8 locale: the
// user's when it is one, else C.UTF-8.
void use_utf8_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  locale_is_utf8();  // noted before the setting changes
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  if (now != nullptr && (std::strstr(now, "UTF-8") || std::strstr(now, "utf8"))) return;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* user = std::setlocale(LC_CTYPE, nullptr);
    if (user != nullptr && (std::strstr(user, "UTF-8") || std::strstr(user, "utf8"))) return;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

namespace {

int locale_utf8 = -1;  // -1 not yet read, else whether the locale is UTF-8

}  // namespace

bool locale_is_utf8() {
  if (locale_utf8 < 0) locale_utf8 = environment_names_utf8() ? 1 : 0;
  return locale_utf8 == 1;
}

void forget_locale() { locale_utf8 = -1; }

bool disguises_text(char32_t c) {
  constexpr char32_t kArabicLetterMark = 0x061C, kZeroWidthSpace = 0x200B, kLeftToRightMark = 0x200E,
                     kRightToLeftMark = 0x200F, kFirstEmbedding = 0x202A, kLastOverride = 0x202E,
                     kWordJoiner = 0x2060, kFirstIsolate = 0x2066, kLastIsolate = 0x2069,
                     kByteOrderMark = 0xFEFF;
  return c == kArabicLetterMark || c == kZeroWidthSpace || c == kLeftToRightMark || c == kRightToLeftMark ||
         (c >= kFirstEmbedding && c <= kLastOverride) || c == kWordJoiner ||
         (c >= kFirstIsolate && c <= kLastIsolate) || c == kByteOrderMark;
}

int char_width(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return 1;
  if (disguises_text(c)) return 1;
  use_utf8_tables();
  return ::wcwidth(static_cast<wchar_t>(c));
}

char32_t fold_case(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  use_utf8_tables();
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

}  // namespace platform
