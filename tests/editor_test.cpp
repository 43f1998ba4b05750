// The prompt line on row 23 and the line editor: keys scripted on the headless
// device go to line_edit, and the buffer, the result, the cursor and the cells
// of row 23 are compared with what the user must see.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/state.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ext;
using namespace platform;

namespace {

constexpr int kRow = 23;
constexpr const char* kQuestion = " goto line: ";
constexpr int kX0 = 5 + 12;            // the editor starts just after the question
constexpr int kEscColumn = 63;
constexpr int kLastBarColumn = 74;
constexpr int kSavedRight = 75;

// Attributes: background in bits 6..4, text colour in bits 3..0.
constexpr std::uint8_t attr(int text, int background) {
  return static_cast<std::uint8_t>(background << 4 | text);
}
constexpr std::uint8_t kBarAttr = attr(kLightGrey, kBlue);
constexpr std::uint8_t kEscAttr = attr(kLightBlue, kBlue);
constexpr std::uint8_t kEditAttr = attr(kWhite, kBlue);

// The editor's keys; the Alt forms are the PC's scan codes of those keys.
constexpr Key kLeft{0, kScanLeft}, kRight{0, kScanRight}, kDel{0, kScanDel};
constexpr Key kHome{0, kScanHome}, kEnd{0, kScanEnd}, kCtrlEnd{0, kScanCtrlEnd};
constexpr Key kWordLeft{0, kScanCtrlLeft}, kWordRight{0, kScanCtrlRight};
constexpr Key kAltH{0, 0x23}, kAltL{0, 0x26}, kAltX{0, 0x2D};
constexpr Key kAltB{0, 0x30}, kAltW{0, 0x11}, kAlt4{0, 0x7B};
constexpr Key kBackspace{kKeyBackspace, 0}, kEsc{kKeyEsc, 0}, kTab{kKeyTab, 0};

constexpr Key ch(unsigned char c) { return {c, 0}; }

std::vector<Key> repeat(Key key, int n) { return std::vector<Key>(n, key); }

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A row of distinct characters in distinct attributes, to see what is restored.
void fill_row(int row) {
  for (int col = 1; col <= kPcColumns; ++col)
    screen().at(col, row) = Cell{static_cast<std::uint8_t>('!' + col),
                                            static_cast<std::uint8_t>(col % 0x70)};
}

std::vector<Cell> cells_of(int row) {
  const Cell* first = &screen().at(1, row);
  return {first, first + kPcColumns};
}

struct Outcome {
  int result;
  std::string text;
  int column;  // the cursor's when the editor returned
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen();
    screen().screen_mode = true;
    reset_viewer_state();
    reset_keyboard();
    device = HeadlessDevice{};
    install_device(&device);
  }
  void TearDown() override { install_device(nullptr); }

  // Opens the prompt, edits `initial` (offered, with `offered`) with `keys` and then Enter.
  Outcome edit(const std::string& initial, const std::vector<Key>& keys,
               const char* question = kQuestion, bool offered = false) {
    for (const Key& key : keys) device.add_key(key);
    device.add_key({kKeyEnter, 0});
    char buffer[kTextField] = {};
    std::strncpy(buffer, initial.c_str(), kTextField - 1);
    prompt_open(question);
    EditHooks hooks;
    hooks.offered = offered;
    int result = line_edit(buffer, &hooks);
    EXPECT_EQ(cursor_row(), kRow);
    return {result, buffer, cursor_column()};
  }

  HeadlessDevice device;
};

