// The one state record of the viewer.
#include "core/layout.h"
#include "core/state.h"

ViewerState viewer;

void reset_viewer_state() {
  viewer = ViewerState{};
  layout = Layout{};
  set_gutter(0);
}
