// Auxiliary features: text capture to keltmp.txt, the help and information
// screens, and the conversion of a file to CR LF line ends (the -f run).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/keymap.h"

// Switches capture on or off (any non-zero toggle) or only reports (0); gives
// capture_state after the call: 1 on, -1 off.
int capture_switch(int toggle);
// After a command: when a write to the capture file has failed (a full disk),
// says so on the status row and switches capture off; the file keeps every
// line written before.
void capture_check();

// Shows the help screen (0) or the information screen (1) until a key, then
// repaints the text window.
void show_screen(int which);
// The commands of the help pages' keys; any other key closes them.
std::vector<CommandInfo> help_commands();
// Draws the help screen over the text window from its row `first_row`
// (0-based; the screen only, no key is awaited) and leaves the cursor at
// column 1 of the row below it.
void help_screen(int first_row = 0);
// One line of the help's pages of keys: a command's keys (names as a key map
// file writes them) and what it does, or with no keys a heading.
struct HelpKeyLine {
  std::vector<std::string> keys;
  std::string text;
};
// Makes the help's pages of keys from `lines`, after the stored first page
// when `own_keys` (kel's own map in force), before the page of the options;
// given a function, from the lines it gives when the help is first asked for.
void set_help_keys(const std::vector<HelpKeyLine>& lines, bool own_keys);
void set_help_keys(std::function<std::vector<HelpKeyLine>()> lines, bool own_keys);
// The rows of the help screen, pages of help_page_rows() rows.
int help_rows();
// The rows of its first page, which the help of an empty command line shows.
int help_page_rows();
// Draws the information screen: the logo, the version box, date and notices.
void info_screen();
// Runs the banner animation on the last text row until a key is waiting (not read).
void banner_loop();
// Slides `row` left one column per tick until it is blank or a key is waiting.
void row_wipe(int row);

// The switches passed on to the viewer of the converted copy: from the first
// argument on, while an argument begins with "-", each one except those whose
// second character is 'f'. Also sets switch_string to them, each followed by
// one blank.
std::vector<std::string> join_switches(int argc, char** argv);
// The -f run: converts the file `name` to CR LF line ends in kel.out, shows
// the copy in the viewer run with `switches`, then offers to replace the file
// with it. Ends the process.
[[noreturn]] void convert_file(const std::vector<std::string>& switches, const std::string& name);
// Shows what was done and asks twice (three times when the file has other
// hard links, which keep the old text); gives 1 when every answer is "y".
int confirm_replace(const std::string& name);
// Appends `block` of `n` bytes to `out` with every LF that does not follow a
// CR written as CR LF and every other byte as it is; *after_cr says whether
// the byte before the block was a CR, and is left saying it of the block's last.
void convert_block(const unsigned char* block, std::size_t n, bool* after_cr, std::string* out);
