// The binary reader and the DOS text-mode writer over POSIX file descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

constexpr std::int64_t kReadBuffer = 64 * 1024;
constexpr std::size_t kWriteBuffer = 16 * 1024;
constexpr mode_t kPermissionBits = 07777;

// Writes all of `bytes` to `fd`; gives false on an error.
bool write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Copies the file `from` to a new file beside `to` and renames it over `to`;
// the copy gets `mode`. Gives false, leaving nothing behind, when it cannot.
bool copy_over(const std::string& from, const std::string& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp = to + ".kel-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char block[kWriteBuffer];
  for (;;) {
    ssize_t got = ::read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!write_all(out, block, static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  ok = ok && fchmod(out, mode) == 0 && fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok && std::rename(temp.c_str(), to.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

std::unique_ptr<BinaryReader> BinaryReader::open(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  // Only what can be read at any offset is viewable: no directory, FIFO or socket.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<BinaryReader>(new BinaryReader(fd));
}

BinaryReader::BinaryReader(int fd)
    : fd_(fd), data_(new std::uint8_t[kReadBuffer]), next_(data_), end_(data_) {}

BinaryReader::~BinaryReader() {
  ::close(fd_);
  delete[] data_;
}

int BinaryReader::refill() {
  std::int64_t pos = tell();
  ssize_t got;
  do {
    got = ::pread(fd_, data_, kReadBuffer, pos);
  } while (got < 0 && errno == EINTR);
  buffer_pos_ = pos;
  next_ = data_;
  end_ = data_ + (got > 0 ? got : 0);
  if (got <= 0) return -1;
  return *next_++;
}

bool BinaryReader::seek(std::int64_t pos) {
  if (pos < 0) return false;
  if (pos >= buffer_pos_ && pos <= buffer_pos_ + (end_ - data_)) {
    next_ = data_ + (pos - buffer_pos_);
    return true;
  }
  buffer_pos_ = pos;
  next_ = end_ = data_;
  return true;
}

std::int64_t BinaryReader::seek_end() {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  seek(st.st_size);
  return st.st_size;
}

std::int64_t BinaryReader::size_now() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_size : -1;
}

std::int64_t BinaryReader::read_block(std::uint8_t* out, std::int64_t n) {
  std::int64_t pos = tell(), done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, pos + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (done == 0) return -1;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  buffer_pos_ = pos + done;
  next_ = end_ = data_;
  return done;
}

std::unique_ptr<TextWriter> TextWriter::open(const std::string& path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TextWriter>(new TextWriter(fd));
}

TextWriter::~TextWriter() {
  flush();
  ::close(fd_);
}

void TextWriter::write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') pending_.push_back('\r');
    pending_.push_back(c);
  }
  if (pending_.size() >= kWriteBuffer) flush();
}

void TextWriter::format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) write(std::string_view(buffer, std::min<std::size_t>(n, sizeof buffer - 1)));
}

void TextWriter::write_binary(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kWriteBuffer) flush();
}

bool TextWriter::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t put = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      pending_.clear();
      failed_ = true;
      return false;
    }
    done += put;
  }
  pending_.clear();
  return true;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool replace_file(const std::string& from, const std::string& to) {
  // Through a symbolic link, the file it leads to is replaced and the link stays.
  std::string target = to;
  if (char* resolved = ::realpath(to.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat original;
  if (::stat(target.c_str(), &original) != 0) return false;
  const mode_t mode = original.st_mode & kPermissionBits;
  if (::chmod(from.c_str(), mode) != 0) return false;
  if (std::rename(from.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  if (!copy_over(from, target, mode)) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace platform
