// What the Find, filter and goto prompts offer and keep: the last text
// offered in reverse with the cursor after it, replaced, edited or taken as
// it is (and what search as you type makes of each); Up and Down through the
// texts entered before, in this run and in earlier ones (kel/history under
// XDG_STATE_HOME); a history file that is not kel's, left exactly as it was;
// --no-history; the hundred texts kept of each prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/screen.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kEditAttr = kBlue << 4 | kWhite;
constexpr Key kUp{0, kScanUp}, kDown{0, kScanDown}, kLeft{0, kScanLeft}, kHome{0, kScanHome};
constexpr Key kBackspace{kKeyBackspace, 0}, kTab{kKeyTab, 0}, kEnter{kKeyEnter, 0};
constexpr const char* kFindQuestion = " case-insensitive Find: ";
constexpr const char* kHeader = "kel history 1\n";

std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back({c, 0});
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path history_path(const std::string& state_home) { return fs::path(state_home) / "kel" / "history"; }

// Runs `check` when the program next waits for a key after the keys scripted
// so far; `tick` must lie beyond every tick the program reaches before.
void when_waiting(Session& s, std::int64_t tick, std::function<void()> check) {
  s.device().add_action(std::move(check), tick);
}

// The entry of the prompt on row `row`: where it begins (just after the
// question) and its text up to the next run of two blanks.
struct Entry {
  int column = 0;
  std::string text;
};
Entry entry_on(const Session& s, int row, const std::string& question) {
  const std::string shown = s.row(row);
  const std::size_t at = shown.find(question);
  if (at == std::string::npos) return {};
  const std::size_t from = at + question.size();
  return {static_cast<int>(from) + 1, shown.substr(from, shown.find("  ", from) - from)};
}

// Whether the cells of `text` from `column` on are white on blue, in
// reverse (offered) or not, and the cell after them not in reverse.
void expect_entry_cells(const Session& s, int row, int column, std::size_t length, bool reverse) {
  for (std::size_t i = 0; i <= length; ++i) {
    const Cell& cell = screen().at(column + static_cast<int>(i), row);
    if (i < length) {
      EXPECT_EQ(cell.attr, kEditAttr) << "cell " << i;
    }
    EXPECT_EQ((cell.style.flags & kStyleReverse) != 0, reverse && i < length) << "cell " << i;
  }
  (void)s;
}

// The offered text after a Find for "line 19", at two sizes: shown in
// reverse with the cursor after it; what the keys make of it, on the prompt,
// in the view search as you type shows, and as the Find's text.
TEST(OfferedText, IsReplacedEditedOrTakenAsItIs) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string text;  // the entry then, and the text Enter searches for
    int p;             // the cursor's place in it
  } cases[] = {
      {"a character typed first replaces it", keys_of("line 9"), "line 9", 6},
      {"Enter takes it as it is", {}, "line 19", 7},
      {"Backspace keeps it for editing", std::vector<Key>{kBackspace} + keys_of("7"), "line 17", 7},
      {"Left keeps it for editing", std::vector<Key>{kLeft} + keys_of("x"), "line 1x9", 7},
      {"Home keeps it for editing", std::vector<Key>{kHome} + keys_of("x"), "xline 19", 1},
      {"a key the editor does not take leaves it offered", std::vector<Key>{kTab} + keys_of("9"), "9", 1},
  };
  struct Size {
    int rows, columns;
  };
  for (const Size size : {Size{25, 80}, Size{40, 120}}) {
    const int prompt_row = size.rows - 2, find_row = (size.rows - 1) / 2 + 1;
    for (const bool incremental : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                     (incremental ? "" : " without search as you type"));
        ScratchDir dir;
        dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
        Session s;
        s.device().rows = size.rows;
        s.device().columns = size.columns;
        s.press('f').type("line 19").press(kKeyEnter).press('f');
        std::vector<int> start;  // the view the second Find begins from
        when_waiting(s, 5000, [&] {
          const Entry entry = entry_on(s, prompt_row, kFindQuestion);
          EXPECT_EQ(entry.text, "line 19");
          EXPECT_EQ(cursor_column(), entry.column + 7);
          EXPECT_EQ(cursor_row(), prompt_row);
          expect_entry_cells(s, prompt_row, entry.column, 7, true);
          start = s.shown_line_numbers();
        });
        for (const Key& key : c.keys) s.press(key);
        when_waiting(s, 6000, [&] {
          const Entry entry = entry_on(s, prompt_row, kFindQuestion);
          EXPECT_EQ(entry.text, c.text);
          EXPECT_EQ(cursor_column(), entry.column + c.p);
          expect_entry_cells(s, prompt_row, entry.column, c.text.size(), c.keys.empty());
          // Search as you type has looked for the text as it now stands
          // (from the view the Find began on), not for the offered text
          // with the keys added; until a change the view stays.
          int found = 0;
          for (int n = start.back() + 1; n <= 300 && found == 0; ++n)
            if (("line " + std::to_string(n)).find(c.text) != std::string::npos) found = n;
          if (incremental && !c.keys.empty() && found != 0) {
            EXPECT_EQ(s.shown_line_numbers()[find_row - 1], found);
          } else {
            EXPECT_EQ(s.shown_line_numbers(), start);
          }
        });
        s.press(kKeyEnter);
        std::vector<std::string> args{"f.txt"};
        if (!incremental) args.insert(args.begin(), "--no-incsearch");
        s.run(args);
        EXPECT_EQ(viewer.search_text, c.text);
      }
    }
  }
}

