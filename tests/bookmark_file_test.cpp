// The bookmark file beside the viewed file: its exact bytes, saving, loading
// at start-up, rejecting a file made for another size, clearing; the save
// question at quit; and the bookmark window over the text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "bookmarks/bookmarks.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

// numbered_lines(100): lines 1..9 take 8 bytes, 10..99 take 9, line 100 takes 10.
constexpr std::int64_t kFileSize = 9 * 8 + 90 * 9 + 10;
constexpr std::int64_t kAfterLine47 = 9 * 8 + 38 * 9;
constexpr std::int64_t kAfterLine70 = 9 * 8 + 61 * 9;

std::string record(std::int64_t value) {
  std::string text = std::to_string(value);
  return text + std::string(20 - text.size(), ' ') + "\r\n";
}

// The file for slots '0'..':' given as (line, offset) pairs and a size.
std::string bookmark_file(const std::vector<std::pair<std::int64_t, std::int64_t>>& slots,
                          std::int64_t size) {
  std::string text;
  for (int k = 0; k < 11; ++k) {
    auto [line, offset] = k < static_cast<int>(slots.size()) ? slots[k] : std::pair<std::int64_t, std::int64_t>{0, 0};
    text += record(line) + record(offset);
  }
  return text + record(size);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& name) { return std::filesystem::exists(std::filesystem::symlink_status(name)); }

// The names in the scratch folder.
std::set<std::string> names_in(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}

class BookmarkFile : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(100)); }
  ScratchDir dir;
};

TEST(BookmarkFileName, CutsTheLastComponentAtItsFirstInnerDot) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"readme.txt", "readme.kbm"},       {"notes.old.txt", "notes.kbm"},
      {"makefile", "makefile.kbm"},       {".bashrc", ".bashrc.kbm"},
      {"dir.v2/a.txt", "dir.v2/a.kbm"},   {"dir.v2/makefile", "dir.v2/makefile.kbm"},
      {"../a.txt", "../a.kbm"},           {"./x.tar.gz", "./x.kbm"},
      {"/etc/.profile.d", "/etc/.profile.kbm"},
  };
  for (const Case& c : cases) EXPECT_EQ(bookmark_file_name(c.path), c.name) << c.path;
}

TEST_F(BookmarkFile, SavingWritesTheTwentyThreeRecords) {
  Session s;
  s.press(ext(kScanEnd)).press(ext(kScanHome));       // the end slot: line 100
  s.press(' ').press('m').press('3');                  // bookmark 3 at line 47
  s.press(' ').press('m').press('0');                  // bookmark 0 at line 70
  s.press('s').press('y');
  s.run({"f.txt"});
  EXPECT_EQ(viewer.bookmarks_changed, 0);
  const std::string expected = bookmark_file(
      {{70, kAfterLine70}, {0, 0}, {0, 0}, {47, kAfterLine47}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
       {0, 0}, {0, 0}, {100, kFileSize}},
      kFileSize);
  EXPECT_EQ(read_file("f.kbm"), expected);

  // A second save puts a whole new file of 506 bytes in the old one's place
  // and leaves nothing else behind.
  s.press('k').press('m').press('3').press('s').press('y').resume();  // bookmark 3 at line 69
  struct stat after {};
  stat("f.kbm", &after);
  EXPECT_EQ(after.st_size, 506);
  EXPECT_EQ(read_file("f.kbm").substr(6 * 22, 44), record(69) + record(9 * 8 + 60 * 9));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"f.kbm", "f.txt"}));
}

