// The files kel keeps for the user in kel/ under the state folder
// ($XDG_STATE_HOME): where they lie, how the texts in their lines are
// escaped, and how they are read and written so that a file kel cannot read
// as its own is neither read nor replaced.
#pragma once

#include <cstddef>
#include <functional>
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
// Reads the kept file `name`, whose first line must be `header`, giving
// each line after it (its line feed left out) to `line`. True when every
// line was taken, or when there is no file; false for a file kel may not
// take: what read() refuses, another first line, a line without its line
// feed, or one that `line` refuses.
bool read_lines(std::string_view name, std::string_view header, std::size_t limit,
                const std::function<bool(std::string_view)>& line);
// Writes `text` as the whole kept file `name`: a new file (mode 0600) in
// folders made 0700, renamed over the old one, never through a link. Gives
// false when it could not.
bool write(std::string_view name, const std::string& text);

}  // namespace state_file
