// Putting the terminal back however the process ends or stops: handlers for
// the signals that end it and for the stop signal, exit and terminate hooks,
// and the flag a resize (or a return from a stop) sets.
// A handler only writes bytes prepared beforehand (async-signal-safe).
#pragma once

#include <functional>
#include <string>

struct termios;

namespace platform {

// Installs the signal handlers and the exit and terminate hooks (once).
void install_restore_handlers();
// From now on, an unplanned end writes `bytes` to `fd` and sets the terminal
// modes back to `modes` (when given).
void arm_restore(int fd, const termios* modes, const std::string& bytes);
// While the restore is armed, a stop (SIGTSTP, from the program itself or
// from outside) first restores the terminal; when the process runs again the
// terminal gets back the modes it had and `bytes`, and a resize is noted.
void arm_resume(const std::string& bytes);
// Runs `run` with the terminal in its normal state, as during a stop, and
// then takes the terminal again as after one (a resize noted); gives what
// `run` gives.
int outside_screen(const std::function<int()>& run);
// The terminal is in order again: nothing is left to restore.
void disarm_restore();
// Gives true once after each resize of the terminal (SIGWINCH).
bool take_resize_signal();
// Gives true when a resize has happened that take_resize has not yet given.
bool resize_pending();
// Restores the terminal and ends the process as a hang-up would.
[[noreturn]] void hang_up();

}  // namespace platform
