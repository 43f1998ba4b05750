// The console toolkit: saved screen rectangles and boxes, the prompt line and
// its line editor, colour schemes, timed messages and waits on the tick clock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/keymap.h"

// Colour schemes.
inline constexpr int kSchemeNormal = 0;  // text_colour on black
inline constexpr int kSchemeReverse = 1; // black on light grey
inline constexpr int kSchemeDim = 2;     // dark grey on light grey

// Slots of screenblock.
inline constexpr int kBlockOldScreen = 0;  // the screen before start-up
inline constexpr int kBlockBox = 1;        // boxes
inline constexpr int kBlockPrompt = 2;     // the prompt line

// Saves (save != 0) the rectangle into slot w, or writes slot w back into it
// and empties the slot; a slot outside 0..3 is an orderly stop.
void screenblock(int left, int top, int right, int bottom, int save, int w);
// Opens (saving the rectangle in slot 1) or closes a white single-line box.
void draw_box(int left, int top, int right, int bottom, int open);
// Writes `ch` n times from the cursor in the current colours.
void repeat_char(int ch, int n);

// Selects scheme 1 (reverse), 2 (dim), or the normal scheme for any other number.
void colour_scheme(int scheme);
// Returns when `seconds` have passed on the 18.2 Hz tick clock.
void wait_seconds(double seconds);
// Waits like wait_seconds, or less: gives true as soon as a key is waiting
// (the key is left to be read), false when the time has passed without one.
bool wait_seconds_or_key(double seconds);
// Writes `text` (its first 21 characters) red on black in columns 1..22 of
// the status line, then waits `seconds` or until a key. Gives true when a key
// ended the message (the key is left to be read); a key already waiting ends
// it before it shows.
bool timed_message(const char* text, double seconds);
// The same for a message of any length, cut at the right edge; the next
// status line covers it again.
bool status_message(const char* text, double seconds);

// Writes UTF-8 text at the cursor: each valid sequence as its character, in
// the columns it takes; a byte that begins none as its PC glyph.
void put_utf8(std::string_view text);

// Things drawn over the text and the status line (prompts, boxes, screens):
// after a change of the terminal's size, once a key wait takes it up, the
// text and the status line are drawn anew, then each open overlay is drawn
// again from its own state, in the order they were opened. open_overlay gives an id for close_overlay, which also closes every
// overlay opened after it.
int open_overlay(std::function<void()> draw);
void close_overlay(int id);
void draw_overlays();
// Closes every overlay without drawing anything (for tests: a run may end with some open).
void reset_overlays();
// An overlay open for the life of the object.
class Overlay {
 public:
  explicit Overlay(std::function<void()> draw) : id_(open_overlay(std::move(draw))) {}
  ~Overlay() { close_overlay(id_); }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

 private:
  int id_;
};

// Where the prompt line stands in the layout in force.
struct PromptBar {
  int row = 23;          // the prompt row
  int left = 5;          // the bar's first column
  int width = 70;        // its cells; the saved area is one cell wider
  int esc_column = 63;   // where "ESC to exit" starts
};
PromptBar prompt_bar();
// Opens the prompt line with `text` and, when given, `hint` after it in light
// grey, leaving the cursor after them in black on blue.
void prompt_open(const char* text, const char* hint = nullptr);
// Asks `text` instead on the open prompt line, leaving the cursor after it
// (for a key hook of the line editor that changes the question).
void prompt_ask(const char* text);
// Says `reason` on the open prompt line after an entry of `entry_columns`
// (blank after it when empty), leaving the cursor and colours as they were.
void prompt_say(const std::string& reason, int entry_columns);
// Puts back what lay under the prompt line; cursor to column 1 of the status line.
void prompt_close();
// The prompts whose texts are kept: Up and Down at the prompt go through the
// texts entered there before, in this run and the runs before it.
enum class HistoryKind { none, find, filter, go_to };
// Reads the history file, at start-up; with `keep_file` false (--no-history)
// none is read or written and the texts are kept for this run only, as they
// are when the file is not one that kel can read as its own (the status line
// then says so, once).
void open_history(bool keep_file);
// A text's mode in the history: as typed, or a regular expression.
inline constexpr const char* kTextMode = "-";
inline constexpr const char* kRegexMode = "regex";
// A text entered at a prompt, with its mode.
struct HistoryText {
  std::string text;
  std::string mode = kTextMode;
  bool operator==(const HistoryText&) const = default;
};
// The texts entered at prompts of `kind`, the oldest first.
std::vector<HistoryText> history_texts(HistoryKind kind);
// Adds a text entered at a prompt of `kind` as the newest, an earlier entry
// of the same text and mode dropped, and writes the file again.
void add_to_history(HistoryKind kind, const std::string& text, const std::string& mode = kTextMode);

// What a caller of the line editor may add to it.
struct EditHooks {
  // Offered every key but the extended ones before the editor acts on it
  // (`buffer` as it stands); true when the hook took the key, leaving the
  // cursor where the entry begins (after the question, were it asked again).
  std::function<bool(int key, char* buffer)> key;
  // Called after each change of the text, with the text as it now stands.
  // It may draw on the screen: the editor puts its text and cursor back after it.
  std::function<void(const char* buffer)> changed;
  // The text in the buffer is offered: it shows in reverse with the cursor
  // after it; a character typed first replaces it, Enter takes it as it is
  // and any other key of the editor keeps it for editing.
  bool offered = false;
  // Up and Down bring the texts entered at prompts of this kind; Enter adds one.
  HistoryKind history = HistoryKind::none;
  // The mode of the text entered now (kTextMode when not given), and what
  // takes the mode of a text that Up or Down brings.
  std::function<std::string()> mode;
  std::function<void(const std::string& mode)> take_mode;
  // The cursor starts after the text (else at its start, or after an offered one).
  bool cursor_at_end = false;
};
// Edits the text in `buffer` (kTextField bytes) from the cursor; gives 1 when
// the user ends with Enter, 0 with ESC.
int line_edit(char* buffer, const EditHooks* hooks = nullptr);
// The commands of the line editor's keys.
std::vector<CommandInfo> prompt_commands();
// Handles one extended key of the editor, moving p and the end mark e.
void edit_key(int scan, int x0, int& e, int& p, char* buffer);
// Removes the n characters at `place`; the rest moves left.
void delete_chars(char* place, int n);
// Moves everything from `place` on n places right, leaving a gap of n.
void insert_gap(char* place, int n);
