// Text capture: while it is on, the lines that come into view at the bottom
// of the text window are appended to keltmp.txt in the current directory.
// Switching on writes a header and the lines on the screen; switching off ends
// the block with two empty lines. Each line reaches the file as it is
// captured, so however the viewer ends the file holds what was shown; a write
// that fails switches capture off with a message.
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
constexpr const char* kIsLink = "keltmp.txt is a link";  // never followed
constexpr const char* kWriteFailed = "capture write failed";
constexpr double kMessageSeconds = 1.5;
constexpr int kOn = 1, kOff = -1;

// Opens the capture file and begins a block: separator, header and the lines
// now in the window. Gives false when it cannot be opened (*error says why)
// or a write failed.
bool begin_block(FileError* error) {
  viewer.capture_file = TextWriter::append_to(kCaptureName, error);
  if (!viewer.capture_file) return false;
  TextWriter& out = *viewer.capture_file;
  out.write(kSeparator);
  // Written piece by piece: a path of any length goes in whole.
  out.write(viewer.file_name);
  out.format(", line %" PRId64 ":\n\n", viewer.line_no);
  // The window's lines, read again on a walk of their own.
  draw_lines(static_cast<int>(lines_on_screen()), DrawMode::capture);
  return out.good();
}

// Capture off after a failure, with the reason on the status row.
void stop_capture(const char* reason) {
  viewer.capture_file.reset();
  viewer.capture_state = kOff;
  timed_message(reason, kMessageSeconds);
}

}  // namespace

int capture_switch(int toggle) {
  if (toggle == 0) return viewer.capture_state;
  viewer.capture_state = -viewer.capture_state;
  if (viewer.capture_state == kOn) {
    FileError error = FileError::none;
    if (!begin_block(&error)) {
      // Capture is never on without its file.
      const bool opened = viewer.capture_file != nullptr;
      stop_capture(opened ? kWriteFailed : error == FileError::link ? kIsLink : kCannotOpen);
    }
  } else {
    viewer.capture_file->write(kBlockEnd);
    const bool written = viewer.capture_file->close();
    viewer.capture_file.reset();
    if (!written) timed_message(kWriteFailed, kMessageSeconds);
  }
  return viewer.capture_state;
}

void capture_check() {
  if (viewer.capture_state == kOn && !viewer.capture_file->good()) stop_capture(kWriteFailed);
}
