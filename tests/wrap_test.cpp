// Wrapped lines (Ctrl+W, --wrap): a line longer than the text width goes on
// on the rows below it, a wide character never split; moves count rows.
// A row model of the file checks random moves in the wrapped view.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// Row `row` as characters, a wide one once, trailing blanks removed.
std::string characters_of_row(int row) {
  std::string text;
  for (int c = 1; c <= screen().columns; ++c) {
    const Cell& cell = screen().at(c, row);
    if (cell.part == CellPart::wide_second) continue;
    if (cell.uc != 0)
      append_utf8(text, cell.uc);
    else
      text.push_back(static_cast<char>(cell.ch == 0 ? ' ' : cell.ch));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> text_rows(int from, int to) {
  std::vector<std::string> rows;
  for (int r = from; r <= to; ++r) rows.push_back(characters_of_row(r));
  return rows;
}

std::string repeated(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

TEST(Wrap, LinesBecomeRows) {
  const std::string wide = "\xE6\xBC\xA2";  // a character two cells wide
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> rows;  // the rows the line takes, from the first
  };
  const std::vector<Case> cases = {
      {"empty", "", {""}},
      {"exact width", std::string(79, 'a'), {std::string(79, 'a')}},
      {"width + 1", std::string(80, 'b'), {std::string(79, 'b'), "b"}},
      {"tab across the edge", std::string(76, 'c') + "\tz", {std::string(76, 'c'), " z"}},
      {"wide character fits the last two cells", "a" + repeated(wide, 39) + "x", {"a" + repeated(wide, 39), "x"}},
      {"wide character at the edge starts the next row", "ab" + repeated(wide, 39),
       {"ab" + repeated(wide, 38), wide}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("f.txt", "top\n" + c.line + "\nafter\n");
    Session s;
    s.run({"--wrap", "--encoding=utf-8", "f.txt"});
    std::vector<std::string> expected = {"top"};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    expected.push_back("after");
    EXPECT_EQ(text_rows(1, static_cast<int>(expected.size())), expected) << c.name;
    EXPECT_EQ(characters_of_row(static_cast<int>(expected.size()) + 1), "") << c.name;
  }
}

TEST(Wrap, WideCharactersFarIntoALongLine) {
  // 4000 letters, then wide characters with a letter now and then: the rows
  // after the letters break before each wide character the edge would split.
  const std::string wide = "\xE6\xBC\xA2";
  std::string line(4000, 'a');
  std::vector<std::pair<std::string, int>> glyphs(4000, {"a", 1});
  for (int i = 0; i < 300; ++i) {
    const bool letter = i % 7 == 3;
    line += letter ? "z" : wide;
    glyphs.push_back({letter ? "z" : wide, letter ? 1 : 2});
  }
  std::vector<std::string> rows(1);
  int cells = 0;
  for (const auto& [text, width] : glyphs) {
    if (cells + width > 79) {
      rows.emplace_back();
      cells = 0;
    }
    rows.back() += text;
    cells += width;
  }
  ScratchDir dir;
  dir.write("f.txt", line + "\nlast\n");
  Session s;
  s.run({"--wrap", "--encoding=utf-8", "f.txt"});
  s.press(ext(kScanEnd)).resume();
  std::vector<std::string> expected(rows.end() - 23, rows.end());
  expected.push_back("last");
  EXPECT_EQ(text_rows(1, 24), expected);
  s.press('k').press('k').press('k').resume();
  expected.assign(rows.end() - 26, rows.end() - 2);
  EXPECT_EQ(text_rows(1, 24), expected);
}

TEST(Wrap, ALineTallerThanTheScreenIsPagedRowByRow) {
  ScratchDir dir;
  std::string line;
  for (int r = 0; r < 240; ++r) line += "row" + std::to_string(r) + std::string(79 - 3 - std::to_string(r).size(), '.');
  dir.write("f.txt", "first\n" + line + "\nlast\n");
  Session s;
  s.run({"--wrap", "f.txt"});
  EXPECT_EQ(s.trimmed(1), "first");
  EXPECT_EQ(s.trimmed(24).substr(0, 5), "row22");
  EXPECT_NE(s.row(25).find("line 2 "), std::string::npos);
  s.press('j').resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 5), "row23");
  s.press(' ').resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 5), "row46");
  s.press('k').resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 5), "row45");
  EXPECT_EQ(s.trimmed(1).substr(0, 5), "row22");
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(s.trimmed(24), "last");
  EXPECT_EQ(s.trimmed(23).substr(0, 6), "row239");
  s.press(ext(kScanHome)).resume();
  EXPECT_EQ(s.trimmed(1), "first");
}