TEST_F(BookmarkFile, StartUpLoadsTheFileAndGoesToBookmarkZero) {
  dir.write("f.kbm", bookmark_file({{70, kAfterLine70}, {1, 8}, {0, 0}, {47, kAfterLine47}}, kFileSize));
  Session s;
  s.run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(47));
  EXPECT_EQ(s.note(), "bookmark: 0");
  EXPECT_EQ(bookmark('3', 'c'), 47);
  EXPECT_EQ(bookmark('3', 'b'), kAfterLine47);
  EXPECT_EQ(bookmark('1', 'c'), 0);  // a line of exactly 1 reads as empty
  EXPECT_EQ(bookmark(';', 'c'), 24);
  EXPECT_EQ(viewer.bookmarks_changed, 0);
  EXPECT_TRUE(exists("f.kbm"));

  // A reload reads what was saved since, and slots that point outside the
  // file are read as empty.
  dir.write("f.kbm", bookmark_file({{50, kFileSize + 1}, {-3, 8}, {5, -1}, {100, kFileSize}}, kFileSize));
  s.press('r').resume();
  for (char key : {'0', '1', '2'}) EXPECT_EQ(bookmark(key, 'c'), 0) << key;
  EXPECT_EQ(bookmark('3', 'c'), 100);

  // Loading again by hand does not move the view.
  s.press('3').press('r').resume();
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(77));
}

// A file that fails its checks leaves the bookmarks empty; it is deleted only
// when it is exactly what kel writes, with only its size record wrong.
TEST_F(BookmarkFile, AFileThatDoesNotFitIsDeletedOnlyWhenKelWroteIt) {
  const std::string good = bookmark_file({{47, kAfterLine47}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                          {100, kFileSize}}, kFileSize);
  const std::string larger = bookmark_file({{47, kAfterLine47}}, kFileSize + 1);
  const char* const kRejected = " checksum failed; bookmarks unnacceptable";
  const char* const kForeign = " not a bookmark file; left as it is";
  struct Case {
    const char* what;
    std::string content;
    bool deleted;
    const char* message;
  } cases[] = {
      {"saved for a larger file", larger, true, kRejected},
      {"saved for a larger file, more after it", larger + "notes\r\n", false, kRejected},
      {"empty", "", false, kForeign},
      {"cut short", good.substr(0, 100), false, kForeign},
      {"without its last record", good.substr(0, 484), false, kForeign},
      {"text", std::string(2000, 'x'), false, kForeign},
      {"someone's notes", "buy milk\r\ncall Bob\r\n" + std::string(600, '.'), false, kForeign},
      {"binary", std::string("\0\xFF\r\n\x1A 99 \0", 11) + std::string(600, '\0'), false, kForeign},
      {"one long line", std::string(506, '9'), false, kForeign},
      {"a record without digits", "-" + std::string(19, ' ') + "\r\n" + good.substr(22), false, kForeign},
      {"a record with a letter", "47x" + std::string(17, ' ') + "\r\n" + good.substr(22), false, kForeign},
      {"bare line feeds", std::string(23, '\n') + std::string(483, ' '), false, kForeign},
  };
  for (const Case& c : cases) {
    dir.write("f.kbm", c.content);
    Session s;
    s.run({"f.txt"});
    EXPECT_EQ(exists("f.kbm"), !c.deleted) << c.what;
    if (!c.deleted) {
      EXPECT_EQ(read_file("f.kbm"), c.content) << c.what;
    }
    EXPECT_TRUE(s.status_row_showed(c.message)) << c.what;
    for (char key = '0'; key <= ':'; ++key) EXPECT_EQ(bookmark(key, 'c'), 0) << c.what << key;
    EXPECT_EQ(viewer.bookmarks_changed, 0) << c.what;
    EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(1)) << c.what;
  }
}

TEST_F(BookmarkFile, AFileWithMoreAfterItsRecordsIsAcceptedAndSavedBackToSize) {
  dir.write("f.kbm", bookmark_file({{47, kAfterLine47}}, kFileSize) + "trailing junk\r\n");
  Session s;
  s.press('m').press('5').press('s').press('y').run({"f.txt"});
  EXPECT_EQ(read_file("f.kbm"), bookmark_file({{47, kAfterLine47}, {}, {}, {}, {}, {47, kAfterLine47}}, kFileSize));
}

