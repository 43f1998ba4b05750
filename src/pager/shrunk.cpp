// A named file that becomes shorter while it is viewed (cut short, or
// written anew with less): at the next screen the view and the status line
// show the file as it is now. A view past the new end goes to that end,
// its lines counted again from the top; bookmarks and landmarks that lie
// past it are emptied, and the top is taken again from the file's first lines.
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"

namespace {

constexpr int kFirstSlot = '0', kLastPlace = '<';  // the user's bookmarks and the landmarks

}  // namespace

void take_top_when_empty() {
  if (bookmark(';', 'c') != 0 || filtering()) return;  // the filter's way to a first screen may be long
  const LinesOn top = lines_on({0, 0}, layout.text_rows);
  if (top.place.line_no > 0) mark_place(';', top.place);
}

void see_shrunk_file() {
  const std::int64_t size = viewer.file_size;
  for (int key = kFirstSlot; key <= kLastPlace; ++key) {
    BookmarkSlot& slot = viewer.bookmark_table[key - kFirstSlot];
    if (slot.line != 0 && slot.offset > size) slot = BookmarkSlot{};
  }
  if (viewer.file_pos > size) {
    // The lines are counted again from the top, up to the new end.
    viewer.line = Line{};
    viewer.wrap_cut = {};
    viewer.last_match.valid = false;
    const LinePlace end = scan_forward({0, 0}, kBeyondAnyLine).place;
    if (end.at >= viewer.file_size) mark_place(':', end);
    take_top_when_empty();
    redraw_ending(end);
    post_note(kNoteTruncated);
    return;
  }
  take_top_when_empty();
}
