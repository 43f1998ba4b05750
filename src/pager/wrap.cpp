// The wrapped view: a line longer than the text width goes on on the rows
// below it, cut at the width (a wide character that would be split begins
// the next row). Moves count rows; the last text row may end inside its
// line, which viewer.wrap_cut then says. Only the rows on the screen are
// kept, so a line of any length costs the same memory.
#include <algorithm>
#include <deque>
#include <vector>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr char kFormFeed = '\f';

// The viewed file's text rows from the top, as last drawn, and whether the
// top row is the first row of the first line (ShownRow, in its record).
std::vector<ShownRow>& rows_shown = viewer.rows_shown;
bool& top_shown = viewer.top_shown;

// Where a row ends.
struct RowSpan {
  std::int64_t end = 0;  // the position after its last
  bool last = true;      // it is its line's last row
};

bool is_banner(const Line& line) { return !line.head.empty() && line.head[0] == kFormFeed; }

// No line shown comes before the reading position (a line's start).
bool no_line_before() {
  platform::BinaryReader& file = *viewer.view_file;
  const std::int64_t here = file.tell();
  if (here == 0 || viewer.line_no == 0) return true;
  if (!filtering()) return false;
  // The filter shows only some lines: one is looked for before this one.
  const std::int64_t line_no = viewer.line_no, file_pos = viewer.file_pos;
  const int note = viewer.status_note;
  move_back(1);
  Line line;
  const bool none = file.tell() >= here || !read_line(line) || line.start >= here;
  file.seek(here);
  viewer.line_no = line_no;
  viewer.file_pos = file_pos;
  viewer.status_note = note;
  return none;
}

// The row of `line` that begins at position `first`.
RowSpan row_at(const Line& line, std::int64_t first) {
  if (is_banner(line)) return {first, true};  // the form-feed banner is one row
  const std::size_t width = static_cast<std::size_t>(text_window.width);
  std::vector<Position> shown;
  line_positions(line, first, static_cast<int>(width) + 1, &shown);
  for (std::size_t i = 0; i < shown.size() && i <= width; ++i)
    if (shown[i].kind == Position::byte && shown[i].value == 0)  // NUL ends what a line shows
      return {first + static_cast<std::int64_t>(std::min(i + 1, width)), true};
  if (shown.size() <= width) return {first + static_cast<std::int64_t>(shown.size()), true};
  if (shown[width - 1].kind == Position::wide) return {first + static_cast<std::int64_t>(width) - 1, false};
  return {first + static_cast<std::int64_t>(width), false};
}

// The first positions of the rows of `line` that begin before position
// `end` (kWholeLine: all of its rows), the last `most` of them, in order.
std::vector<std::int64_t> row_starts(const Line& line, std::int64_t end, std::size_t most) {
  std::vector<std::int64_t> starts;
  if (most == 0) return starts;
  const std::int64_t width = text_window.width;
  if (!viewer.utf8 || is_banner(line) || !may_hold_wide(line)) {
    // No position is wider than a cell: the rows begin every `width` positions.
    std::int64_t count = 1;
    if (!is_banner(line)) {
      const std::int64_t shown = end == kWholeLine ? line_width(line) : end;
      count = std::max<std::int64_t>(1, (shown + width - 1) / width);
    }
    for (std::int64_t k = std::max<std::int64_t>(0, count - static_cast<std::int64_t>(most)); k < count; ++k)
      starts.push_back(k * width);
    return starts;
  }
  // Wide characters move the row breaks: the rows are walked from the first.
  std::deque<std::int64_t> last;
  for_each_row_start(line, static_cast<int>(width), [&](std::int64_t first) {
    if (end != kWholeLine && first >= end) return false;
    last.push_back(first);
    if (last.size() > most) last.pop_front();
    return true;
  });
  starts.assign(last.begin(), last.end());
  return starts;
}

// Line line_no read again; the reading position stays after it.
Line bottom_line() {
  Line line;
  move_back(1);
  read_line(line);
  return line;
}

// The last text row ends at position `shown` of line line_no (kWholeLine: at its end).
void set_bottom(std::int64_t shown) {
  if (shown == kWholeLine || viewer.line_no == 0)
    viewer.wrap_cut = {};
  else
    viewer.wrap_cut = {viewer.line_no, viewer.file_pos, shown};
}

