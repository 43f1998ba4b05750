// The session harness: resets the viewer, installs a headless device and runs
// the program's entry, catching the point where it would end.
#include "session.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "app/app.h"
#include "console/console.h"
#include "core/state.h"
#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace kel_test {

// The old directory is taken in the initialiser, before the working directory changes, so the
// destructor can return to it. mkdtemp replaces the X's in place, which is why the pattern is a
// writable array and dir_ is copied from it only after the call.
ScratchDir::ScratchDir() : old_cwd_(std::filesystem::current_path()) {
  char pattern[] = "/tmp/kel-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::current_path(dir_);
}

// Steps out of the directory before deleting it. The error_code overloads keep a failed clean-up
// from throwing out of a destructor.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::current_path(old_cwd_, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

BoundSocket::BoundSocket(const std::string& name) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must be shorter than sun_path, which leaves a zero byte from the cleared struct to
  // end it. A longer one leaves bound_ false; the destructor still closes the descriptor.
  if (fd_ < 0 || name.size() >= sizeof address.sun_path) return;
  name.copy(address.sun_path, name.size());
  bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

BoundSocket::~BoundSocket() {
  if (fd_ >= 0) close(fd_);
}

std::string ScratchDir::write(const std::string& name, std::string_view content) const {
  std::filesystem::path path = dir_ / name;
  // A name with folders in it, such as "a/b.txt", gets them made first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path.string();
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string numbered_lines(int n, std::string_view eol) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += "line " + std::to_string(i);
    text += eol;
  }
  return text;
}

// Another session may have installed its own device since, so only this one's is taken out.
Session::~Session() {
  // The device dies with the session; leave no pointer to it behind.
  if (platform::installed_device() == &device_) platform::install_device(nullptr);
  std::error_code ignored;
  if (own_state_home_) std::filesystem::remove_all(state_home_, ignored);
}

// A folder named here is never removed by the session, so several runs can share it.
Session& Session::state_home(const std::string& folder) {
  state_home_ = folder;
  own_state_home_ = false;
  return *this;
}

Session& Session::type(std::string_view text) {
  device_.add_text(text);
  return *this;
}

Session& Session::press(platform::Key key, std::int64_t at_tick) {
  device_.add_key(key, at_tick);
  return *this;
}

Session& Session::press(int code, std::int64_t at_tick) {
  return press(platform::Key{code, 0}, at_tick);
}

Session& Session::press_after_polls(int code, int polls) {
  device_.add_key_after_polls(platform::Key{code, 0}, polls);
  return *this;
}

