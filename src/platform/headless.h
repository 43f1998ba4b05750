// The headless twin of the terminal: keys and changes of size come from a
// script, each arriving when the program waits for a key or at a given tick
// of a virtual clock that only waits move; the screen is the model itself,
// read by the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace platform {

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnd {};

class HeadlessDevice : public Device {
 public:
  static constexpr std::int64_t kWhenAwaited = -1;

  // Adds a key that arrives at `at_tick`, or when the program blocks on a
  // key read once the keys before it are used up (kWhenAwaited).
  void add_key(Key key, std::int64_t at_tick = kWhenAwaited);
  // Adds a key that arrives once the program has tested `polls` more times
  // whether a key is waiting (a key pressed during a long scan).
  void add_key_after_polls(Key key, int polls);
  // Adds each byte of `text` as an ordinary key.
  void add_text(std::string_view text, std::int64_t at_tick = kWhenAwaited);
  // Adds a change of the terminal's size to `rows` x `columns`, arriving as
  // a key would (when awaited, at a tick, or after a number of polls).
  void add_resize(int rows, int columns, std::int64_t at_tick = kWhenAwaited);
  void add_resize_after_polls(int rows, int columns, int polls);

  void enter_screen() override { screen_mode = true; }
  void present(const ScreenModel&) override { ++presents; }
  void write_line_mode(std::string_view text) override { line_output.append(text); }
  bool next_key(Key& key, bool wait) override;
  void size(int& r, int& c) override {
    r = rows;
    c = columns;
  }
  bool take_resize() override {
    const bool was = resized;
    resized = false;
    return was;
  }
  std::int64_t now_ticks() override { return now; }
  void sleep_until_tick(std::int64_t tick) override;
  // Records the run and calls on_run, if set, in place of the program.
  int run_self(const std::vector<std::string>& argv) override;
  [[noreturn]] void end(int status, ExitScreen how) override;

  std::int64_t now = 0;       // the virtual clock, in ticks
  int rows = 25, columns = 80;  // the terminal's size
  bool resized = false;       // the size changed and the program has not yet taken it
  std::string line_output;    // everything written in line mode
  bool screen_mode = false;   // whether the program took the screen
  int presents = 0;           // how often the screen was shown
  std::vector<std::vector<std::string>> runs;  // argument vectors given to run_self
  std::function<int(const std::vector<std::string>&)> on_run;  // stands in for the child
  std::size_t keys_left() const { return script_.size(); }

 private:
  struct Scripted {
    Key key;
    std::int64_t at_tick;
    int after_polls = -1;  // polls still to pass before it arrives, or -1
    bool resize = false;                      // a change of size in place of a key
    int resize_rows = 0, resize_columns = 0;  // the size it changes to (0x0 as some terminals report)
  };
  std::deque<Scripted> script_;
};

}  // namespace platform
