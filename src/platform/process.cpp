// The one call that ends the process.
#include "platform/process.h"

#include <cstdlib>

#include "platform/keyboard.h"

namespace platform {

void end_process(int status, ExitScreen how) {
  present_screen();
  device().end(status, how);
  std::abort();  // no device returns from end()
}

}  // namespace platform
