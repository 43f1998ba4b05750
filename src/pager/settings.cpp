// Commands that change how the same lines are shown: the tab width, the
// display transform and the character set. Each repaints the window in place.
#include <cstdint>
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
  constexpr std::size_t kHeadCheck = 64 * 1024;
  viewer.utf8 = false;
  if (!locale_is_utf8()) return;
  // Not cleared first: the read fills what is looked at.
  const auto head = std::make_unique_for_overwrite<std::uint8_t[]>(kHeadCheck);
  const std::int64_t n = viewer.view_file->read_at(0, head.get(), kHeadCheck);
  viewer.utf8 = n >= 0 && valid_utf8(head.get(), static_cast<std::size_t>(n));
}

void switch_character_set() {
  viewer.utf8 = !viewer.utf8;
  redraw();
  post_note(viewer.utf8 ? kNoteUtf8 : kNoteCp437);
}
