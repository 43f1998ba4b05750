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
void present_screen();

}  // namespace platform
