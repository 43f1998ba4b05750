// Waiting for a file to change: a watch that wakes a wait for a key when the
// file is written to. On Linux it is inotify; where there is none the watch is
// inactive and the waiter looks at the file again after a short sleep.
#pragma once

#include <string>

namespace platform {

class FileWatch {
 public:
  // Watches the file at `path`, and its folder for files that come to a
  // name there; inactive when the file cannot be watched.
  explicit FileWatch(const std::string& path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Gives true when changes of the file wake a wait (fd() is set).
  bool active() const { return fd_ >= 0; }
  // The descriptor that becomes readable when the file changes, or -1.
  int fd() const { return fd_; }
  // Reads and drops the changes reported so far.
  void clear();

 private:
  int fd_ = -1;
};

}  // namespace platform