TEST_F(BookmarkFile, ClearingEmptiesTheSavedSlotsAfterAsking) {
  Session s;
  s.press(ext(kScanEnd)).press('m').press('2').press('c').press('n');
  s.run({"f.txt"});
  EXPECT_EQ(bookmark('2', 'c'), 100);
  EXPECT_EQ(viewer.bookmarks_changed, 1);
  s.press('c').press('Y').resume();
  for (char key = '0'; key <= ':'; ++key) EXPECT_EQ(bookmark(key, 'c'), 0) << key;
  EXPECT_EQ(bookmark(';', 'c'), 24);  // the top of the file is no user bookmark
  EXPECT_EQ(viewer.bookmarks_changed, 2);
  EXPECT_EQ(viewer.line_no, 100);
  EXPECT_EQ(viewer.file_pos, kFileSize);
}

TEST_F(BookmarkFile, QuitAsksToSaveChangedBookmarks) {
  {
    Session s;
    s.press('q').run({"f.txt"});
    EXPECT_TRUE(s.ended());  // nothing changed: no question
  }
  Session s;
  s.press('m').press('1').press('q').run({"f.txt"});
  EXPECT_EQ(s.row(23).substr(4, 43), " do you wish to save your bookmarks? [y/n] ");
  s.press(kKeyEsc).resume();
  EXPECT_FALSE(s.ended());
  EXPECT_EQ(viewer.bookmarks_changed, 1);
  s.press('q').press('n').resume();
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 0);
  EXPECT_FALSE(exists("f.kbm"));

  Session yes;
  yes.press('m').press('1').press('q').press('y').run({"f.txt"});
  EXPECT_TRUE(yes.ended());
  EXPECT_EQ(read_file("f.kbm"), bookmark_file({{}, {24, 9 * 8 + 15 * 9}}, kFileSize));
}

TEST_F(BookmarkFile, FailuresAreSaidOnTheStatusRowAndLoseNothing) {
  std::filesystem::create_directory("f.kbm");  // neither read nor replaced
  Session s;
  s.press('m').press('4').press('r').run({"f.txt"});
  EXPECT_EQ(viewer.bookmarks_changed, 1);  // a load that finds no file changes nothing
  EXPECT_EQ(bookmark('4', 'c'), 24);
  s.device().add_text("y");
  EXPECT_EQ(save_bookmarks("f.txt"), 1);
  EXPECT_EQ(s.row(25).substr(0, 22), "kbm: not a plain file ");
  EXPECT_TRUE(std::filesystem::is_empty("f.kbm"));
  EXPECT_EQ(viewer.bookmarks_changed, 1);
  s.press('q').press('y').resume();
  EXPECT_TRUE(s.ended());  // the quit goes on
}

TEST_F(BookmarkFile, SavingBookmarksIsSaidUntilAKeyWhichActs) {
  // Start-up says "no bookmark file" up to tick 11; saving is said for 11 ticks.
  for (std::int64_t key_tick : {std::int64_t{-1}, std::int64_t{14}}) {
    Session s;
    s.press('s').press('y');
    if (key_tick >= 0) s.press('j', key_tick);
    s.run({"f.txt"});
    EXPECT_EQ(s.device().now, key_tick >= 0 ? key_tick : 22);
    EXPECT_EQ(viewer.line_no, key_tick >= 0 ? 25 : 24);
    EXPECT_EQ(read_file("f.kbm").size(), 506u);
  }
}

TEST_F(BookmarkFile, AViewedFileIsNeverItsOwnBookmarkFile) {
  const std::string text = kel_test::numbered_lines(30);
  dir.write("notes.kbm", text);
  dir.write("data.txt", text);
  std::filesystem::create_symlink("data.txt", "data.kbm");
  for (const char* viewed : {"notes.kbm", "data.txt"}) {
    Session s;
    s.press('m').press('1').press('s').press('y').press('q').press('y').run({viewed});
    EXPECT_EQ(s.status(), 0) << viewed;
    EXPECT_EQ(read_file(viewed), text) << viewed;  // not loaded, rejected or saved over
  }
}

