// The keys a pager user expects beyond the PC's: Ctrl+End follows a growing
// file (the test appends to it and cuts it short while it is followed), and
// Ctrl+Z stops the program wherever a key is read, the view and whatever is
// open on it going on afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kCtrlZ = 26;

// Lines first..last as numbered_lines writes them.
std::string lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class Follow : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.write("f.txt", lines(1, 30)); }

  void append(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::app) << text; }
  void replace(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

  // What the screen shows at a moment.
  struct Seen {
    std::vector<int> lines;
    std::string note;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& seen, std::ostream* os) {
      *os << "{top " << seen.lines[0] << ", \"" << seen.note << "\"}";
    }
  };
  // Looks at the screen at `tick`.
  void look_at(Session& s, std::int64_t tick) {
    s.device().add_action([this, &s] { seen.push_back({s.shown_line_numbers(), s.note()}); }, tick);
  }
  // Does `change` to the file at `tick`.
  void change_at(Session& s, std::int64_t tick, std::function<void()> change) {
    s.device().add_action(std::move(change), tick);
  }

  ScratchDir dir;
  std::string path;
  std::vector<Seen> seen;
};

// Start-up says "no bookmark file" until tick 11; following begins then.
TEST_F(Follow, LinesAddedToTheFileComeIntoViewUntilAKeyWhichIsDropped) {
  Session s;
  s.press(ext(kScanCtrlEnd));
  look_at(s, 15);
  change_at(s, 20, [this] { append(lines(31, 35)); });
  look_at(s, 30);
  change_at(s, 40, [this] { append("line 36\r\nline 3"); });  // and half a line
  look_at(s, 50);
  change_at(s, 55, [this] { append("7\r\n"); });
  look_at(s, 58);
  s.press('j', 60);
  s.run({"f.txt"});
  // Half a line is a line of its own at the end of the file, and it is read
  // again whole when the rest of it comes.
  EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(7), "following"},
                                     {lines_from(12), "following"},
                                     {{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                       34, 35, 36, 3},  // "line 3", the half that came
                                      "following"},
                                     {lines_from(14), "following"}}));
  EXPECT_EQ(s.device().keys_left(), 0u);
  EXPECT_EQ(viewer.line_no, 37);  // the j stopped following and did nothing else
  EXPECT_EQ(s.shown_line_numbers(), lines_from(14));
  EXPECT_EQ(s.note(), "");
  EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(lines(1, 37).size()));
  EXPECT_EQ(bookmark(':', 'c'), 37);  // End goes to the new end
  EXPECT_EQ(bookmark('<', 'c'), 24);  // and '-' back to where following began
}

TEST_F(Follow, AFileCutShortIsFollowedFromItsNewEnd) {
  Session s;
  s.press(ext(kScanCtrlEnd));
  change_at(s, 20, [this] { replace(lines(1, 10)); });
  look_at(s, 30);
  change_at(s, 40, [this] { append(lines(11, 40)); });
  look_at(s, 50);
  s.press('q', 60);
  s.run({"f.txt"});
  EXPECT_FALSE(s.ended());  // the q only stopped following
  EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(1, 10), "truncated"}, {lines_from(17), "following"}}));
  EXPECT_EQ(viewer.line_no, 40);
}

// A change of size while following lays the view out again at once (the top
// line kept, filled from above near the end) and following goes on at the
// new size: the lines that come after end the screen there.
TEST_F(Follow, AChangeOfSizeWhileFollowingGoesOnAtTheNewSize) {
  struct Case {
    const char* name;
    int rows, columns;
    std::vector<int> laid_out;  // the text rows just after the change
  } cases[] = {
      {"smaller", 15, 60, lines_from(7, 14, 14)},
      {"larger", 40, 100, lines_from(1, 30, 39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    replace(lines(1, 30));
    Session s;
    s.press(ext(kScanCtrlEnd));
    s.device().add_resize(c.rows, c.columns, 20);
    look_at(s, 25);
    change_at(s, 30, [this] { append(lines(31, 60)); });
    look_at(s, 40);
    s.press('j', 50);
    s.run({"f.txt"});
    ASSERT_EQ(s.rows(), c.rows);
    ASSERT_EQ(s.columns(), c.columns);
    EXPECT_EQ(seen, (std::vector<Seen>{{c.laid_out, "following"}, {lines_from(60 - (c.rows - 1) + 1, c.rows - 1, c.rows - 1), "following"}}));
    EXPECT_EQ(viewer.line_no, 60);
  }
}

// Nothing changes for ten seconds: the size is looked at a few times a second at most.
TEST_F(Follow, AFileThatDoesNotChangeIsLookedAtAFewTimesASecond) {
  Session s;
  s.press(ext(kScanCtrlEnd));
  s.press('j', 11 + 182);
  s.run({"f.txt"});
  EXPECT_EQ(viewer.line_no, 30);
  EXPECT_LE(s.device().timed_waits, 11 + 10 * 4);
}

// Ctrl+Z reaches no command: it stops the program (here it only counts), and
// the view, the prompt or the window goes on as it was.
TEST(Suspend, CtrlZStopsTheProgramWhereverAKeyIsRead) {
  ScratchDir dir;
  const std::string path = dir.write("f.txt", lines(1, 100));
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::int64_t line_no;
  } cases[] = {
      {"between commands", {{kCtrlZ, 0}, {'j', 0}}, 25},
      {"at the goto prompt", {{'g', 0}, {kCtrlZ, 0}, {'5', 0}, {'0', 0}, {kKeyEnter, 0}}, 50},
      {"in the bookmark list", {{'t', 0}, {kCtrlZ, 0}, {'x', 0}, {'j', 0}}, 25},
      {"at the help screen", {{'?', 0}, {kCtrlZ, 0}, {'x', 0}, {' ', 0}}, 47},
      {"during a continuous scroll, which goes on", {{ctrl('j'), 0}}, 24 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    for (const Key& key : c.keys) s.press(key);
    if (c.keys.size() == 1) s.press(kCtrlZ, 11 + 2).press('q', 11 + 5);  // stopped by the q
    s.run({"f.txt"});
    EXPECT_EQ(s.device().suspends, 1);
    EXPECT_EQ(viewer.line_no, c.line_no);
    EXPECT_FALSE(s.ended());
  }
}

}  // namespace
