// Showing a line on a row of the text window, and the three display transforms.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/layout.h"
#include "core/state.h"
#include "pager/matcher.h"
#include "pager/pager.h"
#include "platform/glyphs.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr unsigned char kOffsetMarker = 0xDD;
constexpr char kFormFeed = '\f';
// What the screen's last column shows on a row whose line goes on past it: a
// single right-pointing angle, in reverse video so that it is taken for no
// letter of the text.
constexpr char32_t kCutMarker = U'\u203A';        // as UTF-8 text is shown
constexpr unsigned char kCutMarkerPc = 0xAF;       // in the PC's character set

// Row `y` of `rect` as one rule across all its columns, broken by the words " form feed ".
void write_form_feed_banner(const TextRect& rect, int y) {
  constexpr int kWords = 13;  // the two joints and " form feed "
  const int rules = std::max(rect.columns - kWords, 0);
  const bool was_clipping = set_clipping(true);  // the last cell neither wraps nor scrolls
  move_cursor(rect.left, rect.top + y - 1);
  repeat_char(0xCD, (rules + 1) / 2);
  put_char(0xB5);
  put_text(" form feed ");
  put_char(0xC6);
  repeat_char(0xCD, rules / 2);
  set_clipping(was_clipping);
}

// Puts the cut marker in cell (column, row) of the screen.
void write_cut_marker(int column, int row) {
  if (column > screen().columns) return;
  Cell marker{kCutMarkerPc, static_cast<std::uint8_t>((kBlack << 4) | (viewer.text_colour & 15))};
  if (viewer.utf8) marker = Cell{' ', marker.attr, CellPart::whole, kCutMarker};
  marker.style.flags = kStyleReverse;
  write_cells(column, row, column, row, &marker);
}

// A byte through the transform in force.
std::uint8_t transformed(std::uint8_t byte) {
  if (viewer.transform == Transform::normal) return byte;
  char text[2] = {static_cast<char>(byte), '\0'};
  apply_transform(text);
  return static_cast<std::uint8_t>(text[0]);
}

}  // namespace

namespace {

// The matcher of the highlighted text, made again when the text, its case,
// its mode or the character set changes. The file's escapes play no part: a row is
// matched as it shows.
const Matcher& highlight_matcher() {
  static MatcherRef matcher;
  static std::string text;
  static int case_sensitive = -1;
  static bool utf8 = false, regex = false;
  const MatchHighlight& h = viewer.highlight;
  if (matcher == nullptr || text != h.text || case_sensitive != h.case_sensitive || utf8 != viewer.utf8 ||
      regex != h.regex) {
    text = h.text;
    case_sensitive = h.case_sensitive;
    utf8 = viewer.utf8;
    regex = h.regex;
    matcher = regex ? make_regex_matcher(text, case_sensitive, utf8, false, nullptr)
                    : make_text_matcher(text, case_sensitive, utf8, false);
    if (matcher == nullptr) matcher = make_no_matcher();
  }
  return *matcher;
}

}  // namespace

RenderedRow render_row(const Line& line, std::int64_t h_offset, int width, bool marker) {
  RenderedRow row;
  render_row(line, h_offset, width, marker, &row);
  return row;
}

