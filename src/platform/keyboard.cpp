// The keyboard: extended keys split into two codes, and a push-back of one.
#include "platform/keyboard.h"

#include <algorithm>

#include "platform/device.h"
#include "platform/screen.h"
#include "platform/watch.h"

namespace platform {
namespace {

// The process's keyboard: the one terminal's keys and its handlers.
int pushed = -1;          // code pushed back, or -1
int pending_scan = -1;    // scan code owed after a 0, or -1
std::uint64_t shown_version = ~0ull;
constexpr int kFirstPrintable = 0x20, kLastPrintable = 0x7E;  // the ASCII printables, echoed
Key waiting_key;          // a key taken from the device by key_waiting
bool have_waiting = false;
ResizeHandler resize_handler = nullptr;
WakeHandler wake_handler = nullptr;
bool in_resize_handler = false;  // the handler runs; a resize meanwhile waits for it
bool size_changed = false;       // the size changed since the handler last laid the screen out

// Takes a key from the device as `fetch` asks it for one. Ctrl+Z in screen
// mode is no key: the program stops there, and once it runs again the
// device has noted a change of size, so that the screen is shown anew.
template <typename Fetch>
bool take_key(Key& key, Fetch fetch) {
  if (!fetch(key)) return false;
  if (key.code != kSuspendCode || key.scan != 0 || !screen().screen_mode) return true;
  device().suspend();
  return false;
}

bool take_key(Key& key, bool wait) {
  return take_key(key, [wait](Key& k) { return device().next_key(k, wait); });
}

// Shows the screen with every change of size laid out, before a wait for a
// key: a change that the last showing takes from the device (one that came
// while the handler drew) is laid out too, since the device has no more
// news of it to end the wait with.
void present_laid_out() {
  present_screen();
  while (size_changed && resize_handler != nullptr && !in_resize_handler) {
    take_size_change();
    present_screen();
  }
}

// Takes a key from the device, waiting; a change of size before or meanwhile
// is laid out again by the handler and shown, and the wait goes on.
Key wait_for_key() {
  Key key;
  present_laid_out();
  while (!take_key(key, true)) {
    present_laid_out();
    if (wake_handler != nullptr && !in_resize_handler) {
      wake_handler();
      present_laid_out();
    }
  }
  return key;
}

}  // namespace

void present_screen() {
  ScreenModel& model = screen();
  if (!model.screen_mode) return;
  if (device().take_resize()) {
    size_changed = true;    // laid out again at the next key wait of a loop
    shown_version = ~0ull;  // the device shows every cell again, changed or not
  }
  if (model.version == shown_version && model.bells == 0) return;
  device().present(model);
  model.bells = 0;
  shown_version = model.version;
}

int read_key() {
  if (pushed >= 0) {
    int code = pushed;
    pushed = -1;
    return code;
  }
  if (pending_scan >= 0) {
    int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  Key key;
  if (have_waiting) {
    key = waiting_key;
    have_waiting = false;
  } else {
    key = wait_for_key();
  }
  if (key.code == 0) pending_scan = key.scan;
  return key.code;
}

void set_resize_handler(ResizeHandler handler) { resize_handler = handler; }

bool size_change_pending() { return size_changed; }

void take_size_change() {
  // A change that comes while the handler runs is the handler's to look at
  // again; one that it leaves behind runs it once more.
  while (size_changed && resize_handler != nullptr && !in_resize_handler) {
    size_changed = false;
    in_resize_handler = true;
    resize_handler();
    in_resize_handler = false;
  }
}

bool loop_key_waiting() {
  const bool waiting = key_waiting();
  if (!waiting) take_size_change();
  return waiting;
}

void set_wake_handler(WakeHandler handler) { wake_handler = handler; }

void terminal_size(int* rows, int* columns) {
  device().size(*rows, *columns);
  if (*rows <= 0 || *columns <= 0) {
    *rows = kPcRows;
    *columns = kPcColumns;
  }
  *rows = std::min(*rows, kMaxRows);
  *columns = std::min(*columns, kMaxColumns);
}

int read_key_or_resize() {
  if (pushed >= 0 || pending_scan >= 0 || have_waiting) return read_key();
  present_screen();
  Key key;
  if (size_changed || !take_key(key, true)) {
    present_screen();  // takes the change from the device
    size_changed = false;
    return -1;
  }
  if (key.code == 0) pending_scan = key.scan;
  return key.code;
}

int read_key_echo() {
  int code = read_key();
  if (code >= kFirstPrintable && code <= kLastPrintable) out_char(code);
  return code;
}

void push_back_key(int code) { pushed = code; }

bool key_waiting() {
  if (pushed >= 0 || pending_scan >= 0 || have_waiting) return true;
  present_screen();
  have_waiting = take_key(waiting_key, false);
  if (!have_waiting) present_screen();  // a change of size that came instead is taken from the device
  return have_waiting;
}

bool key_typed_ahead() {
  if (pushed >= 0 || pending_scan >= 0 || have_waiting) return true;
  have_waiting = take_key(waiting_key, false);
  return have_waiting;
}

bool key_arrives_by(std::int64_t tick, const FileWatch* watch) {
  if (pushed >= 0 || pending_scan >= 0 || have_waiting) return true;
  present_laid_out();
  const int wake_fd = watch != nullptr ? watch->fd() : -1;
  have_waiting = take_key(waiting_key, [tick, wake_fd](Key& k) { return device().next_key_by(k, tick, wake_fd); });
  return have_waiting;
}

void set_wheel_reports(bool on) { device().set_wheel_reports(on); }

void reset_keyboard() {
  pushed = -1;
  pending_scan = -1;
  have_waiting = false;
  shown_version = ~0ull;
  resize_handler = nullptr;
  in_resize_handler = false;  // a run may have ended inside the handler
  size_changed = false;
}

}  // namespace platform