void remember_row(const Line& line, std::int64_t first) {
  rows_shown.push_back({line.start, viewer.line_no, first});
  if (static_cast<int>(rows_shown.size()) > layout.text_rows) {
    rows_shown.erase(rows_shown.begin());
    top_shown = false;
  }
}

// Draws the text window from row `first` of the line after the reading
// position on, as far as the window holds or the file goes.
void draw_rows_from(std::int64_t first) {
  set_window(1, 1, layout.columns, layout.text_rows);
  clear_screen();
  set_window(1, 1, layout.columns, layout.rows);
  move_cursor(1, 1);
  rows_shown.clear();
  top_shown = first == 0 && no_line_before();
  set_bottom(kWholeLine);
  Line line;
  if (!read_line(line)) return;
  for (std::int64_t next = first;;) {
    const RowSpan span = row_at(line, next);
    show_row(line, next);
    remember_row(line, next);
    next = span.last ? kWholeLine : span.end;
    set_bottom(next);
    if (static_cast<int>(rows_shown.size()) == layout.text_rows) return;
    if (next == kWholeLine) {
      if (!read_line(line)) return;
      next = 0;
    }
  }
}

}  // namespace

std::int64_t wrap_shown() {
  const WrapCut& cut = viewer.wrap_cut;
  if (cut.line_no == viewer.line_no && cut.file_pos == viewer.file_pos && viewer.line_no > 0) return cut.shown;
  return kWholeLine;
}

void wrap_redraw() {
  fit_gutter();
  std::int64_t left = layout.text_rows;  // rows still to find above the last
  std::int64_t first = 0;                // the top row's first position in its line
  if (!no_line_before()) {
    Line line = bottom_line();
    std::vector<std::int64_t> starts = row_starts(line, wrap_shown(), static_cast<std::size_t>(left));
    move_back(1);
    for (;;) {
      if (static_cast<std::int64_t>(starts.size()) >= left) {
        first = starts.front();
        break;
      }
      left -= static_cast<std::int64_t>(starts.size());
      if (no_line_before()) break;  // the top of the file: the window fills from there
      move_back(1);
      read_line(line);
      move_back(1);  // before the line whose rows go above
      starts = row_starts(line, kWholeLine, static_cast<std::size_t>(left));
    }
  }
  draw_rows_from(first);
}

int wrap_forward(std::int64_t rows, bool show, bool through_transform) {
  if (show) {
    delete_row();
    out_char('\r');
    if (rows_shown.empty()) top_shown = no_line_before() && wrap_shown() == kWholeLine;
  }
  Line line;
  std::int64_t next = wrap_shown();  // the next row's first position in line line_no; kWholeLine: the next line's
  if (next != kWholeLine) line = bottom_line();
  for (std::int64_t i = 0; i < rows; ++i) {
    if (next == kWholeLine) {
      if (!read_line(line)) return 0;
      next = 0;
      if (show && viewer.capture_state == 1) capture_line(line, through_transform);
    }
    const RowSpan span = row_at(line, next);
    if (show) {
      show_row(line, next);
      remember_row(line, next);
    }
    next = span.last ? kWholeLine : span.end;
    set_bottom(next);
  }
  return 1;
}

void wrap_back(std::int64_t rows) {
  std::int64_t shown = wrap_shown();
  while (rows > 0 && viewer.line_no > 0) {
    const Line line = bottom_line();
    const std::vector<std::int64_t> starts = row_starts(line, shown, static_cast<std::size_t>(rows) + 1);
    const std::int64_t k = static_cast<std::int64_t>(starts.size());  // its rows up to the last shown
    if (k > rows) {
      shown = starts[static_cast<std::size_t>(k - rows)];
      break;
    }
    rows -= k;  // to the last row of the line before
    move_back(1);
    shown = kWholeLine;
    if (no_line_before()) {  // it was the first line shown: back at the top
      viewer.view_file->seek(0);
      viewer.line_no = 0;
      viewer.file_pos = 0;
    }
  }
  set_bottom(shown);
  wrap_redraw();
  if (wrap_at_top()) post_note(kNoteTopOfFile);
}

