// Standard input as a viewed file. A pipe is read once, so its bytes are
// spooled (spool.h) into an unlinked temporary file by a thread of its own:
// the viewer reads the file at any offset while the thread appends to it, no
// further than the spool's bound, and a read beyond what has arrived waits
// for more, until the input ends or a key comes. Input that starts with a
// compressed format's magic bytes is decompressed into the spool instead.
#include "platform/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/decompress.h"
#include "platform/device.h"
#include "platform/keyboard.h"
#include "platform/spool.h"

namespace platform {
namespace {

constexpr std::size_t kSpliceChunk = 1 << 20;      // bytes moved by one splice
constexpr std::size_t kCopyBuffer = 64 * 1024;     // bytes of a read where splice cannot go
constexpr int kPipeBytes = 1 << 20;                // the pipe's buffer asked for: fewer, larger moves
constexpr auto kWaitSlice = std::chrono::milliseconds(10);  // a key is looked for this often while waiting

// Whether `head` may still grow into the magic bytes of a compressed format.
bool may_be_magic(const std::string& head) {
  static constexpr const char* kStarts[] = {"\x1F\x8B\x08", "BZh", "\xFD" "7zXZ", "\x28\xB5\x2F\xFD"};
  for (const char* start : kStarts)
    if (std::strncmp(head.c_str(), start, std::min(head.size(), std::strlen(start))) == 0) return true;
  return false;
}

// The first bytes of the pipe `input`: as many as tell a compressed format
// from text, fewer when they cannot start one or the input ends first.
std::string read_head(int input) {
  std::string head;
  char byte;
  while (head.size() < kMagicBytes && (head.empty() || may_be_magic(head))) {
    const ssize_t got = ::read(input, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    head.push_back(byte);
  }
  return head;
}

// The thread: moves standard input into the spool until the input ends or
// the file can take no more, never further than the spool's bound; a
// compressed input is decompressed into it instead. A pipe's pages move by
// splice; anything else (a socket) is read and written.
void fill(Spool& spool, int input) {
  std::string head = decompression_on() ? read_head(input) : std::string();
  const Compression format = compression_of(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  if (format != Compression::none) {
    CompressedSource source;
    source.pipe = input;
    source.head = std::move(head);
    decompress_into(spool, format, std::move(source));
    ::close(input);
    return;
  }
  loff_t offset = 0;
  if (!head.empty()) {
    if (!write_all_at(spool.file(), head.data(), head.size(), 0)) {
      spool.finish(means_disk_full(errno));
      ::close(input);
      return;
    }
    offset = static_cast<loff_t>(head.size());
    spool.grew(offset);
  }
  bool by_splice = true, cut = false;
  std::vector<char> buffer;
  for (;;) {
    spool.news_before_waiting_on(input);
    const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(spool.room(), kSpliceChunk));
    ssize_t moved;
    if (by_splice) {
      moved = ::splice(input, nullptr, spool.file(), &offset, room, SPLICE_F_MOVE | SPLICE_F_MORE);
      if (moved < 0 && errno == EINVAL) {
        by_splice = false;
        buffer.resize(kCopyBuffer);
        continue;
      }
      if (moved < 0 && means_disk_full(errno)) cut = true;
    } else {
      moved = ::read(input, buffer.data(), std::min(buffer.size(), room));
      if (moved > 0 && !write_all_at(spool.file(), buffer.data(), static_cast<std::size_t>(moved), offset)) {
        cut = means_disk_full(errno);
        struct stat st;
        if (fstat(spool.file(), &st) == 0) offset = st.st_size;  // what a partial write left
        moved = -1;
      } else if (moved > 0) {
        offset += moved;
      }
    }
    if (moved < 0 && errno == EINTR && !cut) continue;
    if (moved <= 0) {
      spool.grew(offset);
      spool.finish(cut);
      break;
    }
    spool.grew(offset);
  }
  ::close(input);
}

}  // namespace

// The descriptor that the key wait polls for news of the spool, or -1.
int input_news_fd() {
  const Spool* spool = viewed_spool();
  return spool == nullptr ? -1 : spool->news_fd();
}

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
    if (own >= 0) return decompressed(BinaryReader::adopt(own), "standard input", error);
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return nullptr;
  }
  Spool* spool = Spool::create("standard input", error);
  if (spool == nullptr) return nullptr;
  const int input = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (input < 0) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return nullptr;
  }
  // A larger pipe lets the producer write on while the thread moves a block.
  (void)::fcntl(input, F_SETPIPE_SZ, kPipeBytes);
  spool->start([input](Spool& into) { fill(into, input); });
  return spool->reader();
}

bool input_arriving() {
  const Spool* spool = viewed_spool();
  return spool != nullptr && !spool->ended();
}

bool input_cut() {
  const Spool* spool = viewed_spool();
  return spool != nullptr && spool->cut();
}

std::int64_t input_spooled() {
  const Spool* spool = viewed_spool();
  return spool == nullptr ? 0 : spool->size();
}

bool input_ended_at(std::int64_t offset) {
  const Spool* spool = viewed_spool();
  return spool == nullptr || (spool->ended() && spool->size() <= offset);
}

std::string input_problem() {
  const Spool* spool = viewed_spool();
  return spool == nullptr ? std::string() : spool->problem();
}

double input_source_fraction() {
  const Spool* spool = viewed_spool();
  if (spool == nullptr || spool->source_size <= 0) return -1.0;
  return static_cast<double>(spool->source_read.load()) / static_cast<double>(spool->source_size.load());
}

InputNews wait_for_input(std::int64_t seen, std::int64_t until_tick) {
  Spool* spool = viewed_spool();
  for (;;) {
    if (spool == nullptr || (spool->ended() && spool->size() <= seen)) return InputNews::ended;
    if (spool->size() > seen) return InputNews::arrived;
    if (key_waiting()) return InputNews::key;
    if (device().now_ticks() >= until_tick) return InputNews::none;
    // Bytes that come meanwhile end the wait at once; then the device waits
    // for a key until the tick, and wakes early with the spool's news.
    spool->wait_a_while(seen, kWaitSlice);
    if (spool->size() > seen || spool->ended()) continue;
    if (key_arrives_by(until_tick)) return InputNews::key;
  }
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
