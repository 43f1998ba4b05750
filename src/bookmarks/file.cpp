// The bookmark file: slots '0'..':' and the viewed file's size as 23 fixed
// records of 22 bytes (a number filled with blanks to 20 characters, CR LF),
// rewritten in place. A file saved for another size of the viewed file is
// rejected and deleted.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr char kFirstSaved = '0', kLastSaved = ':';  // the user's ten and the end of file
constexpr int kRecordRead = 24;      // a record line is read as at most 23 characters
constexpr long kFileBytes = 23 * 22;  // 22 records of slots and one of the size
constexpr double kMessageSeconds = 0.6, kRejectSeconds = 1.2;

// Asks `question` on the prompt line and gives the first code of the key,
// lower-cased; an extended key's scan code is read and dropped.
int ask(const char* question) {
  prompt_open(question);
  int key = read_key();
  if (key == 0) read_key();
  prompt_close();
  return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

void write_record(std::FILE* file, std::int64_t value) {
  std::fprintf(file, "%-20" PRId64 "\r\n", value);
}

// One record read as a line: the number at its start (blanks skipped, a sign,
// digits; 0 without digits), or none when the file has ended.
std::optional<std::int64_t> read_record(std::FILE* file) {
  char line[kRecordRead];
  if (std::fgets(line, sizeof line, file) == nullptr) return std::nullopt;
  return std::strtoll(line, nullptr, 10);
}

// Places (line, offset) into slot `key` the way the table records positions.
void record_slot(int key, std::int64_t line, std::int64_t offset) {
  viewer.line_no = line;
  viewer.file_pos = offset;
  bookmark(key, 'r');
}

// Empties slots '0'..':' and counts the change; the view does not move.
void empty_saved_slots() {
  std::int64_t line_no = viewer.line_no;
  for (int key = kFirstSaved; key <= kLastSaved; ++key) record_slot(key, 0, 0);
  ++viewer.bookmarks_changed;
  viewer.line_no = line_no;
  viewer.file_pos = viewer.view_file->tell();
}

// Opens the bookmark file in `mode` unless it is open already. The viewed
// file itself (a viewed notes.kbm, or a link to it) is never taken for it, as
// that would destroy the text. The stream is unbuffered, so a load sees what
// another viewer sharing the file last saved.
std::FILE* open_bookmark_file(const std::string& name, const char* mode) {
  if (!viewer.bookmark_file && !same_file(name, viewer.file_name)) {
    viewer.bookmark_file.reset(std::fopen(name.c_str(), mode));
    if (viewer.bookmark_file) std::setvbuf(viewer.bookmark_file.get(), nullptr, _IONBF, 0);
  }
  return viewer.bookmark_file.get();
}

}  // namespace

std::string bookmark_file_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', start + 1);
  return path.substr(0, dot) + ".kbm";
}

int save_bookmarks(const std::string& path) {
  int key = ask(" do you wish to save your bookmarks? [y/n] ");
  if (key == kKeyEsc) return 0;
  if (key != 'y') return 1;
  draw_status_line(nullptr);  // the status line once more, without waiting for a key
  std::string name = bookmark_file_name(path);
  std::FILE* file = open_bookmark_file(name, "w+b");
  if (file == nullptr) {
    timed_message("file i/o debacle   ", kMessageSeconds);
    return 1;
  }
  std::rewind(file);
  for (int k = kFirstSaved; k <= kLastSaved; ++k) {
    write_record(file, bookmark(k, 'c'));
    write_record(file, bookmark(k, 'b'));
  }
  write_record(file, viewer.file_size);
  // A longer file left by someone else keeps no stale tail after the records.
  bool written = std::fflush(file) == 0 && ftruncate(fileno(file), kFileBytes) == 0;
  std::rewind(file);
  if (!written) {
    timed_message("file i/o debacle   ", kMessageSeconds);
    return 1;
  }
  timed_message("saving bookmarks", kMessageSeconds);
  viewer.bookmarks_changed = 0;
  return 1;
}

int load_bookmarks(const std::string& path) {
  std::string name = bookmark_file_name(path);
  std::FILE* file = open_bookmark_file(name, "r+b");
  if (file == nullptr) {
    timed_message("no bookmark file", kMessageSeconds);
    return 0;
  }
  std::rewind(file);
  std::int64_t line_no = viewer.line_no;
  for (int key = kFirstSaved; key <= kLastSaved; ++key) {
    std::int64_t line = read_record(file).value_or(0);
    std::int64_t offset = read_record(file).value_or(0);
    // A position the viewed file cannot have (the file is another one, or
    // was edited by hand) leaves the slot empty.
    const bool possible = line >= 0 && offset >= 0 && offset <= viewer.file_size && line <= offset;
    record_slot(key, line == 1 || !possible ? 0 : line, possible ? offset : 0);
  }
  viewer.line_no = line_no;
  viewer.file_pos = viewer.view_file->tell();
  timed_message("retrieving bookmarks    ", kMessageSeconds);
  if (read_record(file) == viewer.file_size)
    std::rewind(file);
  else
    reject_bookmark_file(name);
  viewer.bookmarks_changed = 0;
  return 1;
}

void reject_bookmark_file(const std::string& name) {
  // Like a timed message, it shows only until a key, and not at all after one.
  if (!key_typed_ahead()) {
    set_text_colour(kRed);
    put_text("\r checksum failed; bookmarks unnacceptable");
    wait_seconds_or_key(kRejectSeconds);
  }
  viewer.bookmark_file.reset();
  remove_file(name);
  empty_saved_slots();
}

void clear_bookmarks() {
  if (ask(" do you wish to clear all bookmarks? (y/n) ") != 'y') return;
  empty_saved_slots();
}
