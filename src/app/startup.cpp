// The program's entry: what the command line asks for, opening the file or
// standard input (or copying it through), the display name, and the first
// screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdlib>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "search/search.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kDefaultTabWidth = 8;
// Standard input still arriving: the first screen shows what has come within
// this time, and fills as more comes while a key is awaited.
constexpr auto kFirstScreenWait = std::chrono::milliseconds(80);
constexpr const char* kVersion = "kel version 2.0\n";

// Draws the help screen on a screen tall enough for the keys' box, leaves
// it on the normal screen and ends with status 0.
[[noreturn]] void help_screen_and_end() {
  take_screen();
  int rows, columns;
  terminal_size(&rows, &columns);
  set_layout(std::max(rows, kPcRows), columns);  // the box of the keys whole; --help lists the options
  resize_screen(layout.rows, layout.columns);
  help_screen();
  end_process(0, ExitScreen::keep_text);
}

// Gives true when the whole input stands on the first screen: nothing is
// left to read and no more is arriving. The reading position stays.
bool whole_input_shown() {
  BinaryReader& file = *viewer.view_file;
  const std::int64_t line_no = viewer.line_no, file_pos = viewer.file_pos, stream = file.tell();
  const int note = viewer.status_note;
  Line line;
  const bool more = read_line(line) != 0 || input_arriving() || file.tell() != measure_file();
  viewer.line_no = line_no;
  viewer.file_pos = file_pos;
  file.seek(stream);
  viewer.status_note = note;
  return !more;
}

// Goes where +N or +/text asks, as goto and Find would.
void go_to_start_place(const StartOptions& options) {
  if (options.start_line > 0) {
    goto_line(options.start_line);
    redraw();
  } else if (!options.find_text.empty()) {
    viewer.search_text = options.find_text;
    find_from_top();
  }
}

// While the command loop waits for a key, the status line follows standard
// input as it arrives and ends.
void show_input_progress() {
  static std::int64_t shown_size = -1;
  static bool shown_arriving = true;
  if (!viewer.standard_input || status_wait_name() == nullptr) return;
  const bool arriving = input_arriving();
  if (input_spooled() == shown_size && arriving == shown_arriving) return;
  shown_size = input_spooled();
  shown_arriving = arriving;
  remeasure_file();
  draw_status_line(status_wait_name(), true);
}

// The long options, each a whole argument: --mouse asks the terminal for
// reports of the mouse wheel (three lines a notch) instead of turning the
// wheel into cursor keys. Gives true when `arg` is one.

}  // namespace

void show_first_screen() {
  if (viewer.tab_width == 0) viewer.tab_width = kDefaultTabWidth;
  take_screen();
  take_terminal_size();
  viewer.saved_row = cursor_row() - 1;
  screenblock(1, 1, layout.columns, layout.text_rows, 1, kBlockOldScreen);
  if (viewer.standard_input) viewer.cr_count = -1;  // not counted: its line ends are not kel's business
  else count_carriage_returns();
  viewer.file_size = measure_file();
  clear_screen();
  {
    const InputWaitLimit moment(kFirstScreenWait);
    draw_lines(layout.text_rows, DrawMode::scroll);
  }
  take_input_wait_stopped();  // a key that ended the moment is the command loop's to act on
  bookmark(';', 's');
  set_resize_handler(follow_terminal_size);
  set_wake_handler(show_input_progress);
}

void line_end_messages() {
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
  install_filter_scans();
  const InputKind input = standard_input_kind();
  const bool viewable = input == InputKind::stream || input == InputKind::regular;
  const StartOptions options = parse_command_line(split_defaults(std::getenv("KEL")),
                                                  std::vector<std::string>(argv + 1, argv + argc), viewable);
  if (!options.error.empty()) {
    device().write_error(options.error);
    end_process(2);
  }
  if (options.help || options.version) {
    out_text(options.help ? usage_text() : kVersion);
    end_process(0);
  }
  if (argc <= 1 && !options.standard_input) help_screen_and_end();
  if (options.file_index == 0 && !options.standard_input) {
    out_text(" please provide a filename");
    end_process(1);
  }
  if (options.convert) {
    if (options.standard_input) {
      out_text(" kel -f converts a named file, not standard input");
      end_process(1);
    }
    convert_file(join_switches(argc, argv), argv[options.file_index]);
  }
  open_named_files(options);
  if (options.encoding < 0)
    choose_character_set();
  else
    viewer.utf8 = options.encoding == 1;
  refresh_display_name();
  show_first_screen();
  if (options.quit_if_one_screen && open_file_count() == 1 && whole_input_shown()) {
    move_cursor(1, layout.status_row);
    end_process(0, ExitScreen::keep_lines);
  }
  line_end_messages();
  if (!viewer.standard_input) {
    load_bookmarks(viewer.file_name);
    if (bookmark('0', 'c') != 0) bookmark('0', 'g');
  }
  report_skipped_files();
  go_to_start_place(options);
  for (;;) command_turn(viewer.display_name);
}
