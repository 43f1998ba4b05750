// The one state record of the viewer.
#include "core/layout.h"
#include "core/state.h"
#include "platform/spool.h"

ViewerState viewer;

namespace {

// The spool the input functions speak of is always the viewed file's.
const bool spool_follows_viewer = (platform::set_viewed_file(&viewer.view_file), true);

}  // namespace

void reset_viewer_state() {
  viewer = ViewerState{};
  layout = Layout{};
  set_gutter(0);
}
