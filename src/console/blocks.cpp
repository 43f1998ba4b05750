// Saving and restoring rectangles of screen cells in four slots, and boxes.
#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kBoxTopLeft = 0xDA, kBoxTopRight = 0xBF, kBoxBottomLeft = 0xC0;
constexpr int kBoxBottomRight = 0xD9, kBoxHorizontal = 0xC4, kBoxVertical = 0xB3;

// Gives true when w names a slot; otherwise takes the orderly stop.
bool slot_in_range(int w) {
  if (w >= 0 && w < kScreenBlocks) return true;
  out_format("\n\nscreenblock() arg int w = %d:  out of range (0..3)!\n\n", w);
  orderly_stop(1);
  // Reached only if orderly_stop returns; the caller must then leave before it indexes the slots
  // with w.
  return false;
}

}  // namespace

void screenblock(int left, int top, int right, int bottom, int save, int w) {
  if (!slot_in_range(w)) return;
  ScreenBlock& slot = viewer.screen_blocks[w];
  if (save) {
    slot = ScreenBlock{};
    // Both corners are inclusive, hence the + 1: columns 10 to 35 make 26 cells. A reversed
    // rectangle counts as 0 cells rather than wrapping round to a huge size.
    slot.row_bytes = static_cast<std::size_t>(std::max(right - left + 1, 0)) * kCellBytes;
    slot.total_bytes = slot.row_bytes * static_cast<std::size_t>(std::max(bottom - top + 1, 0));
    slot.cells = std::make_unique<Cell[]>(slot.total_bytes / kCellBytes);
    slot.in_use = true;
    read_cells(left, top, right, bottom, slot.cells.get());
    return;
  }
  colour_scheme(kSchemeNormal);
  if (slot.in_use) {
    const std::size_t width = std::max(right - left + 1, 0), height = std::max(bottom - top + 1, 0);
    // A rectangle with more cells than were saved is not written, as that would read past the end
    // of the slot: 26 by 11 saves 286 cells, so 27 by 11 (297) is refused.
    if (width > 0 && height > 0 && width * kCellBytes * height <= slot.total_bytes)
      write_cells(left, top, right, bottom, slot.cells.get());
  }
  // The slot is emptied even when nothing was written, so one save serves one restore.
  slot = ScreenBlock{};
}

void draw_box(int left, int top, int right, int bottom, int open) {
  if (!open) {
    screenblock(left, top, right, bottom, 0, kBlockBox);
    return;
  }
  // Must come before any drawing, or the border itself would be saved. Boxes share this one slot,
  // so opening a second box discards what the first had saved.
  screenblock(left, top, right, bottom, 1, kBlockBox);
  const bool was_clipping = set_clipping(true);  // a box larger than the screen is cut
  set_text_colour(kWhite);
  move_cursor(left, top);
  put_char(kBoxTopLeft);
  repeat_char(kBoxHorizontal, right - left - 1);
  put_char(kBoxTopRight);
  move_cursor(left, bottom);
  put_char(kBoxBottomLeft);
  repeat_char(kBoxHorizontal, right - left - 1);
  put_char(kBoxBottomRight);
  for (int row = top + 1; row < bottom; ++row) {
    move_cursor(left, row);
    put_char(kBoxVertical);
    repeat_char(' ', right - left - 1);
    put_char(kBoxVertical);
  }
  set_clipping(was_clipping);
}

void repeat_char(int ch, int n) {
  for (int i = 0; i < n; ++i) put_char(ch);
}
