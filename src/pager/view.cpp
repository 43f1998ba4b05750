// The text window as a function of a View: the lines the view walks (every
// line, or the filter's), broken into rows (one a line cut at the edge, or
// the rows of a wrapped line), and drawn row by row into the View's
// rectangle of the screen model. Rows drawn before are kept by what they
// show, so that a move draws again only the rows that are new.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// A row of the text window as last drawn: which row of which line it is.
struct DrawnRow {
  std::int64_t start = 0, end = 0, first = 0;
  std::string head;  // the line's first bytes: the same place in another file is another row
};

// A blank in the colours in force, as a cleared window has.
Cell blank_cell() {
  const ScreenModel& s = screen();
  return Cell{' ', static_cast<std::uint8_t>(((s.text_colour & kBlink) ? 0x80 : 0) | ((s.background & 7) << 4) |
                                             (s.text_colour & 15))};
}

}  // namespace

// The rows the text window showed last, where and from which file: the
// screen's, whichever file is viewed.
struct DrawnRows {
  const platform::BinaryReader* file = nullptr;
  TextRect rect;
  bool wrap = false;
  std::vector<DrawnRow> rows;
  std::vector<Cell> cells;  // once the text moves, the rows' cells as the screen shows them then
  // Kept for their room from one draw to the next: the rows being drawn,
  // which become `rows`, and a row of blanks.
  std::vector<DrawnRow> next_rows;
  std::vector<Cell> blanks;
  RenderedRow rendered;  // the row being drawn
};

bool unterminated_end_at(std::int64_t at) {
  return at > 0 && at == viewer.view_file->size_now() && !end_of_line_is_feed(at);
}

namespace {

// The bytes a walk of the lines read last, so that short lines one after
// another come from one read; good for one walk only (the file may change).
struct WalkBlock {
  bool on = false;  // a walk is in progress
  std::vector<std::uint8_t> bytes;
  std::int64_t start = -1, length = 0;
  std::int64_t asked = 0;  // the bytes the read asked for: fewer came only at the end of the file
  std::int64_t from = -1, reach = 0;  // the first line's start and the furthest line's end
  bool window = false;                // the walk draws a window's rows
  std::int64_t last_span = 0;         // the bytes the lines of the last such walk took (0: none yet)
};
WalkBlock walk_block;  // the walk in progress, whichever file is viewed
// A walk's first read takes what the lines of the walk before took, with
// room for a line more, up to what a screen of short lines needs; a walk
// that goes further reads more.
constexpr std::int64_t kFirstWalkBlock = 16 * 1024;
constexpr std::int64_t kWalkBlock = 64 * 1024;
constexpr std::int64_t kReadUnit = 4 * 1024;
constexpr std::int64_t kSpanSlack = 1024;

// Starts a walk of the lines: nothing read before is taken as it was.
void begin_walk(bool window) {
  walk_block.on = true;
  walk_block.window = window;
  walk_block.start = -1;
  walk_block.from = -1;
  walk_block.reach = 0;
}

// Ends the walk; a walk of a window's rows keeps the bytes its lines took
// for the first read of the next.
void end_walk(bool window) {
  walk_block.on = false;
  walk_block.window = false;
  if (window && walk_block.from >= 0) walk_block.last_span = walk_block.reach - walk_block.from;
}

// The first read of a walk.
std::int64_t first_walk_read() {
  if (!walk_block.window) return kFirstWalkBlock;
  const std::int64_t span = walk_block.last_span;
  if (span <= 0) return kFirstWalkBlock;
  const std::int64_t wanted = span + span / 4 + kSpanSlack;
  return std::min(kFirstWalkBlock, (wanted + kReadUnit - 1) / kReadUnit * kReadUnit);
}

// Up to `n` bytes at `at`, from the walk's block when it holds them (else
// read into a scratch block): gives the count and points `data` at them,
// good until the next call.
std::int64_t walk_bytes(std::int64_t at, std::int64_t n, const std::uint8_t** data) {
  WalkBlock& b = walk_block;
  if (!b.on) {
    static std::vector<std::uint8_t> scratch;
    scratch.resize(static_cast<std::size_t>(n));
    *data = scratch.data();
    return viewer.view_file->read_at(at, scratch.data(), n);
  }
  if (b.start < 0 || at < b.start || at + n > b.start + b.length) {
    if (b.start >= 0 && at >= b.start && b.length < b.asked && at <= b.start + b.length) {
      // The block ended at the end of the file then: what it holds is all there is.
      *data = b.bytes.data() + (at - b.start);
      return b.start + b.length - at;
    }
    if (b.start >= 0 && at >= b.start && at < b.start + b.length) {
      // A line that ends inside the block needs nothing more read.
      const std::uint8_t* here = b.bytes.data() + (at - b.start);
      const std::int64_t held = b.start + b.length - at;
      if (std::memchr(here, '\n', static_cast<std::size_t>(held)) != nullptr) {
        *data = here;
        return held;
      }
    }
    b.asked = b.start < 0 ? first_walk_read() : kWalkBlock;
    b.bytes.resize(static_cast<std::size_t>(b.asked));
    b.start = at;
    b.length = std::max<std::int64_t>(viewer.view_file->read_at(at, b.bytes.data(), b.asked), 0);
  }
  *data = b.bytes.data() + (at - b.start);
  return std::min(n, b.start + b.length - at);
}

// Counts a line a walk took into the bytes its lines span.
void note_walked(const Line& line) {
  WalkBlock& b = walk_block;
  if (!b.on) return;
  if (b.from < 0) b.from = line.start;
  b.reach = std::max(b.reach, line.end);
}

}  // namespace

