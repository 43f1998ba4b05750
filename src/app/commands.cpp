// The commands of the viewing mode, each one row of a table with its name and
// its one-line description; the key map binds keys to these names. Also the
// count typed before a command and the run-wide switches that the less
// profile's commands keep (the direction of the last Find, case in Find).
#include <algorithm>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/keymap.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr int kAltLines = 7;
constexpr int kShiftStep = 4, kAltShiftStep = 40;
constexpr double kInputMessageSeconds = 1.2;
constexpr double kOptionMessageSeconds = 1.2;
constexpr int kListX = 40, kListY = 3, kPickX = 27, kPickY = 7;  // the bookmark window on the PC's screen
constexpr std::int64_t kMostCount = 999999999;  // a longer number typed before a command stays at this

// The count typed before the command now running (0: none); the loop's.
std::int64_t typed_count = 0;
std::int64_t count_being_typed = 0;
// The last Find went backward: n repeats it backward, N forward.
bool find_went_back = false;
// Find of the less profile ignores case (its -i).
bool find_ignores_case = false;

void next_text_colour() {
  viewer.text_colour = viewer.text_colour >= 15 ? 1 : viewer.text_colour + 1;
  redraw();
  post_note(kNoteColour);
}

void grey_text_colour() {
  viewer.text_colour = kLightGrey;
  redraw();
  post_note(kNoteColour);
}

void page_forward() { draw_lines(layout.page_lines, DrawMode::scroll); }
void page_backward() { scroll_back(layout.page_lines); }

void back_by_pages() {
  if (viewer.wrap) {
    bookmark('<', 's');
    back_rows(layout.alt_page_lines);
    return;
  }
  go_back(layout.alt_page_lines);
  redraw();
}

// Alt+PgDn: four pages on, as goto goes there.
void on_by_pages() {
  if (!viewer.wrap) {
    go_forward(layout.alt_page_lines);
    return;
  }
  bookmark('<', 's');
  forward_rows(layout.alt_page_lines, false, false);
  if (viewer.file_pos == viewer.file_size) bookmark(':', 's');
  colour_scheme(kSchemeNormal);
  redraw();
}

void top_of_file() {
  if (viewer.wrap)
    wrap_home();
  else
    bookmark(';', 'g');
}

// Line `line` on the top text row (the end of the file on the last one
// when fewer lines follow it).
void line_at_top(std::int64_t line) {
  if (line <= 1) {
    top_of_file();
    return;
  }
  const bool filter_was_on = filter_off_for_jump();
  if (viewer.wrap) {
    goto_line(line - 1);
    wrap_show_from_here();
  } else {
    goto_line(line - 1 + layout.text_rows);
    redraw();
  }
  if (filter_was_on) post_note(kNoteFilterOff);
}

// Standard input has no bookmark file: s, r and c say so instead. Gives
// true when that was said.
bool no_bookmark_file() {
  if (!viewer.standard_input) return false;
  status_message("no bookmark file for standard input", kInputMessageSeconds);
  return true;
}

// The key after a prefix command, its scan code when extended.
Key next_key() {
  Key key{read_key(), 0};
  if (key.code == 0) key.scan = read_key();
  return key;
}

// less's m: the key that follows picks the bookmark set here, as in the
// bookmark list.
void mark_here() {
  const int slot = read_bookmark_key();
  if (slot == 0) return;
  bookmark(slot, 's');
  ++viewer.bookmarks_changed;
  post_note(slot);
}

// less's ': the key that follows picks the bookmark to go to, as in the
// bookmark list; a second ' the place before the last jump.
constexpr Key kReturnKey{'\'', 0};
void go_to_mark() {
  const Key key = next_key();
  if (const int slot = picked_bookmark(key)) go_to_bookmark(slot);
  else if (key == kReturnKey) go_to_bookmark('-');
}

void find_forward() {
  find_went_back = false;
  find_text(find_ignores_case ? 0 : 1);
}

void find_back() {
  find_went_back = true;
  find_backward(find_ignores_case ? 0 : 1);
}

void repeat_find(bool reverse) {
  if (find_went_back != reverse)
    previous_match();
  else
    next_match();
}

// less's '-' and the letter of one of its switches: N the line numbers,
// S cut or wrapped lines, i case in Find.
void toggle_option() {
  const Key key = next_key();
  if (key.scan != 0) return;
  if (key.code == 'N') {
    run_view_command("line-numbers");
  } else if (key.code == 'S') {
    switch_wrap();
  } else if (key.code == 'i') {
    find_ignores_case = !find_ignores_case;
    status_message(find_ignores_case ? " Find ignores case" : " Find is case-sensitive", kOptionMessageSeconds);
  }
}

