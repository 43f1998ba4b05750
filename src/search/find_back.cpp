// Find backward: asks for a text or pattern as Find does and shows the last
// match of it above the top text row, as Shift+F3 does for the last Find's text.
#include <cstring>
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
  EditHooks hooks;
  hooks.offered = true;
  hooks.history = HistoryKind::find;
  hooks.key = [&](int key, char*) {
    if (key != kRegexKey) return false;
    regex = !regex;
    prompt_ask(back_question(case_sensitive, regex));
    return true;
  };
  hooks.mode = [&] { return std::string(regex ? kRegexMode : kTextMode); };
  hooks.take_mode = [&](const std::string& mode) {
    regex = mode == kRegexMode;
    prompt_ask(back_question(case_sensitive, regex));
  };
  hooks.changed = [](const char* text) { prompt_say("", static_cast<int>(std::strlen(text))); };
  for (;;) {
    if (!line_edit(pattern, &hooks)) {
      prompt_close();
      return;
    }
    // A pattern that is none stays on the prompt for editing, with the reason.
    const std::string reason = pattern_error(pattern, case_sensitive, regex);
    if (reason.empty()) break;
    prompt_ask(back_question(case_sensitive, regex));
    prompt_say(reason, static_cast<int>(std::strlen(pattern)));
    hooks.offered = false;
    hooks.cursor_at_end = true;
  }
  prompt_close();
  if (pattern[0] == '\0') return;
  viewer.search_text = pattern;
  viewer.search_regex = regex;
  // A match of its own: the search starts from the view, not from a match shown.
  last_match = FoundMatch{};
  last_match.case_sensitive = case_sensitive;
  previous_match();
}