bool line_at(std::int64_t at, Line& line) {
  line.start = at;
  line.end = at;
  line.terminated = false;
  const std::uint8_t* bytes = nullptr;
  const std::int64_t n = std::max<std::int64_t>(walk_bytes(at, static_cast<std::int64_t>(kLineHead), &bytes), 0);
  if (const void* lf = std::memchr(bytes, '\n', static_cast<std::size_t>(n))) {
    const std::int64_t length = static_cast<const std::uint8_t*>(lf) - bytes;
    line.head.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    line.end = at + length + 1;
    line.terminated = true;
    note_walked(line);
    return true;
  }
  line.head.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  if (n < static_cast<std::int64_t>(kLineHead)) {
    // The end of the text; standard input still arriving counts a line once its line feed has come.
    if (n == 0 || !text_ends_at(at + n)) {
      line.head.clear();
      return false;
    }
    line.end = at + n;
    note_walked(line);
    return true;
  }
  // A long line: the rest of it is passed over, not kept.
  const LongLine* known = long_line_from(at);
  const std::int64_t end = known != nullptr ? known->end : end_of_line(at + n);
  if (!end_of_line_is_feed(end) && !text_ends_at(end)) {  // the rest of it is still to come
    line.head.clear();
    return false;
  }
  remember_long_line(at, end);
  line.end = end;
  line.terminated = end > at && end_of_line_is_feed(end);
  note_walked(line);
  return true;
}

SourceRead next_source_line(LineCursor& cursor, Line& line, std::int64_t* number) {
  if (filtering()) {
    std::int64_t start = 0, feeds = 0;
    const int found = next_shown_from(cursor.at, cursor.feeds, &start, &feeds);
    if (found < 0) return SourceRead::stopped;
    cursor = {start, feeds};
    if (found == 0) return SourceRead::end;
  }
  if (!line_at(cursor.at, line)) return SourceRead::end;
  cursor.at = line.end;
  if (line.terminated) ++cursor.feeds;
  *number = cursor.feeds + (line.terminated ? 0 : 1);
  return SourceRead::line;
}

