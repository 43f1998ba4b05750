// Inputs a pager must survive: things that are not files, devices that never
// end, files that change while they are viewed, hostile file names and a file
// past 2 GiB. Each case says what the user sees and how the program ends;
// none may crash, hang without a way out, or change the files it reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr int kStopAfterPolls = 20;  // a key pressed while a scan of a device runs

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Types a Find for `pattern` (the entry emptied first) and presses Enter,
// which comes while the search of the typed text may still run (on a device
// that never ends it runs until a key).
void find(Session& s, const std::string& pattern) {
  s.press('f').press(ext(kScanHome)).press(ext(kScanCtrlEnd)).type(pattern).press_after_polls(kKeyEnter, kStopAfterPolls);
}

// After any command the reading position is one pair.
void expect_one_position(const std::string& what) {
  ASSERT_NE(viewer.view_file, nullptr) << what;
  EXPECT_EQ(viewer.view_file->tell(), viewer.file_pos) << what;
  EXPECT_GE(viewer.line_no, 0) << what;
}

TEST(BadInputs, WhatCannotBeViewedEndsAtStartSayingWhyOnStandardError) {
  ScratchDir dir;
  std::filesystem::create_directory("folder");
  std::filesystem::create_directory("notes.txt");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const kel_test::BoundSocket socket("socket");
  ASSERT_TRUE(socket.bound());
  dir.write("locked", "secret\r\n");
  chmod("locked", 0);
  struct Case {
    const char* name;
    std::string error;
    bool skip = false;
  } cases[] = {
      {"folder", "kel: folder: Is a directory\n"},
      {"pipe", "kel: pipe: not a regular file\n"},  // opening it must not wait for a writer
      {"socket", "kel: socket: not a regular file\n"},
      {"socket/x", " sorry; \"socket/x\" exists only in your mind.\n"},
      {"nowhere", " sorry; \"nowhere\" exists only in your mind.\n"},
      {"notes", "kel: notes.txt: Is a directory\n"},  // found by the extension search
      // Permission bits do not bind root, who can read the file anyway.
      {"locked", "kel: locked: Permission denied\n", access("locked", R_OK) == 0},
  };
  for (const Case& c : cases) {
    if (c.skip) {
      std::printf("skipped: %s is readable by this user (root)\n", c.name);
      continue;
    }
    Session s;
    s.run({c.name});
    EXPECT_TRUE(s.ended()) << c.name;
    EXPECT_EQ(s.status(), 1) << c.name;
    EXPECT_EQ(s.device().error_output, c.error) << c.name;
    EXPECT_EQ(s.device().line_output, "") << c.name;
    EXPECT_FALSE(s.device().screen_mode) << c.name;
  }
}

TEST(BadInputs, DevicesAreViewedAndTheirEndlessScansStopOnAKey) {
  struct Case {
    const char* device;
    std::function<void(Session&)> keys;
    const char* what;
  } cases[] = {
      {"/dev/null", [](Session& s) { s.press(ext(kScanEnd)); }, "End on nothing"},
      {"/dev/null", [](Session& s) { find(s, "x"); }, "Find in nothing"},
      {"/dev/zero", [](Session& s) { s.press(ext(kScanEnd)).press_after_polls('q', kStopAfterPolls); }, "End"},
      {"/dev/zero", [](Session& s) { s.press('g').type("99999999").press(kKeyEnter).press_after_polls('q', kStopAfterPolls); }, "goto"},
      {"/dev/zero", [](Session& s) { find(s, "x"); s.press_after_polls('q', kStopAfterPolls); }, "Find"},
      {"/dev/zero", [](Session& s) { find(s, "?"); s.press_after_polls('q', kStopAfterPolls); }, "Find of any byte"},
      {"/dev/zero", [](Session& s) { s.press(14).press_after_polls('q', kStopAfterPolls); }, "continuous scroll"},
      {"/dev/urandom", [](Session& s) { s.press(ext(kScanEnd)).press_after_polls('q', kStopAfterPolls); }, "End"},
      {"/dev/urandom", [](Session& s) { find(s, "?"); }, "Find"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.device) + ": " + c.what;
    Session s;
    c.keys(s);
    s.run({c.device});
    ASSERT_FALSE(s.ended()) << what << ": the stopping key must not quit";
    expect_one_position(what);
    EXPECT_EQ(s.trimmed(25).substr(0, 2), "/d") << what;
    s.press('q').resume();
    EXPECT_TRUE(s.ended()) << what;
    EXPECT_EQ(s.status(), 0) << what;
  }
  Session empty;
  empty.run({"/dev/null"});
  EXPECT_EQ(empty.row(25).substr(23, 35), " line 0      \xDB -kel- \xDB        0.0% ");
}

