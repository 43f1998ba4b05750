// The device in use.
#include "platform/device.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

Device* current = nullptr;  // the process's device

}  // namespace

Device& device() {
  if (current == nullptr) {
    std::fputs("kel: no device installed\n", stderr);
    std::abort();
  }
  return *current;
}

void install_device(Device* device) { current = device; }

Device* installed_device() { return current; }

void take_screen() {
  screen().screen_mode = true;
  device().enter_screen();
}

}  // namespace platform
