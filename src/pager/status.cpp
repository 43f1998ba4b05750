// The status line under the text: the line number and how far into the file
// it is, the file's name or the capture label, the sideways offset, the help
// hint and the pending note, or the filter's text in the note's place. At 80
// columns its fields stand where the PC put them; a wider line gives the
// extra room to the name, a narrower one gives up, in this order, the name,
// the line text's decorations, the note (and the filter's text with it) and
// the help hint, so that the line number and the percentage always stay.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/glyphs.h"
#include "platform/input.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kCaptureMark = 0x10;  // a right-pointing triangle
constexpr int kCaptureMarkColumn = 9;
constexpr const char* kCaptureLabel = "writing   keltmp.txt ";
constexpr const char* kHelpHint = "? = help";
constexpr int kHelpSlot = 9;          // "? = help" and the blank after it
constexpr int kNoteSlot = 12;         // a note and the blank after it
constexpr int kDecoratedText = 35;    // " line %-7ld█ -kel- █      %5.1f% "
constexpr int kNumberField = 7;       // the line number's field in it
constexpr int kIndicatorFromStart = 23;  // the offset indicator, from the line text's start
constexpr int kKeyFromStart = 17;     // where the cursor waits for a key, from the line text's start
constexpr int kMinName = 4;           // a name cut shorter than this is left out

// The size read so far in six characters ("  512b", " 12.5k", "340.2M"), for
// the percentage's place while standard input is still arriving.
std::string size_so_far(std::int64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%5" PRId64 "b", bytes);
    return text;
  }
  double amount = static_cast<double>(bytes) / 1024.0;
  const char* unit = "kMGTP";
  while (amount >= 999.95 && unit[1] != '\0') {
    amount /= 1024.0;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%5.1f%c", amount, *unit);
  return text;
}

// How far into the file the reading position is: a percentage, never above
// 100.0, or the size read so far while the input is still arriving.
std::string progress_text(double percent) {
  if (viewer.standard_input && platform::input_arriving()) return size_so_far(viewer.file_size);
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f%%", percent);
  return text;
}

int digits(std::int64_t n) { return static_cast<int>(std::to_string(n).size()); }

// Blanks the line text takes on for an offset of more than three digits,
// whose indicator would otherwise run into the percentage.
int wide_offset_blanks() { return viewer.h_offset == 0 ? 0 : std::max(0, digits(viewer.h_offset) - 3); }


// The compact line text: " line N " with room for the offset indicator, if
// any and wanted, and the percentage.
std::string compact_text(std::int64_t line_no, double percent, bool with_word, bool with_indicator = true) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%" PRId64 " ", with_word ? " line " : "", line_no);
  std::string out = text;
  if (viewer.h_offset != 0 && with_indicator) out += std::string(2 + std::max(3, digits(viewer.h_offset)), ' ');
  return out + progress_text(percent) + " ";
}

// The columns `text` takes on the status line: its characters when the text
// is shown as UTF-8, else its bytes.
int text_columns(const std::string& text) {
  if (!viewer.utf8) return static_cast<int>(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const int length = bytes[i] < 0x80 ? 0 : decode_utf8(bytes + i, text.size() - i, &c);
    columns += length > 0 ? std::max(char_width(c), 0) : 1;
    i += length > 0 ? static_cast<std::size_t>(length) : 1;
  }
  return columns;
}

double percent_read() {
  if (viewer.file_pos == 0 || viewer.file_size == 0) return 0.0;
  if (viewer.file_pos >= viewer.file_size) return 100.0;  // a file that shrank under the view
  return static_cast<double>(viewer.file_pos) * 100.0 / static_cast<double>(viewer.file_size);
}

}  // namespace