// Saving never writes through a link at the bookmark file's name: the link
// is replaced by the bookmark file, and what it led to stays as it was.
TEST_F(BookmarkFile, ASaveReplacesALinkAtTheNameAndNeverFollowsIt) {
  const std::string other_text = "someone else's file\r\n";
  struct Case {
    const char* what;
    const char* target;  // where the link at f.kbm leads
  } cases[] = {
      {"a link to another file", "other.txt"},
      {"a dangling link", "nowhere.txt"},
      {"a link into another folder", "sub/other.txt"},
  };
  for (const Case& c : cases) {
    ScratchDir here;
    here.write("f.txt", kel_test::numbered_lines(100));
    here.write("other.txt", other_text);
    here.write("sub/other.txt", other_text);
    std::filesystem::create_symlink(c.target, "f.kbm");
    Session s;
    s.press('m').press('3').press('s').press('y').run({"f.txt"});
    EXPECT_TRUE(s.status_row_showed("saving bookmarks")) << c.what;
    EXPECT_FALSE(std::filesystem::is_symlink("f.kbm")) << c.what;
    EXPECT_EQ(read_file("f.kbm"), bookmark_file({{}, {}, {}, {24, 9 * 8 + 15 * 9}}, kFileSize)) << c.what;
    EXPECT_EQ(read_file("other.txt"), other_text) << c.what;
    EXPECT_EQ(read_file("sub/other.txt"), other_text) << c.what;
    EXPECT_FALSE(exists("nowhere.txt")) << c.what;
    EXPECT_EQ(names_in(here).size(), 4u) << c.what;  // f.txt, f.kbm, other.txt, sub: no temporary file left
  }
}

// A new bookmark file has the mode of the one it replaces, or 0644 less the umask.
TEST_F(BookmarkFile, ANewFileKeepsTheOldOnesModeOrFollowsTheUmask) {
  dir.write("f.kbm", bookmark_file({}, kFileSize));
  chmod("f.kbm", 0600);
  Session s;
  s.press('m').press('3').press('s').press('y').run({"f.txt"});
  struct stat st {};
  ASSERT_EQ(stat("f.kbm", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::remove("f.kbm");
  const mode_t old_mask = umask(027);
  Session fresh;
  fresh.press('m').press('3').press('s').press('y').run({"f.txt"});
  umask(old_mask);
  ASSERT_EQ(stat("f.kbm", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A file someone keeps under the bookmark file's name is neither read as
// bookmarks nor replaced by a save.
TEST_F(BookmarkFile, SomeonesNotesUnderTheNameAreNeverSavedOver) {
  const std::string notes = "things to do\r\n- water the plants\r\n- call the plumber\r\n";
  dir.write("notes.txt", kel_test::numbered_lines(100));
  dir.write("notes.kbm", notes);
  Session s;
  s.press('m').press('3').press('q').press('y').run({"notes.txt"});
  EXPECT_TRUE(s.ended());
  EXPECT_TRUE(s.status_row_showed(" not a bookmark file; left as it is"));
  EXPECT_TRUE(s.status_row_showed("not a bookmark file  "));
  EXPECT_FALSE(s.status_row_showed("saving bookmarks"));
  EXPECT_EQ(read_file("notes.kbm"), notes);
}

// On a full disk a save says that it failed, keeps the changes counted, and
// leaves the old bookmark file whole.
TEST(BookmarkFileOnAFullDisk, AFailedSaveLeavesTheOldFileAsItWas) {
  ScratchDir dir;
  const std::string old_file = bookmark_file({{47, kAfterLine47}}, kFileSize);
  kel_test::FullDisk disk(dir.path() / "disk", [&] {
    dir.write("disk/f.txt", kel_test::numbered_lines(100));
    dir.write("disk/f.kbm", old_file);
  });
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  Session s;
  s.press('m').press('3').press('s').press('y').run({"disk/f.txt"});
  EXPECT_TRUE(s.status_row_showed("file i/o debacle"));
  EXPECT_FALSE(s.status_row_showed("saving bookmarks"));
  EXPECT_EQ(viewer.bookmarks_changed, 1);
  EXPECT_EQ(read_file("disk/f.kbm"), old_file);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "disk")) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"f.kbm", "f.txt", "filler"}));
}

