// Several files in one run: :n, :p and :1..:9 go among them; each keeps its
// own position, sideways offset, transform, Find text and bookmarks (each in
// its own bookmark file); a name that does not open is skipped; standard
// input is one of the files; quit asks about each file whose bookmarks changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;
using platform::kKeyEnter;
using platform::kKeyEsc;
using platform::kScanEnd;

namespace {

// The start of the status line: the name field.
std::string name_field(const Session& s, std::size_t width) { return s.row(25).substr(0, width); }

// The line number of bookmark `digit` in a bookmark file's text (0: empty or no file).
std::int64_t saved_line(const std::string& kbm, int digit) {
  // Each digit owns 44 characters, two fields of 22, and the line number is the first of them:
  // digit 3 starts at 3 * 2 * 22 = 132, so the text must have at least 154 characters. A shorter
  // text, the empty one included, gives 0 instead of a read past its end.
  const std::size_t at = static_cast<std::size_t>(digit) * 2 * 22;
  if (kbm.size() < at + 22) return 0;
  return std::strtoll(kbm.c_str() + at, nullptr, 10);
}

// Records, in order, the files that the save question names while the screen is shown.
void watch_questions(Session& s, std::vector<std::string>* asked) {
  // The capture copies the hook already installed before the assignment replaces it, so the two
  // are chained. The vector is held by pointer and has to outlive the screens shown while this
  // hook is in place.
  s.device().on_present = [asked, watch = s.device().on_present](const platform::ScreenModel& model) {
    const std::string lead = "save the bookmarks of ";
    for (int row = 1; row <= model.rows; ++row) {
      const std::string text = platform::row_text(row);
      const std::size_t at = text.find(lead);
      if (at == std::string::npos) continue;
      // The name is what stands between the lead and "? [y/n]"; when that ending is not on the
      // row, the rest of the row is taken.
      const std::size_t from = at + lead.size(), end = text.find("? [y/n]", from);
      const std::string name = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
      // A question may be on several screens in a row, so a name equal to the last one recorded is
      // dropped. Two questions in succession about one file would therefore count as one.
      if (asked->empty() || asked->back() != name) asked->push_back(name);
    }
    // An empty std::function throws when it is called, so the earlier hook runs only if there was
    // one.
    if (watch) watch(model);
  };
}

// Scripts ':' and the key that follows it; the keys take effect in the next run() or resume(), so
// callers may chain more keys first.
Session& go(Session& s, char second) { return s.press(':').press(second); }

TEST(SeveralFiles, EachFileKeepsItsPositionOffsetTransformAndFindText) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(300));
  dir.write("c.txt", numbered_lines(100));
  Session s;
  s.run({"a.txt", "b.txt", "c.txt"});
  ASSERT_FALSE(s.ended()) << s.device().line_output;
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/3) ");
  // a: two pages on, shifted, rot-13, a Find.
  s.press(' ').press(' ').press('e').press('f').type("line 150").press(kKeyEnter).press('l').resume();
  // The viewer's state describes whichever file is on the screen, so a's line is copied here,
  // before :n replaces it. It is above 150 because line_no belongs to the last text row, while
  // Find puts its match higher up.
  const std::int64_t a_line = viewer.line_no;
  EXPECT_GT(a_line, 150);
  go(s, 'n').resume();
  EXPECT_EQ(name_field(s, 14), "./b.txt (2/3) ");
  // From here to the Find text, b must start clean: nothing of a's position, offset, transform or
  // search may carry over.
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  EXPECT_EQ(viewer.view.h_offset, 0);
  EXPECT_EQ(viewer.transform, Transform::normal);
  EXPECT_EQ(viewer.search_text, "");
  s.press(' ').resume();
  EXPECT_EQ(viewer.line_no, 47);
  go(s, 'p').resume();
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/3) ");
  EXPECT_EQ(viewer.line_no, a_line);
  EXPECT_EQ(viewer.view.h_offset, 4);
  EXPECT_EQ(viewer.transform, Transform::rot13);
  EXPECT_EQ(viewer.search_text, "line 150");
  go(s, '3').resume();
  EXPECT_EQ(name_field(s, 14), "./c.txt (3/3) ");
  EXPECT_EQ(viewer.line_no, 24);
  go(s, '2').resume();
  EXPECT_EQ(viewer.line_no, 47);
  EXPECT_EQ(viewer.file_name, "b.txt");
}