bool wrap_scroll_back(std::int64_t rows) {
  if (static_cast<int>(rows_shown.size()) != layout.text_rows || rows > layout.text_rows / 2) return false;
  platform::BinaryReader& file = *viewer.view_file;
  for (std::int64_t i = 0; i < rows && !top_shown; ++i) {
    // The row above the top one: the row before it in its line, or the last
    // row of the line shown before that line.
    const ShownRow top = rows_shown.front();
    Line line;
    std::int64_t first = 0, line_no = top.line_no;
    if (top.first > 0) {
      line = line_holding(top.line_start, top.line_start);
      first = row_starts(line, top.first, 1).back();
    } else {
      file.seek(top.line_start);
      viewer.line_no = top.line_no - 1;
      viewer.file_pos = top.line_start;
      if (no_line_before()) break;
      move_back(1);
      read_line(line);
      line_no = viewer.line_no;
      first = row_starts(line, kWholeLine, 1).back();
    }
    move_cursor(1, 1);
    insert_row();
    show_row(line, first);
    rows_shown.insert(rows_shown.begin(), {line.start, line_no, first});
    rows_shown.pop_back();
    if (first == 0) {
      file.seek(line.start);
      viewer.line_no = line_no - 1;
      viewer.file_pos = line.start;
      top_shown = no_line_before();
    }
  }
  // The last row is the one the window now ends with.
  const ShownRow bottom = rows_shown.back();
  const Line line = line_holding(bottom.line_start, bottom.line_start);
  file.seek(line.end);
  viewer.line_no = bottom.line_no;
  viewer.file_pos = line.end;
  const RowSpan span = row_at(line, bottom.first);
  set_bottom(span.last ? kWholeLine : span.end);
  return true;
}

bool wrap_at_top() { return top_shown; }

void wrap_home() {
  viewer.view_file->seek(0);
  viewer.line_no = 0;
  viewer.file_pos = 0;
  draw_rows_from(0);
  post_note(kNoteTopOfFile);
}

void switch_wrap() {
  viewer.wrap = !viewer.wrap;
  viewer.wrap_cut = {};
  redraw();
}

int wrap_place(std::int64_t position, int rows_below) {
  const Line line = bottom_line();
  const std::vector<std::int64_t> starts = row_starts(line, position + 1, 1);
  const RowSpan span = row_at(line, starts.empty() ? 0 : starts.back());
  set_bottom(span.last ? kWholeLine : span.end);
  wrap_forward(rows_below, false, false);
  if (viewer.file_pos == viewer.file_size) bookmark(':', 's');
  colour_scheme(kSchemeNormal);
  wrap_redraw();
  for (std::size_t r = rows_shown.size(); r-- > 0;)
    if (rows_shown[r].line_start == line.start && rows_shown[r].first <= position) return static_cast<int>(r) + 1;
  return 0;
}

std::int64_t wrap_row_first(int row) {
  if (row < 1 || row > static_cast<int>(rows_shown.size())) return 0;
  return rows_shown[static_cast<std::size_t>(row) - 1].first;
}

bool wrap_top_row(std::int64_t* start, std::int64_t* lines_before) {
  if (rows_shown.empty()) return false;
  *start = rows_shown.front().line_start;
  *lines_before = rows_shown.front().line_no - 1;
  return true;
}

std::int64_t lines_on_screen() {
  if (!viewer.wrap) return layout.text_rows;
  std::int64_t lines = 0;
  for (std::size_t r = 0; r < rows_shown.size(); ++r)
    if (r == 0 || rows_shown[r].line_start != rows_shown[r - 1].line_start) ++lines;
  return lines;
}

void wrap_draw_again() {
  if (rows_shown.empty()) {
    wrap_redraw();
    return;
  }
  // The top row stays: the row of the new width that holds its first position.
  const ShownRow top = rows_shown.front();
  const Line line = line_holding(top.line_start, top.line_start);
  const std::vector<std::int64_t> starts = row_starts(line, top.first + 1, 1);
  viewer.view_file->seek(top.line_start);
  viewer.line_no = top.line_no - 1;
  viewer.file_pos = top.line_start;
  draw_rows_from(starts.empty() ? 0 : starts.back());
  // Near the end of the file the window fills from above.
  if (static_cast<int>(rows_shown.size()) < layout.text_rows && !top_shown) wrap_redraw();
}

void wrap_show_from_here() {
  draw_rows_from(0);
  if (static_cast<int>(rows_shown.size()) < layout.text_rows && !top_shown) wrap_redraw();
}
