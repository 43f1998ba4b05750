// The device that stands in for the PC's display, keyboard and clock: the real
// terminal (terminal.cpp) or the headless twin that tests script (headless.h).
// The rest of the platform layer reaches it through device(); nothing above
// the platform layer calls it directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace platform {

// One key as the PC keyboard gives it: an ordinary code 1..255, or code 0
// with the scan code of an extended key.
struct Key {
  int code = 0;
  int scan = 0;
  bool operator==(const Key&) const = default;
};

// How the screen is left when the process ends in screen mode.
enum class ExitScreen {
  keep_text,    // the text rows (all but the last) stay visible above the shell prompt
  restore_old,  // the terminal shows what it showed before the program started
  keep_lines,   // the model's kept_lines stay above the shell prompt, each line whole;
                // printed on standard output when the screen was never taken
};

class Device {
 public:
  virtual ~Device() = default;

  // Switches from line mode to screen mode (the alternate screen).
  virtual void enter_screen() = 0;
  // Shows the model; sends only what changed since the last call.
  virtual void present(const ScreenModel& model) = 0;
  // Line-mode standard output, made safe for the terminal (printable_text,
  // line ends kept).
  virtual void write_line_mode(std::string_view text) = 0;
  // Bytes for standard output exactly as they are (input copied through
  // when standard output is not a terminal); gives false when they could not go.
  virtual bool write_output(std::string_view bytes) = 0;
  // One line on standard error: `text` made safe for the terminal
  // (printable_text), then a line end.
  virtual void write_error(std::string_view text) = 0;
  // Whether standard output is a terminal (else input is copied through).
  virtual bool output_is_terminal() = 0;
  // The descriptor of standard input as text to view, or -1 for none.
  virtual int standard_input() = 0;

  // Gives true and the key when one has arrived; with `wait` it blocks until
  // one does, or until the terminal's size changes (then false).
  virtual bool next_key(Key& key, bool wait) = 0;
  // Gives true and the key as soon as one arrives before the tick count
  // reaches `tick`; false at that tick, or earlier when the terminal's size
  // changes or `wake_fd` (unless -1) becomes readable. It sleeps meanwhile,
  // it does not spin.
  virtual bool next_key_by(Key& key, std::int64_t tick, int wake_fd) = 0;
  // The terminal's size in rows and columns, as it reports it (0 when unknown).
  virtual void size(int& rows, int& columns) = 0;
  // Gives true once after each change of the terminal's size.
  virtual bool take_resize() = 0;

  // Ticks since program start at the PC rate (1193182/65536 per second).
  virtual std::int64_t now_ticks() = 0;
  // Returns once the tick count has reached `tick` (sleeping, not spinning),
  // or earlier when the terminal's size changes.
  virtual void sleep_until_tick(std::int64_t tick) = 0;

  // Runs this same program with the argument vector `argv` (argv[0] its
  // name), no shell between, and waits for it; gives its exit status, or -1
  // when it could not be started.
  virtual int run_self(const std::vector<std::string>& argv) = 0;

  // With `on`, asks the terminal (when it takes the screen) for reports of
  // the mouse wheel instead of its alternate scroll mode; before enter_screen.
  virtual void set_wheel_reports(bool on) = 0;
  // Stops the process as the job-control stop key would, the terminal in its
  // normal state meanwhile; returns once it runs again, the terminal taken
  // again and a change of size noted, so that the screen is shown anew.
  virtual void suspend() = 0;
  // Runs the program `argv[0]` (looked up in PATH, no shell between) with
  // `argv`, the terminal in its normal state meanwhile, and waits for it;
  // then takes the terminal again and notes a change of size, so that the
  // screen is shown anew. Gives its exit status, or -1 when it could not start.
  virtual int run_outside(const std::vector<std::string>& argv) = 0;

  // Ends the process with `status`, leaving the terminal in its normal state.
  [[noreturn]] virtual void end(int status, ExitScreen how) = 0;
};

// The device in use; the program installs the terminal, tests a headless one.
Device& device();
void install_device(Device* device);
// The installed device, or null.
Device* installed_device();

}  // namespace platform
