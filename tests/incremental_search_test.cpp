// Search as you type at the Find prompt: the view after each key, what ESC
// and Enter leave, a waiting key that stops a search, the pause before a
// search of a large file, changes of size while the prompt is open, and the
// prompt as it was without it (--no-incsearch).
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/state.h"
#include "pager/pager.h"
#include "platform/screen.h"
#include "search/search.h"
#include "session.h"

using kel_test::ctrl;
using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr std::uint8_t kMatchAttr = 0x02;  // green on black
constexpr int kFindRow = 13, kPromptRow = 23;
constexpr Key kBackspace{kKeyBackspace, 0};

// Lines "line 1" .. "line 100", with `middle` in place of lines 61 on.
std::string fixture(const std::vector<std::string>& middle = {"a gamma ray", "the gamut", "GAMMON board"}) {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 61);
    text += (i >= 61 && k < middle.size() ? middle[k] : "line " + std::to_string(i)) + "\r\n";
  }
  return text;
}

std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back({c, 0});
  return keys;
}

// Runs `check` when the program next waits for a key after the keys
// scripted so far; the clock then moves to `tick`, which must lie beyond
// every tick the program reaches before.
void when_waiting(Session& s, std::int64_t tick, std::function<void()> check) {
  s.device().add_action(std::move(check), tick);
}

// The view after a key: the start view (line 0), or `line` on Find's row
// with its match lit from `column`.
struct View {
  int line = 0;
  int column = 0;
  std::string text;  // what row 13 shows (for a match)
};

void expect_view(Session& s, const View& v, const std::string& what) {
  SCOPED_TRACE(what);
  if (v.line == 0) {
    EXPECT_EQ(viewer.line_no, 24);
    EXPECT_EQ(s.trimmed(1), "line 1");
    EXPECT_EQ(viewer.view.h_offset, 0);
    return;
  }
  EXPECT_EQ(viewer.line_no, v.line + 11);
  EXPECT_EQ(s.trimmed(kFindRow), v.text);
  EXPECT_EQ(s.attr(v.column, kFindRow), kMatchAttr);
}

TEST(IncrementalSearch, TheViewFollowsEachChangeOfTheText) {
  ScratchDir dir;
  dir.write("f.txt", fixture());
  const View start{}, gamma{61, 3, "a gamma ray"}, gamut{62, 5, "the gamut"}, gammon{63, 1, "GAMMON board"};
  struct Step {
    std::vector<Key> keys;
    const char* entry;  // the prompt's text after them
    View view;
    bool typed_ahead = false;  // the keys are there at once (else each comes when the last is done)
  } steps[] = {
      {keys_of("g"), "g", gamma},
      {keys_of("a"), "ga", gamma},
      {keys_of("m"), "gam", gamma},
      {keys_of("u"), "gamu", gamut},
      {{kBackspace}, "gam", gamma},            // back to the shorter text's match
      {keys_of("mo"), "gammo", gammon},        // case does not count
      {keys_of("z"), "gammoz", start},         // no match: the start view
      {{kBackspace}, "gammo", gammon},
      {{ext(kScanHome), ext(kScanDel)}, "ammo", {63, 2, "GAMMON board"}},  // a change at the front
      {{ext(kScanCtrlEnd)}, "", start},        // no text: the start view
      {keys_of("?am"), "?am", gamma},          // '?' stands for any one character
      {{ext(kScanLeft), ext(kScanLeft)}, "?am", gamma},   // no change, no search
      {{ext(kScanHome), ext(kScanCtrlEnd), {'m', 0}, {'a', 0}}, "ma", {61, 6, "a gamma ray"}},
      {{kBackspace, {'u', 0}}, "mu", {62, 7, "the gamut"}, true},  // "m" not shown: u waits
  };
  Session s;
  s.press('f');
  std::int64_t tick = 1000;
  for (const Step& step : steps) {
    for (const Key& key : step.keys) s.press(key, step.typed_ahead ? tick : HeadlessDevice::kWhenAwaited);
    when_waiting(s, tick += 1000, [&s, &step] {
      expect_view(s, step.view, step.entry);
      EXPECT_NE(s.row(kPromptRow).find(std::string(" case-insensitive Find: ") + step.entry + " "), std::string::npos)
          << s.row(kPromptRow);
    });
  }
  s.run({"f.txt"});
  EXPECT_EQ(s.device().keys_left(), 0u);
}

