// The bookmark window: a box over the text listing bookmarks 0..9 with their
// line numbers, to pick one to set or one to go to. What lay under it comes
// back when it closes.
#include <cinttypes>
#include <cstring>

#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/keymap.h"
#include "core/layout.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kWidth = 26, kHeight = 11;
constexpr int kInnerWidth = 24, kLabelWidth = 22;
constexpr int kSecondColumn = 12;  // entries 5..9 stand this far right of the box
constexpr int kRule = 0xC4;

// The list form's commands: each goes to its bookmark.
const CommandInfo kWindowCommands[] = {
    {"bookmark-0", "go to bookmark 0"}, {"bookmark-1", "go to bookmark 1"}, {"bookmark-2", "go to bookmark 2"},
    {"bookmark-3", "go to bookmark 3"}, {"bookmark-4", "go to bookmark 4"}, {"bookmark-5", "go to bookmark 5"},
    {"bookmark-6", "go to bookmark 6"}, {"bookmark-7", "go to bookmark 7"}, {"bookmark-8", "go to bookmark 8"},
    {"bookmark-9", "go to bookmark 9"},
};

// The bookmark key ('0'..'9') of the list form's command `name`, else 0.
int bookmark_of(std::string_view name) {
  for (const CommandInfo& command : kWindowCommands)
    if (name == command.name) return command.name[std::strlen(command.name) - 1];
  return 0;
}

void draw_entry(int column, int row, int k) {
  move_cursor(column, row);
  set_text_colour(kDarkGrey);
  put_format(" %d: ", k);
  set_text_colour(kLightGrey);
  put_format("%-5" PRId64 " ", bookmark('0' + k, 'c'));
}

}  // namespace

void bookmark_window(int pc_x, int pc_y, bool pick) {
  // Where the box stands for the layout in force: it moves with the screen's
  // centre, and a change of size draws it again there.
  int x = 0, y = 0, right = 0, bottom = 0;
  auto draw = [&] {
    x = placed_column(pc_x, kWidth);
    y = placed_row(pc_y, kHeight);
    right = x + kWidth - 1;
    bottom = y + kHeight - 1;
    draw_box(x, y, right, bottom, 1);
    const bool was_clipping = set_clipping(true);
    for (int row : {y + 2, y + 8}) {
      move_cursor(x + 1, row);
      repeat_char(kRule, kInnerWidth);
    }
    colour_scheme(kSchemeDim);
    move_cursor(x + 2, y + 1);
    repeat_char(' ', kLabelWidth);
    move_cursor(x + 2, y + 1);
    put_text(" bookmarks (line #):  ");
    set_background(kBlack);
    for (int k = 0; k < 5; ++k) {
      draw_entry(x + 1, y + 3 + k, k);
      draw_entry(x + kSecondColumn, y + 3 + k, k + 5);
    }
    move_cursor(x + 2, y + 9);
    if (pick) {
      colour_scheme(kSchemeReverse);
      put_text(" choose number below: ");
    } else {
      colour_scheme(kSchemeDim);
      put_text(" any key to continue. ");
      colour_scheme(kSchemeNormal);
      move_cursor(cursor_column() - 1, cursor_row());
    }
    set_clipping(was_clipping);
  };
  draw();
  int target = 0;
  {
    Overlay shown(draw);
    if (pick) {
      set_bookmark();
    } else {
      target = read_bookmark_key();
    }
  }
  draw_box(x, y, right, bottom, 0);
  if (target != 0) go_to_bookmark(target);
}

int picked_bookmark(Key key) { return bookmark_of(bound_command(KeyMode::bookmarks, key)); }

int read_bookmark_key() {
  Key key{read_key(), 0};
  if (key.code == 0) key.scan = read_key();
  return picked_bookmark(key);
}

std::vector<CommandInfo> bookmark_window_commands() {
  return std::vector<CommandInfo>(std::begin(kWindowCommands), std::end(kWindowCommands));
}
