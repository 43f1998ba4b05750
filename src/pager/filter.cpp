// The line filter on the pager's side: read_line and lines_back among the
// lines shown, what the moves ask at the top and the end of the file, the
// checkpoints that a scan stopped by a key comes back to, and the filter's
// field on the status line. Which lines are shown is the search layer's
// business: it supplies the scans.
#include <algorithm>
#include <limits>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"

using namespace platform;

namespace {

FilterScans scans;  // the search layer's scans, the same for every file

// The viewed file's checkpoint: the view a scan stopped by a key comes back to.
FilterCheckpoint& checkpoint = viewer.checkpoint;

}  // namespace

void set_filter_scans(const FilterScans& given) { scans = given; }

bool filtering() {
  return viewer.filter.on && scans.next_from != nullptr && scans.back_from != nullptr;
}

int next_shown_from(std::int64_t at, std::int64_t feeds, std::int64_t* start, std::int64_t* start_feeds) {
  return scans.next_from(at, feeds, start, start_feeds);
}

std::int64_t back_shown_from(std::int64_t at, std::int64_t line_no, std::int64_t n, std::int64_t* start,
                             std::int64_t* start_line_no) {
  return scans.back_from(at, line_no, n, start, start_line_no);
}

bool to_next_shown_line() {
  const std::int64_t at = viewer.view_file->tell();
  std::int64_t start = 0, feeds = 0;
  const int found = scans.next_from(at, viewer.line_no - (unterminated_end_at(at) ? 1 : 0), &start, &feeds);
  if (found < 0) return false;
  const LinePlace shown{feeds + (unterminated_end_at(start) ? 1 : 0), start};
  if (found == 1) {
    set_reading_place(shown);
    return true;
  }
  reach_end_of_shown(shown);
  return false;
}

void reach_end_of_shown(LinePlace end) {
  // The end-of-file slot is where End moves back among the lines before it.
  viewer.bookmark_table[kNoteEndOfFile - '0'] = {end.line_no, end.at, false, wrap_shown_at(end)};
  post_note(kNoteEndOfFile);
}

std::int64_t lines_above(std::int64_t most) {
  // No more lines than rows at all: none of them can be above the screen.
  if (viewer.line_no <= layout.text_rows || most <= 0) return 0;
  const std::int64_t rows = layout.text_rows;
  const std::int64_t wanted = most > std::numeric_limits<std::int64_t>::max() - rows ? most : rows + most;
  const std::int64_t before = source_lines_before(reading_place(), wanted);
  return std::max<std::int64_t>(before - layout.text_rows, 0);
}

bool more_above() { return lines_above(1) > 0; }

std::int64_t row_of_line(std::int64_t line) {
  // The lines of the View as drawn, from its top row.
  const int note = viewer.status_note;
  ViewEnd end;
  const std::vector<ViewRow> rows = view_rows(viewer.view, viewer.view.rows, &end);
  viewer.status_note = note;
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rows[r].number == line) return static_cast<std::int64_t>(r) + 1;
  return 0;
}

bool view_at_end() {
  const int note = viewer.status_note;
  const bool none = no_line_after(reading_place());
  viewer.status_note = note;
  return none;
}

void go_forward(std::int64_t n) { go_forward(reading_place(), n); }

void go_forward(LinePlace from, std::int64_t n) {
  // Find's call places its match: it keeps '<' and takes the lines that are there.
  const bool placing_match = n == layout.find_lines_below;
  if (!placing_match) bookmark('<', 's');
  viewer.wrap_cut = {};
  const ScanStop on = lines_forward(from, n, !placing_match);
  colour_scheme(kSchemeNormal);
  redraw_ending(on.place);
}

void go_back(std::int64_t n) {
  if (!filtering()) {
    goto_line(viewer.line_no >= n ? viewer.line_no - n : layout.text_rows);
    return;
  }
  bookmark('<', 's');
  set_reading_place(lines_back(reading_place(), n));
  if (!more_above()) post_note(kNoteTopOfFile);
}

bool filter_off_for_jump() {
  if (!viewer.filter.on) return false;
  viewer.filter = LineFilter{};
  return true;
}

void go_to_bookmark(int key) {
  const bool off = bookmark(key, 'c') != 0 && filter_off_for_jump();
  bookmark(key, 'g');
  if (off) post_note(kNoteFilterOff);
}

std::string filter_field() { return "&" + viewer.filter.text; }

void forget_filter_gaps() {
  for (FilterGap& gap : viewer.filter.gaps) gap = FilterGap{};
  viewer.filter.next_gap = 0;
}

void view_checkpoint(bool step) {
  if (step && checkpoint.stopped) return;  // the step was not done: the last one stays
  checkpoint = {reading_place(), false, false};
}

bool filter_scan_stops() {
  if (checkpoint.unstoppable) return false;
  if (checkpoint.stopped) return true;
  if (!key_waiting()) return false;
  discard_pending_key(true);
  checkpoint.stopped = true;
  return true;
}

bool filter_scan_stopped() { return checkpoint.stopped && !checkpoint.unstoppable; }

void settle_view() {
  if (!checkpoint.stopped) return;
  viewer.view.bottom = checkpoint.place;
  follow_view();
  post_note(kNoteNone);  // the stopped command said nothing
  checkpoint.unstoppable = true;
  colour_scheme(kSchemeNormal);
  redraw();
  checkpoint = {reading_place(), false, false};
}
