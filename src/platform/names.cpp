// Names looked at with stat and access: what a name holds, without a
// descriptor taken for it.
#include "platform/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Judges a path by its metadata alone: one function sorts it into viewable or refused with a
// reason, the other identifies its file by device and inode number.
constexpr const char* kNotRegular = "not a regular file";

}  // namespace

bool viewable_file(const std::string& path, OpenFailure* failure) {
  struct stat st;
  OpenFailure why;
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    // A name that is too long, or that passes through a non-directory, counts as missing too;
    // `cause` then stays empty.
    why.missing = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
    why.cause = why.missing ? "" : std::strerror(error);
  } else if (S_ISDIR(st.st_mode)) {
    why.cause = std::strerror(EISDIR);
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    // Pipes and sockets are refused by type before access is asked, so even a readable one fails.
    why.cause = kNotRegular;
  } else if (::access(path.c_str(), R_OK) != 0) {
    why.cause = std::strerror(errno);
  } else {
    return true;
  }
  if (failure != nullptr) *failure = why;
  return false;
}

bool file_id_at(const std::string& path, FileId* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

}  // namespace platform