LinesOn lines_on(LinePlace from, std::int64_t n, const std::function<bool(const Line& line)>& each) {
  begin_walk(false);
  LinesOn on{from, SourceRead::line, 0};
  LineCursor cursor{from.at, from.line_no - (unterminated_end_at(from.at) ? 1 : 0)};
  Line line;
  while (on.lines < n) {
    if (filtering()) {
      std::int64_t start = 0, feeds = 0;
      const int found = next_shown_from(cursor.at, cursor.feeds, &start, &feeds);
      if (found < 0) {
        on.read = SourceRead::stopped;
        break;
      }
      const LinePlace shown{feeds + (unterminated_end_at(start) ? 1 : 0), start};
      if (found == 0) {
        reach_end_of_shown(shown);
        on.read = SourceRead::end;
        break;
      }
      cursor = {start, feeds};
      on.place = shown;
    }
    if (!line_at(cursor.at, line)) {
      // The end of the text, or of what has arrived of it.
      on.read = SourceRead::end;
      if (text_ends_at(cursor.at)) {
        mark_place(':', on.place);
        post_note(kNoteEndOfFile);
      }
      break;
    }
    cursor.at = line.end;
    if (line.terminated) ++cursor.feeds;
    on.place = {cursor.feeds + (line.terminated ? 0 : 1), cursor.at};
    ++on.lines;
    if (each && !each(line)) break;
  }
  end_walk(false);
  return on;
}

ScanStop lines_forward(LinePlace from, std::int64_t n, bool wait) {
  if (filtering()) {
    const LinesOn on = lines_on(from, n);
    return {on.place, on.read == SourceRead::stopped};
  }
  return count_to_line(from, n > kBeyondAnyLine - from.line_no ? kBeyondAnyLine : from.line_no + n, wait);
}

bool no_line_after(LinePlace place) {
  LineCursor cursor{place.at, place.line_no - (unterminated_end_at(place.at) ? 1 : 0)};
  Line line;
  std::int64_t number = 0;
  return next_source_line(cursor, line, &number) == SourceRead::end;
}

std::int64_t source_lines_before(LinePlace place, std::int64_t most) {
  if (!filtering()) return std::min(place.line_no, most);
  const int note = viewer.status_note;
  std::int64_t start = 0, line_no = 0;
  const std::int64_t passed = back_shown_from(place.at, place.line_no, most, &start, &line_no);
  viewer.status_note = note;
  return passed;
}

RowSpan row_at(const Line& line, std::int64_t first, int width) {
  if (is_form_feed_banner(line)) return {first, true};  // the form-feed banner is one row
  const std::size_t cells = static_cast<std::size_t>(width);
  std::vector<Position> shown;
  line_positions(line, first, width + 1, &shown);
  for (std::size_t i = 0; i < shown.size() && i <= cells; ++i)
    if (shown[i].kind == Position::byte && shown[i].value == 0)  // NUL ends what a line shows
      return {first + static_cast<std::int64_t>(std::min(i + 1, cells)), true};
  if (shown.size() <= cells) return {first + static_cast<std::int64_t>(shown.size()), true};
  if (shown[cells - 1].kind == Position::wide) return {first + static_cast<std::int64_t>(cells) - 1, false};
  return {first + static_cast<std::int64_t>(cells), false};
}

std::vector<std::int64_t> row_starts(const Line& line, std::int64_t end, std::size_t most, int width) {
  std::vector<std::int64_t> starts;
  if (most == 0) return starts;
  if (!viewer.utf8 || is_form_feed_banner(line) || !may_hold_wide(line)) {
    // No position is wider than a cell: the rows begin every `width` positions.
    std::int64_t count = 1;
    if (!is_form_feed_banner(line)) {
      const std::int64_t shown = end == kWholeLine ? line_width(line) : end;
      count = std::max<std::int64_t>(1, (shown + width - 1) / width);
    }
    for (std::int64_t k = std::max<std::int64_t>(0, count - static_cast<std::int64_t>(most)); k < count; ++k)
      starts.push_back(k * width);
    return starts;
  }
  // Wide characters move the row breaks: the rows are walked from the first.
  std::deque<std::int64_t> last;
  for_each_row_start(line, width, [&](std::int64_t first) {
    if (end != kWholeLine && first >= end) return false;
    last.push_back(first);
    if (last.size() > most) last.pop_front();
    return true;
  });
  starts.assign(last.begin(), last.end());
  return starts;
}

