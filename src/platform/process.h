// Ending the process: the one call through which the program stops.
#pragma once

#include "platform/device.h"

namespace platform {

// What a headless run throws where the program would end (tests catch it).
struct ProcessExit {
  int status;
  ExitScreen how;
};

// Ends the process with `status`; in screen mode the screen is left as `how` says.
[[noreturn]] void end_process(int status, ExitScreen how = ExitScreen::keep_text);

}  // namespace platform
