// The key map: the names of keys, the map of each mode, and the reading of
// key map text, line by line, into a map.
#include "core/keymap.h"

#include <cstdlib>
#include <cstring>

#include "platform/keys.h"

using platform::Key;

namespace {

constexpr const char* kModeNames[kKeyModes] = {"view", "prompt", "bookmarks", "help", "files"};

// Keys with names of their own. The first name of a key is the one shown.
struct NamedKey {
  const char* name;
  Key key;
};
constexpr Key plain(int code) { return {code, 0}; }
constexpr Key extended(int scan) { return {0, scan}; }

const NamedKey kNamedKeys[] = {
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
constexpr int kScanF1 = 0x3B, kScanShiftF1 = 0x54, kFunctionKeys = 10;
constexpr int kCtrlLetters = 26;

// The number 1..10 of "F<n>", else 0.
int function_number(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || text[0] != 'F') return 0;
  int n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kFunctionKeys && text[1] != '0' ? n : 0;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter of an Alt+letter scan code, else 0.
char alt_scan_letter(int scan) {
  for (char c = 'a'; c <= 'z'; ++c)
    if (platform::alt_letter_scan(c) == scan) return static_cast<char>(c - 'a' + 'A');
  return 0;
}

// The words of a line, split on blanks and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q.append(text).push_back('"');
  return q;
}

}  // namespace

const char* mode_name(KeyMode mode) { return kModeNames[static_cast<int>(mode)]; }

bool parse_key_name(std::string_view name, Key* key) {
  for (const NamedKey& named : kNamedKeys)
    if (name == named.name) {
      *key = named.key;
      return true;
    }
  // A printable character is its own name, but for the blank, '#' that
  // begins a comment and '[' that begins a section.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F && name[0] != '#' && name[0] != '[') {
    *key = plain(name[0]);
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

std::string key_name(Key key) {
  for (const NamedKey& named : kNamedKeys)
    if (named.key == key) return named.name;
  if (key.code == 0) {
    const int scan = key.scan;
    if (scan >= kScanF1 && scan < kScanF1 + kFunctionKeys) return std::string("F").append(std::to_string(scan - kScanF1 + 1));
    if (scan >= kScanShiftF1 && scan < kScanShiftF1 + kFunctionKeys)
      return std::string("Shift+F").append(std::to_string(scan - kScanShiftF1 + 1));
    if (scan >= platform::kScanAlt1 && scan <= platform::kScanAlt0)
      return std::string("Alt+") + (scan == platform::kScanAlt0 ? '0' : static_cast<char>('1' + scan - platform::kScanAlt1));
    if (const char letter = alt_scan_letter(scan)) return std::string("Alt+") + letter;
    return "";
  }
  if (key.scan != 0) return "";
  if (key.code >= 1 && key.code <= kCtrlLetters) return std::string("Ctrl+") + static_cast<char>('A' + key.code - 1);
  if (key.code > ' ' && key.code < 0x7F) return std::string(1, static_cast<char>(key.code));
  return "";
}

void KeyMap::bind(KeyMode mode, Key key, const std::string& command) {
  for (Binding& binding : bindings_[static_cast<int>(mode)])
    if (binding.key == key) {
      binding.command = command;
      return;
    }
  bindings_[static_cast<int>(mode)].push_back({key, command});
}

void KeyMap::unbind(KeyMode mode, Key key) {
  std::erase_if(bindings_[static_cast<int>(mode)], [key](const Binding& b) { return b.key == key; });
}

const std::string* KeyMap::command(KeyMode mode, Key key) const {
  for (const Binding& binding : bindings_[static_cast<int>(mode)])
    if (binding.key == key) return &binding.command;
  return nullptr;
}

std::vector<Key> KeyMap::keys_of(KeyMode mode, std::string_view command) const {
  std::vector<Key> keys;
  for (const Binding& binding : bindings_[static_cast<int>(mode)])
    if (binding.command == command) keys.push_back(binding.key);
  return keys;
}

bool KeyMap::operator==(const KeyMap& other) const {
  for (int m = 0; m < kKeyModes; ++m) {
    if (bindings_[m].size() != other.bindings_[m].size()) return false;
    for (const Binding& binding : bindings_[m]) {
      const std::string* theirs = other.command(static_cast<KeyMode>(m), binding.key);
      if (theirs == nullptr || *theirs != binding.command) return false;
    }
  }
  return true;
}

std::vector<KeyMapError> apply_key_map(std::string_view text, const KnownCommand& known, KeyMap* map) {
  std::vector<KeyMapError> errors;
  KeyMode mode = KeyMode::view;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    auto fail = [&](std::string reason) { errors.push_back({number, std::move(reason)}); };
    const std::string_view first = words[0];
    if (first.starts_with('[')) {
      const std::string_view name = first.substr(1, first.size() - (first.ends_with(']') ? 2 : 1));
      int found = -1;
      for (int m = 0; m < kKeyModes; ++m)
        if (name == kModeNames[m]) found = m;
      if (words.size() != 1 || !first.ends_with(']')) fail("a section is one word in brackets, such as [view]");
      else if (found < 0) fail("unknown section " + quoted(first));
      else mode = static_cast<KeyMode>(found);
      continue;
    }
    if (words.size() != 2) {
      if (words.size() > 2) fail("more than a key and a command");
      else if (first == "unbind") fail("unbind without a key");
      else if (first == "profile") fail("profile without a name");
      else fail("a key without a command");
      continue;
    }
    if (first == "profile") {
      KeyMap fresh;
      if (!profile_map(words[1], known, &fresh)) fail("unknown profile " + quoted(words[1]) + "; it is default or less");
      else *map = std::move(fresh);
      continue;
    }
    Key key;
    if (first == "unbind") {
      if (!parse_key_name(words[1], &key)) fail("unknown key " + quoted(words[1]));
      else map->unbind(mode, key);
      continue;
    }
    if (!parse_key_name(first, &key)) {
      fail("unknown key " + quoted(first));
    } else if (known && !known(mode, words[1])) {
      fail("unknown command " + quoted(words[1]) + " in [" + mode_name(mode) + "]");
    } else {
      map->bind(mode, key, std::string(words[1]));
    }
  }
  return errors;
}

bool profile_map(std::string_view profile, const KnownCommand& known, KeyMap* map) {
  *map = KeyMap{};
  if (profile != "default" && profile != "less") return false;
  apply_key_map(default_key_map_text(), known, map);
  if (profile == "less") apply_key_map(less_key_map_text(), known, map);
  map->profile = std::string(profile);
  return true;
}

namespace {

// The map in force and whether it is kel's own, unchanged (the process's).
KeyMap& map_in_force() {
  static KeyMap map = [] {
    KeyMap own;
    profile_map("default", nullptr, &own);
    return own;
  }();
  return map;
}
bool own_map = true;

}  // namespace

KeyMap& key_map() { return map_in_force(); }

bool default_keys_in_force() { return own_map; }

void set_default_keys_in_force(bool unchanged) { own_map = unchanged; }

std::string_view bound_command(KeyMode mode, Key key) {
  const std::string* command = map_in_force().command(mode, key);
  return command != nullptr ? std::string_view(*command) : std::string_view();
}

std::string user_key_map_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kel/keys";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kel/keys";
  return "";
}