// The history file of these tests: three texts of Find's, one of the
// filter's, one of goto's, and a Find text in a mode that this kel does not
// have (not offered).
constexpr const char* kEntries =
    "find - one\n"
    "find - two\n"
    "filter - hit\n"
    "find - three\n"
    "goto - 250\n"
    "find re thr.e\n";

TEST(PromptHistory, UpAndDownGoThroughTheTextsEnteredAtThatPrompt) {
  struct Case {
    const char* what;
    int prompt_key;
    std::string question;
    std::vector<Key> keys;
    std::string entry;  // what the prompt shows after the keys
  } cases[] = {
      {"Up brings the newest", 'f', kFindQuestion, {kUp}, "three"},
      {"each Up one older", 'f', kFindQuestion, {kUp, kUp}, "two"},
      {"Up stops at the oldest", 'f', kFindQuestion, {kUp, kUp, kUp, kUp, kUp}, "one"},
      {"Down one newer", 'f', kFindQuestion, {kUp, kUp, kUp, kDown}, "two"},
      {"Down after the newest: the text from before", 'f', kFindQuestion,
       keys_of("tw") + std::vector<Key>{kUp, kUp, kDown, kDown}, "tw"},
      {"Down alone does nothing", 'f', kFindQuestion, {kDown}, ""},
      {"a text brought back is edited as a typed one", 'f', kFindQuestion, std::vector<Key>{kUp} + keys_of("!"),
       "three!"},
      {"the filter's texts at the filter's prompt", '&', " filter: ", {kUp, kUp}, "hit"},
      {"goto's at goto's", 'g', " goto line: ", {kUp, kUp}, "250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
    Session s;
    write_bytes(history_path(dir.path() / "state"), std::string(kHeader) + kEntries);
    s.state_home(dir.path() / "state");
    s.press(c.prompt_key);
    for (const Key& key : c.keys) s.press(key);
    when_waiting(s, 5000, [&] {
      const Entry entry = entry_on(s, 23, c.question);
      EXPECT_EQ(entry.text, c.entry);
      EXPECT_EQ(cursor_column(), entry.column + static_cast<int>(c.entry.size()));
      expect_entry_cells(s, 23, entry.column, c.entry.size(), false);  // a text brought back is not offered
    });
    s.press(kKeyEsc).run({"f.txt"});
    EXPECT_FALSE(s.ended());
  }
}

TEST(PromptHistory, UpPassesOverTheTextOfferedAndAnEntryAgainBecomesTheNewest) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
  Session s;
  write_bytes(history_path(dir.path() / "state"), std::string(kHeader) + kEntries);
  s.state_home(dir.path() / "state");
  // "two" again: the newest now, and offered by the next Find.
  s.press('f').press(kUp).press(kUp).press(kKeyEnter).press('f').press(kUp);
  when_waiting(s, 5000, [&] { EXPECT_EQ(entry_on(s, 23, kFindQuestion).text, "three"); });
  s.press(kUp);
  when_waiting(s, 5100, [&] { EXPECT_EQ(entry_on(s, 23, kFindQuestion).text, "one"); });
  s.press(kDown).press(kDown);
  when_waiting(s, 5200, [&] {
    EXPECT_EQ(entry_on(s, 23, kFindQuestion).text, "two");  // the text offered, offered again
    expect_entry_cells(s, 23, entry_on(s, 23, kFindQuestion).column, 3, true);
  });
  s.press(kKeyEsc).run({"f.txt"});
  EXPECT_EQ(read_bytes(history_path(dir.path() / "state")),
            std::string(kHeader) + "find - one\nfilter - hit\nfind - three\ngoto - 250\nfind re thr.e\nfind - two\n");
}

