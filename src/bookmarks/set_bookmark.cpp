// The set-bookmark prompt: one key names the bookmark to set at the current
// position, picked as in the bookmark list.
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
  const int key = read_bookmark_key();
  prompt_close();
  if (key == 0) return;
  bookmark(key, 's');
  ++viewer.bookmarks_changed;
  post_note(key);
  colour_scheme(kSchemeNormal);
  delete_row();
}
