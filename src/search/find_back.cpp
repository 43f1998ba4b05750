// Find backward: asks for a text or pattern as Find does and shows the last
// match of it above the top text row, as Shift+F3 does for the last Find's text.
#include <string>

#include "console/console.h"
#include "core/state.h"
#include "pager/pager.h"
#include "search/search.h"

namespace {

const char* back_question(int case_sensitive, bool regex) {
  if (regex)
    return case_sensitive ? " case-sensitive regex Find backward: " : " case-insensitive regex Find backward: ";
  return case_sensitive ? " case-sensitive Find backward: " : " case-insensitive Find backward: ";
}

}  // namespace

void find_backward(int case_sensitive) {
  bool regex = viewer.search_regex;
  prompt_open(back_question(case_sensitive, regex));
  char pattern[kTextField] = {};
  viewer.search_text.copy(pattern, kTextField - 1);
  if (!ask_find_text(pattern, case_sensitive, &regex, back_question)) return;
  prompt_close();
  if (pattern[0] == '\0') return;
  viewer.search_text = pattern;
  viewer.search_regex = regex;
  // A match of its own: the search starts from the view, not from a match shown.
  last_match = FoundMatch{};
  last_match.case_sensitive = case_sensitive;
  previous_match();
}
