// Following the end of a growing file (Ctrl+End): the view goes to the end and
// takes in the lines that are added there, until a key. The file's size is
// measured again each time it may have changed: when a watch reports a change,
// or after a short sleep where changes are not reported.
#include <algorithm>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/watch.h"

using namespace platform;

namespace {

// Ticks between two measures of the size when nothing is reported: about a
// quarter of a second without a watch, a second with one (a file on a network
// file system may change without a report).
constexpr std::int64_t kUnwatchedTicks = 5, kWatchedTicks = 18;

// Brings the view to the end of the file as it is now, `size` bytes: on from
// the reading position when the file grew, from its top when it was cut
// short, which `note` then says. Gives false when a key stopped the scan
// (the key is dropped).
bool catch_up(std::int64_t size, int* note) {
  *note = kNoteFollowing;
  if (size < viewer.file_pos) {
    viewer.view_file->seek(0);
    viewer.line_no = 0;
    viewer.file_pos = 0;
    *note = kNoteTruncated;
    forget_filter_gaps();
  }
  if (size > viewer.file_pos && viewer.file_pos > 0 && !end_of_line_is_feed(viewer.file_pos)) {
    // The last line had no line feed and has grown: it is read again whole.
    move_back(0);
    --viewer.line_no;
  }
  viewer.file_size = size;
  scan_forward(kBeyondAnyLine);
  const bool at_end = viewer.file_pos >= viewer.file_size;
  if (at_end) bookmark(':', 's');
  redraw();
  return at_end && !filter_scan_stopped();
}

}  // namespace

void follow_end() {
  go_to_end();
  // From here file_size is the size the view shows the end of.
  std::int64_t size = viewer.view_file->size_now();
  // Unless a key stopped the way there; while the filter is on, the view
  // ends with the last line shown.
  const bool there = filtering() ? !filter_scan_stopped() && view_at_end()
                                 : viewer.file_pos >= std::min(viewer.file_size, size);
  if (!there) return;
  if (viewer.file_pos > viewer.file_size) viewer.file_size = viewer.file_pos;
  int note = kNoteFollowing;
  FileWatch watch(viewer.file_name);
  const std::int64_t pause = watch.active() ? kWatchedTicks : kUnwatchedTicks;
  for (;;) {
    if (size >= 0 && size != viewer.file_size && !catch_up(size, &note)) {
      post_note(kNoteNone);
      return;
    }
    view_checkpoint(true);
    post_note(note);
    draw_status_line(&viewer.display_name);
    if (key_arrives_by(read_ticks() + pause, &watch)) break;
    watch.clear();
    size = viewer.view_file->size_now();
  }
  discard_pending_key(true);
  post_note(kNoteNone);
}