TEST(Wrap, SwitchingKeepsTheLineOnTheLastRow) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + " " + std::string(i % 7 == 0 ? 150 : 10, 'x') + "\n";
  dir.write("f.txt", text);
  Session s;
  s.run({"f.txt"});
  s.type("g50\r").resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 8), "line 50 ");
  s.press(ctrl('w')).resume();
  EXPECT_TRUE(viewer.wrap);
  EXPECT_EQ(s.trimmed(24).substr(0, 8), "line 50 ");
  EXPECT_EQ(s.trimmed(23), std::string(79, 'x'));  // line 49's second row
  s.press(ctrl('w')).resume();
  EXPECT_FALSE(viewer.wrap);
  EXPECT_EQ(s.trimmed(24).substr(0, 8), "line 50 ");
  EXPECT_EQ(s.trimmed(23).substr(0, 8), "line 49 ");
  // A last row inside its line: the line stays on the last row, whole.
  s.press(ctrl('w')).press('k').press('k').resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 8), "line 49 ");
  EXPECT_EQ(s.trimmed(23).substr(0, 8), "line 48 ");
  s.press(ctrl('w')).resume();
  EXPECT_EQ(s.trimmed(24).substr(0, 8), "line 49 ");
}

TEST(Wrap, FindPutsTheRowOfTheMatchOnFindsRow) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
  text += std::string(79 * 3, 'y') + "needle" + std::string(200, 'z') + "\n";
  for (int i = 62; i <= 120; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("f.txt", text);
  Session s;
  s.run({"--wrap", "f.txt"});
  s.type("fneedle\r").resume();
  EXPECT_EQ(s.trimmed(13).substr(0, 6), "needle");
  EXPECT_EQ(s.trimmed(12), std::string(79, 'y'));
  // Sideways moves do nothing in the wrapped view.
  s.press('l').resume();
  EXPECT_EQ(s.trimmed(13).substr(0, 6), "needle");
}

// ---- Random moves against a model of the file's rows.

class RowModel {
 public:
  RowModel(const std::string& text, int text_rows, int width) : text_rows_(text_rows) {
    std::size_t at = 0;
    int line = 0;
    while (at < text.size()) {
      std::size_t lf = text.find('\n', at);
      const std::string body = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
      ++line;
      for (std::size_t p = 0; p == 0 || p < body.size(); p += static_cast<std::size_t>(width))
        rows_.push_back({line, body.substr(p, static_cast<std::size_t>(width))});
      last_row_of_.resize(static_cast<std::size_t>(line) + 1);
      last_row_of_[static_cast<std::size_t>(line)] = static_cast<int>(rows_.size()) - 1;
      if (lf == std::string::npos) break;
      at = lf + 1;
    }
    bottom_ = lowest();
  }

  int lowest() const { return std::min<int>(text_rows_, static_cast<int>(rows_.size())) - 1; }
  int last() const { return static_cast<int>(rows_.size()) - 1; }
  void to(int row) { bottom_ = std::max(lowest(), std::min(row, last())); }
  void by(int rows) { to(bottom_ + rows); }
  void to_line(int line) {
    line = std::max(1, std::min<int>(line, static_cast<int>(last_row_of_.size()) - 1));
    to(last_row_of_[static_cast<std::size_t>(line)]);
  }
  int bottom() const { return bottom_; }
  int line_no() const { return rows_.empty() ? 0 : rows_[static_cast<std::size_t>(bottom_)].line; }
  std::vector<std::string> screen() const {
    std::vector<std::string> shown(static_cast<std::size_t>(text_rows_));
    const int top = std::max(0, bottom_ - text_rows_ + 1);
    for (int r = top; r <= bottom_ && r >= 0; ++r) {
      std::string row = rows_[static_cast<std::size_t>(r)].text;
      shown[static_cast<std::size_t>(r - top)] = row.substr(0, row.find_last_not_of(' ') + 1);
    }
    return shown;
  }

