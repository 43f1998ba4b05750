// A model of the wrapped view for the movement fuzz, written from the rules
// alone: each line shown is broken into rows of C-1 positions (an empty line
// is one empty row), the screen's R-1 text rows show consecutive rows of the
// lines, and the view is named by its bottom row, whose line is line_no;
// moves count rows and stop at the first and the last screen of rows. While
// a filter is on, only the lines that hold its text (case aside) are shown,
// with their own numbers. One byte is one position: the fixtures hold no
// tabs and are shown in the PC's character set. It keeps no link to the
// viewer's code.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace kel_test {

class WrappedModel {
 public:
  WrappedModel(const std::string& text, int rows, int columns)
      : text_rows_(rows - 1), width_(columns - 1), page_(rows - 2) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t lf = text.find('\n', at);
      lines_.push_back(text.substr(at, lf == std::string::npos ? std::string::npos : lf - at));
      if (lf == std::string::npos) break;
      at = lf + 1;
    }
    lay_out();
    to(0);
  }

  int page() const { return page_; }
  bool filtering() const { return !filter_.empty(); }
  // Whether some line holds `text`, so that a filter on it shows rows.
  bool any_holds(const std::string& text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) { return holds(line, text); });
  }

  // ---- Moves.
  void by(int rows) { to(bottom_ + rows); }
  void home() { to(0); }
  void end() { to(last()); }
  // b: a page back, except on the first screen, where it does nothing.
  void page_back() {
    if (bottom_ != lowest()) by(-page_);
  }
  // The goto prompt: the filter goes off, line n (or the last) ends on the last row.
  void go_to_line(int n) {
    filter_.clear();
    lay_out();
    n = std::max(1, std::min<int>(n, static_cast<int>(lines_.size())));
    to(last_row_of_line(n));
  }
  // The filter on `text`: the rows go down from the first line shown at or
  // after the line on the top row, or fill the window from above when there
  // is none. With "" the filter goes off and the bottom row stays the bottom row.
  void filter(const std::string& text) {
    if (text.empty()) {
      if (filter_.empty() || rows_.empty()) return;
      const Row bottom = rows_[static_cast<std::size_t>(bottom_)];
      int row_in_line = 0;
      for (int r = bottom_ - 1; r >= 0 && rows_[static_cast<std::size_t>(r)].line == bottom.line; --r) ++row_in_line;
      filter_.clear();
      lay_out();
      to(last_row_of_line(bottom.line - 1) + 1 + row_in_line);
      return;
    }
    const int top_line = rows_.empty() ? 1 : rows_[static_cast<std::size_t>(std::max(0, bottom_ - text_rows_ + 1))].line;
    filter_ = text;
    lay_out();
    int first = last() + 1;
    for (int r = last(); r >= 0 && rows_[static_cast<std::size_t>(r)].line >= top_line; --r) first = r;
    to(first > last() ? last() : first + text_rows_ - 1);
  }

  // Ctrl+W twice: the cut view in between shows the line_no's line on its
  // last row, or the top of the file when the line is within its first
  // screen; the wrapped view then ends with that line.
  void cut_and_back() {
    const int text_lines = static_cast<int>(lines_.size());
    go_to_line(std::max(line_no(), std::min(text_rows_, text_lines)));
  }

  // ---- What the screen shows.
  int line_no() const { return rows_.empty() ? 0 : rows_[static_cast<std::size_t>(bottom_)].line; }
  // The text rows, trailing blanks left out.
  std::vector<std::string> screen() const {
    std::vector<std::string> shown(static_cast<std::size_t>(text_rows_));
    const int top = std::max(0, bottom_ - text_rows_ + 1);
    for (int r = top; r <= bottom_ && r < static_cast<int>(rows_.size()); ++r) {
      const std::string& row = rows_[static_cast<std::size_t>(r)].text;
      shown[static_cast<std::size_t>(r - top)] = row.substr(0, row.find_last_not_of(' ') + 1);
    }
    return shown;
  }

 private:
  struct Row {
    int line;  // its line's number in the file, from 1
    std::string text;
  };

  static bool holds(const std::string& line, const std::string& text) {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    return lower(line).find(lower(text)) != std::string::npos;
  }
  void lay_out() {
    rows_.clear();
    for (std::size_t n = 0; n < lines_.size(); ++n) {
      const std::string& body = lines_[n];
      if (!filter_.empty() && !holds(body, filter_)) continue;
      for (std::size_t p = 0; p == 0 || p < body.size(); p += static_cast<std::size_t>(width_))
        rows_.push_back({static_cast<int>(n) + 1, body.substr(p, static_cast<std::size_t>(width_))});
    }
  }
  int lowest() const { return std::min<int>(text_rows_, static_cast<int>(rows_.size())) - 1; }
  int last() const { return static_cast<int>(rows_.size()) - 1; }
  void to(int row) { bottom_ = std::max(lowest(), std::min(row, last())); }
  // The last row of the lines up to line n; -1 before the first.
  int last_row_of_line(int n) const {
    int found = -1;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
      if (rows_[static_cast<std::size_t>(r)].line <= n) found = r;
    return found;
  }

  std::vector<std::string> lines_;
  std::vector<Row> rows_;
  std::string filter_;  // "" for none
  int text_rows_, width_, page_;
  int bottom_ = 0;  // the view's bottom row, an index into rows_
};

}  // namespace kel_test
