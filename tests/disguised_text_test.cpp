// Text that could disguise itself: the bidirectional controls and the
// invisible characters are never shown as themselves in UTF-8 text or in a
// file's name; each is one reverse-video '?' cell, one column for sideways
// moves and wrapping. The joiners that emoji and many scripts need are shown
// as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "platform/glyphs.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// The controls, each as its UTF-8 bytes.
const std::vector<std::string> kDisguising = {
    "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A..U+202E
    "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",                  // U+2066..U+2069
    "\xE2\x80\x8E", "\xE2\x80\x8F", "\xD8\x9C",                                      // U+200E, U+200F, U+061C
    "\xE2\x80\x8B", "\xE2\x81\xA0", "\xEF\xBB\xBF",                                  // U+200B, U+2060, U+FEFF
};

// Whether the cell is the reverse '?' that stands for such a character.
bool stands_in(int column, int row) {
  const Cell& cell = screen().at(column, row);
  return cell.uc == '?' && (cell.style.flags & kStyleReverse) != 0;
}

// Whether any cell of the screen holds one of the characters themselves.
bool any_shown_as_itself() {
  const ScreenModel& model = screen();
  for (const Cell& cell : model.cells)
    for (const std::string& c : kDisguising) {
      char32_t code = 0;
      decode_utf8(reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), &code);
      if (cell.uc == code || cell.mark == code) return true;
    }
  return false;
}

TEST(DisguisedText, EachControlIsOneReverseQuestionMarkAndTheTextKeepsItsColumns) {
  ScratchDir dir;
  std::string text;
  for (const std::string& c : kDisguising) text += "ab" + c + "cd\n";
  dir.write("t.txt", text);
  Session s;
  s.run({"--encoding=utf-8", "t.txt"});
  ASSERT_FALSE(s.ended());
  for (std::size_t k = 0; k < kDisguising.size(); ++k) {
    SCOPED_TRACE(k);
    const int row = static_cast<int>(k) + 1;
    EXPECT_EQ(s.trimmed(row), "ab?cd");
    EXPECT_TRUE(stands_in(3, row));
    EXPECT_EQ(screen().at(4, row).style.flags & kStyleReverse, 0) << "only its own cell";
  }
  EXPECT_FALSE(any_shown_as_itself());
}

// Wrapped at 79 columns, nine of them take nine: the last letter goes on the next row.
TEST(DisguisedText, EachTakesOneColumnWhenALineIsWrapped) {
  ScratchDir dir;
  std::string line(70, 'a');
  for (int k = 0; k < 9; ++k) line += kDisguising[static_cast<std::size_t>(k)];
  dir.write("w.txt", line + "z\nnext\n");
  Session s;
  s.run({"--wrap", "--encoding=utf-8", "w.txt"});
  ASSERT_FALSE(s.ended());
  EXPECT_EQ(s.trimmed(1), std::string(70, 'a') + std::string(9, '?'));
  EXPECT_EQ(s.trimmed(2), "z");
  EXPECT_EQ(s.trimmed(3), "next");
  EXPECT_TRUE(stands_in(79, 1));
}

TEST(DisguisedText, TheJoinersAreShownAsTheyAre) {
  ScratchDir dir;
  dir.write("j.txt", "x\xE2\x80\x8Cy \xC3\xA9\xE2\x80\x8Dw\n");  // the non-joiner after x, the joiner after é
  Session s;
  s.run({"--encoding=utf-8", "j.txt"});
  ASSERT_FALSE(s.ended());
  EXPECT_EQ(screen().at(1, 1).mark, U'\u200C');
  EXPECT_EQ(screen().at(2, 1).ch, 'y');
  EXPECT_EQ(screen().at(4, 1).mark, U'\u200D');
  EXPECT_EQ(screen().at(5, 1).ch, 'w');
  EXPECT_FALSE(stands_in(2, 1));
}

TEST(DisguisedText, AFileNameOnTheStatusLineShowsEachAsAReverseQuestionMark) {
  ScratchDir dir;
  const std::string name = "a\xE2\x80\xAE" "b\xE2\x81\xA6.txt";
  dir.write(name, "one\n");
  Session s;
  s.run({name});
  ASSERT_FALSE(s.ended());
  EXPECT_EQ(s.row(25).substr(0, 10), "./a?b?.txt");
  EXPECT_TRUE(stands_in(4, 25));
  EXPECT_TRUE(stands_in(6, 25));
  EXPECT_FALSE(stands_in(5, 25));
  EXPECT_FALSE(any_shown_as_itself());
}

}  // namespace
