// The text's own attributes: ANSI SGR sequences (ESC [ ... m), as grep,
// git and compilers write them, and nroff's overstrike (c BS c bold, _ BS c
// underline), as man pages hold them. Nothing here writes to the terminal:
// a sequence only changes the style of the cells that follow it.
#include <algorithm>
#include <string>
#include <vector>

#include "pager/pager.h"
#include "platform/glyphs.h"

using platform::TextStyle;

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBackspace = '\b';
constexpr int kMostParameters = 32;   // a sequence of at most 64 bytes has fewer
constexpr int kMostSubParameters = 6; // 38:2:space:r:g:b
constexpr int kLargestNumber = 9999;  // numbers are cut there, so that none overflows

// The levels of the 6x6x6 cube of the 256 colours (16..231), and the grey
// ramp after it (232..255: 8, 18, ..., 238).
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int kCubeStart = 16, kGreyStart = 232, kGreys = 24;

int nearest_level(int value) {
  int best = 0;
  for (int k = 1; k < 6; ++k)
    if (std::abs(kCubeLevels[k] - value) < std::abs(kCubeLevels[best] - value)) best = k;
  return best;
}

int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The colour of the 256 nearest to the 24-bit colour r, g, b.
std::uint8_t nearest_of_256(int r, int g, int b) {
  const int lr = nearest_level(r), lg = nearest_level(g), lb = nearest_level(b);
  const int cube = kCubeStart + 36 * lr + 6 * lg + lb;
  const int cube_distance = distance(r, g, b, kCubeLevels[lr], kCubeLevels[lg], kCubeLevels[lb]);
  const int step = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, kGreys - 1);
  const int grey = 8 + 10 * step;
  const int grey_distance = distance(r, g, b, grey, grey, grey);
  return static_cast<std::uint8_t>(grey_distance < cube_distance ? kGreyStart + step : cube);
}

struct Parameter {
  int values[kMostSubParameters] = {};
  int count = 1;  // 1, or more when it has sub-parameters (':')
};

// A colour given after 38 or 48 as `values` (5;n or 2;r;g;b): gives how
// many values it takes, 0 when they do not make a colour.
int colour_from(const int* values, int count, std::uint8_t* colour) {
  if (count >= 2 && values[0] == 5) {
    if (values[1] > 255) return 0;
    *colour = static_cast<std::uint8_t>(values[1]);
    return 2;
  }
  if (count >= 4 && values[0] == 2) {
    if (values[1] > 255 || values[2] > 255 || values[3] > 255) return 0;
    *colour = nearest_of_256(values[1], values[2], values[3]);
    return 4;
  }
  return 0;
}

void set_colour(TextStyle* style, bool background, std::uint8_t colour) {
  if (background) {
    style->back = colour;
    style->flags |= platform::kStyleOwnBackground;
  } else {
    style->text = colour;
    style->flags |= platform::kStyleOwnText;
  }
}

// One glyph without overstrike: a character of UTF-8 text, a combining mark,
// or a byte.
Glyph one_glyph(const std::uint8_t* p, std::size_t n, bool utf8) {
  Glyph g;
  g.c = p[0];
  if (utf8 && p[0] >= 0x80) {
    char32_t c = 0;
    const int length = platform::decode_utf8(p, std::min<std::size_t>(n, 4), &c);
    const int width = length > 0 ? platform::char_width(c) : -1;
    if (length > 0 && width >= 0) {
      g.kind = width == 0 ? Glyph::combining : Glyph::character;
      g.c = c;
      g.length = length;
      g.width = width;
    }
  }
  return g;
}

// Whether a glyph can take part in overstrike: not a control byte.
bool printable(const Glyph& g) {
  return g.kind == Glyph::character || (g.kind == Glyph::byte && g.c >= 0x20 && g.c != 0x7F);
}

}  // namespace

int escape_length(const std::uint8_t* p, std::size_t n) {
  if (n < 3 || p[0] != kEsc || p[1] != '[') return 0;
  const std::size_t most = std::min<std::size_t>(n, kMaxEscapeBytes);
  for (std::size_t k = 2; k < most; ++k) {
    const std::uint8_t c = p[k];
    if ((c >= '0' && c <= '9') || c == ';' || c == ':') continue;
    if (c == 'm') return static_cast<int>(k + 1);
    // Erase to the end of the line, which grep and compilers write after each
    // colour change: on a pager's row it would change nothing.
    if (c == 'K' && (k == 2 || (k == 3 && p[2] == '0'))) return static_cast<int>(k + 1);
    return 0;
  }
  return 0;
}

