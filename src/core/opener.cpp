// Opening the viewed file with its extension search (a compressed one as its
// decompressed text), and the small services
// around it: the display name, lower-casing, the head's carriage returns and
// the file's size.
#include <cstring>

#include "core/core.h"
#include "core/state.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

// Tried in this order after the name as typed.
constexpr const char* kExtensions[] = {".txt", ".doc", ".man", ".faq", ".ini",
                                       ".bat", ".c",   ".h",   ".cpp", ".hpp"};
constexpr int kSourceTabWidth = 4;  // for a .c, .h, .cpp or .hpp found by the search
constexpr char kArrow = 0x1A;       // shown as a right arrow
constexpr int kHeadBlocks = 16, kHeadBlockBytes = 512;

QuitHandler quit_handler = nullptr;  // the top layer's quit, set once for the process

}  // namespace

namespace {

// Gives the first of the name and the name with each extension that `take`
// accepts, or "" with the reason in *why (or said, when `why` is null).
// `take` gives false with *failure filled when a candidate will not do.
template <typename Take>
std::string first_candidate(const std::string& name, NotOpened* why, Take take) {
  NotOpened failed;
  failed.name = name;
  // The first candidate that is there but cannot be viewed is the one to name.
  const auto taken = [&failed, &take](const std::string& candidate) {
    OpenFailure failure;
    if (take(candidate, &failure)) return true;
    if (!failure.missing && failed.missing) {
      failed.missing = false;
      failed.path = candidate;
      failed.cause = failure.cause;
    }
    return false;
  };
  if (taken(name)) return name;
  for (const char* extension : kExtensions) {
    std::string candidate = name + extension;
    if (taken(candidate)) {
      if (viewer.tab_width == 0 && (extension[1] == 'c' || extension[1] == 'h'))
        viewer.tab_width = kSourceTabWidth;
      return candidate;
    }
  }
  if (why != nullptr) *why = failed;
  else say_not_opened(failed);
  return "";
}

}  // namespace

std::string open_viewed_file(const std::string& name, NotOpened* why) {
  return first_candidate(name, why, [](const std::string& candidate, OpenFailure* failure) {
    viewer.view_file = BinaryReader::open(candidate, failure);
    // A compressed file is viewed as its text, decompressed into a spool.
    if (viewer.view_file) viewer.view_file = decompressed(std::move(viewer.view_file), candidate, &failure->cause);
    return viewer.view_file != nullptr;
  });
}

std::string find_viewed_file(const std::string& name, NotOpened* why) {
  return first_candidate(name, why, viewable_file);
}

std::string not_opened_text(const NotOpened& why) {
  if (why.missing) return " sorry; \"" + why.name + "\" exists only in your mind.";
  return " " + why.path + ": " + why.cause;
}

void say_not_opened(const NotOpened& why) {
  if (why.missing) error_line(not_opened_text(why));
  else error_message(why.path + ": " + why.cause);
}

std::string abbreviate_name(const std::string& path, int limit) {
  if (static_cast<int>(path.size()) > limit) {
    std::size_t first = path.find('/'), last = path.rfind('/');
    if (first == std::string::npos) return path.substr(0, kTextField - 1);
    std::string shortened = path.substr(0, first + 1) + kArrow + kArrow + path.substr(last);
    return shortened.substr(0, kTextField - 1);
  }
  if (path[0] == '.' || path[0] == '/') return path;
  return "./" + path;
}

void to_lower_in_place(char* text) {
  for (int i = 0; i < kTextField + 1 && text[i] != '\0'; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

int count_carriage_returns() {
  BinaryReader& file = *viewer.view_file;
  file.seek(0);
  viewer.cr_count = 0;
  // The blocks are read in one go: one call to the system instead of one a block.
  std::uint8_t head[kHeadBlocks * kHeadBlockBytes];
  const std::int64_t got = file.read_block(head, sizeof head);
  for (std::int64_t i = 0; i < got; ++i) viewer.cr_count += head[i] == '\r';
  file.seek(0);
  return viewer.cr_count;
}

std::int64_t measure_file() {
  BinaryReader& file = *viewer.view_file;
  std::int64_t here = file.tell();
  std::int64_t size = file.seek_end();
  file.seek(here);
  return size;
}

void set_quit_handler(QuitHandler handler) { quit_handler = handler; }

void orderly_stop(int status) {
  if (quit_handler != nullptr) {
    quit_handler(status, true);
    return;
  }
  end_process(status, ExitScreen::restore_old);
}
