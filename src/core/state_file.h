// The files kel keeps for the user in kel/ under the state folder
// ($XDG_STATE_HOME): where they lie, how the texts in their lines are
// escaped, and how they are read and written so that a file kel cannot read
// as its own is neither read nor replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace state_file {

// The path of the kept file `name` ("history", "positions"), or "" when
// there is no state folder.
std::string path_of(std::string_view name);

// `text` with a backslash and every control byte written as \\ and \xHH.
std::string escaped(std::string_view text);
// The text that `field` writes; false when it is not written as escaped()
// writes (a control byte, or another backslash sequence).
bool unescaped(std::string_view field, std::string* text);

enum class Found { text, nothing, refused };
// Reads the kept file `name` whole into *text: its text, nothing there (no
// file, or no state folder to hold one), or a file kel may not take (a
// link, a folder, a FIFO, one it may not read, or one over `limit` bytes).
Found read(std::string_view name, std::size_t limit, std::string* text);
// Writes `text` as the whole kept file `name`: a new file (mode 0600) in
// folders made 0700, renamed over the old one, never through a link. Gives
// false when it could not.
bool write(std::string_view name, const std::string& text);

}  // namespace state_file
