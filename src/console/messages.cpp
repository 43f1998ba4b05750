// Colour schemes, waits on the tick clock and timed messages on row 25.
#include <cstdio>

#include "console/console.h"
#include "core/state.h"
#include "platform/clock.h"
#include "platform/screen.h"

using namespace platform;

namespace {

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
  double target = t0 / kNominalTicksPerSecond + seconds;
  std::int64_t t = read_ticks();
  while (target > t / kNominalTicksPerSecond) {
    sleep_until_tick(t + 1);  // sleep through the tick in progress, then look again
    t = read_ticks();
  }
}

void timed_message(const char* text, double seconds) {
  move_cursor(1, 25);
  set_background(kBlack);
  set_text_colour(kRed);
  put_format("%-22.21s", text);
  wait_seconds(seconds);
}
