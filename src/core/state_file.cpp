// The files kel keeps for the user: their place, their escapes, and their
// safe reading and writing (see state_file.h).
#include "core/state_file.h"

#include <cstdio>

#include "platform/files.h"

using namespace platform;

namespace state_file {

namespace {

constexpr int kFolderMode = 0700, kFileMode = 0600;
// The slashes at both ends let path_of() join folder and name directly; write() cuts the last one
// off to name the folder itself.
constexpr std::string_view kFolder = "/kel/";

// Taking an unsigned char keeps bytes from 0x80 up from counting as negative, so UTF-8 text passes
// through unescaped.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string path_of(std::string_view name) {
  const std::string state = user_state_folder();
  // An empty state folder must give an empty path, which read() tests for; with kFolder added it
  // would name /kel/ at the root.
  return state.empty() ? state : state + std::string(kFolder) + std::string(name);
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (is_control(static_cast<unsigned char>(c))) {
      // Room for the backslash, the x, two digits and the terminating zero.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// After a false return *text still holds what was decoded before the bad place, so it must not be
// used.
bool unescaped(std::string_view field, std::string* text) {
  text->clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (is_control(static_cast<unsigned char>(c))) return false;
    if (c != '\\') {
      *text += c;
    } else if (i + 1 < field.size() && field[i + 1] == '\\') {
      *text += '\\';
      i += 1;
    } else if (i + 3 < field.size() && field[i + 1] == 'x' && hex_digit(field[i + 2]) >= 0 &&
               hex_digit(field[i + 3]) >= 0) {
      *text += static_cast<char>(hex_digit(field[i + 2]) * 16 + hex_digit(field[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

Found read(std::string_view name, std::size_t limit, std::string* text) {
  text->clear();
  const std::string path = path_of(name);
  if (path.empty()) return Found::nothing;
  // One byte more than the limit is asked for, so that a file of exactly `limit` bytes can be told
  // from a longer one.
  switch (read_file_at(path, limit + 1, text)) {
    case FileError::none:
      return text->size() <= limit ? Found::text : Found::refused;
    case FileError::missing:
      return Found::nothing;
    default:  // a link, a folder, a FIFO, a file kel may not read
      return Found::refused;
  }
}

bool read_lines(std::string_view name, std::string_view header, std::size_t limit,
                const std::function<bool(std::string_view)>& line) {
  std::string text;
  switch (read(name, limit, &text)) {
    case Found::text: break;
    case Found::nothing: return true;
    case Found::refused: return false;
  }
  const std::string_view file = text;
  std::size_t end = file.find('\n');
  // An empty file has no header line either and is refused, unlike a missing one.
  if (end == std::string_view::npos || file.substr(0, end) != header) return false;
  for (std::size_t start = end + 1; start < file.size(); start = end + 1) {
    end = file.find('\n', start);
    if (end == std::string_view::npos) return false;  // every line ends in a line feed
    // Lines before a refused one have already been given out, so on false the caller may hold part
    // of the file.
    if (!line(file.substr(start, end - start))) return false;
  }
  return true;
}

bool write(std::string_view name, const std::string& text) {
  const std::string state = user_state_folder();
  if (state.empty() || !make_folders(state + std::string(kFolder.substr(0, kFolder.size() - 1)), kFolderMode))
    return false;
  FileError error;
  auto out = TextWriter::replacing(path_of(name), false, &error, kFileMode);
  if (!out) return false;
  out->write_binary(text);
  return out->close();
}

}  // namespace state_file
