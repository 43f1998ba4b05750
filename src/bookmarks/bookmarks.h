// Bookmarks kept across runs and picked by hand: the set-bookmark prompt, the
// bookmark file beside the viewed file, and the bookmark window. The slots
// themselves are the pager's (pager.h: bookmark).
#pragma once

#include <string>

// Asks on the prompt line for a bookmark number and sets that bookmark at
// the current position; any other key cancels.
void set_bookmark();

// The bookmark file of the viewed file `path`: its last component cut at the
// first '.' that does not begin it, with ".kbm" added, in the same directory.
std::string bookmark_file_name(const std::string& path);
// Asks whether to save and, on 'y', writes slots '0'..':' and the file's size
// to the bookmark file; gives 0 when the question was answered with ESC.
int save_bookmarks(const std::string& path);
// Reads slots '0'..':' from the bookmark file without moving the view; a file
// made for another size of the viewed file is rejected. Gives 0 when there is
// no bookmark file.
int load_bookmarks(const std::string& path);
// Asks, then empties slots '0'..':'.
void clear_bookmarks();
// Says the bookmark file does not fit, deletes it and empties the slots.
void reject_bookmark_file(const std::string& name);

// The boxed list of bookmarks 0..9 at column x, row y: the pick form sets one
// at the current position, the list form goes to the one whose digit is typed.
void bookmark_window(int x, int y, bool pick);
