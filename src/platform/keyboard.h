// The PC keyboard as the viewer sees it: a key read that gives an extended key
// as 0 and then its scan code, a push-back of one code, and a test for a
// waiting key that does not block. Each of them first shows the screen.
#pragma once

#include <cstdint>

namespace platform {

// Gives the next key code, waiting for one; an extended key gives 0 and the
// next call its scan code.
int read_key();
// Gives the next key code like read_key and echoes it at the cursor through
// standard output when it is a printable character.
int read_key_echo();
// Makes the next read_key give `code`.
void push_back_key(int code);
// Gives true when a key is waiting to be read.
bool key_waiting();
// Gives true when a key is waiting, without showing the screen first: for
// leaving out what would be shown only to be replaced at once.
bool key_typed_ahead();
class FileWatch;

// Gives true as soon as a key is waiting to be read, false once the tick
// count reaches `tick` without one (or earlier, when the terminal's size
// changes or the file that `watch` watches changes); the screen is shown first.
bool key_arrives_by(std::int64_t tick, const FileWatch* watch = nullptr);
// Forgets any pending codes (for tests).
void reset_keyboard();
// Shows the screen model on the device when it has changed since last shown.
// In screen mode a change of the terminal's size is taken first: the resize
// handler lays the screen out again and redraws it.
void present_screen();

// Ctrl+Z, as the raw terminal sends it. In screen mode it never reaches a
// reader of keys: it suspends the program (the terminal in its normal state
// until the program runs again), and then the screen is shown anew at the
// terminal's size, whatever was open on it.
inline constexpr int kSuspendCode = 26;
// With `on`, the program asks the terminal for mouse wheel reports (given as
// Down and Up keys) instead of its alternate scroll mode; before the screen is taken.
void set_wheel_reports(bool on);

// What the program does when the terminal's size changes (none at first).
using ResizeHandler = void (*)();
void set_resize_handler(ResizeHandler handler);
// What the program does when a wait for a key is woken without a key: the
// terminal's size changed, or standard input grew or ended (none at first).
using WakeHandler = void (*)();
void set_wake_handler(WakeHandler handler);
// The terminal's size; a terminal that reports none (0 x 0) is taken as 80x25,
// one larger than the largest screen model as that size (its top left part).
void terminal_size(int* rows, int* columns);
// Waits for a key or a change of the terminal's size, without taking the
// resize: gives the key code (an extended key as 0, the scan code next), or
// -1 when the size changed.
int read_key_or_resize();

}  // namespace platform
