// The line reader: takes the next line out of the viewed file from the reading
// position, and keeps line_no and file_pos in step. A line ends after its line
// feed or at the end of the file; only its first bytes are kept, however
// long it is.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/core.h"
#include "core/state.h"
#include "pager/bytescan.h"
#include "pager/pager.h"
#include "platform/keyboard.h"

namespace {

constexpr std::int64_t kSearchBlock = kScanBlockBytes;  // bytes looked at a time for a far line feed
// A device may never end: there a line also ends after this many bytes.
constexpr std::int64_t kDeviceLine = 64 * 1024;

}  // namespace

std::int64_t end_of_line(std::int64_t from) {
  platform::BinaryReader& file = *viewer.view_file;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kSearchBlock]);
  for (std::int64_t at = from;;) {
    std::int64_t want = kSearchBlock;
    if (!file.regular()) want = std::min(want, from + kDeviceLine - at);
    if (want <= 0) return at;
    const std::int64_t n = file.read_at(at, block.get(), want);
    if (n <= 0) return at;
    if (const void* lf = std::memchr(block.get(), '\n', static_cast<std::size_t>(n)))
      return at + (static_cast<const std::uint8_t*>(lf) - block.get()) + 1;
    at += n;
  }
}

std::int64_t start_of_line(std::int64_t at) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kSearchBlock]);
  for (std::int64_t end = at; end > 0;) {
    const std::int64_t from = std::max<std::int64_t>(end - kSearchBlock, 0);
    const std::int64_t n = viewer.view_file->read_at(from, block.get(), end - from);
    if (n <= 0) break;
    if (const void* lf = memrchr(block.get(), '\n', static_cast<std::size_t>(n)))
      return from + (static_cast<const std::uint8_t*>(lf) - block.get()) + 1;
    end = from;
  }
  return 0;
}

int read_line(Line& line) {
  if (filtering() && !to_next_shown_line()) return 0;
  platform::BinaryReader& file = *viewer.view_file;
  line.start = file.tell();
  line.head.clear();
  line.terminated = false;
  for (;;) {
    const int byte = file.get();
    if (byte < 0) break;
    if (byte == '\n') {
      line.terminated = true;
      break;
    }
    line.head.push_back(static_cast<char>(byte));
    if (line.head.size() == kLineHead) {
      // A long line: the rest of it is passed over, not kept.
      const LongLine* known = long_line_from(line.start);
      const std::int64_t end = known != nullptr ? known->end : end_of_line(file.tell());
      if (!end_of_line_is_feed(end) && !text_ends_at(end)) break;  // the rest of it is still to come
      remember_long_line(line.start, end);
      file.seek(end);
      line.end = end;
      line.terminated = end > line.start && end_of_line_is_feed(end);
      ++viewer.line_no;
      viewer.file_pos = end;
      return 1;
    }
  }
  line.end = file.tell();
  if (!line.terminated && line.end > line.start && !text_ends_at(line.end)) {
    // Standard input still arriving: a line counts once its line feed has come.
    file.seek(line.start);
    line.end = line.start;
  }
  if (line.end == line.start) {
    // The end of the file, with no line left (or the end of what has arrived).
    viewer.file_pos = line.end;
    if (text_ends_at(line.end)) {
      bookmark(':', 's');
      post_note(kNoteEndOfFile);
    }
    return 0;
  }
  ++viewer.line_no;
  viewer.file_pos = line.end;
  return 1;
}

const Line* next_line() { return read_line(viewer.line) ? &viewer.line : nullptr; }

bool end_of_line_is_feed(std::int64_t end) {
  std::uint8_t byte = 0;
  return end > 0 && viewer.view_file->read_at(end - 1, &byte, 1) == 1 && byte == '\n';
}

Line line_holding(std::int64_t start, std::int64_t at) {
  Line line;
  line.start = start;
  line.end = end_of_line(at);
  line.terminated = end_of_line_is_feed(line.end) && line.end > at;
  line.head.resize(static_cast<std::size_t>(std::min<std::int64_t>(line.length(), kLineHead)));
  const std::int64_t got = viewer.view_file->read_at(start, reinterpret_cast<std::uint8_t*>(line.head.data()),
                                                     static_cast<std::int64_t>(line.head.size()));
  line.head.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return line;
}
