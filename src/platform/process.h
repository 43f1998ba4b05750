// Ending the process: the one call through which the program stops.
#pragma once

#include <string>
#include <vector>

#include "platform/device.h"

namespace platform {

// What a headless run throws where the program would end (tests catch it).
struct ProcessExit {
  int status;
  ExitScreen how;
};

// Ends the process with `status`; in screen mode the screen is left as `how` says.
[[noreturn]] void end_process(int status, ExitScreen how = ExitScreen::keep_text);

// Runs this same program with `argv` (argv[0] its name) through the device
// and waits for it; gives its exit status, or -1 when it could not start.
int run_self(const std::vector<std::string>& argv);
// Runs `program` (a path, not looked up, no shell) with `argv` and waits for
// it; gives its exit status (128 + the signal when a signal ended it), or -1
// when it could not be started.
int run_and_wait(const std::string& program, const std::vector<std::string>& argv);

// Runs `argv[0]`, looked up in PATH, with `argv` and waits for it, as
// run_and_wait does.
int run_found_and_wait(const std::vector<std::string>& argv);
// The device's run_outside: a program that takes the terminal for a while.
int run_outside(const std::vector<std::string>& argv);

}  // namespace platform
