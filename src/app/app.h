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

// Lays the screen out for the terminal's size (waiting while it is too small)
// and makes the display name fit it.
void take_terminal_size();
// The resize handler: lays the screen out again and draws the text, the
// status line and whatever is open over them anew.
void follow_terminal_size();
// The display name for the status line of the layout in force.
void refresh_display_name();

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
