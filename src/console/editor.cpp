// The line editor: edits a caller's text in place on the prompt line, one
// key at a time, with the text a prompt offers and the prompt's history.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/keymap.h"
#include "core/layout.h"
#include "core/state.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// What the editor types and shows.
constexpr int kEditColour = kWhite;
constexpr int kFirstTypable = 32;      // blank
constexpr int kLastTypable = 247;      // 248..255 are not typed into the text
constexpr int kMaxTextLength = kTextField - 1;

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

// In text shown as UTF-8 the editor's characters are UTF-8 sequences; a
// byte that begins none is a character of its own, shown as its PC glyph.
// Gives the length of the character at `text` (n bytes there), and *c and
// *width when it is a sequence (width 0 otherwise).
int utf8_char(const char* text, int n, char32_t* c, int* width) {
  *width = 0;
  if (!viewer.utf8 || static_cast<unsigned char>(text[0]) < 0x80) return 1;
  const int length = decode_utf8(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(n), c);
  if (length <= 0) return 1;
  *width = std::max(char_width(*c), 0);
  return length;
}

// The byte position of the character after (before) the one at byte position p.
int step_right(const char* buffer, int p) {
  char32_t c;
  int width;
  return p + utf8_char(buffer + p, text_length(buffer + p), &c, &width);
}
int step_left(const char* buffer, int p) {
  if (p <= 0) return 0;
  // The characters are found from the start, so that a run of odd bytes
  // splits as it does when written.
  int q = 0;
  while (true) {
    const int next = step_right(buffer, q);
    if (next >= p) return q;
    q = next;
  }
}

// The columns the first n bytes of `text` take.
int columns_of(const char* text, int n) {
  int columns = 0;
  for (int i = 0; i < n;) {
    char32_t c;
    int width;
    const int length = utf8_char(text + i, n - i, &c, &width);
    columns += length > 1 || (width > 0) ? width : 1;
    i += length;
  }
  return columns;
}

// Writes `text` at the cursor, its characters as cells.
void write_text(const char* text) {
  if (viewer.utf8)
    put_utf8(text);
  else
    put_text(text);
}

// Puts the cursor on byte position p of the text on the editor's row. The
// editor keeps its own row because a write that ends in the last column
// leaves the console's cursor on the next one.
void place_cursor(int x0, int row, int p, const char* buffer) { move_cursor(x0 + columns_of(buffer, p), row); }

// Writes the blank that covers a character just removed (two for a wide one).
void write_blank() {
  put_char(' ');
  if (viewer.utf8) put_char(' ');
}

// Writes `text` and the blank after it.
void write_text_and_blank(const char* text) {
  write_text(text);
  write_blank();
}

// Writes the whole text from x0 again, in reverse while it is `offered`, and
// puts the cursor back on p.
void redraw(int x0, int row, int p, const char* buffer, bool offered = false) {
  place_cursor(x0, row, 0, buffer);
  if (offered) set_text_style(TextStyle{kStyleReverse, 0, 0});
  write_text(buffer);
  set_text_style(TextStyle{});
  write_blank();
  place_cursor(x0, row, p, buffer);
}

// Gives the longest text that fits the buffer and stays on the row from x0,
// its trailing blank ending at the last column at the latest.
int room_from(int x0) {
  return std::clamp(screen().columns - x0, 0, kMaxTextLength);
}

// Gives the position of the first character of the word p is in, or of the
// nearest word to its left; 0 when the scan reaches the start of the text.
int word_left(int p, int e, const char* buffer) {
  if (p >= e) p = e;
  if (p <= 0) return 0;
  if (!(is_word_char(buffer[p - 1]) && is_word_char(buffer[p]))) {
    --p;
    while (p > 0 && !is_word_char(buffer[p])) --p;
  }
  bool moved = false;
  while (p > 0 && is_word_char(buffer[p])) {
    --p;
    moved = true;
  }
  if (p > 0 && moved) ++p;
  return p;
}

