// The status line under the text: the line number and how far into the file
// it is, the file's name (and after it the filter's text, while the filter
// is on) or the capture label, the sideways offset, the help hint and the
// pending note. At 80 columns its fields stand where the PC put them; a
// wider line gives the extra room to the name, a narrower one gives up, in
// this order, the name, the line text's decorations, the note and the help
// hint, so that the line number and the percentage always stay. The
// filter's text keeps room in the name field: for it the decorations and
// then the help hint go before the field would be narrower than kFilterField.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include "console/console.h"
#include "core/core.h"
#include "core/keymap.h"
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

// The help hint for the key map in force: the first one-character key of
// the help command in it ("? = help" in kel's own), or blanks when none.
std::string help_hint() {
  for (platform::Key key : key_map().keys_of(KeyMode::view, "help"))
    if (const std::string name = key_name(key); name.size() == 1) return name + (kHelpHint + 1);
  return std::string(kHelpSlot - 1, ' ');
}
constexpr int kNoteSlot = 12;         // a note and the blank after it
constexpr int kDecoratedText = 35;    // " line %-7ld█ -kel- █      %5.1f% "
constexpr int kNumberField = 7;       // the line number's field in it
constexpr std::size_t kLineWordColumns = 6;  // " line " before the number
constexpr int kIndicatorFromStart = 23;  // the offset indicator, from the line text's start
constexpr int kKeyFromStart = 17;     // where the cursor waits for a key, from the line text's start
constexpr int kMinName = 4;           // a name cut shorter than this is left out
constexpr int kFilterField = 10;      // the name field's columns kept for the filter's text
// What ends a text cut short in the name field: as UTF-8 text is shown, and
// in the PC's character set (the two arrows of a shortened name).
constexpr const char* kCutMark = "\xE2\x80\xA6";
constexpr int kCutMarkColumns = 1;
constexpr const char* kCutMarkPc = "\x1A\x1A";
constexpr int kCutMarkPcColumns = 2;

// `value` with one decimal, right-aligned in `field` characters, as "%*.1f"
// writes it: the standard conversion with a precision rounds as printf does,
// without printf's arbitrary-precision arithmetic on every status line.
std::string one_decimal(double value, int field) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
  const int length = static_cast<int>(end - digits);
  std::string text(static_cast<std::size_t>(std::max(field - length, 0)), ' ');
  return text.append(digits, end);
}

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
  return one_decimal(amount, 5) + *unit;
}

// How far into the file the reading position is: a percentage, never above
// 100.0, or the size read so far while the input is still arriving. A file
// of known size still decompressing gives the part of its compressed bytes
// that lies before the reading position, as far as the decompressed bytes tell.
std::string progress_text(double percent) {
  if (input_may_come()) {
    const double source = platform::input_source_fraction();
    if (source < 0) return size_so_far(viewer.file_size);
    percent = std::min(100.0, percent * source);
  }
  return one_decimal(percent, 5) + '%';
}

int digits(std::int64_t n) { return static_cast<int>(std::to_string(n).size()); }

// Columns the decorated line text takes on for a line number longer than
// its field: the digits beyond it, and a blank that keeps the number off
// the block character.
int extra_number_columns(std::int64_t line_no) {
  const int beyond = digits(line_no) - kNumberField;
  return beyond > 0 ? beyond + 1 : 0;
}

// Blanks the line text takes on for an offset of more than three digits,
// whose indicator would otherwise run into the percentage.
int wide_offset_blanks() { return viewer.view.h_offset == 0 ? 0 : std::max(0, digits(viewer.view.h_offset) - 3); }


// The compact line text: " line N " with room for the offset indicator, if
// any and wanted, and the percentage.
std::string compact_text(std::int64_t line_no, double percent, bool with_word, bool with_indicator = true) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%" PRId64 " ", with_word ? " line " : "", line_no);
  std::string out = text;
  if (viewer.view.h_offset != 0 && with_indicator) out += std::string(2 + std::max(3, digits(viewer.view.h_offset)), ' ');
  return out + progress_text(percent) + " ";
}

