// The file watch on inotify: a change of the file's contents or size, or its
// deletion or replacement, makes the descriptor readable; so does a file
// created or moved into the folder that holds the name, which may be the name
// coming back.
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/watch.h"

namespace platform {

FileWatch::FileWatch(const std::string& path) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  if (inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);  // without it the name is looked at after a pause
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWatch::clear() {
  if (fd_ < 0) return;
  char events[4096];
  while (::read(fd_, events, sizeof events) > 0) {
  }
}

}  // namespace platform