// Gives the position of the first character of the next word, never past e.
int word_right(int p, int e, const char* buffer) {
  while (p < e && is_word_char(buffer[p])) ++p;
  while (p < e && !is_word_char(buffer[p])) ++p;
  return p;
}

}  // namespace

namespace {

// Where the editor stands: its row, its first column and the room from it,
// the cursor's byte position p in the text and the end mark e.
struct EditPlace {
  int x0 = 0, row = 0, room = 0;
  int p = 0, e = -1;
  bool offered = false;  // the text is the one offered, untouched: shown in reverse
};

// Blanks the text's cells and puts `text` (cut to the room) in its place,
// with the cursor after it.
void replace_text(EditPlace& at, char* buffer, const std::string& text, bool offered) {
  place_cursor(at.x0, at.row, 0, buffer);
  repeat_char(' ', columns_of(buffer, text_length(buffer)));
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(at.room));
  text.copy(buffer, n);
  buffer[n] = '\0';
  at.p = text_length(buffer);
  at.e = at.p - 1;
  at.offered = offered && at.p > 0;
  redraw(at.x0, at.row, at.p, buffer, at.offered);
}

// The offered text becomes one to edit: shown as any other.
void keep_for_editing(EditPlace& at, char* buffer) {
  at.offered = false;
  redraw(at.x0, at.row, at.p, buffer);
}

// Up and Down at a prompt with a history: the texts entered there, and
// after the newest the text as it stood when Up was first pressed.
struct HistoryWalk {
  std::vector<HistoryText> texts;  // the oldest first
  std::size_t at = 0;              // the text shown; texts.size() for the one from before
  HistoryText draft;               // the text from before, in its mode
  bool draft_offered = false;      // ... still offered then
};

// Shows the next older (or newer) text of the walk, passing over those the
// same as the text shown; after the newest, or at one the same as it, comes
// the text from before. A text comes back in its mode.
void walk_history(HistoryWalk& walk, bool older, EditPlace& at, char* buffer, const EditHooks* hooks) {
  const HistoryText now{buffer, hooks->mode ? hooks->mode() : std::string(kTextMode)};
  const std::size_t newest = walk.texts.size();
  std::size_t k = walk.at;
  if (older) {
    if (k == newest) {
      walk.draft = now;
      walk.draft_offered = at.offered;
    }
    do {
      if (k == 0) return;
      --k;
    } while (walk.texts[k] == now);
  } else {
    if (k == newest) return;
    do {
      ++k;
    } while (k < newest && walk.texts[k] == now);
    if (k < newest && walk.texts[k] == walk.draft) k = newest;
  }
  walk.at = k;
  const HistoryText& shown = k == newest ? walk.draft : walk.texts[k];
  if (hooks->take_mode && shown.mode != now.mode) {
    // The question changes with the mode: the entry comes after it.
    hooks->take_mode(shown.mode);
    at.x0 = cursor_column();
    at.row = cursor_row();
    at.room = room_from(at.x0);
    set_text_colour(kEditColour);
  }
  replace_text(at, buffer, shown.text, k == newest && walk.draft_offered);
}

}  // namespace

void delete_chars(char* place, int n) {
  std::memmove(place, place + n, std::strlen(place + n) + 1);
}

void insert_gap(char* place, int n) {
  std::memmove(place + n, place, std::strlen(place) + 1);
}

void edit_key(int scan, int x0, int& e, int& p, char* buffer) {
  int length = text_length(buffer);
  int row = cursor_row();  // every action leaves the cursor on the editor's row
  switch (scan) {
    case kScanLeft:
    case kScanAltH:
      if (p > 0) {
        p = step_left(buffer, p);
        place_cursor(x0, row, p, buffer);
      }
      break;
    case kScanRight:
    case kScanAltL:
      if (p < length) {
        p = step_right(buffer, p);
        place_cursor(x0, row, p, buffer);
      }
      break;
    case kScanDel:
    case kScanAltX:
      if (p < length) {
        const int n = step_right(buffer, p) - p;
        e -= n;
        delete_chars(buffer + p, n);
        redraw(x0, row, p, buffer);
      }
      break;
    case kScanCtrlLeft:
    case kScanAltB:
      if (p > 0) {
        p = word_left(p, e, buffer);
        place_cursor(x0, row, p, buffer);
      }
      break;
    case kScanCtrlRight:
    case kScanAltW:
      if (p < e) {
        p = word_right(p, e, buffer);
        place_cursor(x0, row, p, buffer);
      }
      break;
    case kScanCtrlEnd:
      e = p;
      repeat_char(' ', length - p);
      buffer[p] = '\0';
      redraw(x0, row, p, buffer);
      break;
    case kScanHome:
      p = 0;
      place_cursor(x0, row, p, buffer);
      break;
    case kScanEnd:
    case kScanAlt4:
      p = length;
      place_cursor(x0, row, p, buffer);
      break;
    default:
      break;
  }
}

