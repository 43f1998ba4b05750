// Quitting: close every stream, clear the status line and, when asked, put
// back the screen from before start-up, then end the process.
#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kCapsLock = 0x40;

}  // namespace

int keyboard_flag_test(int) { return 0; }

void keyboard_flag_clear(int) {}

void quit_viewer(int status, bool restore) {
  if (!ask_to_save_bookmarks()) return;
  remember_position();
  save_positions();  // with the places of the files left before
  if (keyboard_flag_test(kCapsLock)) keyboard_flag_clear(kCapsLock);
  viewer.capture_file.reset();
  viewer.view_file.reset();
  move_cursor(1, layout.status_row);
  set_text_colour(kLightGrey);
  out_text("the user is a fink");
  delete_row();
  out_char('\r');
  move_cursor(1, layout.text_rows);
  if (restore) {
    delete_row();
    screenblock(1, 1, layout.columns, layout.text_rows, 0, kBlockOldScreen);
    if (viewer.saved_row != 0) move_cursor(1, viewer.saved_row);
  }
  end_process(status, restore ? ExitScreen::restore_old : ExitScreen::keep_text);
}
