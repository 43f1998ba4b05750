// Going to a line by number and to the end of the file. Without a line index
// a forward jump counts line feeds in large blocks read straight from the
// file; a backward jump moves back by the difference.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "pager/parallel.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr std::int64_t kScanBlock = kScanBlockBytes;
// While waiting for standard input, the longest sleep without news of it
// before it is looked at again (about half a second).
constexpr std::int64_t kArrivingTicks = 9;

}  // namespace

std::int64_t entry_number(const char* text) { return std::strtoll(text, nullptr, 10); }

int goto_line_command() {
  char entry[kTextField] = {};
  prompt_open(" goto line: ");
  EditHooks hooks;
  hooks.history = HistoryKind::go_to;
  if (!line_edit(entry, &hooks)) {
    prompt_close();
    return 0;
  }
  std::int64_t target = entry_number(entry);
  if (target == viewer.line_no) viewer.wrap_cut = {};  // the line's last row goes on the last text row
  // A line of the file is asked for: every line is shown again.
  const bool filter_was_on = target != 0 && filter_off_for_jump();
  if (target != 0 && target != viewer.line_no) {
    auto travelling = [] {
      const PromptBar bar = prompt_bar();
      const bool was_clipping = set_clipping(true);
      move_cursor(bar.left + 1, bar.row);
      set_background(kBlue);
      set_text_colour(kLightCyan);
      put_text("travelling . .");
      set_text_colour(kLightCyan + kBlink);
      put_text(" .          ");
      set_clipping(was_clipping);
      out_text("\b\b\b\b\b\b\b\b\b\b");
    };
    travelling();
    Overlay shown(travelling);
    goto_line(target);
  }
  prompt_close();
  redraw();
  if (filter_was_on) post_note(kNoteFilterOff);
  return 1;
}

void goto_line(std::int64_t t) { goto_line(reading_place(), t); }

void goto_line(LinePlace here, std::int64_t t) {
  // Find's call places its match: it keeps '<' and takes the lines that are there.
  const bool placing_match = t == here.line_no + layout.find_lines_below;
  if (!placing_match) bookmark('<', 's');
  viewer.wrap_cut = {};
  if (t < 1) t = 1;
  if (t > here.line_no) {
    const ScanStop scan = count_to_line(here, t, !placing_match);
    colour_scheme(kSchemeNormal);
    redraw_ending(scan.place);
  } else if (t < here.line_no) {
    set_reading_place(lines_back(here, here.line_no - t));
    if (!more_above()) post_note(kNoteTopOfFile);
  } else if (here.line_no != viewer.line_no || here.at != viewer.view_file->tell()) {
    set_reading_place(here);  // the line asked for ends there
  }
}

ScanStop count_to_line(LinePlace from, std::int64_t t, bool wait) {
  const bool arriving = input_may_come();  // looked at before the scan, which may see the end come
  ScanStop scan = scan_forward(from, t);
  if (!scan.stopped && arriving && wait) scan = wait_for_line(scan.place, t);
  if (scan.place.at == viewer.file_size && text_ends_at(scan.place.at)) mark_place(':', scan.place);
  return scan;
}

