// Going to a line, the 92-line jumps, the end of the file, and the return to
// the previous position, on the headless device.
#include <gtest/gtest.h>

#include <algorithm>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

class Goto : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(1000)); }
  // Presses g, types `entry` and Enter.
  static void go(Session& s, const std::string& entry) {
    // This only scripts the keys. They are played by run(), so several calls before it answer
    // successive prompts.
    s.press('g').type(entry).press(kKeyEnter);
  }
  ScratchDir dir;
};

TEST_F(Goto, TheEntryDecidesWhereTheWindowEnds) {
  struct Case {
    // Typed in turn within one session: the earlier entries set the position and the last is the
    // one under test. Entry 500 gives a window starting at 500 - 23 = 477.
    std::vector<std::string> entries;
    int first_line;
    std::string note;
  } cases[] = {
      {{"500"}, 477, ""},
      {{"  +500xyz"}, 477, ""},
      {{"1000", "10"}, 1, "top of file"},
      {{"500", "-5"}, 1, "top of file"},
      {{"5000"}, 977, "end of file"},
      {{"30", "0"}, 7, ""},
      {{"30", ""}, 7, ""},
      {{"30", "x"}, 7, ""},
      {{"30", "30"}, 7, ""},
  };
  for (const Case& c : cases) {
    Session s;
    for (const std::string& entry : c.entries) go(s, entry);
    s.run({"f.txt"});
    EXPECT_EQ(s.shown_line_numbers(), lines_from(c.first_line)) << c.entries.back();
    EXPECT_EQ(s.note(), c.note) << c.entries.back();
  }
}

TEST_F(Goto, EntriesThatDoNotMoveLeaveThePreviousPositionAlone) {
  // 24 is in the list because it is already the current line when the file opens.
  for (const char* entry : {"0", "", "x", "24"}) {
    Session s;
    go(s, entry);
    s.run({"f.txt"});
    EXPECT_EQ(bookmark('<', 'c'), 0) << entry;
  }
}

TEST_F(Goto, EscapeLeavesEverythingAsItWas) {
  Session s;
  s.press(' ').press('g').type("700").press(kKeyEsc);
  s.run({"f.txt"});
  EXPECT_FALSE(s.ended());
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  EXPECT_EQ(s.trimmed(23), "line 46");  // the cells under the prompt came back
}

TEST_F(Goto, MinusReturnsToTheViewBeforeTheJump) {
  Session s;
  s.press(' ');
  go(s, "500");
  s.press('-');
  s.run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  EXPECT_EQ(s.note(), "previous");
  // The window that starts at 24 ends at 24 + 23 = 47.
  EXPECT_EQ(viewer.line_no, 47);
}

// 30 + 92 = 122 and 200 - 92 = 108. From 50 the jump would pass the top, so it stops at 24, the
// end of the first screen.
TEST_F(Goto, AltPagesMoveBy92Lines) {
  struct Case {
    std::string start;
    Key key;
    int line;
  } cases[] = {
      {"30", ext(kScanAltPgDn), 122}, {"30", ext(kScanAltN), 122},
      {"50", ext(kScanAltPgUp), 24},  {"200", ext(kScanAltPgUp), 108},
      {"200", ext(kScanAltU), 108},        {"200", ext(kScanAltB), 108},
  };
  for (const Case& c : cases) {
    Session s;
    go(s, c.start);
    s.press(c.key);
    s.run({"f.txt"});
    EXPECT_EQ(viewer.line_no, c.line) << c.start;
    EXPECT_EQ(s.shown_line_numbers(), lines_from(c.line - 23)) << c.start;
  }
}

TEST_F(Goto, EndScansOnceThenGoesThroughTheEndOfFileSlot) {
  Session s;
  s.press(ext(kScanEnd));
  s.run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(977));
  EXPECT_EQ(s.note(), "end of file");
  EXPECT_EQ(bookmark(':', 'c'), 1000);
  EXPECT_EQ(bookmark('<', 'c'), 24);

  Session again;
  again.press(ext(kScanEnd)).press(ext(kScanHome)).press('j').press(ext(kScanEnd));
  again.run({"f.txt"});
  EXPECT_EQ(again.shown_line_numbers(), lines_from(977));
  EXPECT_EQ(again.note(), "end of file");
  EXPECT_EQ(bookmark('<', 'c'), 24);  // the second End did not set it again
}

TEST_F(Goto, AKeyStopsALongScanAndIsConsumed) {
  // Many blocks' worth of lines; the key comes once the first block is counted.
  std::string text = kel_test::numbered_lines(400000, "\n");
  dir.write("big.txt", text);
  Session s;
  // A q that was not consumed would end the program.
  s.press(ext(kScanEnd)).press_after_polls('q', 1);
  s.run({"big.txt"});
  EXPECT_FALSE(s.ended());
  // The first screen has already read 24 lines, so the scan's first block starts just past the
  // 24th line feed.
  std::size_t after24 = 0;
  for (int i = 0; i < 24; ++i) after24 = text.find('\n', after24) + 1;
  const std::size_t stop = after24 + kScanBlockBytes;
  // The block may end inside a line. Counting line feeds up to there gives the last complete line,
  // which the window must end on.
  const int expected = static_cast<int>(std::count(text.begin(), text.begin() + stop, '\n'));
  EXPECT_EQ(viewer.line_no, expected);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(expected - 23));
  EXPECT_EQ(s.note(), "end of file");
  // The scan never reached the end, so the end-of-file slot must stay unset.
  EXPECT_EQ(bookmark(':', 'c'), 0);
}

TEST(ByteScans, AgreeWithAPlainCount) {
  std::string data;
  // The fixed seed gives the same bytes on each run. Unsigned overflow wraps, and the higher bits
  // are used because the low ones of such a generator repeat quickly.
  unsigned seed = 7;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245 + 12345;
    data.push_back("ab\n\nxyz\t\n\xFF"[(seed >> 16) % 10]);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t n : {0ul, 1ul, 15ul, 16ul, 17ul, 4095ul, 4097ul, 70000ul, data.size()}) {
    std::int64_t plain = std::count(data.begin(), data.begin() + n, '\n');
    EXPECT_EQ(count_line_feeds(bytes, n), plain) << n;
    // The first, second, a middle and the last line feed, then one more than there are. Without
    // any line feed, plain is 0 and that k is skipped.
    for (std::int64_t k : {std::int64_t{1}, std::int64_t{2}, plain / 2 + 1, plain, plain + 1}) {
      if (k < 1) continue;
      std::int64_t found = 0;
      std::size_t at = skip_line_feeds(bytes, n, k, &found);
      std::int64_t want = std::min(k, plain);
      EXPECT_EQ(found, want) << n << " " << k;
      EXPECT_EQ(std::count(data.begin(), data.begin() + at, '\n'), want) << n << " " << k;
      // The count above and this byte together fix the offset just past the k-th line feed: in
      // "ab\n\nx", k = 2 gives 4. As k is at least 1, at - 1 cannot go below 0.
      if (k <= plain) {
        EXPECT_EQ(data[at - 1], '\n');
      } else {
        EXPECT_EQ(at, n);
      }
    }
  }
  // Q is not in the data, so the first call must stop at a z, and the second must return the
  // length, its answer for not found.
  EXPECT_EQ(find_either(bytes, data.size(), 'Q', 'z'), data.find_first_of("Qz"));
  EXPECT_EQ(find_either(bytes, data.size(), 'Q', 'Q'), data.size());
}

}  // namespace
