// A file that becomes shorter while it is viewed is seen as it is now at the
// next screen: the view past the new end goes to that end, the status line
// counts the lines there are, and Home, End and the bookmarks lead only to
// places the file still has.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

void cut_to(const std::string& path, int lines) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << (lines > 0 ? numbered_lines(lines) : "");
}

// The line number the status line shows.
std::string status_line_no(const Session& s) {
  const std::string row = s.row(25);
  const std::size_t at = row.find(" line ");
  if (at == std::string::npos) return "";
  return row.substr(at + 6, row.find(' ', at + 6) - at - 6);
}

TEST(ShrunkFile, TheNextScreenShowsTheFileAsItIsNow) {
  const struct {
    const char* what;
    int cut_to;             // lines left
    std::vector<int> shown; // the line numbers on the screen then
    const char* line_no;    // on the status line
    const char* note;
  } cases[] = {
      {"emptied", 0, lines_from(1, 0), "0", "truncated"},
      {"cut short", 100, lines_from(77), "100", "truncated"},
      {"cut short to fewer lines than a screen", 10, lines_from(1, 10), "10", "truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.write("f.txt", numbered_lines(2000));
    Session s;
    s.press(ext(kScanEnd));
    s.run({"f.txt"});
    ASSERT_EQ(status_line_no(s), "2000");
    cut_to(path, c.cut_to);
    s.resume();
    EXPECT_EQ(s.shown_line_numbers(), c.shown);
    EXPECT_EQ(status_line_no(s), c.line_no);
    EXPECT_EQ(s.note(), c.note);
    // Home and End lead to the file as it is.
    s.press(ext(kScanHome)).resume();
    EXPECT_EQ(status_line_no(s), c.cut_to == 0 ? "0" : std::to_string(std::min(c.cut_to, 24)));
    s.press(ext(kScanEnd)).resume();
    EXPECT_EQ(status_line_no(s), c.line_no);
  }
}

TEST(ShrunkFile, BookmarksPastTheNewEndAreEmptiedAndTheOthersKept) {
  ScratchDir dir;
  const std::string path = dir.write("f.txt", numbered_lines(2000));
  Session s;
  s.run({"f.txt"});
  viewer.bookmark_table[1] = {50, static_cast<std::int64_t>(numbered_lines(50).size())};
  viewer.bookmark_table[2] = {500, static_cast<std::int64_t>(numbered_lines(500).size())};
  s.press(ext(kScanEnd)).resume();
  cut_to(path, 100);
  s.resume();
  EXPECT_EQ(bookmark('1', 'c'), 50);
  EXPECT_EQ(bookmark('2', 'c'), 0);
  EXPECT_EQ(bookmark('<', 'c'), 24) << "the way back is still in the file";
  s.press('2').resume();
  EXPECT_EQ(status_line_no(s), "100");
  EXPECT_EQ(s.note(), "null bkmark");
}

// A view that still lies inside the file stays where it is.
TEST(ShrunkFile, AViewInsideTheFileStays) {
  ScratchDir dir;
  const std::string path = dir.write("f.txt", numbered_lines(2000));
  Session s;
  s.press(' ');
  s.run({"f.txt"});
  cut_to(path, 100);
  s.resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  EXPECT_EQ(status_line_no(s), "47");
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(status_line_no(s), "100");
}

}  // namespace
