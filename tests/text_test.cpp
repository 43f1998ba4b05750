// Real text: UTF-8 characters shown as themselves (wide ones in two cells,
// combining marks on the character before them, invalid bytes as PC glyphs),
// the character set chosen from the locale and the file's head, Find over
// characters, and lines of any length counted exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/glyphs.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// What a cell holds, for comparing rows cell by cell.
std::string cell_text(int column, int row) {
  const Cell& cell = screen().at(column, row);
  if (cell.part == CellPart::wide_second) return "<2>";
  std::string text;
  if (cell.uc != 0) {
    platform::append_utf8(text, cell.uc);
    if (cell.mark != 0) platform::append_utf8(text, cell.mark);
  } else {
    text.push_back(static_cast<char>(cell.ch));
  }
  return text;
}

std::vector<std::string> cells_of_row(int row, int count) {
  std::vector<std::string> cells;
  for (int c = 1; c <= count; ++c) cells.push_back(cell_text(c, row));
  return cells;
}

class Text : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(Text, UTF8CharactersFillTheirCells) {
  const std::string text =
      "Caf\xC3\xA9 na\xC3\xAFve\n"                      // é ï: one cell each
      "\xE6\x97\xA5\xE6\x9C\xAC!\n"                      // 日本: two cells each
      "e\xCC\x81x\n"                                     // e + combining acute, then x
      "a\xFF" "b\n"                                      // an invalid byte: its PC glyph
      "\xF0\x9F\x98\x80 ok\n";                           // an emoji: two cells
  dir.write("u.txt", text);
  Session s;
  s.run({"--encoding=utf-8", "u.txt"});
  EXPECT_EQ(cells_of_row(1, 10), (std::vector<std::string>{"C", "a", "f", "\xC3\xA9", " ", "n", "a", "\xC3\xAF", "v", "e"}));
  EXPECT_EQ(cells_of_row(2, 5), (std::vector<std::string>{"\xE6\x97\xA5", "<2>", "\xE6\x9C\xAC", "<2>", "!"}));
  EXPECT_EQ(cells_of_row(3, 2), (std::vector<std::string>{"e\xCC\x81", "x"}));
  EXPECT_EQ(cells_of_row(4, 3), (std::vector<std::string>{"a", "\xFF", "b"}));
  EXPECT_EQ(cells_of_row(5, 4), (std::vector<std::string>{"\xF0\x9F\x98\x80", "<2>", " ", "o"}));
  // Ctrl+E: the same bytes through the PC's glyphs, and back.
  s.press(ctrl('e')).resume();
  EXPECT_EQ(s.note(), "cp437");
  EXPECT_EQ(s.row(1).substr(0, 5), "Caf\xC3\xA9");
  s.press(ctrl('e')).resume();
  EXPECT_EQ(s.note(), "utf-8");
  EXPECT_EQ(cell_text(4, 1), "\xC3\xA9");
}

TEST_F(Text, AWideCharacterCutByAnEdgeIsABlank) {
  // 38 letters, then wide characters at the even positions from 38 on: at 80
  // columns the text shows 79, so the one that would take columns 79 and 80
  // is a blank.
  std::string line(38, 'x');
  for (int i = 0; i < 40; ++i) line += "\xE6\x97\xA5";
  dir.write("w.txt", line + "\n");
  Session s;
  s.run({"--encoding=utf-8", "w.txt"});
  EXPECT_EQ(cell_text(77, 1), "\xE6\x97\xA5");
  EXPECT_EQ(cell_text(78, 1), "<2>");
  EXPECT_EQ(cell_text(79, 1), " ");
  // Shifted by 40 the marker covers the first half of a wide character, so
  // the next column, its second half, is a blank.
  for (int i = 0; i < 10; ++i) s.press('l');
  s.resume();
  ASSERT_EQ(viewer.view.h_offset, 40);
  EXPECT_EQ(cell_text(1, 1), "\xDD");
  EXPECT_EQ(cell_text(2, 1), " ");
  EXPECT_EQ(cell_text(3, 1), "\xE6\x97\xA5");
}

