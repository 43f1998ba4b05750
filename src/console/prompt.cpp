// The prompt line: a bar across the third row from the bottom that asks one
// question (the line editor in editor.cpp edits the answer on it).
// The prompt line's cells are saved in screen-block slot 2 while it is open.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "core/layout.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// The prompt line: at 80 columns a bar of 70 cells from column 5, the saved
// area one cell wider; centred when there are more columns, across the whole
// row when there are fewer.
constexpr int kPromptBarCells = 70;
constexpr int kEscFromRight = 12;     // "ESC to exit" starts this far left of the bar's end
constexpr int kMinEntry = 8;          // columns a prompt always leaves for the entry
constexpr int kPromptTextColour = kLightGrey;
constexpr int kPromptBackground = kBlue;
constexpr const char* kEscLabel = "ESC to exit";
constexpr int kEscLabelColour = kLightBlue;
constexpr int kCallerColour = kBlack;  // for what the caller writes after the question
constexpr int kReasonColour = kLightRed;  // why the text cannot be taken, after the entry

}  // namespace

PromptBar prompt_bar() {
  PromptBar bar;
  const int columns = layout.columns;
  bar.width = std::min(kPromptBarCells, columns - 1);
  bar.left = std::max(1, (columns - bar.width) / 2);
  bar.row = layout.prompt_row;
  bar.esc_column = bar.left + bar.width - kEscFromRight;
  return bar;
}

namespace {

struct OpenPrompt {
  std::string text;  // the question
  std::string hint;  // what follows it in light grey, or ""
  bool said = false; // a reason is shown after the entry
};
// The one prompt line of the screen.
OpenPrompt open_prompt;
int prompt_overlay = -1;

// Draws the bar with the question (cut so that the entry keeps room), "ESC
// to exit" where it fits, and the hint; leaves the cursor after them in the
// caller's colour.
void paint_prompt() {
  const PromptBar bar = prompt_bar();
  move_cursor(bar.left, bar.row);
  const bool was_clipping = set_clipping(true);
  set_text_colour(kPromptTextColour);
  set_background(kPromptBackground);
  repeat_char(' ', bar.width);
  move_cursor(bar.left, bar.row);
  const int room = std::max(0, bar.width - kMinEntry);
  const std::string question = open_prompt.text.substr(0, room);
  put_text(question);
  int after_text = cursor_column();
  if (bar.width == kPromptBarCells || bar.esc_column > after_text) {
    move_cursor(bar.esc_column, bar.row);
    set_text_colour(kEscLabelColour);
    put_text(kEscLabel);
    move_cursor(after_text, bar.row);
  }
  if (!open_prompt.hint.empty()) {
    set_text_colour(kLightGrey);
    put_text(open_prompt.hint.substr(0, std::max<int>(0, room - static_cast<int>(question.size()))));
  }
  set_clipping(was_clipping);
  set_text_colour(kCallerColour);
}

// Saves what lies under the bar, then draws it.
void draw_prompt() {
  const PromptBar bar = prompt_bar();
  move_cursor(bar.left, bar.row);
  screenblock(bar.left, bar.row, bar.left + bar.width, bar.row, 1, kBlockPrompt);
  paint_prompt();
}

}  // namespace

void prompt_ask(const char* text) {
  open_prompt.text = text;
  open_prompt.said = false;
  paint_prompt();
}

void prompt_open(const char* text, const char* hint) {
  open_prompt = {text, hint == nullptr ? "" : hint};
  draw_prompt();
  prompt_overlay = open_overlay(draw_prompt);
}

void prompt_say(const std::string& reason, int entry_columns) {
  if (reason.empty() && !open_prompt.said) return;
  open_prompt.said = !reason.empty();
  const PromptBar bar = prompt_bar();
  const int room = std::max(0, bar.width - kMinEntry);
  const int question = static_cast<int>(std::min<std::size_t>(open_prompt.text.size(), room));
  const int hint = static_cast<int>(std::min<std::size_t>(open_prompt.hint.size(), std::max(0, room - question)));
  // Two blanks after the entry; "ESC to exit" is covered while a reason shows.
  const int from = bar.left + question + hint + entry_columns + 2;
  const int end = bar.left + bar.width;  // the column after the last
  if (end <= from) return;
  const int x = cursor_column(), y = cursor_row(), colour = screen().text_colour, background = screen().background;
  const bool was_clipping = set_clipping(true);
  set_text_colour(kReasonColour);
  set_background(kPromptBackground);
  move_cursor(from, bar.row);
  repeat_char(' ', end - from);
  // At the bar's right end, away from the entry as it grows.
  const std::string said = reason.substr(0, static_cast<std::size_t>(end - from));
  move_cursor(end - static_cast<int>(said.size()), bar.row);
  put_text(said);
  set_clipping(was_clipping);
  set_text_colour(colour);
  set_background(background);
  move_cursor(x, y);
}

void prompt_close() {
  close_overlay(prompt_overlay);
  prompt_overlay = -1;
  const PromptBar bar = prompt_bar();
  screenblock(bar.left, bar.row, bar.left + bar.width, bar.row, 0, kBlockPrompt);
  move_cursor(1, layout.status_row);
}
