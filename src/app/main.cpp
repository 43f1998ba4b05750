// The program: the viewer on the real terminal.
#include "app/app.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  platform::install_device(platform::make_terminal_device());
  kel_main(argc, argv);
}