// A file of 200 numbered lines that changes after the first screen.
TEST(BadInputs, AFileThatChangesWhileViewedIsReadAsItNowIs) {
  const std::string text = kel_test::numbered_lines(200);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void(Session&)> check;
  } cases[] = {
      {"truncated", [] { std::filesystem::resize_file("f.txt", 100); },
       [&text](Session& s) {
         EXPECT_EQ(s.note(), "end of file");
         EXPECT_EQ(viewer.file_size, 100);  // measured again before each screen
       }},
      {"grown", [&text] { std::ofstream("f.txt", std::ios::app) << kel_test::numbered_lines(250).substr(text.size()); },
       [](Session& s) {
         EXPECT_EQ(s.shown_line_numbers(), lines_from(227));
         EXPECT_EQ(viewer.line_no, 250);
       }},
      {"replaced", [] {
         std::ofstream("new.txt") << "another file\r\n";
         std::filesystem::rename("new.txt", "f.txt");
       },
       [](Session& s) { EXPECT_EQ(s.shown_line_numbers(), lines_from(177)); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("f.txt", text);
    Session s;
    s.press(' ').run({"f.txt"});
    c.change();
    const std::string after_change = read_all("f.txt");
    s.press(ext(kScanEnd)).resume();
    c.check(s);
    expect_one_position(c.what);
    for (Key key : {Key{'k', 0}, Key{'u', 0}, Key{'b', 0}, ext(kScanHome), Key{'j', 0}, Key{'-', 0}})
      s.press(key).resume(), expect_one_position(c.what);
    find(s, "line 1");
    s.press('g').type("150").press(kKeyEnter).press('m').press('1').press('q').press('y').resume();
    EXPECT_TRUE(s.ended()) << c.what;
    EXPECT_EQ(s.status(), 0) << c.what;
    EXPECT_EQ(read_all("f.txt"), after_change) << c.what << ": the viewed file is never written";
  }
}

TEST(BadInputs, HostileFileNamesAreShownAsTextAndNeverRun) {
  const std::string names[] = {
      "a b.txt", "it's \"q\".txt", "$(touch pwned)", "`touch pwned`", "new\nline", "\x1B[31mred\x1B]0;t\a",
  };
  for (const std::string& name : names) {
    ScratchDir dir;
    dir.write(name, "first line\r\nsecond\r\n");
    Session s;
    s.press('m').press('1').press('q').press('y').run({name});
    ASSERT_TRUE(s.ended()) << name;
    EXPECT_EQ(s.status(), 0) << name;
    EXPECT_EQ(s.trimmed(1), "first line") << name;  // the status line stayed on row 25
    std::string shown = "./" + name;
    for (char& c : shown)
      if (c == '\n' || c == '\a') c = '?';
    EXPECT_EQ(viewer.display_name, shown) << name;
    const std::string stem = name.substr(0, name.find('.', 1));
    EXPECT_TRUE(std::filesystem::exists(stem + ".kbm")) << name;
    EXPECT_FALSE(std::filesystem::exists("pwned")) << name;
  }
}

TEST(BadInputs, ImpossibleBookmarksInAFileOfTheRightSizeAreEmpty) {
  ScratchDir dir;
  const std::string text = kel_test::numbered_lines(100);
  dir.write("f.txt", text);
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  // Slots 0..4: a negative offset, one past the end, a negative line, more
  // lines than bytes, and one good bookmark.
  const std::int64_t slots[][2] = {{40, -5}, {40, size + 1}, {-3, 300}, {90, 80}, {47, 9 * 8 + 38 * 9}};
  std::string kbm;
  char record[32];
  for (int k = 0; k < 11; ++k)
    for (int v = 0; v < 2; ++v) {
      std::snprintf(record, sizeof record, "%-20lld\r\n", k < 5 ? static_cast<long long>(slots[k][v]) : 0LL);
      kbm += record;
    }
  std::snprintf(record, sizeof record, "%-20lld\r\n", static_cast<long long>(size));
  dir.write("f.kbm", kbm + record);
  for (char key : {'0', '1', '2', '3'}) {
    Session s;
    s.press(key).run({"f.txt"});
    EXPECT_EQ(s.note(), "null bkmark") << key;
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1)) << key;
    expect_one_position(std::string(1, key));
  }
  Session good;
  good.press('4').run({"f.txt"});
  EXPECT_EQ(good.shown_line_numbers(), lines_from(24));
}

