// The program's entry: the command line, the display name, and the first
// screen.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace

int parse_switches(int argc, char** argv, bool* convert) {
  *convert = false;
  if (argc <= 1) {
    take_screen();
    // The whole box is left on the normal screen, however few rows the terminal has.
    int rows, columns;
    terminal_size(&rows, &columns);
    set_layout(std::max(rows, help_rows() + 1), columns);
    resize_screen(layout.rows, layout.columns);
    help_screen();
    end_process(0, ExitScreen::keep_text);
  }
  if (argc == 2) return 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) apply_switch(argv[i], convert);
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
  if (viewer.cr_count == 0) {
    timed_message("UNIX text file!       ", 1.5);
    timed_message("Convert with kel -f!  ", 1.5);
  }
}

namespace {

// Takes the --encoding=utf-8|cp437 options out of the arguments: gives 1
// for UTF-8, 0 for code page 437, -1 when none was given; ends the process
// with status 2 on another value.
int take_encoding_option(int* argc, char** argv) {
  constexpr const char* kOption = "--encoding=";
  const std::size_t option_length = std::strlen(kOption);
  int chosen = -1, kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], kOption, option_length) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const std::string value = argv[i] + option_length;
    if (value == "utf-8" || value == "utf8" || value == "UTF-8") {
      chosen = 1;
    } else if (value == "cp437") {
      chosen = 0;
    } else {
      out_format(" kel: unknown encoding \"%s\" (utf-8 or cp437)\n", value.c_str());
      end_process(2);
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return chosen;
}

}  // namespace

void kel_main(int argc, char** argv) {
  set_quit_handler(quit_viewer);
  const int encoding = take_encoding_option(&argc, argv);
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
  if (encoding < 0)
    choose_character_set();
  else
    viewer.utf8 = encoding == 1;
  refresh_display_name();
  show_first_screen();
  load_bookmarks(path);
  if (bookmark('0', 'c') != 0) bookmark('0', 'g');
  for (;;) command_turn(viewer.display_name);
}
