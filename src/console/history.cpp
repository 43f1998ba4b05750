// The texts entered at the Find, filter and goto prompts, kept across runs in
// kel/history under the user's state folder ($XDG_STATE_HOME). The file is a
// header line, then one entry a line, the oldest first: the prompt's name,
// the text's mode ("-" for a text as typed, "regex" for a regular
// expression) and the text, a backslash and
// any control byte in it written as \\ and \xHH. It is read at start-up and
// written whole after each entry, as a new file (mode 0600) renamed over the
// old one; a file that kel cannot read as its own is neither read nor
// replaced, and the run then keeps its texts to itself.
#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "core/state_file.h"

namespace {

constexpr std::string_view kHeader = "kel history 1";
constexpr std::size_t kKeptPerPrompt = 100;   // entries of each prompt
constexpr std::size_t kLongestText = kTextField - 1;
constexpr std::size_t kLongestWord = 16;      // a prompt's name or a mode
constexpr std::size_t kReadLimit = 1 << 20;   // a larger file is not kel's
constexpr std::string_view kFileName = "history";

struct Entry {
  std::string prompt;  // find, filter, goto; another name is kept as it is
  std::string mode;
  std::string text;
};

struct History {
  bool use_file = false;       // the file is read and written
  bool told = false;           // the user was told that the file is not used
  std::vector<Entry> entries;  // the oldest first
};
History history;  // the user's, shared by every file's prompts

const char* prompt_name(HistoryKind kind) {
  switch (kind) {
    case HistoryKind::find: return "find";
    case HistoryKind::filter: return "filter";
    case HistoryKind::go_to: return "goto";
    case HistoryKind::none: break;
  }
  return "";
}

bool is_word(std::string_view word) {
  if (word.empty() || word.size() > kLongestWord) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The text that `field` writes, or false when it is not one kel writes.
bool text_field(std::string_view field, std::string* text) {
  return state_file::unescaped(field, text) && !text->empty() && text->size() <= kLongestText;
}

// Reads the history file into *entries: true with its entries, or with
// none when there is no file (or no state folder to hold one); false for a
// file kel may not take (another header, or a line that is not an entry).
bool read_history(std::vector<Entry>* entries) {
  entries->clear();
  const bool taken = state_file::read_lines(kFileName, kHeader, kReadLimit, [&](std::string_view line) {
    const std::size_t blank = line.find(' ');
    const std::size_t second = blank == std::string_view::npos ? blank : line.find(' ', blank + 1);
    if (second == std::string_view::npos) return false;
    Entry entry{std::string(line.substr(0, blank)), std::string(line.substr(blank + 1, second - blank - 1)), {}};
    if (!is_word(entry.prompt) || !is_word(entry.mode) || !text_field(line.substr(second + 1), &entry.text))
      return false;
    entries->push_back(std::move(entry));
    return true;
  });
  if (!taken) entries->clear();
  return taken;
}

// Writes the entries as the whole file; gives false when it could not.
bool write_history() {
  std::string text(kHeader);
  text += '\n';
  for (const Entry& entry : history.entries)
    text += entry.prompt + ' ' + entry.mode + ' ' + state_file::escaped(entry.text) + '\n';
  return state_file::write(kFileName, text);
}

// From now on the run keeps its texts to itself; the status line says so once.
void stop_using_file() {
  history.use_file = false;
  if (history.told) return;
  history.told = true;
  post_note(kNoteNoHistory);
}

// The entries become the file's; a file kel may not take leaves them as they were.
void take_file_entries() {
  std::vector<Entry> entries;
  if (!read_history(&entries))
    stop_using_file();
  else
    history.entries = std::move(entries);
}

}  // namespace

void open_history(bool keep_file) {
  history = History{};
  if (!keep_file) return;
  history.use_file = true;
  take_file_entries();
}

std::vector<HistoryText> history_texts(HistoryKind kind) {
  std::vector<HistoryText> texts;
  const std::string name = prompt_name(kind);
  for (const Entry& entry : history.entries)
    if (entry.prompt == name && (entry.mode == kTextMode || entry.mode == kRegexMode))
      texts.push_back({entry.text, entry.mode});
  return texts;
}

void add_to_history(HistoryKind kind, const std::string& text, const std::string& mode) {
  if (kind == HistoryKind::none || text.empty()) return;
  // What another run has written since is taken in; a file gone is begun afresh.
  if (history.use_file) take_file_entries();
  const Entry entry{prompt_name(kind), mode, text.substr(0, kLongestText)};
  auto& entries = history.entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& e) {
                                 return e.prompt == entry.prompt && e.mode == entry.mode && e.text == entry.text;
                               }),
                entries.end());
  entries.push_back(entry);
  // The oldest of this prompt's entries go beyond the number kept.
  const auto same_prompt = [&](const Entry& e) { return e.prompt == entry.prompt; };
  auto count = std::count_if(entries.begin(), entries.end(), same_prompt);
  for (auto it = entries.begin(); count > static_cast<std::ptrdiff_t>(kKeptPerPrompt);) {
    if (same_prompt(*it)) {
      it = entries.erase(it);
      --count;
    } else {
      ++it;
    }
  }
  if (history.use_file && !write_history()) stop_using_file();
}
