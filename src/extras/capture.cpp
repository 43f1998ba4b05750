// Text capture: while it is on, the lines that come into view at the bottom
// of the text window are appended to keltmp.txt in the current directory.
// Switching on writes a header and the lines on the screen; switching off ends
// the block with two empty lines.
#include <cinttypes>
#include <string>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/files.h"

using namespace platform;

namespace {

constexpr const char* kCaptureName = "keltmp.txt";
constexpr const char* kSeparator = "-------------------------------------------\n";
constexpr const char* kBlockEnd = "\n\n";
constexpr const char* kCannotOpen = "can't open keltmp.txt";
constexpr double kMessageSeconds = 1.5;
constexpr int kOn = 1, kOff = -1;

// Opens the capture file and begins a block: separator, header and the lines
// now in the window. Gives false, with the file closed, when it cannot be opened.
bool begin_block() {
  viewer.capture_file = TextWriter::open(kCaptureName, true);
  if (!viewer.capture_file) return false;
  TextWriter& out = *viewer.capture_file;
  out.write(kSeparator);
  // Written piece by piece: a path of any length goes in whole.
  out.write(viewer.file_name);
  out.format(", line %" PRId64 ":\n\n", viewer.line_no);
  // Reading the window's lines again in capture mode brings the reading
  // position back to where it was and leaves the screen alone.
  move_back(layout.text_rows);
  draw_lines(layout.text_rows, DrawMode::capture);
  return true;
}

}  // namespace

int capture_switch(int toggle) {
  if (toggle == 0) return viewer.capture_state;
  viewer.capture_state = -viewer.capture_state;
  if (viewer.capture_state == kOn) {
    if (!begin_block()) {
      // Capture is never on without its file.
      viewer.capture_state = kOff;
      timed_message(kCannotOpen, kMessageSeconds);
    }
  } else {
    viewer.capture_file->write(kBlockEnd);
    viewer.capture_file.reset();
  }
  return viewer.capture_state;
}
