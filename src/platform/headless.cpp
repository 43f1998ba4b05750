// The headless device: scripted keys on a virtual clock.
#include "platform/headless.h"

#include "platform/process.h"

namespace platform {

void HeadlessDevice::add_key(Key key, std::int64_t at_tick) {
  script_.push_back({key, at_tick});
}

void HeadlessDevice::add_key_after_polls(Key key, int polls) {
  script_.push_back({key, 0, polls});
}

void HeadlessDevice::add_resize(int rows, int columns, std::int64_t at_tick) {
  Scripted event{{}, at_tick};
  event.resize = true;
  event.resize_rows = rows;
  event.resize_columns = columns;
  script_.push_back(event);
}

void HeadlessDevice::add_resize_after_polls(int rows, int columns, int polls) {
  Scripted event{{}, 0, polls};
  event.resize = true;
  event.resize_rows = rows;
  event.resize_columns = columns;
  script_.push_back(event);
}

void HeadlessDevice::add_text(std::string_view text, std::int64_t at_tick) {
  for (unsigned char c : text) add_key({c, 0}, at_tick);
}

bool HeadlessDevice::next_key(Key& key, bool wait) {
  if (script_.empty()) {
    if (wait) throw ScriptEnd{};
    return false;
  }
  Scripted& next = script_.front();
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
    return false;
  }
  key = next.key;
  script_.pop_front();
  return true;
}

void HeadlessDevice::sleep_until_tick(std::int64_t tick) {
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

int HeadlessDevice::run_self(const std::vector<std::string>& argv) {
  runs.push_back(argv);
  return on_run ? on_run(argv) : 0;
}

void HeadlessDevice::end(int status, ExitScreen how) { throw ProcessExit{status, how}; }

}  // namespace platform
