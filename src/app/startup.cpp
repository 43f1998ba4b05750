// The program's entry: what the command line asks for, opening the file or
// standard input (or copying it through), the display name, and each file's
// first screen at the place asked for, with the notes that follow it.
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
constexpr const char* kVersion = "kel version " KEL_VERSION "\n";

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

// Reads the lines (rows, when wrapped) of the file's first screen from its
// top without showing or capturing them.
void pass_first_screen() {
  if (viewer.wrap) {
    forward_rows(layout.text_rows, false, false);
    return;
  }
  Line line;
  for (int i = 0; i < layout.text_rows && read_line(line) != 0; ++i) {
  }
}

// Takes the screen from the terminal, keeping what it showed in slot 0.
void take_the_screen() {
  take_screen();
  take_terminal_size();
  viewer.saved_row = cursor_row() - 1;
  screenblock(1, 1, layout.columns, layout.text_rows, 1, kBlockOldScreen);
}

// The two messages about a file with bare line feeds (none for standard
// input), over the left end of the status line.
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

// While the command loop waits for a key, the status line follows standard
// input (or a file decompressing) as it arrives and ends.
void show_input_progress() {
  static std::int64_t shown_size = -1;
  static bool shown_arriving = true;
  if (!viewer.view_file->waits_for_more() || status_wait_name() == nullptr) return;
  const bool arriving = input_arriving();
  if (input_spooled() == shown_size && arriving == shown_arriving) return;
  shown_size = input_spooled();
  shown_arriving = arriving;
  remeasure_file();
  draw_status_line(status_wait_name(), true);
}

}  // namespace

StartNotes show_file_first(const StartPlace& place) {
  StartNotes notes;
  if (viewer.standard_input) viewer.cr_count = -1;  // not counted: its line ends are not kel's business
  else count_carriage_returns();
  viewer.file_size = measure_file();
  if (!viewer.standard_input) notes.bookmarks = read_bookmarks(viewer.file_name);
  clear_screen();
  // +N and +/text go first, then bookmark 0, then where the file was left.
  const bool asked = place.line > 0 || !place.find_text.empty();
  const bool bookmarked = !asked && bookmark('0', 'c') != 0;
  KeptPosition kept;
  const bool reopened = !asked && !bookmarked && kept_place(&kept);
  if (!asked && !bookmarked && !reopened) {
    {
      // Of a pipe, what has come in a moment; the rest fills the screen as it comes.
      const InputWaitLimit moment(kFirstScreenWait);
      draw_lines(layout.text_rows, DrawMode::scroll);
    }
    take_input_wait_stopped();  // a key that ended the moment is the command loop's to act on
    bookmark(';', 's');
  } else {
    // The top of the file is where its first screen would end; keys typed
    // meanwhile wait for the command loop.
    KeysTypedAhead typed;
    pass_first_screen();
    bookmark(';', 's');
    if (bookmarked) {
      bookmark('0', 'g');
    } else if (reopened) {
      bookmark('<', 's');  // the way back ('-') is the top
      reopen_at(kept);
    } else if (place.line > 0) {
      goto_line(place.line);  // the way back ('-') is the top
      redraw();
    } else {
      viewer.search_text = place.find_text;
      notes.not_found = find_from_top() < 1;
    }
  }
  // A key that cut short a wait for more input has done its work: it is
  // dropped, and a Find it stopped has nothing to say.
  if (take_input_wait_stopped()) {
    discard_pending_key(key_waiting());
    notes.not_found = false;
  }
  return notes;
}

void say_start_notes(const StartNotes& notes) {
  line_end_messages();
  if (notes.bookmarks) say_bookmarks_read(*notes.bookmarks);
  if (notes.not_found && !key_typed_ahead()) say_on_prompt_line(" string not found.", false);
}

void kel_main(int argc, char** argv) {
  set_quit_handler(quit_viewer);
  install_filter_scans();
  const InputKind input = standard_input_kind();
  const bool viewable = input == InputKind::stream || input == InputKind::regular;
  const StartOptions options = parse_command_line(split_defaults(std::getenv("KEL")),
                                                  std::vector<std::string>(argv + 1, argv + argc), viewable);
  if (!options.error.empty()) {
    error_message(options.error);
    end_process(2);
  }
  if (options.help || options.version) {
    out_text(options.help ? usage_text() : kVersion);
    end_process(0);
  }
  if (options.list_commands) list_commands_and_end();
  take_key_map(options);
  if (less_profile_in_force()) {
    if (!options.cut_lines) viewer.wrap = true;  // less wraps; its -S cuts
    viewer.regex_mode = true;                    // and its / and ? take patterns
  }
  if (options.only_less_switches && !options.standard_input) help_screen_and_end();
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
  use_positions_file(!options.no_remember);
  open_named_files(options);
  if (options.encoding < 0)
    choose_character_set();
  else
    viewer.utf8 = options.encoding == 1;
  refresh_display_name();
  if (viewer.tab_width == 0) viewer.tab_width = kDefaultTabWidth;
  if (options.quit_if_one_screen && open_file_count() == 1) print_if_one_screen();
  take_the_screen();
  const StartNotes notes = show_file_first({options.start_line, options.find_text});
  set_resize_handler(follow_terminal_size);
  set_wake_handler(show_input_progress);
  say_start_notes(notes);
  report_skipped_files();
  report_key_map_problem();
  open_history(!options.no_history);
  for (;;) command_turn(viewer.display_name);
}
