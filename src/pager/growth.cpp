// A viewed file may grow or shrink while it is viewed (a log, or standard
// input still arriving): its size is measured again before each screen, and
// the end-of-file landmark is kept only while it still marks the end; the
// filter's remembered gaps go when it shrinks. Standard input still arriving
// ends, for the reader, where its bytes have come so far.
#include <chrono>

#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/input.h"

namespace {

// A screen of standard input (or of a file still decompressing) that shows
// the top of the text and is not yet full is drawn again with the lines that
// have arrived since; the pending note stays pending.
void fill_short_screen() {
  if (!viewer.view_file->waits_for_more() || filtering() || viewer.file_pos >= viewer.file_size) return;
  if (viewer.wrap ? !wrap_at_top() : viewer.line_no >= layout.text_rows) return;
  const int note = viewer.status_note;
  const platform::InputWaitLimit arrived_only(std::chrono::milliseconds(0));
  if (viewer.wrap)
    redraw_view();
  else
    redraw();
  viewer.status_note = note;
}

}  // namespace

bool text_ends_at(std::int64_t offset) {
  return !viewer.view_file || !viewer.view_file->waits_for_more() || platform::input_ended_at(offset);
}

bool input_may_come() { return viewer.view_file && viewer.view_file->waits_for_more() && platform::input_arriving(); }

void remeasure_file() {
  const std::int64_t size = measure_file();
  BookmarkSlot& end = viewer.bookmark_table[kNoteEndOfFile - '0'];
  if (end.line != 0 && (input_may_come() || end.offset != size)) end = BookmarkSlot{};
  const bool shrunk = size >= 0 && size < viewer.file_size;
  if (shrunk) forget_filter_gaps();  // its bytes are not what they were
  viewer.file_size = size;
  if (shrunk && !viewer.standard_input) see_shrunk_file();
  fill_short_screen();
}
