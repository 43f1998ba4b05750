// The key map in force: every mode's commands, the user's key map file (or
// the one --keys names, or the less profile), --check and --list-commands.
// The file is read, never written; a link or anything but a regular file at
// its name is said and left alone.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/keymap.h"
#include "extras/extras.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// A key map file is small; more than this is no key map.
constexpr std::size_t kKeyFileLimit = 256 * 1024;
constexpr double kKeyMessageSeconds = 2.0;
constexpr const char* kLessProfile = "less";

// The first problem with the key map, for the status line ("" for none).
std::string key_map_problem;

// known_command over every mode's commands listed once: a key map file asks
// it for each of its lines.
KnownCommand known_commands_listed() {
  auto lists = std::make_shared<std::array<std::vector<CommandInfo>, kKeyModes>>();
  for (int m = 0; m < kKeyModes; ++m) (*lists)[static_cast<std::size_t>(m)] = commands_of(static_cast<KeyMode>(m));
  return [lists](KeyMode mode, std::string_view command) {
    for (const CommandInfo& info : (*lists)[static_cast<std::size_t>(mode)])
      if (command == info.name) return true;
    return false;
  };
}

// Why the file at `path` was not read, in a few words.
std::string unread_reason(FileError error) {
  switch (error) {
    case FileError::missing: return "no such file";
    case FileError::link: return "a symbolic link, not read";
    case FileError::not_regular: return "not a regular file, not read";
    default: return "cannot be read";
  }
}

// The errors of the key map file `path` as "path:line: reason" lines, its
// lines applied over *map; a file that cannot be read is one error, and
// leaves *map as it is with *read false.
std::vector<std::string> read_key_file(const std::string& path, bool missing_is_error, KeyMap* map, bool* read) {
  std::vector<std::string> said;
  std::string text;
  const FileError error = read_file_at(path, kKeyFileLimit, &text);
  *read = error == FileError::none;
  if (error != FileError::none) {
    if (error != FileError::missing || missing_is_error) said.push_back(path + ": " + unread_reason(error));
    return said;
  }
  for (const KeyMapError& e : apply_key_map(text, known_commands_listed(), map))
    said.push_back(path + ":" + std::to_string(e.line) + ": " + e.reason);
  return said;
}

// What each mode's heading on the help's pages of keys says.
constexpr const char* kModeHeadings[kKeyModes] = {
    "[view] while viewing the text",
    "[prompt] at a prompt: keys of the line editor (other keys type)",
    "[bookmarks] in the list of bookmarks (any other key closes it)",
    "[help] on these pages (any other key closes them)",
    "[files] after the command of several files (others cancel)",
};

// Keys of the terminal's and of the prompts that no map binds.
const char* const kFixedNotes[] = {
    "Ctrl+Z suspends kel (\"fg\" brings it back); the wheel scrolls the text",
    "Find moves to the match while its text is typed; Esc goes back",
    "an offered text shows in reverse: typing replaces it, Enter takes it",
};

// Whether `line` is one more of a run like `run` (one key each, and texts
// that differ only in their last character, a digit: "go to bookmark 3").
bool runs_on(const HelpKeyLine& run, const HelpKeyLine& line) {
  const std::string& a = run.text;
  const std::string& b = line.text;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return line.keys.size() == 1 && !a.empty() && a.size() == b.size() && digit(a.back()) && digit(b.back()) &&
         a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
}

// Adds `line` to `lines`, a run of numbered commands shown as one: their
// keys together, the number as n.
void add_line(std::vector<HelpKeyLine>& lines, HelpKeyLine line) {
  if (!lines.empty() && !lines.back().keys.empty()) {
    HelpKeyLine& last = lines.back();
    const bool joined = last.text.back() == 'n' && last.keys.size() > 1;
    HelpKeyLine probe = last;
    if (joined) probe.text.back() = line.text.back() == '0' ? '1' : '0';  // any other digit
    if ((joined || last.keys.size() == 1) && runs_on(probe, line)) {
      last.keys.push_back(line.keys.front());
      last.text.back() = 'n';
      return;
    }
  }
  lines.push_back(std::move(line));
}

// The lines of the help's pages of keys for the map in force: each mode's
// commands that have keys, in the order of its table.
std::vector<HelpKeyLine> help_key_lines() {
  std::vector<HelpKeyLine> lines;
  for (int m = 0; m < kKeyModes; ++m) {
    const KeyMode mode = static_cast<KeyMode>(m);
    if (m > 0) lines.push_back({{}, ""});
    lines.push_back({{}, kModeHeadings[m]});
    for (const CommandInfo& info : commands_of(mode)) {
      HelpKeyLine line{{}, info.description};
      for (const Key key : key_map().keys_of(mode, info.name)) line.keys.push_back(key_name(key));
      if (!line.keys.empty()) add_line(lines, std::move(line));
    }
  }
  lines.push_back({{}, ""});
  for (const char* note : kFixedNotes) lines.push_back({{}, note});
  return lines;
}

}  // namespace

std::vector<CommandInfo> commands_of(KeyMode mode) {
  switch (mode) {
    case KeyMode::view: return view_commands();
    case KeyMode::prompt: return prompt_commands();
    case KeyMode::bookmarks: return bookmark_window_commands();
    case KeyMode::help: return help_commands();
    case KeyMode::files: return file_commands();
  }
  return {};
}

bool known_command(KeyMode mode, std::string_view command) {
  for (const CommandInfo& info : commands_of(mode))
    if (command == info.name) return true;
  return false;
}

[[noreturn]] void list_commands_and_end() {
  std::string text;
  for (int m = 0; m < kKeyModes; ++m) {
    const KeyMode mode = static_cast<KeyMode>(m);
    text += std::string(m == 0 ? "" : "\n") + "[" + mode_name(mode) + "]\n";
    for (const CommandInfo& info : commands_of(mode)) {
      char line[160];
      std::snprintf(line, sizeof line, "%-26s %s\n", info.name, info.description);
      text += line;
    }
  }
  out_text(text);
  end_process(0);
}

void take_key_map(const StartOptions& options) {
  key_map_problem.clear();
  reset_view_commands();
  KeyMap map;
  std::vector<std::string> errors;
  bool only_default = false;  // the map is the default profile and nothing else
  if (options.keys == kLessProfile) {
    profile_map(kLessProfile, nullptr, &map);
  } else {
    profile_map("default", nullptr, &map);
    const bool named = !options.keys.empty();
    const std::string path = named ? options.keys : user_key_map_path();
    bool read = false;
    if (!path.empty()) errors = read_key_file(path, named || options.check_keys, &map, &read);
    only_default = !read;
  }
  if (options.check_keys) {
    for (const std::string& error : errors) error_line(error);
    end_process(errors.empty() ? 0 : 1);
  }
  if (!errors.empty()) key_map_problem = errors.front();
  set_default_keys_in_force(only_default || map.binds_just(profile_bindings("default")));
  set_key_map(std::move(map));
  // The help's pages of keys are made when the help is first shown.
  set_help_keys(help_key_lines, default_keys_in_force());
}

bool less_profile_in_force() { return key_map().profile == kLessProfile; }

void report_key_map_problem() {
  if (!key_map_problem.empty()) status_message((" " + key_map_problem).c_str(), kKeyMessageSeconds);
}
