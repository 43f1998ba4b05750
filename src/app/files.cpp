// Several files in one run: every file argument that could be viewed is kept,
// and one of them is viewed at a time. Each file has its record; the viewed
// file's is in the viewer's record, and :n, :p and :1..:9 put another in its
// place. Start-up only looks at each name; a file is opened when it is first
// shown, and only the few viewed last are kept open, so that any number of
// names works within the process's limit of open files. A name that cannot
// be viewed is skipped and said on the status line, at start-up or when it
// is reached.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/decompress.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr double kMessageSeconds = 1.2;
constexpr int kNameInQuestion = 40;  // characters of a file's name in the save question, at most
// Named files kept open while another is viewed, at most: a file viewed
// longer ago is closed, and opened again when it is next shown.
constexpr std::size_t kKeptOpen = 16;

// Every file that opened, in the order named. The viewed file's record is
// the file part of `viewer`, and its entry here holds an empty one until
// another file comes in; what belongs to the run (the settings that keys
// change, the switches, capture, the status line's note, the saved screen)
// is the rest of `viewer` and stays with the screen.
std::vector<std::unique_ptr<OpenFile>> open_files;
std::size_t current = 0;           // the entry of the viewed file
// For each entry, when it was last viewed (a count of views) and, while its
// file is closed, the reading position to take up when it is opened again.
struct Use {
  std::uint64_t viewed = 0;
  std::int64_t stream_pos = 0;
  FileId closed;                // the file it had open, to tell when the name leads to another
};
std::vector<Use> uses;
std::uint64_t views = 0;           // files viewed so far
// The run's options and what start-up found, the same for every file.
std::vector<NotOpened> skipped;    // the names that did not open, and why
int encoding_choice = -1;          // --encoding: 1 UTF-8, 0 the PC's, -1 as each file's text says
StartPlace start_place;            // +N or +/text: where each file opens

// Makes file k the viewed one, without drawing anything: the viewed file's
// record goes back to its entry and file k's takes its place.
void swap_in(std::size_t k) {
  uses[k].viewed = ++views;
  if (k == current) return;
  OpenFile& viewed = viewer;
  std::swap(viewed, *open_files[current]);
  std::swap(viewed, *open_files[k]);
  current = k;
}

// Opens the named file of `file` when it is closed, at the reading position
// `stream_pos`; gives false, with the reason in *why, when it cannot be opened.
bool open_again(OpenFile& file, std::int64_t stream_pos, NotOpened* why) {
  if (file.view_file != nullptr) return true;
  OpenFailure failure;
  file.view_file = BinaryReader::open(file.file_name, &failure);
  // A compressed file is viewed as its text, decompressed into a spool.
  if (file.view_file != nullptr)
    file.view_file = platform::decompressed(std::move(file.view_file), file.file_name, &failure.cause);
  if (file.view_file == nullptr) {
    *why = {file.file_name, failure.missing, file.file_name, failure.cause};
    return false;
  }
  file.view_file->seek(stream_pos);
  return true;
}

// The same for entry k.
bool open_entry(std::size_t k, NotOpened* why) {
  return open_again(k == current ? viewer : *open_files[k], uses[k].stream_pos, why);
}

// Closes the file viewed longest ago when more than kKeptOpen named files
// are open; the viewed file and standard input stay open.
void close_one_if_many() {
  std::size_t open = 0, oldest = open_files.size();
  for (std::size_t k = 0; k < open_files.size(); ++k) {
    const OpenFile& file = k == current ? viewer : *open_files[k];
    // Standard input and a decompressed text live in their spools only.
    if (file.view_file == nullptr || file.standard_input || file.view_file->spool() != nullptr) continue;
    ++open;
    if (k != current && (oldest == open_files.size() || uses[k].viewed < uses[oldest].viewed)) oldest = k;
  }
  if (open <= kKeptOpen || oldest == open_files.size()) return;
  uses[oldest].stream_pos = open_files[oldest]->view_file->tell();
  uses[oldest].closed = open_files[oldest]->view_file->id();
  open_files[oldest]->view_file.reset();
}

