// The command loop: draw the status line, wait for one key, run its command.
#include "app/app.h"
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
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
constexpr int kListX = 40, kListY = 3, kPickX = 27, kPickY = 7;  // the bookmark window
constexpr int kAltPageLines = 92;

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

// Runs the command of an ordinary key (already lower-cased).
void dispatch_ordinary_key(int key) {
  switch (key) {
    case ' ':
    case 'n': draw_lines(kPageLines, DrawMode::scroll); break;
    case 'u': scroll_back(kPageLines); break;
    case 'b':
      if (viewer.line_no > kTextRows) page_back();
      break;
    case 'j': scroll_forward(); break;
    case 'k': scroll_back(1); break;
    case 'h': shift_view(-kShiftStep); break;
    case 'l': shift_view(kShiftStep); break;
    case 'e': cycle_transform(); break;
    case kKeyTab: tab_width_command(); break;
    case 'm': bookmark_window(kPickX, kPickY, true); break;
    case 't': bookmark_window(kListX, kListY, false); break;
    case 's': save_bookmarks(viewer.file_name); break;
    case 'r': load_bookmarks(viewer.file_name); break;
    case 'c': clear_bookmarks(); break;
    case 'f':
    case '/':
    case ctrl('s'): find_text(0); break;
    case ctrl('f'): find_text(1); break;
    case 'g': goto_line_command(); break;
    case 'w': capture_switch(1); break;
    case '?': show_screen(0); break;
    case 'i': show_screen(1); break;
    case 'q': quit_viewer(0, false); break;
    case kKeyEsc: quit_viewer(0, true); break;
    case ctrl('c'): next_text_colour(); break;
    case ctrl('g'): grey_text_colour(); break;
    case ctrl('b'):
    case ctrl('u'): continuous_back(true); break;
    case ctrl('k'): continuous_back(false); break;
    case ctrl('n'): continuous_forward(true); break;
    case ctrl('j'): continuous_forward(false); break;
    case ctrl('h'):
      if (viewer.h_offset > 0) continuous_shift(true, true);
      break;
    case ctrl('l'):
      if (viewer.h_offset < kMaxShift) continuous_shift(false, true);
      break;
    case 0: dispatch_extended_key(); break;
    default: break;
  }
}

void back_by_pages() {
  goto_line(viewer.line_no >= kAltPageLines ? viewer.line_no - kAltPageLines : kTextRows);
  redraw();
}

}  // namespace

int status_line_and_key(const std::string* name) {
  draw_status_line(name);
  int key = read_key();
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  return key;
}

int command_turn(const std::string& name) {
  int key = status_line_and_key(&name);
  out_char('\r');
  if ((key >= '0' && key <= '9') || key == '-') {
    bookmark(key, 'g');
    return 1;
  }
  dispatch_ordinary_key(key);
  capture_check();
  return 1;
}

void dispatch_extended_key() {
  switch (read_key()) {
    case kScanHome: bookmark(';', 'g'); break;
    case kScanEnd: go_to_end(); break;
    case kScanUp: scroll_back(1); break;
    case kScanDown: scroll_forward(); break;
    case kScanPgUp: scroll_back(kPageLines); break;
    case kScanPgDn: draw_lines(kPageLines, DrawMode::scroll); break;
    case kScanCtrlUp: continuous_back(false); break;
    case kScanCtrlDown: continuous_forward(false); break;
    case kScanCtrlPgUp: continuous_back(true); break;
    case kScanCtrlPgDn: continuous_forward(true); break;
    case kScanLeft: shift_view(-kShiftStep); break;
    case kScanRight: shift_view(kShiftStep); break;
    case kScanCtrlLeft: continuous_shift(true, false); break;
    case kScanCtrlRight: continuous_shift(false, false); break;
    case kScanAltLeft:
    case kScanAltH:
      shift_view(-kAltShiftStep);
      break;
    case kScanAltRight:
    case kScanAltL:
      shift_view(kAltShiftStep);
      break;
    case kScanAltUp:
    case kScanAltK:
      scroll_back(kAltLines);
      break;
    case kScanAltDown:
    case kScanAltJ:
      draw_lines(kAltLines, DrawMode::scroll);
      break;
    case kScanAltPgUp:
    case kScanAltU:
    case kScanAltB:
      back_by_pages();
      break;
    case kScanAltPgDn:
    case kScanAltN:
      goto_line(viewer.line_no + kAltPageLines);
      break;
    default: break;
  }
}