TEST_F(EditorTest, KeysEditTheTextInPlace) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Key> keys;
    std::string text;
    int p;  // the cursor's place in the text at the end
    int result = 1;
  } cases[] = {
      {"typing into an empty text", "", {ch('x'), ch('y')}, "xy", 2},
      {"typing in the middle inserts", "ac", {kRight, ch('b')}, "abc", 2},
      {"typing at the start", "bc", {ch('a')}, "abc", 1},
      {"Backspace at the start does nothing", "abc", {kBackspace}, "abc", 0},
      {"Backspace in the middle", "abc", {kRight, kRight, kBackspace}, "ac", 1},
      {"Backspace at the end", "abc", {kEnd, kBackspace}, "ab", 2},
      {"Delete at the end does nothing", "abc", {kEnd, kDel}, "abc", 3},
      {"Delete in the middle", "abc", {kRight, kDel}, "ac", 1},
      {"Alt-X deletes", "abc", {kAltX}, "bc", 0},
      {"Left", "abc", {kEnd, kLeft}, "abc", 2},
      {"Alt-H is Left", "abc", {kEnd, kAltH, kAltH}, "abc", 1},
      {"Left at the start does nothing", "abc", {kLeft}, "abc", 0},
      {"Right stops at the end", "ab", {kRight, kRight, kRight}, "ab", 2},
      {"Alt-L is Right", "ab", {kAltL}, "ab", 1},
      {"Home", "abc", {kEnd, kHome}, "abc", 0},
      {"End", "abc", {kEnd}, "abc", 3},
      {"Alt-4 is End", "abc", {kAlt4}, "abc", 3},
      {"Ctrl-End at the start empties the text", "abc", {kCtrlEnd}, "", 0},
      {"Ctrl-End in the middle cuts the text", "abcd", {kRight, kRight, kCtrlEnd}, "ab", 2},
      {"keys on an empty text change nothing", "",
       {kLeft, kRight, kDel, kBackspace, kWordLeft, kCtrlEnd}, "", 0},
      {"unknown extended keys do nothing", "ab", {ext(kScanPgUp), ext(kScanUp)}, "ab", 0},
      {"Tab, other control codes and 248..255 are not typed", "",
       {kTab, ch(1), ch(0x1F), ch(248), ch(0xFC), ch(255)}, "", 0},
      {"codes 128..247 are typed", "", {ch(128), ch(0xE1), ch(247)}, "\x80\xE1\xF7", 3},
      {"a text typed over the old one after Ctrl-End", "abcdef", {kCtrlEnd, ch('x')}, "x", 1},
      {"ESC gives 0 and the edited text", "abc", {kEnd, ch('d'), kEsc}, "abcd", 4, 0},
      {"ESC at once keeps the text", "abc", {kEsc}, "abc", 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Outcome out = edit(c.initial, c.keys);
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(out.column, kX0 + c.p) << c.name;
    // The question, then the text, then blanks up to the ESC label.
    std::string shown = c.text;
    shown.resize(kEscColumn - kX0, ' ');
    EXPECT_EQ(row_text(kRow).substr(kX0 - 1, shown.size()), shown) << c.name;
    EXPECT_EQ(row_text(kRow).substr(4, 12), kQuestion) << c.name;
    for (int i = 0; i <= static_cast<int>(c.text.size()); ++i)
      EXPECT_EQ(screen().at(kX0 + i, kRow).attr, kEditAttr) << c.name << " at " << i;
    EXPECT_EQ(device.keys_left(), c.result == 0 ? 1u : 0u) << c.name;
  }
}

// An offered text shows in reverse with the cursor after it: a character
// typed first takes its place, Enter takes it as it is, and every other key
// of the editor keeps it for editing, shown as any text.
TEST_F(EditorTest, AnOfferedTextIsReplacedByTypingAndKeptByTheEditorsKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    int p;
    bool still_offered = false;  // shown in reverse at the end
    int result = 1;
  } cases[] = {
      {"Enter takes it as it is", {}, "match", 5, true},
      {"a character typed first replaces it", {ch('l')}, "l", 1},
      {"a text typed over it", {ch('l'), ch('i'), ch('n'), ch('e')}, "line", 4},
      {"a character of 128..247 replaces it too", {ch(0xE1)}, "\xE1", 1},
      {"Backspace keeps it and removes its last character", {kBackspace}, "matc", 4},
      {"Left keeps it", {kLeft, ch('x')}, "matcxh", 5},
      {"Home keeps it", {kHome, ch('x')}, "xmatch", 1},
      {"End keeps it", {kEnd, ch('x')}, "matchx", 6},
      {"Delete at its end keeps it", {kDel}, "match", 5},
      {"Ctrl-End at its end keeps it", {kCtrlEnd, ch('x')}, "matchx", 6},
      {"Ctrl-Left keeps it", {kWordLeft}, "match", 0},
      {"Alt-H keeps it", {kAltH}, "match", 4},
      {"keys the editor does not take leave it offered", {kTab, ext(kScanPgUp), ch(1)}, "match", 5, true},
      {"... and a character then replaces it", {kTab, ch('x')}, "x", 1},
      {"ESC gives 0 and the text", {kEsc}, "match", 5, true, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    const Outcome out = edit("match", c.keys, kQuestion, true);
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(out.column, kX0 + c.p) << c.name;
    std::string shown = c.text;
    shown.resize(kEscColumn - kX0, ' ');
    EXPECT_EQ(row_text(kRow).substr(kX0 - 1, shown.size()), shown) << c.name;
    // The text's cells white on blue, in reverse while it is offered; none after it.
    for (int i = 0; i < kEscColumn - kX0; ++i) {
      const Cell& cell = screen().at(kX0 + i, kRow);
      const bool text = i < static_cast<int>(c.text.size());
      if (text) {
        EXPECT_EQ(cell.attr, kEditAttr) << c.name << " at " << i;
      }
      EXPECT_EQ((cell.style.flags & kStyleReverse) != 0, text && c.still_offered) << c.name << " at " << i;
    }
  }
}

