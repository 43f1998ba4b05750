// Moves over rows. A line cut at the edge is one row; wrapped, a line longer
// than the text width goes on on the rows below it, cut at the width (a
// wide character that would be split begins the next row). The moves count
// rows either way; wrapped, the last text row may end inside its line, which
// viewer.wrap_cut then says. The View's top row is where its rows begin; a
// line of any length costs the same memory.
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

int width() { return text_window().text_columns(); }

RowSpan row_at(const Line& line, std::int64_t first) { return ::row_at(line, first, width()); }

std::vector<std::int64_t> row_starts(const Line& line, std::int64_t end, std::size_t most) {
  return ::row_starts(line, end, most, width());
}

// The line that ends at `place`, read again.
Line line_ending(LinePlace place) {
  Line line;
  line_at(lines_back(place, 1).at, line);
  return line;
}

// Line line_no, the one that ends at the reading position.
Line bottom_line() { return line_ending(reading_place()); }

// Whether the View drawn is a full window of lines cut at the edge, one a
// row, that ends at `bottom`: a move of a few lines then finds its new top
// from the View's, not by a walk back over a screenful from its new end.
bool full_cut_view_ending(LinePlace bottom) {
  const View& v = viewer.view;
  return !viewer.wrap && !filtering() && v.rows == layout.text_rows && v.top_first == 0 &&
         v.bottom.line_no == bottom.line_no && v.bottom.at == bottom.at && v.top_line - 1 + v.rows == bottom.line_no;
}

// The View whose top is the line `lines` after the top of the one drawn
// (`lines` back when negative).
View view_from_top_moved(std::int64_t lines) {
  View next = viewer.view;
  LinePlace top{next.top_line - 1, next.top_start};
  if (lines < 0) {
    top = lines_back(top, -lines);
  } else if (lines == 1 && next.next_start > top.at) {
    top = {top.line_no + 1, next.next_start};  // the second line drawn
  } else {
    Line line;
    for (std::int64_t i = 0; i < lines && line_at(top.at, line); ++i) top = {top.line_no + 1, line.end};
  }
  next.top_start = top.at;
  next.top_line = top.line_no + 1;
  return next;
}

// The last text row ends at position `shown` of line line_no (kWholeLine: at its end).
void set_bottom(std::int64_t shown) {
  if (shown == kWholeLine || viewer.line_no == 0)
    viewer.wrap_cut = {};
  else
    viewer.wrap_cut = {viewer.line_no, viewer.file_pos, shown};
}

// Draws the text window from the first row of the line after `top` on, as
// far as the window holds or the file goes.
void draw_rows_from(LinePlace top) {
  View next = viewer.view;
  next.top_start = top.at;
  next.top_line = top.line_no + 1;
  next.top_first = 0;
  next.at_top = no_line_before(top);
  show_view(next, true);
}

// Where a row ends: after the line before `place`, at position `shown` of
// it (kWholeLine: at its end).
struct RowPlace {
  LinePlace place;
  std::int64_t shown = kWholeLine;
};

// `rows` rows on from the row that ends at `from` (fewer at the end of the
// text): where the last of them ends.
RowPlace rows_on(RowPlace from, std::int64_t rows) {
  RowPlace at = from;
  if (at.shown != kWholeLine && rows > 0) {
    // The rest of the line the row is in comes first.
    const Line line = line_ending(at.place);
    while (rows > 0 && at.shown != kWholeLine) {
      const RowSpan span = viewer.wrap ? row_at(line, at.shown) : RowSpan{0, true};
      at.shown = span.last ? kWholeLine : span.end;
      --rows;
    }
  }
  if (rows <= 0) return at;
  // Then the lines after it, each a row cut at the edge, or its rows wrapped.
  at.place = lines_on(at.place, rows, [&](const Line& line) {
               std::int64_t next = 0;
               do {
                 const RowSpan span = viewer.wrap ? row_at(line, next) : RowSpan{0, true};
                 next = span.last ? kWholeLine : span.end;
                 --rows;
               } while (rows > 0 && next != kWholeLine);
               at.shown = next;
               return rows > 0;
             }).place;
  if (at.place.line_no == 0) at.shown = kWholeLine;
  return at;
}

