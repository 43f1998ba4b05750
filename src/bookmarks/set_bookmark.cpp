// The set-bookmark prompt: one key names the bookmark to set at the current
// position.
#include "bookmarks/bookmarks.h"
#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

using namespace platform;

void set_bookmark() {
  prompt_open(" enter a bookmark number (0 through 9): ");
  int key = read_key();
  prompt_close();
  if (key < '0' || key > '9') {
    if (key == 0) read_key();  // an extended key's scan code is no command
    return;
  }
  bookmark(key, 's');
  ++viewer.bookmarks_changed;
  post_note(key);
  colour_scheme(kSchemeNormal);
  delete_row();
}