// Leaves entry k out of the run (its file cannot be opened any more).
void drop_entry(std::size_t k) {
  open_files.erase(open_files.begin() + static_cast<std::ptrdiff_t>(k));
  uses.erase(uses.begin() + static_cast<std::ptrdiff_t>(k));
  if (k < current) --current;
}

// The first screen of a file viewed for the first time, where the command
// line or its bookmark 0 asks, with its notes, as start-up shows the first file's.
void show_for_the_first_time() {
  if (encoding_choice < 0)
    choose_character_set();
  else
    viewer.utf8 = encoding_choice == 1;
  refresh_display_name();
  say_start_notes(show_file_first(start_place));
}

// Shows file k (0-based) where it was left; a file that cannot be opened
// now is said, and left out, and the view stays where it is. A file closed
// meanwhile whose name now leads to another file (a log rotated since) is
// shown from the top of the new one, with the note "rotated".
void go_to_file(std::size_t k) {
  NotOpened why;
  const bool was_closed = (k == current ? viewer : *open_files[k]).view_file == nullptr;
  if (!open_entry(k, &why)) {
    drop_entry(k);
    refresh_display_name();  // the viewed file's place has changed
    status_message(not_opened_text(why).c_str(), kMessageSeconds);
    return;
  }
  if (k != current) remember_position();  // the file left opens there again
  swap_in(k);
  close_one_if_many();
  view_checkpoint(false);  // a stopped scan of this file comes back to its own view
  if (!viewer.shown) {
    viewer.shown = true;
    show_for_the_first_time();
    return;
  }
  refresh_display_name();
  if (was_closed && viewer.view_file->id() != uses[k].closed) {
    begin_new_file(std::move(viewer.view_file));
    viewer.file_size = measure_file();
    redraw();
    take_top_when_empty();
    post_note(kNoteRotated);
    return;
  }
  redraw();
}

// Copies every named file (and standard input for '-') to standard output
// in order, then ends: 0 when all were copied, 1 when one did not open or a
// write failed.
[[noreturn]] void copy_files_through(const std::vector<std::string>& names) {
  int status = 0;
  for (const std::string& name : names) {
    if (name == "-") {
      if (!copy_input_to_output()) status = 1;
      continue;
    }
    if (open_viewed_file(name).empty()) {
      status = 1;
      continue;
    }
    if (!copy_file_to_output(*viewer.view_file)) status = 1;
    viewer.view_file.reset();
  }
  end_process(status);
}

}  // namespace

void open_named_files(const StartOptions& options) {
  open_files.clear();
  uses.clear();
  skipped.clear();
  current = 0;
  views = 0;
  encoding_choice = options.encoding;
  start_place = {options.start_line, options.find_text};
  forget_bookmark_saves();
  if (!device().output_is_terminal()) copy_files_through(options.files);
  const int tab_width = viewer.tab_width;
  bool input_taken = false;
  std::string input_error;
  for (const std::string& name : options.files) {
    std::string path = "standard input";
    const bool input = name == "-";
    NotOpened why;
    why.name = name;
    if (input) {
      if (!input_taken) viewer.view_file = open_standard_input(&input_error);
      if (input_taken || !viewer.view_file) {  // standard input is viewed once
        skipped.push_back(why);
        continue;
      }
      input_taken = true;
    } else {
      path = find_viewed_file(name, &why);
      if (path.empty()) {
        skipped.push_back(why);
        continue;
      }
      if (!open_files.empty()) viewer.tab_width = tab_width;  // only the first file's extension sets it
    }
    auto file = std::make_unique<OpenFile>();
    file->view_file = std::move(viewer.view_file);
    file->file_name = path;
    file->standard_input = input;
    file->search_regex = viewer.regex_mode;
    open_files.push_back(std::move(file));
    uses.emplace_back();
  }
  // The first file that opens is viewed; one that cannot be opened after
  // all is skipped as a name that could not be viewed.
  while (!open_files.empty()) {
    NotOpened why;
    if (open_again(*open_files.front(), 0, &why)) break;
    skipped.push_back(why);
    drop_entry(0);
  }
  if (open_files.empty()) {  // nothing to view: every name's reason, on standard error
    bool input_said = false;  // standard input's reason is the same every time
    for (const NotOpened& why : skipped) {
      if (why.name != "-") {
        say_not_opened(why);
      } else if (!input_said) {
        error_message(input_error);
        input_said = true;
      }
    }
    end_process(1);
  }
  OpenFile& first = *open_files.front();
  viewer.view_file = std::move(first.view_file);
  viewer.file_name = first.file_name;
  viewer.standard_input = first.standard_input;
  viewer.search_regex = first.search_regex;
  viewer.shown = true;
  uses.front().viewed = ++views;
}

