// The program frame: start-up and the command line, the command loop with the
// key bindings and the status line, quit, and the status notes.
#pragma once

#include <cstdint>
#include <string>

// Status note codes beyond the bookmark keys '0'..'9', ':', ';', '<'.
inline constexpr int kNoteNullBookmark = 0;  // "null bkmark"
inline constexpr int kNoteNone = 1;          // nothing pending; posting it cancels a note
inline constexpr int kNoteColour = 2;        // "color: %d "
inline constexpr int kNoteNormal = 3;        // the transforms' notes
inline constexpr int kNoteRot13 = 4;
inline constexpr int kNoteEsperanto = 5;
inline constexpr int kNoteEndOfFile = ':';
inline constexpr int kNoteTopOfFile = ';';
inline constexpr int kNotePrevious = '<';

// Runs the program on its arguments; ends the process, never returns.
[[noreturn]] void kel_main(int argc, char** argv);

// Makes `code` the pending status note, replacing any pending one.
void post_note(int code);
// Shows the pending note at column 60 of row 25 and clears it.
void show_note();

// Gives the index of the file argument (0 when every argument was a switch)
// and sets *convert when -f was given; applies -g, -t and -c.
int parse_switches(int argc, char** argv, bool* convert);
// Opens view_file from `name`, trying the extension list; gives the path that
// opened, or "" after writing the not-found message.
std::string open_viewed_file(const std::string& name);
// The text the status line shows for `path`, at most `limit` characters
// unless shortened around its first and last '/'.
std::string abbreviate_name(const std::string& path, int limit);
// Lower-cases A..Z in place, up to the terminator (at most 129 characters).
void to_lower_in_place(char* text);
// Counts the carriage returns in the file's first 8192 bytes into cr_count.
int count_carriage_returns();
// Gives the size of view_file, leaving its position where it was.
std::int64_t measure_file();
// Takes the screen and paints the first 24 lines.
void show_first_screen();

// One turn of the command loop; always gives 1.
int command_turn(const std::string& name);
// Draws row 25 (with `name` at column 1 unless null) and gives the key read, lower-cased.
int status_line_and_key(const std::string* name);
// Reads the scan code of an extended key and runs its command.
void dispatch_extended_key();

// Ends the viewer with `status`; `restore` puts back the screen from before
// start-up. Returns only when the bookmark question is answered with ESC.
void quit_viewer(int status, bool restore);
// The Caps Lock flag of the PC keyboard: a terminal cannot reach it, so it reads clear.
int keyboard_flag_test(int mask);
void keyboard_flag_clear(int mask);
