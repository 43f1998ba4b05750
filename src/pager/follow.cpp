// Following the end of a growing file (Ctrl+End): the view goes to the end and
// takes in the lines that are added there, until a key. The file's size is
// measured again each time it may have changed: when a watch reports a change,
// or after a short sleep where changes are not reported. A named file is
// followed by its name, as tail -F does: when the name comes to lead to
// another file (a log rotated, an editor's new copy) that file is followed
// from its start; while the name leads nowhere the file open is followed
// until the name comes back. Standard input still arriving is followed at
// once from the end of what has come, as the spool brings more, until the
// input ends ("end of file") or a key.
#include <algorithm>
#include <optional>
#include <string>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/names.h"
#include "platform/watch.h"

using namespace platform;

namespace {

// Ticks between two measures of the size when nothing is reported: about a
// quarter of a second without a watch, a second with one (a file on a network
// file system may change without a report). Standard input reports each
// arrival itself.
constexpr std::int64_t kUnwatchedTicks = 5, kWatchedTicks = 18;

// Brings the view to the end of the file as it is now, `size` bytes: on from
// the reading position when the file grew, from its top when it was cut
// short, which `note` then says. Gives false when a key stopped the scan
// (the key is dropped).
bool catch_up(std::int64_t size, int* note) {
  *note = kNoteFollowing;
  LinePlace from = reading_place();
  if (size < viewer.file_pos) {
    from = {0, 0};
    *note = kNoteTruncated;
    forget_filter_gaps();
  } else if (size > viewer.file_pos && viewer.file_pos > 0 && !end_of_line_is_feed(viewer.file_pos)) {
    // The last line had no line feed and has grown: it is read again whole.
    from = lines_back(from, 0);
    --from.line_no;
  }
  viewer.file_size = size;
  const ScanStop scan = scan_forward(from, kBeyondAnyLine);
  if (scan.place.at >= viewer.file_size && text_ends_at(scan.place.at)) mark_place(':', scan.place);
  redraw_ending(scan.place);
  return !scan.stopped && !filter_scan_stopped();
}

// When the followed name leads to a file other than the one open, makes that
// file the viewed one, before its first line. Gives false, with nothing
// changed, while the name leads to the open file, to nothing, or to what
// cannot be opened.
bool take_renamed_file() {
  FileId now;
  if (!file_id_at(viewer.file_name, &now) || now == viewer.view_file->id()) return false;
  std::unique_ptr<BinaryReader> file = BinaryReader::open(viewer.file_name);
  if (file == nullptr) return false;
  begin_new_file(std::move(file));
  return true;
}

}  // namespace

void begin_new_file(std::unique_ptr<BinaryReader> file) {
  // The landmarks of the file viewed before are no places in the new one.
  constexpr int kLandmarks[] = {':', ';', '<'};
  viewer.view_file = std::move(file);
  viewer.view_file->seek(0);
  viewer.line_no = 0;
  viewer.file_pos = 0;
  viewer.file_size = 0;
  viewer.line = Line{};
  viewer.wrap_cut = {};
  viewer.last_match.valid = false;
  for (LongLine& known : viewer.long_lines) known = LongLine{};
  forget_filter_gaps();
  for (int key : kLandmarks) viewer.bookmark_table[key - '0'] = BookmarkSlot{};
}

void follow_end() {
  const bool input = input_may_come();
  if (viewer.view_file->waits_for_more() && !input) {  // standard input that has ended: its end, and no more
    go_to_end();
    return;
  }
  bool there = input ? go_to_arrived_end() : (go_to_end(), true);
  // From here file_size is the size the view shows the end of.
  std::int64_t size = viewer.view_file->size_now();
  // Unless a key stopped the way there; while the filter is on, the view
  // ends with the last line shown.
  if (filtering())
    there = there && !filter_scan_stopped() && (input || view_at_end());
  else if (!input)
    there = viewer.file_pos >= std::min(viewer.file_size, size);
  if (!there) return;
  if (viewer.file_pos > viewer.file_size) viewer.file_size = viewer.file_pos;
  int note = kNoteFollowing;
  std::optional<FileWatch> watch;
  watch.emplace(input ? std::string() : viewer.file_name);
  for (;;) {
    // Looked at before the catch-up, which then sees all there is.
    const bool ended = input && !input_may_come();
    bool rotated = false;
    if (!input && take_renamed_file()) {
      watch.emplace(viewer.file_name);  // the new file's changes, and the name's
      size = viewer.view_file->size_now();
      rotated = true;
    }
    if (size >= 0 && (rotated || size != viewer.file_size || (ended && viewer.file_pos < size))) {
      const bool caught_up = catch_up(size, &note);
      if (rotated) note = kNoteRotated;
      if (!caught_up) {
        post_note(kNoteNone);
        return;
      }
    }
    if (!input) take_top_when_empty();
    if (ended) {  // nothing more can come: the view stays at the end
      post_note(kNoteEndOfFile);
      return;
    }
    view_checkpoint(true);
    post_note(note);
    draw_status_line(&viewer.display_name);
    const std::int64_t pause = watch->active() ? kWatchedTicks : kUnwatchedTicks;
    const bool key = input ? wait_for_input(size, read_ticks() + kUnwatchedTicks) == InputNews::key
                           : key_arrives_by(read_ticks() + pause, &*watch);
    if (key) break;
    watch->clear();
    size = viewer.view_file->size_now();
  }
  discard_pending_key(true);
  post_note(kNoteNone);
}
