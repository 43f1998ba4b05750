// The bookmark slots: the user's ten and the landmarks (end of file, top of
// file, the previous position), reached by key through one operation.
#include <algorithm>
#include <memory>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/bytescan.h"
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

// The number of lines that end at or before `offset`: its line feeds, and a
// last line without one when the offset is the end of the file. Of a file
// still arriving the bytes are waited for, until a key stops the wait; then
// *reached (when given) is where the count stopped, else `offset`.
std::int64_t lines_before(std::int64_t offset, std::int64_t* reached = nullptr) {
  BinaryReader& file = *viewer.view_file;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kScanBlockBytes]);
  std::int64_t lines = 0, at = 0;
  while (at < offset) {
    const std::int64_t want = std::min(kScanBlockBytes, offset - at);
    std::int64_t n = file.read_at(at, block.get(), want);
    if (n < want && file.waits_for_more()) n = file.read_at_waiting(at, block.get(), want);
    if (n <= 0) break;
    lines += count_line_feeds(block.get(), static_cast<std::size_t>(n));
    at += n;
  }
  if (reached != nullptr) *reached = std::min(at, offset);
  if (offset > 0 && offset == file.size_now() && !end_of_line_is_feed(offset)) ++lines;
  return lines;
}

}  // namespace

void mark_place(int key, LinePlace place, std::int64_t shown) {
  viewer.bookmark_table[key - kFirstKey] = {place.line_no, place.at, false, shown};
}

void mark_place(int key, LinePlace place) { mark_place(key, place, wrap_shown_at(place)); }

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
      mark_place(key, {viewer.line_no, viewer.file_pos});
      break;
    case 's':
      slot = {viewer.line_no, viewer.view_file->tell(), false, wrap_shown()};
      break;
    case 'g':
      if (slot.line == 0) {
        post_note(kNoteNullBookmark);
        break;
      }
      if (slot.count_again) {
        // A bookmark file may come from a version that numbered lines
        // otherwise: the offset is what counts, and its line is counted.
        std::int64_t reached = slot.offset;
        const std::int64_t lines = lines_before(slot.offset, &reached);
        if (reached < slot.offset) {
          // A key stopped the wait for the place: the view goes as far as the count came.
          bookmark('<', 's');
          redraw_ending({lines, start_of_line(reached)});
          break;
        }
        slot.line = lines;
        slot.count_again = false;
        if (slot.line == 0) {
          post_note(kNoteNullBookmark);
          break;
        }
      }
      // The way back returns to the very row; the others show their line's last row.
      viewer.wrap_cut = {};
      if (key == '<' && slot.shown != kWholeLine) viewer.wrap_cut = {slot.line, slot.offset, slot.shown};
      redraw_ending({slot.line, slot.offset});
      post_note(key);
      break;
    default:
      break;
  }
  return key;
}