TEST(SeveralFiles, TheSecondKeyChoosesAndAnyOtherCancels) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<int> keys;  // after ':'
    const char* file;       // the viewed file after them
    const char* said;       // on the status row meanwhile, or ""
  } cases[] = {
      {"q after ':' does not quit", {"a.txt", "b.txt"}, {'q'}, "a.txt", ""},
      {"j after ':' does not move", {"a.txt", "b.txt"}, {'j'}, "a.txt", ""},
      {"upper case N", {"a.txt", "b.txt"}, {'N'}, "b.txt", ""},
      {"no previous file", {"a.txt", "b.txt"}, {'p'}, "a.txt", "no previous file"},
      {"no file 3", {"a.txt", "b.txt"}, {'3'}, "a.txt", "there is no file 3"},
      {"one file: no next", {"a.txt"}, {'n'}, "a.txt", "no next file"},
      {"the file viewed", {"a.txt", "b.txt"}, {'1'}, "a.txt", ""},
  };
  for (const Case& c : cases) {
    Session s;
    // The keys are scripted before run(), so ':' meets the first screen of the first file.
    s.press(':');
    for (int key : c.keys) s.press(key);
    s.run(c.args);
    EXPECT_FALSE(s.ended()) << c.what;
    EXPECT_EQ(viewer.file_name, c.file) << c.what;
    EXPECT_EQ(viewer.line_no, 24) << c.what;
    // An empty text means that the case makes no claim about the status row. The message is looked
    // for among what the row has shown, since it need not still be there when run() returns.
    if (*c.said != '\0') {
      EXPECT_TRUE(s.status_row_showed(c.said)) << c.what;
    }
  }
}

TEST(SeveralFiles, WithOneFileTheStatusLineHasNoPlace) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  Session s;
  s.run({"a.txt"});
  EXPECT_EQ(viewer.display_name, "./a.txt");
}

TEST(SeveralFiles, ThePlaceGoesWithTheNameOnANarrowScreen) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  Session s;
  // The size has to be set before run(), which draws the first screen with it.
  s.device().rows = 25;
  s.device().columns = 40;
  s.run({"a.txt", "b.txt"});
  ASSERT_FALSE(s.ended());
  // At 40 columns the row shows no place, yet display_name still holds it together with the name.
  EXPECT_EQ(s.row(25).find("(1/2)"), std::string::npos) << s.row(25);
  EXPECT_EQ(viewer.display_name, "a.txt (1/2)");
}

