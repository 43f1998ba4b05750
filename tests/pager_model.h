// A model of what the pager must show, written for the movement fuzz from the
// rules alone: the file is a string of bytes; a line is the bytes up to and
// including a line feed, or the bytes after the last one, never cut however
// long; backward movement counts line feeds exactly; the screen is R-1 text
// rows of C characters (24 of 80 on the PC's 80x25), each showing C-1
// positions of its line from the sideways offset on, with a status line under
// them; a change of size keeps the top line, or fills the window from above
// near the end of the file. While a filter is on, only the lines that hold a
// match of its text (within the line, its line feed included) are shown,
// with their own numbers, and every move goes among them. The bytes are shown as the PC's character set
// shows them, one position each (no UTF-8). It keeps no link to the viewer's
// code; the fuzz compares the two after every command.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kel_test {

class PagerModel {
 public:
  static constexpr std::int64_t kMinShiftLimit = 432;  // the sideways limit is never below this
  static constexpr std::int64_t kEndTarget = std::int64_t{1} << 62;

  // Notes as codes; 1 is none.
  static constexpr int kNone = 1, kNull = 0, kColour = 2, kNormal = 3, kRot13 = 4, kEsperanto = 5, kFilterOff = 20;

  struct Slot {
    std::int64_t line = 0, offset = 0;
  };

  PagerModel(std::string bytes, std::string display_name, int rows = 25, int columns = 80)
      : file_(std::move(bytes)), size_(static_cast<std::int64_t>(file_.size())),
        display_name_(std::move(display_name)) {
    lay_out(rows, columns);
    rows_.assign(text_rows_, blank_row());
    row_lines_.assign(text_rows_, -1);
    // The first screen: up to R-1 lines from the top, then the top-of-file slot.
    for (int r = 0; r < text_rows_; ++r) {
      const std::int64_t line = read();
      if (line < 0) break;
      show(r, line);
    }
    set(';');
  }

  // ---- The size: R-1 text rows, C columns, pages of R-2 lines.
  int text_rows() const { return text_rows_; }
  int columns() const { return columns_; }
  int page() const { return text_rows_ - 1; }

  // A change of the terminal's size to `rows` x `columns` (at least 5 x 20)
  // while the command loop waits: the view's top line stays on row 1 unless
  // the last text row would lie past the end of the file, where the window
  // fills from above; the status line is drawn again with the note it showed.
  void resize(int rows, int columns) {
    apply_resize(rows, columns);
    again_ = true;
  }
  // A change of size that arrives once a loop has asked `polls` times whether
  // a key is waiting, ahead of any stopper; while the command loop waits if no loop asks.
  void resize_after(int polls, int rows, int columns) { pending_resize_ = {polls, rows, columns}; }
  bool resize_pending() const { return pending_resize_.polls >= 0; }
  void cancel_resize() { pending_resize_.polls = -1; }
  void resize_at_wait() {
    const PendingResize r = pending_resize_;
    pending_resize_.polls = -1;
    resize(r.rows, r.columns);
  }
  // A key read after a resize at the wait: the status line that follows is an ordinary one.
  void key_after_resize() { again_ = false; }

  // ---- What the test reads back.
  std::int64_t line_no() const { return line_no_; }
  std::int64_t pos() const { return pos_; }
  std::int64_t h_offset() const { return h_; }
  int tab_width() const { return tab_; }
  const std::vector<std::string>& rows() const { return rows_; }
  const std::string& search_text() const { return search_; }
  // Whether a filter is on and compares the text's case.
  bool filter_case_sensitive() const { return filter_.on && filter_.case_sensitive; }
  const std::string& file() const { return file_; }
  Slot slot(char key) const { return slots_[key - '0']; }
  // Whether a Find's highlight may still be on the screen (until a repaint).
  bool highlight_shown() const { return highlight_shown_; }

