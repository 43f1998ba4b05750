// The PC keyboard as the viewer sees it: a key read that gives an extended key
// as 0 and then its scan code, a push-back of one code, and a test for a
// waiting key that does not block. Each of them first shows the screen.
#pragma once

#include <cstdint>

namespace platform {

// Gives the next key code, waiting for one; an extended key gives 0 and the
// next call its scan code. Before and during the wait a change of the
// terminal's size is laid out again (take_size_change).
int read_key();
// Gives the next key code like read_key and echoes it at the cursor through
// standard output when it is a printable character.
int read_key_echo();
// Makes the next read_key give `code`.
void push_back_key(int code);
// Gives true when a key is waiting to be read. A change of the terminal's
// size meanwhile is only marked: a scan that asks goes on at the size it began.
bool key_waiting();
// Gives true when a key is waiting, without showing the screen first: for
// leaving out what would be shown only to be replaced at once.
bool key_typed_ahead();
class FileWatch;

// Gives true as soon as a key is waiting to be read, false once the tick
// count reaches `tick` without one (or earlier, when the terminal's size
// changes or the file that `watch` watches changes); the screen is shown
// first, laid out again when the size changed: this is a key wait of a loop.
bool key_arrives_by(std::int64_t tick, const FileWatch* watch = nullptr);
// Forgets any pending codes (for tests).
void reset_keyboard();
// Shows the screen model on the device when it has changed since last shown.
// In screen mode a change of the terminal's size is taken from the device
// first: it makes this and the next showing repaint every cell and marks the
// layout stale, nothing more. Whatever is being scanned or drawn goes on; the
// screen is laid out again at the next key wait of a loop.
void present_screen();

// Ctrl+Z, as the raw terminal sends it. In screen mode it never reaches a
// reader of keys: it suspends the program (the terminal in its normal state
// until the program runs again), and then the screen is shown anew at the
// terminal's size, whatever was open on it.
inline constexpr int kSuspendCode = 26;
// With `on`, the program asks the terminal for mouse wheel reports (given as
// Down and Up keys) instead of its alternate scroll mode; before the screen is taken.
void set_wheel_reports(bool on);

// What the program does when the terminal's size has changed: lay the
// screen out again and draw it, the text and then what is open over it
// (none at first). Only take_size_change runs it.
using ResizeHandler = void (*)();
void set_resize_handler(ResizeHandler handler);
// Gives true when the terminal's size has changed since the screen was last
// laid out for it.
bool size_change_pending();
// Runs the resize handler when the terminal's size has changed since the
// screen was last laid out: the key waits of the loops do (read_key when it
// waits, key_arrives_by), and so does a move that is about to make its View
// from the reading position, so that it fits the new size.
void take_size_change();
// A loop's test for a waiting key between its steps (a continuous move, an
// animation): key_waiting, and without a key a change of size is taken up,
// so that the next step is made at the new size.
bool loop_key_waiting();
// What the program does when a wait for a key is woken without a key: the
// terminal's size changed, or standard input grew or ended (none at first).
using WakeHandler = void (*)();
void set_wake_handler(WakeHandler handler);
// The terminal's size; a terminal that reports none (0 x 0) is taken as 80x25,
// one larger than the largest screen model as that size (its top left part).
void terminal_size(int* rows, int* columns);
// Waits for a key or a change of the terminal's size, without running the
// resize handler: gives the key code (an extended key as 0, the scan code
// next), or -1 when the size changed (also when it changed before the call
// and is not yet laid out); the caller lays the screen out.
int read_key_or_resize();

}  // namespace platform
