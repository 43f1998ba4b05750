// Reopening a file where it was left: leaving a file (quitting, or :n and :p
// going to another) keeps its view's top line, sideways offset and wrapped
// row in the positions file; a file opened again without a place to go to
// opens there, when it is still the same file and no shorter.
#include "app/app.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/positions.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/files.h"

using namespace platform;

namespace {

// The real path under which the viewed file's position is kept, or "" when
// it is not kept: only a named regular file read as it lies on the disk is.
// Standard input, and any source whose bytes kel reads from a spool of its
// own (decoded or piped), reads another file than the one the name leads
// to, and so has no real path here.
std::string kept_path() {
  if (!positions_file_used() || viewer.standard_input || !viewer.view_file) return "";
  return real_path_of(*viewer.view_file, viewer.file_name);
}

}  // namespace

void remember_position() {
  KeptPosition kept;
  kept.path = kept_path();
  if (kept.path.empty()) return;
  // The view's top line, as the screen shows it.
  const View& view = viewer.view;
  kept.id = viewer.view_file->id();
  kept.size = viewer.view_file->size_now();
  kept.top_line = view.top_line;
  kept.top_offset = view.top_start;
  kept.h_offset = view.h_offset;
  kept.wrapped = viewer.wrap;
  kept.row_first = viewer.wrap ? view.top_first : 0;
  if (kept.size < kept.top_offset) return;  // the file shrank under the view
  keep_position(kept);
}

bool kept_place(KeptPosition* place) {
  if (!find_position(kept_path(), place)) return false;
  const BinaryReader& file = *viewer.view_file;
  const std::int64_t size = file.size_now();
  // A file replaced (another inode) or cut shorter since opens at its top;
  // one that only grew is the same text up to where it was.
  if (!(place->id == file.id()) || size < place->size || place->top_offset >= size) return false;
  if (place->top_offset > 0 && !end_of_line_is_feed(place->top_offset)) return false;
  if (!viewer.wrap || !place->wrapped) place->row_first = 0;
  if (viewer.wrap) place->h_offset = 0;
  return place->top_line > 1 || place->h_offset > 0 || place->row_first > 0;  // else its top anyway
}

void reopen_at(const KeptPosition& place) {
  // The reader reads on from the top row's line, as the file arrives.
  set_reading_place({place.top_line - 1, place.top_offset});
  viewer.wrap_cut = {};
  Line line;
  if (viewer.wrap) {
    read_line(line);
    wrap_place(reading_place(), place.row_first, layout.text_rows - 1);
  } else {
    // The lines from the top row down, then drawn as the screen that ends there.
    for (int i = 0; i < layout.text_rows && read_line(line) != 0; ++i) {
    }
    viewer.view.h_offset = place.h_offset;
    redraw();
    if (viewer.view.h_offset > shift_limit()) {  // the lines shown now are shorter
      viewer.view.h_offset = shift_limit();
      redraw();
    }
  }
  viewer.reopened_line = viewer.line_no;
  post_note(kNoteBackAtLine);
}