 private:
  struct Row {
    int line;
    std::string text;
  };
  std::vector<Row> rows_;
  std::vector<int> last_row_of_;
  int text_rows_;
  int bottom_ = 0;
};

TEST(Wrap, RandomMovesAgreeWithTheRowModel) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{12, 41}, std::pair{40, 120}}) {
    std::mt19937 rng(static_cast<unsigned>(rows * 1000 + columns));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::string text;
    const int lines = 150 + pick(100);
    for (int i = 1; i <= lines; ++i) {
      const int lengths[] = {0, 3, columns - 1, columns, 2 * columns - 2, 300, 1000};
      std::string line = std::to_string(i) + ":";
      const int length = lengths[pick(7)];
      while (static_cast<int>(line.size()) < length) line.push_back(static_cast<char>('a' + pick(26)));
      text += line + (i < lines || pick(2) ? "\n" : "");
    }
    ScratchDir dir;
    dir.write("f.txt", text);
    Session s;
    s.device().rows = rows;
    s.device().columns = columns;
    s.run({"--wrap", "--encoding=cp437", "--plain", "f.txt"});
    const int t = rows - 1, page = rows - 2;
    RowModel m(text, t, columns - 1);
    std::vector<std::string> history;
    for (int i = 0; i < 400; ++i) {
      std::string done;
      switch (pick(15)) {
        case 0: s.press('j'); m.by(1); done = "j"; break;
        case 1: s.press('k'); m.by(-1); done = "k"; break;
        case 2: s.press(' '); m.by(page); done = "space"; break;
        case 3: s.press('u'); m.by(-page); done = "u"; break;
        case 4: s.press('b'); if (m.bottom() != m.lowest()) m.by(-page); done = "b"; break;
        case 5: s.press(ext(kScanAltDown)); m.by(7); done = "Alt+Down"; break;
        case 6: s.press(ext(kScanAltUp)); m.by(-7); done = "Alt+Up"; break;
        case 7: s.press(ext(kScanAltPgDn)); m.by(4 * page); done = "Alt+PgDn"; break;
        case 8: s.press(ext(kScanAltPgUp)); m.by(-4 * page); done = "Alt+PgUp"; break;
        case 9: s.press(ext(kScanHome)); m.to(0); done = "Home"; break;
        case 10: s.press(ext(kScanEnd)); m.to(m.last()); done = "End"; break;
        case 11: {
          const int line = 1 + pick(lines + 5);
          s.type("g" + std::to_string(line) + "\r");
          m.to_line(line);
          done = "g" + std::to_string(line);
          break;
        }
        case 12:
          // The cut view in between fills its window from the top of the file.
          s.press(ctrl('w')).press(ctrl('w'));
          m.to_line(std::max(m.line_no(), std::min(t, lines)));
          done = "Ctrl+W twice";
          break;
        case 13: s.press(ctrl('n')); m.to(m.last()); done = "Ctrl+N"; break;
        default: s.press(ctrl('b')); m.to(0); done = "Ctrl+B"; break;
      }
      s.resume();
      history.push_back(done);
      const std::vector<std::string> shown = text_rows(1, t);
      std::string last;
      for (std::size_t h = history.size() > 8 ? history.size() - 8 : 0; h < history.size(); ++h) last += " " + history[h];
      ASSERT_EQ(shown, m.screen()) << columns << "x" << rows << ", command " << i << ":" << last;
      ASSERT_EQ(viewer.line_no, m.line_no()) << columns << "x" << rows << ", command " << i << ":" << last;
    }
  }
}

