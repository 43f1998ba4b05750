// Looking at a name without opening it: whether it leads to a file that could
// be viewed, and which file it leads to now. Neither takes a descriptor, so a
// run may look at any number of names.
#pragma once

#include <string>

#include "platform/files.h"

namespace platform {

// Gives true when `path` leads to a file that BinaryReader::open would take
// (a regular file or a device, readable by this process), found with stat
// and access alone; else false, with *failure saying why as open would.
bool viewable_file(const std::string& path, OpenFailure* failure);
// Which file the name `path` leads to now, symbolic links followed; gives
// false when it leads to none (it is gone, or cannot be looked at).
bool file_id_at(const std::string& path, FileId* id);

}  // namespace platform
