// The headless device: scripted keys on a virtual clock.
#include "platform/headless.h"

#include <cstdint>

#include "platform/process.h"

namespace platform {

// Plays a scripted sequence of keys, size changes and actions against a virtual clock, so that a
// program can be driven without a terminal. The add functions append to one queue, and the waits
// and the sleep take entries only from its front, so an entry not yet due holds back those behind
// it, even ones with earlier ticks. The clock moves forward to an entry's tick or to a wait's
// limit, never back.
void HeadlessDevice::add_key(Key key, std::int64_t at_tick) {
  script_.push_back({key, at_tick});
}

void HeadlessDevice::add_key_after_polls(Key key, int polls) {
  script_.push_back({key, 0, polls});
}

void HeadlessDevice::add_resize(int new_rows, int new_columns, std::int64_t at_tick) {
  Scripted event{{}, at_tick};
  event.resize = true;
  event.resize_rows = new_rows;
  event.resize_columns = new_columns;
  script_.push_back(event);
}

void HeadlessDevice::add_resize_after_polls(int new_rows, int new_columns, int polls) {
  Scripted event{{}, 0, polls};
  event.resize = true;
  event.resize_rows = new_rows;
  event.resize_columns = new_columns;
  script_.push_back(event);
}

void HeadlessDevice::add_action(std::function<void()> action, std::int64_t at_tick) {
  Scripted event{{}, at_tick};
  event.action = std::move(action);
  script_.push_back(std::move(event));
}

void HeadlessDevice::add_news(std::function<void()> action, std::int64_t at_tick) {
  Scripted event{{}, at_tick};
  event.action = std::move(action);
  event.news = true;
  script_.push_back(std::move(event));
}

bool HeadlessDevice::run_actions(std::int64_t tick, bool all, bool* news) {
  bool ran = false;
  while (!script_.empty() && script_.front().action && script_.front().at_tick <= tick) {
    // An action whose tick has already passed runs at the present time: due at 5 with the clock at
    // 9, it sees 9.
    if (script_.front().at_tick > now) now = script_.front().at_tick;
    std::function<void()> action = std::move(script_.front().action);
    const bool brings_news = script_.front().news;
    // Popped before the call, so that an action which adds to the script or waits for a key finds
    // itself already gone.
    script_.pop_front();
    action();
    ran = true;
    if (brings_news && news != nullptr) *news = true;
    if (!all || brings_news) break;
  }
  return ran;
}

void HeadlessDevice::add_text(std::string_view text, std::int64_t at_tick) {
  // Read as unsigned, a byte such as 0xE9 gives key 233 and not a negative number.
  for (unsigned char c : text) add_key({c, 0}, at_tick);
}

bool HeadlessDevice::next_key(Key& key, bool wait) {
  // Waiting, the clock runs on through the actions before the next key, or
  // until one brings news.
  bool news = false;
  run_actions(wait ? INT64_MAX : now, true, &news);
  if (news && wait) return false;
  if (script_.empty()) {
    if (wait) throw ScriptEnd{};
    return false;
  }
  Scripted& next = script_.front();
  // With 2 polls set, two polls find nothing and the third gets the key. A blocking wait ignores
  // the count.
  if (!wait && next.after_polls > 0) {
    --next.after_polls;
    return false;
  }
  if (!wait && next.after_polls < 0 && (next.at_tick == kWhenAwaited || next.at_tick > now)) return false;
  if (next.at_tick > now) now = next.at_tick;
  if (next.resize) {
    rows = next.resize_rows;
    columns = next.resize_columns;
    resized = true;
    script_.pop_front();
    // Even a blocking wait ends without a key here; the caller learns of the new size from
    // take_resize.
    return false;
  }
  key = next.key;
  script_.pop_front();
  idle_waits_ = 0;  // a key came: the waits before it were not idle
  return true;
}

bool HeadlessDevice::next_key_by(Key& key, std::int64_t tick, int) {
  ++timed_waits;
  idle_waits_ = script_.empty() ? idle_waits_ + 1 : 0;
  if (idle_waits_ > kIdleWaits) throw ScriptEnd{};
  // The clock stays at the action's tick, short of the limit, so the caller can react at that
  // moment.
  if (run_actions(tick, false)) return false;
  if (!script_.empty()) {
    Scripted& next = script_.front();
    if (next.after_polls > 0) {
      --next.after_polls;
    } else if (next.after_polls == 0 || (next.at_tick != kWhenAwaited && next.at_tick <= tick)) {
      if (next.at_tick > now) now = next.at_tick;
      // Copied because pop_front destroys the entry that next refers to, and the result still
      // depends on it.
      const bool resize = next.resize;
      if (resize) {
        rows = next.resize_rows;
        columns = next.resize_columns;
        resized = true;
      } else {
        key = next.key;
      }
      script_.pop_front();
      return !resize;
    }
  }
  if (tick > now) now = tick;
  return false;
}

void HeadlessDevice::sleep_until_tick(std::int64_t tick) {
  // Each call stops after an action that brings news, so the loop goes on until none due is left
  // at the front.
  while (run_actions(tick, true)) {
  }
  // A change of size due by then comes first and ends the sleep.
  if (!script_.empty()) {
    const Scripted& next = script_.front();
    if (next.resize && next.after_polls < 0 &&
        next.at_tick != kWhenAwaited && next.at_tick <= tick) {
      if (next.at_tick > now) now = next.at_tick;
      rows = next.resize_rows;
      columns = next.resize_columns;
      resized = true;
      script_.pop_front();
      return;
    }
  }
  if (tick > now) now = tick;
}

int HeadlessDevice::run_outside(const std::vector<std::string>& argv) {
  outside_runs.push_back(argv);
  const int status = run_found_and_wait(argv);
  resized = true;
  return status;
}

int HeadlessDevice::run_self(const std::vector<std::string>& argv) {
  runs.push_back(argv);
  return on_run ? on_run(argv) : 0;
}

// Throwing meets the promise not to return while leaving the test's own process running.
void HeadlessDevice::end(int status, ExitScreen how) { throw ProcessExit{status, how}; }

}  // namespace platform
