// The one call that ends the process, and running this same program again
// as a child process with an argument vector (never through a shell).
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/keyboard.h"

namespace platform {
namespace {

constexpr int kSignalStatusBase = 128;  // a shell's status for a process a signal ended

}  // namespace

void end_process(int status, ExitScreen how) {
  present_screen();
  device().end(status, how);
  std::abort();  // no device returns from end()
}

int run_self(const std::vector<std::string>& argv) { return device().run_self(argv); }

namespace {

// Starts `program` (looked up in PATH when `search`) and waits for it.
int spawn_and_wait(const std::string& program, const std::vector<std::string>& argv, bool search) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child;
  const int failed = search ? posix_spawnp(&child, program.c_str(), nullptr, nullptr, args.data(), environ)
                            : posix_spawn(&child, program.c_str(), nullptr, nullptr, args.data(), environ);
  if (failed != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? kSignalStatusBase + WTERMSIG(status) : -1;
}

}  // namespace

int run_and_wait(const std::string& program, const std::vector<std::string>& argv) {
  return spawn_and_wait(program, argv, false);
}

int run_found_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  return spawn_and_wait(argv[0], argv, true);
}

int run_outside(const std::vector<std::string>& argv) { return device().run_outside(argv); }

}  // namespace platform
