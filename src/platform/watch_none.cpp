// The file watch where the system has no way to report changes: always
// inactive, so that the waiter sleeps and looks again.
#include "platform/watch.h"

namespace platform {

FileWatch::FileWatch(const std::string&) {}
FileWatch::~FileWatch() = default;
void FileWatch::clear() {}

}  // namespace platform
