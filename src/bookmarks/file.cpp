// The bookmark file: slots '0'..':' and the viewed file's size as 23 fixed
// records of 22 bytes (a number filled with blanks to 20 characters, CR LF).
// It is read whole and written whole: a save writes a new file beside it and
// renames it over the name, so a link there is replaced, never followed, and
// a failed save leaves the old file as it was. A file saved for a larger
// viewed file is rejected, and deleted only when it is exactly what kel writes.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr char kFirstSaved = '0', kLastSaved = ':';  // the user's ten and the end of file
constexpr std::size_t kRecords = 23;                 // 22 of slots and one of the size
constexpr std::size_t kRecordBytes = 22;             // 20 characters of number, CR LF
constexpr std::size_t kNumberWidth = 20;
constexpr std::size_t kFileBytes = kRecords * kRecordBytes;
constexpr std::size_t kSizeRecord = kRecords - 1;
constexpr std::size_t kReadLimit = 64 * 1024;  // enough to tell whether more follows the records
constexpr double kMessageSeconds = 0.6, kRejectSeconds = 1.2;
constexpr const char* kFailed = "file i/o debacle   ";
constexpr const char* kNotPlain = "kbm: not a plain file";  // a directory, FIFO or device has the name
constexpr const char* kForeign = "not a bookmark file";

// How much of a file is what kel writes.
enum class FileLayout {
  foreign,            // it does not begin with the 23 records
  records_then_more,  // the 23 records, then more that kel did not write
  exact,              // the 23 records and nothing else: a file kel wrote
};

// Asks `question` on the prompt line and gives the first code of the key,
// lower-cased; an extended key's scan code is read and dropped.
int ask(const char* question) {
  prompt_open(question);
  int key = read_key();
  if (key == 0) read_key();
  prompt_close();
  return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

std::string record(std::int64_t value) {
  char text[kRecordBytes + 8];
  std::snprintf(text, sizeof text, "%-20" PRId64 "\r\n", value);
  return text;
}

// Whether `r` is one record as kel writes it: an optional minus sign, at
// least one digit, blanks up to 20 characters, CR LF.
bool is_record(std::string_view r) {
  if (r.size() != kRecordBytes || r[kNumberWidth] != '\r' || r[kNumberWidth + 1] != '\n') return false;
  std::size_t i = r[0] == '-' ? 1 : 0;
  const std::size_t digits = i;
  while (i < kNumberWidth && r[i] >= '0' && r[i] <= '9') ++i;
  if (i == digits) return false;
  while (i < kNumberWidth && r[i] == ' ') ++i;
  return i == kNumberWidth;
}

FileLayout layout_of(std::string_view text) {
  if (text.size() < kFileBytes) return FileLayout::foreign;
  for (std::size_t k = 0; k < kRecords; ++k)
    if (!is_record(text.substr(k * kRecordBytes, kRecordBytes))) return FileLayout::foreign;
  return text.size() == kFileBytes ? FileLayout::exact : FileLayout::records_then_more;
}

// The number of record k (0-based) of a file whose layout is not foreign.
std::int64_t value_of(std::string_view text, std::size_t k) {
  return std::strtoll(text.data() + k * kRecordBytes, nullptr, 10);
}

// Empties slots '0'..':' and counts the change; the view does not move.
void empty_saved_slots() {
  for (int key = kFirstSaved; key <= kLastSaved; ++key) mark_place(key, {0, 0});
  ++viewer.bookmarks_changed;
}

// Says in red at the start of the status line why the file was not taken,
// for 1.2 seconds or until a key.
void say_refused(const char* text) { status_message(text, kRejectSeconds); }

// Whether the name may be saved over, saying why not on the status row: it
// holds nothing, a link (replaced, not followed) or a bookmark file; never
// the viewed file itself (a viewed notes.kbm, or a link to it), nor what
// someone else keeps there.
bool may_save_over(const std::string& name) {
  if (same_file(name, viewer.file_name)) {
    timed_message(kFailed, kMessageSeconds);
    return false;
  }
  switch (file_at(name)) {
    case FileError::missing:
    case FileError::link:
      return true;
    case FileError::not_regular:
      timed_message(kNotPlain, kMessageSeconds);
      return false;
    case FileError::none: {
      std::string text;
      FileId id;
      if (read_regular_file(name, kReadLimit, &text, &id) != FileError::none) break;
      if (layout_of(text) != FileLayout::foreign) return true;
      timed_message(kForeign, kMessageSeconds);
      return false;
    }
    default:
      break;
  }
  timed_message(kFailed, kMessageSeconds);
  return false;
}

// The bookmark files written in this run, each with the viewed file whose
// bookmarks it holds, both as absolute paths: two viewed files that give the
// same bookmark file name cannot both save there.
std::vector<std::pair<std::string, std::string>> saved_in_this_run;

std::string absolute_path(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : full).lexically_normal().string();
}

// The viewed file other than this one that saved to `name` in this run, or "".
std::string saved_by_another(const std::string& name) {
  const std::string here = absolute_path(viewer.file_name), kbm = absolute_path(name);
  for (const auto& [file, viewed] : saved_in_this_run)
    if (file == kbm && viewed != here) return viewed;
  return "";
}

void note_saved(const std::string& name) {
  const std::string here = absolute_path(viewer.file_name), kbm = absolute_path(name);
  for (const auto& [file, viewed] : saved_in_this_run)
    if (file == kbm && viewed == here) return;
  saved_in_this_run.emplace_back(kbm, here);
}

}  // namespace

void forget_bookmark_saves() { saved_in_this_run.clear(); }

std::string bookmark_file_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', start + 1);
  return path.substr(0, dot) + ".kbm";
}

