// Bookmarks kept across runs and picked by hand: the set-bookmark prompt, the
// bookmark file beside the viewed file, and the bookmark window. The slots
// themselves are the pager's (pager.h: bookmark).
#pragma once

#include <string>
#include <vector>

#include "core/keymap.h"

// Asks on the prompt line for a bookmark number and sets that bookmark at
// the current position; any other key cancels.
void set_bookmark();

// The bookmark file of the viewed file `path`: its last component cut at the
// first '.' that does not begin it, with ".kbm" added, in the same directory.
std::string bookmark_file_name(const std::string& path);
// Asks whether to save and, on 'y', writes slots '0'..':' and the file's size
// now to a new bookmark file that takes the place of the old one; a name that
// holds a directory, a FIFO, a device or a file that is not a bookmark file is
// not touched, nor a bookmark file that another viewed file saved to in this
// run. The question names the file when `named` is given. Gives 0 when the
// question was answered with ESC.
int save_bookmarks(const std::string& path, const std::string& named = "");
// Forgets which bookmark files this run saved to (for a new run).
void forget_bookmark_saves();
// What reading the bookmark file found.
enum class BookmarksRead {
  none,       // there is no bookmark file
  not_plain,  // a directory, a FIFO or a device has its name
  foreign,    // a file that is no bookmark file: left alone, the slots empty
  taken,      // the bookmarks were taken from it
  rejected,   // made for a larger viewed file: the slots empty, the file deleted when exactly what kel writes
};
// Reads slots '0'..':' from the bookmark file without moving the view and
// without a word, never waiting on it (only a regular file is opened).
BookmarksRead read_bookmarks(const std::string& path);
// Once the size of a file read while it decompressed is known, checks it
// against the size its bookmark file recorded, as read_bookmarks does.
void check_bookmarks_size();
// Says on the status line what read_bookmarks found, each message cut short
// by a key (which is left to be read).
void say_bookmarks_read(BookmarksRead read);
// Reads the bookmark file and says what it found. Gives 0 when there is no
// bookmark file.
int load_bookmarks(const std::string& path);
// Asks, then empties slots '0'..':'.
void clear_bookmarks();

// The boxed list of bookmarks 0..9 at column x, row y: the pick form sets one
// at the current position, the list form goes to the one whose digit is typed.
void bookmark_window(int x, int y, bool pick);
// The commands of the keys that pick a bookmark (the list window, the
// set-bookmark prompt); any other key closes or cancels.
std::vector<CommandInfo> bookmark_window_commands();
// The bookmark ('0'..'9') that `key` picks by the key map in force, else 0.
int picked_bookmark(platform::Key key);
// Reads a key (both codes of an extended one) and gives the bookmark it picks, else 0.
int read_bookmark_key();
