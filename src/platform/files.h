// Files as the PC's C library gave them: a buffered binary reader with seek,
// tell and raw block reads at the reading position, and DOS text-mode writers
// that store every LF as CR LF. Offsets are signed 64-bit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class BinaryReader {
 public:
  // Gives a reader, or none when the file cannot be opened for reading.
  static std::unique_ptr<BinaryReader> open(const std::string& path);
  ~BinaryReader();
  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;

  // Gives the next byte (0..255), or -1 at the end of the file or on a read error.
  int get() {
    if (next_ < end_) return *next_++;
    return refill();
  }
  // The reading position.
  std::int64_t tell() const { return buffer_pos_ + (next_ - data_); }
  // Places the reading position; gives false when it lies outside the file's range.
  bool seek(std::int64_t pos);
  std::int64_t seek_end();
  // The file's size now, measured again (it may have grown or shrunk since it
  // was opened), without moving the reading position; -1 on an error.
  std::int64_t size_now() const;
  // Reads up to `n` bytes at the reading position straight from the file,
  // bypassing the buffer, and moves past them; gives the count read (0 at the
  // end, -1 on an error).
  std::int64_t read_block(std::uint8_t* out, std::int64_t n);

 private:
  explicit BinaryReader(int fd);
  int refill();

  int fd_;
  std::int64_t buffer_pos_ = 0;  // file offset of data_[0]
  std::uint8_t* data_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

// A file written in DOS text mode: every LF is stored as CR LF.
class TextWriter {
 public:
  // Gives a writer, or none when the file cannot be created (truncate) or
  // opened for appending (append).
  static std::unique_ptr<TextWriter> open(const std::string& path, bool append);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void write(std::string_view text);
  // Stores `bytes` unchanged, as a write on the file's raw handle would.
  void write_binary(std::string_view bytes);
  void format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes out what is buffered; gives false on an error.
  bool flush();
  // Gives true while every write so far has reached the file.
  bool good() const { return !failed_; }

 private:
  explicit TextWriter(int fd) : fd_(fd) {}
  int fd_;
  std::string pending_;
  bool failed_ = false;
};

// A C stream that closes itself.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Deletes a file; gives false when it could not.
bool remove_file(const std::string& path);

// Gives true when both paths name one existing file (the same device and
// inode), whatever links or spellings lead to it.
bool same_file(const std::string& a, const std::string& b);
// Puts the file `from` in the place of `to` in one step (a rename; across
// file systems a copy beside `to`, then a rename), keeping the permission
// bits of the file `to` named, and following symbolic links to it. Gives
// false, with `to` as it was, when it cannot.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace platform
