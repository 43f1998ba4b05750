// Keys as data: the modes that read keys, the names of keys, and the key map,
// which gives for each mode the command bound to each key. The map is read
// from key map text: kel's own default map, the less profile, and a user's
// file that starts from one of them. The two profiles' texts are read while
// kel is compiled, into tables of bindings that a map is made from at once.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

// The modes that read keys, each with a section of its own in a key map file.
enum class KeyMode {
  view,       // [view]: the command loop
  prompt,     // [prompt]: the line editor of every prompt
  bookmarks,  // [bookmarks]: the bookmark list window
  help,       // [help]: the help pages
  files,      // [files]: the key after ':'
};
inline constexpr int kKeyModes = 5;

// The section name of `mode` ("view", ...).
const char* mode_name(KeyMode mode);

// A command as --list-commands and the help pages show it.
struct CommandInfo {
  const char* name;         // lower-case words joined by '-': "page-forward"
  const char* description;  // one line
};

// The key that `name` names ("n", "Ctrl+L", "Alt+J", "F3", "Shift+F3",
// "PgDn", "Esc", "Space", "Hash", "LeftBracket", ...); false when it names none.
bool parse_key_name(std::string_view name, platform::Key* key);
// The name of `key` as parse_key_name reads it; "" for a key that has none.
std::string key_name(platform::Key key);

// One line of a key map text that could not be applied.
struct KeyMapError {
  int line = 0;        // 1-based
  std::string reason;  // "unknown command \"x\"", ...
};

// One binding of a profile: in `mode`, `key` runs `command`.
struct ProfileBinding {
  KeyMode mode = KeyMode::view;
  platform::Key key;
  std::string_view command;
};

// Whether `command` is a command of `mode`.
using KnownCommand = std::function<bool(KeyMode mode, std::string_view command)>;

// The commands bound in each mode.
class KeyMap {
 public:
  KeyMap() = default;
  // The map of a profile's bindings (no key twice in a mode), but for those
  // whose command `known` does not know (when it is given).
  KeyMap(std::string_view profile_name, std::span<const ProfileBinding> bindings, const KnownCommand& known);

  // Binds `key` in `mode` to `command`, replacing what it was bound to.
  void bind(KeyMode mode, platform::Key key, const std::string& command);
  // Leaves `key` in `mode` without a command.
  void unbind(KeyMode mode, platform::Key key);
  // The command bound to `key` in `mode`, or null.
  const std::string* command(KeyMode mode, platform::Key key) const;
  // The keys bound to `command` in `mode`, in the order they were bound.
  std::vector<platform::Key> keys_of(KeyMode mode, std::string_view command) const;
  // Whether both maps bind the same keys to the same commands.
  bool operator==(const KeyMap& other) const;
  // Whether it binds the keys of `bindings` to their commands, and no others.
  bool binds_just(std::span<const ProfileBinding> bindings) const;

  std::string profile = "default";  // the profile it started from: "default" or "less"

 private:
  struct Binding {
    platform::Key key;
    std::string command;
  };
  std::vector<Binding> bindings_[kKeyModes];
};

// Applies key map text to `map`: lines of "KEY COMMAND" and "unbind KEY" in
// the section of a mode ("[view]", "[prompt]", ...; [view] until the first),
// "profile default" or "profile less" to start again from that profile, blank
// lines and '#' comments. A line with an error changes nothing and the rest
// applies; gives the errors in the order of their lines.
std::vector<KeyMapError> apply_key_map(std::string_view text, const KnownCommand& known, KeyMap* map);

// kel's own map and the less profile, as key map text.
std::string_view default_key_map_text();
std::string_view less_key_map_text();
// The bindings that a profile's text gives ("default": kel's own; "less":
// kel's own with the less profile's text over them), in the order that a
// map keeps them; none for another name.
std::span<const ProfileBinding> profile_bindings(std::string_view profile);
// The map of a profile ("default" or "less"), but for the bindings whose
// command `known` does not know (when it is given); false for another name.
bool profile_map(std::string_view profile, const KnownCommand& known, KeyMap* map);

// The map in force (kel's own until start-up sets another).
KeyMap& key_map();
void set_key_map(KeyMap map);
// Whether the map in force is kel's own, as it stands unchanged.
bool default_keys_in_force();
void set_default_keys_in_force(bool unchanged);
// The command bound to `key` in `mode` of the map in force, or "" for none.
std::string_view bound_command(KeyMode mode, platform::Key key);

// The user's key map file: $XDG_CONFIG_HOME/kel/keys when XDG_CONFIG_HOME is
// an absolute path, else ~/.config/kel/keys; "" when neither can be known.
std::string user_key_map_path();
