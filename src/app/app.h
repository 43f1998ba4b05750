// The top layer: the program's entry and start-up, the command line, the key
// table with the command loop, and quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "core/positions.h"
#include "core/keymap.h"
#include "platform/device.h"

// Runs the program on its arguments; ends the process, never returns.
[[noreturn]] void kel_main(int argc, char** argv);

// What the command line asks for. The switches -g, -t and -c (and --plain)
// go straight into the viewer's state, in the order given.
struct StartOptions {
  bool convert = false;             // -f
  bool help = false;                // --help
  bool version = false;             // --version
  bool quit_if_one_screen = false;  // -F, --quit-if-one-screen
  std::int64_t start_line = 0;      // +N (0: none)
  std::string find_text;            // +/text ("": none)
  std::string file;                 // the file argument as typed ("" for none)
  int file_index = 0;               // its index in the arguments (1 for the first), 0 for none
  std::vector<std::string> files;   // every file argument in order, the first one's included ("-": standard input)
  bool standard_input = false;      // view standard input ('-', or no file while it holds text)
  int encoding = -1;                // --encoding=: 1 UTF-8, 0 the PC's character set, -1 as the file and locale say
  bool no_history = false;          // --no-history: no history file read or written
  bool no_remember = false;         // --no-remember: no positions file read or written
  std::string error;                // an unknown long option, said in one line; "" when none
  bool only_less_switches = true;   // no argument but less's switches (none at all included)
  bool cut_lines = false;           // less's -S: lines cut, whatever the key map
  std::string keys;                 // --keys=: a key map file, or "less" ("" : the user's file)
  bool check_keys = false;          // --check: say every error of the key map file and end
  bool list_commands = false;       // --list-commands
};
// Reads the default options (the KEL variable's words, always options) and
// then the arguments (without the program's name). `input_viewable`:
// standard input holds text (a pipe, a FIFO, a socket or a regular file).
StartOptions parse_command_line(const std::vector<std::string>& defaults, const std::vector<std::string>& args,
                                bool input_viewable);
// The words of the KEL variable (null: none).
std::vector<std::string> split_defaults(const char* defaults);
// The usage summary that --help prints, one line for every option.
std::string usage_text();
// Where each file opens: line +N, else the first match of +/text, else the
// file's bookmark 0, else its top.
struct StartPlace {
  std::int64_t line = 0;  // +N (0: none)
  std::string find_text;  // +/text ("": none)
};
// What is still to be said about a file shown for the first time.
struct StartNotes {
  std::optional<BookmarksRead> bookmarks;  // what its bookmark file held (none for standard input)
  bool not_found = false;                  // +/text is nowhere in it
};
// Shows the viewed file for the first time: reads its bookmark file, goes to
// `place` and draws that screen, the first one drawn. The top-of-file slot is
// where the file's first screen ends, and after +N or +/text the way back
// ('-') goes there. A key typed meanwhile stops no scan and is left for the
// command loop; one that cuts short a wait for more of standard input is dropped.
StartNotes show_file_first(const StartPlace& place);
// Says what `notes` hold: the whole status line, with the messages about
// bare line feeds and the bookmark file over its left end, then that +/text
// was not found. A key ends them all at once and is left for the command loop.
void say_start_notes(const StartNotes& notes);
// Keeps the viewed file's position for the positions file (written at
// quit), when it is a named regular file and the run keeps positions.
void remember_position();
// Whether the viewed file has a kept position to open at (the same file,
// no shorter, and not at its top); *place gets it.
bool kept_place(KeptPosition* place);
// Shows the viewed file at `place`, with the note "back at line N".
void reopen_at(const KeptPosition& place);
// For -F: when the whole text takes at most the text rows of the terminal,
// each line as many rows as the terminal folds it into, prints it, each line
// whole, and ends; else gives back with the reading position at the top.
void print_if_one_screen();

// Opens every file the command line names (standard input for '-', once),
// keeping those that open, and makes the first the viewed file; when none
// opens, says why for the first name and ends. When standard output is not a
// terminal, copies them all there in order instead and ends.
void open_named_files(const StartOptions& options);
// The files that opened.
int open_file_count();
// Says on the status line, one after the other, which names did not open.
void report_skipped_files();
// The viewed file's place among several, " (2/3)"; "" for a single file.
std::string file_place();
// After ':', the next key: n the next file, p the previous one, 1..9 the
// n-th; any other key does nothing.
void file_command();
// Asks, for each file whose bookmarks changed, whether to save them (naming
// the file when there are several); gives false when a question was answered
// with ESC.
bool ask_to_save_bookmarks();

// Lays the screen out for the terminal's size (waiting while it is too small)
// and makes the display name fit it.
void take_terminal_size();
// The resize handler, run when a key wait finds the layout stale: lays the
// screen out again and draws the text, the status line and then whatever is
// open over them anew, each overlay from its own state.
void follow_terminal_size();
// The display name for the status line of the layout in force.
void refresh_display_name();

// One turn of the command loop; always gives 1.
int command_turn(const std::string& name);
// Measures the file again, draws the status line (with `name` at column 1
// unless null) and gives the key read.
int status_line_and_key(const std::string* name);
// The name the status line shows while the command loop waits for a key,
// or null while it does not wait.
const std::string* status_wait_name();
// Reads the scan code of an extended key and runs its command.
void dispatch_extended_key();

// The commands of the viewing mode.
std::vector<CommandInfo> view_commands();
// Runs `key`'s command of the viewing mode; a digit bound to "count" adds
// to the count that the next command takes.
void view_key(platform::Key key);
// Runs the viewing mode's command `name` (none: nothing), with the count typed.
void run_view_command(std::string_view name);
// Forgets the count typed and the less profile's switches (for tests).
void reset_view_commands();
// The commands of the key after ':'.
std::vector<CommandInfo> file_commands();
// The commands of every mode's table.
std::vector<CommandInfo> commands_of(KeyMode mode);
// Whether `command` is one of `mode`'s.
bool known_command(KeyMode mode, std::string_view command);
// Prints every mode's commands with their descriptions and ends.
[[noreturn]] void list_commands_and_end();
// Puts in force the key map that the options ask for: the less profile for
// --keys=less, else the file --keys names or the user's key map file over
// kel's own keys. With --check, says every error of the file on standard
// error and ends, with status 1 when there was one.
void take_key_map(const StartOptions& options);
// Whether the map in force started from the less profile.
bool less_profile_in_force();
// Says the first error of the key map file on the status line, if any.
void report_key_map_problem();
// The less profile's v: opens the viewed file in $VISUAL or $EDITOR at the
// line on the top row, and measures it again after.
void edit_file();

// Ends the viewer with `status`; `restore` puts back the screen from before
// start-up. Returns only when the bookmark question is answered with ESC.
void quit_viewer(int status, bool restore);
// The Caps Lock flag of the PC keyboard: a terminal cannot reach it, so it reads clear.
int keyboard_flag_test(int mask);
void keyboard_flag_clear(int mask);
