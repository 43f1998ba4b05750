// Find backward: asks for a text as Find does and shows the last match of it
// above the top text row, as Shift+F3 does for the last Find's text.
#include "console/console.h"
#include "core/state.h"
#include "pager/pager.h"
#include "search/search.h"

void find_backward(int case_sensitive) {
  prompt_open(case_sensitive ? " case-sensitive Find backward: " : " case-insensitive Find backward: ");
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  EditHooks offer;
  offer.offered = true;
  offer.history = HistoryKind::find;
  const int entered = line_edit(pattern, &offer);
  prompt_close();
  if (!entered || pattern[0] == '\0') return;
  viewer.search_text = pattern;
  // A match of its own: the search starts from the view, not from a match shown.
  last_match = FoundMatch{};
  last_match.case_sensitive = case_sensitive;
  previous_match();
}