std::vector<ViewRow> view_rows(const View& view, int most, ViewEnd* end) {
  std::vector<ViewRow> rows;
  view_rows(view, most, end, &rows);
  return rows;
}

void view_rows(const View& view, int most, ViewEnd* end, std::vector<ViewRow>* out) {
  begin_walk(true);  // what was read before may have changed
  // The rows are written over those `out` holds, whose lines keep their room.
  std::vector<ViewRow>& rows = *out;
  int count = 0;
  const auto next_row = [&rows, &count]() -> ViewRow& {
    if (static_cast<std::size_t>(count) == rows.size()) rows.emplace_back();
    return rows[static_cast<std::size_t>(count)];
  };
  LineCursor cursor{view.top_start, view.top_line - 1};
  end->read = SourceRead::line;
  const int width = view.rect.text_columns();
  bool first_line = true;
  while (count < most) {
    ViewRow& row = next_row();
    end->read = next_source_line(cursor, row.line, &row.number);
    end->cursor = cursor;
    if (end->read != SourceRead::line) break;
    if (!viewer.wrap) {
      row.first = view.h_offset;
      row.end = 0;
      row.last = true;
      ++count;
      continue;
    }
    // Wrapped: the line's rows, the first line's from the view's first row on.
    std::int64_t next = first_line ? view.top_first : 0;
    first_line = false;
    const std::size_t line_row = static_cast<std::size_t>(count);
    for (;;) {
      ViewRow& wrapped = next_row();
      if (static_cast<std::size_t>(count) != line_row) {
        const ViewRow& first_row = rows[line_row];
        wrapped.line = first_row.line;
        wrapped.number = first_row.number;
      }
      const RowSpan span = row_at(wrapped.line, next, width);
      wrapped.first = next;
      wrapped.end = span.end;
      wrapped.last = span.last;
      ++count;
      if (span.last || count == most) break;
      next = span.end;
    }
  }
  rows.resize(static_cast<std::size_t>(count));
  end_walk(true);
}

namespace {

// Whether a row drawn before shows the row of the view now.
bool shows(const DrawnRow& before, const ViewRow& row) {
  return before.start == row.line.start && before.end == row.line.end && before.first == row.first &&
         before.head == row.line.head;
}

// When the rows of `rows` that were drawn before are one run, each `shift`
// rows from where it was, moves them there in the model and gives true;
// false, moving nothing, otherwise.
bool move_kept_rows(const TextRect& rect, const std::vector<DrawnRow>& drawn, const std::vector<ViewRow>& rows) {
  if (drawn.empty()) return false;
  // Each row is looked for as draw_view looks for it: from after the last
  // one found, each row drawn before taken once.
  static std::vector<char> taken;  // this function's scratch: which rows drawn before were found
  taken.assign(drawn.size(), 0);
  std::size_t hint = 0;
  int first = -1, count = 0, shift = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int found = -1;
    for (std::size_t k = 0; k < drawn.size() && found < 0; ++k) {
      const std::size_t at = (hint + k) % drawn.size();
      if (!taken[at] && shows(drawn[at], rows[r])) found = static_cast<int>(at);
    }
    if (found < 0) continue;
    taken[static_cast<std::size_t>(found)] = 1;
    hint = (static_cast<std::size_t>(found) + 1) % drawn.size();
    const int here = static_cast<int>(r);
    if (first < 0) {
      first = here;
      shift = found - here;
    } else if (here != first + count || found - here != shift) {
      return false;
    }
    ++count;
  }
  if (count == 0) return false;
  const int right = rect.left + rect.columns - 1;
  return move_whole_rows(rect.left, right, rect.top + first + shift, rect.top + first, count);
}

}  // namespace

