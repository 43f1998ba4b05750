// A model of what the pager must show, written for the movement fuzz from the
// rules alone: the file is a string of bytes, a line is read by walking it byte
// by byte, backward movement counts line feeds in a window of 512 bytes a line,
// and the screen is R-1 text rows of C characters (24 of 80 on the PC's 80x25)
// with a status line under them; a change of size keeps the top line, or fills
// the window from above near the end of the file. It keeps no link to the
// viewer's code; the fuzz compares the two after every command.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kel_test {

class PagerModel {
 public:
  static constexpr int kLinePositions = 511;  // a line holds at most this many before it is cut
  static constexpr std::int64_t kWindowPerLine = 512, kLinesPerWindow = 25;
  static constexpr int kMaxShift = 432;
  static constexpr std::int64_t kEndTarget = std::int64_t{1} << 62;

  // Notes as codes; 1 is none.
  static constexpr int kNone = 1, kNull = 0, kColour = 2, kNormal = 3, kRot13 = 4, kEsperanto = 5;

  struct Slot {
    std::int64_t line = 0, offset = 0;
  };

  PagerModel(std::string bytes, std::string display_name, int rows = 25, int columns = 80)
      : file_(std::move(bytes)), size_(static_cast<std::int64_t>(file_.size())),
        display_name_(std::move(display_name)) {
    lay_out(rows, columns);
    rows_.assign(text_rows_, blank_row());
    // The first screen: up to R-1 lines from the top, then the top-of-file slot.
    for (int r = 0; r < text_rows_; ++r) {
      std::string line;
      if (!read(&line)) break;
      rows_[r] = render(line);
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
  int h_offset() const { return h_; }
  int tab_width() const { return tab_; }
  const std::vector<std::string>& rows() const { return rows_; }
  const std::string& search_text() const { return search_; }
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
    put(row, 1, display_name_);
    put(row, 72, "? = help");
    if (h_ != 0) {
      std::snprintf(text, sizeof text, "+%-3d ", h_);
      put(row, 47, text);
    }
    put(row, 60, note_text(note));
    return row;
  }
  // The line number and the percentage as the status line shows them at any width.
  std::string line_number_text() const { return std::to_string(line_no_); }
  std::string percentage_text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", pos_ != 0 && size_ != 0 ? static_cast<double>(pos_) * 100.0 / static_cast<double>(size_) : 0.0);
    return text;
  }

