// Reading key map text: the names of keys, the words of a line, the sections,
// and a text read into a table of bindings. All of it is constexpr, so that
// kel's two profiles are read while kel is compiled (key_profiles.cpp) by the
// same code that reads a user's file at run time (keymap.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/keymap.h"
#include "platform/keys.h"

namespace key_text {

using platform::Key;

inline constexpr std::string_view kModeNames[kKeyModes] = {"view", "prompt", "bookmarks", "help", "files"};

constexpr Key plain(int code) { return {code, 0}; }
constexpr Key extended(int scan) { return {0, scan}; }

// Keys with names of their own. The first name of a key is the one shown.
struct NamedKey {
  std::string_view name;
  Key key;
};
inline constexpr NamedKey kNamedKeys[] = {
    {"Space", plain(' ')},
    {"Hash", plain('#')},
    {"LeftBracket", plain('[')},
    {"Enter", plain(platform::kKeyEnter)},
    {"Tab", plain(platform::kKeyTab)},
    {"Esc", plain(platform::kKeyEsc)},
    {"Backspace", plain(platform::kKeyBackspace)},
    {"Up", extended(platform::kScanUp)},
    {"Down", extended(platform::kScanDown)},
    {"Left", extended(platform::kScanLeft)},
    {"Right", extended(platform::kScanRight)},
    {"Home", extended(platform::kScanHome)},
    {"End", extended(platform::kScanEnd)},
    {"PgUp", extended(platform::kScanPgUp)},
    {"PgDn", extended(platform::kScanPgDn)},
    {"Ins", extended(platform::kScanIns)},
    {"Del", extended(platform::kScanDel)},
    {"Ctrl+Up", extended(platform::kScanCtrlUp)},
    {"Ctrl+Down", extended(platform::kScanCtrlDown)},
    {"Ctrl+Left", extended(platform::kScanCtrlLeft)},
    {"Ctrl+Right", extended(platform::kScanCtrlRight)},
    {"Ctrl+Home", extended(platform::kScanCtrlHome)},
    {"Ctrl+End", extended(platform::kScanCtrlEnd)},
    {"Ctrl+PgUp", extended(platform::kScanCtrlPgUp)},
    {"Ctrl+PgDn", extended(platform::kScanCtrlPgDn)},
    {"Ctrl+Ins", extended(platform::kScanCtrlIns)},
    {"Ctrl+Del", extended(platform::kScanCtrlDel)},
    {"Alt+Up", extended(platform::kScanAltUp)},
    {"Alt+Down", extended(platform::kScanAltDown)},
    {"Alt+Left", extended(platform::kScanAltLeft)},
    {"Alt+Right", extended(platform::kScanAltRight)},
    {"Alt+Home", extended(platform::kScanAltHome)},
    {"Alt+End", extended(platform::kScanAltEnd)},
    {"Alt+PgUp", extended(platform::kScanAltPgUp)},
    {"Alt+PgDn", extended(platform::kScanAltPgDn)},
    {"Alt+Ins", extended(platform::kScanAltIns)},
    {"Alt+Del", extended(platform::kScanAltDel)},
};

// F1..F10 and Shift+F1..Shift+F10 run on from these scan codes.
inline constexpr int kScanF1 = 0x3B, kScanShiftF1 = 0x54, kFunctionKeys = 10;
inline constexpr int kCtrlLetters = 26;

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The number 1..10 of "F<n>", else 0.
constexpr int function_number(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || text[0] != 'F') return 0;
  int n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kFunctionKeys && text[1] != '0' ? n : 0;
}