// What a count typed before a command does to it.
enum class Counted {
  ignored,
  repeats,  // it runs as many times as the count says
  line,     // it goes to the line of that number, at the top of the screen
};
constexpr Counted kRepeats = Counted::repeats;

// One command of the viewing mode.
struct ViewCommand {
  CommandInfo info;
  void (*run)();
  Counted counted = Counted::ignored;
};

template <int N>
void go_to_bookmark_n() {
  go_to_bookmark('0' + N);
}

const ViewCommand kViewCommands[] = {
    // Paging and lines.
    {{"page-forward", "a page forward"}, page_forward, kRepeats},
    {{"page-back", "a page back"}, page_backward, kRepeats},
    {{"page-back-fast", "a page back, drawn at once"}, [] { if (!view_at_top()) page_back(); }, kRepeats},
    {{"half-page-forward", "half a screen forward"}, [] { draw_lines(std::max(layout.text_rows / 2, 1), DrawMode::scroll); }, kRepeats},
    {{"half-page-back", "half a screen back"}, [] { scroll_back(std::max(layout.text_rows / 2, 1)); }, kRepeats},
    {{"line-forward", "a line forward"}, [] { scroll_forward(); }, kRepeats},
    {{"line-back", "a line back"}, [] { scroll_back(1); }, kRepeats},
    {{"seven-lines-forward", "seven lines forward"}, [] { draw_lines(kAltLines, DrawMode::scroll); }, kRepeats},
    {{"seven-lines-back", "seven lines back"}, [] { scroll_back(kAltLines); }, kRepeats},
    {{"four-pages-forward", "four pages forward"}, on_by_pages, kRepeats},
    {{"four-pages-back", "four pages back"}, back_by_pages, kRepeats},
    {{"top", "the top of the file (after a count: that line)"}, top_of_file, Counted::line},
    {{"end", "the end of the file (after a count: that line)"}, go_to_end, Counted::line},
    {{"follow", "follow a growing file by its name until a key"}, follow_end},
    {{"goto-line", "ask for a line number and go there"}, [] { goto_line_command(); }},
    // Continuous moves, until a key.
    {{"continuous-pages-forward", "page forward until a key"}, [] { continuous_forward(true); }},
    {{"continuous-lines-forward", "line by line forward until a key"}, [] { continuous_forward(false); }},
    {{"continuous-pages-back", "page back until a key"}, [] { continuous_back(true); }},
    {{"continuous-lines-back", "line by line back until a key"}, [] { continuous_back(false); }},
    // Sideways.
    {{"left", "4 columns left"}, [] { shift_view(-kShiftStep); }, kRepeats},
    {{"right", "4 columns right"}, [] { shift_view(kShiftStep); }, kRepeats},
    {{"far-left", "40 columns left"}, [] { shift_view(-kAltShiftStep); }, kRepeats},
    {{"far-right", "40 columns right"}, [] { shift_view(kAltShiftStep); }, kRepeats},
    {{"continuous-left", "left by 12 columns until a key"},
     [] { if (viewer.view.h_offset > 0) continuous_shift(true, true); }},
    {{"continuous-right", "right by 12 columns until a key"},
     [] { if (viewer.view.h_offset < shift_limit()) continuous_shift(false, true); }},
    {{"glide-left", "left by 2 columns until a key"}, [] { continuous_shift(true, false); }},
    {{"glide-right", "right by 2 columns until a key"}, [] { continuous_shift(false, false); }},
    {{"sideways-end", "sideways to the longest line's end"}, shift_to_end},
    {{"sideways-start", "sideways back to the first column"}, shift_to_start},
    // How the text is shown.
    {{"transform", "the display transform: normal, rot-13, esperanto"}, cycle_transform},
    {{"character-set", "switch between UTF-8 and the PC's character set"}, switch_character_set},
    {{"wrap", "wrap long lines, or cut them again"}, switch_wrap},
    {{"tab-width", "ask for the tab width"}, [] { tab_width_command(); }},
    {{"next-colour", "the next text colour"}, next_text_colour},
    {{"grey-text", "light grey text again"}, grey_text_colour},
    {{"line-numbers", "line numbers on or off"}, switch_line_numbers},
    {{"redraw", "draw the screen again"}, redraw},
    // Finding.
    {{"find", "Find a text, not case-sensitive"}, [] { find_went_back = false; find_text(0); }},
    {{"find-case-sensitive", "Find a text, case-sensitive"}, [] { find_went_back = false; find_text(1); }},
    {{"find-forward", "Find a text forward (case as -i says)"}, find_forward},
    {{"find-backward", "Find a text backward (case as -i says)"}, find_back},
    {{"next-match", "the next match of the last Find"}, next_match, kRepeats},
    {{"previous-match", "the previous match of the last Find"}, previous_match, kRepeats},
    {{"repeat-find", "the next match in the last Find's direction"}, [] { repeat_find(false); }, kRepeats},
    {{"repeat-find-reverse", "the next match against the last Find's direction"}, [] { repeat_find(true); }, kRepeats},
    {{"filter", "only lines holding a text; !text: lines without it"}, filter_command},
    {{"highlight", "every match on the screen highlighted, on or off"},
     [] {
       viewer.highlight.on = !viewer.highlight.on;
       redraw();
     }},
    // Bookmarks.
    {{"bookmark-0", "go to bookmark 0"}, go_to_bookmark_n<0>},
    {{"bookmark-1", "go to bookmark 1"}, go_to_bookmark_n<1>},
    {{"bookmark-2", "go to bookmark 2"}, go_to_bookmark_n<2>},
    {{"bookmark-3", "go to bookmark 3"}, go_to_bookmark_n<3>},
    {{"bookmark-4", "go to bookmark 4"}, go_to_bookmark_n<4>},
    {{"bookmark-5", "go to bookmark 5"}, go_to_bookmark_n<5>},
    {{"bookmark-6", "go to bookmark 6"}, go_to_bookmark_n<6>},
    {{"bookmark-7", "go to bookmark 7"}, go_to_bookmark_n<7>},
    {{"bookmark-8", "go to bookmark 8"}, go_to_bookmark_n<8>},
    {{"bookmark-9", "go to bookmark 9"}, go_to_bookmark_n<9>},
    {{"return", "back to where the last Find or jump began"}, [] { go_to_bookmark('-'); }},
    {{"set-bookmark", "ask for a bookmark number to set here"}, [] { bookmark_window(kPickX, kPickY, true); }},
    {{"list-bookmarks", "list the bookmarks; a digit goes to one"}, [] { bookmark_window(kListX, kListY, false); }},
    {{"mark", "the digit after it sets that bookmark here"}, mark_here},
    {{"go-mark", "the digit after it goes to that bookmark, ' back"}, go_to_mark},
    {{"save-bookmarks", "save the bookmarks to the bookmark file"},
     [] { if (!no_bookmark_file()) save_bookmarks(viewer.file_name); }},
    {{"read-bookmarks", "read the bookmarks from the bookmark file"},
     [] { if (!no_bookmark_file()) load_bookmarks(viewer.file_name); }},
    {{"clear-bookmarks", "clear every bookmark, asking first"}, [] { if (!no_bookmark_file()) clear_bookmarks(); }},
    // The rest.
    {{"switch-file", "the key after it picks a file of several"}, file_command},
    {{"capture", "copy lines scrolled in to keltmp.txt, on or off"}, [] { capture_switch(1); }},
    {{"toggle-option", "less's switch after it: N numbers, S wrap, i case"}, toggle_option},
    {{"edit", "open the file in $VISUAL or $EDITOR at the line"}, edit_file},
    {{"count", "a digit of the count for the next command"}, [] {}},
    {{"help", "the help screen"}, [] { show_screen(0); }},
    {{"info", "the information screen"}, [] { show_screen(1); }},
    {{"quit", "quit, leaving the text on the screen"}, [] { quit_viewer(0, false); }},
    {{"quit-restore", "quit, putting back the terminal's screen"}, [] { quit_viewer(0, true); }},
};

