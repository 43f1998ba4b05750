// A viewed file may grow or shrink while it is viewed (a log, or standard
// input still arriving): its size is measured again before each screen, and
// the end-of-file landmark is kept only while it still marks the end; the
// filter's remembered gaps go when it shrinks.
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/input.h"

void remeasure_file() {
  const std::int64_t size = measure_file();
  BookmarkSlot& end = viewer.bookmark_table[kNoteEndOfFile - '0'];
  if (end.line != 0 && ((viewer.standard_input && platform::input_arriving()) || end.offset != size)) end = BookmarkSlot{};
  if (size < viewer.file_size) forget_filter_gaps();  // its bytes are not what they were
  viewer.file_size = size;
}