TEST_F(EditorTest, AnOfferedTextOfUtf8IsReplacedByOneCharacter) {
  viewer.utf8 = true;
  const Outcome out = edit("\xC3\xA9t\xC3\xA9", {ch(0xC3), ch(0xA0)}, kQuestion, true);
  EXPECT_EQ(out.text, "\xC3\xA0");
  EXPECT_EQ(out.column, kX0 + 1);
  EXPECT_EQ(row_text(kRow).substr(kX0 - 1, 5), "\xC3\xA0   ");
  EXPECT_EQ(screen().at(kX0, kRow).style.flags & kStyleReverse, 0);
}

// Word characters are the ASCII letters and digits; the motions land on the
// first character of a word and are bounded by the end mark, which is the
// last character of the text as offered and the end once typing reaches it.
TEST_F(EditorTest, WordMotionsLandOnTheStartOfAWord) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Key> keys;
    int p;
  } cases[] = {
      {"Ctrl-Left from the start of a word", "ab, cd", repeat(kRight, 4) + std::vector{kWordLeft}, 0},
      {"Ctrl-Left inside a word", "ab, cd", {kEnd, kLeft, kWordLeft}, 4},
      {"Alt-B is Ctrl-Left", "ab, cd", {kEnd, kLeft, kAltB, kAltB}, 0},
      {"Ctrl-Left stops on a leading blank", " ab", {kRight, kRight, kWordLeft}, 0},
      {"Ctrl-Left over digits", "x 12", {kEnd, kLeft, kWordLeft}, 2},
      {"Ctrl-Left at the start does nothing", "ab", {kWordLeft}, 0},
      {"Ctrl-Left from the end steps onto the last character first", "ab c", {kEnd, kWordLeft}, 0},
      {"Ctrl-Left from the end after typing there", "ab ", {kEnd, ch('c'), kWordLeft}, 3},
      {"Ctrl-Right to the next word", "ab cd", {kWordRight}, 3},
      {"Alt-W is Ctrl-Right", "ab cd ef", {kAltW, kAltW}, 6},
      {"Ctrl-Right without a next word stops on the last character", "ab cd", {kWordRight, kWordRight}, 4},
      {"Ctrl-Right from the last character does nothing", "ab", {kEnd, kLeft, kWordRight}, 1},
      {"Ctrl-Right reaches the end after typing there", "ab c", {kEnd, ch('d'), kHome, kWordRight, kWordRight}, 5},
      {"Ctrl-Right after Ctrl-End reaches the cut", "ab cd", {kRight, kRight, kRight, kCtrlEnd, kHome, kWordRight}, 3},
      {"codes from 128 are separators", "ab\x82\x82" "cd", {kWordRight}, 4},
      {"codes from 128 are separators going left", "ab\xE1" "cd", {kEnd, kLeft, kWordLeft}, 3},
      {"punctuation is a separator", "a_b c", {kWordRight}, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    Outcome out = edit(c.initial, c.keys);
    EXPECT_EQ(out.column, kX0 + c.p) << c.name;
  }
}

