// The help and information screens: the help screen's rows as a person reads
// them, the information screen's layout and its banner, and the key that
// takes either screen away.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "extras/extras.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "app/app.h"
#include "core/keymap.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

constexpr std::uint8_t kNormal = 0x07, kReverse = 0x70;

// Row `row` of the screen in UTF-8, trailing blanks removed.
std::string shown(int row) {
  std::string text;
  for (unsigned char c : row_text(row)) append_utf8(text, cp437_glyph(c));
  return text.erase(text.find_last_not_of(' ') + 1);
}

// Rows 5 to 24 of the help screen, character for character.
const char* const kHelpTable[] = {
    " │──────────────────────┬───────────────────────┬─────────────────────────────│",
    " │ page fwd  <spacebar> │ Find text     <f> </> │ set bookMark            <m> │",
    " │           <n> <PgDn> │            <ctrl>+<s> │ go to a bookmark     <0..9> │",
    " │ page back <u> <PgUp> │ Find text  <ctrl>+<f> │ lisT bookmarks          <t> │",
    " │           <b> (fast) │   (case-sensitive)    │ Save bookmarks to file  <s> │",
    " │ line fwd     <j> <↓> │ return from       <-> │ Retrieve bookmark file  <r> │",
    " │ line back    <k> <↑> │   Find or Goto        │ Clear all bookmarks     <c> │",
    " │ move right   <l> <→> │ cycle encoding    <e> ├─────────────────────────────│",
    " │ move left    <h> <←> │ text color <ctrl>+<c> │ command-line switches:      │",
    " │ end of file    <End> │ gray text  <ctrl>+<g> │ -f      convert to dos crlf │",
    " │ top of file   <Home> │ tab width       <Tab> │ -g      dark gray text      │",
    " │──────────────────────┴─────────┬──────────┬──┘ -c<nn>  text color (1..15)  │",
    " │ Quit, leave kel on screen  <q> │ Help <?> │    -t<n>   tab width (1..9)    │",
    " │ quit, redraw old screen  <ESC> │ Info <i> ├────────────────────────────────│",
    " │ toggle text Write-out      <w> │ Goto <g> │ usage: kel [switches] filename │",
    " │────────────────────────────────┴──────────┴────────────────────────────────│",
    " │ <ctrl> makes movement commands continuous.  <alt> multiplies them.  RTFM.  │",
    " │ Find groks '?' wildcard; for example \"a?c\" = \"abc\", \"azc\", \"a{c\", etc.     │",
    " │ bookmark 0 is invoked on startup.  bookmarks are saved with file as *.kbm  │",
    " └────────────────────────────────────────────────────────────────────────────┘",
};

class Screens : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("f.txt", kel_test::numbered_lines(100)); }
  ScratchDir dir;
};

TEST_F(Screens, TheHelpScreenShowsEveryKeyInItsFrame) {
  Session s;
  s.type("?").run({"f.txt"});
  EXPECT_EQ(shown(1), " ┌" + [] {
    std::string bar;
    for (int i = 0; i < 76; ++i) bar += "─";
    return bar;
  }() + "┐");
  EXPECT_EQ(shown(3).rfind(" │─", 0), 0u);
  for (int row = 5; row <= 24; ++row) EXPECT_EQ(shown(row), kHelpTable[row - 5]) << "row " << row;
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(s.row(row).size(), 80u);
  // The title bar: columns 4 to 77 of row 2 reversed, the frame around it not.
  const std::string title = s.row(2).substr(3, 74);
  EXPECT_NE(title.find("kel"), std::string::npos);
  EXPECT_NE(title.find("version 2.0"), std::string::npos);
  EXPECT_NE(title.find("online help"), std::string::npos);
  EXPECT_EQ(s.row(2)[1], '\xB3');
  EXPECT_EQ(s.row(2)[78], '\xB3');
  for (int column = 4; column <= 77; ++column) EXPECT_EQ(s.attr(column, 2), kReverse) << column;
  EXPECT_EQ(s.attr(3, 2), kNormal);
  EXPECT_EQ(s.attr(78, 2), kNormal);
  // The blinking white dot on the notice line.
  EXPECT_EQ(s.row(4)[50], '.');
  EXPECT_EQ(s.attr(51, 4), 0x8F);
  // Row 25: only the reversed prompt from column 27.
  EXPECT_EQ(s.row(25), std::string(26, ' ') + " hit any key to continue. " + std::string(28, ' '));
  for (int column = 27; column <= 52; ++column) EXPECT_EQ(s.attr(column, 25), kReverse);
  EXPECT_EQ(s.attr(53, 25), kNormal);
}

