// Colour schemes, waits on the tick clock and timed messages on the status
// line. A timed message never holds a key: a key ends it and is then read.
#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kMessageCells = 22;  // columns 1..22 of the status line

// Seconds are counted at the nominal 18.2 ticks a second.
constexpr double kNominalTicksPerSecond = 18.2;

}  // namespace

void colour_scheme(int scheme) {
  switch (scheme) {
    case kSchemeReverse:
      set_text_colour(kBlack);
      set_background(kLightGrey);
      break;
    case kSchemeDim:
      set_text_colour(kDarkGrey);
      set_background(kLightGrey);
      break;
    default:
      set_text_colour(viewer.text_colour);
      set_background(kBlack);
  }
}

void wait_seconds(double seconds) {
  std::int64_t t0 = read_ticks();
  double target = static_cast<double>(t0) / kNominalTicksPerSecond + seconds;
  std::int64_t t = read_ticks();
  while (target > static_cast<double>(t) / kNominalTicksPerSecond) {
    sleep_until_tick(t + 1);  // sleep through the tick in progress, then look again
    t = read_ticks();
  }
}

bool wait_seconds_or_key(double seconds) {
  std::int64_t t0 = read_ticks();
  double target = static_cast<double>(t0) / kNominalTicksPerSecond + seconds;
  std::int64_t t = read_ticks();
  while (target > static_cast<double>(t) / kNominalTicksPerSecond) {
    if (key_arrives_by(t + 1)) return true;  // the tick in progress, unless a key comes first
    t = read_ticks();
  }
  return false;
}

bool timed_message(const char* text, double seconds) {
  if (key_typed_ahead()) return true;
  move_cursor(1, layout.status_row);
  set_background(kBlack);
  set_text_colour(kRed);
  // A narrow status line cuts the message instead of folding it.
  const int width = std::min(kMessageCells, layout.columns - 1);
  put_format("%-*.*s", width, std::min(width, kMessageCells - 1), text);
  return wait_seconds_or_key(seconds);
}

bool status_message(const char* text, double seconds) {
  if (key_typed_ahead()) return true;
  move_cursor(1, layout.status_row);
  set_background(kBlack);
  set_text_colour(kRed);
  const bool was_clipping = set_clipping(true);
  put_text(text);
  set_clipping(was_clipping);
  return wait_seconds_or_key(seconds);
}

void put_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size() && bytes[i] != 0;) {
    char32_t c;
    const int length = bytes[i] < 0x80 ? 0 : decode_utf8(bytes + i, text.size() - i, &c);
    const int width = length > 0 ? char_width(c) : -1;
    if (length > 0 && width > 0) {
      put_unicode(c, 0, width);
      i += static_cast<std::size_t>(length);
    } else if (length > 0 && width == 0) {
      i += static_cast<std::size_t>(length);  // a combining mark has no cell of its own
    } else {
      put_char(bytes[i++]);
    }
  }
}
