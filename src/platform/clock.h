// The PC's tick clock: ticks since program start at 1193182/65536 per second.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Ticks since the program started.
std::int64_t read_ticks();
// Sleeps until the tick count reaches `tick`; the screen is shown first.
void sleep_until_tick(std::int64_t tick);

}  // namespace platform
