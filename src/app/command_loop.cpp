// The command loop: draw the status line, wait for one key, run the command
// that the key map binds to it in the viewing mode.

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr double kInputMessageSeconds = 1.2;

const std::string* waiting_name = nullptr;  // the name while the command loop waits for a key (the loop's)

}  // namespace

const std::string* status_wait_name() { return waiting_name; }

int status_line_and_key(const std::string* name) {
  remeasure_file();
  if (input_cut() && !viewer.told_input_cut) {
    viewer.told_input_cut = true;
    status_message("disk full: standard input is cut short here", kInputMessageSeconds);
  }
  check_bookmarks_size();
  // A decoder refused for its memory is said at once; damaged compressed
  // data once the view has reached the end of what decoded.
  if (!viewer.told_source_problem) {
    const bool at_end = viewer.file_pos >= viewer.file_size && !input_may_come();
    const std::string problem = !viewer.view_file->note().empty() ? viewer.view_file->note()
                                : at_end                          ? input_problem()
                                                                  : std::string();
    if (!problem.empty()) {
      viewer.told_source_problem = true;
      draw_status_line(name);  // the message stands over the line as it now is
      status_message(problem.c_str(), kInputMessageSeconds);
    }
  }
  draw_status_line(name);
  waiting_name = name;
  const int key = read_key();
  waiting_name = nullptr;
  return key;
}

int command_turn(const std::string& name) {
  int key = status_line_and_key(&name);
  out_char('\r');
  view_checkpoint(false);
  if (key == 0)
    dispatch_extended_key();
  else
    view_key(Key{key, 0});
  settle_view();
  capture_check();
  // A key that cut short a wait for more input is dropped, as the key that
  // stops a continuous move is.
  if (take_input_wait_stopped()) discard_pending_key(key_waiting());
  return 1;
}

void dispatch_extended_key() { view_key(Key{0, read_key()}); }
