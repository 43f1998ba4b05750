// The -f run: copies a file with bare line feeds to kel.out with CR LF line
// ends, shows the copy by running this program on it, and then offers to put
// the copy in the place of the file. It never views the file itself. Only a
// regular file is converted; kel.out is written beside its old self and
// renamed into place when whole, and the file that takes the place of the
// original keeps the original's owner, group and permissions.
#include <cinttypes>
#include <cstdint>

#include "console/console.h"
#include "core/core.h"
#include "core/state.h"
#include "extras/extras.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

using namespace platform;

namespace {

constexpr int kBlockBytes = 512;
constexpr const char* kProgramName = "kel";
constexpr const char* kCopyName = "kel.out";
constexpr unsigned char kLineFeed = '\n', kCarriageReturn = '\r';
constexpr unsigned char kEndOfFileMark = 0x1A;  // DOS's end-of-file mark
constexpr const char* kFailed = " sorry, we seem to be having problems here.";
constexpr const char* kNotPlainCopy = " kel.out is not a plain file.";  // a link, folder or FIFO has the name
constexpr std::int64_t kPollBlocks = 256;  // blocks between two looks at the keyboard

// What was done, in a box of the PC character set.
constexpr const char* kNotice[] = {
    "  \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xBF\r\n",
    "  \xB3 this file was converted to msdos cr/lf text file format.  the converted  \xB3\r\n",
    "  \xB3 file has been saved in this directory as kel.out.  the original is just  \xB3\r\n",
    "  \xB3 as it was.  I thought you should know what's been done.                  \xB3\r\n",
    "  \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9\r\n\r\n",
};

// How a copy ended.
enum class CopyEnd { whole, read_error, stopped };

// Copies view_file to capture_file (kel.out) converted, block by block, with
// the count of full blocks kept up to date on the screen. A single end-of-file
// mark that ends the file is left out. A key stops it (the key is dropped).
CopyEnd copy_converted() {
  unsigned char block[kBlockBytes];
  std::string out;
  bool after_cr = false, held_mark = false;
  std::int64_t blocks = 0;
  for (;;) {
    if (blocks % kPollBlocks == kPollBlocks - 1 && key_waiting()) {
      if (read_key() == 0) read_key();
      return CopyEnd::stopped;
    }
    const std::int64_t got = viewer.view_file->read_block(block, kBlockBytes);
    if (got < 0) return CopyEnd::read_error;
    if (got == 0) break;
    out.clear();
    // A mark held back from the end of the last block was not the file's end.
    if (held_mark) out.push_back(static_cast<char>(kEndOfFileMark));
    convert_block(block, static_cast<std::size_t>(got), &after_cr, &out);
    held_mark = block[got - 1] == kEndOfFileMark;
    if (held_mark) out.pop_back();
    viewer.capture_file->write_binary(out);
    if (got < kBlockBytes) break;
    ++blocks;
    out_format("\r%7" PRId64, blocks);
  }
  return CopyEnd::whole;
}

// A file's name as a message shows it: no byte of it a control code, not
// even a line end.
std::string shown(const std::string& name) { return printable_text(name); }

// Ends the run with status 1 after `message`, on a line of its own when
// something stands on the current one.
[[noreturn]] void fail(const std::string& message, bool new_line) {
  if (new_line) out_text("\n");
  out_text(message.c_str());
  end_process(1);
}

}  // namespace

void convert_block(const unsigned char* block, std::size_t n, bool* after_cr, std::string* out) {
  for (std::size_t i = 0; i < n; ++i) {
    if (block[i] == kLineFeed && !*after_cr) out->push_back(static_cast<char>(kCarriageReturn));
    out->push_back(static_cast<char>(block[i]));
    *after_cr = block[i] == kCarriageReturn;
  }
}

std::vector<std::string> join_switches(int argc, char** argv) {
  std::vector<std::string> switches;
  viewer.switch_string.clear();
  for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
    if (argv[i][1] == 'f') continue;
    switches.push_back(argv[i]);
    viewer.switch_string += argv[i];
    viewer.switch_string += ' ';
  }
  return switches;
}

void convert_file(const std::vector<std::string>& switches, const std::string& name) {
  // A device or a FIFO has no end to copy up to, and cannot be replaced.
  if (file_behind(name) == FileError::not_regular)
    fail(" sorry; \"" + shown(name) + "\" is not a regular file.", false);
  const std::string path = open_viewed_file(name);
  if (path.empty()) end_process(1);
  if (file_behind(path) != FileError::none) fail(" sorry; \"" + shown(path) + "\" is not a regular file.", false);
  // Its line ends are in its compressed bytes, which a conversion would spoil.
  if (viewer.view_file->waits_for_more() || is_compressed(*viewer.view_file))
    fail(" sorry; \"" + shown(path) + "\" is a compressed file.", false);
  // Creating kel.out over the file itself would destroy it before it is read.
  if (same_file(path, kCopyName)) fail(kFailed, false);
  FileError error = FileError::none;
  viewer.capture_file = TextWriter::replacing(kCopyName, false, &error);
  if (!viewer.capture_file)
    fail(std::string(kFailed) + (error == FileError::link || error == FileError::not_regular ? kNotPlainCopy : ""),
         false);
  set_text_colour(kWhite);
  out_text(" converting file to msdos cr/lf format:\r\n");
  out_format(" %s => ./%s\r\n", shown(path).c_str(), kCopyName);
  colour_scheme(kSchemeNormal);
  out_text("      0 blocks converted.");
  const CopyEnd end = copy_converted();
  viewer.view_file.reset();
  if (end == CopyEnd::stopped) {
    viewer.capture_file->discard();
    viewer.capture_file.reset();
    fail(" conversion stopped; the file is as it was and no kel.out was written.", true);
  }
  const bool written = viewer.capture_file->close();
  // Held until the end, so that the copy's identity stays its own.
  const std::unique_ptr<TextWriter> copy_file = std::move(viewer.capture_file);
  const FileId copy = copy_file->id();
  // An incomplete copy must never be offered in the place of the file.
  if (end != CopyEnd::whole || !written) fail(kFailed, true);
  std::vector<std::string> argv{kProgramName};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.push_back(kCopyName);
  run_self(argv);
  if (confirm_replace(path) == 1) {
    out_char(' ');
    // Only the copy made here goes in the place of the file, not whatever
    // has taken the name kel.out since.
    if (!replace_file(kCopyName, path, &copy))
      out_format(" sorry; \"%s\" could not be replaced; %s is still here.", shown(path).c_str(), kCopyName);
  }
  end_process(0);
}

int confirm_replace(const std::string& name) {
  out_text("\n\n");
  set_text_colour(kWhite);
  for (const char* line : kNotice) out_glyphs(line);
  set_text_colour(kLightGrey);
  // Replacing gives the name a new file: other names of the old one keep its text.
  if (const std::int64_t links = link_count(name); links > 1) {
    out_format(" %s has %" PRId64 " links; the others keep the old text. go on? [y,n]: ", shown(name).c_str(), links);
    if (read_key_echo() != 'y') return 0;
    out_text("\n");
  }
  out_format(" replace %s with the converted version? [y,n]: ", shown(name).c_str());
  if (read_key_echo() != 'y') return 0;
  out_text("\n");
  out_text(" are you quite certain of this? [y,n]: ");
  if (read_key_echo() != 'y') return 0;
  out_text("\n");
  return 1;
}
