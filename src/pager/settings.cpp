// Commands that change how the same lines are shown: the tab width and the
// display transform. Both repaint the window in place.
#include <cstdio>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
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