TEST(Wrap, ResizeKeepsTheTopRowAndCaptureTakesTheLinesShown) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 80; ++i) text += "line " + std::to_string(i) + " " + std::string(i % 3 == 0 ? 100 : 4, 'q') + "\n";
  dir.write("f.txt", text);
  Session s;
  s.run({"--wrap", "f.txt"});
  s.type("g40\r").resume();
  const std::string top = s.trimmed(1);
  s.device().add_resize(15, 60);
  s.press('?').press('x').resume();  // a key after the change; the help screen leaves the view as it was
  EXPECT_EQ(s.columns(), 60);
  EXPECT_EQ(s.trimmed(1).substr(0, 8), top.substr(0, 8));
  // Capture begins with the lines that have a row on the screen, each once.
  const std::string first = s.trimmed(1).substr(0, s.trimmed(1).find(' ', 5));
  s.press('w').press('w').resume();
  const std::string out = dir.read("keltmp.txt");
  EXPECT_NE(out.find(first + " "), std::string::npos) << out;
  EXPECT_EQ(out.find(first + " "), out.rfind(first + " ")) << out;
}

TEST(Wrap, TheWayBackReturnsToTheVeryRow) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + " " + std::string(350, 'p') + "\n";
  dir.write("f.txt", text);
  // Five rows a line: the first screen ends in the fourth row of line 5; a Find that fails, ESC out of a
  // Find typed, and '-' after a goto all come back to that row.
  for (const std::string keys : {"fabsent\r", "fline 4\x1b", "g30\r-"}) {
    Session s;
    s.run({"--wrap", "f.txt"});
    const std::string bottom = s.trimmed(24);
    s.type(keys).resume();
    EXPECT_EQ(s.trimmed(24), bottom) << keys;
    EXPECT_EQ(viewer.line_no, 5) << keys;
  }
}

// The rows of line `n` of the filtered file below: "hit n" and 150 letters, two rows.
std::vector<std::string> rows_of_hit(int n) {
  const std::string line = "hit " + std::to_string(n) + " " + std::string(150, 'h');
  return {line.substr(0, 79), line.substr(79)};
}

TEST(Wrap, TheFilterShowsTheRowsOfTheLinesThatMatch) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += i % 5 == 0 ? "hit " + std::to_string(i) + " " + std::string(150, 'h') + "\n" : "miss " + std::to_string(i) + "\n";
  dir.write("f.txt", text);
  Session s;
  s.run({"--wrap", "f.txt"});
  s.type("&hit\r").resume();
  // Twelve lines of two rows from the top: lines 5, 10, ... 60.
  std::vector<std::string> expected;
  for (int n = 5; n <= 60; n += 5)
    for (const std::string& row : rows_of_hit(n)) expected.push_back(row);
  EXPECT_EQ(text_rows(1, 24), expected);
  EXPECT_EQ(viewer.line_no, 60);
  s.press('j').resume();  // the first row of line 65
  EXPECT_EQ(s.trimmed(24), rows_of_hit(65)[0]);
  EXPECT_EQ(viewer.line_no, 65);
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(s.trimmed(24), rows_of_hit(200)[1]);
  EXPECT_EQ(s.trimmed(1), rows_of_hit(145)[0]);
  // The Ctrl form back stops at the top; b there does nothing.
  s.press(ctrl('b')).resume();
  EXPECT_EQ(text_rows(1, 24), expected);
  EXPECT_EQ(s.note(), "top of file");
  s.press('b').resume();
  EXPECT_EQ(text_rows(1, 24), expected);
  s.press(ext(kScanHome)).press('k').resume();
  EXPECT_EQ(text_rows(1, 24), expected);
  // From a top row whose line is shown, the rows go down from that line.
  s.type("&\r").resume();
  s.type("g30\r").press(ctrl('b')).resume();  // line 10's second row on top
  s.type("&hit\r").resume();
  EXPECT_EQ(s.trimmed(1), rows_of_hit(5)[0]);
  s.type("g100\r").resume();  // the filter goes off: line 100 on the last row
  ASSERT_FALSE(viewer.filter.on);
  s.press('k').resume();  // line 100's first row last; line 80's second row on top
  s.type("&hit\r").resume();
  EXPECT_EQ(s.trimmed(1), rows_of_hit(80)[0]);
  EXPECT_EQ(s.trimmed(2), rows_of_hit(80)[1]);
}

}  // namespace