TEST_F(Text, TheCharacterSetFollowsTheLocaleAndTheFilesHead) {
  const char* lang = std::getenv("LANG");
  const std::string saved = lang == nullptr ? "" : lang;
  struct Case {
    const char* what;
    const char* lang;
    std::string text;
    bool utf8;
  } cases[] = {
      {"UTF-8 text in a UTF-8 locale", "C.UTF-8", "Caf\xC3\xA9\n", true},
      {"UTF-8 text in the C locale", "C", "Caf\xC3\xA9\n", false},
      {"a PC file in a UTF-8 locale", "C.UTF-8", "box \xC4\xC4\xDB\n", false},
      {"a sequence cut at 64 KiB still counts as UTF-8", "C.UTF-8", std::string(65535, 'a') + "\xC3\xA9\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("f.txt", c.text);
    setenv("LANG", c.lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    platform::forget_locale();
    Session s;
    s.run({"f.txt"});
    EXPECT_EQ(viewer.utf8, c.utf8);
  }
  if (saved.empty())
    unsetenv("LANG");
  else
    setenv("LANG", saved.c_str(), 1);
  platform::forget_locale();
}

// Wherever a character of several bytes or a bad byte falls in the head
// (across any block the check reads, or cut at 64 KiB), the choice is what
// the check of the whole head at once gives.
TEST_F(Text, TheHeadsCharactersCountWhereverTheyFall) {
  constexpr std::size_t kHead = 64 * 1024;
  const std::vector<std::string> pieces = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\xE0\x80\x80", "\x80", "\xFF"};
  const std::size_t offsets[] = {0, 4093, 8189, 8190, 8191, 8192, 16381, 16383, 40000, 65532, 65533, 65534, 65535};
  const char* all = std::getenv("LC_ALL");
  const std::string saved = all == nullptr ? "" : all;
  setenv("LC_ALL", "C.UTF-8", 1);
  platform::forget_locale();
  for (const std::string& piece : pieces)
    for (const std::size_t at : offsets) {
      const std::string text = std::string(at, 'a') + piece + std::string(100, 'a') + "\n";
      const std::string head = text.substr(0, kHead);
      const bool expected = platform::valid_utf8(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
      SCOPED_TRACE("piece of " + std::to_string(piece.size()) + " bytes at " + std::to_string(at));
      dir.write("f.txt", text);
      Session s;
      s.run({"f.txt"});
      EXPECT_EQ(viewer.utf8, expected);
    }
  if (saved.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", saved.c_str(), 1);
  platform::forget_locale();
}

TEST_F(Text, FindMatchesCharactersInUTF8Text) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "filler " + std::to_string(i) + "\n";
  text += "Une \xC3\xA9" "cole ici\n";                    // école
  text += "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\n";  // Ελλάδα
  text += std::string(600, '-') + "far \xE6\x97\xA5\xE6\x9C\xAC here\n";  // beyond column 511
  for (int i = 1; i <= 40; ++i) text += "tail " + std::to_string(i) + "\n";
  struct Case {
    std::string pattern;
    int key;
    std::string line_start;   // what the found line begins with
    bool found;
  } cases[] = {
      {"\xC3\x89" "COLE", 'f', "Une ", true},                       // É folds to é
      {"\xC3\x89" "COLE", ctrl('f'), "", false},                    // not when case counts
      {"\xCE\xB5\xCE\xBB\xCE\xBB", 'f', "\xCE\x95", true},          // ελλ finds Ελλ
      {"?cole", 'f', "Une ", true},                                  // '?' is one character, é
      {"far ??", 'f', "---", true},                                  // two wide characters
      {"far ???", 'f', "---", true},
      {"far ???? here", 'f', "", false},                             // four is one too many
  };
  dir.write("u.txt", text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Session s;
    s.press(c.key).type(c.pattern).press(kKeyEnter);
    s.run({"--encoding=utf-8", "u.txt"});
    if (!c.found) {
      EXPECT_EQ(viewer.line_no, 24);
      continue;
    }
    EXPECT_GT(viewer.line_no, 60);
    if (c.line_start == "---")
      EXPECT_GT(viewer.view.h_offset, 511);  // the match lies far to the right
    else
      EXPECT_EQ(s.row(13).substr(0, c.line_start.size()), c.line_start);
  }
}

TEST_F(Text, LinesOfAnyLengthAreCountedAsWcCountsThem) {
  // Lines of 600, 3000 and 70000 bytes among short ones, and no final line feed.
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    const int length = i % 30 == 0 ? 70000 : i % 7 == 0 ? 3000 : i % 5 == 0 ? 600 : 10;
    text += "L" + std::to_string(i) + " " + std::string(length, 'x') + "\n";
  }
  text += "last line";
  dir.write("l.txt", text);
  struct Case {
    const char* what;
    std::vector<platform::Key> keys;
  } cases[] = {
      {"End", {ext(kScanEnd)}},
      {"pages to the end", std::vector<platform::Key>(6, platform::Key{' ', 0})},
      {"End, Home, End", {ext(kScanEnd), ext(kScanHome), ext(kScanEnd)}},
      {"End after repaints", {ext(kScanEnd), {'l', 0}, {'h', 0}, {'e', 0}, {'e', 0}, {'e', 0}, {ctrl('c'), 0}, {kKeyTab, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    for (const platform::Key& key : c.keys) s.press(key);
    if (std::string(c.what) == "End after repaints") s.type("8").press(kKeyEnter);
    s.run({"l.txt"});
    EXPECT_EQ(viewer.line_no, 101);
    EXPECT_EQ(viewer.file_pos, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(s.trimmed(24), "last line");
    EXPECT_NE(s.row(25).find("100.0%"), std::string::npos);
  }
  // Home after going to the end: line 24 at the top of the file, whatever the path.
  Session home;
  home.press(ext(kScanEnd)).press('u').press(ext(kScanHome));
  home.run({"l.txt"});
  EXPECT_EQ(viewer.line_no, 24);
  EXPECT_EQ(home.row(1).substr(0, 3), "L1 ");
}

TEST_F(Text, AVeryLongLineIsReachedWholeSideways) {
  // A line of a few MiB: every byte can be shown, and the ends come at once
  // the second time (the line's ends are remembered, not searched again).
  const std::int64_t length = 5 << 20;
  std::string text = "head\n" + std::string(static_cast<std::size_t>(length), 'a') + "END\nafter\n";
  dir.write("big.txt", text);
  Session s;
  s.press(ext(kScanAltEnd));
  s.run({"big.txt"});
  EXPECT_EQ(viewer.view.h_offset, length + 3 - 79);
  EXPECT_NE(s.row(2).find("END"), std::string::npos);
  s.press(ext(kScanAltHome)).press(ext(kScanEnd)).press('k').press('k').resume();
  EXPECT_EQ(viewer.view.h_offset, 0);
  EXPECT_EQ(viewer.line_no, 3);
}

}  // namespace

namespace {

std::string record(std::int64_t value) {
  std::string text = std::to_string(value);
  text.resize(20, ' ');
  return text + "\r\n";
}

TEST_F(Text, ABookmarkFileOfAnEarlierCountStillLoadsByItsPositions) {
  // Lines of 1500 bytes, once counted as three pieces each: bookmark 0 at the
  // end of line 30 was saved as line 90.
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "L" + std::to_string(i) + " " + std::string(1500, 'x') + "\r\n";
  dir.write("f.txt", text);
  const std::int64_t after_30 = static_cast<std::int64_t>(text.find("L31 "));
  std::string kbm = record(90) + record(after_30);
  for (int k = 1; k < 11; ++k) kbm += record(0) + record(0);
  dir.write("f.kbm", kbm + record(static_cast<std::int64_t>(text.size())));
  Session s;
  s.run({"f.txt"});
  EXPECT_EQ(viewer.line_no, 30);  // gone to at start-up, numbered exactly
  EXPECT_EQ(s.row(24).substr(0, 4), "L30 ");
  EXPECT_EQ(viewer.file_pos, after_30);
}

}  // namespace

// The head check takes ASCII a word at a time; wherever a character of
// several bytes, a bad byte or a sequence cut by the end falls against those
// words, it answers as a byte-at-a-time check does.
TEST(Utf8Head, TheCheckAgreesWithOneByteAtATimeAtEveryOffset) {
  auto one_by_one = [](const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] < 0x80) {
        ++i;
        continue;
      }
      char32_t c;
      const int length = decode_utf8(bytes.data() + i, bytes.size() - i, &c);
      if (length < 0) return true;
      if (length == 0) return false;
      i += static_cast<std::size_t>(length);
    }
    return true;
  };
  const std::vector<std::vector<std::uint8_t>> pieces = {
      {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0xFF}, {0xC3}, {0xE2, 0x82}, {0x80}};
  for (const auto& piece : pieces)
    for (std::size_t at = 0; at <= 20; ++at)
      for (std::size_t total : {at + piece.size(), at + piece.size() + 1, std::size_t{24}}) {
        if (total < at + piece.size()) continue;
        std::vector<std::uint8_t> bytes(total, 'a');
        std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(valid_utf8(bytes.data(), bytes.size()), one_by_one(bytes))
            << "piece of " << piece.size() << " bytes at " << at << " in " << total;
      }
}
