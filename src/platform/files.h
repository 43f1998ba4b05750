// Files as the PC's C library gave them: a buffered binary reader with seek,
// tell and raw block reads at the reading position, and DOS text-mode writers
// that store every LF as CR LF. Offsets are signed 64-bit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Spool;

// Why a file did not open for reading.
struct OpenFailure {
  bool missing = false;  // nothing has the name (nor can: a part of the path is no folder, or it is too long)
  std::string cause;     // else why, in the system's words ("Is a directory", "Permission denied"),
                         // or "not a regular file" for a FIFO, a socket and the like
};

class BinaryReader {
 public:
  // Gives a reader, or none when the file cannot be opened for reading (then
  // *failure, when given, says why). Only what can be read at any offset is
  // viewable: a regular file or a device, not a directory, FIFO or socket.
  static std::unique_ptr<BinaryReader> open(const std::string& path, OpenFailure* failure = nullptr);
  // Gives a reader over the open descriptor `fd`, which it then owns. With
  // a spool, every read first asks the spool for its bytes, and a read that
  // finds no byte at an offset waits there for more while the spool fills.
  static std::unique_ptr<BinaryReader> adopt(int fd, Spool* spool = nullptr);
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
  // When the file was last changed (ns), to tell whether what was read of it still holds.
  std::int64_t changed_at() const;
  // Which file the reader reads (its device and inode), to tell whether a name still leads to it.
  struct FileId id() const;
  // Reads up to `n` bytes at `offset` straight from the file, leaving the
  // reading position alone; gives the count read (0 at the end, -1 on an error).
  std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) const;
  // Whether the file is a regular file (else a device, which may never end).
  bool regular() const { return regular_; }
  // Whether a read that finds no byte may wait for more (a file still being written).
  bool waits_for_more() const { return spool_ != nullptr; }
  // The spool that fills the file, or none.
  Spool* spool() const { return spool_; }
  // For a compressed file shown as it is: why it was not decompressed; else "".
  const std::string& note() const { return note_; }
  void set_note(std::string note) { note_ = std::move(note); }
  // Reads up to `n` bytes at the reading position straight from the file,
  // bypassing the buffer, and moves past them; gives the count read (0 at the
  // end, -1 on an error).
  std::int64_t read_block(std::uint8_t* out, std::int64_t n);
  // The same at `offset`, leaving the reading position alone: a read that
  // finds no byte waits while the spool fills, as read_block does.
  std::int64_t read_at_waiting(std::int64_t offset, std::uint8_t* out, std::int64_t n) const;
  // Waits as a byte read at `offset` would (while the spool fills) and gives
  // whether there is a byte there then; the reading position stays.
  bool wait_for_byte_at(std::int64_t offset) const;

 private:
  explicit BinaryReader(int fd);
  int refill();

  int fd_;
  bool regular_ = true;
  Spool* spool_ = nullptr;       // for a file that is still being written
  std::string note_;
  std::int64_t buffer_pos_ = 0;  // file offset of data_[0]
  std::uint8_t* data_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

// Which file a name leads to: its device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Why a file could not be opened or read.
enum class FileError {
  none,
  missing,      // nothing has that name
  link,         // the name is a symbolic link where none may be followed
  not_regular,  // a directory, a FIFO, a device or a socket
  failed,       // any other error (permissions, a full disk, ...)
};

