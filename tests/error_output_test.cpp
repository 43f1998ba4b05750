// Where the built program says that it cannot view a file, and how: on
// standard error, with the reason in the system's words, the exit status 1,
// and no byte of a file's name reaching the terminal as a control code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "session.h"

using kel_test::ScratchDir;

namespace {

constexpr int kWaitMs = 5000;           // for a run that ends at start-up
constexpr uid_t kNobody = 65534;        // the unprivileged user and group of most systems
constexpr int kCannotDropRights = 126;  // the child's status when it could not become nobody
constexpr int kCannotLimit = 125;       // ... when it could not lower its limit of descriptors
constexpr int kInheritedAtMost = 1024;  // descriptors a child may have inherited, below this

// How a run of kel went: its wait status, what reached the terminal (its
// standard output, a pseudo-terminal, unless sent to a file) and what reached
// standard error (a pipe of its own).
struct Outcome {
  int status = -1;
  std::string terminal;
  std::string error;
};

struct How {
  bool as_nobody = false;        // drop root's rights first, where the test runs as root
  const char* output = nullptr;  // a file for standard output instead of the terminal
  rlim_t descriptors = 0;        // when not 0, the most descriptors kel may have open
};

// Reads what `fd` has now into `out`; gives false at its end.
bool drain(int fd, std::string* out) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  out->append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Runs kel on `args` in the working directory and waits for it to end.
Outcome run_kel(const std::vector<std::string>& args, How how = {}) {
  Outcome outcome;
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return outcome;
  int master = -1;
  winsize size{25, 80, 0, 0};
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    dup2(error_pipe[1], STDERR_FILENO);
    if (how.output != nullptr) {
      const int out = open(how.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
    }
    if (how.as_nobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(kCannotDropRights);
    setenv("TERM", "xterm", 1);
    if (how.descriptors != 0) {
      // Only the standard three stay open, whatever the test's runner left open.
      for (int fd = STDERR_FILENO + 1; fd < kInheritedAtMost; ++fd) close(fd);
      const rlimit most{how.descriptors, how.descriptors};
      if (setrlimit(RLIMIT_NOFILE, &most) != 0) _exit(kCannotLimit);
    }
    // No key map of the user's: the working directory is the test's own.
    setenv("XDG_CONFIG_HOME", (std::filesystem::current_path() / "config").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KEL_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KEL_BINARY, argv.data());
    _exit(127);
  }
  close(error_pipe[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  bool error_open = true, terminal_open = true, ended = false;
  while (!ended && std::chrono::steady_clock::now() < end) {
    pollfd fds[2] = {{error_pipe[0], static_cast<short>(error_open ? POLLIN : 0), 0},
                     {master, static_cast<short>(terminal_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, 50) > 0) {
      if (fds[0].revents != 0) error_open = drain(error_pipe[0], &outcome.error);
      if (fds[1].revents != 0) terminal_open = drain(master, &outcome.terminal);
    }
    // Standard error ends with kel; what it wrote to the terminal is there by then.
    ended = !error_open && waitpid(child, &outcome.status, WNOHANG) == child;
  }
  if (ended) {
    pollfd terminal{master, POLLIN, 0};
    while (terminal_open && poll(&terminal, 1, 0) > 0 && drain(master, &outcome.terminal)) {
    }
  } else {
    kill(child, SIGKILL);
    waitpid(child, &outcome.status, 0);
    ADD_FAILURE() << "kel did not end";
  }
  close(master);
  close(error_pipe[0]);
  return outcome;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name with a CSI as a C1 character, a byte that begins no UTF-8
// sequence, one that begins a sequence it does not finish, and C0 controls,
// among characters that are valid UTF-8.
const std::string kHostileName = "caf\xC3\xA9 \xC2\x9B" "6n \xFF\xC3 \x1B[2J\x7F \xE6\x97\xA5";
const std::string kHostileShown = "café ?6n ?? ?[2J? 日";

TEST(ErrorOutput, EachReasonGoesToStandardErrorWithStatusOne) {
  ScratchDir dir;
  std::filesystem::create_directory("folder");
  std::filesystem::create_directory("d\xC2\x85ir");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const kel_test::BoundSocket socket("sock");
  ASSERT_TRUE(socket.bound());
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"missing", {"nosuch"}, " sorry; \"nosuch\" exists only in your mind.\n"},
      {"a directory", {"folder"}, "kel: folder: Is a directory\n"},
      {"a socket", {"sock"}, "kel: sock: not a regular file\n"},
      {"a FIFO", {"fifo"}, "kel: fifo: not a regular file\n"},
      {"a hostile name", {kHostileName}, " sorry; \"" + kHostileShown + "\" exists only in your mind.\n"},
      {"a directory with a C1 control", {"d\xC2\x85ir"}, "kel: d?ir: Is a directory\n"},
      {"none of several", {"nosuch", "folder"},
       " sorry; \"nosuch\" exists only in your mind.\nkel: folder: Is a directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = run_kel(c.args);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << c.what << ": wait status " << run.status;
    EXPECT_EQ(run.error, c.error) << c.what;
    EXPECT_EQ(run.terminal, "") << c.what << ": nothing on standard output";
  }
}

// Root reads every file, so the run drops to nobody where the test is root.
TEST(ErrorOutput, AFileWithoutReadPermissionSaysSo) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // nobody may look inside
  dir.write("locked.txt", "secret\n");
  ASSERT_EQ(chmod("locked.txt", 0), 0);
  for (const char* name : {"locked.txt", "locked"}) {  // as typed, and found by the extension search
    const Outcome run = run_kel({name}, {.as_nobody = true});
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kCannotDropRights) GTEST_SKIP() << "cannot become nobody";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << name << ": wait status " << run.status;
    EXPECT_EQ(run.error, "kel: locked.txt: Permission denied\n") << name;
    EXPECT_EQ(run.terminal, "") << name;
  }
}

// What is not about a file stays where it was: the missing file name on
// standard output, an unknown option on standard error with status 2.
// Out of descriptors wherever it happens (the file, the terminal, its
// description, the screen's own), kel says so, never that a terminal is missing.
TEST(ErrorOutput, TooManyOpenFilesIsSaidAsSuch) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime in kel needs descriptors of its own to look at
  // memory; with a handful left it reports faults that are not there.
  GTEST_SKIP() << "kel is built with the sanitizers";
#endif
  ScratchDir dir;
  std::ofstream("f.txt") << "one\r\n";
  const struct {
    rlim_t descriptors;
    const char* error;
  } cases[] = {
      {4, "kel: Too many open files\n"},
      {5, "kel: Too many open files\n"},
      {6, "kel: Too many open files\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptors);
    const Outcome run = run_kel({"f.txt"}, {.descriptors = c.descriptors});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "wait status " << run.status;
    EXPECT_EQ(run.error, c.error);
  }
}

TEST(ErrorOutput, OtherStartUpMessagesKeepTheirStreams) {
  ScratchDir dir;
  const Outcome no_name = run_kel({"-g", "-t4"});
  EXPECT_TRUE(WIFEXITED(no_name.status) && WEXITSTATUS(no_name.status) == 1);
  EXPECT_EQ(no_name.terminal, " please provide a filename\r\n");
  EXPECT_EQ(no_name.error, "");
  const Outcome unknown = run_kel({"--x\xC2\x9B\xFE"});
  EXPECT_TRUE(WIFEXITED(unknown.status) && WEXITSTATUS(unknown.status) == 2);
  EXPECT_EQ(unknown.error, "kel: unknown option --x??; kel --help lists the options\n");
  EXPECT_EQ(unknown.terminal, "");
}

// Copied through to a file, the text stays whole and the reasons stay out of it.
TEST(ErrorOutput, CopiedThroughTheReasonsStayOutOfTheCopy) {
  ScratchDir dir;
  dir.write("f.txt", "one\ntwo\n");
  const Outcome run = run_kel({"f.txt", "nosuch", "f.txt"}, {.output = "copy.out"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "wait status " << run.status;
  EXPECT_EQ(file_text("copy.out"), "one\ntwo\none\ntwo\n");
  EXPECT_EQ(run.error, " sorry; \"nosuch\" exists only in your mind.\n");
}

TEST(ErrorOutput, MessagesShowControlsAndBrokenUTF8AsQuestionMarks) {
  const struct {
    std::string text;
    std::string shown;
    std::string with_line_ends;  // with CR and LF kept
  } cases[] = {
      {"plain ASCII", "plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "café 日本 😀", "café 日本 😀"},
      {"\x01\x1B[6n\x7F", "??[6n?", "??[6n?"},
      {"a\r\nb\tc", "a??b?c", "a\r\nb?c"},
      {"\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "???\xC2\xA0", "???\xC2\xA0"},  // three C1, then U+00A0
      {"\x9B" "6n \xFF \xC3", "?6n ? ?", "?6n ? ?"},                    // stray and cut bytes
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "?? ??? ????", "?? ??? ????"},  // overlong, surrogate, past U+10FFFF
      // bidirectional controls and invisible characters; the joiners stay
      {"a\xE2\x80\xAE" "b\xE2\x80\x8B" "c\xEF\xBB\xBF" "d\xE2\x80\x8D" "e", "a?b?c?d\xE2\x80\x8D" "e",
       "a?b?c?d\xE2\x80\x8D" "e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::printable_text(c.text), c.shown) << c.text;
    EXPECT_EQ(platform::printable_text(c.text, true), c.with_line_ends) << c.text;
  }
}

}  // namespace
