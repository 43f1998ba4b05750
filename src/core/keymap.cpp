// The key map: the names of keys, the map of each mode, and the reading of
// key map text, line by line, into a map.
#include "core/keymap.h"

#include <cstdlib>
#include <optional>

#include "core/key_text.h"

using platform::Key;
using key_text::kFunctionKeys;
using key_text::kScanF1;
using key_text::kScanShiftF1;

namespace {

// The letter of an Alt+letter scan code, else 0.
char alt_scan_letter(int scan) {
  // The scan code is looked up backwards: each letter's own scan is asked for and compared, so
  // this agrees with platform::alt_letter_scan by construction.
  for (char c = 'a'; c <= 'z'; ++c)
    if (platform::alt_letter_scan(c) == scan) return static_cast<char>(c - 'a' + 'A');
  return 0;
}

// The text goes between the quotes as it stands; a quote inside it is not escaped.
std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q.append(text).push_back('"');
  return q;
}

}  // namespace

// The names are string literals, each ending in its NUL.
const char* mode_name(KeyMode mode) { return key_text::kModeNames[static_cast<int>(mode)].data(); }

bool parse_key_name(std::string_view name, Key* key) { return key_text::read_key_name(name, key); }

// The table of named keys is searched first, so its name wins over one that the ranges below would
// build.
std::string key_name(Key key) {
  for (const key_text::NamedKey& named : key_text::kNamedKeys)
    if (named.key == key) return std::string(named.name);
  if (key.code == 0) {
    const int scan = key.scan;
    // The scans of a row of function keys are consecutive: kScanF1 + 2 gives "F3".
    if (scan >= kScanF1 && scan < kScanF1 + kFunctionKeys) return std::string("F").append(std::to_string(scan - kScanF1 + 1));
    if (scan >= kScanShiftF1 && scan < kScanShiftF1 + kFunctionKeys)
      return std::string("Shift+F").append(std::to_string(scan - kScanShiftF1 + 1));
    // The digits run 1 to 9 and then 0, so the last scan of the range is set apart: kScanAlt1 + 4
    // gives "Alt+5", kScanAlt0 gives "Alt+0".
    if (scan >= platform::kScanAlt1 && scan <= platform::kScanAlt0)
      return std::string("Alt+") + (scan == platform::kScanAlt0 ? '0' : static_cast<char>('1' + scan - platform::kScanAlt1));
    if (const char letter = alt_scan_letter(scan)) return std::string("Alt+") + letter;
    return "";
  }
  // A key with both a code and a scan can get its name from the table only.
  if (key.scan != 0) return "";
  // Code 12 gives 'A' + 11, so "Ctrl+L".
  if (key.code >= 1 && key.code <= key_text::kCtrlLetters) return std::string("Ctrl+") + static_cast<char>('A' + key.code - 1);
  if (key.code > ' ' && key.code < 0x7F) return std::string(1, static_cast<char>(key.code));
  return "";
}

KeyMap::KeyMap(std::string_view profile_name, std::span<const ProfileBinding> bindings, const KnownCommand& known)
    : profile(profile_name) {
  // The counts include bindings that `known` may refuse, so they are an upper bound that saves the
  // vectors from growing while they are filled.
  std::size_t counts[kKeyModes] = {};
  for (const ProfileBinding& binding : bindings) ++counts[static_cast<int>(binding.mode)];
  for (int m = 0; m < kKeyModes; ++m) bindings_[m].reserve(counts[m]);
  // Bindings are appended without a search for the key, which is why a profile must not hold a key
  // twice in a mode: the comparisons below count on that.
  for (const ProfileBinding& binding : bindings)
    if (!known || known(binding.mode, binding.command))
      bindings_[static_cast<int>(binding.mode)].push_back({binding.key, std::string(binding.command)});
}

// A key that is already bound keeps its place in the list and gets the new command; a new key goes
// last. So a key stands at most once in a mode.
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

// The pointer goes into the map's own storage: a later bind or unbind in that mode, or a new map
// assigned over this one, can leave it dangling.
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

// The order of the bindings and the profile's name do not count. With no key twice in a mode,
// equal sizes and a match for each of our bindings leave the other map no room for an extra one.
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

