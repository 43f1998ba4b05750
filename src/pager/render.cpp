// Showing a line at the cursor, and the three display transforms.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr unsigned char kOffsetMarker = 0xDD;
constexpr char kFormFeed = '\f';

// One row as wide as the screen: a double rule broken by the words " form feed ".
void write_form_feed_banner() {
  constexpr int kWords = 13;  // the two joints and " form feed "
  const int rules = std::max(layout.columns - kWords, 0);
  repeat_char(0xCD, (rules + 1) / 2);
  put_char(0xB5);
  put_text(" form feed ");
  put_char(0xC6);
  repeat_char(0xCD, rules / 2);
}

}  // namespace

RenderedRow render_row(const char* text, int h_offset, int width) {
  RenderedRow row;
  row.glyphs.assign(static_cast<std::size_t>(std::max(width, 0)), '\0');
  char work[kLineBuffer];
  std::size_t length = strnlen(text, kLineBuffer - 1);
  std::memcpy(work, text, length);
  work[length] = '\0';
  const int h = h_offset;
  if (h == 0) {
    if (length > static_cast<std::size_t>(width)) work[width] = '\0';
  } else if (length <= static_cast<std::size_t>(h)) {
    row.marker_only = true;
    if (width > 0) row.glyphs[0] = static_cast<char>(kOffsetMarker);
    return row;
  } else {
    work[h] = static_cast<char>(kOffsetMarker);
    if (h + width < kLineBuffer) work[h + width] = '\0';
  }
  apply_transform(work + h);
  // As the console writes a string from column 1: a bell rings, a backspace
  // and a carriage return move back, every other byte fills the next cell.
  int column = 0;
  for (const char* p = work + h; *p != '\0'; ++p) {
    switch (*p) {
      case '\a': ++row.bells; break;
      case '\b': column = std::max(column - 1, 0); break;
      case '\r': column = 0; break;
      default:
        if (column < width) row.glyphs[column] = *p;
        ++column;
    }
  }
  return row;
}

void show_line(const char* text) {
  if (text == nullptr) return;
  if (text[0] == kFormFeed) {
    write_form_feed_banner();  // the last character wraps the cursor to the next row
    return;
  }
  const RenderedRow row = render_row(text, viewer.h_offset, layout.text_columns);
  if (!row.marker_only) colour_scheme(kSchemeNormal);
  const int y = cursor_row();
  for (int column = 1; column <= static_cast<int>(row.glyphs.size()); ++column)
    if (row.glyphs[column - 1] != '\0') {
      move_cursor(column, y);
      put_char(static_cast<unsigned char>(row.glyphs[column - 1]));
    }
  for (int i = 0; i < row.bells; ++i) put_char('\a');
  move_cursor(1, y);
  out_char('\n');
}

char* apply_transform(char* text) {
  switch (viewer.transform) {
    case Transform::rot13: return transform_rot13(text);
    case Transform::esperanto: return transform_esperanto(text);
    default: return transform_normal(text);
  }
}

char* transform_normal(char* text) { return text; }

char* transform_rot13(char* text) {
  for (char* p = text; *p; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') *p = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z') *p = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return text;
}

char* transform_esperanto(char* text) {
  static constexpr char kFrom[] = "AIEOUYaieouy";
  static constexpr char kTo[] = "IAOEYUiaoeyu";
  for (char* p = text; *p; ++p)
    if (const char* hit = std::strchr(kFrom, *p)) *p = kTo[hit - kFrom];
  return text;
}
