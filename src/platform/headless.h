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

// Thrown when the program waits for a key and the script has none left, or
// keeps waiting on the clock (kIdleWaits times in a row) with nothing left
// in the script that could end the wait.
struct ScriptEnd {};

class HeadlessDevice : public Device {
 public:
  static constexpr std::int64_t kWhenAwaited = -1;
  static constexpr int kIdleWaits = 2000;  // over a minute of ticks: longer than any timed message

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
  // Runs `action` when the virtual clock reaches `at_tick` (the test changes
  // a file there), in its place among the keys.
  void add_action(std::function<void()> action, std::int64_t at_tick);
  // The same, and a wait for a key then ends without one once the action has
  // run, as the terminal's does when standard input brings news.
  void add_news(std::function<void()> action, std::int64_t at_tick);

  void enter_screen() override { screen_mode = true; }
  void present(const ScreenModel& model) override {
    ++presents;
    if (on_present) on_present(model);
  }
  void write_line_mode(std::string_view text) override { line_output.append(text); }
  bool write_output(std::string_view bytes) override {
    copied_output.append(bytes);
    return true;
  }
  void write_error(std::string_view text) override {
    error_output.append(text);
    error_output.push_back('\n');
  }
  bool output_is_terminal() override { return output_terminal; }
  int standard_input() override { return input_fd; }
  bool next_key(Key& key, bool wait) override;
  // A key due by `tick` (at its tick, or one counted in polls: this call is a
  // poll) arrives and moves the clock to its tick; an action due by then runs
  // at its tick and ends the wait, as a change of a watched file would; else
  // the clock goes to `tick`.
  bool next_key_by(Key& key, std::int64_t tick, int wake_fd) override;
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
  void set_wheel_reports(bool on) override { wheel_reports = on; }
  // Counts the stop; the program runs on at once and shows its screen anew.
  // Runs the program as it is, the screen model left as it stands.
  int run_outside(const std::vector<std::string>& argv) override;
  void suspend() override {
    ++suspends;
    resized = true;
  }

  std::int64_t now = 0;       // the virtual clock, in ticks
  int rows = 25, columns = 80;  // the terminal's size
  bool resized = false;       // the size changed and the program has not yet taken it
  std::string line_output;    // everything written in line mode
  std::string copied_output;  // everything copied through to standard output
  std::string error_output;   // everything written to standard error
  bool output_terminal = true;  // standard output is a terminal
  int input_fd = -1;          // standard input as text to view (a pipe's end), or -1: none
  bool screen_mode = false;   // whether the program took the screen
  int presents = 0;           // how often the screen was shown
  std::function<void(const ScreenModel&)> on_present;  // sees each screen shown, when set
  bool wheel_reports = false; // the program asked for wheel reports
  int suspends = 0;           // how often the program stopped itself
  int timed_waits = 0;        // how often the program waited for a key up to a tick
  std::vector<std::vector<std::string>> runs;  // argument vectors given to run_self
  std::function<int(const std::vector<std::string>&)> on_run;  // stands in for the child
  std::vector<std::vector<std::string>> outside_runs;  // argument vectors given to run_outside
  std::size_t keys_left() const { return script_.size(); }

 private:
  struct Scripted {
    Key key;
    std::int64_t at_tick;
    int after_polls = -1;  // polls still to pass before it arrives, or -1
    bool resize = false;                      // a change of size in place of a key
    int resize_rows = 0, resize_columns = 0;  // the size it changes to (0x0 as some terminals report)
    std::function<void()> action{};  // something the test does in place of a key, when set
    bool news = false;             // the action wakes a wait for a key
  };
  // Runs the actions at the front of the script that are due by `tick` (all
  // of them up to the first that brings news, or only the first), the clock
  // moving to each; gives true when one ran, and sets *news when it brought news.
  bool run_actions(std::int64_t tick, bool all, bool* news = nullptr);
  std::deque<Scripted> script_;
  int idle_waits_ = 0;  // timed waits in a row with the script empty
};

}  // namespace platform