TEST_F(EditorTest, TheTextStaysOnItsRow) {
  // From column 17 the row has room for 63 characters and the blank after them.
  constexpr int kRoom = kPcColumns - kX0;
  Outcome out = edit("", repeat(ch('k'), kRoom + 7));
  EXPECT_EQ(out.text, std::string(kRoom, 'k'));
  EXPECT_EQ(out.column, kPcColumns);
  EXPECT_EQ(row_text(kRow).substr(kX0 - 1), std::string(kRoom, 'k') + " ");
  EXPECT_EQ(row_text(kRow + 1), std::string(kPcColumns, ' '));

  // A longer text offered to the editor is cut to the room; it then edits normally.
  SetUp();
  out = edit(std::string(kRoom + 2, 'm'), {kEnd, kBackspace, ch('n'), ch('o')});
  EXPECT_EQ(out.text, std::string(kRoom - 1, 'm') + "n");
  EXPECT_EQ(row_text(kRow + 1), std::string(kPcColumns, ' '));
}

TEST_F(EditorTest, DeleteCharsAndInsertGapMoveTheTerminator) {
  char text[16] = "abcdef";
  delete_chars(text + 1, 3);
  EXPECT_STREQ(text, "aef");
  insert_gap(text + 1, 2);
  text[1] = text[2] = '-';
  EXPECT_STREQ(text, "a--ef");
  insert_gap(text + 5, 1);  // a gap at the terminator
  text[5] = '!';
  EXPECT_STREQ(text, "a--ef!");
}

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen();
    screen().screen_mode = true;
    reset_viewer_state();
    fill_row(kRow);
  }
};

TEST_F(PromptTest, OpensABarWithTheQuestionAndTheEscLabel) {
  std::vector<Cell> before = cells_of(kRow);
  prompt_open(kQuestion);
  std::string row = row_text(kRow);
  EXPECT_EQ(row.substr(4, 12), kQuestion);
  EXPECT_EQ(row.substr(kEscColumn - 1, 11), "ESC to exit");
  EXPECT_EQ(row.substr(kX0 - 1, kEscColumn - kX0), std::string(kEscColumn - kX0, ' '));
  for (int col = 5; col <= kLastBarColumn; ++col) {
    bool label = col >= kEscColumn && col < kEscColumn + 11;
    EXPECT_EQ(screen().at(col, kRow).attr, label ? kEscAttr : kBarAttr) << col;
  }
  EXPECT_EQ(row_text(kRow)[kLastBarColumn - 1], ' ');
  for (int col : {1, 4, kSavedRight, kPcColumns})
    EXPECT_EQ(cells_of(kRow)[col - 1], before[col - 1]) << col;  // outside the bar
  // What the caller writes next goes just after the question, black on blue.
  EXPECT_EQ(cursor_column(), kX0);
  EXPECT_EQ(cursor_row(), kRow);
  EXPECT_EQ(screen().text_colour, kBlack);
  EXPECT_EQ(screen().background, kBlue);
}

TEST_F(PromptTest, ClosingRestoresTheSeventyOneSavedCells) {
  std::vector<Cell> before = cells_of(kRow);
  prompt_open(kQuestion);
  // Column 75 changes while the prompt is open; it was saved and comes back.
  move_cursor(kSavedRight, kRow);
  put_char('#');
  viewer.text_colour = kLightGreen;
  prompt_close();
  EXPECT_EQ(cells_of(kRow), before);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), kPcRows);
  EXPECT_EQ(screen().text_colour, kLightGreen);
  EXPECT_EQ(screen().background, kBlack);
  EXPECT_FALSE(viewer.screen_blocks[kBlockPrompt].in_use);

  // Column 76 lies outside the saved area and keeps what was written there.
  prompt_open(" ");
  move_cursor(kSavedRight + 1, kRow);
  put_char('#');
  prompt_close();
  EXPECT_EQ(row_text(kRow)[kSavedRight], '#');
}

TEST_F(PromptTest, ClosedAndOpenedAgainSavesTheSameCells) {
  std::vector<Cell> before = cells_of(kRow);
  prompt_open(kQuestion);
  prompt_close();
  prompt_open(" ");
  EXPECT_EQ(row_text(kRow).substr(4, 3), "   ");
  EXPECT_EQ(row_text(kRow).substr(kEscColumn - 1, 11), "ESC to exit");
  prompt_close();
  EXPECT_EQ(cells_of(kRow), before);
}

}  // namespace