const ViewCommand* view_command(std::string_view name) {
  for (const ViewCommand& command : kViewCommands)
    if (name == command.info.name) return &command;
  return nullptr;
}

}  // namespace

std::vector<CommandInfo> view_commands() {
  std::vector<CommandInfo> infos;
  for (const ViewCommand& command : kViewCommands) infos.push_back(command.info);
  return infos;
}

void run_view_command(std::string_view name) {
  const ViewCommand* command = view_command(name);
  if (command == nullptr) return;
  const std::int64_t count = typed_count;
  typed_count = 0;
  if (count > 0 && command->counted == Counted::line) {
    line_at_top(count);
    return;
  }
  if (command->counted != Counted::repeats || count <= 1) {
    command->run();
    return;
  }
  // A repeated move stops early at a key, as a continuous move does.
  for (std::int64_t k = 0; k < count; ++k) {
    if (k > 0 && loop_key_waiting()) {
      discard_pending_key(true);
      break;
    }
    command->run();
  }
}

void view_key(Key key) {
  const std::string_view name = bound_command(KeyMode::view, key);
  if (name == "count" && key.scan == 0 && key.code >= '0' && key.code <= '9') {
    count_being_typed = std::min(count_being_typed * 10 + (key.code - '0'), kMostCount);
    return;
  }
  typed_count = count_being_typed;
  count_being_typed = 0;
  run_view_command(name);
}

void reset_view_commands() {
  typed_count = count_being_typed = 0;
  find_went_back = false;
  find_ignores_case = false;
}
