// A spool: bytes that can be read only once as they come (a pipe, a
// decompressor's output) kept in an unnamed temporary file, filled by a
// thread of its own while the viewer reads the file at any offset. It is
// bounded: the thread takes at most kSpoolAhead bytes beyond the furthest
// offset any read has asked for, then waits, so that a producer that never
// ends is held back by its pipe instead of filling the disk.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class BinaryReader;

inline constexpr std::int64_t kSpoolAhead = std::int64_t{64} << 20;  // bytes read ahead of the furthest read

class Spool {
 public:
  // A new spool over an unnamed file in $TMPDIR (else /tmp), or none with
  // *error set to "cannot keep <what> in <dir>: <cause>". Spools are never
  // freed: their thread may still wait on a pipe when the viewer is done.
  static Spool* create(const std::string& what, std::string* error);
  // A reader of the spool's file whose reads ask the spool for their bytes
  // and wait for them to come.
  std::unique_ptr<BinaryReader> reader();
  // Runs `fill` on a thread that takes no signal (they all go to the viewer's).
  void start(std::function<void(Spool&)> fill);

  // The filling thread's side.
  int file() const { return file_; }
  // Waits while the spool holds all it may; gives the bytes it may take now (> 0).
  std::int64_t room();
  // The file now holds `size` bytes.
  void grew(std::int64_t size);
  // No byte will come any more; `cut` when the file could take no more,
  // `problem` (when not empty) says what went wrong with the source.
  void finish(bool cut, const std::string& problem = "");
  // Before a wait on the descriptor `fd` that may be long: gives owed news
  // once the news interval has passed or now, when `fd` has nothing to read.
  void news_before_waiting_on(int fd);
  // Says what went wrong with the source while the spool fills on.
  void say(const std::string& problem);

  // The readers' side.
  // A read wants the bytes up to `end`: the spool may take kSpoolAhead beyond.
  void ask(std::int64_t end);
  // Waits until bytes beyond `offset` have come (true), or the spool has
  // ended, a key is waiting or the wait's limit has come (false).
  bool wait_for_more(std::int64_t offset);
  // Waits up to `slice` for more than `seen` bytes, or the end.
  void wait_a_while(std::int64_t seen, std::chrono::steady_clock::duration slice);
  std::int64_t size() const { return size_.load(); }
  bool ended() const { return ended_.load(); }
  bool cut() const { return cut_.load(); }
  std::string problem() const;
  // The descriptor that becomes readable when the spool grew or ended.
  int news_fd() const { return news_[0]; }

  // For a decompressed source: its bytes read so far, and its size (-1 not known).
  std::atomic<std::int64_t> source_read{0};
  std::atomic<std::int64_t> source_size{-1};

 private:
  Spool() = default;
  void tell_news();

  int file_ = -1;
  int news_[2] = {-1, -1};                  // a byte here wakes the key wait: growth, or the end
  std::atomic<std::int64_t> size_{0};       // bytes in the file
  std::atomic<std::int64_t> asked_{0};      // the furthest end a read asked for
  std::atomic<bool> ended_{false};
  std::atomic<bool> cut_{false};
  std::atomic<bool> reader_waits_{false};   // a read waits on `arrived_`
  std::atomic<bool> filler_waits_{false};   // the thread waits on `wanted_`
  mutable std::mutex lock_;
  std::condition_variable arrived_, wanted_;
  std::string problem_;
  std::chrono::steady_clock::time_point last_news_{};
  bool news_owed_ = false;                  // bytes came that the key wait has not heard of
};

// The viewer's record holds the viewed file's reader here; the spool of that
// reader (if any) is the one the input functions of input.h speak of.
void set_viewed_file(const std::unique_ptr<BinaryReader>* viewed);
Spool* viewed_spool();

// What a filler writes into a spool's file: all `n` bytes at `offset`,
// again after an interruption; false when the file took fewer.
bool write_all_at(int fd, const void* bytes, std::size_t n, std::int64_t offset);
// Whether a failed write's `error` means the file system is full (the spool
// then ends cut short, with a note, rather than failed).
bool means_disk_full(int error);

}  // namespace platform