void render_row(const Line& line, std::int64_t h_offset, int width, bool marker, RenderedRow* into) {
  RenderedRow& row = *into;
  row.cells.assign(static_cast<std::size_t>(std::max(width, 0)), Cell{0, 0});
  row.bells = 0;
  row.marker_only = row.cut = false;
  row.highlighted.clear();
  row.reach = 0;
  if (width <= 0) return;
  // The positions, in a buffer kept from row to row rather than made for each.
  thread_local std::vector<Position> shown;
  // One position more than the row holds says whether the line goes on past
  // it: any but a NUL, which ends what the line shows.
  line_positions(line, h_offset, width + 1, &shown);
  bool goes_on = false;
  if (static_cast<int>(shown.size()) > width) {
    goes_on = shown.back().kind != Position::byte || shown.back().value != 0;
    shown.pop_back();
  }
  if (marker && h_offset > 0 && shown.empty()) {
    row.marker_only = true;
    row.cells[0].ch = kOffsetMarker;
    row.reach = 1;
    return;
  }
  // Every match of the last Find's text on the row; one that begins left of
  // the offset shows its visible part.
  thread_local std::vector<bool> matched;
  matched.clear();
  std::int64_t before = 0;
  if (viewer.highlight.on && !viewer.highlight.text.empty()) {
    const Matcher& m = highlight_matcher();
    before = std::min<std::int64_t>(h_offset, static_cast<std::int64_t>(m.row_reach()));
    thread_local std::vector<Position> around;
    line_positions(line, h_offset - before, static_cast<int>(before) + width, &around);
    m.mark_row(around, &matched, h_offset == before);
  }
  auto is_matched = [&](std::size_t index) {
    return index + static_cast<std::size_t>(before) < matched.size() && matched[index + static_cast<std::size_t>(before)];
  };
  const bool marked = marker && h_offset > 0;
  if (marked) shown[0] = Position{Position::byte, kOffsetMarker};
  // As the console writes a string from column 1: a bell rings, a backspace
  // and a carriage return move back, NUL ends the text, every other position
  // fills the next cell; a wide character takes two cells, or a blank when
  // the edge cuts it.
  row.highlighted.assign(row.cells.size(), false);
  int column = 0;
  bool after_wide = false;  // the position before was a wide character's first half
  for (std::size_t index = 0; index < shown.size(); ++index) {
    row.reach = std::max(row.reach, std::min(column, width));
    const Position& p = shown[index];
    const bool lit = is_matched(index) && !(marked && index == 0);
    const bool was_after_wide = after_wide;
    after_wide = false;
    if (p.kind == Position::byte) {
      switch (p.value) {
        case 0: return;
        case '\a': ++row.bells; continue;
        case '\b': column = std::max(column - 1, 0); continue;
        case '\r': column = 0; continue;
        default: break;
      }
      if (column < width) {
        row.highlighted[column] = lit;
        row.cells[column] = Cell{transformed(p.value), 0};
        // A combining mark on a letter of ASCII: the letter as a character, with it.
        if (p.mark != 0 && p.value >= 0x20 && p.value < 0x7F)
          row.cells[column] = Cell{' ', 0, CellPart::whole, transformed(p.value), p.mark};
        row.cells[column].style = p.style;
      }
      ++column;
      continue;
    }
    if (p.kind == Position::wide_tail) {
      if (was_after_wide) continue;  // drawn with its first half
      if (column < width) row.cells[column] = Cell{' ', 0, CellPart::whole, 0, 0, p.style};
      ++column;
      continue;
    }
    if (column >= width) {
      ++column;
      continue;
    }
    const char32_t c = p.ch < 0x80 ? transformed(static_cast<std::uint8_t>(p.ch)) : p.ch;
    row.highlighted[column] = lit;
    if (p.kind == Position::wide) {
      after_wide = true;
      if (column + 1 < width) {
        row.highlighted[column + 1] = lit;
        row.cells[column] = Cell{' ', 0, CellPart::wide_first, c, p.mark, p.style};
        row.cells[column + 1] = Cell{' ', 0, CellPart::wide_second, 0, 0, p.style};
      } else {
        row.cells[column] = Cell{' ', 0, CellPart::whole, 0, 0, p.style};
      }
      column += 2;
      continue;
    }
    row.cells[column] = Cell{' ', 0, CellPart::whole, c, p.mark, p.style};
    ++column;
  }
  row.reach = std::max(row.reach, std::min(column, width));
  row.cut = marker && goes_on;  // a NUL before the edge returned above: nothing after it shows
}

bool is_form_feed_banner(const Line& line) { return !line.head.empty() && line.head[0] == kFormFeed; }

namespace {

// Whether moving the cursor to (x, y) and writing the byte `ch` there only
// fills that cell of the screen: a window from the top left corner, not
// clipping, a byte that neither acts on the cursor nor rings, and not the
// window's right edge, where the cursor wraps (and at its bottom scrolls).
bool only_fills(std::uint8_t ch, int x, int y) {
  const ScreenModel& s = screen();
  return ch != '\a' && ch != '\b' && ch != '\r' && ch != '\n' && !s.clipping && s.win_left == 1 &&
         s.win_top == 1 && x < s.win_right && y <= s.win_bottom;
}

}  // namespace

