// Status notes: a one-byte code that an operation posts and the next status
// line shows once, at column 60 of an 80-column status line.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kBookmarkNoteWidth = 11;  // "bookmark: 5"
constexpr int kColourNoteWidth = 10;    // "color: 15 "

// The text of a note that is always the same, or null.
const char* fixed_text(int code) {
  switch (code) {
    case kNoteNullBookmark: return "null bkmark";
    case kNoteNormal: return "normal";
    case kNoteRot13: return "rot-13";
    case kNoteEsperanto: return "esperanto";
    case kNoteUtf8: return "utf-8";
    case kNoteCp437: return "cp437";
    case kNoteFollowing: return "following";
    case kNoteTruncated: return "truncated";
    case kNoteRotated: return "rotated";
    case kNoteFilterOff: return "filter off";
    case kNoteNoHistory: return "no history";
    case kNoteWaitingForInput: return "waiting for input";
    case kNoteEndOfFile: return "end of file";
    case kNoteTopOfFile: return "top of file";
    case kNotePrevious: return "previous";
    default: return nullptr;
  }
}

// "back at line N", for the line the reopened file's status line showed first.
std::string back_at_line_text() { return "back at line " + std::to_string(viewer.reopened_line); }

}  // namespace

void post_note(int code) { viewer.status_note = code & 0xFF; }

int note_width(int code) {
  if (const char* text = fixed_text(code)) return static_cast<int>(std::strlen(text));
  if (code == kNoteColour) return kColourNoteWidth;
  if (code == kNoteBackAtLine) return static_cast<int>(back_at_line_text().size());
  return code >= '0' && code <= '9' ? kBookmarkNoteWidth : 0;
}

void show_note(int column, bool again) {
  int code = again ? viewer.shown_note : viewer.status_note;
  if (!again) viewer.shown_note = code;
  if (code == kNoteNone) return;
  if (!again) viewer.status_note = kNoteNone;
  move_cursor(column, layout.status_row);
  set_text_colour(kLightBlue);
  set_background(kBlack);
  if (const char* text = fixed_text(code))
    put_text(text);
  else if (code == kNoteColour)
    put_format("color: %d \b", viewer.text_colour);
  else if (code >= '0' && code <= '9')
    put_format("bookmark: %c", code);
  else if (code == kNoteBackAtLine)
    put_text(back_at_line_text().substr(0, static_cast<std::size_t>(std::max(0, layout.columns - column + 1))));
}
