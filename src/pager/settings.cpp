// Commands that change how the same lines are shown: the tab width, the
// display transform and the character set. Each repaints the window in place.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/glyphs.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kMaxTabWidth = 12;

}  // namespace

int tab_width_command() {
  char entry[kTextField] = {};
  char hint[64];
  std::snprintf(hint, sizeof hint, "[min=1 max=%d current=%d]: ", kMaxTabWidth, viewer.tab_width);
  prompt_open(" tab width ", hint);
  if (!line_edit(entry)) {
    prompt_close();
    return 0;
  }
  prompt_close();
  std::int64_t width = entry_number(entry);
  colour_scheme(kSchemeNormal);
  delete_row();
  if (width == viewer.tab_width || width < 1) return 0;
  viewer.tab_width = width > kMaxTabWidth ? kMaxTabWidth : static_cast<int>(width);
  redraw();
  return 1;
}

void cycle_transform() {
  switch (viewer.transform) {
    case Transform::normal:
      viewer.transform = Transform::rot13;
      post_note(kNoteRot13);
      break;
    case Transform::rot13:
      viewer.transform = Transform::esperanto;
      post_note(kNoteEsperanto);
      break;
    case Transform::esperanto:
      viewer.transform = Transform::normal;
      post_note(kNoteNormal);
      break;
  }
  redraw();
}

void choose_character_set() {
  constexpr std::int64_t kHeadCheck = 64 * 1024;
  constexpr std::int64_t kBlock = 8 * 1024;
  constexpr std::size_t kLongestCut = 3;
  viewer.utf8 = false;
  if (!locale_is_utf8()) return;
  // The head is looked at a block at a time, in a buffer on the stack (a
  // start then touches no fresh memory for it); the bytes of a character
  // cut by a block's end go on at the start of the next block.
  std::uint8_t block[kBlock + kLongestCut];
  std::size_t carried = 0;
  for (std::int64_t at = 0; at < kHeadCheck;) {
    const std::int64_t n = viewer.view_file->read_at(at, block + carried, std::min(kBlock, kHeadCheck - at));
    if (n < 0) return;
    if (n == 0) break;
    at += n;
    const std::size_t have = carried + static_cast<std::size_t>(n);
    const std::size_t whole = at < kHeadCheck ? have - utf8_cut_tail(block, have) : have;
    if (!valid_utf8(block, whole)) return;
    carried = have - whole;
    std::memmove(block, block + whole, carried);
  }
  viewer.utf8 = valid_utf8(block, carried);
}

void switch_character_set() {
  viewer.utf8 = !viewer.utf8;
  redraw();
  post_note(viewer.utf8 ? kNoteUtf8 : kNoteCp437);
}
