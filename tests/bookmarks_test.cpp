// The bookmark slots: setting a bookmark at the prompt, going to it, and the
// landmarks kept in the same table.
#include <gtest/gtest.h>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

class Bookmarks : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(100)); }
  // Starts kel on the file, pages forward `pages` times and stops at the next key.
  void start(Session& s, int pages) {
    for (int i = 0; i < pages; ++i) s.press(' ');
    s.run({"f.txt"});
  }
  ScratchDir dir;
};

TEST_F(Bookmarks, SettingABookmarkKeepsTheViewAndCountsTheChange) {
  Session s;
  start(s, 1);
  std::string row1 = s.row(1), row23 = s.row(23);
  s.device().add_text("3");
  set_bookmark();
  EXPECT_EQ(bookmark('3', 'c'), 47);
  EXPECT_EQ(bookmark('3', 'b'), viewer.file_pos);
  EXPECT_EQ(viewer.bookmarks_changed, 1);
  EXPECT_EQ(viewer.status_note, '3');
  EXPECT_EQ(viewer.line_no, 47);
  EXPECT_EQ(s.row(1), row1);
  EXPECT_EQ(s.row(23), row23);  // the prompt line is gone again
  EXPECT_EQ(s.trimmed(25), "");

  viewer.status_note = 1;
  s.device().add_text(" ");  // page forward, then set 3 again
  s.resume();
  s.device().add_text("3");
  set_bookmark();
  EXPECT_EQ(bookmark('3', 'c'), 70);
  EXPECT_EQ(viewer.bookmarks_changed, 2);
}

TEST_F(Bookmarks, OtherKeysCancelThePrompt) {
  for (Key key : {Key{'x', 0}, Key{kKeyEsc, 0}, ext(kScanDown)}) {
    Session s;
    start(s, 1);
    s.device().add_key(key);
    s.device().add_key({'j', 0});
    set_bookmark();
    for (char digit = '0'; digit <= '9'; ++digit) EXPECT_EQ(bookmark(digit, 'c'), 0);
    EXPECT_EQ(viewer.bookmarks_changed, 0);
    EXPECT_EQ(read_key(), 'j');  // an arrow's scan code was not left behind
  }
}

TEST_F(Bookmarks, GoingToABookmarkShowsTheSameLinesAgain) {
  Session s;
  start(s, 2);
  s.device().add_text("7");
  set_bookmark();
  const std::string top = s.row(1), bottom = s.row(24);
  s.device().add_key(ext(kScanHome));
  s.device().add_text("7");
  s.resume();
  EXPECT_EQ(s.row(1), top);
  EXPECT_EQ(s.row(24), bottom);
  EXPECT_EQ(viewer.line_no, 70);
  EXPECT_EQ(s.row(25).substr(59, 11), "bookmark: 7");
}

TEST_F(Bookmarks, ASlotWithLineZeroIsEmptyWhateverItsOffset) {
  Session s;
  start(s, 1);
  viewer.bookmark_table[5] = {0, 300};
  bookmark('5', 'g');
  EXPECT_EQ(viewer.status_note, 0);  // "null bkmark"
  EXPECT_EQ(viewer.line_no, 47);
}

}  // namespace
