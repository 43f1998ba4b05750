// The positions file, kel/positions under the user's state folder: a header
// line, then one line a file, the one left longest ago first: its device,
// inode and size, the top line's number and first byte, the sideways
// offset, whether lines were wrapped and the top row's first position, then
// its real path, a backslash and any control byte in it written as \\ and
// \xHH. It is read when a file opens and written whole once, when kel
// quits, with the places of the files left in the run, as a new file (mode
// 0600) renamed over the old one; a file that kel cannot
// read as its own (another header, a line that is not an entry, a link, a
// folder) is neither read nor replaced.
#include "core/positions.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/state_file.h"

namespace {

constexpr std::string_view kHeader = "kel positions 1";
constexpr std::size_t kLongestPath = 4096;    // a longer path is not kept
constexpr std::size_t kReadLimit = 16 << 20;  // a larger file is not kel's
constexpr std::string_view kFileName = "positions";
constexpr int kNumberFields = 8;  // before the path

bool used = true;  // the run reads and writes the file
std::vector<KeptPosition> pending;  // the places this run left files at, the latest last

// The real path that `field` writes, or false when it is not one kel writes.
bool path_field(std::string_view field, std::string* path) {
  return state_file::unescaped(field, path) && !path->empty() && (*path)[0] == '/' && path->size() <= kLongestPath;
}

// Reads one entry from `line`; gives false when it is not one.
bool parse_entry(std::string_view line, KeptPosition* entry) {
  std::uint64_t numbers[kNumberFields];
  std::size_t at = 0;
  for (std::uint64_t& number : numbers) {
    const char* first = line.data() + at;
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end == first || end == last || *end != ' ') return false;
    at = static_cast<std::size_t>(end - line.data()) + 1;
  }
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
  for (int i = 2; i < kNumberFields; ++i)
    if (numbers[i] > kLargest) return false;
  if (numbers[6] > 1 || numbers[3] == 0 || numbers[4] > numbers[2]) return false;
  entry->id = {numbers[0], numbers[1]};
  entry->size = static_cast<std::int64_t>(numbers[2]);
  entry->top_line = static_cast<std::int64_t>(numbers[3]);
  entry->top_offset = static_cast<std::int64_t>(numbers[4]);
  entry->h_offset = static_cast<std::int64_t>(numbers[5]);
  entry->wrapped = numbers[6] == 1;
  entry->row_first = static_cast<std::int64_t>(numbers[7]);
  return path_field(line.substr(at), &entry->path);
}

// Reads the positions file into *entries: true with its entries, or with
// none when there is no file; false for a file kel may not take.
bool read_positions(std::vector<KeptPosition>* entries) {
  entries->clear();
  const bool taken = state_file::read_lines(kFileName, kHeader, kReadLimit, [&](std::string_view line) {
    KeptPosition entry;
    if (!parse_entry(line, &entry)) return false;
    entries->push_back(std::move(entry));
    return true;
  });
  if (!taken) entries->clear();
  return taken;
}

// Writes `entries` as the whole file; gives false when it could not.
bool write_positions(const std::vector<KeptPosition>& entries) {
  std::string text(kHeader);
  text += '\n';
  for (const KeptPosition& e : entries) {
    char numbers[8 * 24];
    std::snprintf(numbers, sizeof numbers, "%llu %llu %lld %lld %lld %lld %d %lld ",
                  static_cast<unsigned long long>(e.id.device), static_cast<unsigned long long>(e.id.inode),
                  static_cast<long long>(e.size), static_cast<long long>(e.top_line),
                  static_cast<long long>(e.top_offset), static_cast<long long>(e.h_offset), e.wrapped ? 1 : 0,
                  static_cast<long long>(e.row_first));
    text += numbers + state_file::escaped(e.path) + '\n';
  }
  return state_file::write(kFileName, text);
}

}  // namespace

void use_positions_file(bool on) {
  used = on;
  pending.clear();
}

bool positions_file_used() { return used; }

bool find_position(const std::string& path, KeptPosition* out) {
  if (!used || path.empty()) return false;
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (it->path == path) {
      *out = *it;
      return true;
    }
  }
  std::vector<KeptPosition> entries;
  if (!read_positions(&entries)) return false;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->path == path) {
      *out = *it;
      return true;
    }
  }
  return false;
}

void keep_position(const KeptPosition& position) {
  if (!used || position.path.empty() || position.path.size() > kLongestPath || position.top_line < 1) return;
  std::erase_if(pending, [&](const KeptPosition& e) { return e.path == position.path; });
  pending.push_back(position);
}

bool save_positions() {
  if (!used || pending.empty()) return false;
  // What other runs have written since is kept; a file gone is begun afresh.
  std::vector<KeptPosition> entries;
  if (!read_positions(&entries)) return false;
  for (const KeptPosition& position : pending) {
    std::erase_if(entries, [&](const KeptPosition& e) { return e.path == position.path; });
    entries.push_back(position);
  }
  pending.clear();
  if (entries.size() > kKeptPositions)
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kKeptPositions));
  return write_positions(entries);
}