TEST_F(Screens, AKeyTakesAScreenAwayAndDoesNothingElse) {
  struct Case {
    const char* name;
    char screen;
    Key key;
  } cases[] = {
      {"help, q", '?', {'q', 0}},
      {"help, arrow right", '?', ext(kScanRight)},
      {"info, space", 'i', {' ', 0}},
      {"info, page down", 'i', ext(kScanPgDn)},
  };
  for (const Case& c : cases) {
    Session s;
    s.type(" ").press(c.screen).press(c.key, 40).run({"f.txt"});
    EXPECT_FALSE(s.ended()) << c.name;
    EXPECT_EQ(s.shown_line_numbers(), lines_from(24)) << c.name;
    EXPECT_EQ(viewer.line_no, 47) << c.name;
    EXPECT_EQ(s.row(25).substr(0, 31), "./f.txt                 line 47") << c.name;
  }
}

// The text rows of every page of the help (opened with `help`), turned with
// PgDn, for a run with `args`.
std::vector<std::string> help_pages(int help, const std::vector<std::string>& args) {
  std::vector<std::string> pages;
  for (int turns = 0;; ++turns) {
    Session s;
    s.press(help);
    for (int k = 0; k < turns; ++k) s.press(ext(kScanPgDn));
    s.run(args);
    std::string page;
    for (int r = 1; r <= 24; ++r) page += s.row(r) + "\n";
    if (!pages.empty() && page == pages.back()) return pages;
    pages.push_back(page);
  }
}

// After the first page the help lists the keys of the map in force, each
// command with its keys; under another map the first page too. The last
// page is the options'. PgDn or Down turns on, PgUp or Up back, any other
// key closes.
TEST_F(Screens, TheHelpsPagesOfKeysAreMadeFromTheMapInForce) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"f.txt"},
                                               std::vector<std::string>{"--keys=less", "f.txt"}}) {
    const bool own = args.size() == 1;
    SCOPED_TRACE(own ? "kel's own keys" : "the less profile");
    const std::vector<std::string> pages = help_pages(own ? '?' : 'h', args);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].find("online help") != std::string::npos, own);
    EXPECT_NE(pages.back().find("command-line options"), std::string::npos);
    std::string keys;
    for (std::size_t p = own ? 1 : 0; p + 1 < pages.size(); ++p) {
      EXPECT_NE(pages[p].find("the keys of the map in force"), std::string::npos) << p;
      keys += pages[p];
    }
    // Each command that has keys shows its description after its first key.
    for (int m = 0; m < kKeyModes; ++m)
      for (const CommandInfo& info : commands_of(static_cast<KeyMode>(m))) {
        const std::vector<Key> bound = key_map().keys_of(static_cast<KeyMode>(m), info.name);
        if (bound.empty()) continue;
        const std::string description(info.description);
        const bool numbered = description.back() >= '0' && description.back() <= '9';
        const std::string shown = numbered ? description.substr(0, description.size() - 1) + "n" : description;
        EXPECT_NE(keys.find(" " + key_name(bound.front()) + " "), std::string::npos) << info.name;
        EXPECT_NE(keys.find(shown.substr(0, 52)), std::string::npos) << info.name;
      }
    // f pages in the less profile, and Finds in kel's own keys.
    const std::size_t paging = keys.find(" a page forward");
    ASSERT_NE(paging, std::string::npos);
    const std::string paging_row = keys.substr(keys.rfind('\n', paging) + 1, paging - keys.rfind('\n', paging));
    EXPECT_EQ(paging_row.find(" f ") != std::string::npos, !own) << paging_row;
  }
  Session back;
  back.press('?').press(ext(kScanDown)).press(ext(kScanPgUp)).run({"f.txt"});
  EXPECT_NE(back.row(2).find("online help"), std::string::npos);
  Session closed;
  closed.press('?').press(ext(kScanPgDn)).press('x').run({"f.txt"});
  EXPECT_EQ(closed.shown_line_numbers(), lines_from(1));
}

