// Following the terminal's size: the screen is laid out again and drawn anew
// from the viewer's state, with the prompts, boxes and screens open over it,
// in every mode. A change of size only marks the layout stale; this runs
// from the key waits of the loops (the command loop, the prompts' editor, the
// bookmark window, the help pages, a timed message, follow), between the
// steps of a continuous move, and before a move places a scan's result, never
// in the middle of a scan or a draw. The top line of the text stays the top
// line; a terminal too small for any layout shows one line until it is larger.
#include <algorithm>

#include "app/app.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr const char* kTooSmall = "terminal too small";

// The screen's, the same whichever file is viewed: every file is drawn in the layout in force.
int laid_rows = 0, laid_columns = 0;  // the terminal's size the screen is laid out for

// The name with the bytes that would move the cursor (bell, backspace, line
// feed, carriage return) shown as '?', so that the status line stays one row.
std::string without_cursor_controls(std::string name) {
  for (char& c : name)
    if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = '?';
  return name;
}

// Lays the screen out for the terminal's size now; gives false when that
// is the size it is already laid out for.
bool lay_out() {
  int rows, columns;
  terminal_size(&rows, &columns);
  if (rows == laid_rows && columns == laid_columns) return false;
  laid_rows = rows;
  laid_columns = columns;
  set_layout(rows, columns);
  resize_screen(layout.rows, layout.columns);
  return true;
}

// Shows only that the terminal is too small, until it is large enough; q and
// ESC still quit.
void wait_while_too_small() {
  while (layout.too_small) {
    set_text_colour(kLightGrey);
    set_background(kBlack);
    clear_screen();
    const bool was_clipping = set_clipping(true);
    move_cursor(1, 1);
    put_text(kTooSmall);
    set_clipping(was_clipping);
    move_cursor(1, 1);
    const int code = read_key_or_resize();
    if (code < 0) {
      lay_out();
      continue;
    }
    // Only the keys that quit work here.
    const Key key{code, code == 0 ? read_key() : 0};
    const std::string_view command = bound_command(KeyMode::view, key);
    if (command == "quit" || command == "quit-restore") run_view_command(command);
  }
}

// Draws the text window and the status line anew from the View.
void draw_view_again() {
  const int note = viewer.status_note;
  redraw_view();
  viewer.status_note = note;
  draw_status_line(&viewer.display_name, true);
}

}  // namespace

void refresh_display_name() {
  // Among several files, the file's place follows its name.
  const std::string place = file_place();
  if (viewer.standard_input) {
    viewer.display_name = viewer.file_name + place;
    return;
  }
  const int limit = std::max(0, display_name_limit() - static_cast<int>(place.size()));
  viewer.display_name = without_cursor_controls(abbreviate_name(viewer.file_name, limit)) + place;
}

void take_terminal_size() {
  laid_rows = laid_columns = 0;
  lay_out();
  wait_while_too_small();
  refresh_display_name();
}

void follow_terminal_size() {
  while (lay_out()) {
    wait_while_too_small();
    refresh_display_name();
    draw_view_again();
    draw_overlays();
  }
}
