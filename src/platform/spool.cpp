// The bounded spool: an unnamed temporary file that a thread fills while the
// viewer reads it, the bound that holds the thread back until a read asks
// for more, the news that wakes the key wait, and the wait of a read for
// bytes still to come, which a key cuts short.
#include "platform/spool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/keyboard.h"

namespace platform {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(10);  // a key is looked for this often while waiting
// The key wait hears of growth at most this often, and never later than this
// after bytes arrived.
constexpr auto kNewsInterval = std::chrono::milliseconds(50);

const std::unique_ptr<BinaryReader>* viewed_file = nullptr;
std::vector<Spool*>* every_spool = new std::vector<Spool*>;  // keeps them all reachable
bool waits_stopped = false;  // a key ended a wait; reads wait no more this command
bool wait_limited = false;   // an InputWaitLimit is alive
std::chrono::steady_clock::time_point wait_limit;  // then reads wait no longer than this

// Spools larger than this together are given back to the file system by a
// child after the process has ended, so that quitting does not wait for it.
constexpr std::int64_t kLargeSpools = std::int64_t{256} << 20;
constexpr int kMostDescriptors = 4096;  // closed in that child, but for the spools'
constexpr useconds_t kParentPoll = 1000;

// At exit: a process whose spools hold much would wait in the kernel while
// their blocks are freed on the last close. A child keeps the files open
// instead, waits until the process has gone, and ends itself, which frees
// them. It runs only calls that are safe after fork in a threaded process.
void free_spools_after_exit() {
  std::int64_t total = 0;
  for (const Spool* spool : *every_spool) total += spool->size();
  if (total < kLargeSpools) return;
  const pid_t parent = ::getpid();
  if (::fork() != 0) return;  // the parent goes on ending (a failed fork: it frees them itself)
  for (int fd = 0; fd < kMostDescriptors; ++fd) {
    bool keep = false;
    for (const Spool* spool : *every_spool) keep = keep || spool->file() == fd;
    if (!keep) ::close(fd);
  }
  while (::getppid() == parent) ::usleep(kParentPoll);
  ::_exit(0);
}

// An unlinked file in `dir`, or -1 with errno set.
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

}  // namespace

Spool* Spool::create(const std::string& what, std::string* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const int file = unnamed_file(dir);
  if (file < 0) {
    *error = "cannot keep " + what + " in " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  auto* spool = new Spool;
  spool->file_ = file;
  if (::pipe2(spool->news_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = "cannot read " + what + ": " + std::strerror(errno);
    ::close(file);
    delete spool;
    return nullptr;
  }
  spool->last_news_ = std::chrono::steady_clock::now() - kNewsInterval;
  if (every_spool->empty()) std::atexit(free_spools_after_exit);
  every_spool->push_back(spool);
  waits_stopped = false;
  return spool;
}

std::unique_ptr<BinaryReader> Spool::reader() {
  return BinaryReader::adopt(::fcntl(file_, F_DUPFD_CLOEXEC, 0), this);
}

void Spool::start(std::function<void(Spool&)> fill) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread([this, fill = std::move(fill)] { fill(*this); }).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void Spool::tell_news() {
  const char byte = 1;
  (void)!::write(news_[1], &byte, 1);  // a full pipe already holds news
  last_news_ = std::chrono::steady_clock::now();
  news_owed_ = false;
}

std::int64_t Spool::room() {
  for (;;) {
    const std::int64_t left = asked_.load() + kSpoolAhead - size_.load();
    if (left > 0) return left;
    if (news_owed_) tell_news();
    std::unique_lock<std::mutex> hold(lock_);
    filler_waits_ = true;
    wanted_.wait(hold, [&] { return asked_.load() + kSpoolAhead > size_.load(); });
    filler_waits_ = false;
  }
}

void Spool::grew(std::int64_t size) {
  size_ = size;
  if (reader_waits_) {
    std::lock_guard<std::mutex> hold(lock_);
    arrived_.notify_all();
  }
  if (std::chrono::steady_clock::now() - last_news_ >= kNewsInterval)
    tell_news();
  else
    news_owed_ = true;
}

void Spool::finish(bool cut, const std::string& problem) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    problem_ = problem;
    cut_ = cut;
    ended_ = true;
    arrived_.notify_all();
  }
  tell_news();
}

void Spool::news_before_waiting_on(int fd) {
  if (!news_owed_) return;
  const auto left = kNewsInterval - (std::chrono::steady_clock::now() - last_news_);
  const int left_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  pollfd input{fd, POLLIN, 0};
  if (left_ms <= 0 || ::poll(&input, 1, left_ms) == 0) tell_news();
}

void Spool::say(const std::string& problem) {
  std::lock_guard<std::mutex> hold(lock_);
  problem_ = problem;
}

std::string Spool::problem() const {
  std::lock_guard<std::mutex> hold(lock_);
  return problem_;
}

void Spool::ask(std::int64_t end) {
  std::int64_t was = asked_.load(std::memory_order_relaxed);
  while (end > was && !asked_.compare_exchange_weak(was, end)) {
  }
  if (end > was && filler_waits_) {
    std::lock_guard<std::mutex> hold(lock_);
    wanted_.notify_all();
  }
}

void Spool::wait_a_while(std::int64_t seen, std::chrono::steady_clock::duration slice) {
  ask(seen + 1);
  std::unique_lock<std::mutex> hold(lock_);
  reader_waits_ = true;
  arrived_.wait_for(hold, slice, [&] { return size_ > seen || ended_; });
  reader_waits_ = false;
}

bool Spool::wait_for_more(std::int64_t offset) {
  for (;;) {
    if (size_ > offset) return true;
    if (ended_) return size_ > offset;
    if (waits_stopped) return false;
    auto slice = std::chrono::steady_clock::duration(kWaitSlice);
    if (wait_limited) {
      const auto left = wait_limit - std::chrono::steady_clock::now();
      if (left <= left.zero()) {
        ask(offset + 1);  // not waited for now, but wanted: the thread reads on
        return false;
      }
      slice = std::min(slice, left);
    }
    if (key_waiting()) {
      waits_stopped = true;
      return false;
    }
    wait_a_while(offset, slice);
  }
}

void set_viewed_file(const std::unique_ptr<BinaryReader>* viewed) { viewed_file = viewed; }

Spool* viewed_spool() {
  if (viewed_file == nullptr || !*viewed_file) return nullptr;
  return (*viewed_file)->spool();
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

bool take_input_wait_stopped() {
  const bool was = waits_stopped;
  waits_stopped = false;
  return was;
}

bool write_all_at(int fd, const void* bytes, std::size_t n, std::int64_t offset) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, at, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    n -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

bool means_disk_full(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace platform