FullDisk::FullDisk(const std::filesystem::path& folder, const std::function<void()>& prepare)
    : folder_(folder) {
  constexpr const char* kOptions = "size=256k,mode=0777";
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  // On an early return mounted_ stays false, `prepare` is not called and the destructor has
  // nothing to unmount.
  if (geteuid() != 0 || mount("kel-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kOptions) != 0) return;
  mounted_ = true;
  prepare();
  // Fill the rest, a large block and then single bytes, until no byte fits.
  std::FILE* filler = std::fopen((folder_ / "filler").c_str(), "wb");
  if (filler == nullptr) return;
  // Unbuffered, so that a write that does not fit fails at once instead of seeming to succeed in
  // stdio's buffer.
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  while (std::fputc('f', filler) != EOF) {
  }
  std::fclose(filler);
}

FullDisk::~FullDisk() {
  // Lazily, so that it goes even while a test still has a file open there.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool Session::status_row_showed(const std::string& text) const {
  for (const std::string& row : status_rows_)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

Session& Session::run(const std::vector<std::string>& args) {
  // The status rows are recorded beside whatever the test itself watches.
  device_.on_present = [this, watch = device_.on_present](const platform::ScreenModel& model) {
    std::string now = platform::row_text(25);
    // Only changes are kept: rows shown as A, A, B, A are stored as A, B, A.
    if (status_rows_.empty() || status_rows_.back() != now) status_rows_.push_back(std::move(now));
    if (watch) watch(model);
  };
  // Whatever the run keeps for the user goes into a folder of the test's.
  if (state_home_.empty()) {
    char pattern[] = "/tmp/kel-state-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    state_home_ = pattern;
    own_state_home_ = true;
  }
  setenv("XDG_STATE_HOME", state_home_.c_str(), 1);
  // ... and its key map file, if any, is the test's own.
  setenv("XDG_CONFIG_HOME", (state_home_ + "/config").c_str(), 1);
  // The viewer, screen, keyboard and overlays are state of the whole process, so what an earlier
  // session left must go before the program starts.
  reset_viewer_state();
  platform::reset_screen();
  platform::reset_keyboard();
  reset_overlays();
  platform::install_device(&device_);
  std::vector<std::string> storage{"kel"};
  storage.insert(storage.end(), args.begin(), args.end());
  // The pointers are taken once `storage` is complete, as growing it could move the strings. argc
  // leaves out the closing null: run({"f.txt"}) passes 2.
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return until_stopped([&] { kel_main(static_cast<int>(storage.size()), argv.data()); });
}

// Resets nothing, so the viewer goes on from where the run left it. The endless loop is left only
// by an exception.
Session& Session::resume() {
  return until_stopped([] {
    for (;;) command_turn(viewer.display_name);
  });
}

// An exit records its status and screen choice; a script that runs out leaves ended_ as it was.
// Other exceptions pass through to the test.
Session& Session::until_stopped(const std::function<void()>& program) {
  try {
    program();
  } catch (const platform::ProcessExit& exit) {
    ended_ = true;
    status_ = exit.status;
    how_ = exit.how;
  } catch (const platform::ScriptEnd&) {
  }
  return *this;
}

std::string Session::row(int row) const { return platform::row_text(row); }

std::string Session::trimmed(int row) const {
  std::string text = platform::row_text(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint8_t Session::attr(int column, int row) const {
  return platform::screen().at(column, row).attr;
}

// `n` must not exceed `text_rows`, or iota writes past the end. lines_from(98, 3) gives 98, 99,
// 100 and 21 zeros.
std::vector<int> lines_from(int first, int n, int text_rows) {
  std::vector<int> rows(text_rows, 0);
  std::iota(rows.begin(), rows.begin() + n, first);
  return rows;
}

int Session::rows() const { return platform::screen().rows; }

int Session::columns() const { return platform::screen().columns; }

std::string Session::note() const {
  const std::string status = platform::row_text(rows());
  const std::size_t percent = status.rfind('%');
  // With '%' at index 56 the note starts at index 59, column 60. The min keeps substr from
  // throwing when '%' stands near the row's end; without a '%' the note is empty.
  std::string text = percent == std::string::npos ? std::string() : status.substr(std::min(percent + 3, status.size()), 12);
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<std::string> Session::kept_lines() const {
  std::vector<std::string> lines;
  for (const std::vector<platform::Cell>& cells : platform::screen().kept_lines) {
    std::string text;
    for (const platform::Cell& cell : cells) {
      // The second cell of a wide character is skipped, since the first already gave the whole
      // character.
      if (cell.part == platform::CellPart::wide_second) continue;
      if (cell.uc != 0) platform::append_utf8(text, cell.uc);
      else text.push_back(cell.ch == 0 ? ' ' : static_cast<char>(cell.ch));
    }
    lines.push_back(text);
  }
  return lines;
}

std::vector<int> Session::shown_line_numbers() const {
  std::vector<int> numbers;
  for (int r = 1; r < rows(); ++r) {
    // Stays 0 when the row does not begin with "line" and a number, because sscanf then stores
    // nothing.
    int n = 0;
    std::sscanf(platform::row_text(r).c_str(), "line %d", &n);
    numbers.push_back(n);
  }
  return numbers;
}

}  // namespace kel_test