  // ---- The same screen taken from a plain index of the file's lines (split
  // on line feeds, tabs expanded, no cut): what rows 1..24 show and where the
  // reading position is when line_no is the bottom line. Holds for files
  // whose lines are all shorter than the backward window and the line buffer.
  std::vector<std::string> index_rows() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = file_.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string line;
      for (std::size_t i = start; i < lf; ++i) {
        if (file_[i] == '\t') line.append(tab_ - line.size() % tab_, ' ');
        else line.push_back(file_[i]);
      }
      lines.push_back(line);
    }
    std::vector<std::string> rows(text_rows_, blank_row());
    const std::int64_t first = std::max<std::int64_t>(line_no_ - text_rows_, 0);
    for (std::int64_t n = first; n < line_no_ && n < static_cast<std::int64_t>(lines.size()); ++n)
      rows[n - first] = render(lines[n]);
    return rows;
  }
  // Whether `pos` is just after line line_no, or the end of the file once
  // the last line has been passed (the reader consumes an unterminated tail).
  bool index_position(std::int64_t pos) const {
    const std::int64_t lines = std::count(file_.begin(), file_.end(), '\n');
    if (pos == size_ && line_no_ == lines) return true;
    std::int64_t seen = 0, after = 0;
    for (std::int64_t i = 0; i < size_ && seen < line_no_; ++i)
      if (file_[i] == '\n' && ++seen == line_no_) after = i + 1;
    return pos == after;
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
    if (line_no_ > text_rows_) {
      const std::int64_t n = std::min<std::int64_t>(count, line_no_ - text_rows_);
      back(text_rows_ - 1);  // now just after the line on row 1
      for (std::int64_t i = 0; i < n; ++i) {
        back(2);
        rows_.pop_back();
        std::string line;
        rows_.insert(rows_.begin(), read(&line) ? render(line) : blank_row());
      }
      for (int i = 0; i < text_rows_ - 1; ++i) read(nullptr);
    }
    if (line_no_ <= text_rows_) note_ = ';';
  }

  void page_back() {
    if (line_no_ <= text_rows_) return;  // the key does nothing on the first screen
    back(text_rows_ - 1);
    redraw();
    if (line_no_ <= text_rows_) note_ = ';';
  }

  void continuous_forward() {
    while (scroll_in_bottom() && !poll()) {
    }
    discard();
  }

  void continuous_back(bool fast) {
    while (line_no_ > text_rows_ && !poll()) {
      const std::int64_t line = line_no_, pos = pos_;
      scroll_back(fast ? text_rows_ - 1 : 1);
      // No way back (lines far longer than the backward window): the loop
      // goes on asking for a key; without one coming, the fuzz reports where the viewer went.
      if (line_no_ == line && pos_ == pos && !stopper_pending()) break;
    }
    if (line_no_ <= text_rows_) note_ = ';';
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
      if (line_no_ <= text_rows_) note_ = ';';
    }
  }

  // The goto prompt with `entry` typed, left with Enter (or ESC).
  void goto_command(const std::string& entry, bool escape) {
    if (escape) return;
    const std::int64_t t = number(entry);
    if (t != 0 && t != line_no_) goto_line(t);
    redraw();
  }

  void back_by_pages() {
    goto_line(line_no_ >= alt_page_ ? line_no_ - alt_page_ : text_rows_);
    redraw();
  }
  void forward_by_pages() { goto_line(line_no_ + alt_page_); }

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

  void set_bookmark(char digit) {
    set(digit);
    note_ = digit;
  }

  void shift(int step) {
    if ((step < 0 && h_ > 0) || (step > 0 && h_ < kMaxShift)) {
      h_ = limited(h_ + step);
      redraw();
    }
  }

  void continuous_shift(bool left, bool fast) {
    int step = fast ? 12 : 2;
    if (left) {
      if (h_ <= 0) {
        h_ = 0;
        return;
      }
      step = -step;
    }
    while (!poll()) {
      h_ = limited(h_ + step);
      redraw();
      if (left ? h_ == 0 : h_ == kMaxShift) break;
    }
    discard();
  }

  void tab_command(const std::string& entry, bool escape) {
    if (escape) return;
    const std::int64_t width = number(entry);
    if (width == tab_ || width < 1) return;
    tab_ = width > 12 ? 12 : static_cast<int>(width);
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
    int column = poll() ? 0 : find_scan(pattern, case_sensitive);
    discard();
    scanning_ = false;
    if (column < 1) {
      go('<');
      note_ = kNone;
      return;
    }
    const int length = static_cast<int>(pattern.size());
    int h = h_;
    // The match starts at the middle column when the view moves left, and
    // ends 7 columns short of the right edge when it moves right.
    if (column <= h) h = std::max(column - columns_ / 2, 0);
    int s = column - h;
    if (s > columns_ - length) h = std::min(h + s + length - (columns_ - 6), kMaxShift);
    h_ = h;
    s = column - h;
    const std::int64_t matched = line_no_;
    goto_line(matched + find_rows_below_);
    const std::int64_t row = line_no_ >= text_rows_ ? text_rows_ - (line_no_ - matched) : matched;
    // The match is drawn from the file's bytes; NUL and the bytes that move
    // the cursor are drawn blank; at least one cell is written.
    std::string drawn = matched_.substr(0, static_cast<std::size_t>(std::max(0, std::min(length, columns_ - s))));
    for (char& c : drawn)
      if (c == '\0' || c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
    if (drawn.size() < 2) drawn = drawn.empty() ? std::string(1, ' ') : drawn.substr(0, 1);
    // On a screen narrower than 80 columns the largest offset may leave the match right of it.
    if (row >= 1 && row <= text_rows_ && s <= columns_) rows_[row - 1].replace(s - 1, drawn.size(), drawn);
    highlight_shown_ = true;
  }

 private:
  // ---- The line reader: bytes up to a line feed (dropped), tabs to the next
  // stop, cut after 511 positions; what follows the last line feed is no line.
  bool read(std::string* out) {
    std::string line;
    for (;;) {
      if (pos_ >= size_) {
        pos_ = size_;
        set(':');
        note_ = ':';
        return false;
      }
      const char byte = file_[pos_++];
      if (byte == '\n') break;
      if (byte == '\t') {
        const std::size_t stop = std::min<std::size_t>((line.size() / tab_ + 1) * tab_, kLinePositions);
        line.resize(std::max(line.size(), stop), ' ');
      } else {
        line.push_back(byte);
      }
      if (line.size() >= kLinePositions) break;
    }
    ++line_no_;
    if (out != nullptr) *out = line;
    return true;
  }

  // ---- The backward rule, for n lines with one window: the window is the
  // 512 n bytes before the position (512 for n = 0), no more than there are.
  // The (n + 1)-th line feed counted from its end ends line line_no - n; when
  // the window holds fewer, the position lands on its first byte (after it,
  // when that byte is a line feed inside the file; the top of the file is
  // always offset 0) and line_no goes down by the line feeds that lie after
  // the new position.
  void back_window(std::int64_t n) {
    if (pos_ == 0) {
      line_no_ = 0;
      return;
    }
    const std::int64_t w = std::min(n == 0 ? kWindowPerLine : kWindowPerLine * n, pos_);
    const std::int64_t start = pos_ - w;
    std::int64_t seen = 0;
    for (std::int64_t at = pos_ - 1; at >= start; --at) {
      if (file_[at] != '\n') continue;
      if (++seen == n + 1) {
        line_no_ -= n;
        pos_ = at + 1;
        return;
      }
    }
    const std::int64_t old = pos_;
    pos_ = start > 0 && file_[start] == '\n' ? start + 1 : start;
    line_no_ -= std::count(file_.begin() + pos_, file_.begin() + old, '\n');
  }

  // Longer moves go by windows of 25 lines; a move further than a screenful
  // gives up at a screenful from the top.
  void back(std::int64_t n) {
    if (n <= kLinesPerWindow) {
      back_window(n);
      return;
    }
    const bool far = n > text_rows_;
    for (std::int64_t q = n / kLinesPerWindow; q > 0; --q) {
      if (far && line_no_ <= text_rows_) return;
      back_window(kLinesPerWindow);
    }
    if (!far || line_no_ > text_rows_) back_window(n % kLinesPerWindow);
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

  // The row that a line shows as: sideways offset and marker, the cut to 79
  // columns, the transform, and the cursor controls bell, backspace and CR.
  std::string render(const std::string& text) const {
    if (!text.empty() && text[0] == '\f') return banner();
    std::string work = text.substr(0, text.find('\0'));
    std::string shown;
    if (h_ == 0) {
      shown = work.substr(0, visible_);
    } else if (work.size() <= static_cast<std::size_t>(h_)) {
      shown = "\xDD";
    } else {
      work[h_] = '\xDD';
      shown = work.substr(h_, visible_);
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
    return row;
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
    std::string line;
    if (!read(&line)) return false;
    rows_.erase(rows_.begin());
    rows_.push_back(render(line));
    return true;
  }

  void redraw() {
    highlight_shown_ = false;
    back(text_rows_);
    rows_.assign(text_rows_, blank_row());
    for (int r = 0; r < text_rows_; ++r) {
      std::string line;
      if (!read(&line)) break;
      rows_[r] = render(line);
    }
  }

  // Counts line feeds forward to line t or the end; a key waiting at the
  // start stops it before it reads anything.
  void scan_forward(std::int64_t t) {
    begin_scan();
    const bool stopped = poll();
    if (!stopped)
      while (line_no_ < t && pos_ < size_)
        if (file_[pos_++] == '\n') ++line_no_;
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

  // The first match at or after the position whose line ends in a line feed:
  // its line becomes line_no and the position the start of the next line.
  // Gives the match's column (tabs expanded), or -1.
  int find_scan(const std::string& pattern, bool case_sensitive) {
    const std::int64_t length = static_cast<std::int64_t>(pattern.size());
    for (std::int64_t at = pos_; at + std::max<std::int64_t>(length, 1) <= size_; ++at) {
      if (!matches(file_.data() + at, pattern, case_sensitive)) continue;
      const std::size_t end = file_.find('\n', static_cast<std::size_t>(at));
      if (end == std::string::npos) return -1;
      std::int64_t line_start = pos_;
      for (std::int64_t i = pos_; i < at; ++i)
        if (file_[i] == '\n') {
          ++line_no_;
          line_start = i + 1;
        }
      ++line_no_;
      matched_ = file_.substr(static_cast<std::size_t>(at), pattern.size());
      const std::string line = file_.substr(static_cast<std::size_t>(line_start),
                                            std::min<std::size_t>(end + 1 - line_start, kLinePositions));
      pos_ = static_cast<std::int64_t>(end) + 1;
      return match_column(line, pattern, case_sensitive);
    }
    return -1;
  }

  int match_column(const std::string& line, const std::string& pattern, bool case_sensitive) const {
    std::string expanded;
    for (char c : line) {
      if (expanded.size() >= kLinePositions) break;
      if (c == '\t') {
        const std::size_t stop = std::min<std::size_t>((expanded.size() / tab_ + 1) * tab_, kLinePositions);
        expanded.resize(std::max(expanded.size(), stop), ' ');
      } else {
        expanded.push_back(c);
      }
    }
    for (std::size_t j = 0; j + pattern.size() <= expanded.size(); ++j)
      if (matches(expanded.data() + j, pattern, case_sensitive)) return static_cast<int>(j) + 1;
    return 1;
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

  static int limited(int offset) { return offset > kMaxShift ? kMaxShift : offset < 1 ? 0 : offset; }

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
      if (!read(nullptr)) break;
    redraw();
    note_ = note;
    if (scanning_) {
      settled_ = {line_no_, pos_};
      line_no_ = scan_line;
      pos_ = scan_pos;
    }
  }

  // Whether the status line at this width has room for a note: the decorated
  // line text with the name, or else the compact one.
  bool note_room() const {
    const int digits = static_cast<int>(std::to_string(line_no_).size());
    if (columns_ - 35 - std::max(0, digits - 7) - 22 >= 1) return true;
    const int compact = 6 + digits + 1 + (h_ != 0 ? 2 + std::max(3, static_cast<int>(std::to_string(h_).size())) : 0) + 7;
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
  std::int64_t line_no_ = 0, pos_ = 0;
  int tab_ = 8, h_ = 0, transform_ = 0, colour_ = 7;
  int note_ = kNone;
  std::string search_, matched_;
  Slot slots_[20];
  int polls_left_ = -1;
  bool highlight_shown_ = false;
};

}  // namespace kel_test
