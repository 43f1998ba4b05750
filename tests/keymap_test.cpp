// The key map: key names both ways, key map text with its sections,
// comments, unbind and profiles, the errors it reports by line, and the two
// profiles kel carries against the commands every mode has.
#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "core/keymap.h"
#include "platform/keys.h"

using namespace platform;

namespace {

Key plain(int code) { return {code, 0}; }
Key ext(int scan) { return {0, scan}; }

TEST(KeyNames, EveryKindOfNameReadsAndIsWrittenBack) {
  struct Case {
    const char* name;
    Key key;
  } cases[] = {
      {"n", plain('n')},
      {"N", plain('N')},
      {"?", plain('?')},
      {"]", plain(']')},
      {"Space", plain(' ')},
      {"Hash", plain('#')},
      {"LeftBracket", plain('[')},
      {"Enter", plain(kKeyEnter)},
      {"Tab", plain(kKeyTab)},
      {"Esc", plain(kKeyEsc)},
      {"Backspace", plain(kKeyBackspace)},
      {"Ctrl+L", plain(12)},
      {"Ctrl+A", plain(1)},
      {"Ctrl+Z", plain(26)},
      {"Alt+J", ext(kScanAltJ)},
      {"Alt+F", ext(kScanAltF)},
      {"Alt+1", ext(kScanAlt1)},
      {"Alt+0", ext(kScanAlt0)},
      {"F1", ext(0x3B)},
      {"F3", ext(kScanF3)},
      {"F10", ext(0x44)},
      {"Shift+F3", ext(kScanShiftF3)},
      {"Shift+F10", ext(0x5D)},
      {"PgDn", ext(kScanPgDn)},
      {"PgUp", ext(kScanPgUp)},
      {"Up", ext(kScanUp)},
      {"Home", ext(kScanHome)},
      {"Del", ext(kScanDel)},
      {"Ctrl+End", ext(kScanCtrlEnd)},
      {"Ctrl+Left", ext(kScanCtrlLeft)},
      {"Alt+PgDn", ext(kScanAltPgDn)},
      {"Alt+Home", ext(kScanAltHome)},
  };
  for (const Case& c : cases) {
    Key key{-1, -1};
    EXPECT_TRUE(parse_key_name(c.name, &key)) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(key_name(c.key), c.name);
  }
}

// Every key that has a name reads back from it as itself, and the names
// reach every key a terminal gives that a key map may bind.
TEST(KeyNames, EveryNamedKeyReadsBackFromItsName) {
  int named = 0;
  for (int code = 0; code < 256; ++code)
    for (Key key : {plain(code), ext(code)}) {
      const std::string name = key_name(key);
      if (name.empty()) continue;
      ++named;
      Key back{-1, -1};
      EXPECT_TRUE(parse_key_name(name, &back)) << name;
      EXPECT_EQ(back, key) << name;
    }
  // The printable characters, 26 Ctrl letters (Ctrl+H, I and M as Backspace,
  // Tab and Enter), Esc; 26 Alt letters, Alt with 10 digits, 20 function keys
  // and 30 cursor and edit keys.
  EXPECT_EQ(named, (0x7E - 0x20) + 1 + 26 + 1 + 26 + 10 + 20 + 30);
}

TEST(KeyNames, CtrlAndAltTakeEitherCaseOfTheLetterAndTheRestIsRefused) {
  Key key;
  ASSERT_TRUE(parse_key_name("Ctrl+l", &key));
  EXPECT_EQ(key, plain(12));
  ASSERT_TRUE(parse_key_name("Alt+j", &key));
  EXPECT_EQ(key, ext(kScanAltJ));
  // Ctrl+H and Ctrl+I are the codes that Backspace and Tab give, and are named so.
  ASSERT_TRUE(parse_key_name("Ctrl+H", &key));
  EXPECT_EQ(key_name(key), "Backspace");
  for (const char* name : {"", "#", "[", " ", "nn", "ctrl+L", "Ctrl+", "Ctrl+1", "Ctrl+LL", "Alt+", "Alt+?",
                           "F0", "F11", "F01", "Shift+F0", "Shift+A", "Shift+", "PGDN", "space", "Super+X",
                           "\x01", "\xC3\xA9"})
    EXPECT_FALSE(parse_key_name(name, &key)) << name;
  EXPECT_EQ(key_name(plain(200)), "");
  EXPECT_EQ(key_name(ext(0x01)), "");
}

// Alt with a letter names the key that the key decoder gives for it.
TEST(KeyNames, AltWithEachLetterIsTheKeyTheTerminalGives) {
  for (char c = 'a'; c <= 'z'; ++c)
    for (char letter : {c, static_cast<char>(c - 'a' + 'A')}) {
      Key key;
      ASSERT_TRUE(parse_key_name(std::string("Alt+") + letter, &key)) << letter;
      EXPECT_EQ(key, ext(alt_letter_scan(letter))) << letter;
      EXPECT_EQ(key_name(key), std::string("Alt+") + static_cast<char>(c - 'a' + 'A'));
    }
}

// Every command of every mode is known; "nope" is none.
bool known(KeyMode mode, std::string_view command) { return known_command(mode, command); }

TEST(KeyMapText, SectionsCommentsUnbindAndRebindApplyInOrder) {
  KeyMap map;
  const auto errors = apply_key_map(
      "# a comment line\n"
      "x quit   # a comment after a binding\n"
      "\n"
      "  X   quit-restore\t\n"
      "[prompt]\r\n"
      "Ctrl+A line-start\n"
      "[view]\n"
      "unbind X\n"
      "x help\n"
      "[files]\n"
      "Hash next-file\n",
      known, &map);
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(map.command(KeyMode::view, plain('x')), nullptr);
  EXPECT_EQ(*map.command(KeyMode::view, plain('x')), "help");
  EXPECT_EQ(map.command(KeyMode::view, plain('X')), nullptr);
  ASSERT_NE(map.command(KeyMode::prompt, plain(1)), nullptr);
  EXPECT_EQ(*map.command(KeyMode::prompt, plain(1)), "line-start");
  EXPECT_EQ(map.command(KeyMode::view, plain(1)), nullptr);  // sections keep their keys apart
  ASSERT_NE(map.command(KeyMode::files, plain('#')), nullptr);
}

TEST(KeyMapText, EachKindOfErrorIsReportedWithItsLineAndTheRestApplies) {
  KeyMap map;
  const auto errors = apply_key_map(
      "x quit\n"                  // 1
      "Foo quit\n"                // 2
      "y frobnicate\n"            // 3
      "z\n"                       // 4
      "z quit now\n"              // 5
      "[nowhere]\n"               // 6
      "[view\n"                   // 7
      "unbind Nothing\n"          // 8
      "profile vim\n"             // 9
      "[prompt]\n"                // 10
      "Enter page-forward\n"      // 11: a command of another mode
      "w quit\n"                  // 12: ... the other way round
      "unbind\n"                  // 13
      "profile\n",                // 14
      known, &map);
  struct Expected {
    int line;
    const char* reason;
  } expected[] = {
      {2, "unknown key \"Foo\""},
      {3, "unknown command \"frobnicate\" in [view]"},
      {4, "a key without a command"},
      {5, "more than a key and a command"},
      {6, "unknown section \"[nowhere]\""},
      {7, "a section is one word in brackets, such as [view]"},
      {8, "unknown key \"Nothing\""},
      {9, "unknown profile \"vim\"; it is default or less"},
      {11, "unknown command \"page-forward\" in [prompt]"},
      {12, "unknown command \"quit\" in [prompt]"},
      {13, "unbind without a key"},
      {14, "profile without a name"},
  };
  ASSERT_EQ(errors.size(), std::size(expected));
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i].line, expected[i].line);
    EXPECT_EQ(errors[i].reason, expected[i].reason);
  }
  ASSERT_NE(map.command(KeyMode::view, plain('x')), nullptr);
  EXPECT_EQ(map.command(KeyMode::view, plain('y')), nullptr);
  EXPECT_EQ(map.command(KeyMode::view, plain('z')), nullptr);
}

