// Moving the reading position back by a number of lines without an index: a
// window of the file that ends at the reading position is read and its line
// feeds are counted from its end.
#include <cstring>
#include <memory>

#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"

namespace {

constexpr std::int64_t kWindowPerLine = 512;  // bytes of window for each line moved
constexpr std::int64_t kLinesPerWindow = 25;  // at most 12,800 bytes a window

// Moves back n lines (0..25) with one window.
void move_back_window(std::int64_t n) {
  platform::BinaryReader& file = *viewer.view_file;
  const std::int64_t p = file.tell();
  if (p == 0) {
    viewer.line_no = 0;
    return;
  }
  std::int64_t w = n == 0 ? kWindowPerLine : kWindowPerLine * n;
  if (w > p) w = p;
  const std::int64_t s = p - w;
  std::uint8_t window[kWindowPerLine * kLinesPerWindow];
  file.seek(s);
  if (file.read_block(window, w) != w) {
    file.seek(p);  // never move on bytes that were not read
    return;
  }
  // Look for the (n + 1)-th line feed from the end of the window.
  std::int64_t found = 0, end = w;
  while (end > 0) {
    const void* hit = memrchr(window, '\n', end);
    if (hit == nullptr) break;
    end = static_cast<const std::uint8_t*>(hit) - window;
    if (++found == n + 1) {
      viewer.line_no -= n;
      file.seek(s + end + 1);
      viewer.file_pos = s + end + 1;
      return;
    }
  }
  // The window ran short: land after a line feed at its first byte, else on
  // it. At the top of the file that is offset 0 whatever the first byte is,
  // so that an empty first line can be shown again.
  std::int64_t pos = s;
  if (s > 0 && window[0] == '\n') {
    pos = s + 1;
    viewer.line_no -= found - 1;
  } else {
    viewer.line_no -= found;
  }
  file.seek(pos);
  viewer.file_pos = pos;
}

}  // namespace

void move_back(std::int64_t n, bool all_the_way) {
  if (n <= kLinesPerWindow) {
    move_back_window(n);
    return;
  }
  // Far moves give up once line_no is down to a screenful: every caller
  // repaints, and a repaint from there shows the top of the file. A move of
  // at most a screenful (a repaint's own, on a tall screen) goes all the way.
  const bool far = !all_the_way && n > layout.text_rows;
  for (std::int64_t q = n / kLinesPerWindow; q > 0; --q) {
    if (far && viewer.line_no <= layout.text_rows) return;
    move_back_window(kLinesPerWindow);
  }
  if (!far || viewer.line_no > layout.text_rows) move_back_window(n % kLinesPerWindow);
}
