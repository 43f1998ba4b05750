// The program's entry: the command line, opening the file with its extension
// search, the display name, and the first screen.
#include <cstdio>
#include <cstring>

#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "extras/extras.h"
#include "frame/frame.h"
#include "frame/state.h"
#include "pager/pager.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// Tried in this order after the name as typed.
constexpr const char* kExtensions[] = {".txt", ".doc", ".man", ".faq", ".ini",
                                       ".bat", ".c",   ".h",   ".cpp", ".hpp"};
constexpr int kDisplayNameLimit = 22;
constexpr int kDefaultTabWidth = 8;
constexpr int kSourceTabWidth = 4;  // for a .c, .h, .cpp or .hpp found by the search
constexpr char kArrow = 0x1A;       // shown as a right arrow
// Together these bound the carriage return count to the head of the file, 16 * 512 = 8192 bytes,
// however large the file is.
constexpr int kHeadBlocks = 16, kHeadBlockBytes = 512;

// Applies one switch argument (it begins with '-').
void apply_switch(const char* arg, bool* convert) {
  switch (arg[1]) {
    case 'f':
      *convert = true;
      break;
    case 'g':
      viewer.text_colour = kDarkGrey;
      break;
    case 't':
      // Only one digit is read, so -t12 gives 1. The value 0 is never stored by -t0, which gives
      // 8, because a tab_width of 0 means "not chosen yet" to open_viewed_file and
      // show_first_screen.
      if (arg[2] >= '0' && arg[2] <= '9')
        viewer.tab_width = arg[2] == '0' ? kDefaultTabWidth : arg[2] - '0';
      break;
    case 'c': {
      int value = 0;
      // At most two characters are converted, so -c123 gives 12; -c0, -c16 and -cx leave the
      // colour as it was.
      if (std::sscanf(arg + 2, "%2d", &value) == 1 && value >= 1 && value <= 15)
        viewer.text_colour = value;
      break;
    }
    default:
      break;
  }
}

// The name with the bytes that would move the cursor (bell, backspace, line
// feed, carriage return) shown as '?', so that the status line stays one row.
std::string without_cursor_controls(std::string name) {
  for (char& c : name)
    if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = '?';
  return name;
}

}  // namespace

int parse_switches(int argc, char** argv, bool* convert) {
  *convert = false;
  if (argc <= 1) {
    take_screen();
    help_screen();
    end_process(0, ExitScreen::keep_text);
  }
  // A lone argument is taken as the file name even when it begins with "-", so switches are
  // applied only when there are at least two arguments.
  if (argc == 2) return 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) apply_switch(argv[i], convert);
  return i < argc ? i : 0;
}

std::string open_viewed_file(const std::string& name) {
  if ((viewer.view_file = BinaryReader::open(name))) return name;
  for (const char* extension : kExtensions) {
    std::string candidate = name + extension;
    if ((viewer.view_file = BinaryReader::open(candidate))) {
      // The letter after the dot picks out .c, .cpp, .h and .hpp, since no other entry of the list
      // begins with c or h. A width given by -t is kept, and a name that opens as typed has
      // returned before this.
      if (viewer.tab_width == 0 && (extension[1] == 'c' || extension[1] == 'h'))
        viewer.tab_width = kSourceTabWidth;
      return candidate;
    }
  }
  out_format(" sorry; \"%s\" exists only in your mind.", name.c_str());
  return "";
}

std::string abbreviate_name(const std::string& path, int limit) {
  if (static_cast<int>(path.size()) > limit) {
    std::size_t first = path.find('/'), last = path.rfind('/');
    if (first == std::string::npos) return path.substr(0, kTextField - 1);
    // For "/usr/share/doc/kel/readme.txt" the first '/' is at 0 and the last at 18, which gives
    // "/", two arrows and "/readme.txt". With a single '/' in the path, that slash appears on both
    // sides of the arrows.
    std::string shortened = path.substr(0, first + 1) + kArrow + kArrow + path.substr(last);
    return shortened.substr(0, kTextField - 1);
  }
  // The prefix is added after the length test, so a bare name of 22 characters comes out as 24.
  if (path[0] == '.' || path[0] == '/') return path;
  return "./" + path;
}

void to_lower_in_place(char* text) {
  for (int i = 0; i < kTextField + 1 && text[i] != '\0'; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

int count_carriage_returns() {
  BinaryReader& file = *viewer.view_file;
  file.seek(0);
  viewer.cr_count = 0;
  std::uint8_t block[kHeadBlockBytes];
  for (int b = 0; b < kHeadBlocks; ++b) {
    // A short block does not end the count; only a result of zero or less does.
    std::int64_t got = file.read_block(block, kHeadBlockBytes);
    if (got <= 0) break;
    for (std::int64_t i = 0; i < got; ++i) viewer.cr_count += block[i] == '\r';
  }
  file.seek(0);
  return viewer.cr_count;
}

std::int64_t measure_file() {
  BinaryReader& file = *viewer.view_file;
  std::int64_t here = file.tell();
  std::int64_t size = file.seek_end();
  file.seek(here);
  return size;
}

void show_first_screen() {
  // This waits until the file is open, because the extension search may have set the width for
  // source files.
  if (viewer.tab_width == 0) viewer.tab_width = kDefaultTabWidth;
  take_screen();
  // The cursor row and the old screen must be taken before clear_screen wipes them.
  viewer.saved_row = cursor_row() - 1;
  screenblock(1, 1, kScreenColumns, kScreenRows - 1, 1, kBlockOldScreen);
  // Leaves the file at offset 0 and measure_file keeps it there, so drawing starts from the top.
  count_carriage_returns();
  viewer.file_size = measure_file();
  clear_screen();
  draw_lines(24, DrawMode::scroll);
  bookmark(';', 's');
  if (viewer.cr_count == 0) {
    timed_message("UNIX text file!       ", 1.5);
    timed_message("Convert with kel -f!  ", 1.5);
  }
}

void kel_main(int argc, char** argv) {
  bool convert = false;
  int file_index = parse_switches(argc, argv, &convert);
  if (file_index == 0) {
    out_text(" please provide a filename");
    end_process(1);
  }
  // convert_file never returns, and it gets the name as typed, without the extension search.
  if (convert) convert_file(join_switches(argc, argv), argv[file_index]);
  std::string path = open_viewed_file(argv[file_index]);
  if (path.empty()) end_process(1);
  // Only the displayed name is altered; file_name and the bookmarks use the path that really
  // opened.
  viewer.display_name = without_cursor_controls(abbreviate_name(path, kDisplayNameLimit));
  viewer.file_name = path;
  show_first_screen();
  load_bookmarks(path);
  if (bookmark('0', 'c') != 0) bookmark('0', 'g');
  // The loop has no exit of its own: the process ends from within a command.
  for (;;) command_turn(viewer.display_name);
}