TEST(SeveralFiles, BookmarksAreKeptPerFileAndEachSavedToItsOwnFile) {
  struct Case {
    const char* what;
    std::vector<int> answers;  // to the questions at quit, in file order
    bool ended;
    bool a_saved, b_saved;
  } cases[] = {
      {"both saved", {'y', 'y'}, true, true, true},
      {"only the first", {'y', 'n'}, true, true, false},
      {"only the second", {'n', 'y'}, true, false, true},
      {"ESC at the first stays", {kKeyEsc}, false, false, false},
      {"ESC at the second stays, the first saved", {'y', kKeyEsc}, false, true, false},
  };
  for (const Case& c : cases) {
    // A directory for each case keeps the bookmark files saved by one case from being read by the
    // next.
    ScratchDir dir;
    dir.write("a.txt", numbered_lines(200));
    dir.write("b.txt", numbered_lines(200));
    Session s;
    s.press(' ').press('m').press('3');              // a: bookmark 3 at line 47
    go(s, 'n').press(' ').press(' ').press('m').press('3');  // b: bookmark 3 at line 70
    go(s, 'p').press(ext(platform::kScanHome)).press('3');   // a's bookmark 3
    s.run({"a.txt", "b.txt"});
    ASSERT_FALSE(s.ended()) << c.what;
    EXPECT_EQ(viewer.file_name, "a.txt") << c.what;
    EXPECT_EQ(viewer.line_no, 47) << c.what;
    go(s, 'n').press(ext(platform::kScanHome)).press('3').resume();
    EXPECT_EQ(viewer.line_no, 70) << c.what;
    std::vector<std::string> asked;
    // Watching starts just before the quit, with b.txt on the screen, though the first question is
    // about a.txt.
    watch_questions(s, &asked);
    s.press('q');
    for (int key : c.answers) s.press(key);
    s.resume();
    std::vector<std::string> expected = {"./a.txt", "./b.txt"};
    // There is one question for each answer, as ESC ends the asking: {ESC} leaves just "./a.txt"
    // expected, while {'y', ESC} leaves both names.
    expected.resize(c.answers.size());
    EXPECT_EQ(asked, expected) << c.what;
    EXPECT_EQ(s.ended(), c.ended) << c.what;
    // A bookmark file that was not written reads as empty text, which saved_line turns into 0.
    EXPECT_EQ(saved_line(dir.read("a.kbm"), 3), c.a_saved ? 47 : 0) << c.what;
    EXPECT_EQ(saved_line(dir.read("b.kbm"), 3), c.b_saved ? 70 : 0) << c.what;
    if (!c.ended) {
      EXPECT_EQ(viewer.file_name, "b.txt") << c.what << ": the viewed file stays";
    }
  }
}

TEST(SeveralFiles, QuitAsksOnlyAboutFilesWhoseBookmarksChanged) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  dir.write("c.txt", numbered_lines(200));
  Session s;
  std::vector<std::string> asked;
  // The whole script, quit included, is played by the one run() below, so the watch must be in
  // place before it.
  watch_questions(s, &asked);
  go(s, '2').press(' ').press('m').press('5').press('q').press('y');
  s.run({"a.txt", "b.txt", "c.txt"});
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(asked, std::vector<std::string>{"./b.txt"});
  EXPECT_EQ(saved_line(dir.read("b.kbm"), 5), 47);
  EXPECT_EQ(dir.read("a.kbm"), "");
  EXPECT_EQ(dir.read("c.kbm"), "");
}

TEST(SeveralFiles, EachFileReadsItsOwnBookmarkFileWhenFirstShown) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  {
    Session first;
    // Three pages end at 24 + 3 * 23 = 93, where bookmark 0 is set; 's' and 'y' then save it
    // without quitting.
    first.press(' ').press(' ').press(' ').press('m').press('0').press('s').press('y');
    first.run({"b.txt"});
  }
  // The rest of the test means nothing unless the first session wrote the file, so a failure stops
  // it here.
  ASSERT_EQ(saved_line(dir.read("b.kbm"), 0), 93);
  Session s;
  go(s, 'n');
  s.run({"a.txt", "b.txt"});
  EXPECT_EQ(viewer.file_name, "b.txt");
  EXPECT_EQ(viewer.line_no, 93) << "bookmark 0 is gone to, as at start-up";
}

TEST(SeveralFiles, TwoFilesWithOneBookmarkFileCannotBothSave) {
  ScratchDir dir;
  dir.write("notes.txt", numbered_lines(200));
  dir.write("notes.old.txt", numbered_lines(200));
  Session s;
  s.press(' ').press('m').press('3');
  // Both names lead to notes.kbm, since "notes.old.txt" loses everything from its first dot. The
  // two bookmarks differ, 47 here and 70 there, so the saved number tells whose save reached the
  // file.
  go(s, 'n').press(' ').press(' ').press('m').press('3');
  s.press('q').press('y').press('y');
  s.run({"notes.txt", "notes.old.txt"});
  // The refused second save does not hold up the quit.
  EXPECT_TRUE(s.ended());
  EXPECT_TRUE(s.status_row_showed("not saved: notes.kbm holds the bookmarks of"));
  EXPECT_EQ(saved_line(dir.read("notes.kbm"), 3), 47) << "the first save stands";
}

