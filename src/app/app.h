// The top layer: the program's entry and start-up, the command line, the key
// table with the command loop, and quit.
#pragma once

#include <string>

// Runs the program on its arguments; ends the process, never returns.
[[noreturn]] void kel_main(int argc, char** argv);

// Gives the index of the file argument (0 when every argument was a switch)
// and sets *convert when -f was given; applies -g, -t and -c.
int parse_switches(int argc, char** argv, bool* convert);
// Takes the screen and paints the first screenful of lines.
void show_first_screen();

// One turn of the command loop; always gives 1.
int command_turn(const std::string& name);
// Draws the status line (with `name` at column 1 unless null) and gives the
// key read, lower-cased.
int status_line_and_key(const std::string* name);
// Reads the scan code of an extended key and runs its command.
void dispatch_extended_key();

// Ends the viewer with `status`; `restore` puts back the screen from before
// start-up. Returns only when the bookmark question is answered with ESC.
void quit_viewer(int status, bool restore);
// The Caps Lock flag of the PC keyboard: a terminal cannot reach it, so it reads clear.
int keyboard_flag_test(int mask);
void keyboard_flag_clear(int mask);