TEST(KeyMapText, AProfileLineStartsAgainFromThatProfile) {
  KeyMap map;
  EXPECT_TRUE(apply_key_map("x quit\nprofile less\nv help\n", known, &map).empty());
  EXPECT_EQ(map.command(KeyMode::view, plain('x')), nullptr);  // before the profile: gone
  EXPECT_EQ(*map.command(KeyMode::view, plain('n')), "repeat-find");
  EXPECT_EQ(*map.command(KeyMode::view, plain('v')), "help");
  EXPECT_EQ(map.profile, "less");
  KeyMap back;
  EXPECT_TRUE(apply_key_map("profile less\nprofile default\n", known, &back).empty());
  KeyMap own;
  profile_map("default", known, &own);
  EXPECT_EQ(back, own);
}

TEST(Profiles, EveryBindingOfBothProfilesIsACommandOfItsMode) {
  KeyMap map;
  EXPECT_TRUE(apply_key_map(default_key_map_text(), known, &map).empty());
  EXPECT_TRUE(apply_key_map(less_key_map_text(), known, &map).empty());
}

// The two profiles' maps are made from tables read while compiling: they are
// the maps that their texts give when read as a user's file is, each key to
// the same command and each command's keys in the same order (the order the
// help's pages and the status line's help hint take them in).
TEST(Profiles, TheMapsMadeAtOnceAreTheMapsTheirTextsGive) {
  struct Case {
    const char* profile;
    std::vector<std::string_view> texts;
  } cases[] = {
      {"default", {default_key_map_text()}},
      {"less", {default_key_map_text(), less_key_map_text()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    KeyMap read;
    for (std::string_view text : c.texts) EXPECT_TRUE(apply_key_map(text, known, &read).empty());
    KeyMap made;
    ASSERT_TRUE(profile_map(c.profile, nullptr, &made));
    EXPECT_EQ(made.profile, c.profile);
    EXPECT_TRUE(made == read);
    EXPECT_TRUE(made.binds_just(profile_bindings(c.profile)));
    EXPECT_TRUE(read.binds_just(profile_bindings(c.profile)));
    for (int m = 0; m < kKeyModes; ++m)
      for (const CommandInfo& info : commands_of(static_cast<KeyMode>(m)))
        EXPECT_EQ(made.keys_of(static_cast<KeyMode>(m), info.name), read.keys_of(static_cast<KeyMode>(m), info.name))
            << mode_name(static_cast<KeyMode>(m)) << " " << info.name;
  }
  KeyMap own;
  profile_map("default", nullptr, &own);
  EXPECT_FALSE(own.binds_just(profile_bindings("less")));
  own.bind(KeyMode::help, plain('x'), "next-page");
  EXPECT_FALSE(own.binds_just(profile_bindings("default")));
  own.unbind(KeyMode::help, plain('x'));
  own.bind(KeyMode::view, plain('q'), "quit-restore");
  EXPECT_FALSE(own.binds_just(profile_bindings("default")));
  EXPECT_TRUE(profile_bindings("vim").empty());
}

TEST(Profiles, KelsOwnMapAnswersToBothCasesOfEveryLetter) {
  KeyMap own;
  profile_map("default", known, &own);
  for (KeyMode mode : {KeyMode::view, KeyMode::files})
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string* lower = own.command(mode, plain(c));
      const std::string* upper = own.command(mode, plain(c - 'a' + 'A'));
      ASSERT_EQ(lower == nullptr, upper == nullptr) << c;
      if (lower != nullptr) {
        EXPECT_EQ(*lower, *upper) << c;
      }
    }
}

TEST(Profiles, CommandNamesAreUniqueInEachModeAndEachHasADescription) {
  for (int m = 0; m < kKeyModes; ++m) {
    std::set<std::string> seen;
    for (const CommandInfo& info : commands_of(static_cast<KeyMode>(m))) {
      EXPECT_TRUE(seen.insert(info.name).second) << info.name;
      EXPECT_NE(std::string(info.description), "") << info.name;
    }
  }
}

}  // namespace