// The key that `name` names; false when it names none.
constexpr bool read_key_name(std::string_view name, Key* key) {
  // A printable character is its own name, but for the blank, '#' that
  // begins a comment and '[' that begins a section.
  if (name.size() == 1) {
    if (name[0] <= ' ' || name[0] >= 0x7F || name[0] == '#' || name[0] == '[') return false;
    *key = plain(name[0]);
    return true;
  }
  for (const NamedKey& named : kNamedKeys)
    if (name == named.name) {
      *key = named.key;
      return true;
    }
  if (const int n = function_number(name)) {
    *key = extended(kScanF1 + n - 1);
    return true;
  }
  if (name.starts_with("Shift+")) {
    if (const int n = function_number(name.substr(6))) {
      *key = extended(kScanShiftF1 + n - 1);
      return true;
    }
    return false;
  }
  if (name.size() == 6 && name.starts_with("Ctrl+") && is_letter(name[5])) {
    *key = plain((name[5] | 0x20) - 'a' + 1);
    return true;
  }
  if (name.size() == 5 && name.starts_with("Alt+")) {
    const char c = name[4];
    if (is_letter(c)) {
      *key = extended(platform::alt_letter_scan(c));
      return true;
    }
    if (c >= '0' && c <= '9') {
      *key = extended(c == '0' ? platform::kScanAlt0 : platform::kScanAlt1 + (c - '1'));
      return true;
    }
  }
  return false;
}

// What a line of key map text says: its first two words and how many there
// are (3 standing for three or more), blanks, tabs and a '#' comment left out.
struct LineWords {
  std::string_view first, second;
  int count = 0;
};
constexpr LineWords line_words(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  LineWords words;
  for (std::size_t at = 0; words.count < 3;) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    (words.count == 0 ? words.first : words.second) = line.substr(at, end - at);
    ++words.count;
    at = end;
  }
  return words;
}

// The mode whose section is named `name` ("view", ...), or -1.
constexpr int mode_of(std::string_view name) {
  for (int m = 0; m < kKeyModes; ++m)
    if (name == kModeNames[m]) return m;
  return -1;
}

// Gives the lines of a text one at a time, the last one with or without its line feed.
class Lines {
 public:
  constexpr explicit Lines(std::string_view text) : text_(text) {}
  // The next line in *line; false after the last.
  constexpr bool next(std::string_view* line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    *line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The number of lines of `text`; each binds one key at most.
constexpr std::size_t line_count(std::string_view text) {
  std::size_t lines = 0;
  std::string_view line;
  for (Lines reader(text); reader.next(&line);) ++lines;
  return lines;
}

// The bindings of a profile in the order a KeyMap keeps them: each mode's
// keys in the order they were first bound.
template <std::size_t Capacity>
struct BindingTable {
  std::array<ProfileBinding, Capacity> bindings{};
  std::size_t size = 0;

  constexpr std::span<const ProfileBinding> view() const { return {bindings.data(), size}; }
};

// `table` with the lines of `text` applied, as apply_key_map applies them.
// It reads kel's own texts while kel is compiled: a line it cannot apply (a
// profile line among them) stops the compiling at its throw.
template <std::size_t Capacity>
constexpr BindingTable<Capacity> applied(BindingTable<Capacity> table, std::string_view text) {
  int mode = static_cast<int>(KeyMode::view);
  std::string_view line;
  for (Lines reader(text); reader.next(&line);) {
    const LineWords words = line_words(line);
    if (words.count == 0) continue;
    if (words.first.starts_with('[')) {
      mode = words.first.ends_with(']') ? mode_of(words.first.substr(1, words.first.size() - 2)) : -1;
      if (words.count != 1 || mode < 0) throw "a section that is none";
      continue;
    }
    const bool unbind = words.first == "unbind";
    Key key;
    if (words.count != 2 || !read_key_name(unbind ? words.second : words.first, &key)) throw "a line that binds no key";
    std::size_t at = 0;
    while (at < table.size && !(table.bindings[at].mode == static_cast<KeyMode>(mode) && table.bindings[at].key == key))
      ++at;
    if (unbind) {
      if (at == table.size) continue;
      for (--table.size; at < table.size; ++at) table.bindings[at] = table.bindings[at + 1];
    } else if (at < table.size) {
      table.bindings[at].command = words.second;
    } else {
      if (at == Capacity) throw "more bindings than lines";
      table.bindings[table.size++] = {static_cast<KeyMode>(mode), key, words.second};
    }
  }
  return table;
}

}  // namespace key_text
