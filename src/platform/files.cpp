// The binary reader and the DOS text-mode writer over POSIX file descriptors,
// and the careful steps around them: temporary files created with O_EXCL and
// renamed into place, no link followed where one could redirect a write, no
// open that could wait on a FIFO.
#include "platform/files.h"

#include "platform/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {
namespace {

constexpr std::int64_t kReadBuffer = 64 * 1024;
// A refill after a move elsewhere reads this much first: a line or a few is
// what is read there, mostly; one that follows on from the buffer fills all of it.
constexpr std::int64_t kFirstRead = 8 * 1024;
constexpr std::size_t kWriteBuffer = 16 * 1024;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kAccessBits = 0777;      // read, write and execute for all three
constexpr mode_t kNewFileMode = 0666;     // less the umask, as for any new file
constexpr int kTempAttempts = 100;        // names tried for a temporary file

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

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

// Creates a new file beside `path` named path.kel-XXXXXX, with O_EXCL so that
// nothing already there (a link planted under a guessed name) is opened, and
// mode 0666 less the umask. Gives its descriptor and name, or -1.
int create_beside(const std::string& path, std::string* temp) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = path + ".kel-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      *temp = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Gives the file `fd` the owner and group of `original` where the process may
// (else the group alone where it may), and its permission bits, less the
// set-user-ID and set-group-ID bits when the owner or the group could not be
// kept.
void take_identity(int fd, const struct stat& original) {
  bool owner_kept = fchown(fd, original.st_uid, original.st_gid) == 0;
  bool group_kept = owner_kept;
  if (!owner_kept) group_kept = fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0;
  struct stat now;
  if (fstat(fd, &now) == 0) {
    owner_kept = now.st_uid == original.st_uid;
    group_kept = now.st_gid == original.st_gid;
  }
  mode_t mode = original.st_mode & kPermissionBits;
  if (!owner_kept || !group_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  fchmod(fd, mode);
}

// Copies the file `from` to a new file beside `to` and renames it over `to`;
// the copy takes the identity of `original` as take_identity gives it. Gives
// false, leaving nothing behind, when it cannot.
bool copy_over(const std::string& from, const std::string& to, const struct stat& original) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp;
  int out = create_beside(to, &temp);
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
  take_identity(out, original);
  ok = ok && fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok && std::rename(temp.c_str(), to.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

namespace {

constexpr const char* kNotRegular = "not a regular file";

// Fills *failure from the errno of a failed open of `path`.
void note_open_failure(const std::string& path, int error, OpenFailure* failure) {
  if (failure == nullptr) return;
  failure->missing = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
  failure->cause = failure->missing ? "" : std::strerror(error);
  // A socket refuses an open with "No such device or address": say what it is.
  struct stat st;
  if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode))
    failure->cause = kNotRegular;
}

}  // namespace

std::unique_ptr<BinaryReader> BinaryReader::open(const std::string& path, OpenFailure* failure) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    note_open_failure(path, errno, failure);
    return nullptr;
  }
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  if (error != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    if (failure != nullptr) *failure = {false, error != 0 ? std::strerror(error) : kNotRegular};
    return nullptr;
  }
  std::unique_ptr<BinaryReader> reader(new BinaryReader(fd));
  reader->regular_ = S_ISREG(st.st_mode);
  return reader;
}