void draw_view(const View& view, const std::vector<ViewRow>& rows, bool repaint) {
  const TextRect& rect = view.rect;
  if (!viewer.drawn_rows) viewer.drawn_rows = std::make_shared<DrawnRows>();
  DrawnRows& drawn = *viewer.drawn_rows;
  const int right = rect.left + rect.columns - 1;
  const std::size_t width = static_cast<std::size_t>(rect.columns);
  // A step of the text keeps the rows that stay on the screen as they are
  // there now (a match painted on one, say) and draws only the new ones.
  if (repaint || drawn.file != viewer.view_file.get() || !(drawn.rect == rect) || drawn.wrap != viewer.wrap)
    drawn.rows.clear();
  const ScreenModel& model = screen();
  const int kept_rows = std::min(static_cast<int>(drawn.rows.size()), model.rows - rect.top + 1);
  drawn.rows.resize(static_cast<std::size_t>(std::max(kept_rows, 0)));
  if (right > model.columns) drawn.rows.clear();  // a rectangle off the screen keeps nothing
  // Rows that only moved together (a line or a few up or down) move in one
  // step; otherwise the kept rows' cells are copied from the model as it
  // stands, to be written back where they go.
  const bool moved = move_kept_rows(rect, drawn.rows, rows);
  drawn.cells.resize(moved ? 0 : drawn.rows.size() * width);
  for (std::size_t r = 0; r < drawn.cells.size() / std::max<std::size_t>(width, 1); ++r) {
    const Cell* from = &model.cells[static_cast<std::size_t>(rect.top - 1 + static_cast<int>(r)) * model.columns +
                                    static_cast<std::size_t>(rect.left - 1)];
    std::copy(from, from + width, drawn.cells.begin() + static_cast<std::ptrdiff_t>(r * width));
  }
  const Cell blank = blank_cell();
  std::vector<Cell>& blanks = drawn.blanks;
  blanks.clear();
  if (drawn.rows.empty()) {
    // A repaint: the window is cleared, and every row drawn on it.
    set_window(rect.left, rect.top, right, rect.top + rect.rows - 1);
    clear_screen();
  } else {
    blanks.assign(width, blank);
  }
  set_window(1, 1, layout.columns, layout.rows);  // the rows are drawn in screen coordinates
  std::vector<DrawnRow>& now = drawn.next_rows;
  now.resize(rows.size());
  std::size_t hint = 0;  // where among the rows drawn before the next is looked for first
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ViewRow& row = rows[r];
    now[r].start = row.line.start;
    now[r].end = row.line.end;
    now[r].first = row.first;
    now[r].head = row.line.head;
    const int y = static_cast<int>(r) + 1, screen_row = rect.top + y - 1;
    bool kept = false;
    for (std::size_t k = 0; k < drawn.rows.size() && !kept; ++k) {
      const std::size_t at = (hint + k) % drawn.rows.size();
      DrawnRow& before = drawn.rows[at];
      if (before.start != now[r].start || before.end != now[r].end || before.first != now[r].first ||
          before.head != now[r].head)
        continue;
      if (!moved) write_cells(rect.left, screen_row, right, screen_row, drawn.cells.data() + at * width);
      before.start = -1;  // taken
      hint = (at + 1) % drawn.rows.size();
      kept = true;
    }
    if (kept) continue;
    if (!blanks.empty()) write_cells(rect.left, screen_row, right, screen_row, blanks.data());
    if (is_form_feed_banner(row.line)) {
      draw_banner(rect, y);
    } else {
      render_row(row.line, row.first, rect.text_columns(), !viewer.wrap, &drawn.rendered);
      draw_row(rect, y, drawn.rendered);
    }
  }
  if (!blanks.empty() && static_cast<int>(rows.size()) < rect.rows) {
    std::vector<Cell> below(width * static_cast<std::size_t>(rect.rows - static_cast<int>(rows.size())), blank);
    write_cells(rect.left, rect.top + static_cast<int>(rows.size()), right, rect.top + rect.rows - 1, below.data());
  }
  move_cursor(rect.left, rect.top + static_cast<int>(now.size()));
  drawn.file = viewer.view_file.get();
  drawn.rect = rect;
  drawn.wrap = viewer.wrap;
  drawn.rows.swap(now);
}