StatusFields status_fields() {
  StatusFields f;
  const int c = layout.columns;
  const int extra_digits = std::max(0, digits(viewer.line_no) - kNumberField);
  const int extra_offset = wide_offset_blanks();
  f.decorated = true;
  f.text_width = kDecoratedText + extra_digits + extra_offset;
  int name = c - f.text_width - 1 - kNoteSlot - kHelpSlot;
  f.note = f.help = true;
  if (name < 1) {  // the decorations go first, then the note, then the help hint
    f.decorated = false;
    f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, true).size());
    name = c - f.text_width - 1 - kNoteSlot - kHelpSlot;
  }
  if (name < 1) {
    f.note = false;
    name = c - f.text_width - 1 - kHelpSlot;
  }
  if (name < 1) {
    f.help = false;
    name = c - f.text_width;
  }
  f.word = name >= 0;
  if (!f.word) {
    f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, false).size());
    if (f.text_width > c) {  // a long line number keeps the percentage before the offset
      f.indicator = false;
      f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, false, false).size());
    }
    name = std::max(0, c - f.text_width);
  }
  f.name_width = name > kMinName ? name - 1 : 0;
  f.text_column = name + 1;
  f.indicator_column = f.decorated ? f.text_column + kIndicatorFromStart + extra_digits
                                   : f.text_column + (f.word ? 6 : 0) + digits(viewer.line_no) + 1;
  f.note_column = f.note ? f.text_column + f.text_width + 1 : 0;
  f.help_column = f.help ? c - kHelpSlot + 1 : 0;
  f.key_column = f.text_column + (f.decorated ? kKeyFromStart : 0);
  return f;
}

int display_name_limit() { return std::max(0, layout.columns - kDecoratedText - 1 - kNoteSlot - kHelpSlot - 1); }

void draw_status_line(const std::string* name, bool again) {
  const StatusFields f = status_fields();
  const int row = layout.status_row;
  const bool was_clipping = set_clipping(true);  // nothing here may wrap and scroll the screen
  move_cursor(1, row);
  delete_row();
  move_cursor(f.text_column, row);
  colour_scheme(kSchemeDim);
  const double percent = percent_read();
  if (f.decorated)
    put_format(" line %-7" PRId64 "\xDB -kel- \xDB      %*s%s ", viewer.line_no, wide_offset_blanks(), "",
               progress_text(percent).c_str());
  else
    put_text(compact_text(viewer.line_no, percent, f.word, f.indicator));
  set_background(kBlack);
  if (viewer.capture_state == 1) {
    const int width = layout.columns >= 80 ? 22 : std::min(22, f.name_width);
    if (width > 0) {
      move_cursor(1, row);
      set_text_colour(kRed);
      put_format("%-*.*s", width, std::min(width, 21), kCaptureLabel);
      if (width > kCaptureMarkColumn) {
        move_cursor(kCaptureMarkColumn, row);
        set_text_colour(kRed + kBlink);
        put_char(kCaptureMark);
      }
    }
  }
  set_text_colour(kDarkGrey);
  set_background(kBlack);
  move_cursor(1, row);
  if (viewer.capture_state != 1 && name != nullptr && f.name_width > 0) {
    // At 80 columns and more a long name runs into the line text, as it always has.
    const std::string shown = layout.columns >= 80 && f.decorated && f.text_width == kDecoratedText
                                  ? *name
                                  : name->substr(0, f.name_width);
    // A name in a UTF-8 locale is shown as its characters.
    if (locale_is_utf8())
      put_utf8(shown);
    else
      put_text(shown);
  }
  // While the filter is on, its field stands in the note's place whenever
  // no note is shown, running on over the help hint when it needs the room.
  const bool field = f.note && filtering() && (again ? viewer.shown_note : viewer.status_note) == kNoteNone;
  const std::string filter_text = field ? filter_field() : std::string();
  // A note or a field too long for its slot runs on over the help hint.
  const int note_end = f.note_column + (field ? text_columns(filter_text)
                                              : note_width(again ? viewer.shown_note : viewer.status_note));
  if (f.help && (!f.note || note_end < f.help_column)) {
    move_cursor(f.help_column, row);
    put_text(kHelpHint);
  }
  if (viewer.h_offset != 0) show_shift_indicator();
  if (f.note) {
    show_note(f.note_column, again);
    if (field) {
      move_cursor(f.note_column, row);
      set_text_colour(kLightBlue);
      set_background(kBlack);
      if (viewer.utf8)
        put_utf8(filter_text);
      else
        put_text(filter_text);
    }
  } else if (!again) {
    viewer.status_note = viewer.shown_note = kNoteNone;  // no room: the note is dropped, not kept for later
  }
  set_clipping(was_clipping);
  move_cursor(f.key_column, row);
  colour_scheme(kSchemeNormal);
}