void apply_escape(const std::uint8_t* p, int length, TextStyle* style) {
  if (length < 3 || p[length - 1] != 'm') return;
  Parameter parameters[kMostParameters];
  int count = 1;
  for (int k = 2; k < length - 1; ++k) {
    Parameter& now = parameters[count - 1];
    if (p[k] == ';') {
      if (count == kMostParameters) break;
      ++count;
    } else if (p[k] == ':') {
      if (now.count < kMostSubParameters) ++now.count;
    } else {
      int& value = now.values[now.count - 1];
      value = std::min(value * 10 + (p[k] - '0'), kLargestNumber);
    }
  }
  using namespace platform;
  for (int k = 0; k < count; ++k) {
    const Parameter& parameter = parameters[k];
    const int code = parameter.values[0];
    if (parameter.count > 1) {  // 38:5:n, 38:2:[space:]r:g:b, 4:n
      std::uint8_t colour;
      if (code == 38 || code == 48) {
        const int* values = parameter.values + 1;
        int left = parameter.count - 1;
        if (left == 5 && values[0] == 2) {  // a colour space before r:g:b
          const int rgb[4] = {2, values[2], values[3], values[4]};
          if (colour_from(rgb, 4, &colour) > 0) set_colour(style, code == 48, colour);
        } else if (colour_from(values, left, &colour) > 0) {
          set_colour(style, code == 48, colour);
        }
      } else if (code == 4) {
        if (parameter.values[1] == 0) style->flags &= ~kStyleUnderline;
        else style->flags |= kStyleUnderline;
      }
      continue;
    }
    switch (code) {
      case 0: *style = TextStyle{}; break;
      case 1: style->flags |= kStyleBold; break;
      case 2: style->flags |= kStyleDim; break;
      case 3: style->flags |= kStyleItalic; break;
      case 4: style->flags |= kStyleUnderline; break;
      case 5: case 6: style->flags |= kStyleBlink; break;
      case 7: style->flags |= kStyleReverse; break;
      case 22: style->flags &= ~(kStyleBold | kStyleDim); break;
      case 23: style->flags &= ~kStyleItalic; break;
      case 24: style->flags &= ~kStyleUnderline; break;
      case 25: style->flags &= ~kStyleBlink; break;
      case 27: style->flags &= ~kStyleReverse; break;
      case 39: style->flags &= ~kStyleOwnText; break;
      case 49: style->flags &= ~kStyleOwnBackground; break;
      case 38:
      case 48: {
        int values[4];
        int given = 0;
        for (; given < 4 && k + 1 + given < count; ++given) values[given] = parameters[k + 1 + given].values[0];
        std::uint8_t colour;
        const int taken = colour_from(values, given, &colour);
        if (taken == 0) return;  // the rest cannot be told apart from the colour's numbers
        set_colour(style, code == 48, colour);
        k += taken;
        break;
      }
      default:
        if (code >= 30 && code <= 37) set_colour(style, false, static_cast<std::uint8_t>(code - 30));
        else if (code >= 40 && code <= 47) set_colour(style, true, static_cast<std::uint8_t>(code - 40));
        else if (code >= 90 && code <= 97) set_colour(style, false, static_cast<std::uint8_t>(code - 90 + 8));
        else if (code >= 100 && code <= 107) set_colour(style, true, static_cast<std::uint8_t>(code - 100 + 8));
        break;  // others (fonts, frames, ...) change nothing shown
    }
  }
}

Glyph glyph_at(const std::uint8_t* p, std::size_t n, bool utf8, bool overstrike) {
  Glyph g = one_glyph(p, n, utf8);
  if (!overstrike || !printable(g)) return g;
  for (;;) {
    const std::size_t at = static_cast<std::size_t>(g.length);
    if (at + 1 >= n || p[at] != kBackspace) break;
    const Glyph next = one_glyph(p + at + 1, n - at - 1, utf8);
    if (!printable(next)) break;
    if (next.kind == g.kind && next.c == g.c) {
      g.flags |= platform::kStyleBold;
    } else if (g.kind == Glyph::byte && g.c == '_') {
      g.kind = next.kind;
      g.c = next.c;
      g.width = next.width;
      g.flags |= platform::kStyleUnderline;
    } else if (next.kind == Glyph::byte && next.c == '_') {
      g.flags |= platform::kStyleUnderline;
    } else {
      break;
    }
    g.length = static_cast<int>(at) + 1 + next.length;
  }
  return g;
}

void shown_bytes(const std::uint8_t* p, std::size_t n, bool utf8, std::string* out,
                 std::vector<std::uint32_t>* from, std::vector<std::uint32_t>* to) {
  out->clear();
  from->clear();
  to->clear();
  auto shown = [&](std::uint8_t byte, std::size_t start, std::size_t end) {
    out->push_back(static_cast<char>(byte));
    from->push_back(static_cast<std::uint32_t>(start));
    to->push_back(static_cast<std::uint32_t>(end));
  };
  std::string encoded;
  for (std::size_t i = 0; i < n;) {
    if (p[i] == kEsc) {
      const int length = escape_length(p + i, n - i);
      if (length > 0) {
        i += static_cast<std::size_t>(length);
        continue;
      }
    }
    const Glyph g = glyph_at(p + i, n - i, utf8, true);
    const std::size_t end = i + static_cast<std::size_t>(g.length);
    if (g.kind == Glyph::byte) {
      shown(static_cast<std::uint8_t>(g.c), i, end);
    } else {
      encoded.clear();
      platform::append_utf8(encoded, g.c);
      for (char c : encoded) shown(static_cast<std::uint8_t>(c), i, end);
    }
    i = end;
  }
}