  // The status line the next turn draws; it shows the pending note once.
  std::string status_line() {
    const int note = again_ ? shown_note_ : note_;
    if (!again_) {
      shown_note_ = note_room() ? note_ : kNone;
      note_ = kNone;
    }
    again_ = false;
    std::string row(columns_, ' ');
    const double percent = pos_ != 0 && size_ != 0 ? static_cast<double>(pos_) * 100.0 / static_cast<double>(size_) : 0.0;
    char text[128];
    std::snprintf(text, sizeof text, " line %-7lld\xDB -kel- \xDB      %5.1f%c ",
                  static_cast<long long>(line_no_), percent, '%');
    put(row, 24, text);
    put(row, 1, name_field());
    put(row, 72, "? = help");
    if (h_ != 0) {
      std::snprintf(text, sizeof text, "+%-3lld ", static_cast<long long>(h_));
      put(row, 47, text);
    }
    put(row, 60, note_text(note));
    return row;
  }
  // The name field of 22 columns at 80 columns (the PC's characters: one a
  // byte): the name and, while the filter is on, a blank and "&" with its
  // text; when they do not fit, the name is cut first, down to a third of
  // the field (left out below four columns), then the text, each cut part
  // ending in two arrows.
  std::string name_field() const {
    if (!filter_.on) return display_name_;
    constexpr int kRoom = 22;
    const std::string field = "&" + filter_.typed.substr(0, filter_.typed.find('\0'));
    const int name = static_cast<int>(display_name_.size()), text = static_cast<int>(field.size());
    int name_room = name;
    if (name + 1 + text > kRoom) {
      name_room = std::min(name, std::max(kRoom - 1 - text, kRoom / 3));
      if (name_room < std::min(4, name)) name_room = 0;
    }
    auto cut = [](const std::string& t, int room) {
      return static_cast<int>(t.size()) <= room ? t : t.substr(0, std::max(0, room - 2)) + (room >= 2 ? "\x1A\x1A" : "");
    };
    const std::string shown = name_room > 0 ? cut(display_name_, name_room) + " " : "";
    return shown + cut(field, kRoom - static_cast<int>(shown.size()));
  }
  // The line number and the percentage as the status line shows them at any width.
  std::string line_number_text() const { return std::to_string(line_no_); }
  std::string percentage_text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", pos_ != 0 && size_ != 0 ? static_cast<double>(pos_) * 100.0 / static_cast<double>(size_) : 0.0);
    return text;
  }

  // ---- The same screen taken from a plain index of the file's lines (split
  // after line feeds, the bytes after the last one a line too): what the
  // text rows show and where the reading position is when line_no is the
  // bottom line.
  std::vector<std::string> index_rows() {
    const std::vector<std::int64_t> starts = line_starts();
    std::vector<std::string> rows(text_rows_, blank_row());
    if (filter_.on) {
      // The lines shown up to line_no, the last screenful of them.
      std::vector<std::int64_t> shown;
      for (std::int64_t n = 0; n < line_no_ && n < static_cast<std::int64_t>(starts.size()); ++n)
        if (holds(starts[n])) shown.push_back(starts[n]);
      const std::size_t first = shown.size() > static_cast<std::size_t>(text_rows_) ? shown.size() - text_rows_ : 0;
      for (std::size_t k = first; k < shown.size(); ++k) rows[k - first] = render(shown[k]);
      return rows;
    }
    const std::int64_t first = std::max<std::int64_t>(line_no_ - text_rows_, 0);
    for (std::int64_t n = first; n < line_no_ && n < static_cast<std::int64_t>(starts.size()); ++n)
      rows[n - first] = render(starts[n]);
    return rows;
  }
  // Whether `pos` is just after line line_no (0 for line 0).
  bool index_position(std::int64_t pos) const {
    const std::vector<std::int64_t> starts = line_starts();
    if (line_no_ < 0 || line_no_ > static_cast<std::int64_t>(starts.size())) return false;
    const std::int64_t after = line_no_ == static_cast<std::int64_t>(starts.size()) ? size_ : starts[line_no_];
    return pos == (line_no_ == 0 ? 0 : after);
  }

  // ---- Keys that can stop a long loop: the key arrives once the loop has
  // asked `polls` times whether one is waiting (-1: no such key).
  void stopper_after(int polls) { polls_left_ = polls; }
  bool stopper_pending() const { return polls_left_ >= 0; }
  // A stopper that no loop took is read by the command loop as a key.
  void stopper_taken_as_key() { polls_left_ = -1; }

  // ---- Commands.
  void page_forward(int count) {
    for (int i = 0; i < count; ++i)
      if (!scroll_in_bottom()) break;
  }
  void line_forward() { scroll_in_bottom(); }

  void scroll_back(int count) {
    const std::int64_t n = lines_above(count);
    if (n > 0) {
      back(text_rows_ - 1);  // now just after the line on row 1
      for (std::int64_t i = 0; i < n; ++i) {
        back(2);
        rows_.pop_back();
        row_lines_.pop_back();
        const std::int64_t line = read();
        rows_.insert(rows_.begin(), line >= 0 ? render(line) : blank_row());
        row_lines_.insert(row_lines_.begin(), line);
      }
      for (int i = 0; i < text_rows_ - 1; ++i) read();
    }
    if (!more_above()) note_ = ';';
  }

  void page_back() {
    if (!more_above()) return;  // the key does nothing on the first screen
    back(text_rows_ - 1);
    redraw();
    if (!more_above()) note_ = ';';
  }

  void continuous_forward() {
    while (scroll_in_bottom() && !poll()) {
    }
    discard();
  }

  void continuous_back(bool fast) {
    while (more_above() && !poll()) {
      const std::int64_t line = line_no_, pos = pos_;
      scroll_back(fast ? text_rows_ - 1 : 1);
      // Every move back is exact, so this cannot happen; should the model
      // ever stand still, the fuzz reports where the viewer went.
      if (line_no_ == line && pos_ == pos && !stopper_pending()) break;
    }
    if (!more_above()) note_ = ';';
    discard();
  }

  void goto_line(std::int64_t t) {
    if (t != line_no_ + find_rows_below_) set('<');
    if (t < 1) t = 1;
    if (t > line_no_) {
      scan_forward(t);
      if (pos_ == size_) set(':');
      redraw();
    } else if (t < line_no_) {
      back(line_no_ - t);
      if (!more_above()) note_ = ';';
    }
  }

  // The goto prompt with `entry` typed, left with Enter (or ESC).
  void goto_command(const std::string& entry, bool escape) {
    if (escape) return;
    const std::int64_t t = number(entry);
    // A line of the file is asked for: every line is shown again.
    const bool off = t != 0 && filter_.on;
    if (off) set_filter("", false);
    if (t != 0 && t != line_no_) goto_line(t);
    redraw();
    if (off) note_ = kFilterOff;
  }

  void back_by_pages() {
    go_back(alt_page_);
    redraw();
  }
  void forward_by_pages() { go_forward(alt_page_); }

  // n lines on (lines shown while the filter is on), and a repaint.
  void go_forward(std::int64_t n) {
    if (!filter_.on) {
      goto_line(line_no_ + n);
      return;
    }
    if (n != find_rows_below_) set('<');
    for (std::int64_t i = 0; i < n; ++i)
      if (read() < 0) break;
    redraw();
  }
  // n lines back; the caller repaints.
  void go_back(std::int64_t n) {
    if (!filter_.on) {
      goto_line(line_no_ >= n ? line_no_ - n : text_rows_);
      return;
    }
    set('<');
    back(n);
    if (!more_above()) note_ = ';';
  }

  void go_to_end() {
    if (slot(':').line != 0) {
      go(':');
      return;
    }
    goto_line(kEndTarget);
    note_ = ':';
  }

  void go(char key) {
    if (key == '-') {
      key = '<';
      if (slot('<').line == 0) return;
    }
    const Slot s = slot(key);
    if (s.line == 0) {
      note_ = kNull;
      return;
    }
    pos_ = s.offset;
    line_no_ = s.line;
    redraw();
    note_ = key;
  }

  // A bookmark key ('0'..'9', '-'): a set slot switches the filter off first.
  void go_bookmark(char key) {
    const bool off = slot(key == '-' ? '<' : key).line != 0 && filter_.on;
    if (off) set_filter("", false);
    go(key);
    if (off) note_ = kFilterOff;
  }

  // The & command with `typed` (Ctrl+F made it case-sensitive), left with Enter (or ESC).
  void filter_command(const std::string& typed, bool case_sensitive, bool escape) {
    if (escape) return;
    if (typed.empty()) {
      if (filter_.on) {
        set_filter("", false);
        redraw();
        note_ = kFilterOff;
      }
      return;
    }
    const Filter before = filter_;
    const std::int64_t line = line_no_, pos = pos_;
    const int note = note_;
    back(text_rows_);
    const std::int64_t top = pos_, feeds = line_no_;
    set_filter(typed, case_sensitive);
    // The lines shown from the top row on; without any, the last ones before it.
    int read_lines = 0;
    while (read_lines < text_rows_ && read() >= 0) ++read_lines;
    bool any = true;
    if (read_lines == 0) {
      any = false;
      for (std::int64_t start : line_starts())
        if (start < top && holds(start)) any = true;
      pos_ = top;
      line_no_ = feeds;
    }
    if (!any) {
      filter_ = before;
      holds_.clear();
      line_no_ = line;
      pos_ = pos;
      note_ = note;
      return;
    }
    redraw();
  }

  void set_bookmark(char digit) {
    set(digit);
    note_ = digit;
  }

  // The sideways limit: the offset that shows the longest line on the text
  // rows with its last position in the last column of text, at least 432.
  std::int64_t shift_limit() {
    std::int64_t longest = 0;
    for (std::int64_t line : row_lines_)
      if (line >= 0) longest = std::max<std::int64_t>(longest, static_cast<std::int64_t>(positions(line).size()));
    return std::max<std::int64_t>(kMinShiftLimit, longest - visible_);
  }

  // A step sideways: left down to 0, right up to the limit; at a bound nothing.
  void shift(int step) {
    if (step < 0) {
      if (h_ <= 0) return;
      h_ = std::max<std::int64_t>(h_ + step, 0);
    } else {
      const std::int64_t limit = shift_limit();
      if (h_ >= limit) return;
      h_ = std::min<std::int64_t>(h_ + step, limit);
    }
    redraw();
  }
  void shift_to_end() {
    const std::int64_t limit = shift_limit();
    if (h_ == limit) return;
    h_ = limit;
    redraw();
  }
  void shift_to_start() {
    if (h_ == 0) return;
    h_ = 0;
    redraw();
  }

  // Shifts step by step until a key, down to 0 or up to the limit as it was
  // when the shifting began; a right shift never moves the view left.
  void continuous_shift(bool left, bool fast) {
    int step = fast ? 12 : 2;
    if (left) {
      if (h_ <= 0) {
        h_ = 0;
        return;
      }
      step = -step;
    }
    const std::int64_t limit = left ? 0 : shift_limit();
    while (!poll()) {
      if (left) h_ = std::max<std::int64_t>(h_ + step, 0);
      else if (h_ < limit) h_ = std::min<std::int64_t>(h_ + step, limit);
      redraw();
      if (left ? h_ == 0 : h_ >= limit) break;
    }
    discard();
  }

  void tab_command(const std::string& entry, bool escape) {
    if (escape) return;
    const std::int64_t width = number(entry);
    if (width == tab_ || width < 1) return;
    tab_ = width > 12 ? 12 : static_cast<int>(width);
    positions_.clear();
    redraw();
  }

  void cycle_transform() {
    transform_ = (transform_ + 1) % 3;
    note_ = transform_ == 1 ? kRot13 : transform_ == 2 ? kEsperanto : kNormal;
    redraw();
  }

  void next_colour() {
    colour_ = colour_ >= 15 ? 1 : colour_ + 1;
    redraw();
    note_ = kColour;
  }
  void grey_colour() {
    colour_ = 7;
    redraw();
    note_ = kColour;
  }

  // Find `typed`, left with Enter (or ESC); `case_sensitive` for Ctrl+F.
  void find(const std::string& typed, bool case_sensitive, bool escape) {
    set('<');
    if (escape) return;
    search_ = typed;
    std::string pattern = typed;
    if (!case_sensitive)
      for (char& c : pattern) c = fold(c);
    begin_scan();
    const std::int64_t column = poll() ? 0 : find_scan(pattern, case_sensitive);
    discard();
    scanning_ = false;
    if (column < 1) {
      go('<');
      note_ = kNone;
      return;
    }
    const int length = static_cast<int>(pattern.size());
    std::int64_t h = h_;
    // The match starts at the middle column when the view moves left, and
    // ends 7 columns short of the right edge when it moves right; a match
    // too long for that starts in the second column.
    if (column <= h) h = std::max<std::int64_t>(column - columns_ / 2, 0);
    std::int64_t s = column - h;
    if (s > columns_ - length) h = h + s + length - (columns_ - 6);
    if (column - h < 1) h = std::max<std::int64_t>(column - 2, 0);
    h_ = h;
    s = column - h;
    const std::int64_t matched = line_no_;
    go_forward(find_rows_below_);
    const std::int64_t row = row_of_line(matched);
    // The match is drawn from the file's bytes; NUL and the bytes that move
    // the cursor are drawn blank; at least one cell is written.
    std::string drawn = matched_.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(length, columns_ - s))));
    for (char& c : drawn)
      if (c == '\0' || c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
    if (drawn.size() < 2) drawn = drawn.empty() ? std::string(1, ' ') : drawn.substr(0, 1);
    // On a screen narrower than 80 columns the largest offset may leave the match right of it.
    if (row >= 1 && row <= text_rows_ && s <= columns_) rows_[row - 1].replace(s - 1, drawn.size(), drawn);
    highlight_shown_ = true;
  }

 private:
  // ---- The line reader: a line is the bytes up to and including a line
  // feed, or the bytes after the last one; gives where it starts, or -1 at
  // the end of the file.
  std::int64_t read() {
    if (filter_.on) {
      // To the next line shown; at the end of the file its slot is set and
      // the position stays after the last line read.
      const std::int64_t pos = pos_, line = line_no_;
      while (pos_ < size_ && !holds(pos_)) {
        pos_ = line_end(pos_);
        ++line_no_;
      }
      if (pos_ >= size_) {
        pos_ = size_;
        set(':');
        note_ = ':';
        pos_ = pos;
        line_no_ = line;
        return -1;
      }
    }
    if (pos_ >= size_) {
      pos_ = size_;
      set(':');
      note_ = ':';
      return -1;
    }
    const std::int64_t start = pos_;
    const std::size_t lf = file_.find('\n', static_cast<std::size_t>(start));
    pos_ = lf == std::string::npos ? size_ : static_cast<std::int64_t>(lf) + 1;
    ++line_no_;
    return start;
  }

  // Whether the reading position is the end of a file whose last line has no line feed.
  bool after_unterminated_end() const { return pos_ == size_ && size_ > 0 && file_[size_ - 1] != '\n'; }

  // ---- Moving back n lines: to the start of line line_no - n + 1, found as
  // the (n + 1)-th line feed before the position (the n-th after an
  // unterminated last line at the end of the file, which is line line_no
  // itself); from inside a line, line_no counts the line feeds before it and
  // the first line feed met ends the line before. Without so many line
  // feeds, the top of the file: offset 0, line 0.
  void back(std::int64_t n) {
    if (filter_.on && n > 0) {
      std::int64_t start = 0, feeds = 0;
      if (shown_back(n, &start, &feeds) < n) start = feeds = 0;
      pos_ = start;
      line_no_ = feeds;
      return;
    }
    if (pos_ == 0) {
      line_no_ = 0;
      return;
    }
    const std::int64_t need = after_unterminated_end() ? n : n + 1;
    if (need == 0) return;
    std::int64_t seen = 0;
    for (std::int64_t at = pos_ - 1; at >= 0; --at) {
      if (file_[at] == '\n' && ++seen == need) {
        pos_ = at + 1;
        line_no_ -= n;
        return;
      }
    }
    pos_ = 0;
    line_no_ = 0;
  }

  // ---- The screen.
  std::string blank_row() const { return std::string(columns_, ' '); }

  // A double rule as wide as the screen, broken by the words " form feed ".
  std::string banner() const {
    const int rules = std::max(columns_ - 13, 0);
    std::string row((rules + 1) / 2, '\xCD');
    row += '\xB5';
    row += " form feed ";
    row += '\xC6';
    row += std::string(rules / 2, '\xCD');
    return row.substr(0, columns_);
  }

  // The positions of the line that starts at `start`, as the bytes they
  // show: one a byte, a tab blanks up to the next multiple of the tab width
  // (counted from the line's start), and a NUL ends them. The line feed is
  // no position.
  const std::string& positions(std::int64_t start) {
    auto known = positions_.find(start);
    if (known != positions_.end()) return known->second;
    std::string line;
    for (std::int64_t i = start; i < size_; ++i) {
      const char byte = file_[i];
      if (byte == '\n' || byte == '\0') break;
      if (byte == '\t') line.append(tab_ - line.size() % tab_, ' ');
      else line.push_back(byte);
    }
    return positions_.emplace(start, std::move(line)).first->second;
  }

  // The row that the line at `start` shows as: positions h..h+C-2, the
  // first of them (or alone, when the line has none there) the offset
  // marker when h > 0, through the transform, written as the console writes:
  // a bell takes no cell, a backspace and a CR move back; when the line has
  // positions past the row, the cut marker (the PC's 0xAF) in the last
  // column. A line whose first byte is a form feed is the banner.
  std::string render(std::int64_t start) {
    if (start < size_ && file_[start] == '\f') return banner();
    const std::string& all = positions(start);
    std::string shown;
    if (h_ == 0) {
      shown = all.substr(0, visible_);
    } else if (static_cast<std::int64_t>(all.size()) <= h_) {
      shown = "\xDD";
    } else {
      shown = all.substr(static_cast<std::size_t>(h_), visible_);
      shown[0] = '\xDD';
    }
    for (char& c : shown) c = transformed(c);
    std::string row = blank_row();
    std::size_t column = 0;
    for (char c : shown) {
      if (c == '\a') continue;
      if (c == '\b') {
        if (column > 0) --column;
      } else if (c == '\r') {
        column = 0;
      } else {
        row[column++] = c;
      }
    }
    if (static_cast<std::int64_t>(all.size()) > h_ + visible_) row[columns_ - 1] = '\xAF';
    return row;
  }

  // Row r (0-based) shows the line at `start`.
  void show(int r, std::int64_t start) {
    rows_[r] = render(start);
    row_lines_[r] = start;
  }

  // The starts of the file's lines, from a plain split after line feeds.
  std::vector<std::int64_t> line_starts() const {
    std::vector<std::int64_t> starts;
    for (std::int64_t at = 0; at < size_;) {
      starts.push_back(at);
      const std::size_t lf = file_.find('\n', static_cast<std::size_t>(at));
      at = lf == std::string::npos ? size_ : static_cast<std::int64_t>(lf) + 1;
    }
    return starts;
  }

  char transformed(char c) const {
    if (transform_ == 1) {
      if (c >= 'a' && c <= 'z') return static_cast<char>('a' + (c - 'a' + 13) % 26);
      if (c >= 'A' && c <= 'Z') return static_cast<char>('A' + (c - 'A' + 13) % 26);
    } else if (transform_ == 2) {
      static const std::string from = "AIEOUYaieouy", to = "IAOEYUiaoeyu";
      if (std::size_t at = from.find(c); at != std::string::npos && c != '\0') return to[at];
    }
    return c;
  }

  // A line comes in at the bottom; false at the end of the file.
  bool scroll_in_bottom() {
    const std::int64_t line = read();
    if (line < 0) return false;
    rows_.erase(rows_.begin());
    row_lines_.erase(row_lines_.begin());
    rows_.push_back(render(line));
    row_lines_.push_back(line);
    return true;
  }

  void redraw() {
    highlight_shown_ = false;
    back(text_rows_);
    rows_.assign(text_rows_, blank_row());
    row_lines_.assign(text_rows_, -1);
    for (int r = 0; r < text_rows_; ++r) {
      const std::int64_t line = read();
      if (line < 0) break;
      show(r, line);
    }
  }

  // Counts line feeds forward to line t or the end; reaching the end after
  // bytes of an unterminated last line that it read itself counts that line
  // too. A key waiting at the start stops it before it reads anything.
  void scan_forward(std::int64_t t) {
    begin_scan();
    const bool stopped = poll();
    if (!stopped) {
      const std::int64_t from = pos_;
      while (line_no_ < t && pos_ < size_)
        if (file_[pos_++] == '\n') ++line_no_;
      if (line_no_ < t && pos_ > from && after_unterminated_end()) ++line_no_;
    }
    if (pos_ == size_ && !stopped) note_ = ':';
    discard();
    scanning_ = false;
  }

  void begin_scan() {
    scanning_ = true;
    settled_ = {line_no_, pos_};
  }

  static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  static bool matches(const char* text, const std::string& pattern, bool case_sensitive) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      if (pattern[k] == '?') continue;
      if ((case_sensitive ? text[k] : fold(text[k])) != pattern[k]) return false;
    }
    return true;
  }

  // The first match at or after the reading position: its line (ended by a
  // line feed or by the end of the file) becomes line_no, and the position
  // the start of the next line. Gives the match's column: the position of
  // its first byte in its line (tabs expanded, every other byte one), plus 1;
  // or -1.
  std::int64_t find_scan(const std::string& pattern, bool case_sensitive) {
    const std::int64_t length = static_cast<std::int64_t>(pattern.size());
    for (std::int64_t at = pos_; at + std::max<std::int64_t>(length, 1) <= size_; ++at) {
      if (!matches(file_.data() + at, pattern, case_sensitive)) continue;
      if (filter_.on) {
        // Among the lines shown, a match within its line.
        const std::size_t lf = at > 0 ? file_.rfind('\n', static_cast<std::size_t>(at - 1)) : std::string::npos;
        const std::int64_t start = lf == std::string::npos ? 0 : static_cast<std::int64_t>(lf) + 1;
        if (at + length > line_end(start) || !holds(start)) continue;
      }
      const std::size_t end = file_.find('\n', static_cast<std::size_t>(at));
      std::int64_t line_start = pos_;
      for (std::int64_t i = pos_; i < at; ++i)
        if (file_[i] == '\n') {
          ++line_no_;
          line_start = i + 1;
        }
      ++line_no_;
      matched_ = file_.substr(static_cast<std::size_t>(at), pattern.size());
      pos_ = end == std::string::npos ? size_ : static_cast<std::int64_t>(end) + 1;
      std::int64_t column = 0;
      for (std::int64_t i = line_start; i < at; ++i) column = file_[i] == '\t' ? (column / tab_ + 1) * tab_ : column + 1;
      return column + 1;
    }
    return -1;
  }

  // ---- The filter.
  struct Filter {
    bool on = false;
    std::string typed, pattern;  // as typed; as compared (folded unless case-sensitive)
    bool case_sensitive = false;
    bool inverse = false;  // a leading '!': the lines without a match are shown
  };

  void set_filter(const std::string& typed, bool case_sensitive) {
    filter_ = {!typed.empty(), typed, typed, case_sensitive};
    // "!text" shows the lines without text, "\\!text" is a text that begins with '!'.
    filter_.inverse = typed[0] == '!';
    if (filter_.inverse || typed.rfind("\\!", 0) == 0) filter_.pattern.erase(0, 1);
    if (!case_sensitive)
      for (char& c : filter_.pattern) c = fold(c);
    holds_.clear();
  }

  // The offset just after the line that starts at `start`.
  std::int64_t line_end(std::int64_t start) const {
    const std::size_t lf = file_.find('\n', static_cast<std::size_t>(start));
    return lf == std::string::npos ? size_ : static_cast<std::int64_t>(lf) + 1;
  }

  // Whether the line that starts at `start` holds a match of the filter's text.
  bool holds(std::int64_t start) {
    auto known = holds_.find(start);
    if (known != holds_.end()) return known->second;
    const std::int64_t end = line_end(start), length = static_cast<std::int64_t>(filter_.pattern.size());
    bool found = false;
    for (std::int64_t at = start; at + length <= end && !found; ++at)
      found = matches(file_.data() + at, filter_.pattern, filter_.case_sensitive);
    // '!' alone shows every line.
    if (filter_.inverse) found = filter_.pattern.empty() || !found;
    return holds_[start] = found;
  }

  // Back from the position over up to n lines shown: gives how many, the
  // start of the last one passed and the line feeds before it.
  std::int64_t shown_back(std::int64_t n, std::int64_t* start, std::int64_t* feeds_before) {
    std::int64_t end = pos_, feeds = line_no_ - (after_unterminated_end() ? 1 : 0), found = 0;
    while (end > 0 && found < n) {
      const std::size_t lf = end >= 2 ? file_.rfind('\n', static_cast<std::size_t>(end - 2)) : std::string::npos;
      const std::int64_t s = lf == std::string::npos ? 0 : static_cast<std::int64_t>(lf) + 1;
      if (file_[end - 1] == '\n') --feeds;
      if (holds(s)) {
        ++found;
        *start = s;
        *feeds_before = feeds;
      }
      end = s;
    }
    return found;
  }

  // The lines shown, up to `most`, above the screenful that ends at the position.
  std::int64_t lines_above(std::int64_t most) {
    if (!filter_.on) return std::clamp<std::int64_t>(line_no_ - text_rows_, 0, std::max<std::int64_t>(most, 0));
    if (line_no_ <= text_rows_ || most <= 0) return 0;
    std::int64_t start = 0, feeds = 0;
    return std::max<std::int64_t>(shown_back(text_rows_ + most, &start, &feeds) - text_rows_, 0);
  }
  bool more_above() { return lines_above(1) > 0; }

  // The text row that shows line `line` in the screenful that ends at the position; 0 for none.
  std::int64_t row_of_line(std::int64_t line) {
    if (!filter_.on) return more_above() ? text_rows_ - (line_no_ - line) : line;
    const std::int64_t pos = pos_, line_no = line_no_;
    const int note = note_;
    back(text_rows_);
    std::int64_t row = 0;
    for (int r = 1; r <= text_rows_ && read() >= 0; ++r)
      if (line_no_ == line) {
        row = r;
        break;
      }
    pos_ = pos;
    line_no_ = line_no;
    note_ = note;
    return row;
  }

  // ---- Bookmark slots, keys '0'..'C'.
  void set(char key) { slots_[key - '0'] = {line_no_, pos_}; }

  // ---- A key that arrives while a loop runs.
  bool poll() {
    if (pending_resize_.polls > 0) {
      --pending_resize_.polls;
      return false;
    }
    if (pending_resize_.polls == 0) {
      pending_resize_.polls = -1;
      apply_resize(pending_resize_.rows, pending_resize_.columns);
      return false;
    }
    if (polls_left_ < 0) return false;
    if (polls_left_ == 0) return true;  // waiting until read
    --polls_left_;
    return false;
  }
  void discard() {
    if (poll()) polls_left_ = -1;
  }

  // A typed entry as a number: blanks, a sign, digits; 0 without digits.
  static std::int64_t number(const std::string& entry) { return std::strtoll(entry.c_str(), nullptr, 10); }

  std::string note_text(int note) const {
    switch (note) {
      case kNull: return "null bkmark";
      case kColour: return "color: " + std::to_string(colour_) + " ";
      case kNormal: return "normal";
      case kRot13: return "rot-13";
      case kEsperanto: return "esperanto";
      case ':': return "end of file";
      case ';': return "top of file";
      case '<': return "previous";
      case kFilterOff: return "filter off";
      default:
        if (note >= '0' && note <= '9') return std::string("bookmark: ") + static_cast<char>(note);
        return "";
    }
  }

  static void put(std::string& row, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column - 1 + i < row.size(); ++i) row[column - 1 + i] = text[i];
  }

  // ---- The layout for R x C, and what a change of size does. During a scan
  // the view from before it is drawn at the new size, and the scan goes on.
  void lay_out(int rows, int columns) {
    text_rows_ = rows - 1;
    columns_ = columns;
    visible_ = columns - 1;
    find_rows_below_ = text_rows_ - ((rows - 1) / 2 + 1);
    alt_page_ = 4 * (rows - 2);
  }

  void apply_resize(int rows, int columns) {
    if (rows - 1 == text_rows_ && columns == columns_) return;  // the same size: nothing to do
    const int note = note_;
    const std::int64_t scan_line = line_no_, scan_pos = pos_;
    if (scanning_) {
      line_no_ = settled_.line;
      pos_ = settled_.offset;
    }
    if (line_no_ <= text_rows_) {
      pos_ = 0;
      line_no_ = 0;
    } else {
      back(text_rows_);
    }
    lay_out(rows, columns);
    for (int i = 0; i < text_rows_; ++i)
      if (read() < 0) break;
    redraw();
    note_ = note;
    if (scanning_) {
      settled_ = {line_no_, pos_};
      line_no_ = scan_line;
      pos_ = scan_pos;
    }
  }

  // Whether the status line at this width has room for a note: the decorated
  // line text with the name, or else the compact one; while the filter is
  // on, the compact one without the help hint and the word "line" (which
  // give way to the filter's text in the name field before the note does).
  bool note_room() const {
    const int digits = static_cast<int>(std::to_string(line_no_).size());
    if (columns_ - 35 - (digits > 7 ? digits - 6 : 0) - 22 >= 1) return true;  // a long number: and a blank
    const int compact = 6 + digits + 1 + (h_ != 0 ? 2 + std::max(3, static_cast<int>(std::to_string(h_).size())) : 0) + 7;
    if (filter_.on) return columns_ - (compact - 6) - 13 >= 1;
    return columns_ - compact - 22 >= 1;
  }

  struct PendingResize {
    int polls = -1, rows = 0, columns = 0;
  };

  int text_rows_ = 24, columns_ = 80, visible_ = 79;  // text rows, columns, columns of a line shown
  int find_rows_below_ = 11, alt_page_ = 92;
  PendingResize pending_resize_;
  bool again_ = false;        // the next status line is the one a resize draws again
  int shown_note_ = kNone;    // the note the last status line showed
  bool scanning_ = false;     // a scan runs: a resize draws the view from before it
  Slot settled_;

  std::string file_;
  std::int64_t size_;
  std::string display_name_;
  std::vector<std::string> rows_;
  std::vector<std::int64_t> row_lines_;  // where the line on each text row starts; -1 for none
  std::map<std::int64_t, std::string> positions_;  // a line's positions by its start, at tab_
  std::int64_t line_no_ = 0, pos_ = 0;
  std::int64_t h_ = 0;
  int tab_ = 8, transform_ = 0, colour_ = 7;
  int note_ = kNone;
  std::string search_, matched_;
  Filter filter_;
  std::map<std::int64_t, bool> holds_;  // whether the line at a start holds the filter's text
  Slot slots_[20];
  int polls_left_ = -1;
  bool highlight_shown_ = false;
};

}  // namespace kel_test