int save_bookmarks(const std::string& path, const std::string& named) {
  const std::string question =
      named.empty() ? " do you wish to save your bookmarks? [y/n] " : " save the bookmarks of " + named + "? [y/n] ";
  int key = ask(question.c_str());
  if (key == kKeyEsc) return 0;
  if (key != 'y') return 1;
  draw_status_line(nullptr);  // the status line once more, without waiting for a key
  const std::string name = bookmark_file_name(path);
  const std::string other = saved_by_another(name);
  if (!other.empty()) {
    status_message(("\r not saved: " + name + " holds the bookmarks of " + other).c_str(), kRejectSeconds);
    return 1;
  }
  if (!may_save_over(name)) return 1;
  FileError error;
  std::unique_ptr<TextWriter> out = TextWriter::replacing(name, true, &error);
  if (out) {
    for (int k = kFirstSaved; k <= kLastSaved; ++k) {
      out->write_binary(record(bookmark(k, 'c')));
      out->write_binary(record(bookmark(k, 'b')));
    }
    // The size now, not at start-up: a file that grows is saved as it is.
    out->write_binary(record(measure_file()));
  }
  if (!out || !out->close()) {
    timed_message(kFailed, kMessageSeconds);
    return 1;
  }
  note_saved(name);
  timed_message("saving bookmarks", kMessageSeconds);
  viewer.bookmarks_changed = 0;
  return 1;
}

BookmarksRead read_bookmarks(const std::string& path) {
  const std::string name = bookmark_file_name(path);
  std::string text;
  FileId id;
  const FileError error =
      same_file(name, viewer.file_name) ? FileError::missing : read_regular_file(name, kReadLimit, &text, &id);
  if (error == FileError::not_regular) return BookmarksRead::not_plain;
  if (error != FileError::none) return BookmarksRead::none;
  const FileLayout shape = layout_of(text);
  if (shape == FileLayout::foreign) {
    // Someone's notes under the name: left alone, and no bookmark is taken from it.
    empty_saved_slots();
    viewer.bookmarks_changed = 0;
    return BookmarksRead::foreign;
  }
  const std::int64_t recorded = value_of(text, kSizeRecord);
  // A file still decompressing has no size yet: its bookmarks are taken as
  // far as the size recorded, and the check waits until its end is known.
  const bool size_unknown = input_may_come();
  const std::int64_t size_now = size_unknown ? std::max(recorded, measure_file()) : measure_file();
  viewer.bookmarks_size = size_unknown ? recorded : -1;
  for (int key = kFirstSaved; key <= kLastSaved; ++key) {
    const std::size_t k = static_cast<std::size_t>(key - kFirstSaved) * 2;
    const std::int64_t line = value_of(text, k), offset = value_of(text, k + 1);
    // A position the viewed file cannot have (the file is another one, or
    // was edited by hand) leaves the slot empty; so does the end of the file
    // once the file has grown past it.
    const bool possible = line >= 0 && offset >= 0 && offset <= recorded && offset <= size_now &&
                          line <= offset && (key != kLastSaved || recorded == size_now);
    mark_place(key, {line == 1 || !possible ? 0 : line, possible ? offset : 0});
    viewer.bookmark_table[key - '0'].count_again = possible && line > 1;
  }
  viewer.bookmarks_changed = 0;
  // Saved for a file larger than this one: not this file's bookmarks. A file
  // that has grown since (a log) keeps them. Only a file that is exactly
  // what kel writes is deleted.
  if (recorded <= size_now) return BookmarksRead::taken;
  if (shape == FileLayout::exact) remove_file_if(name, id);
  empty_saved_slots();
  viewer.bookmarks_changed = 0;
  return BookmarksRead::rejected;
}

void check_bookmarks_size() {
  if (viewer.bookmarks_size < 0 || input_may_come()) return;
  const std::int64_t recorded = viewer.bookmarks_size;
  viewer.bookmarks_size = -1;
  BookmarkSlot& end = viewer.bookmark_table[kLastSaved - '0'];
  if (recorded <= measure_file()) {
    if (recorded != measure_file()) end = BookmarkSlot{};  // the end it saved is the end no more
    return;
  }
  // Saved for a larger file: not this file's bookmarks (the file is left as it is).
  empty_saved_slots();
  viewer.bookmarks_changed = 0;
  say_bookmarks_read(BookmarksRead::rejected);
}

void say_bookmarks_read(BookmarksRead read) {
  switch (read) {
    case BookmarksRead::none:
      timed_message("no bookmark file", kMessageSeconds);
      break;
    case BookmarksRead::not_plain:
      timed_message(kNotPlain, kMessageSeconds);
      break;
    case BookmarksRead::foreign:
      say_refused("\r not a bookmark file; left as it is");
      break;
    case BookmarksRead::taken:
      timed_message("retrieving bookmarks    ", kMessageSeconds);
      break;
    case BookmarksRead::rejected:
      // Shown only until a key, and not at all after one.
      if (!timed_message("retrieving bookmarks    ", kMessageSeconds) && !key_typed_ahead()) {
        set_text_colour(kRed);
        put_text("\r checksum failed; bookmarks unnacceptable");
        wait_seconds_or_key(kRejectSeconds);
      }
      break;
  }
}

int load_bookmarks(const std::string& path) {
  const BookmarksRead read = read_bookmarks(path);
  say_bookmarks_read(read);
  return read == BookmarksRead::none || read == BookmarksRead::not_plain ? 0 : 1;
}

void clear_bookmarks() {
  if (ask(" do you wish to clear all bookmarks? (y/n) ") != 'y') return;
  empty_saved_slots();
}
