// Standard input as a viewed file. A pipe is read once, so its bytes are
// spooled into an unlinked temporary file by a thread of its own: the viewer
// reads the file at any offset while the thread appends to it, and a read
// beyond what has arrived waits for more, until the input ends or a key comes.
// The file has no name from the start (O_TMPFILE, or unlinked right after it
// was made), so nothing is left behind however the process ends.
#include "platform/input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/keyboard.h"

namespace platform {
namespace {

constexpr std::size_t kSpliceChunk = 1 << 20;      // bytes moved by one splice
constexpr std::size_t kCopyBuffer = 64 * 1024;     // bytes of a read where splice cannot go
constexpr auto kWaitSlice = std::chrono::milliseconds(10);  // a key is looked for this often while waiting
// The key wait hears of growth at most this often, and never later than this
// after bytes arrived.
constexpr auto kNewsInterval = std::chrono::milliseconds(50);

// One spool: the thread that fills it and the reads that wait on it share it.
struct Spool {
  int input = -1;                       // the thread's own copy of standard input
  int file = -1;                        // the thread's own copy of the temporary file
  std::atomic<std::int64_t> size{0};    // bytes in the file
  std::atomic<bool> ended{false};       // no byte will come any more
  std::atomic<bool> cut{false};         // ended because the file could take no more
  std::atomic<bool> waiting{false};     // a read waits on `arrived`
  std::mutex lock;
  std::condition_variable arrived;
  int news[2] = {-1, -1};               // a byte here wakes the key wait: growth, or the end
};

// The spool of this process, or none: standard input is the process's, read
// once, and its news wakes the key wait whichever file is viewed (the file
// that views it holds its reader). Spools are never freed: a thread may
// still be blocked reading when the viewer is done with its spool.
Spool* current = nullptr;
std::vector<Spool*>* every_spool = new std::vector<Spool*>;  // keeps them all reachable
bool waits_stopped = false;  // a key ended a wait; reads wait no more this command
bool wait_limited = false;   // an InputWaitLimit is alive
std::chrono::steady_clock::time_point wait_limit;  // then reads wait no longer than this

bool write_all_at(int fd, const char* bytes, std::size_t n, std::int64_t offset) {
  while (n > 0) {
    ssize_t put = ::pwrite(fd, bytes, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

void tell_news(Spool& spool) {
  const char byte = 1;
  (void)!::write(spool.news[1], &byte, 1);  // a full pipe already holds news
}

bool write_error_means_full(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The thread: moves standard input into the file until the input ends or
// the file can take no more. A pipe's pages move by splice; anything else
// (a socket) is read and written.
void fill(Spool* spool) {
  loff_t offset = 0;
  bool by_splice = true;
  std::vector<char> buffer;
  auto last_news = std::chrono::steady_clock::now() - kNewsInterval;
  bool news_owed = false;  // bytes arrived that the key wait has not heard of
  for (;;) {
    if (news_owed) {
      // News goes out once the interval has passed, even when no byte follows.
      const auto left = kNewsInterval - (std::chrono::steady_clock::now() - last_news);
      const int left_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      pollfd input{spool->input, POLLIN, 0};
      if (left_ms <= 0 || ::poll(&input, 1, left_ms) == 0) {
        tell_news(*spool);
        last_news = std::chrono::steady_clock::now();
        news_owed = false;
      }
    }
    ssize_t moved;
    if (by_splice) {
      moved = ::splice(spool->input, nullptr, spool->file, &offset, kSpliceChunk, SPLICE_F_MOVE | SPLICE_F_MORE);
      if (moved < 0 && errno == EINVAL) {
        by_splice = false;
        buffer.resize(kCopyBuffer);
        continue;
      }
      if (moved < 0 && write_error_means_full(errno)) spool->cut = true;
    } else {
      moved = ::read(spool->input, buffer.data(), buffer.size());
      if (moved > 0 && !write_all_at(spool->file, buffer.data(), static_cast<std::size_t>(moved), offset)) {
        spool->cut = write_error_means_full(errno);
        struct stat st;
        if (fstat(spool->file, &st) == 0) offset = st.st_size;  // what a partial write left
        moved = -1;
      } else if (moved > 0) {
        offset += moved;
      }
    }
    if (moved < 0 && errno == EINTR && !spool->cut) continue;
    if (moved > 0) spool->size = offset;
    if (moved <= 0) {
      spool->size = offset;
      spool->ended = true;
    }
    if (spool->waiting) {
      std::lock_guard<std::mutex> hold(spool->lock);
      spool->arrived.notify_all();
    }
    const auto now = std::chrono::steady_clock::now();
    if (spool->ended || now - last_news >= kNewsInterval) {
      tell_news(*spool);
      last_news = now;
      news_owed = false;
    } else if (moved > 0) {
      news_owed = true;
    }
    if (spool->ended) break;
  }
  ::close(spool->input);
  ::close(spool->file);
}

// Waits up to `slice` for the spool to hold more than `seen` bytes or to end.
void wait_on_spool(Spool& spool, std::int64_t seen, std::chrono::steady_clock::duration slice) {
  std::unique_lock<std::mutex> hold(spool.lock);
  spool.waiting = true;
  spool.arrived.wait_for(hold, slice, [&] { return spool.size > seen || spool.ended; });
  spool.waiting = false;
}

// The reader's hook: waits until bytes beyond `offset` have arrived (true),
// or the input has ended, a key is waiting or the wait's limit has come (false).
bool wait_for_spool(std::int64_t offset) {
  Spool* spool = current;
  if (spool == nullptr) return false;
  for (;;) {
    if (spool->size > offset) return true;
    if (spool->ended) return spool->size > offset;
    if (waits_stopped) return false;
    auto slice = std::chrono::steady_clock::duration(kWaitSlice);
    if (wait_limited) {
      const auto left = wait_limit - std::chrono::steady_clock::now();
      if (left <= left.zero()) return false;
      slice = std::min(slice, left);
    }
    if (key_waiting()) {
      waits_stopped = true;
      return false;
    }
    wait_on_spool(*spool, offset, slice);
  }
}

// An unlinked file for the spool in `dir`, or -1 with errno set.
int unnamed_file(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a new file (never an existing one or a
  // link), unlinked at once.
  std::string name = dir + "/kel-spool-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Runs `fill` on a thread that takes no signal: they all go to the viewer's thread.
void start_thread(Spool* spool) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread(fill, spool).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// The descriptor that the key wait polls for news of the spool, or -1.
int input_news_fd() { return current == nullptr ? -1 : current->news[0]; }

InputKind standard_input_kind() {
  const int fd = device().standard_input();
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return InputKind::none;
  if (isatty(fd)) return InputKind::terminal;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return InputKind::stream;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return InputKind::regular;
  return InputKind::none;
}

std::unique_ptr<BinaryReader> open_standard_input(std::string* error) {
  const int fd = device().standard_input();
  if (standard_input_kind() == InputKind::regular) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) return BinaryReader::adopt(own);
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return nullptr;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const int file = unnamed_file(dir);
  if (file < 0) {
    *error = "cannot keep standard input in " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  auto* spool = new Spool;
  spool->input = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  spool->file = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (spool->input < 0 || spool->file < 0 || ::pipe2(spool->news, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    ::close(file);
    return nullptr;
  }
  every_spool->push_back(spool);
  current = spool;
  waits_stopped = false;
  start_thread(spool);
  return BinaryReader::adopt(file, wait_for_spool);
}

bool input_arriving() { return current != nullptr && !current->ended; }

bool input_cut() { return current != nullptr && current->cut; }

std::int64_t input_spooled() { return current == nullptr ? 0 : current->size.load(); }

bool input_ended_at(std::int64_t offset) {
  return current == nullptr || (current->ended && current->size <= offset);
}

InputWaitLimit::InputWaitLimit(std::chrono::milliseconds most)
    : before_(wait_limit), had_limit_(wait_limited) {
  const auto end = std::chrono::steady_clock::now() + most;
  wait_limit = wait_limited ? std::min(wait_limit, end) : end;
  wait_limited = true;
}

InputWaitLimit::~InputWaitLimit() {
  wait_limit = before_;
  wait_limited = had_limit_;
}

InputNews wait_for_input(std::int64_t seen, std::int64_t until_tick) {
  Spool* spool = current;
  for (;;) {
    if (spool == nullptr || (spool->ended && spool->size <= seen)) return InputNews::ended;
    if (spool->size > seen) return InputNews::arrived;
    if (key_waiting()) return InputNews::key;
    if (device().now_ticks() >= until_tick) return InputNews::none;
    // Bytes that come meanwhile end the wait at once; then the device waits
    // for a key until the tick, and wakes early with the spool's news.
    wait_on_spool(*spool, seen, kWaitSlice);
    if (spool->size > seen || spool->ended) continue;
    if (key_arrives_by(until_tick)) return InputNews::key;
  }
}

bool take_input_wait_stopped() {
  const bool was = waits_stopped;
  waits_stopped = false;
  return was;
}

bool copy_input_to_output() {
  const int fd = device().standard_input();
  if (fd < 0) return true;
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    if (!device().write_output(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
  }
}

bool copy_file_to_output(BinaryReader& reader) {
  std::vector<std::uint8_t> buffer(kCopyBuffer);
  reader.seek(0);
  for (;;) {
    const std::int64_t got = reader.read_block(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (got <= 0) return true;
    if (!device().write_output(
            std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got))))
      return false;
  }
}

}  // namespace platform