// A file that grows (a log) keeps its bookmarks: the save records the size
// at that moment, and a file saved for a smaller size still loads, all but
// its end-of-file slot, which no longer marks the end.
TEST_F(BookmarkFile, AFileThatGrowsKeepsItsBookmarks) {
  const std::string grown = kel_test::numbered_lines(150);
  {
    Session s;
    s.press(ext(kScanEnd)).press(ext(kScanHome)).press(' ').press('m').press('3').run({"f.txt"});
    dir.write("f.txt", grown);  // lines are added while it is viewed
    s.press('s').press('y').resume();
    EXPECT_EQ(read_file("f.kbm").substr(22 * 22), record(static_cast<std::int64_t>(grown.size())));
  }
  dir.write("f.txt", kel_test::numbered_lines(100));
  dir.write("f.kbm", bookmark_file({{}, {}, {}, {47, kAfterLine47}, {}, {}, {}, {}, {}, {}, {100, kFileSize}}, kFileSize));
  dir.write("f.txt", grown);
  Session s;
  s.press('3').run({"f.txt"});
  EXPECT_TRUE(exists("f.kbm"));
  EXPECT_FALSE(s.status_row_showed("checksum failed"));
  EXPECT_EQ(bookmark('3', 'c'), 47);
  EXPECT_EQ(bookmark(':', 'c'), 0);
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(24));
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 150);
}

class BookmarkWindow : public BookmarkFile {};

TEST_F(BookmarkWindow, TheListShowsTheLinesAndADigitGoesThere) {
  Session s;
  s.press(' ').press('m').press('3').press(' ').press('m').press('8').press('t');
  s.run({"f.txt"});
  EXPECT_EQ(s.row(3).substr(39, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");
  EXPECT_EQ(s.row(4).substr(39, 26), "\xB3  bookmarks (line #):   \xB3");
  EXPECT_EQ(s.row(5).substr(40, 24), std::string(24, '\xC4'));
  // Each entry is " k: ", the line in five columns, a blank; the second starts at x + 12.
  EXPECT_EQ(s.row(6).substr(40, 22), " 0: 0     " " " " 5: 0     " " ");
  EXPECT_EQ(s.row(9).substr(40, 22), " 3: 47    " " " " 8: 70    " " ");
  EXPECT_EQ(s.row(11).substr(40, 24), std::string(24, '\xC4'));
  EXPECT_EQ(s.row(12).substr(41, 22), " any key to continue. ");
  EXPECT_EQ(s.row(13).substr(39, 26), "\xC0" + std::string(24, '\xC4') + "\xD9");
  EXPECT_EQ(s.attr(42, 4), kDarkGrey + (kLightGrey << 4));
  EXPECT_EQ(s.attr(42, 9), kDarkGrey);   // " 3: "
  EXPECT_EQ(s.attr(45, 9), kLightGrey);  // "47"
  EXPECT_EQ(screen().cursor_x, 63);
  EXPECT_EQ(screen().cursor_y, 12);

  s.press('3').resume();
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(24));
  EXPECT_EQ(s.note(), "bookmark: 3");
}

TEST_F(BookmarkWindow, OtherKeysCloseItAndLeaveTheTextAsItWas) {
  for (Key key : {Key{'7', 0}, ext(kScanDown), Key{kKeyEsc, 0}}) {
    Session s;
    s.press(' ').run({"f.txt"});
    std::vector<std::string> rows;
    for (int r = 1; r <= 24; ++r) rows.push_back(s.row(r));
    s.press('t').press(key).resume();
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.row(r), rows[r - 1]) << r;
    EXPECT_EQ(viewer.line_no, 47);
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(s.note(), key.code == '7' ? "null bkmark" : "");
  }
}

TEST_F(BookmarkWindow, ThePickFormAsksForTheNumberBelowTheBox) {
  Session s;
  s.press('m').run({"f.txt"});
  EXPECT_EQ(s.row(7).substr(26, 26), "\xDA" + std::string(24, '\xC4') + "\xBF");
  EXPECT_EQ(s.row(16).substr(28, 22), " choose number below: ");
  EXPECT_EQ(s.attr(29, 16), kBlack + (kLightGrey << 4));
  EXPECT_EQ(s.row(17).substr(26, 1), "\xC0");
  EXPECT_EQ(s.row(23).substr(4, 40), " enter a bookmark number (0 through 9): ");
}

}  // namespace