TEST(SeveralFiles, ANameThatDoesNotOpenIsSkipped) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  dir.write("b.txt", numbered_lines(200));
  std::filesystem::create_directory("folder");
  Session s;
  s.run({"a.txt", "missing.txt", "folder", "b.txt"});
  ASSERT_FALSE(s.ended());
  EXPECT_TRUE(s.status_row_showed(" sorry; \"missing.txt\" exists only in your mind."));
  EXPECT_TRUE(s.status_row_showed(" folder: Is a directory"));
  EXPECT_EQ(s.device().error_output, "") << "said on the status line only";
  // The count covers the files that opened: four names were given, and the place is 1 of 2. The
  // skipped names leave no gap either, so :n goes straight to b.txt.
  EXPECT_EQ(name_field(s, 14), "./a.txt (1/2) ");
  go(s, 'n').resume();
  EXPECT_EQ(viewer.file_name, "b.txt");
  EXPECT_EQ(name_field(s, 14), "./b.txt (2/2) ");
}

TEST(SeveralFiles, WhenNoNameOpensEachOnesReasonIsTheStartUpError) {
  ScratchDir dir;
  std::filesystem::create_directory("folder");
  Session s;
  s.run({"gone.txt", "folder", "missing.txt"});
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 1);
  EXPECT_EQ(s.device().line_output, "");
  // Comparing the whole text also checks the order, which is that of the arguments.
  EXPECT_EQ(s.device().error_output,
            " sorry; \"gone.txt\" exists only in your mind.\n"
            "kel: folder: Is a directory\n"
            " sorry; \"missing.txt\" exists only in your mind.\n");
}

TEST(SeveralFiles, StandardInputIsOneOfTheFiles) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const std::string piped = numbered_lines(60, "\n");
  // Nobody reads the pipe yet, so the text must fit in its buffer or this write would block; 60
  // short lines come to 471 bytes.
  ASSERT_EQ(::write(fds[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
  ::close(fds[1]);
  Session s;
  s.device().input_fd = fds[0];
  s.press(' ').press('m').press('2');  // a: bookmark 2 at line 47
  go(s, 'n').press(ext(kScanEnd));
  s.run({"a.txt", "-"});
  ASSERT_FALSE(s.ended());
  EXPECT_TRUE(viewer.standard_input);
  EXPECT_EQ(viewer.line_no, 60);
  EXPECT_EQ(name_field(s, 20), "standard input (2/2)");
  go(s, 'p').resume();
  EXPECT_EQ(viewer.line_no, 47);
  go(s, 'n').resume();
  // The pipe cannot be read a second time, so coming back relies on what was kept of it when it
  // was first viewed.
  EXPECT_EQ(viewer.line_no, 60);
  // Quit asks about a.txt only: standard input has no bookmark file.
  std::vector<std::string> asked;
  watch_questions(s, &asked);
  s.press('q').press('n').resume();
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(asked, std::vector<std::string>{"./a.txt"});
  ::close(fds[0]);
}


// The text rows as they are shown, characters and colours: a file's view.
std::vector<std::string> text_window(const Session& s) {
  std::vector<std::string> rows;
  // The loop stops before the last row, leaving out the status line, which names the file and its
  // place and so differs between a run of one file and a run of two.
  for (int row = 1; row < s.rows(); ++row) {
    std::string shown = s.row(row) + "|";
    // Each cell's colour becomes a letter after the '|', so attribute 0x02 gives 'C' and a lost
    // highlight makes the rows unequal.
    for (int column = 1; column <= s.columns(); ++column) shown += static_cast<char>('A' + s.attr(column, row) % 26);
    rows.push_back(shown);
  }
  return rows;
}

// Lines "line N", every `every`th one long (wider than the screen, so that
// it takes rows when wrapped) and holding `word`.
std::string marked_lines(int n, int every, const std::string& word) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += "line " + std::to_string(i);
    if (i % every == 0) text += " " + word + " " + std::string(static_cast<std::size_t>(70 + i % 90), '.') + " " + word;
    text += "\r\n";
  }
  return text;
}