bool KeyMap::binds_just(std::span<const ProfileBinding> bindings) const {
  std::size_t counts[kKeyModes] = {};
  for (const ProfileBinding& binding : bindings) ++counts[static_cast<int>(binding.mode)];
  for (int m = 0; m < kKeyModes; ++m)
    if (bindings_[m].size() != counts[m]) return false;
  for (const ProfileBinding& binding : bindings) {
    const std::string* ours = command(binding.mode, binding.key);
    if (ours == nullptr || *ours != binding.command) return false;
  }
  return true;
}

// The mode carries over from line to line; a bad section line, like a profile line, leaves it as
// it was.
std::vector<KeyMapError> apply_key_map(std::string_view text, const KnownCommand& known, KeyMap* map) {
  std::vector<KeyMapError> errors;
  KeyMode mode = KeyMode::view;
  int number = 0;
  std::string_view line;
  for (key_text::Lines lines(text); lines.next(&line);) {
    // Blank and comment lines are counted too, so an error's number is that of the line in the
    // text.
    ++number;
    const key_text::LineWords words = key_text::line_words(line);
    if (words.count == 0) continue;
    auto fail = [&](std::string reason) { errors.push_back({number, std::move(reason)}); };
    const std::string_view first = words.first;
    if (first.starts_with('[')) {
      // Takes off the brackets: "[view]" has 6 characters, and 4 from the second on give "view".
      // Without the closing bracket just the first is dropped, and the line is refused below.
      const int found = key_text::mode_of(first.substr(1, first.size() - (first.ends_with(']') ? 2 : 1)));
      if (words.count != 1 || !first.ends_with(']')) fail("a section is one word in brackets, such as [view]");
      else if (found < 0) fail("unknown section " + quoted(first));
      else mode = static_cast<KeyMode>(found);
      continue;
    }
    if (words.count != 2) {
      if (words.count > 2) fail("more than a key and a command");
      else if (first == "unbind") fail("unbind without a key");
      else if (first == "profile") fail("profile without a name");
      else fail("a key without a command");
      continue;
    }
    if (first == "profile") {
      // profile_map empties its target for an unknown name, so it fills a map of its own first,
      // and *map is replaced only on success. The replacement drops the bindings made by earlier
      // lines in all modes.
      KeyMap fresh;
      if (!profile_map(words.second, known, &fresh)) fail("unknown profile " + quoted(words.second) + "; it is default or less");
      else *map = std::move(fresh);
      continue;
    }
    Key key;
    if (first == "unbind") {
      // Unbinding a key that has no command is no error.
      if (!parse_key_name(words.second, &key)) fail("unknown key " + quoted(words.second));
      else map->unbind(mode, key);
      continue;
    }
    if (!parse_key_name(first, &key)) {
      fail("unknown key " + quoted(first));
    } else if (known && !known(mode, words.second)) {
      fail("unknown command " + quoted(words.second) + " in [" + mode_name(mode) + "]");
    } else {
      map->bind(mode, key, std::string(words.second));
    }
  }
  return errors;
}

bool profile_map(std::string_view profile, const KnownCommand& known, KeyMap* map) {
  const std::span<const ProfileBinding> bindings = profile_bindings(profile);
  // No bindings means an unknown name; the caller's map is then left empty, not as it was.
  if (bindings.empty()) {
    *map = KeyMap{};
    return false;
  }
  *map = KeyMap(profile, bindings, known);
  return true;
}

namespace {

// The map in force, made when first asked for unless start-up sets one; and
// whether it is kel's own, unchanged (the process's).
std::optional<KeyMap> map_in_force;
// Changing the map does not touch this flag; it is set apart, through set_default_keys_in_force.
bool own_map = true;

}  // namespace

KeyMap& key_map() {
  // The null `known` lets every binding of the profile in.
  if (!map_in_force) map_in_force.emplace("default", profile_bindings("default"), nullptr);
  return *map_in_force;
}

// Set before the first key_map(), this spares making the default map.
void set_key_map(KeyMap map) { map_in_force = std::move(map); }

bool default_keys_in_force() { return own_map; }

void set_default_keys_in_force(bool unchanged) { own_map = unchanged; }

// The view points into the map in force, so it must be used before that map is changed or
// replaced.
std::string_view bound_command(KeyMode mode, Key key) {
  const std::string* command = key_map().command(mode, key);
  return command != nullptr ? std::string_view(*command) : std::string_view();
}

// An unset, empty or relative variable is passed over: with XDG_CONFIG_HOME "conf" and HOME "/h"
// the path is "/h/.config/kel/keys". Whether the file exists is not looked at.
std::string user_key_map_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kel/keys";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kel/keys";
  return "";
}
