// The line reader: takes the next line out of the viewed file from the reading
// position, expands its tabs, and keeps line_no and file_pos in step.
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"

int read_line(char* buffer) {
  platform::BinaryReader& file = *viewer.view_file;
  const int tab = viewer.tab_width;
  constexpr int kLimit = kLineBuffer - 1;  // stored positions before the terminator
  int i = 0;
  for (;;) {
    int byte = file.get();
    if (byte < 0) {
      // End of the file: a last line without a line feed is never a line.
      viewer.file_pos = file.tell();
      bookmark(':', 's');
      post_note(kNoteEndOfFile);
      return 0;
    }
    if (byte == '\n') {
      buffer[i] = '\0';
      break;
    }
    if (byte == '\t') {
      int stop = next_tab_stop(i, tab);
      if (stop > kLimit) stop = kLimit;
      while (i < stop) buffer[i++] = ' ';
    } else {
      buffer[i++] = static_cast<char>(byte);
    }
    if (i >= kLimit) {
      // A cut line keeps every position; the rest of it is the next line.
      buffer[kLimit] = '\0';
      break;
    }
  }
  ++viewer.line_no;
  viewer.file_pos = file.tell();
  return 1;
}

const char* next_line() {
  return read_line(viewer.line_buffer) ? viewer.line_buffer : nullptr;
}