// The rows of the view as it is drawn.
std::vector<ViewRow> rows_drawn() {
  ViewEnd end;
  return view_rows(viewer.view, viewer.view.rows, &end);
}

}  // namespace

bool no_line_before(LinePlace place) {
  return place.at == 0 || place.line_no == 0 || source_lines_before(place, 1) <= 0;
}

View wrap_view_ending(LinePlace bottom, std::int64_t shown) {
  std::int64_t left = layout.text_rows;  // rows still to find above the last
  std::int64_t first = 0;                // the top row's first position in its line
  LinePlace top = bottom;
  if (!no_line_before(bottom)) {
    top = lines_back(bottom, 1);  // the last row's line
    Line line;
    line_at(top.at, line);
    std::vector<std::int64_t> starts = row_starts(line, shown, static_cast<std::size_t>(left));
    for (;;) {
      if (static_cast<std::int64_t>(starts.size()) >= left) {
        first = starts.front();
        break;
      }
      left -= static_cast<std::int64_t>(starts.size());
      if (no_line_before(top)) break;  // the top of the file: the window fills from there
      top = lines_back(top, 1);        // the line whose rows go above
      line_at(top.at, line);
      starts = row_starts(line, kWholeLine, static_cast<std::size_t>(left));
    }
  }
  View next = viewer.view;
  next.top_start = top.at;
  next.top_line = top.line_no + 1;
  next.top_first = first;
  next.at_top = first == 0 && no_line_before(top);
  return next;
}

std::int64_t wrap_shown() { return wrap_shown_at({viewer.line_no, viewer.file_pos}); }

void wrap_redraw(bool repaint) { show_view(wrap_view_ending(reading_place(), wrap_shown()), repaint); }

int forward_rows(std::int64_t rows, bool show, bool through_transform) {
  const bool from_top = show && rows == 1 && full_cut_view_ending(reading_place());
  Line line;
  std::int64_t next = wrap_shown();  // the next row's first position in line line_no; kWholeLine: the next line's
  if (next != kWholeLine) line = bottom_line();
  int moved = 1;
  for (std::int64_t i = 0; i < rows; ++i) {
    if (next == kWholeLine) {
      if (!read_line(line)) {
        moved = 0;
        break;
      }
      next = 0;
      if (show && viewer.capture_state == 1) capture_line(line, through_transform);
    }
    if (!viewer.wrap) {  // a line cut at the edge is one row
      next = kWholeLine;
      continue;
    }
    const RowSpan span = row_at(line, next);
    next = span.last ? kWholeLine : span.end;
    set_bottom(next);
  }
  if (show) {
    // The rows that end with the new last one; the status line goes until the command is done.
    colour_scheme(kSchemeNormal);
    show_view(from_top && moved == 1 ? view_from_top_moved(1) : view_ending(reading_place(), wrap_shown()), false);
    move_cursor(1, layout.status_row);
    delete_row();
  }
  return moved;
}

void back_rows(std::int64_t rows, bool moving) {
  LinePlace bottom = reading_place();  // where the new view ends
  std::int64_t shown = kWholeLine;     // ... at this position of its line
  if (!viewer.wrap) {
    // Lines cut at the edge are a row each: back over as many lines at once,
    // no further than the screenful at the top of the file shows.
    const std::int64_t lines = lines_above(rows);
    if (lines == 0) {
      post_note(kNoteTopOfFile);
      return;
    }
    if (moving && full_cut_view_ending(bottom)) {
      colour_scheme(kSchemeNormal);
      show_view(view_from_top_moved(-lines), false);
      move_cursor(1, layout.status_row);
      delete_row();
      if (view_at_top()) post_note(kNoteTopOfFile);
      return;
    }
    bottom = lines_back(bottom, lines);
  } else {
    shown = wrap_shown();
    while (rows > 0 && bottom.line_no > 0) {
      const LinePlace start = lines_back(bottom, 1);  // of the bottom line
      Line line;
      line_at(start.at, line);
      const std::vector<std::int64_t> starts = row_starts(line, shown, static_cast<std::size_t>(rows) + 1);
      const std::int64_t k = static_cast<std::int64_t>(starts.size());  // its rows up to the last shown
      if (k > rows) {
        shown = starts[static_cast<std::size_t>(k - rows)];
        break;
      }
      rows -= k;  // to the last row of the line before
      bottom = start;
      shown = kWholeLine;
      if (no_line_before(bottom)) bottom = {0, 0};  // it was the first line shown: back at the top
    }
    if (bottom.line_no == 0) shown = kWholeLine;
  }
  if (moving) colour_scheme(kSchemeNormal);
  show_view(view_ending(bottom, shown), !moving);
  if (moving) {
    move_cursor(1, layout.status_row);
    delete_row();
  }
  if (view_at_top()) post_note(kNoteTopOfFile);
}

