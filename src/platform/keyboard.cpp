// The keyboard: extended keys split into two codes, and a push-back of one.
#include "platform/keyboard.h"

#include "platform/device.h"
#include "platform/screen.h"

namespace platform {
namespace {

int pushed = -1;          // code pushed back, or -1
int pending_scan = -1;    // scan code owed after a 0, or -1
std::uint64_t shown_version = ~0ull;
constexpr int kFirstPrintable = 0x20, kLastPrintable = 0x7E;  // the ASCII printables, echoed
Key waiting_key;          // a key taken from the device by key_waiting
bool have_waiting = false;

}  // namespace

void present_screen() {
  ScreenModel& model = screen();
  if (!model.screen_mode) return;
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
    present_screen();
    device().next_key(key, true);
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
  have_waiting = device().next_key(waiting_key, false);
  return have_waiting;
}

void reset_keyboard() {
  pushed = -1;
  pending_scan = -1;
  have_waiting = false;
  shown_version = ~0ull;
}

}  // namespace platform