// The length of the longest start of `text` that takes at most `room`
// columns as put_utf8 (when `utf8`) or put_text writes it; *columns, when
// given, gets the columns it takes.
std::size_t start_within(const std::string& text, int room, bool utf8, int* columns = nullptr) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    const int length = utf8 && bytes[i] >= 0x80 ? decode_utf8(bytes + i, text.size() - i, &c) : 0;
    const int width = length > 0 ? char_width(c) : -1;
    const int cells = length > 0 && width >= 0 ? width : 1;  // a byte without a character: its glyph
    if (used + cells > room) break;
    used += cells;
    i += length > 0 && width >= 0 ? static_cast<std::size_t>(length) : 1;
  }
  if (columns != nullptr) *columns = used;
  return i;
}

int columns_of(const std::string& text, bool utf8) {
  int columns = 0;
  start_within(text, std::numeric_limits<int>::max(), utf8, &columns);
  return columns;
}

void put_as(const std::string& text, bool utf8) {
  if (utf8)
    put_utf8(text);
  else
    put_text(text);
}

// Writes `text` in at most `room` columns: whole, or its start and the cut mark.
void put_cut(const std::string& text, int room, bool utf8) {
  if (start_within(text, room, utf8) == text.size()) {
    put_as(text, utf8);
    return;
  }
  const int mark_columns = viewer.utf8 ? kCutMarkColumns : kCutMarkPcColumns;
  put_as(text.substr(0, start_within(text, std::max(0, room - mark_columns), utf8)), utf8);
  if (room >= mark_columns) put_as(viewer.utf8 ? kCutMark : kCutMarkPc, viewer.utf8);
}

// The name field while the filter is on: the name, a blank and the
// filter's field ("./app.log &ERROR") in `room` columns. When they do not
// fit, the name is cut first, down to a third of the room, and left out
// when fewer than kMinName of its columns would be left; then the filter's.
void put_name_and_filter(const std::string& name, int room) {
  const bool name_utf8 = locale_is_utf8();
  const std::string field = filter_field();
  const int name_columns = columns_of(name, name_utf8), field_columns = columns_of(field, viewer.utf8);
  int name_room = name_columns;
  if (name_columns + 1 + field_columns > room) {
    name_room = std::min(name_columns, std::max(room - 1 - field_columns, room / 3));
    if (name_room < std::min(kMinName, name_columns)) name_room = 0;
  }
  if (name_room > 0) {
    put_cut(name, name_room, name_utf8);
    put_char(' ');
  }
  set_text_colour(kLightBlue);
  put_cut(field, room - (name_room > 0 ? name_room + 1 : 0), viewer.utf8);
}

double percent_read() {
  if (viewer.file_pos == 0 || viewer.file_size == 0) return 0.0;
  if (viewer.file_pos >= viewer.file_size) return 100.0;  // a file that shrank under the view
  return static_cast<double>(viewer.file_pos) * 100.0 / static_cast<double>(viewer.file_size);
}

// Whether the name field shows the filter's text after the name (while
// capture is on, its label holds the field).
bool filter_in_name() { return filtering() && viewer.capture_state != 1; }

}  // namespace

