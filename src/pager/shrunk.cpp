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
  platform::BinaryReader& file = *viewer.view_file;
  const std::int64_t line_no = viewer.line_no, file_pos = viewer.file_pos, stream = file.tell();
  file.seek(0);
  viewer.line_no = 0;
  viewer.file_pos = 0;
  Line line;
  for (int i = 0; i < layout.text_rows && read_line(line) != 0; ++i) {
  }
  if (viewer.line_no > 0) bookmark(';', 's');
  file.seek(stream);
  viewer.line_no = line_no;
  viewer.file_pos = file_pos;
}

void see_shrunk_file() {
  const std::int64_t size = viewer.file_size;
  for (int key = kFirstSlot; key <= kLastPlace; ++key) {
    BookmarkSlot& slot = viewer.bookmark_table[key - kFirstSlot];
    if (slot.line != 0 && slot.offset > size) slot = BookmarkSlot{};
  }
  if (viewer.file_pos > size) {
    viewer.view_file->seek(0);
    viewer.line_no = 0;
    viewer.file_pos = 0;
    viewer.line = Line{};
    viewer.wrap_cut = {};
    viewer.last_match.valid = false;
    scan_forward(kBeyondAnyLine);
    if (viewer.file_pos >= viewer.file_size) bookmark(':', 's');
    take_top_when_empty();
    redraw();
    post_note(kNoteTruncated);
    return;
  }
  take_top_when_empty();
}