std::int64_t BinaryReader::read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) const {
  if (spool_ != nullptr) spool_->ask(offset + n);
  std::int64_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done == 0 ? -1 : done;
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::unique_ptr<BinaryReader> BinaryReader::adopt(int fd, Spool* spool) {
  std::unique_ptr<BinaryReader> reader(new BinaryReader(fd));
  reader->spool_ = spool;
  return reader;
}

BinaryReader::BinaryReader(int fd)
    : fd_(fd), data_(new std::uint8_t[kReadBuffer]), next_(data_), end_(data_) {}

BinaryReader::~BinaryReader() {
  ::close(fd_);
  delete[] data_;
}

int BinaryReader::refill() {
  std::int64_t pos = tell();
  const bool follows_on = end_ > data_ && pos == buffer_pos_ + (end_ - data_);
  const std::int64_t want = follows_on ? kReadBuffer : kFirstRead;
  if (spool_ != nullptr) spool_->ask(pos + kReadBuffer);  // the spool keeps as far ahead either way
  ssize_t got;
  do {
    got = ::pread(fd_, data_, want, pos);
  } while ((got < 0 && errno == EINTR) || (got == 0 && spool_ != nullptr && spool_->wait_for_more(pos)));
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

std::int64_t BinaryReader::changed_at() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

FileId BinaryReader::id() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? id_of(st) : FileId{};
}

std::int64_t BinaryReader::read_at_waiting(std::int64_t offset, std::uint8_t* out, std::int64_t n) const {
  std::int64_t done = 0;
  if (spool_ != nullptr) spool_->ask(offset + n);
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (done == 0) return -1;
      break;
    }
    if (got == 0 && spool_ != nullptr && spool_->wait_for_more(offset + done)) continue;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool BinaryReader::wait_for_byte_at(std::int64_t offset) const {
  if (spool_ != nullptr) spool_->ask(offset + kReadBuffer);  // as far ahead as a refill asks
  std::uint8_t byte = 0;
  ssize_t got;
  do {
    got = ::pread(fd_, &byte, 1, offset);
  } while ((got < 0 && errno == EINTR) || (got == 0 && spool_ != nullptr && spool_->wait_for_more(offset)));
  return got > 0;
}

std::int64_t BinaryReader::read_block(std::uint8_t* out, std::int64_t n) {
  const std::int64_t pos = tell();
  const std::int64_t done = read_at_waiting(pos, out, n);
  if (done < 0) return -1;
  buffer_pos_ = pos + done;
  next_ = end_ = data_;
  return done;
}

std::unique_ptr<TextWriter> TextWriter::append_to(const std::string& path, FileError* error) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, kNewFileMode);
  if (fd < 0) {
    *error = errno == ELOOP ? FileError::link : errno == ENXIO || errno == EISDIR ? FileError::not_regular
                                                                                  : FileError::failed;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = FileError::not_regular;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::unique_ptr<TextWriter> writer(new TextWriter(fd, true));
  writer->id_ = id_of(st);
  *error = FileError::none;
  return writer;
}

std::unique_ptr<TextWriter> TextWriter::replacing(const std::string& path, bool over_links, FileError* error,
                                                  int mode) {
  struct stat old;
  const bool had_file = ::lstat(path.c_str(), &old) == 0;
  if (had_file && !S_ISREG(old.st_mode) && !(over_links && S_ISLNK(old.st_mode))) {
    *error = S_ISLNK(old.st_mode) ? FileError::link : FileError::not_regular;
    return nullptr;
  }
  std::string temp;
  int fd = create_beside(path, &temp);
  if (fd < 0) {
    *error = FileError::failed;
    return nullptr;
  }
  // The old file's owner, group and permission bits go over to the new one
  // (the owner only where the process may give it away, as root may).
  if (had_file && S_ISREG(old.st_mode)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    fchmod(fd, old.st_mode & kAccessBits);
  }
  if (mode >= 0) fchmod(fd, static_cast<mode_t>(mode) & kAccessBits);
  struct stat st;
  fstat(fd, &st);
  std::unique_ptr<TextWriter> writer(new TextWriter(fd, false));
  writer->final_path_ = path;
  writer->temp_path_ = temp;
  writer->over_links_ = over_links;
  writer->id_ = id_of(st);
  *error = FileError::none;
  return writer;
}

TextWriter::~TextWriter() {
  close();
  if (pin_fd_ >= 0) ::close(pin_fd_);
}

void TextWriter::write(std::string_view text) {
  bool line_end = false;
  for (char c : text) {
    if (c == '\n') {
      pending_.push_back('\r');
      line_end = true;
    }
    pending_.push_back(c);
  }
  if (pending_.size() >= kWriteBuffer || (line_flush_ && line_end)) flush();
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
  if (closed_) return false;
  if (failed_) {
    pending_.clear();  // the file is incomplete already; nothing more is tried
    return false;
  }
  const bool ok = write_all(fd_, pending_.data(), pending_.size());
  pending_.clear();
  if (!ok) failed_ = true;
  return ok;
}