TEST_F(Screens, TheInformationScreenShowsLogoVersionAndDate) {
  Session s;
  s.run({"f.txt"});
  info_screen();
  // The shadow shows left and right of the leaning logo.
  EXPECT_EQ(s.row(7)[14], '\xDF');
  EXPECT_EQ(s.attr(15, 7), 0x08);
  EXPECT_EQ(s.row(7)[61], '\xDF');
  EXPECT_EQ(s.row(7)[62], ' ');
  EXPECT_EQ(s.row(10)[16], '\xDF');
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(s.row(5 + k).find_first_not_of(" \xDF"), static_cast<std::size_t>(20 + k)) << k;
    EXPECT_EQ(s.attr(21 + k, 5 + k), kNormal);
  }
  EXPECT_EQ(shown(16), std::string(30, ' ') + "┌────────────────┐");
  EXPECT_EQ(shown(17), std::string(30, ' ') + "│  version  2.0  │");
  EXPECT_EQ(shown(18), std::string(30, ' ') + "└────────────────┘");
  EXPECT_EQ(s.attr(31, 17), 0x0F);
  EXPECT_EQ(s.row(23).substr(3, 11), "Mar 25 1996");
  EXPECT_EQ(s.attr(4, 23), 0x08);
  EXPECT_EQ(screen().cursor_x, 1);
  EXPECT_EQ(screen().cursor_y, 24);
}

// The banner on its own, on a bare screen: a key arrives at tick `ticks`.
class Banner : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_viewer_state();
    reset_screen();
    reset_keyboard();
    install_device(&device);
  }
  void TearDown() override { install_device(nullptr); }
  void run_until(std::int64_t ticks) {
    reset_screen();
    reset_keyboard();
    Key dropped;
    while (device.keys_left() > 0) device.next_key(dropped, true);
    device.now = 0;
    device.add_key({'x', 0}, ticks);
    banner_loop();
  }
  HeadlessDevice device;
};

// `count` copies of " Kel!".
std::string copies(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " Kel!";
  return text;
}

TEST_F(Banner, EachPassStopsFiveColumnsShortOfTheOneBefore) {
  run_until(3);  // the first pass at its third step
  EXPECT_EQ(row_text(24), "  " + copies(1) + std::string(73, ' '));
  EXPECT_EQ(screen().at(4, 24).attr, 0x0F);
  run_until(75 + 3);  // the first copy in place, the second pass at its third step
  EXPECT_EQ(row_text(24), "  " + copies(1) + std::string(67, ' ') + copies(1) + " ");
  EXPECT_TRUE(key_waiting());  // the key is left for the caller
  EXPECT_EQ(screen().cursor_y, 25);
}

TEST_F(Banner, TheWipeSlidesTheRowLeftAndAKeyStopsItHalfWay) {
  const std::string full = "    " + copies(15) + " ";
  run_until(600);  // all fifteen passes
  EXPECT_EQ(row_text(24), full);
  run_until(600 + 40);
  EXPECT_EQ(row_text(24), full.substr(40) + std::string(40, ' '));
  run_until(600 + 80 + 2);  // a wipe to the end, and the next cycle begun
  EXPECT_EQ(row_text(24), " " + copies(1) + std::string(74, ' '));
}

}  // namespace
