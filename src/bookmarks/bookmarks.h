// Bookmarks: the table of slots with the viewer's landmarks (':' end of file,
// ';' top of file, '<' previous position) and the set-bookmark prompt.
#pragma once

#include <cstdint>

// Acts on the slot of `key` ('0'..'C', or '-' for '<'): 'c' gives its line,
// 'b' its offset, 'g' goes there, 'r' records (line_no, file_pos), 's' sets
// (line_no, the view_file position). Other actions give the key.
std::int64_t bookmark(int key, int action);
// Asks on the prompt line for a bookmark number and sets that bookmark at
// the current position; any other key cancels.
void set_bookmark();
