// Where each file was left, kept across runs in kel/positions under the
// user's state folder ($XDG_STATE_HOME), so that a file opens again there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

// A file's place when it was left: which file (its real path, device and
// inode, and its size then) and the view's top line there.
struct KeptPosition {
  std::string path;            // the real path, links resolved
  platform::FileId id;         // its device and inode
  std::int64_t size = 0;       // its size then, bytes
  std::int64_t top_line = 0;   // the number of the line on the top text row, 1 on
  std::int64_t top_offset = 0; // that line's first byte
  std::int64_t h_offset = 0;   // the sideways offset, columns
  bool wrapped = false;        // long lines were wrapped
  std::int64_t row_first = 0;  // wrapped, the top line's first position on the top row
};

// The positions kept at most; the files left longest ago go first.
inline constexpr std::size_t kKeptPositions = 1000;

// Whether the positions file is read and written in this run (off: --no-remember).
void use_positions_file(bool on);
bool positions_file_used();
// Gives the kept position of the file at the real path `path`, or false when
// none is kept (or the file is not one kel can read as its own).
bool find_position(const std::string& path, KeptPosition* out);
// Keeps `position` as the latest, in place of any other for its path, until
// save_positions() writes it.
void keep_position(const KeptPosition& position);
// Writes the positions kept in this run into the file, with what it holds
// for other files (a new file of mode 0600 renamed over the name), unless it
// is not one kel can read as its own. Gives false when nothing was written.
bool save_positions();
