// The PC keyboard as the viewer sees it: a key read that gives an extended key
// as 0 and then its scan code, a push-back of one code, and a test for a
// waiting key that does not block. Each of them first shows the screen.
#pragma once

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
// Forgets any pending codes (for tests).
void reset_keyboard();
// Shows the screen model on the device when it has changed since last shown.
// In screen mode a change of the terminal's size is taken first: the resize
// handler lays the screen out again and redraws it.
void present_screen();

// What the program does when the terminal's size changes (none at first).
using ResizeHandler = void (*)();
void set_resize_handler(ResizeHandler handler);
// The terminal's size; a terminal that reports none (0 x 0) is taken as 80x25,
// one larger than the largest screen model as that size (its top left part).
void terminal_size(int* rows, int* columns);
// Waits for a key or a change of the terminal's size, without taking the
// resize: gives the key code (an extended key as 0, the scan code next), or
// -1 when the size changed.
int read_key_or_resize();

}  // namespace platform
