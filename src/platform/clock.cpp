// The tick clock, read from the device.
#include "platform/clock.h"

#include "platform/device.h"
#include "platform/keyboard.h"

namespace platform {

std::int64_t read_ticks() { return device().now_ticks(); }

void sleep_until_tick(std::int64_t tick) {
  present_screen();
  device().sleep_until_tick(tick);
}

}  // namespace platform