int open_file_count() { return static_cast<int>(open_files.size()); }

void report_skipped_files() {
  for (const NotOpened& why : skipped) status_message(not_opened_text(why).c_str(), kMessageSeconds);
}

std::string file_place() {
  if (open_files.size() < 2) return "";
  return " (" + std::to_string(current + 1) + "/" + std::to_string(open_files.size()) + ")";
}

namespace {

// The key after ':' and what it goes to: +1 the next file, -1 the
// previous one, else the n-th (1..9) as 10 + n.
constexpr int kNextFile = 1, kPreviousFile = -1, kNthFile = 10;
struct FileCommand {
  CommandInfo info;
  int target;
};
const FileCommand kFileCommands[] = {
    {{"next-file", "the next file"}, kNextFile},
    {{"previous-file", "the previous file"}, kPreviousFile},
    {{"file-1", "the file numbered 1"}, kNthFile + 1},
    {{"file-2", "the file numbered 2"}, kNthFile + 2},
    {{"file-3", "the file numbered 3"}, kNthFile + 3},
    {{"file-4", "the file numbered 4"}, kNthFile + 4},
    {{"file-5", "the file numbered 5"}, kNthFile + 5},
    {{"file-6", "the file numbered 6"}, kNthFile + 6},
    {{"file-7", "the file numbered 7"}, kNthFile + 7},
    {{"file-8", "the file numbered 8"}, kNthFile + 8},
    {{"file-9", "the file numbered 9"}, kNthFile + 9},
};

}  // namespace

std::vector<CommandInfo> file_commands() {
  std::vector<CommandInfo> infos;
  for (const FileCommand& command : kFileCommands) infos.push_back(command.info);
  return infos;
}

void file_command() {
  Key key{read_key(), 0};
  if (key.code == 0) key.scan = read_key();
  const std::string_view name = bound_command(KeyMode::files, key);
  int chosen = 0;
  for (const FileCommand& command : kFileCommands)
    if (name == command.info.name) chosen = command.target;
  std::size_t target;
  if (chosen == kNextFile) {
    if (current + 1 >= open_files.size()) {
      status_message(" no next file", kMessageSeconds);
      return;
    }
    target = current + 1;
  } else if (chosen == kPreviousFile) {
    if (current == 0) {
      status_message(" no previous file", kMessageSeconds);
      return;
    }
    target = current - 1;
  } else if (chosen > kNthFile) {
    target = static_cast<std::size_t>(chosen - kNthFile - 1);
    if (target >= open_files.size()) {
      const std::string text = " there is no file " + std::to_string(target + 1);
      status_message(text.c_str(), kMessageSeconds);
      return;
    }
  } else {
    return;  // any other key cancels
  }
  if (target != current) go_to_file(target);
}

bool ask_to_save_bookmarks() {
  if (open_files.size() < 2)
    return viewer.standard_input || viewer.bookmarks_changed == 0 || save_bookmarks(viewer.file_name) != 0;
  const std::size_t viewed = current;
  for (std::size_t k = 0; k < open_files.size(); ++k) {
    swap_in(k);
    NotOpened why;  // a file closed meanwhile is opened again to be measured; one gone keeps its bookmarks
    if (viewer.standard_input || viewer.bookmarks_changed == 0 || !open_entry(k, &why)) continue;
    if (save_bookmarks(viewer.file_name, abbreviate_name(viewer.file_name, kNameInQuestion).substr(0, kNameInQuestion)) == 0) {
      swap_in(viewed);
      return false;
    }
  }
  swap_in(viewed);
  return true;
}
