// The less profile's v: the viewed file opened in the user's editor at the
// line on the top row. The editor's command is $VISUAL or $EDITOR split on
// blanks, run without a shell, with the terminal its own while it runs.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "core/state.h"
#include "pager/pager.h"
#include "platform/process.h"

namespace {

constexpr double kEditMessageSeconds = 1.5;
constexpr const char* kFallbackEditor = "vi";

// The words of the editor's command.
std::vector<std::string> editor_words() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::vector<std::string> words;
    std::istringstream in(value);
    for (std::string word; in >> word;) words.push_back(word);
    if (!words.empty()) return words;
  }
  return {kFallbackEditor};
}

// The number of the line on the top text row.
std::int64_t top_line() { return std::max<std::int64_t>(viewer.view.top_line, 1); }

}  // namespace

void edit_file() {
  if (viewer.standard_input) {
    status_message(" cannot edit standard input", kEditMessageSeconds);
    return;
  }
  // A decompressed text lives in its spool only: the editor would get the
  // compressed bytes.
  if (viewer.view_file != nullptr && viewer.view_file->spool() != nullptr) {
    status_message(" cannot edit a compressed file", kEditMessageSeconds);
    return;
  }
  std::vector<std::string> argv = editor_words();
  argv.push_back(std::string("+").append(std::to_string(top_line())));
  argv.push_back(viewer.file_name);
  const int status = platform::run_outside(argv);
  remeasure_file();
  redraw();
  if (status < 0) status_message((" cannot run " + argv.front()).c_str(), kEditMessageSeconds);
}
