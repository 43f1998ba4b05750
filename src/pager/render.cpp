// Showing a line at the cursor, and the three display transforms.
#include <cstring>

#include "console/console.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kVisibleColumns = 79;   // a text line uses columns 1..79
constexpr unsigned char kOffsetMarker = 0xDD;
constexpr char kFormFeed = '\f';

// One row of 80 characters: a double rule broken by the words " form feed ".
void write_form_feed_banner() {
  repeat_char(0xCD, 34);
  put_char(0xB5);
  put_text(" form feed ");
  put_char(0xC6);
  repeat_char(0xCD, 33);
}

}  // namespace

void show_line(const char* text) {
  if (text == nullptr) return;
  if (text[0] == kFormFeed) {
    write_form_feed_banner();  // the 80th character wraps the cursor to the next row
    return;
  }
  char work[kLineBuffer];
  std::size_t length = strnlen(text, kLineBuffer - 1);
  std::memcpy(work, text, length);
  work[length] = '\0';
  const int h = viewer.h_offset;
  if (h == 0) {
    if (length > kVisibleColumns) work[kVisibleColumns] = '\0';
  } else if (length <= static_cast<std::size_t>(h)) {
    put_char(kOffsetMarker);
    out_char('\n');
    return;
  } else {
    work[h] = static_cast<char>(kOffsetMarker);
    if (h + kVisibleColumns < kLineBuffer) work[h + kVisibleColumns] = '\0';
  }
  colour_scheme(kSchemeNormal);
  apply_transform(work + h);
  put_text(work + h);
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