// A file written in DOS text mode: every LF is stored as CR LF. Every write
// is checked; good() and close() say whether all of it reached the file.
class TextWriter {
 public:
  // Opens the regular file `path` for appending, creating it when missing.
  // A symbolic link at the name is refused, never followed; a FIFO or a
  // device is refused without waiting. What is written reaches the file at
  // every line end, so an end by a signal loses no line. Gives none, with
  // *error set, when it cannot.
  static std::unique_ptr<TextWriter> append_to(const std::string& path, FileError* error);
  // Begins a new file for `path`: a temporary file created beside it
  // (O_EXCL), which close() renames over the name once all is written, so
  // that a reader never sees half of it and a failure leaves the old file as
  // it was. The name may hold a regular file, or nothing; with `over_links`
  // also a symbolic link, which is then replaced, never followed. Anything
  // else (a directory, a FIFO, a device) is refused with nothing written.
  // The new file gets the old regular file's permission bits and, where the
  // process may set them, its owner and group; else 0666 less the umask.
  // With `mode` (not -1) the new file gets those permission bits instead.
  static std::unique_ptr<TextWriter> replacing(const std::string& path, bool over_links, FileError* error,
                                               int mode = -1);
  // Closes the file, first putting it in place when it was begun by
  // replacing() and every write succeeded; a failed one is removed.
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
  // Writes out what is buffered, forces it to the disk and closes the file;
  // a file begun by replacing() is then renamed over its name, after a check
  // that the name still holds what it may. Gives false, and for replacing()
  // removes the temporary file and leaves the name as it was, when any step
  // or any earlier write failed. Gives the same again when called twice.
  bool close();
  // Leaves the name as it was: a file begun by replacing() is removed
  // unwritten; one opened by append_to() is closed.
  void discard();
  // The file written, from opening on; after close(), the file now at the
  // name, which the writer keeps open (its inode taken by no other file)
  // until it is destroyed.
  FileId id() const { return id_; }

 private:
  TextWriter(int fd, bool line_flush) : fd_(fd), line_flush_(line_flush) {}
  int fd_;
  bool line_flush_;            // write out at every line end
  std::string pending_;
  bool failed_ = false;
  bool closed_ = false;
  bool closed_ok_ = false;     // what close() gave
  std::string final_path_;     // replacing(): the name to rename over, else empty
  std::string temp_path_;      // replacing(): the temporary file beside it
  bool over_links_ = false;    // replacing(): a symbolic link at the name may be replaced
  int pin_fd_ = -1;            // replacing(): the file put in place, held open
  FileId id_;
};

// Reads the regular file `path` (a symbolic link to one is followed), at
// most `limit` bytes, into *text. Anything but a regular file is refused
// before it is opened, so that a FIFO or a device never holds the caller up.
// Gives FileError::none and the file's id in *id when it was read.
FileError read_regular_file(const std::string& path, std::size_t limit, std::string* text, FileId* id);

// Reads the regular file at the name `path` itself, at most `limit` bytes,
// into *text: a symbolic link there is refused (FileError::link), never
// followed, and anything but a regular file is refused without waiting.
FileError read_file_at(const std::string& path, std::size_t limit, std::string* text);

// Creates the folder `path` and each missing folder above it with the
// permission bits `mode`; gives true when `path` is then a folder.
bool make_folders(const std::string& path, int mode);

// The folder for the files a program keeps for the user between runs:
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state; "" when
// neither can be known.
std::string user_state_folder();

// What the name `path` itself holds, a symbolic link not followed:
// FileError::none for a regular file, else missing, link or not_regular.
FileError file_at(const std::string& path);
// What the name `path` leads to, through symbolic links: FileError::none
// for a regular file, else missing, not_regular or failed.
FileError file_behind(const std::string& path);
// Gives how many hard links the file `path` leads to has, or 0 when there is none.
std::int64_t link_count(const std::string& path);

// Deletes the file `path` when the name still holds the regular file `id`
// (not a link to it); gives false, deleting nothing, otherwise.
bool remove_file_if(const std::string& path, const FileId& id);

// Gives true when both paths name one existing file (the same device and
// inode), whatever links or spellings lead to it.
bool same_file(const std::string& a, const std::string& b);
// Puts the file `from` in the place of `to` in one step (a rename; across
// file systems a copy beside `to`, then a rename), and following symbolic
// links to `to`, so that a link named stays a link. Only a regular file at
// `from` is moved, and when `expected` is given only that very file. The
// new file keeps the permission bits of the file replaced and, where the
// process may set them, its owner and group; when the owner cannot be kept,
// the set-user-ID and set-group-ID bits are dropped. Gives false, with `to`
// as it was, when it cannot.
bool replace_file(const std::string& from, const std::string& to, const FileId* expected = nullptr);

// The real path (links, "." and ".." resolved) of the regular file that
// `reader` reads, when the name `path` leads to that very file now; "" for
// anything else (a device, a spool of decoded or piped bytes, a name that
// has been given to another file since).
std::string real_path_of(const BinaryReader& reader, const std::string& path);

}  // namespace platform