StatusFields status_fields() {
  StatusFields f;
  const int c = layout.columns;
  const int extra_digits = extra_number_columns(viewer.line_no);
  const int extra_offset = wide_offset_blanks();
  // Columns the name field wants, with the blank after it.
  const int wanted = filter_in_name() ? kFilterField + 1 : 1;
  f.decorated = true;
  f.text_width = kDecoratedText + extra_digits + extra_offset;
  int name = c - f.text_width - 1 - kNoteSlot - kHelpSlot;
  f.note = f.help = true;
  if (name < wanted) {  // the decorations go first, then the note, then the help hint
    f.decorated = false;
    f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, true).size());
    name = c - f.text_width - 1 - kNoteSlot - kHelpSlot;
  }
  if (name < wanted && wanted > 1) {  // for the filter's text the help hint goes before the note,
    f.help = false;
    name = c - f.text_width - 1 - kNoteSlot;
  }
  if (name <= kMinName && wanted > 1 && !f.decorated) {  // and the word "line" when fewer than kMinName are left
    f.word = false;
    f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, false).size());
    name = c - f.text_width - 1 - kNoteSlot;
  }
  if (name < 1) {
    f.note = false;
    name = f.help ? c - f.text_width - 1 - kHelpSlot : c - f.text_width;
  }
  if (name < 1 && f.help) {
    f.help = false;
    name = c - f.text_width;
  }
  if (name < 0) {
    f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, false).size());
    if (f.text_width > c) {  // a long line number keeps the percentage before the offset
      f.indicator = false;
      f.text_width = static_cast<int>(compact_text(viewer.line_no, 100.0, false, false).size());
    }
    f.word = false;
    name = std::max(0, c - f.text_width);
  }
  f.name_width = name > (wanted > 1 ? 1 : kMinName) ? name - 1 : 0;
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
  if (f.decorated) {
    // " line N" with N left-aligned in its field, the block marks and the percentage.
    std::string text = " line " + std::to_string(viewer.line_no);
    text.resize(std::max(text.size(), kLineWordColumns + kNumberField), ' ');
    if (digits(viewer.line_no) > kNumberField) text += ' ';
    text += "\xDB -kel- \xDB      ";
    text.append(static_cast<std::size_t>(wide_offset_blanks()), ' ');
    put_text(text + progress_text(percent) + ' ');
  } else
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
    if (filter_in_name()) {
      put_name_and_filter(*name, f.name_width);
      set_text_colour(kDarkGrey);
    } else {
      // A file still decompressing shows the size so far after its name,
      // which is cut to leave it room in the field.
      std::string named = *name;
      if (input_may_come() && platform::input_source_fraction() >= 0) {
        std::string after = size_so_far(viewer.file_size);
        while (after.size() > 1 && after[1] == ' ') after.erase(0, 1);  // one blank before the figure
        if (after[0] != ' ') after.insert(0, 1, ' ');
        const int room = f.name_width - static_cast<int>(after.size());
        if (room >= kMinName) named = name->substr(0, start_within(*name, room, locale_is_utf8())) + after;
      }
      // At 80 columns and more a long name runs into the line text, as it always has.
      const std::string shown = layout.columns >= 80 && f.decorated && f.text_width == kDecoratedText
                                    ? named
                                    : named.substr(0, f.name_width);
      // A name in a UTF-8 locale is shown as its characters.
      put_as(shown, locale_is_utf8());
    }
  }
  // While capture holds the name field, the filter's field stands in the
  // note's place whenever no note is shown, running on over the help hint
  // when it needs the room.
  const bool field = f.note && filtering() && !filter_in_name() &&
                     (again ? viewer.shown_note : viewer.status_note) == kNoteNone;
  const std::string filter_text = field ? filter_field() : std::string();
  // A note or a field too long for its slot runs on over the help hint.
  const int note_end = f.note_column + (field ? columns_of(filter_text, viewer.utf8)
                                              : note_width(again ? viewer.shown_note : viewer.status_note));
  if (f.help && (!f.note || note_end < f.help_column)) {
    move_cursor(f.help_column, row);
    put_text(help_hint().c_str());
  }
  if (viewer.view.h_offset != 0) show_shift_indicator();
  if (f.note) {
    show_note(f.note_column, again);
    if (field) {
      move_cursor(f.note_column, row);
      set_text_colour(kLightBlue);
      set_background(kBlack);
      put_as(filter_text, viewer.utf8);
    }
  } else if (!again) {
    viewer.status_note = viewer.shown_note = kNoteNone;  // no room: the note is dropped, not kept for later
  }
  set_clipping(was_clipping);
  move_cursor(f.key_column, row);
  colour_scheme(kSchemeNormal);
}
