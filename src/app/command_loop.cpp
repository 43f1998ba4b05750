// The command loop: draw the status line, wait for one key, run its command.
// Every key's command is one row of the key table.
#include <iterator>

#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/layout.h"
#include "core/state.h"
#include "extras/extras.h"
#include "pager/pager.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "search/search.h"

using namespace platform;

namespace {

constexpr int kAltLines = 7;
constexpr int kShiftStep = 4, kAltShiftStep = 40;
constexpr double kInputMessageSeconds = 1.2;
constexpr int kListX = 40, kListY = 3, kPickX = 27, kPickY = 7;  // the bookmark window on the PC's screen

// Ctrl+letter codes.
constexpr int ctrl(char letter) { return letter - 'a' + 1; }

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

// Standard input has no bookmark file: s, r and c say so instead. Gives
// true when that was said.
bool no_bookmark_file() {
  if (!viewer.standard_input) return false;
  status_message("no bookmark file for standard input", kInputMessageSeconds);
  return true;
}

// One key's command: an ordinary key (lower-cased, scan 0) or an extended key
// (code 0 and its scan code).
struct Binding {
  Key key;
  void (*run)();
};

Key plain(int code) { return {code, 0}; }
Key extended(int scan) { return {0, scan}; }

const Binding kKeyTable[] = {
    // Paging and lines.
    {plain(' '), page_forward},
    {plain('n'), page_forward},
    {extended(kScanPgDn), page_forward},
    {plain('u'), page_backward},
    {extended(kScanPgUp), page_backward},
    {plain('b'), [] { if (!view_at_top()) page_back(); }},
    {plain('j'), [] { scroll_forward(); }},
    {extended(kScanDown), [] { scroll_forward(); }},
    {plain('k'), [] { scroll_back(1); }},
    {extended(kScanUp), [] { scroll_back(1); }},
    {extended(kScanAltDown), [] { draw_lines(kAltLines, DrawMode::scroll); }},
    {extended(kScanAltJ), [] { draw_lines(kAltLines, DrawMode::scroll); }},
    {extended(kScanAltUp), [] { scroll_back(kAltLines); }},
    {extended(kScanAltK), [] { scroll_back(kAltLines); }},
    {extended(kScanAltPgDn), on_by_pages},
    {extended(kScanAltN), on_by_pages},
    {extended(kScanAltPgUp), back_by_pages},
    {extended(kScanAltU), back_by_pages},
    {extended(kScanAltB), back_by_pages},
    {extended(kScanHome), [] {
       if (viewer.wrap)
         wrap_home();
       else
         bookmark(';', 'g');
     }},
    {extended(kScanEnd), go_to_end},
    {extended(kScanCtrlEnd), follow_end},
    // Continuous moves, until a key.
    {plain(ctrl('n')), [] { continuous_forward(true); }},
    {extended(kScanCtrlPgDn), [] { continuous_forward(true); }},
    {plain(ctrl('j')), [] { continuous_forward(false); }},
    {extended(kScanCtrlDown), [] { continuous_forward(false); }},
    {plain(ctrl('b')), [] { continuous_back(true); }},
    {plain(ctrl('u')), [] { continuous_back(true); }},
    {extended(kScanCtrlPgUp), [] { continuous_back(true); }},
    {plain(ctrl('k')), [] { continuous_back(false); }},
    {extended(kScanCtrlUp), [] { continuous_back(false); }},
    // Sideways.
    {plain('h'), [] { shift_view(-kShiftStep); }},
    {extended(kScanLeft), [] { shift_view(-kShiftStep); }},
    {plain('l'), [] { shift_view(kShiftStep); }},
    {extended(kScanRight), [] { shift_view(kShiftStep); }},
    {extended(kScanAltLeft), [] { shift_view(-kAltShiftStep); }},
    {extended(kScanAltH), [] { shift_view(-kAltShiftStep); }},
    {extended(kScanAltRight), [] { shift_view(kAltShiftStep); }},
    {extended(kScanAltL), [] { shift_view(kAltShiftStep); }},
    {plain(ctrl('h')), [] { if (viewer.view.h_offset > 0) continuous_shift(true, true); }},
    {plain(ctrl('l')), [] { if (viewer.view.h_offset < shift_limit()) continuous_shift(false, true); }},
    {extended(kScanAltEnd), shift_to_end},
    {extended(kScanAltHome), shift_to_start},
    {extended(kScanCtrlLeft), [] { continuous_shift(true, false); }},
    {extended(kScanCtrlRight), [] { continuous_shift(false, false); }},
    // How the text is shown.
    {plain('e'), cycle_transform},
    {plain(ctrl('e')), switch_character_set},
    {plain(ctrl('w')), switch_wrap},
    {plain(kKeyTab), [] { tab_width_command(); }},
    {plain(ctrl('c')), next_text_colour},
    {plain(ctrl('g')), grey_text_colour},
    // Going places.
    {plain('g'), [] { goto_line_command(); }},
    {plain('f'), [] { find_text(0); }},
    {plain('/'), [] { find_text(0); }},
    {plain(ctrl('s')), [] { find_text(0); }},
    {plain(ctrl('f')), [] { find_text(1); }},
    {extended(kScanF3), next_match},
    {extended(kScanShiftF3), previous_match},
    {plain('&'), filter_command},
    {extended(kScanAltF), [] {
       viewer.highlight.on = !viewer.highlight.on;
       redraw();
     }},
    // Bookmarks; the digits and '-' go to one (command_turn).
    {plain('m'), [] { bookmark_window(kPickX, kPickY, true); }},
    {plain('t'), [] { bookmark_window(kListX, kListY, false); }},
    {plain('s'), [] { if (!no_bookmark_file()) save_bookmarks(viewer.file_name); }},
    {plain('r'), [] { if (!no_bookmark_file()) load_bookmarks(viewer.file_name); }},
    {plain('c'), [] { if (!no_bookmark_file()) clear_bookmarks(); }},
    // The rest.
    {plain(':'), file_command},
    {plain('w'), [] { capture_switch(1); }},
    {plain('?'), [] { show_screen(0); }},
    {plain('i'), [] { show_screen(1); }},
    {plain('q'), [] { quit_viewer(0, false); }},
    {plain(kKeyEsc), [] { quit_viewer(0, true); }},
};

// Runs the command bound to `key`; a key without one does nothing.
void run_bound(Key key) {
  for (const Binding& binding : kKeyTable)
    if (binding.key == key) {
      binding.run();
      return;
    }
}

const std::string* waiting_name = nullptr;  // the name while the command loop waits for a key (the loop's)

}  // namespace

const std::string* status_wait_name() { return waiting_name; }

int status_line_and_key(const std::string* name) {
  remeasure_file();
  if (input_cut() && !viewer.told_input_cut) {
    viewer.told_input_cut = true;
    status_message("disk full: standard input is cut short here", kInputMessageSeconds);
  }
  draw_status_line(name);
  waiting_name = name;
  int key = read_key();
  waiting_name = nullptr;
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  return key;
}

int command_turn(const std::string& name) {
  int key = status_line_and_key(&name);
  out_char('\r');
  view_checkpoint(false);
  if ((key >= '0' && key <= '9') || key == '-') {
    go_to_bookmark(key);
  } else if (key == 0) {
    dispatch_extended_key();
  } else {
    run_bound(plain(key));
  }
  settle_view();
  capture_check();
  // A key that cut short a wait for more input is dropped, as the key that
  // stops a continuous move is.
  if (take_input_wait_stopped()) discard_pending_key(key_waiting());
  return 1;
}

void dispatch_extended_key() { run_bound(extended(read_key())); }
