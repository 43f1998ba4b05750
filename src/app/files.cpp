// Several files in one run: every file argument that opens is kept, and one
// of them is viewed at a time. Each file has its record; the viewed file's is
// in the viewer's record, and :n, :p and :1..:9 put another in its place. A
// name that does not open is skipped, and said on the status line.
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

// Every file that opened, in the order named. The viewed file's record is
// the file part of `viewer`, and its entry here holds an empty one until
// another file comes in; what belongs to the run (the settings that keys
// change, the switches, capture, the status line's note, the saved screen)
// is the rest of `viewer` and stays with the screen.
std::vector<std::unique_ptr<OpenFile>> open_files;
std::size_t current = 0;           // the entry of the viewed file
// The run's options and what start-up found, the same for every file.
std::vector<NotOpened> skipped;    // the names that did not open, and why
int encoding_choice = -1;          // --encoding: 1 UTF-8, 0 the PC's, -1 as each file's text says
StartPlace start_place;            // +N or +/text: where each file opens

// Makes file k the viewed one, without drawing anything: the viewed file's
// record goes back to its entry and file k's takes its place.
void swap_in(std::size_t k) {
  if (k == current) return;
  OpenFile& viewed = viewer;
  std::swap(viewed, *open_files[current]);
  std::swap(viewed, *open_files[k]);
  current = k;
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

// Shows file k (0-based) where it was left.
void go_to_file(std::size_t k) {
  swap_in(k);
  view_checkpoint(false);  // a stopped scan of this file comes back to its own view
  if (!viewer.shown) {
    viewer.shown = true;
    show_for_the_first_time();
    return;
  }
  refresh_display_name();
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
  skipped.clear();
  current = 0;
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
      path = open_viewed_file(name, &why);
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
}

int open_file_count() { return static_cast<int>(open_files.size()); }

void report_skipped_files() {
  for (const NotOpened& why : skipped) status_message(not_opened_text(why).c_str(), kMessageSeconds);
}

std::string file_place() {
  if (open_files.size() < 2) return "";
  return " (" + std::to_string(current + 1) + "/" + std::to_string(open_files.size()) + ")";
}

void file_command() {
  int key = read_key();
  if (key == 0) {  // an extended key cancels; its scan code goes too
    read_key();
    return;
  }
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  std::size_t target;
  if (key == 'n') {
    if (current + 1 >= open_files.size()) {
      status_message(" no next file", kMessageSeconds);
      return;
    }
    target = current + 1;
  } else if (key == 'p') {
    if (current == 0) {
      status_message(" no previous file", kMessageSeconds);
      return;
    }
    target = current - 1;
  } else if (key >= '1' && key <= '9') {
    target = static_cast<std::size_t>(key - '1');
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
    if (viewer.standard_input || viewer.bookmarks_changed == 0) continue;
    if (save_bookmarks(viewer.file_name, abbreviate_name(viewer.file_name, kNameInQuestion).substr(0, kNameInQuestion)) == 0) {
      swap_in(viewed);
      return false;
    }
  }
  swap_in(viewed);
  return true;
}
