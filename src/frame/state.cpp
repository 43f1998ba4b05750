// The one state record of the viewer.
#include "frame/state.h"

ViewerState viewer;

void reset_viewer_state() { viewer = ViewerState{}; }