TEST(PromptHistory, IsKeptAcrossRuns) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(1000, "\n"));
  const std::string state = (dir.path() / "state").string();
  {
    Session first;
    first.state_home(state);
    first.press('f').type("line 7\\x41").press(kKeyEnter);  // a backslash of its own
    first.press('&').type("line 3").press(kKeyEnter);
    first.press('g').type("500").press(kKeyEnter).press('q').run({"f.txt"});
    ASSERT_TRUE(first.ended());
  }
  EXPECT_EQ(read_bytes(history_path(state)),
            std::string(kHeader) + "find - line 7\\\\x41\nfilter - line 3\ngoto - 500\n");
  struct stat st;
  ASSERT_EQ(stat(history_path(state).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((fs::path(state) / "kel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Session second;
  second.state_home(state);
  second.press('f').press(kUp).press(kKeyEnter);
  second.press('&').press(kUp).press(kKeyEnter);
  second.press('g').press(kUp).press(kKeyEnter).run({"f.txt"});
  EXPECT_EQ(viewer.search_text, "line 7\\x41");
  EXPECT_EQ(viewer.line_no, 500);  // the goto, which switched the filter off
  EXPECT_EQ(second.note(), "filter off");
}

TEST(PromptHistory, FilterOffersItsTextInItsCase) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
  Session s;
  s.press('&').press(kel_test::ctrl('f')).type("Line").press(kKeyEnter);  // no line: the filter stays off
  s.press('&').press(kel_test::ctrl('f')).type("line 2").press(kKeyEnter).press('&');
  when_waiting(s, 5000, [&] {
    const Entry entry = entry_on(s, 23, " case-sensitive filter: ");
    EXPECT_EQ(entry.text, "line 2");
    expect_entry_cells(s, 23, entry.column, 6, true);
  });
  s.press(kKeyEnter).run({"f.txt"});
  EXPECT_TRUE(viewer.filter.on);
  EXPECT_EQ(viewer.filter.text, "line 2");
  EXPECT_EQ(viewer.filter.case_sensitive, 1);
}

// What a folder holds, every name with its kind and its bytes (a link's target).
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const fs::path name = e.path().filename();
    if (e.is_symlink())
      found[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      found[name] = "file " + read_bytes(e.path());
    else if (e.is_directory())
      found[name] = "folder";
    else
      found[name] = "other";
  }
  return found;
}

TEST(PromptHistory, AFileThatIsNotKelsIsNeitherReadNorReplaced) {
  const std::string too_long(kTextField, 'a');
  struct Case {
    const char* what;
    std::function<void(const fs::path& history)> make;
  } cases[] = {
      {"another header", [](const fs::path& h) { write_bytes(h, "kel history 2\nfind - one\n"); }},
      {"no header", [](const fs::path& h) { write_bytes(h, "find - one\n"); }},
      {"an empty file", [](const fs::path& h) { write_bytes(h, ""); }},
      {"line ends of CR LF", [](const fs::path& h) { write_bytes(h, "kel history 1\r\nfind - one\r\n"); }},
      {"an entry without its mode", [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find one\n"); }},
      {"an entry of no text", [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find - \n"); }},
      {"a prompt's name in capitals", [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "FIND - one\n"); }},
      {"a control byte in a text", [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find - o\tne\n"); }},
      {"a backslash that escapes nothing", [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find - o\\ne\n"); }},
      {"a text longer than a prompt takes",
       [&too_long](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find - " + too_long + "\n"); }},
      {"a last entry without its line feed",
       [](const fs::path& h) { write_bytes(h, std::string(kHeader) + "find - one\nfind - two"); }},
      {"a symbolic link to a history file",
       [](const fs::path& h) {
         write_bytes(h.parent_path() / "elsewhere", std::string(kHeader) + "find - one\n");
         fs::create_symlink("elsewhere", h);
       }},
      {"a folder", [](const fs::path& h) { fs::create_directories(h / "inside"); }},
      {"a FIFO",
       [](const fs::path& h) {
         fs::create_directories(h.parent_path());
         mkfifo(h.c_str(), 0600);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
    const fs::path state = dir.path() / "state";
    c.make(history_path(state));
    const auto before = contents(state / "kel");
    Session s;
    s.state_home(state);
    // The run keeps its own texts; nothing comes from the file.
    s.press('f').type("line 1").press(kKeyEnter).press('f').type("line 2").press(kKeyEnter);
    // (--no-remember: the folder then holds nothing else that quitting writes.)
    s.press('f').press(kUp).press(kUp).press(kUp).press(kKeyEnter).press('q').run({"--no-remember", "f.txt"});
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(viewer.search_text, "line 1");
    EXPECT_TRUE(s.status_row_showed("no history"));
    EXPECT_EQ(contents(state / "kel"), before);
  }
}

TEST(PromptHistory, NoHistoryReadsAndWritesNone) {
  for (const bool file : {true, false}) {
    SCOPED_TRACE(file ? "beside a history file" : "without one");
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
    const fs::path state = dir.path() / "state";
    if (file) write_bytes(history_path(state), std::string(kHeader) + kEntries);
    Session s;
    s.state_home(state);
    s.press('f').press(kUp).press(kKeyEnter);  // nothing from the file
    s.press('f').type("line 2").press(kKeyEnter).press('f').type("line 3").press(kKeyEnter);
    s.press('f').press(kUp).press(kKeyEnter).press('q').run({"--no-history", "--no-remember", "f.txt"});
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(viewer.search_text, "line 2");  // the run's own texts come back
    EXPECT_FALSE(s.status_row_showed("no history"));
    if (file) {
      EXPECT_EQ(read_bytes(history_path(state)), std::string(kHeader) + kEntries);
    } else {
      EXPECT_FALSE(fs::exists(state));
    }
  }
}

TEST(PromptHistory, KeepsTheLastHundredTextsOfEachPrompt) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
  const fs::path state = dir.path() / "state";
  // A hundred of Find's among the filter's and those of a prompt this kel does not have.
  std::string file = kHeader;
  for (int i = 1; i <= 100; ++i) {
    file += "find - t" + std::to_string(i) + "\n";
    if (i % 40 == 0) file += "filter - f" + std::to_string(i) + "\nlater x y\n";
  }
  write_bytes(history_path(state), file);
  Session s;
  s.state_home(state);
  // t50 again goes last and drops nothing; a new text then drops the oldest, t1.
  s.press('f').type("t50").press(kKeyEnter).press('f').type("new").press(kKeyEnter).press('q').run({"f.txt"});
  std::string expected = kHeader;
  for (int i = 2; i <= 100; ++i) {
    if (i != 50) expected += "find - t" + std::to_string(i) + "\n";
    if (i % 40 == 0) expected += "filter - f" + std::to_string(i) + "\nlater x y\n";
  }
  expected += "find - t50\nfind - new\n";
  EXPECT_EQ(read_bytes(history_path(state)), expected);
}

}  // namespace