// A file left with the filter on, wrapped, a Find's highlight and bookmarks,
// and another file with its own, each come back as they were left: the same
// screen, and the same screens after more moves and bookmarks as a run that
// viewed that file alone.
TEST(SeveralFiles, EachFileKeepsItsFilterWrappedRowsHighlightAndBookmarks) {
  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {40, 100}, {12, 50}};
  // What each file is given before it is left, and after it comes back.
  auto a_first = [](Session& s) {
    s.press('&').type("apple").press(kKeyEnter).press(' ').press('f').type("apple").press(kKeyEnter);
    s.press('m').press('1').press('j');
  };
  // Bookmark 2 is set in b and not in a, so pressing '2' here would show a bookmark that leaked
  // between the files. b_after does the same with '1'.
  auto a_after = [](Session& s) { s.press(' ').press('j').press('1').press('k').press('2').press(ext(platform::kScanF3)); };
  auto b_first = [](Session& s) {
    s.press('&').type("berry").press(kKeyEnter).press('f').type("berry").press(kKeyEnter).press('j').press('m').press('2');
  };
  auto b_after = [](Session& s) { s.press('k').press('1').press('2').press(' ').press(ext(platform::kScanShiftF3)); };
  for (const Size& z : sizes) {
    const std::string at = std::to_string(z.rows) + "x" + std::to_string(z.columns);
    ScratchDir dir;
    dir.write("a.txt", marked_lines(400, 5, "apple"));
    dir.write("b.txt", marked_lines(300, 3, "berry"));
    // One file alone, given what it is given in the run of both.
    auto alone = [&](const char* name, auto first, auto after) {
      Session one;
      one.device().rows = z.rows;
      one.device().columns = z.columns;
      first(one);
      one.run({"--wrap", name});
      // This copy is taken before `after` moves the view; the pair returned holds the screen as
      // left and the screen after the further moves.
      const std::vector<std::string> left = text_window(one);
      after(one);
      one.resume();
      return std::make_pair(left, text_window(one));
    };
    const auto [a_left, a_then] = alone("a.txt", a_first, a_after);
    const auto [b_left, b_then] = alone("b.txt", b_first, b_after);

    Session s;
    s.device().rows = z.rows;
    s.device().columns = z.columns;
    // The keys are scripted before run(), just as in the run of one file, so both runs reach the
    // same screen by the same steps.
    a_first(s);
    s.run({"--wrap", "a.txt", "b.txt"});
    ASSERT_FALSE(s.ended()) << at;
    EXPECT_EQ(text_window(s), a_left) << at;
    go(s, 'n');
    b_first(s);
    s.resume();
    EXPECT_EQ(text_window(s), b_left) << at;
    EXPECT_EQ(viewer.filter.text, "berry") << at;
    go(s, 'p').resume();
    EXPECT_EQ(text_window(s), a_left) << at << ": a comes back as it was left";
    EXPECT_EQ(viewer.filter.text, "apple") << at;
    // text_window leaves out the status row, so the filter's sign there is checked by itself.
    EXPECT_NE(s.row(s.rows()).find("&apple"), std::string::npos) << at << ": " << s.row(s.rows());
    a_after(s);
    s.resume();
    EXPECT_EQ(text_window(s), a_then) << at;
    go(s, 'n').resume();
    // a has moved on since b was left, and b must still match the screen it had then, not one
    // shifted by a's keys.
    EXPECT_EQ(text_window(s), b_left) << at << ": b comes back as it was left";
    b_after(s);
    s.resume();
    EXPECT_EQ(text_window(s), b_then) << at;
  }
}

}  // namespace