// What someone left at the names kel writes (the bookmark file, keltmp.txt):
// a FIFO is never waited on, and nothing that is not a regular file (nor,
// for the bookmark file, a file of kel's) is read as bookmarks, written,
// replaced or deleted. A full session runs and quits as usual.
TEST(BadInputs, WhatLiesAtTheNamesKelWritesIsNeverWaitedOnNorTouched) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    std::function<bool(const char*)> make;  // false: cannot be made here
    const char* note;                       // said when the bookmark file is read
  } cases[] = {
      {"a FIFO", [](const char* name) { return mkfifo(name, 0600) == 0; }, "kbm: not a plain file"},
      {"a folder", [](const char* name) { return std::filesystem::create_directory(name); }, "kbm: not a plain file"},
      {"a device", [root](const char* name) { return root && mknod(name, S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "kbm: not a plain file"},
      {"someone's notes", [](const char* name) {
         std::ofstream(name) << "my notes\n";
         return true;
       }, " not a bookmark file; left as it is"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"f.kbm", "keltmp.txt"}) {
      const bool regular = std::string(c.what) == "someone's notes";
      if (regular && std::string(name) == "keltmp.txt") continue;  // a capture file is appended to
      const std::string what = std::string(c.what) + " at " + name;
      ScratchDir dir;
      dir.write("f.txt", kel_test::numbered_lines(100));
      if (!c.make(name)) {
        std::printf("skipped: %s cannot be made by this user\n", what.c_str());
        continue;
      }
      struct stat before;
      lstat(name, &before);
      const std::string content = S_ISREG(before.st_mode) ? read_all(name) : "";
      Session s;
      s.press('w').press(' ').press('m').press('1').press('s').press('y').press('r').press('q').press('y');
      s.run({"f.txt"});
      EXPECT_TRUE(s.ended()) << what;
      EXPECT_EQ(s.status(), 0) << what;
      if (std::string(name) == "f.kbm") {
        EXPECT_TRUE(s.status_row_showed(c.note)) << what;
      }
      struct stat after;
      ASSERT_EQ(lstat(name, &after), 0) << what;
      EXPECT_EQ(after.st_ino, before.st_ino) << what;
      EXPECT_EQ(after.st_mode, before.st_mode) << what;
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(read_all(name), content) << what;
      }
    }
  }
}

// A sparse file of 3 GiB: numbered lines at its start, in a group past 2^31
// bytes and at its end, with runs of NUL bytes between the groups.
TEST(BadInputs, AFilePastTwoGibibytesCountsItsLinesAndPositions) {
  constexpr std::int64_t kSize = std::int64_t{3} << 30;
  constexpr std::int64_t kMiddle = (std::int64_t{1} << 31) + 1000;
  ScratchDir dir;
  std::string middle = "\n", tail = "\n" + kel_test::numbered_lines(30);
  for (int i = 1; i <= 40; ++i) middle += "mid " + std::to_string(i) + "\r\n";
  const std::string head = kel_test::numbered_lines(30);
  const int fd = ::open("big.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  auto put = [fd](const std::string& text, std::int64_t at) {
    return pwrite(fd, text.data(), text.size(), at) == static_cast<ssize_t>(text.size());
  };
  const bool made = ftruncate(fd, kSize) == 0 && put(head, 0) && put(middle, kMiddle) &&
                    put(tail, kSize - static_cast<std::int64_t>(tail.size()));
  struct stat st;
  fstat(fd, &st);
  ::close(fd);
  struct statvfs fs;
  const bool sparse = static_cast<std::int64_t>(st.st_blocks) * 512 < kSize / 2;
  const bool room = statvfs(".", &fs) == 0 &&
                    static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize) > kSize;
  if (!made || (!sparse && !room)) GTEST_SKIP() << "no room for a file of 3 GiB here (the disk is short or has no sparse files)";

  // Lines 1..30, the NUL run as line 31, mid 1..40 as lines 32..71, the next
  // NUL run as line 72, and the tail's lines as 73..102.
  Session s;
  s.press('g').type("66").press(kKeyEnter).run({"big.txt"});
  EXPECT_EQ(viewer.line_no, 66);
  EXPECT_EQ(viewer.file_pos, kMiddle + 1 + 9 * 7 + 26 * 8);
  EXPECT_EQ(s.trimmed(24), "mid 35");
  EXPECT_EQ(s.row(25).substr(23, 35), " line 66     \xDB -kel- \xDB       66.7% ");

  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 102);
  EXPECT_EQ(viewer.file_pos, kSize);
  EXPECT_EQ(s.trimmed(24), "line 30");
  EXPECT_EQ(s.row(25).substr(23, 35), " line 102    \xDB -kel- \xDB      100.0% ");

  s.press('g').type("99").press(kKeyEnter).resume();  // back, inside the last group
  EXPECT_EQ(s.trimmed(24), "line 27");
  EXPECT_EQ(viewer.file_pos, kSize - 3 * 9);

  s.press(ext(kScanHome)).resume();
  find(s, "MID 20");
  s.resume();
  EXPECT_EQ(viewer.line_no, 51 + 11);
  EXPECT_EQ(s.trimmed(13), "mid 20");
}

}  // namespace