ScanStop scan_forward(LinePlace from, std::int64_t t) {
  BinaryReader& file = *viewer.view_file;
  // Of standard input the scan takes what has arrived; waiting for more is the caller's choice.
  const InputWaitLimit arrived_only(std::chrono::milliseconds(0));
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kScanBlock]);
  if (block == nullptr) return {from, false};  // no buffer, no scan: the place stays
  std::int64_t line_no = from.line_no;
  std::int64_t last = -1;         // bytes the previous block gave; -1 before the first
  std::int64_t stop = from.at;
  // Where the line the scan is in began, when known: a long last line is
  // remembered, so that showing it needs no search back for its start.
  std::int64_t line_began = from.at == 0 || end_of_line_is_feed(from.at) ? from.at : -1;
  // Blocks are counted ahead on other threads; one that holds line T is read here.
  BlocksAhead ahead(file, from.at, kScanBlock, kScanBlock, count_block_lines);
  while (!key_stops_scan() && line_no < t && (last < 0 || last == kScanBlock)) {
    const std::int64_t b = stop;
    BlockSummary counted;
    std::int64_t n = 0;
    if (ahead.next(b, &counted) && counted.feeds < t - line_no) {
      n = counted.bytes;
      line_no += counted.feeds;
      stop = b + n;
      if (counted.last_feed >= 0) line_began = b + counted.last_feed + 1;
    } else {
      n = std::max<std::int64_t>(file.read_at(b, block.get(), kScanBlock), 0);
      std::int64_t found = 0;
      std::size_t i = skip_line_feeds(block.get(), static_cast<std::size_t>(n), t - line_no, &found);
      line_no += found;
      stop = b + static_cast<std::int64_t>(i);
      if (found > 0) {
        const void* lf = memrchr(block.get(), '\n', i);
        line_began = b + (static_cast<const std::uint8_t*>(lf) - block.get()) + 1;
      }
    }
    last = n;
  }
  // The end of the file after bytes of a line without a line feed: that
  // last line counts too, once no more of it can come; until then the scan
  // stops where it begins.
  const bool at_end = last >= 0 && last < kScanBlock;
  if (line_no < t && at_end && stop > from.at && !end_of_line_is_feed(stop)) {
    if (text_ends_at(stop)) {
      ++line_no;
      if (line_began >= 0 && stop - line_began >= static_cast<std::int64_t>(kLineHead))
        remember_long_line(line_began, stop);
    } else if (line_began >= 0) {
      stop = line_began;
    }
  }
  block.reset();
  const bool waiting = key_stops_scan();
  if (stop == viewer.file_size && !waiting && text_ends_at(stop)) post_note(kNoteEndOfFile);
  discard_pending_key(waiting);
  return {{line_no, stop}, waiting};
}

void go_to_end() {
  if (bookmark(':', 'c') != 0) {
    bookmark(':', 'g');
    return;
  }
  goto_line(kBeyondAnyLine);
  if (!input_may_come()) post_note(kNoteEndOfFile);  // a key stopped the wait: more may come
}

bool go_to_arrived_end() {
  bookmark('<', 's');
  viewer.wrap_cut = {};
  const ScanStop scan = scan_forward(reading_place(), kBeyondAnyLine);
  colour_scheme(kSchemeNormal);
  redraw_ending(scan.place);
  return !scan.stopped;
}

ScanStop wait_for_line(LinePlace from, std::int64_t t) {
  ScanStop scan{from, false};
  std::int64_t drawn = -1;     // the line last shown on the last text row
  std::int64_t next_draw = 0;  // while input pours in, the screen is drawn once a tick
  for (;;) {
    if (scan.place.line_no >= t) return scan;
    const bool arriving = input_may_come();  // looked at before the scan, which then sees all there is
    if (arriving) {
      // Before a wait the screen shows what has come (but for start-up's
      // first screen, which is the place asked for); meanwhile a screen a tick.
      if (measure_file() == viewer.file_size || read_ticks() >= next_draw) {
        if (scan.place.line_no != drawn && !first_screen_pending()) {
          colour_scheme(kSchemeNormal);
          redraw_ending(scan.place);
          view_checkpoint(true);  // a key now leaves the view here, at the end of what arrived
          drawn = scan.place.line_no;
        }
        post_note(kNoteWaitingForInput);
        draw_status_line(&viewer.display_name);
        next_draw = read_ticks() + 1;
      }
      if (wait_for_input(viewer.file_size, read_ticks() + kArrivingTicks) == InputNews::key) {
        discard_pending_key(true);
        scan.stopped = true;
        return scan;
      }
    }
    viewer.file_size = measure_file();
    scan = scan_forward(scan.place, t);
    if (scan.stopped || !arriving) return scan;
  }
}
