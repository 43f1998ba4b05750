// Status notes: a one-byte code that an operation posts and the next status
// line shows once, at column 60 of an 80-column status line.
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "platform/screen.h"

using namespace platform;

void post_note(int code) { viewer.status_note = code & 0xFF; }

void show_note(int column, bool again) {
  int code = again ? viewer.shown_note : viewer.status_note;
  if (!again) viewer.shown_note = code;
  if (code == kNoteNone) return;
  if (!again) viewer.status_note = kNoteNone;
  move_cursor(column, layout.status_row);
  set_text_colour(kLightBlue);
  set_background(kBlack);
  switch (code) {
    case kNoteNullBookmark: put_text("null bkmark"); break;
    case kNoteColour: put_format("color: %d \b", viewer.text_colour); break;
    case kNoteNormal: put_text("normal"); break;
    case kNoteRot13: put_text("rot-13"); break;
    case kNoteEsperanto: put_text("esperanto"); break;
    case kNoteUtf8: put_text("utf-8"); break;
    case kNoteCp437: put_text("cp437"); break;
    case kNoteFollowing: put_text("following"); break;
    case kNoteTruncated: put_text("truncated"); break;
    case kNoteFilterOff: put_text("filter off"); break;
    case kNoteNoHistory: put_text("no history"); break;
    case kNoteEndOfFile: put_text("end of file"); break;
    case kNoteTopOfFile: put_text("top of file"); break;
    case kNotePrevious: put_text("previous"); break;
    default:
      if (code >= '0' && code <= '9') put_format("bookmark: %c", code);
  }
}
