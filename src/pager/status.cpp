// The status line under the text: the line number and how far into the file
// it is, the file's name or the capture label, the sideways offset, the help
// hint and the pending note.
#include <cinttypes>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kCaptureMark = 0x10;  // a right-pointing triangle

}  // namespace

void draw_status_line(const std::string* name) {
  move_cursor(24, 25);
  delete_row();
  colour_scheme(kSchemeDim);
  double percent = 0.0;
  if (viewer.file_pos != 0 && viewer.file_size != 0)
    percent = static_cast<double>(viewer.file_pos) * 100.0 / static_cast<double>(viewer.file_size);
  put_format(" line %-7" PRId64 "\xDB -kel- \xDB      %5.1f%c ", viewer.line_no, percent, '%');
  if (viewer.capture_state == 1) {
    timed_message("writing   keltmp.txt ", 0);
    move_cursor(9, 25);
    set_text_colour(kRed + kBlink);
    put_char(kCaptureMark);
  }
  set_text_colour(kDarkGrey);
  set_background(kBlack);
  move_cursor(1, 25);
  if (viewer.capture_state != 1 && name != nullptr) put_text(*name);
  move_cursor(72, 25);
  put_text("? = help");
  if (viewer.h_offset != 0) show_shift_indicator();
  show_note();
  move_cursor(41, 25);
  colour_scheme(kSchemeNormal);
}
