// Ctrl+End follows a named file by its name: a log rotated (moved away and a
// new file made at the name) or a file an editor writes anew is followed on
// from the new file's start; a name that goes away is waited for, the file
// open followed meanwhile; a file cut short goes on from its new end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// Lines first..last as numbered_lines writes them.
std::string lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
void append_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// The ways a name comes to lead to a new file with `text`.
void rotate(const std::string& text) {
  std::filesystem::rename("f.txt", "f.txt.1");
  write_file("f.txt", text);
}
void write_anew(const std::string& text) {
  write_file("f.txt.new", text);
  std::filesystem::rename("f.txt.new", "f.txt");
}

class FollowName : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", lines(1, 30)); }

  // What the screen shows at a moment.
  struct Seen {
    std::vector<int> lines;
    std::string note;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& seen, std::ostream* os) {
      *os << "{";
      for (int n : seen.lines) *os << n << " ";
      *os << "\"" << seen.note << "\"}";
    }
  };
  void look_at(Session& s, std::int64_t tick) {
    s.device().add_action([this, &s] { seen.push_back({s.shown_line_numbers(), s.note()}); }, tick);
  }
  void change_at(Session& s, std::int64_t tick, std::function<void()> change) {
    s.device().add_action(std::move(change), tick);
  }

  ScratchDir dir;
  std::vector<Seen> seen;
};

// Start-up says "no bookmark file" until tick 11; following begins then.
TEST_F(FollowName, ANewFileAtTheNameIsFollowedFromItsStart) {
  const struct {
    const char* what;
    void (*replace)(const std::string&);
  } cases[] = {{"rotated", rotate}, {"written anew", write_anew}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir own;
    write_file("f.txt", lines(1, 30));
    seen.clear();
    Session s;
    change_at(s, 5, [] { viewer.bookmark_table[1] = {12, static_cast<std::int64_t>(lines(1, 12).size())}; });
    s.press(ext(kScanCtrlEnd));
    change_at(s, 20, [&c] { c.replace(lines(1, 5)); });
    look_at(s, 30);
    // Lines written to the old file no longer come; those of the new one do.
    change_at(s, 35, [] {
      if (std::filesystem::exists("f.txt.1")) append_file("f.txt.1", lines(31, 40));
    });
    change_at(s, 40, [] { append_file("f.txt", lines(6, 30)); });
    look_at(s, 50);
    s.press('j', 60);
    s.run({"f.txt"});
    ASSERT_FALSE(s.ended());
    EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(1, 5), "rotated"}, {lines_from(7), "following"}}));
    EXPECT_EQ(viewer.line_no, 30);
    EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(lines(1, 30).size()));
    EXPECT_EQ(bookmark('<', 'c'), 0) << "no way back into the old file";
    EXPECT_EQ(bookmark('1', 'c'), 12) << "the name's bookmarks stay";
    EXPECT_EQ(bookmark(':', 'c'), 30);
    // The top is the new file's: its first screen.
    s.press(ext(kScanHome)).resume();
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
    EXPECT_EQ(viewer.line_no, 24);
  }
}

TEST_F(FollowName, AGoneNameIsWaitedForWhileTheOpenFileIsFollowed) {
  Session s;
  s.press(ext(kScanCtrlEnd));
  change_at(s, 20, [] { std::filesystem::rename("f.txt", "f.txt.1"); });
  change_at(s, 25, [] { append_file("f.txt.1", lines(31, 32)); });  // a writer that has not yet let go of it
  look_at(s, 35);
  change_at(s, 40, [] { write_file("f.txt", lines(1, 3)); });
  look_at(s, 50);
  change_at(s, 55, [] { std::filesystem::remove("f.txt"); });
  look_at(s, 60);
  change_at(s, 70, [] { write_file("f.txt", lines(1, 2)); });
  look_at(s, 80);
  s.press('j', 90);
  s.run({"f.txt"});
  ASSERT_FALSE(s.ended());
  EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(9), "following"},
                                     {lines_from(1, 3), "rotated"},
                                     {lines_from(1, 3), "rotated"},
                                     {lines_from(1, 2), "rotated"}}));
  EXPECT_EQ(viewer.line_no, 2);
}

TEST_F(FollowName, AFileCutShortToNothingGoesOnFromItsNewEnd) {
  Session s;
  s.press(ext(kScanCtrlEnd));
  change_at(s, 20, [] { write_file("f.txt", ""); });
  look_at(s, 30);
  change_at(s, 40, [] { append_file("f.txt", lines(1, 2)); });
  look_at(s, 50);
  s.press('j', 60);
  s.run({"f.txt"});
  EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(1, 0), "truncated"}, {lines_from(1, 2), "following"}}));
  EXPECT_EQ(s.row(25).find(" line 2 ") != std::string::npos, true) << s.row(25);
}

}  // namespace