bool wrap_at_top() { return viewer.view.at_top; }

void wrap_home() {
  draw_rows_from({0, 0});
  post_note(kNoteTopOfFile);
}

void switch_wrap() {
  viewer.wrap = !viewer.wrap;
  viewer.wrap_cut = {};
  redraw();
}

int wrap_place(LinePlace line_end, std::int64_t position, int rows_below) {
  const Line line = line_ending(line_end);
  const std::vector<std::int64_t> starts = row_starts(line, position + 1, 1);
  const RowSpan span = row_at(line, starts.empty() ? 0 : starts.back());
  const RowPlace bottom = rows_on({line_end, span.last ? kWholeLine : span.end}, rows_below);
  if (bottom.place.at == viewer.file_size) mark_place(':', bottom.place, bottom.shown);
  colour_scheme(kSchemeNormal);
  show_view(wrap_view_ending(bottom.place, bottom.shown), true);
  const std::vector<ViewRow> rows = rows_drawn();
  for (std::size_t r = rows.size(); r-- > 0;)
    if (rows[r].line.start == line.start && rows[r].first <= position) return static_cast<int>(r) + 1;
  return 0;
}

std::int64_t wrap_row_first(int row) {
  if (row < 1 || row > viewer.view.rows) return 0;
  const std::vector<ViewRow> rows = rows_drawn();
  return row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row) - 1].first : 0;
}

bool wrap_top_row(std::int64_t* start, std::int64_t* lines_before) {
  if (viewer.view.rows == 0) return false;
  // Filtered, the view may begin before the first line it shows (at the
  // top of the file after Home): the line on the top row is the one drawn.
  const std::vector<ViewRow> rows = rows_drawn();
  if (rows.empty()) return false;
  *start = rows.front().line.start;
  *lines_before = rows.front().number - 1;
  return true;
}

LinePlace top_row_place() {
  std::int64_t start = 0, lines_before = 0;
  if (viewer.wrap && wrap_top_row(&start, &lines_before)) return {lines_before, start};
  return lines_back(reading_place(), layout.text_rows);
}

std::int64_t lines_on_screen() {
  if (!viewer.wrap) return layout.text_rows;
  const std::vector<ViewRow> rows = rows_drawn();
  std::int64_t lines = 0;
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (r == 0 || rows[r].line.start != rows[r - 1].line.start) ++lines;
  return lines;
}

std::int64_t wrap_row_holding(std::int64_t start, std::int64_t first) {
  const Line line = line_holding(start, start);
  const std::vector<std::int64_t> starts = row_starts(line, first + 1, 1);
  return starts.empty() ? 0 : starts.back();
}

std::int64_t wrap_shown_at(LinePlace place) {
  const WrapCut& cut = viewer.wrap_cut;
  if (cut.line_no == place.line_no && cut.file_pos == place.at && place.line_no > 0) return cut.shown;
  return kWholeLine;
}

void wrap_show_from(LinePlace place) {
  draw_rows_from(place);
  if (viewer.view.rows < layout.text_rows && !viewer.view.at_top) wrap_redraw();
}

void wrap_show_from_here() { wrap_show_from(reading_place()); }
