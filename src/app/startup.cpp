// The program's entry: the command line, the display name, and the first
// screen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kDefaultTabWidth = 8;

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
      if (arg[2] >= '0' && arg[2] <= '9')
        viewer.tab_width = arg[2] == '0' ? kDefaultTabWidth : arg[2] - '0';
      break;
    case 'c': {
      int value = 0;
      if (std::sscanf(arg + 2, "%2d", &value) == 1 && value >= 1 && value <= 15)
        viewer.text_colour = value;
      break;
    }
    default:
      break;
  }
}

// The long options, each a whole argument: --mouse asks the terminal for
// reports of the mouse wheel (three lines a notch) instead of turning the
// wheel into cursor keys. Gives true when `arg` is one.
bool apply_long_option(const char* arg) {
  if (std::strcmp(arg, "--mouse") == 0) {
    set_wheel_reports(true);
    return true;
  }
  return false;
}

}  // namespace

int parse_switches(int argc, char** argv, bool* convert) {
  *convert = false;
  if (argc <= 1) {
    take_screen();
    // The whole box is left on the normal screen, however few rows the terminal has.
    int rows, columns;
    terminal_size(&rows, &columns);
    set_layout(std::max(rows, help_page_rows() + 1), columns);
    resize_screen(layout.rows, layout.columns);
    help_screen();
    end_process(0, ExitScreen::keep_text);
  }
  if (argc == 2) return 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i)
    if (!apply_long_option(argv[i])) apply_switch(argv[i], convert);
  return i < argc ? i : 0;
}

void show_first_screen() {
  if (viewer.tab_width == 0) viewer.tab_width = kDefaultTabWidth;
  take_screen();
  take_terminal_size();
  viewer.saved_row = cursor_row() - 1;
  screenblock(1, 1, layout.columns, layout.text_rows, 1, kBlockOldScreen);
  count_carriage_returns();
  viewer.file_size = measure_file();
  clear_screen();
  draw_lines(layout.text_rows, DrawMode::scroll);
  bookmark(';', 's');
  set_resize_handler(follow_terminal_size);
  // The whole status line is there at once; the start-up messages show over
  // its left end. Its note stays pending for the first turn of the loop.
  const int note = viewer.status_note;
  draw_status_line(&viewer.display_name);
  viewer.status_note = note;
  // A key ends the messages at once, and every message after it is left out.
  if (viewer.cr_count == 0 && !timed_message("UNIX text file!       ", 1.5))
    timed_message("Convert with kel -f!  ", 1.5);
}

void kel_main(int argc, char** argv) {
  set_quit_handler(quit_viewer);
  bool convert = false;
  int file_index = parse_switches(argc, argv, &convert);
  if (file_index == 0) {
    out_text(" please provide a filename");
    end_process(1);
  }
  if (convert) convert_file(join_switches(argc, argv), argv[file_index]);
  std::string path = open_viewed_file(argv[file_index]);
  if (path.empty()) end_process(1);
  viewer.file_name = path;
  refresh_display_name();
  show_first_screen();
  load_bookmarks(path);
  if (bookmark('0', 'c') != 0) bookmark('0', 'g');
  for (;;) command_turn(viewer.display_name);
}
