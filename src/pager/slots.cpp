// The bookmark slots: the user's ten and the landmarks (end of file, top of
// file, the previous position), reached by key through one operation.
#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kFirstKey = '0', kLastKey = 'C';

// An internal fault: a key outside the table. Clears the screen, says so and quits.
void bad_bookmark_stop(int key) {
  clear_screen();
  set_text_colour(kWhite);
  set_background(kBlack);
  put_format("\r\n\n\n bad bookmark error: %c (%d) sucks! \n\n\n\r", key, static_cast<signed char>(key));
  colour_scheme(kSchemeNormal);
  orderly_stop(1);
}

}  // namespace

std::int64_t bookmark(int key, int action) {
  if (key == '-') {
    key = '<';
    if (action == 'g' && viewer.bookmark_table['<' - kFirstKey].line == 0) return key;
  }
  if (key < kFirstKey || key > kLastKey) {
    bad_bookmark_stop(key);
    return key;  // the quit was called off; the table is not touched
  }
  BookmarkSlot& slot = viewer.bookmark_table[key - kFirstKey];
  switch (action) {
    case 'c':
      return slot.line;
    case 'b':
      return slot.offset;
    case 'r':
      slot = {viewer.line_no, viewer.file_pos};
      break;
    case 's':
      slot = {viewer.line_no, viewer.view_file->tell()};
      break;
    case 'g':
      if (slot.line == 0) {
        post_note(kNoteNullBookmark);
        break;
      }
      viewer.view_file->seek(slot.offset);
      viewer.line_no = slot.line;
      viewer.file_pos = slot.offset;
      redraw();
      post_note(key);
      break;
    default:
      break;
  }
  return key;
}
