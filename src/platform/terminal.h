// The real terminal device, on ncursesw: alternate screen, changed cells only,
// CP437 glyphs, 16 colours and blink, raw keys decoded through terminfo.
#pragma once

#include "platform/device.h"

namespace platform {

// Makes the terminal device for this process's standard input and output and
// arranges that the terminal is restored however the process ends.
Device* make_terminal_device();

}  // namespace platform