namespace {

// What a command of the prompt does: an editing move (the extended key that
// edit_key acts on), or one of the others.
enum class EditAction { move, accept, cancel, delete_back, older, newer, prompt_key };
struct EditCommand {
  CommandInfo info;
  EditAction action;
  int code;  // the scan code edit_key takes, or the key the prompt's own hook takes
};
constexpr int kCtrlF = 6, kCtrlR = 18;  // the keys the prompts' hooks know their switches by
const EditCommand kEditCommands[] = {
    {{"accept", "take the text"}, EditAction::accept, 0},
    {{"cancel", "leave the prompt"}, EditAction::cancel, 0},
    {{"delete-back", "delete the character before the cursor"}, EditAction::delete_back, 0},
    {{"cursor-left", "the cursor a character left"}, EditAction::move, kScanLeft},
    {{"cursor-right", "the cursor a character right"}, EditAction::move, kScanRight},
    {{"delete-char", "delete the character at the cursor"}, EditAction::move, kScanDel},
    {{"word-left", "the cursor to the word before"}, EditAction::move, kScanCtrlLeft},
    {{"word-right", "the cursor to the next word"}, EditAction::move, kScanCtrlRight},
    {{"delete-to-end", "delete from the cursor to the end"}, EditAction::move, kScanCtrlEnd},
    {{"line-start", "the cursor to the start"}, EditAction::move, kScanHome},
    {{"line-end", "the cursor to the end"}, EditAction::move, kScanEnd},
    {{"history-older", "the text entered before"}, EditAction::older, 0},
    {{"history-newer", "the text entered after"}, EditAction::newer, 0},
    {{"toggle-case", "Find and filter: case-sensitive or not"}, EditAction::prompt_key, kCtrlF},
    {{"toggle-pattern", "Find, filter: text or RE2 pattern (not a literal)"}, EditAction::prompt_key, kCtrlR},
};

const EditCommand* edit_command(platform::Key key) {
  const std::string_view name = bound_command(KeyMode::prompt, key);
  for (const EditCommand& command : kEditCommands)
    if (name == command.info.name) return &command;
  return nullptr;
}

}  // namespace

std::vector<CommandInfo> prompt_commands() {
  std::vector<CommandInfo> infos;
  for (const EditCommand& command : kEditCommands) infos.push_back(command.info);
  return infos;
}

