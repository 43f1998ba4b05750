// The terminal's emergency restore: every signal whose default action would
// end the process quietly (SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGPIPE,
// the real-time signals and the rest) ends it with 128 + the signal; a crash
// or an uncaught exception ends it as it would have, but with the terminal
// put back first. SIGTSTP stops it with the terminal put back, and takes
// the terminal again when it goes on.
#include "platform/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {
namespace {

constexpr std::size_t kRestoreBytes = 512;
// Signals whose default action ends the process, other than the crashes below.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGIO,
                                SIGPWR};
// Faults of the program itself: after the restore they take their default
// action, so that a core dump or a debugger still sees them.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The process's terminal, restored from signal handlers.
volatile sig_atomic_t armed = 0;     // the terminal is in screen mode
volatile sig_atomic_t resized = 0;   // SIGWINCH came and is not yet taken
int restore_fd = -1;                 // the terminal
char restore_bytes[kRestoreBytes];   // rmkx, sgr0, cnorm, rmcup of its terminfo entry
std::size_t restore_length = 0;
char resume_bytes[kRestoreBytes];    // smcup, smkx, cnorm and the mouse mode: screen mode again
std::size_t resume_length = 0;
termios shell_modes;                 // the modes before screen mode
bool have_modes = false;
std::terminate_handler previous_terminate = nullptr;

// Writes `length` bytes to the terminal, async-signal-safe.
void write_bytes(const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(restore_fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

// Puts the terminal back, with async-signal-safe calls only.
void restore_now() {
  if (!armed) return;
  armed = 0;
  write_bytes(restore_bytes, restore_length);
  if (have_modes) tcsetattr(restore_fd, TCSANOW, &shell_modes);
}

void on_stop_signal(int sig) {
  restore_now();
  _exit(128 + sig);
}

// Installed with SA_RESETHAND: raising the signal again takes its default action.
void on_crash_signal(int sig) {
  restore_now();
  raise(sig);
}

void on_resize(int) { resized = 1; }

void handle(int sig, void (*handler)(int), int flags);

// Stops the process with the terminal in its normal state; when it goes on,
// takes the terminal again as it was and notes a resize, which draws the
// screen anew at the terminal's size. Async-signal-safe calls only.
void on_stop(int) {
  const int saved_errno = errno;
  const bool was_armed = armed;
  termios screen_modes;
  const bool have_screen_modes = was_armed && tcgetattr(restore_fd, &screen_modes) == 0;
  restore_now();
  // The default action stops the process; it comes once the signal is unblocked.
  handle(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Here the process runs again (SIGCONT).
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  handle(SIGTSTP, on_stop, SA_RESTART);
  if (was_armed) {
    if (have_screen_modes) tcsetattr(restore_fd, TCSANOW, &screen_modes);
    write_bytes(resume_bytes, resume_length);
    armed = 1;
  }
  resized = 1;
  errno = saved_errno;
}

void on_terminate() {
  restore_now();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

}  // namespace

void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kStopSignals) handle(sig, on_stop_signal, 0);
  // The real-time signals end the process too; the C library keeps those
  // below SIGRTMIN for itself.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, on_stop_signal, 0);
  for (int sig : kCrashSignals) handle(sig, on_crash_signal, SA_RESETHAND);
  // Installed before ncurses starts, so that ncurses leaves SIGWINCH to us.
  handle(SIGWINCH, on_resize, SA_RESTART);
  handle(SIGTSTP, on_stop, SA_RESTART);  // before ncurses, which then leaves it to us
  std::atexit(restore_now);
  previous_terminate = std::set_terminate(on_terminate);
}

void arm_restore(int fd, const termios* modes, const std::string& bytes) {
  restore_fd = fd;
  restore_length = std::min(bytes.size(), kRestoreBytes);
  std::memcpy(restore_bytes, bytes.data(), restore_length);
  have_modes = modes != nullptr;
  if (have_modes) shell_modes = *modes;
  resume_length = 0;  // until arm_resume: only the modes come back after a stop
  armed = 1;
}

void arm_resume(const std::string& bytes) {
  resume_length = std::min(bytes.size(), kRestoreBytes);
  std::memcpy(resume_bytes, bytes.data(), resume_length);
}

int outside_screen(const std::function<int()>& run) {
  const bool was_armed = armed;
  termios screen_modes;
  const bool have_screen_modes = was_armed && tcgetattr(restore_fd, &screen_modes) == 0;
  restore_now();
  const int result = run();
  if (was_armed) {
    if (have_screen_modes) tcsetattr(restore_fd, TCSANOW, &screen_modes);
    write_bytes(resume_bytes, resume_length);
    armed = 1;
  }
  resized = 1;
  return result;
}

void disarm_restore() { armed = 0; }

bool take_resize_signal() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool resize_pending() { return resized != 0; }

void hang_up() {
  restore_now();
  _exit(128 + SIGHUP);
}

}  // namespace platform