bool TextWriter::close() {
  if (closed_) return closed_ok_;
  bool ok = flush() && !failed_;
  ok = fsync(fd_) == 0 && ok;
  // A file put in place stays open until the writer goes, so that its inode
  // is not given to another file meanwhile and id() names only this one.
  if (!final_path_.empty()) pin_fd_ = ::dup(fd_);
  ok = ::close(fd_) == 0 && ok;
  closed_ = true;
  if (!final_path_.empty()) {
    // The name may have changed hands while the file was written: it is
    // replaced only while it still holds what it may.
    struct stat now;
    if (::lstat(final_path_.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !(over_links_ && S_ISLNK(now.st_mode)))
      ok = false;
    if (ok && std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp_path_.c_str());
  }
  if (!ok) failed_ = true;
  closed_ok_ = ok;
  return ok;
}

void TextWriter::discard() {
  if (closed_) return;
  pending_.clear();
  ::close(fd_);
  closed_ = true;
  if (!final_path_.empty()) ::unlink(temp_path_.c_str());
}

namespace {

// Reads at most `limit` bytes of the open file `fd` into *text and closes it;
// on a failed read *text is empty.
FileError read_and_close(int fd, std::size_t limit, std::string* text) {
  text->assign(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t got = ::read(fd, text->data() + done, limit - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      text->clear();
      return FileError::failed;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text->resize(done);
  return FileError::none;
}

}  // namespace

FileError read_regular_file(const std::string& path, std::size_t limit, std::string* text, FileId* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileError::missing : FileError::failed;
  if (!S_ISREG(st.st_mode)) return FileError::not_regular;
  // O_NONBLOCK as well: should the name change to a FIFO meanwhile, the open
  // still does not wait, and the check below refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileError::failed;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileError::not_regular;
  }
  const FileError read = read_and_close(fd, limit, text);
  if (read == FileError::none) *id = id_of(st);
  return read;
}

FileError read_file_at(const std::string& path, std::size_t limit, std::string* text) {
  // O_NONBLOCK: a FIFO put at the name does not hold the open up; the check
  // below refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileError::missing;
    return errno == ELOOP ? FileError::link : errno == ENXIO ? FileError::not_regular : FileError::failed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileError::not_regular;
  }
  // One byte more than the file holds shows that it has ended.
  const std::size_t want = std::min(limit, static_cast<std::size_t>(st.st_size) + 1);
  return read_and_close(fd, want, text);
}

bool make_folders(const std::string& path, int mode) {
  struct stat st;
  if (path.empty()) return false;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), mode)) return false;
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string user_state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.local/state";
}

FileError file_at(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileError::missing : FileError::failed;
  if (S_ISLNK(st.st_mode)) return FileError::link;
  return S_ISREG(st.st_mode) ? FileError::none : FileError::not_regular;
}

FileError file_behind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileError::missing : FileError::failed;
  return S_ISREG(st.st_mode) ? FileError::none : FileError::not_regular;
}

std::int64_t link_count(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_nlink) : 0;
}

bool remove_file_if(const std::string& path, const FileId& id) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(id_of(st) == id)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool replace_file(const std::string& from, const std::string& to, const FileId* expected) {
  // Through a symbolic link, the file it leads to is replaced and the link stays.
  std::string target = to;
  if (char* resolved = ::realpath(to.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat original;
  if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return false;
  // Only the regular file that was meant is moved: not a link put in its place.
  int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat moving;
  if (fstat(fd, &moving) != 0 || !S_ISREG(moving.st_mode) || (expected && !(id_of(moving) == *expected))) {
    ::close(fd);
    return false;
  }
  take_identity(fd, original);
  const bool ready = fsync(fd) == 0;
  ::close(fd);
  if (!ready) return false;
  struct stat again;
  if (::lstat(from.c_str(), &again) != 0 || !S_ISREG(again.st_mode) || !(id_of(again) == id_of(moving)))
    return false;
  if (std::rename(from.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  if (!copy_over(from, target, original)) return false;
  ::unlink(from.c_str());
  return true;
}

std::string real_path_of(const BinaryReader& reader, const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string real = resolved;
  std::free(resolved);
  struct stat st;
  if (!reader.regular() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(id_of(st) == reader.id()))
    return "";
  return real;
}

}  // namespace platform