int line_edit(char* buffer, const EditHooks* hooks) {
  EditPlace at;
  at.x0 = cursor_column();
  at.row = cursor_row();
  at.room = room_from(at.x0);
  // A text offered from a longer field loses what would not fit on the row.
  if (text_length(buffer) > at.room) buffer[at.room] = '\0';
  at.offered = hooks != nullptr && hooks->offered && buffer[0] != '\0';
  at.p = at.offered || (hooks != nullptr && hooks->cursor_at_end) ? text_length(buffer) : 0;
  at.e = text_length(buffer) - 1;
  const HistoryKind kind = hooks != nullptr ? hooks->history : HistoryKind::none;
  HistoryWalk walk;
  if (kind != HistoryKind::none) walk.texts = history_texts(kind);
  walk.at = walk.texts.size();

  set_text_colour(kEditColour);
  redraw(at.x0, at.row, at.p, buffer, at.offered);
  // After a change of size the prompt stands elsewhere: the text and the
  // cursor come back after the question, cut at the new edge.
  Overlay again([&] {
    at.x0 = cursor_column();
    at.row = cursor_row();
    at.room = room_from(at.x0);
    const bool was_clipping = set_clipping(true);
    set_text_colour(kEditColour);
    redraw(at.x0, at.row, at.p, buffer, at.offered);
    set_clipping(was_clipping);
  });
  std::string pending;  // the first bytes of a character still arriving
  std::string before = buffer;
  for (;;) {
    // A change of the text goes to the hook, which may draw elsewhere; the
    // entry and its cursor come back after it.
    if (hooks != nullptr && hooks->changed && before != buffer) {
      before = buffer;
      hooks->changed(buffer);
      set_text_colour(kEditColour);
      redraw(at.x0, at.row, at.p, buffer, at.offered);
    }
    platform::Key typed{read_key(), 0};
    if (typed.code == 0) typed.scan = read_key();
    const int key = typed.code;
    const EditCommand* command = edit_command(typed);
    const EditAction action = command != nullptr ? command->action : EditAction::move;
    if (command != nullptr && action == EditAction::prompt_key && hooks != nullptr && hooks->key &&
        hooks->key(command->code, buffer)) {
      at.x0 = cursor_column();
      at.row = cursor_row();
      at.room = room_from(at.x0);
      if (text_length(buffer) > at.room) buffer[at.room] = '\0';
      at.p = std::min(at.p, text_length(buffer));
      at.e = std::max(at.e, text_length(buffer) - 1);
      set_text_colour(kEditColour);
      redraw(at.x0, at.row, at.p, buffer, at.offered);
      continue;
    }
    if (command != nullptr) {
      if (action == EditAction::cancel) return 0;
      if (action == EditAction::accept) {
        add_to_history(kind, buffer, hooks != nullptr && hooks->mode ? hooks->mode() : std::string(kTextMode));
        return 1;
      }
      if (action == EditAction::older || action == EditAction::newer) {
        if (kind != HistoryKind::none) walk_history(walk, action == EditAction::older, at, buffer, hooks);
      } else if (action == EditAction::move) {
        if (at.offered) keep_for_editing(at, buffer);
        edit_key(command->code, at.x0, at.e, at.p, buffer);
      } else if (action == EditAction::delete_back) {
        if (at.offered) keep_for_editing(at, buffer);
        if (at.p > 0) {
          const int q = step_left(buffer, at.p);
          delete_chars(buffer + q, at.p - q);
          at.e -= at.p - q;
          at.p = q;
          redraw(at.x0, at.row, at.p, buffer);
        }
      }
      continue;
    }
    if (key == 0) {
      continue;  // an extended key without a command does nothing
    } else if (viewer.utf8 && key >= 0x80) {
      // The bytes of one character arrive one by one: it goes in whole.
      pending.push_back(static_cast<char>(key));
      char32_t c;
      const int got = decode_utf8(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size(), &c);
      if (got < 0 && pending.size() < 4) continue;
      if (at.offered) replace_text(at, buffer, "", false);
      if (text_length(buffer) + static_cast<int>(pending.size()) <= at.room) {
        const int n = static_cast<int>(pending.size());
        insert_gap(buffer + at.p, n);
        std::memcpy(buffer + at.p, pending.data(), pending.size());
        for (int i = 0; i < n; ++i) {  // the end mark moves as for n typed bytes
          ++at.e;
          if (++at.p > at.e) ++at.e;
        }
        redraw(at.x0, at.row, at.p, buffer);
      }
      pending.clear();
    } else if (key >= kFirstTypable && key <= kLastTypable) {
      if (at.offered) replace_text(at, buffer, "", false);
      if (text_length(buffer) < at.room) {
        ++at.e;
        insert_gap(buffer + at.p, 1);
        buffer[at.p++] = static_cast<char>(key);
        put_char(key);
        if (at.p > at.e) ++at.e;
        write_text_and_blank(buffer + at.p);
        place_cursor(at.x0, at.row, at.p, buffer);
      }
    }
  }
}
