// Running whole viewer sessions in the test process: the real start-up and
// command loop on the headless device, in a scratch directory of files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"
#include "platform/keys.h"

namespace kel_test {

// A scratch directory that is the working directory for the life of the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  // Writes `content` to `name` inside the directory and gives its path.
  std::string write(const std::string& name, std::string_view content) const;
  // The bytes of `name` inside the directory ("" when there is no such file).
  std::string read(const std::string& name) const;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
};

// The text of a file whose lines are "line 1" .. "line n", each ended by `eol`.
std::string numbered_lines(int n, std::string_view eol = "\r\n");

// Line numbers first..first+n-1, then zeros up to `text_rows` rows (24 on an
// 80x25 screen): what Session::shown_line_numbers gives when those lines are
// on the screen.
std::vector<int> lines_from(int first, int n = 24, int text_rows = 24);

// A Unix socket bound at `name` (a path), open for the life of the object.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& name);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// Ticks that start-up spends saying that a file has no bookmark file (0.6 s).
inline constexpr std::int64_t kNoBookmarkFileTicks = 11;

// A small file system of its own (tmpfs) mounted in a folder and filled to
// the last byte, for what happens when the disk is full. Mounting needs root
// (or CAP_SYS_ADMIN); where it cannot be done, mounted() is false and the
// test skips itself. It is unmounted when the object goes, whatever the test
// did meanwhile.
class FullDisk {
 public:
  // Mounts a tmpfs at `folder` (created), lets `prepare` write into it while
  // it has room, then fills what room is left.
  FullDisk(const std::filesystem::path& folder, const std::function<void()>& prepare);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

// The code that Ctrl with `letter` gives.
inline constexpr int ctrl(char letter) { return letter - 'a' + 1; }

// Extended keys.
inline platform::Key ext(int scan) { return {0, scan}; }

// One run of the program.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Scripts keys before the run: text, one key, or a key arriving at a tick.
  Session& type(std::string_view text);
  Session& press(platform::Key key, std::int64_t at_tick = platform::HeadlessDevice::kWhenAwaited);
  Session& press(int code, std::int64_t at_tick = platform::HeadlessDevice::kWhenAwaited);
  // A key that arrives after the program has tested `polls` times for a waiting key.
  Session& press_after_polls(int code, int polls);

  // Runs the program on `args` (the program name is added) until it ends or
  // waits for a key that the script does not have.
  Session& run(const std::vector<std::string>& args);

  // Goes on turning the command loop after a run, with keys added since.
  Session& resume();

  // The folder that stands for the user's state folder ($XDG_STATE_HOME) in
  // the run: one of the session's own, removed with it, unless a test names
  // one (to share it between runs) before the run.
  Session& state_home(const std::string& folder);
  const std::string& state_home() const { return state_home_; }

  bool ended() const { return ended_; }
  int status() const { return status_; }
  platform::ExitScreen exit_screen() const { return how_; }
  platform::HeadlessDevice& device() { return device_; }

  // Row `row` (1..rows) of the screen as text, trailing blanks kept.
  std::string row(int row) const;
  // Row `row` with trailing blanks removed.
  std::string trimmed(int row) const;
  // The attribute byte of a cell.
  std::uint8_t attr(int column, int row) const;
  // The status note on the last row, trailing blanks removed: the 12 columns
  // that start two blanks after the percentage's '%' (column 60 at 80 columns).
  std::string note() const;
  // The first numbers of the text rows (all rows but the last) read as
  // "line N" texts (0 for other rows).
  std::vector<int> shown_line_numbers() const;
  // The lines -F left on the normal screen, as text the way row() gives a row.
  std::vector<std::string> kept_lines() const;
  // Whether row 25 showed `text` at any moment of the run (a timed message
  // the status line has covered since, say).
  bool status_row_showed(const std::string& text) const;
  // The screen's size now, in rows and columns.
  int rows() const;
  int columns() const;

 private:
  // Runs `program` until the process would end or the script runs out.
  Session& until_stopped(const std::function<void()>& program);

  platform::HeadlessDevice device_;
  std::vector<std::string> status_rows_;  // row 25 each time it was shown changed
  std::string state_home_;
  bool own_state_home_ = false;  // made by the session, and removed with it
  bool ended_ = false;
  int status_ = -1;
  platform::ExitScreen how_ = platform::ExitScreen::keep_text;
};

}  // namespace kel_test
