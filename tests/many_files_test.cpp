// Many files in one run: start-up only looks at the names, a file is opened
// when it is shown and only the few viewed last stay open, so that more
// names than the process may have open descriptors all work; a file that
// cannot be opened when it is reached is said then and left out.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "session.h"

using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;

namespace {

// The start of the status line: the name field.
std::string name_field(const Session& s, std::size_t width) { return s.row(25).substr(0, width); }

Session& go(Session& s, char second) { return s.press(':').press(second); }

// The process's limit of open descriptors lowered for the life of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t most) {
    getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = most;
    lowered_ = setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &old_); }
  bool lowered() const { return lowered_; }

 private:
  rlimit old_{};
  bool lowered_ = false;
};

TEST(ManyFiles, MoreNamesThanOpenDescriptorsAreAllViewedInTurn) {
  constexpr int kNames = 1100;
  ScratchDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= kNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    names.push_back(name);
    dir.write(name, i == 1 ? numbered_lines(100) : "file " + std::to_string(i) + "\r\n");
  }
  DescriptorLimit limit(1024);
  ASSERT_TRUE(limit.lowered());
  Session s;
  s.press(' ');  // the first file a page on, to come back to
  for (int i = 1; i < kNames; ++i) go(s, 'n');
  s.run(names);
  ASSERT_FALSE(s.ended()) << s.device().error_output;
  EXPECT_EQ(name_field(s, 24), "./f1100.txt (1100/1100) ");
  EXPECT_EQ(s.trimmed(1), "file 1100");
  // Each file was shown: none was skipped for want of a descriptor.
  EXPECT_FALSE(s.status_row_showed(" f0999.txt: Too many open files"));
  // The first file, closed long ago, is opened again where it was left.
  go(s, 'p').resume();
  EXPECT_EQ(s.trimmed(1), "file 1099");
  s.press(':').press('1').resume();
  EXPECT_EQ(name_field(s, 21), "./f0001.txt (1/1100) ");
  EXPECT_EQ(viewer.line_no, 47);
  EXPECT_EQ(s.trimmed(1), "line 24");
}

TEST(ManyFiles, AFileThatCannotBeOpenedWhenReachedIsSaidThenAndLeftOut) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  dir.write("c.txt", numbered_lines(200));
  dir.write("d.txt", numbered_lines(200));
  Session s;
  s.run({"a.txt", "b.txt", "c.txt", "d.txt"});
  ASSERT_FALSE(s.ended());
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/4) ");
  // Gone, and replaced by a folder, after start-up looked at them.
  std::filesystem::remove("b.txt");
  std::filesystem::remove("c.txt");
  std::filesystem::create_directory("c.txt");
  go(s, 'n').resume();
  EXPECT_TRUE(s.status_row_showed(" sorry; \"b.txt\" exists only in your mind."));
  EXPECT_EQ(viewer.file_name, "a.txt");
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/3) ");
  go(s, 'n').resume();
  EXPECT_TRUE(s.status_row_showed(" c.txt: Is a directory"));
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/2) ");
  go(s, 'n').resume();
  EXPECT_EQ(name_field(s, 14), "./d.txt (2/2) ");
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(1));
}

// A file closed while others were viewed, whose name then came to lead to a
// new file, is shown from the new file's top, not at the old one's place.
TEST(ManyFiles, AFileOpenedAgainAfterItsNameWasGivenToANewFileShowsTheNewOne) {
  constexpr int kNames = 20;
  ScratchDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= kNames; ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    dir.write(names.back(), numbered_lines(i == 1 ? 300 : 10));
  }
  Session s;
  s.press(' ').press(' ');
  for (int i = 1; i < kNames; ++i) go(s, 'n');
  s.run(names);
  ASSERT_FALSE(s.ended());
  std::filesystem::rename("f1.txt", "f1.txt.1");
  dir.write("f1.txt", numbered_lines(5));
  s.press(':').press('1').resume();
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(1, 5));
  EXPECT_EQ(viewer.line_no, 5);
  EXPECT_EQ(s.note(), "rotated");
  EXPECT_EQ(bookmark('<', 'c'), 0);
}

}  // namespace