// A text is searched from the match of its prefix, a prefix found before is
// shown again without a search, and a text longer than one not found is not
// searched unless the file has grown: the file changed under the viewer
// tells which.
TEST(IncrementalSearch, WhatThePrefixesFoundIsUsedAgain) {
  // Line 30 (below the screen) changes, its length kept, so that the search
  // from the top of the Find now meets it first.
  auto line_30 = [](const std::string& with) {
    return [with](std::string text) { return text.replace(text.find("line 30\r\n"), 7, with); };
  };
  auto appended = [](const std::string& line) { return [line](std::string text) { return text + line + "\r\n"; }; };
  struct Case {
    const char* what;
    std::string typed_before;  // before the change of the file
    std::function<std::string(std::string)> change;
    std::vector<Key> typed_after;
    int line;  // the line then shown on Find's row (0: the start view)
  } cases[] = {
      {"a longer text goes on from the shorter one's match", "ga", line_30("gam her"), keys_of("m"), 61},
      {"a shorter text comes back to its match", "gamu", line_30("gam her"), {kBackspace}, 61},
      {"a text with another start is searched from the top of the Find", "ga", line_30("gam her"),
       {ext(kScanHome), ext(kScanDel)}, 30},
      {"a text longer than one not found is not searched", "zq", line_30("zqx her"), keys_of("x"), 0},
      {"unless the file has grown since", "zq", appended("zqx at the end"), keys_of("x"), 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string text = fixture();
    dir.write("f.txt", text);
    Session s;
    s.press('f').type(c.typed_before);
    when_waiting(s, 1000, [&dir, &c, text] { dir.write("f.txt", c.change(text)); });
    for (const Key& key : c.typed_after) s.press(key);
    when_waiting(s, 2000, [&c] { EXPECT_EQ(viewer.line_no, c.line == 0 ? 24 : std::min(c.line + 11, 101)); });
    s.run({"f.txt"});
  }
}

// What a Find leaves, as read from the viewer after a run.
struct FindState {
  std::int64_t line_no = 0, file_pos = 0, h_offset = 0, previous_line = 0, previous_offset = 0;
  std::string search_text;
  MatchHighlight highlight;
  FoundMatch match;
  int note = 0;
  std::vector<std::string> rows;
  std::int64_t ticks = 0;
};

FindState state_of(Session& s) {
  FindState f{viewer.line_no, viewer.file_pos, viewer.view.h_offset, bookmark('<', 'c'), bookmark('<', 'b'),
              viewer.search_text, viewer.highlight, last_match, viewer.status_note, {}, s.device().now};
  for (int row = 1; row <= s.rows(); ++row) f.rows.push_back(s.row(row));
  return f;
}

void expect_same(const FindState& a, const FindState& b, bool ticks = true) {
  EXPECT_EQ(a.line_no, b.line_no);
  EXPECT_EQ(a.file_pos, b.file_pos);
  EXPECT_EQ(a.h_offset, b.h_offset);
  EXPECT_EQ(a.previous_line, b.previous_line);
  EXPECT_EQ(a.previous_offset, b.previous_offset);
  EXPECT_EQ(a.search_text, b.search_text);
  EXPECT_EQ(a.highlight.on, b.highlight.on);
  EXPECT_EQ(a.highlight.text, b.highlight.text);
  EXPECT_EQ(a.highlight.case_sensitive, b.highlight.case_sensitive);
  EXPECT_EQ(a.match.valid, b.match.valid);
  EXPECT_EQ(a.match.offset, b.match.offset);
  EXPECT_EQ(a.match.line_start, b.match.line_start);
  EXPECT_EQ(a.match.line, b.match.line);
  EXPECT_EQ(a.match.case_sensitive, b.match.case_sensitive);
  EXPECT_EQ(a.match.view_line_no, b.match.view_line_no);
  EXPECT_EQ(a.match.view_file_pos, b.match.view_file_pos);
  EXPECT_EQ(a.match.width, b.match.width);
  EXPECT_EQ(a.note, b.note);
  EXPECT_EQ(a.rows, b.rows);
  if (ticks) {
    EXPECT_EQ(a.ticks, b.ticks);  // the same running block, or the same message
  }
}

// Enter leaves what a Find of the text leaves without searching as it is
// typed: the position, the sideways offset, '<', the text, the match, the
// highlight and the screen, and it takes as long (the running block along
// the match, or the message).
TEST(IncrementalSearch, EnterLeavesWhatAFindOfTheTextLeaves) {
  const std::string long_line = std::string(200, '-') + "target";
  struct Case {
    const char* what;
    std::vector<std::string> middle;
    std::vector<Key> before;  // keys before the Find
    int find_key;
    std::vector<Key> typed;
    std::vector<std::string> args;
  } cases[] = {
      {"found", {"a gamma ray", "the gamut"}, {}, 'f', keys_of("gamut"), {}},
      {"case-sensitive", {"a gamma ray", "GAMMA again"}, {}, ctrl('f'), keys_of("GAM"), {}},
      {"with '?'", {"a gamma ray", "the gamut"}, {}, '/', keys_of("g?mu"), {}},
      {"edited", {"a gamma ray", "the gamut"}, {}, 'f', {{'g', 0}, {'z', 0}, kBackspace, {'u', 0}}, {}},
      {"not found", {"a gamma ray"}, {}, ctrl('s'), keys_of("zebra"), {}},
      {"not found after a match", {"a gamma ray"}, {}, 'f', keys_of("gamz"), {}},
      {"the empty text", {"a gamma ray"}, {}, 'f', {}, {}},
      {"sideways", {long_line}, {}, 'f', keys_of("target"), {}},
      {"from a sideways offset", {"x gamma ray"}, {{'l', 0}, {'l', 0}, {'l', 0}}, 'f', keys_of("gam"), {}},
      {"after a page", {"a gamma ray", "the gamut"}, {{' ', 0}}, 'f', keys_of("gam"), {}},
      {"after two pages: below the matches", {"a gamma ray", "the gamut"}, {{' ', 0}, {' ', 0}}, 'f',
       keys_of("gam"), {}},
      {"UTF-8 text", {"café crème", "日本語のテキスト"}, {}, 'f', keys_of("テキ"), {"--encoding=utf-8"}},
      {"UTF-8 and '?'", {"café crème", "naïve"}, {}, 'f', keys_of("caf?"), {"--encoding=utf-8"}},
      {"the PC's character set", {"caf\xE9 cr\xE8me"}, {}, 'f', keys_of("cr\xE8"), {"--encoding=cp437"}},
      {"near the end of the file", {}, {}, 'f', keys_of("line 99"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", fixture(c.middle));
    FindState states[2];
    for (int incremental : {1, 0}) {
      Session s;
      for (const Key& key : c.before) s.press(key);
      s.press(c.find_key).press(ext(kScanHome)).press(ext(kScanCtrlEnd));
      for (const Key& key : c.typed) s.press(key);
      s.press(kKeyEnter);
      std::vector<std::string> args = c.args;
      if (!incremental) args.push_back("--no-incsearch");
      args.push_back("f.txt");
      s.run(args);
      states[incremental] = state_of(s);
    }
    expect_same(states[1], states[0]);
  }
}

// ESC puts back the view the prompt opened on, and keeps the last Find's
// text; bookmark '<' holds that view, as after any Find.
TEST(IncrementalSearch, EscapeGoesBackToWhereTheFindBegan) {
  const std::string long_line = std::string(200, '-') + "target";
  struct Case {
    const char* what;
    std::vector<Key> before;  // keys before the Find
    std::vector<Key> typed;
  } cases[] = {
      {"from a match", {}, keys_of("gamu")},
      {"from a match far to the side", {}, keys_of("targ")},
      {"from no match", {}, keys_of("zebra")},
      {"after a Find, its highlight on", {{'f', 0}, {'l', 0}, {'i', 0}, {kKeyEnter, 0}}, keys_of("gamu")},
      {"after a Find, its highlight off", {{'f', 0}, {'l', 0}, {kKeyEnter, 0}, ext(kScanAltF)}, keys_of("gam")},
      {"shifted sideways", {{'l', 0}, {'l', 0}}, keys_of("target")},
      {"after a page and a line", {{' ', 0}, {'j', 0}}, keys_of("gam")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", fixture({"a gamma ray", "the gamut", long_line}));
    FindState before;
    Session s;
    for (const Key& key : c.before) s.press(key);
    when_waiting(s, 5000, [&s, &before] { before = state_of(s); });
    s.press('f').press(ext(kScanHome)).press(ext(kScanCtrlEnd));  // the offered text emptied
    for (const Key& key : c.typed) s.press(key);
    when_waiting(s, 6000, [&c] {
      if (c.typed == keys_of("zebra")) return;
      EXPECT_TRUE(viewer.highlight.on);  // the view has moved to a match
    });
    s.press(kKeyEsc);
    s.run({"f.txt"});
    before.previous_line = before.line_no;
    before.previous_offset = before.file_pos;
    expect_same(state_of(s), before, false);
  }
}

// A key typed while a search runs stops it: the view stays, the key is the
// editor's, and the next search is for the text as it then stands. Keys
// that are there already start no search.
TEST(IncrementalSearch, AKeyStopsASearchAndTheNextOneIsForTheNewText) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; text.size() < (8u << 20); ++i) text += "line " + std::to_string(i) + "\r\n";  // 32 blocks
  const std::int64_t lines = std::count(text.begin(), text.end(), '\n');
  text += "a zebra crossing\r\nez pass\r\n";
  for (int i = 1; i <= 20; ++i) text += "tail " + std::to_string(i) + "\r\n";
  dir.write("f.txt", text);
  Session s;
  s.press('f').press('z');
  s.device().add_key_after_polls(ext(kScanHome), 4);  // during the search for "z"
  when_waiting(s, 1000, [&s] {
    EXPECT_EQ(viewer.line_no, 24);  // the search stopped: the start view
    EXPECT_EQ(s.trimmed(1), "line 1");
    EXPECT_EQ(viewer.view_file->tell(), viewer.file_pos);
    EXPECT_NE(s.row(kPromptRow).find("Find: z "), std::string::npos) << s.row(kPromptRow);
  });
  s.press('e');  // before the z, where Home put the cursor: "ez", searched from the start
  when_waiting(s, 2000, [&s, lines] {
    EXPECT_EQ(viewer.line_no, lines + 2 + 11);
    EXPECT_EQ(s.trimmed(kFindRow), "ez pass");
  });
  s.press(ext(kScanEnd));
  for (int key : {int{'x'}, int{'y'}, kKeyBackspace, kKeyBackspace}) s.press(key, 2000);  // typed ahead
  when_waiting(s, 3000, [&s] { EXPECT_EQ(s.trimmed(kFindRow), "ez pass"); });
  s.press(kKeyEnter);
  s.run({"f.txt"});
  EXPECT_EQ(viewer.search_text, "ez");
  EXPECT_EQ(last_match.line, lines + 2);
  EXPECT_EQ(s.trimmed(kFindRow), "ez pass");
}

// Enter after a text whose search did not end runs the Find then, with its
// "searching" message; a text searched as it was typed shows none.
TEST(IncrementalSearch, EnterSearchesWhenTheTextWasNotSearched) {
  struct Case {
    const char* what;
    std::int64_t typed_at;  // the keys' arrival (kWhenAwaited: each after the last was done)
    bool searching_shown;
  } cases[] = {
      {"searched as typed", HeadlessDevice::kWhenAwaited, false},
      {"typed ahead, Enter too", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", fixture());
    Session s;
    bool searching = false;
    s.device().on_present = [&searching](const ScreenModel&) {
      searching = searching || platform::row_text(kPromptRow).find("searching") != std::string::npos;
    };
    s.press('f');
    for (char ch : std::string("gamut")) s.press(ch, c.typed_at);
    s.press(kKeyEnter, c.typed_at);
    s.run({"f.txt"});
    EXPECT_EQ(searching, c.searching_shown);
    EXPECT_EQ(viewer.line_no, 62 + 11);
    EXPECT_EQ(viewer.search_text, "gamut");
  }
}

// On a file larger than 256 MiB a search waits until no key has come for
// 0.15 s (3 ticks); a key meanwhile starts the wait again. A sparse file
// makes it large without writing it.
TEST(IncrementalSearch, ALargeFileIsSearchedAfterAPauseInTheTyping) {
  const View start{}, gamma{61, 3, "a gamma ray"};
  struct Case {
    const char* what;
    bool large;
    std::vector<std::pair<char, std::int64_t>> keys;   // and their ticks
    std::vector<std::pair<std::int64_t, View>> views;  // at these ticks
  } cases[] = {
      {"a small file: at once", false, {{'g', 1000}}, {{1001, gamma}}},
      {"a large file: 3 ticks later", true, {{'g', 1000}}, {{1001, start}, {1002, start}, {1004, gamma}}},
      {"a key in the pause starts it again", true, {{'g', 1000}, {'a', 1002}},
       {{1001, start}, {1004, start}, {1006, gamma}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.write("f.txt", fixture());
    if (c.large) std::filesystem::resize_file(path, (std::uintmax_t{256} << 20) + 1);
    Session s;
    s.press('f');
    // The keys and the looks at the view in the order of their ticks.
    std::size_t k = 0, v = 0;
    while (k < c.keys.size() || v < c.views.size()) {
      if (v == c.views.size() || (k < c.keys.size() && c.keys[k].second <= c.views[v].first)) {
        s.press(c.keys[k].first, c.keys[k].second);
        ++k;
      } else {
        const auto& [tick, view] = c.views[v++];
        when_waiting(s, tick, [&s, view, tick] { expect_view(s, view, "at tick " + std::to_string(tick)); });
      }
    }
    s.run({"f.txt"});
    EXPECT_EQ(s.device().keys_left(), 0u);
  }
}

// A change of size while the prompt is open draws the view and the prompt
// again; the next search places its match on the new Find row, and ESC goes
// back to where the Find began, shown at the new size.
TEST(IncrementalSearch, TheTerminalCanChangeSizeWhileThePromptIsOpen) {
  ScratchDir dir;
  dir.write("f.txt", fixture());
  Session s;
  s.press('f').type("gam");
  s.device().add_resize(40, 100);
  when_waiting(s, 1000, [&s] {
    ASSERT_EQ(s.rows(), 40);
    EXPECT_NE(s.row(38).find(" case-insensitive Find: gam "), std::string::npos) << s.row(38);
    EXPECT_EQ(s.trimmed(1), "line 49");  // the top line kept
  });
  s.type("u");
  when_waiting(s, 2000, [&s] {
    EXPECT_EQ(s.trimmed(20), "the gamut");  // Find's row at 40 rows
    EXPECT_EQ(viewer.line_no, 62 + 19);
    EXPECT_EQ(s.attr(5, 20), kMatchAttr);
    EXPECT_NE(s.row(38).find(" case-insensitive Find: gamu "), std::string::npos) << s.row(38);
  });
  s.press(kKeyEsc);
  s.run({"f.txt"});
  EXPECT_EQ(s.trimmed(1), "line 1");
  EXPECT_EQ(viewer.line_no, 39);
  EXPECT_EQ(viewer.search_text, "");
}

// A change of size while a search of the typed text runs, or while its match
// is placed: the match ends on the new Find row all the same.
TEST(IncrementalSearch, AChangeOfSizeDuringASearchGivesAnExactPlace) {
  ScratchDir dir;
  dir.write("big.txt", kel_test::numbered_lines(300000));  // about 14 of the scans' blocks
  for (int polls : {0, 1, 3, 8, 12}) {
    SCOPED_TRACE("after " + std::to_string(polls) + " polls");
    Session s;
    s.press('f').type("line 250000");  // the last key's search goes on from line 25000
    s.device().add_resize_after_polls(10, 40, polls);
    when_waiting(s, 1000, [&s] {
      ASSERT_EQ(s.rows(), 10);
      EXPECT_EQ(s.trimmed(5), "line 250000");  // Find's row at 10 rows
      EXPECT_EQ(viewer.line_no, 250000 + 4);
    });
    s.run({"big.txt"});
    EXPECT_EQ(s.device().keys_left(), 0u);
  }
  // A search that a key stops after a change of size leaves the view that
  // the change drew: the reading position follows its last row.
  Session stopped;
  stopped.press('f').type("line 250000");
  stopped.device().add_resize_after_polls(10, 40, 3);
  stopped.device().add_key_after_polls(ext(kScanEnd), 1);
  when_waiting(stopped, 1000, [&stopped] {
    ASSERT_EQ(stopped.rows(), 10);
    EXPECT_EQ(stopped.shown_line_numbers().back(), viewer.line_no);
    EXPECT_EQ(viewer.view_file->tell(), viewer.file_pos);
    EXPECT_EQ(stopped.trimmed(1), "line 24988");  // the top line of the match of "line 25000", kept
  });
  stopped.run({"big.txt"});
  EXPECT_EQ(stopped.device().keys_left(), 0u);
}

// Without search as you type the prompt edits its text and nothing moves
// until Enter. After Enter, searched as typed, the other matches on the
// screen stay lit; without, they are lit from the next repaint on.
TEST(IncrementalSearch, NoIncsearchSearchesOnlyOnEnter) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t line_no_while_typing;
    bool others_lit;
  } cases[] = {
      {{"f.txt"}, 61 + 11, true},
      {{"--no-incsearch", "f.txt"}, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    dir.write("f.txt", fixture());
    Session s;
    s.press('f').type("gam");
    when_waiting(s, 1000, [&c] { EXPECT_EQ(viewer.line_no, c.line_no_while_typing); });
    s.press(kKeyEnter);
    s.run(c.args);
    EXPECT_EQ(viewer.line_no, 61 + 11);
    EXPECT_EQ(s.trimmed(kFindRow), "a gamma ray");
    EXPECT_EQ(s.attr(3, kFindRow), kMatchAttr);
    EXPECT_EQ(s.trimmed(kFindRow + 1), "the gamut");
    EXPECT_EQ(s.attr(5, kFindRow + 1) == kMatchAttr, c.others_lit);
  }
}

// Among several files each keeps its own Find text and view; ESC in one
// leaves it as it was.
TEST(IncrementalSearch, EachOfSeveralFilesKeepsItsOwnFind) {
  ScratchDir dir;
  dir.write("a.txt", fixture({"alpha gamma"}));
  dir.write("b.txt", fixture({"beta gamma"}));
  Session s;
  s.press('f').type("gam").press(kKeyEnter);         // in a.txt
  s.press(':').press('n').press('f').type("gamm");   // in b.txt, the view following
  when_waiting(s, 1000, [&s] { EXPECT_EQ(s.trimmed(kFindRow), "beta gamma"); });
  s.press(kKeyEsc);
  when_waiting(s, 2000, [&s] {
    EXPECT_EQ(viewer.line_no, 24);
    EXPECT_EQ(viewer.search_text, "");
    EXPECT_FALSE(viewer.highlight.on);
  });
  s.press(':').press('p');
  s.run({"a.txt", "b.txt"});
  EXPECT_EQ(viewer.search_text, "gam");
  EXPECT_EQ(s.trimmed(kFindRow), "alpha gamma");
  EXPECT_EQ(last_match.line, 61);
}

// While the view follows the text as it is typed, the status line tells the
// line on the last text row, at 80x25 and at another size: as a text finds
// its match, as a longer one goes on, as Backspace comes back and when no
// text puts the start view back.
TEST(IncrementalSearch, TheStatusLineShowsTheLineOnTheLastRow) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 1000; ++i)
    text += "line " + std::to_string(i) + (i == 200 ? " alpha" : i == 600 ? " alpine" : i == 900 ? " alps" : "") + "\n";
  dir.write("f.txt", text);
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{40, 120}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    Session s;
    s.device().rows = rows;
    s.device().columns = columns;
    // The number of the line on the last text row on each screen shown with the prompt open.
    std::vector<int> last_rows;
    s.device().on_present = [&last_rows, rows = rows](const ScreenModel&) {
      const std::string last = row_text(rows - 1), status = row_text(rows);
      if (row_text(rows - 2).find("Find:") == std::string::npos || last.rfind("line ", 0) != 0) return;
      const int number = std::atoi(last.c_str() + 5);
      if (last_rows.empty() || last_rows.back() != number) last_rows.push_back(number);
      EXPECT_NE(status.find(" line " + std::to_string(number) + " "), std::string::npos) << status;
    };
    s.press('f').type("alp").type("i").press(kBackspace).type("s").press(kBackspace).press(kBackspace);
    s.press(kBackspace).press(kBackspace);
    s.run({"f.txt"});
    const int below = (rows - 2) / 2;  // the lines under Find's row
    const int start = rows - 1;        // the last line of the first screen
    EXPECT_EQ(last_rows, (std::vector<int>{start, 200 + below, 600 + below, 200 + below, 900 + below, 200 + below, start}));
  }
}

}  // namespace

// The searches run while the text is typed read the file on their own: once
// the prompt is left, the next move goes on from the view the screen shows.
TEST(IncrementalSearch, TheNextMoveAfterThePromptGoesOnFromTheViewShown) {
  struct Case {
    const char* what;
    std::vector<Key> typed;
    Key leave;
    const char* top;   // row 1 after j
    int line_no;       // the line on the last row after j
  } cases[] = {
      {"no match, ESC", keys_of("zebra"), {kKeyEsc, 0}, "line 2", 25},
      {"a match, ESC", keys_of("gamu"), {kKeyEsc, 0}, "line 2", 25},
      {"a match, Enter", keys_of("gamu"), {kKeyEnter, 0}, "line 51", 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("f.txt", fixture());
    Session s;
    s.press('f').press(ext(kScanHome)).press(ext(kScanCtrlEnd));  // the offered text emptied
    for (const Key& key : c.typed) s.press(key);
    s.press(c.leave).press('j');
    s.run({"f.txt"});
    EXPECT_EQ(s.trimmed(1), c.top);
    EXPECT_EQ(viewer.line_no, c.line_no);
  }
}