void draw_row(const TextRect& rect, int y, const RenderedRow& row) {
  if (!row.marker_only) colour_scheme(kSchemeNormal);
  const int screen_row = rect.top + y - 1;
  const bool green_text = viewer.text_colour == kGreen || viewer.text_colour == kLightRed;
  const int match_colour = green_text ? kYellow : kGreen;
  // Cells that only fill their place are gathered into runs and written in
  // one step each, as writing them one by one at the cursor would.
  thread_local std::vector<Cell> run;
  run.clear();
  int run_from = 0, run_colour = 0;
  TextStyle run_style{};
  // The run's cells, and the cursor, colour and style its last one leaves.
  const auto write_run = [&] {
    if (run.empty()) return;
    const int to = run_from + static_cast<int>(run.size()) - 1;
    write_cells(run_from, screen_row, to, screen_row, run.data());
    move_cursor(to + 1, screen_row);
    if (!row.marker_only) set_text_colour(run_colour);
    set_text_style(run_style);
    run.clear();
  };
  for (int column = 1; column <= row.reach; ++column) {
    const Cell& cell = row.cells[column - 1];
    if (cell.part == CellPart::wide_second || (cell.ch == 0 && cell.uc == 0)) {
      write_run();
      continue;
    }
    const int x = rect.left + column - 1;
    const int colour = row.marker_only ? screen().text_colour
                                       : row.highlighted[column - 1] ? match_colour : viewer.text_colour;
    TextStyle style = cell.style;
    // A match shows in Find's colour over the text's own colours.
    if (!row.marker_only && row.highlighted[column - 1])
      style.flags &= static_cast<std::uint8_t>(~(kStyleOwnText | kStyleOwnBackground | kStyleReverse));
    if (cell.uc == 0 && (run.empty() || run_from + static_cast<int>(run.size()) == x) &&
        only_fills(cell.ch, x, screen_row)) {
      if (run.empty()) run_from = x;
      run_colour = colour & (kBlink | 15);
      run_style = style;
      run.push_back(Cell{cell.ch,
                         static_cast<std::uint8_t>(((run_colour & kBlink) ? 0x80 : 0) |
                                                   ((screen().background & 7) << 4) | (run_colour & 15)),
                         CellPart::whole, 0, 0, style});
      continue;
    }
    write_run();
    move_cursor(x, screen_row);
    if (!row.marker_only) set_text_colour(colour);
    set_text_style(style);
    if (cell.uc != 0)
      put_unicode(cell.uc, cell.mark, cell.part == CellPart::wide_first ? 2 : 1);
    else
      put_char(cell.ch);
  }
  write_run();
  set_text_style(TextStyle{});
  if (row.cut) write_cut_marker(rect.left + static_cast<int>(row.cells.size()), screen_row);
  for (int i = 0; i < row.bells; ++i) put_char('\a');
  if (!row.marker_only) colour_scheme(kSchemeNormal);
}

void draw_banner(const TextRect& rect, int y) { write_form_feed_banner(rect, y); }

void write_captured(const Line& line, bool through_transform, platform::TextWriter& out) {
  // Tabs expanded, a piece at a time, so that a line of any length goes in whole.
  constexpr int kPiece = 4096;
  std::vector<Position> part;
  std::string text;
  auto as_is = [&](std::uint8_t byte) { return through_transform ? transformed(byte) : byte; };
  for (std::int64_t first = 0;; first += kPiece) {
    line_positions(line, first, kPiece, &part);
    text.clear();
    bool ended = static_cast<int>(part.size()) < kPiece;
    for (const Position& p : part) {
      if (p.kind == Position::byte) {
        if (p.value == 0) {  // NUL ends the text, as on the screen
          ended = true;
          break;
        }
        text.push_back(static_cast<char>(as_is(p.value)));
      } else if (p.kind != Position::wide_tail) {
        platform::append_utf8(text, p.ch < 0x80 ? as_is(static_cast<std::uint8_t>(p.ch)) : p.ch);
        if (p.mark != 0) platform::append_utf8(text, p.mark);
      }
    }
    out.write(text);
    if (ended) return;
  }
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
