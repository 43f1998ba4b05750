// The built program on a pseudo-terminal: the bytes it writes to the
// terminal hold no control sequence taken from a file or a file name, and
// however it ends (q, ESC, a start-up failure, any signal that ends it, a
// crash) the terminal is back in cooked mode on its normal screen with the
// cursor shown.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

using kel_test::ScratchDir;

namespace {

constexpr int kWaitMs = 5000;  // for output that must come

// A file name that tries to set the window title and ask for a report.
const std::string kHostileName = "\x1B]2;kel-pwned\x07\x1B[6n.txt";

struct Pty {
  int master = -1;
  pid_t child = -1;
  std::string output;

  // Reads what has arrived, waiting up to `ms` for the first bytes.
  bool pump(int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[65536];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Reads until `text` has been written after offset `from`.
  bool wait_for(const std::string& text, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (output.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump(50);
    }
    return true;
  }
  void send(const std::string& keys) { (void)!write(master, keys.data(), keys.size()); }
  // Reads until nothing more comes for a while: kel has done what it was sent.
  void settle() {
    while (pump(300)) {
    }
  }
  void resize(int columns, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
  }
  // Reads to the end and gives the wait status.
  int finish() {
    int status = 0;
    pid_t done = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      if (!pump(50)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "kel did not end";
    }
    while (pump(0)) {
    }
    return status;
  }
};

// The child keeps what it keeps for the user (its history, the places it
// left files at) in the test's scratch folder, its working folder, never in
// the user's own; each child in a folder of its own, so that no run opens a
// file where an earlier one left it.
void keep_state_here() {
  const std::string folder = "state-" + std::to_string(getpid());
  setenv("XDG_STATE_HOME", (std::filesystem::current_path() / folder).c_str(), 1);
  setenv("XDG_CONFIG_HOME", (std::filesystem::current_path() / "config").c_str(), 1);
}

// A variable for the child: its value, or null to leave it unset.
struct Variable {
  const char* name;
  const char* value;
};

Pty start(const std::vector<std::string>& args, const std::vector<Variable>& env = {}) {
  Pty pty;
  winsize size{25, 80, 0, 0};
  pty.child = forkpty(&pty.master, nullptr, nullptr, &size);
  if (pty.child == 0) {
    setenv("TERM", "xterm", 1);
    keep_state_here();
    for (const Variable& v : env) {
      if (v.value != nullptr) setenv(v.name, v.value, 1);
      else unsetenv(v.name);
    }
    std::vector<char*> argv{const_cast<char*>(KEL_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KEL_BINARY, argv.data());
    _exit(127);
  }
  return pty;
}

// Runs the shell command `script` on the pseudo-terminal, with $KEL the
// program's path (for pipelines into kel).
Pty start_shell(const std::string& script, const std::vector<Variable>& env = {}) {
  Pty pty;
  winsize size{25, 80, 0, 0};
  pty.child = forkpty(&pty.master, nullptr, nullptr, &size);
  if (pty.child == 0) {
    setenv("TERM", "xterm", 1);
    keep_state_here();
    setenv("KEL_PROGRAM", KEL_BINARY, 1);
    for (const Variable& v : env) setenv(v.name, v.value, 1);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pty;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// kel as a shell with job control starts it: a process group of its own in
// the terminal's foreground, under a parent in the terminal's session (the
// pseudo-terminal's session leader, which then ends as kel ends), so that a
// stop really stops it. *kel receives kel's process id.
Pty start_job(const std::vector<std::string>& args, pid_t* kel) {
  int pid_pipe[2];
  if (pipe(pid_pipe) != 0) return {};
  Pty pty;
  winsize size{25, 80, 0, 0};
  pty.child = forkpty(&pty.master, nullptr, nullptr, &size);
  if (pty.child == 0) {
    close(pid_pipe[0]);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      setenv("TERM", "xterm", 1);
      keep_state_here();
      std::vector<char*> argv{const_cast<char*>(KEL_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(KEL_BINARY, argv.data());
      _exit(127);
    }
    setpgid(job, job);
    (void)!write(pid_pipe[1], &job, sizeof job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  close(pid_pipe[1]);
  if (read(pid_pipe[0], kel, sizeof *kel) != sizeof *kel) *kel = -1;
  close(pid_pipe[0]);
  return pty;
}

// Waits until the process is stopped (true) or the time is up.
bool stopped(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = text.rfind(')');
    if (state != std::string::npos && state + 2 < text.size() && text[state + 2] == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// What kel left on the normal screen when it ended with q: the text after
// its last switch back from the alternate screen.
std::string kept_text(const Pty& pty) {
  const std::size_t back = pty.output.rfind("\x1B[?1049l");
  return back == std::string::npos ? std::string() : pty.output.substr(back);
}

// The last `on` of a private mode comes before its last `off`, or there is none.
bool mode_left_off(const std::string& out, const std::string& mode) {
  const std::size_t on = out.rfind("\x1B[?" + mode + "h"), off = out.rfind("\x1B[?" + mode + "l");
  return on == std::string::npos || (off != std::string::npos && off > on);
}

void expect_terminal_restored(Pty& pty, const std::string& what) {
  termios modes;
  ASSERT_EQ(tcgetattr(pty.master, &modes), 0) << what;
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << what << ": cooked mode";
  EXPECT_TRUE(mode_left_off(pty.output, "1049")) << what << ": the normal screen";
  for (const char* mouse : {"1007", "1000", "1006"})
    EXPECT_TRUE(mode_left_off(pty.output, mouse)) << what << ": mouse mode " << mouse << " off";
  EXPECT_TRUE(pty.output.rfind("\x1B[?25l") == std::string::npos ||
              pty.output.rfind("\x1B[?25h") > pty.output.rfind("\x1B[?25l"))
      << what << ": the cursor shown";
}

// Colour sequences of the text that the device never writes as they are.
constexpr const char* kTextColourSequences[] = {"\x1B[38;2;1;2;3m", "\x1B[48:5:77m", "\x1B[1;38;5;201;4m",
                                                "\x1B[1111111111", "\x1B[31\x1B"};

// No string, device-control, privacy or application sequence, no C1 code,
// and none of the fixture's own sequences.
void expect_no_foreign_controls(const std::string& out, const std::string& what) {
  for (const char* introducer : {"\x1B]", "\x1BP", "\x1B_", "\x1B^", "\x1BX"})
    EXPECT_EQ(out.find(introducer), std::string::npos) << what << ": " << (introducer + 1);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) == 0xC2 && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(out[i + 1]) <= 0x9F)
      ADD_FAILURE() << what << ": a C1 control at " << i;
  for (const char* sequence : {"\x1B[6n", "\x1B[21t", "kel-pwned\x07"})
    EXPECT_EQ(out.find(sequence), std::string::npos) << what;
  // The text's own colour sequences: the device writes its own for them.
  for (const char* sequence : kTextColourSequences)
    EXPECT_EQ(out.find(sequence), std::string::npos) << what << ": " << (sequence + 1);
}

class TerminalSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text = kel_test::numbered_lines(40);
    for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
    text += "\r\n\x1B[6n\x1B[21t\x1B]2;kel-pwned\x07\x1B[2J\x1B[31m\x9B" "6n\x1BP+q\x1B\\\r\n";
    // Colours and overstrike, whole, broken, endless and mixed with other sequences.
    text += "\x1B[38;2;1;2;3mrgb\x1B[48:5:77mcolon\x1B[1;38;5;201;4mmix\x1B[" + std::string(70, '1') + "m" +
            "_\b\x1B[6nx N\bN \x1B[31\x1B]2;kel-pwned\x07m \x1B[1m\x1B[K\x1B[0m\b\x1B[21t\r\n";
    text += kel_test::numbered_lines(30);
    dir.write(kHostileName, text);
  }
  ScratchDir dir;
};

TEST_F(TerminalSafety, FileBytesAndNamesNeverReachTheTerminalAsControls) {
  Pty pty = start({kHostileName});
  ASSERT_TRUE(pty.wait_for("? = help"));
  for (const char* keys : {" ", "j", "j", "l", "l", "e", "\x1B[F", "\x1B[H", " "}) {
    pty.send(keys);
    pty.pump(100);
  }
  pty.send("q");
  const int status = pty.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expect_no_foreign_controls(pty.output, "viewing");
  expect_terminal_restored(pty, "q");
}

// On a terminal of 256 colours the text's colours are the device's own
// sequences for them, on the screen and in the rows left at the end.
TEST_F(TerminalSafety, TheTextsColoursAreTheDevicesOwnSequences) {
  dir.write("c.txt", "\x1B[38;5;208mORANGE\x1B[0m \x1B[4mUNDER\x1B[0m \x1B[38;2;255;135;0mRGB\x1B[0m\n");
  Pty pty = start({"c.txt"}, {{"TERM", "xterm-256color"}});
  ASSERT_TRUE(pty.wait_for("? = help"));
  pty.send("q");
  const int status = pty.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string kept = kept_text(pty);
  for (const std::string& text : {pty.output.substr(0, pty.output.size() - kept.size()), kept}) {
    const std::size_t orange = text.find("ORANGE"), under = text.find("UNDER");
    ASSERT_NE(under, std::string::npos);
    EXPECT_NE(text.rfind("\x1B[38;5;208m", orange), std::string::npos) << text;
    const std::string before_under = text.substr(orange, under - orange);
    EXPECT_TRUE(before_under.find("\x1B[4m") != std::string::npos || before_under.find(";4m") != std::string::npos)
        << before_under;
    EXPECT_EQ(text.find("\x1B[38;2;"), std::string::npos);
  }
  expect_terminal_restored(pty, "q");
}

// The colours in force at offset `at` of what was written to the terminal,
// following its SGR sequences from the start: -1 for the terminal's own.
struct Colours {
  int text = -1, back = -1;
};
Colours colours_at(const std::string& out, std::size_t at) {
  Colours c;
  for (std::size_t i = out.find("\x1B["); i < at; i = out.find("\x1B[", i + 1)) {
    std::size_t end = i + 2;
    while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    std::vector<int> numbers{0};
    for (std::size_t k = i + 2; k < end; ++k)
      if (out[k] == ';') numbers.push_back(0);
      else numbers.back() = numbers.back() * 10 + (out[k] - '0');
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const int n = numbers[k];
      if (n == 0) c = Colours{};
      else if (n >= 30 && n <= 37) c.text = n - 30;
      else if (n >= 90 && n <= 97) c.text = n - 90 + 8;
      else if (n == 39) c.text = -1;
      else if (n >= 40 && n <= 47) c.back = n - 40;
      else if (n >= 100 && n <= 107) c.back = n - 100 + 8;
      else if (n == 49) c.back = -1;
      else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
        (n == 38 ? c.text : c.back) = numbers[k + 2];
        k += 2;
      }
    }
  }
  return c;
}

// Light grey on black, however the text colour came to be 7, is the
// terminal's own foreground and background, on the screen and in the rows
// left at the end; every other colour is the PC's.
TEST_F(TerminalSafety, LightGreyOnBlackIsTheTerminalsOwnColours) {
  dir.write("g.txt", "PLAIN text\n\x1B[37mASKED for light grey\x1B[0m\n");
  constexpr int kAnsiRed = 1, kAnsiWhite = 7, kBlack = 0;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;  // sent before q, and the note they bring
    std::string note;
    int text, back;
  } cases[] = {
      {"the default colour", {"g.txt"}, "", "", -1, -1},
      {"-c7", {"-c7", "g.txt"}, "", "", -1, -1},
      {"Ctrl+C from 6 to 7", {"-c6", "g.txt"}, "\x03", "color: 7", -1, -1},
      {"Ctrl+G", {"-c4", "g.txt"}, "\x07", "color: 7", -1, -1},
      {"-c4: red", {"-c4", "g.txt"}, "", "", kAnsiRed, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty = start(c.args, {{"TERM", "xterm-256color"}});
    ASSERT_TRUE(pty.wait_for("? = help"));
    const std::size_t sent = pty.output.size();
    if (!c.keys.empty()) {
      pty.send(c.keys);
      ASSERT_TRUE(pty.wait_for(c.note, sent));
      pty.settle();
    }
    pty.send("q");
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string kept = kept_text(pty);
    const std::string shown = pty.output.substr(0, pty.output.size() - kept.size());
    for (const std::string* text : {&shown, &kept}) {
      const std::size_t plain = text->rfind("PLAIN"), asked = text->rfind("ASKED");
      ASSERT_NE(plain, std::string::npos);
      ASSERT_NE(asked, std::string::npos);
      const Colours at_plain = colours_at(*text, plain);
      EXPECT_EQ(at_plain.text, c.text) << (text == &kept ? "kept" : "on the screen");
      EXPECT_EQ(at_plain.back, c.back) << (text == &kept ? "kept" : "on the screen");
      // The text's own light grey is asked for as such.
      EXPECT_EQ(colours_at(*text, asked).text, kAnsiWhite) << (text == &kept ? "kept" : "on the screen");
    }
  }
}

// Whether every escape sequence in `out` only sets colours and attributes
// (SGR) or selects the character set as sgr0 does; none changes a mode.
bool only_colour_sequences(const std::string& out) {
  for (std::size_t i = out.find('\x1B'); i != std::string::npos; i = out.find('\x1B', i + 1)) {
    if (out.compare(i, 3, "\x1B(B") == 0) continue;
    std::size_t end = i + 1;
    if (end >= out.size() || out[end] != '[') return false;
    ++end;
    while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
    if (end >= out.size() || out[end] != 'm') return false;
  }
  return true;
}

// kel -F on a text that fits prints its lines on the normal screen without
// taking the terminal (no alternate screen, keypad or mouse mode), in the
// very sequences of the rows a session leaves when q ends it.
TEST_F(TerminalSafety, QuitIfOneScreenPrintsTheLinesWithoutTakingTheTerminal) {
  dir.write("c.txt", "PLAIN text\n\x1B[38;5;208mORANGE\x1B[0m \x1B[4mUNDER\x1B[0m \x1B[1;32mGREEN\x1B[0m\n");
  constexpr int kAnsiRed = 1, kAnsiGreen = 2, kBlack = 0, kOrange = 208;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* term;
    int plain_text, plain_back;  // the colours of PLAIN, -1 the terminal's own
  } cases[] = {
      {"256 colours", {"c.txt"}, "xterm-256color", -1, -1},
      {"-c4 on 256 colours", {"-c4", "c.txt"}, "xterm-256color", kAnsiRed, kBlack},
      {"8 colours", {"c.txt"}, "xterm", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"-F"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Pty printed = start(args, {{"TERM", c.term}});
    int status = printed.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string& out = printed.output;
    EXPECT_EQ(out.find("\x1B[?1049h"), std::string::npos) << out;
    EXPECT_TRUE(only_colour_sequences(out)) << out;
    const std::size_t plain = out.find("PLAIN"), orange = out.find("ORANGE");
    ASSERT_NE(orange, std::string::npos) << out;
    EXPECT_EQ(colours_at(out, plain).text, c.plain_text);
    EXPECT_EQ(colours_at(out, plain).back, c.plain_back);
    if (std::string(c.term) == "xterm-256color") {
      EXPECT_EQ(colours_at(out, orange).text, kOrange);
    }
    EXPECT_EQ(colours_at(out, out.find("GREEN")).text, kAnsiGreen);
    EXPECT_TRUE(out.ends_with("\r\n")) << out;

    Pty session = start(c.args, {{"TERM", c.term}});
    ASSERT_TRUE(session.wait_for("? = help"));
    session.send("q");
    status = session.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(kept_text(session).find(out), std::string::npos) << out << "\n" << kept_text(session);
  }
  // A terminal that could not show a screen still takes the lines, without colours.
  Pty dumb = start({"-F", "c.txt"}, {{"TERM", "dumb"}});
  const int status = dumb.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dumb.output, "PLAIN text\r\nORANGE UNDER GREEN\r\n");
}

TEST_F(TerminalSafety, EveryWayOfEndingRestoresTheTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(Pty&)> end;
    std::function<bool(int)> status_ok;
  } cases[] = {
      {"q", {kHostileName}, [](Pty& p) { p.send("q"); }, [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 0; }},
      {"ESC", {kHostileName}, [](Pty& p) { p.send("\x1B"); }, [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 0; }},
      {"start-up failure", {"\x1B]2;kel-pwned\x07missing"}, [](Pty&) {},
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 1; }},
      {"SIGTERM", {kHostileName}, [](Pty& p) { kill(p.child, SIGTERM); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 128 + SIGTERM; }},
      {"SIGHUP", {kHostileName}, [](Pty& p) { kill(p.child, SIGHUP); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 128 + SIGHUP; }},
      {"SIGINT", {kHostileName}, [](Pty& p) { kill(p.child, SIGINT); },
       [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 128 + SIGINT; }},
      {"crash", {kHostileName}, [](Pty& p) { kill(p.child, SIGSEGV); },
       [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGSEGV; }},
      {"abort", {kHostileName}, [](Pty& p) { kill(p.child, SIGABRT); },
       [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGABRT; }},
  };
  for (const Case& c : cases) {
    Pty pty = start(c.args);
    if (c.args[0] == kHostileName) {
      ASSERT_TRUE(pty.wait_for("? = help")) << c.what;
    }
    c.end(pty);
    const int status = pty.finish();
    EXPECT_TRUE(c.status_ok(status)) << c.what << ": wait status " << status;
    expect_no_foreign_controls(pty.output, c.what);
    expect_terminal_restored(pty, c.what);
  }
}

// Signals that nobody sends a pager on purpose still end it only after the
// terminal is put back, with the shell's status for a signal.
TEST_F(TerminalSafety, EverySignalThatEndsTheProcessRestoresTheTerminal) {
  const std::pair<const char*, int> signals[] = {
      {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},     {"SIGPIPE", SIGPIPE},
      {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ},
      {"SIGQUIT", SIGQUIT}, {"SIGIO", SIGIO}, {"SIGRTMIN", SIGRTMIN},       {"SIGRTMAX", SIGRTMAX},
  };
  for (auto [name, sig] : signals) {
    Pty pty = start({kHostileName});
    ASSERT_TRUE(pty.wait_for("? = help")) << name;
    kill(pty.child, sig);
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << name << ": wait status " << status;
    expect_terminal_restored(pty, name);
  }
}

// Capture on, a few pages, then the window is closed or the process told to
// end: every line the screen showed is in keltmp.txt.
TEST(TerminalCapture, ASignalLosesNoCapturedLine) {
  const std::pair<const char*, int> signals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (auto [name, sig] : signals) {
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(400));
    Pty pty = start({"f.txt"});
    ASSERT_TRUE(pty.wait_for("? = help")) << name;
    pty.send("w");
    for (int page = 0; page < 10; ++page) pty.send(" ");
    pty.settle();
    kill(pty.child, sig);
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << name << ": wait status " << status;
    std::string expected = "-------------------------------------------\r\nf.txt, line 24:\r\n\r\n";
    for (int line = 1; line <= 24 + 10 * 23; ++line) expected += "line " + std::to_string(line) + "\r\r\n";
    EXPECT_EQ(dir.read("keltmp.txt"), expected) << name;
  }
}

// Without a usable terminal description kel says so and ends with status 1,
// having taken nothing it does not give back (the sanitizer build checks).
TEST_F(TerminalSafety, AnUnknownOrMissingTerminalTypeEndsCleanly) {
  const std::pair<const char*, const char*> terms[] = {
      {"unknown", "kel-no-such-terminal"}, {"unset", nullptr}, {"dumb", "dumb"}};
  for (auto [what, term] : terms) {
    Pty pty = start({kHostileName}, {{"TERM", term}});
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << ": wait status " << status;
    EXPECT_NE(pty.output.find("kel: "), std::string::npos) << what;
    EXPECT_EQ(pty.output.find("Sanitizer"), std::string::npos) << what << ": " << pty.output;
    expect_terminal_restored(pty, what);
  }
}

TEST_F(TerminalSafety, AResizeRepaintsTheScreen) {
  Pty pty = start({kHostileName});
  ASSERT_TRUE(pty.wait_for("? = help"));
  for (auto [columns, rows] : {std::pair{60, 20}, std::pair{100, 30}}) {
    const std::size_t before = pty.output.size();
    pty.resize(columns, rows);
    EXPECT_TRUE(pty.wait_for("line 1", before)) << columns << "x" << rows << ": the text is drawn again";
  }
  pty.send("q");
  pty.finish();
  expect_terminal_restored(pty, "after resizes");
}

TEST_F(TerminalSafety, PipedBytesNeverReachTheTerminalAsControlsAndKeysComeFromTheTerminal) {
  Pty piped = start_shell("cat '" + (dir.path() / kHostileName).string() + "' | \"$KEL_PROGRAM\"; echo EXIT=$?");
  ASSERT_TRUE(piped.wait_for("? = help"));
  for (const char* keys : {" ", "j", "l", "\x1B[F", "\x1B[H", "s"}) {
    piped.send(keys);
    piped.pump(100);
  }
  EXPECT_TRUE(piped.wait_for("no bookmark file for standard input")) << "keys are read from the terminal";
  piped.send("q");
  EXPECT_TRUE(piped.wait_for("EXIT=0"));
  piped.finish();
  expect_no_foreign_controls(piped.output, "piped");
  expect_terminal_restored(piped, "piped, q");
}

TEST_F(TerminalSafety, EveryWayOutLeavesNoSpoolAndBreaksTheProducersPipe) {
  const std::string spool_dir = (dir.path() / "spool").string();
  std::filesystem::create_directory(spool_dir);
  // The producer writes a screenful and then a line every 50 ms until its
  // pipe breaks; the outer shell notes how it ended.
  const std::string script =
      "(sh -c 'seq 1 100; while :; do echo more; sleep 0.05; done'; echo $? > producer.status) | "
      "sh -c 'echo $$ > kel.pid; exec \"$KEL_PROGRAM\" \"$@\"' kel \"$@\"; echo EXIT=$?";
  struct Case {
    const char* what;
    std::string args;
    std::function<void(Pty&, pid_t)> end;
    const char* exit;
  } cases[] = {
      {"q", "", [](Pty& p, pid_t) { p.send("q"); }, "EXIT=0"},
      {"ESC", "", [](Pty& p, pid_t) { p.send("\x1B"); }, "EXIT=0"},
      {"SIGTERM", "", [](Pty&, pid_t kel) { kill(kel, SIGTERM); }, "EXIT=143"},
      {"SIGHUP", "", [](Pty&, pid_t kel) { kill(kel, SIGHUP); }, "EXIT=129"},
      {"SIGINT", "", [](Pty&, pid_t kel) { kill(kel, SIGINT); }, "EXIT=130"},
      {"start-up failure", "--bogus", [](Pty&, pid_t) {}, "EXIT=2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("producer.status");
    std::filesystem::remove("kel.pid");
    Pty pty = start_shell("cd '" + dir.path().string() + "' && set -- " + c.args + " && " + script,
                          {{"TMPDIR", spool_dir.c_str()}});
    if (c.args.empty()) {
      ASSERT_TRUE(pty.wait_for("? = help")) << c.what;
    }
    const pid_t kel = static_cast<pid_t>(std::atoi(file_text("kel.pid").c_str()));
    c.end(pty, kel);
    EXPECT_TRUE(pty.wait_for(c.exit)) << c.what;
    for (int i = 0; i < 100 && file_text("producer.status").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(file_text("producer.status"), std::to_string(128 + SIGPIPE) + "\n") << c.what << ": a broken pipe";
    pty.finish();
    EXPECT_TRUE(std::filesystem::is_empty(spool_dir)) << c.what << ": the spool is gone";
    expect_terminal_restored(pty, c.what);
  }
}

TEST_F(TerminalSafety, ATerminalTypeThatCannotShowAScreenIsNamedInOneLine) {
  struct Case {
    const char* term;
    std::string message;
  } cases[] = {
      {nullptr, "kel: TERM is not set, so the terminal type is unknown\r\n"},
      {"dumb", "kel: terminal type dumb cannot place the cursor, so it cannot show a screen\r\n"},
      {"no-such-term\x1B[6n", "kel: no such terminal type: no-such-term?[6n\r\n"},
  };
  for (const Case& c : cases) {
    Pty pty = start({kHostileName}, {{"TERM", c.term}});
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << (c.term ? c.term : "unset");
    EXPECT_EQ(pty.output, c.message);
    expect_no_foreign_controls(pty.output, c.term ? c.term : "unset");
  }
}

TEST_F(TerminalSafety, OutputThatIsNotATerminalGetsTheTextUnchanged) {
  const std::string path = (dir.path() / kHostileName).string();
  Pty named = start_shell("cd '" + dir.path().string() + "' && \"$KEL_PROGRAM\" '" + path +
                          "' > copy.out; echo EXIT=$?; cat '" + path + "' | \"$KEL_PROGRAM\" > piped.out");
  EXPECT_TRUE(named.wait_for("EXIT=0"));
  named.finish();
  EXPECT_EQ(file_text("copy.out"), file_text(path));
  EXPECT_EQ(file_text("piped.out"), file_text(path));
  expect_no_foreign_controls(named.output, "copied through");
}

TEST_F(TerminalSafety, TheMouseModesAreOnWhileKelShowsTheScreen) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> on, off;  // the private modes it sets, and must not
    std::string top;                   // the top row after a notch down, a click and j
  } cases[] = {
      {{kHostileName}, {"1007"}, {"1000", "1006"}, "line 2\r\n"},
      {{"--mouse", kHostileName}, {"1000", "1006"}, {"1007"}, "line 5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Pty pty = start(c.args);
    ASSERT_TRUE(pty.wait_for("? = help"));
    for (const std::string& mode : c.on) EXPECT_NE(pty.output.find("\x1B[?" + mode + "h"), std::string::npos) << mode;
    for (const std::string& mode : c.off) EXPECT_EQ(pty.output.find("\x1B[?" + mode + "h"), std::string::npos) << mode;
    pty.send("\x1B[<65;10;5M\x1B[<0;10;5M\x1B[<0;10;5mj");
    pty.pump(200);
    pty.send("q");
    pty.finish();
    expect_terminal_restored(pty, "q");
    EXPECT_NE(kept_text(pty).find(c.top), std::string::npos) << kept_text(pty).substr(0, 80);
  }
}

// Ctrl+Z, or a stop signal from outside, stops kel with the terminal as the
// shell needs it; when kel goes on it takes the terminal again and draws the
// screen at the terminal's size now, with the prompt that was open.
TEST_F(TerminalSafety, AStopLeavesTheTerminalNormalAndGoingOnRepaints) {
  pid_t kel = -1;
  Pty pty = start_job({kHostileName}, &kel);
  ASSERT_GT(kel, 0);
  ASSERT_TRUE(pty.wait_for("? = help"));
  struct Case {
    const char* what;
    std::string before;              // keys before the stop
    std::function<void()> stop;
    int columns, rows;               // the size when it goes on
    std::string shown;               // text the repaint must show
  } cases[] = {
      {"Ctrl+Z", "", [&] { pty.send("\x1A"); }, 100, 30, "line 29"},
      {"SIGTSTP from outside", "", [&] { kill(kel, SIGTSTP); }, 100, 30, "line 29"},
      {"Ctrl+Z at the goto prompt", "g", [&] { pty.send("\x1A"); }, 80, 25, "goto line:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) {
      pty.send(c.before);
      pty.pump(200);
    }
    std::size_t from = pty.output.size();
    c.stop();
    ASSERT_TRUE(stopped(kel));
    while (pty.pump(100)) {
    }
    expect_terminal_restored(pty, c.what);
    EXPECT_NE(pty.output.find("\x1B[?1007l", from), std::string::npos);
    pty.resize(c.columns, c.rows);
    from = pty.output.size();
    kill(kel, SIGCONT);
    EXPECT_TRUE(pty.wait_for(c.shown, from));
    EXPECT_NE(pty.output.find("\x1B[?1049h", from), std::string::npos) << "the alternate screen again";
    EXPECT_NE(pty.output.find("\x1B[?1007h", from), std::string::npos) << "alternate scroll mode again";
    termios modes;
    ASSERT_EQ(tcgetattr(pty.master, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << "raw again";
  }
  // The prompt still takes its entry: line 33 ends the text rows, which stay
  // on the screen after q. (A key during the jump would stop it, so q waits
  // for its end; the screen is sent as the cells that change, so the rows
  // are read from what q leaves.)
  const std::size_t from = pty.output.size();
  pty.send("33\r");
  EXPECT_TRUE(pty.wait_for("travelling", from));
  pty.settle();
  pty.send("q");
  const int status = pty.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect_terminal_restored(pty, "q after the stops");
  EXPECT_NE(kept_text(pty).find("line 10\r\n"), std::string::npos) << kept_text(pty).substr(0, 80);
  EXPECT_NE(kept_text(pty).find("line 33\r\n"), std::string::npos) << kept_text(pty);
}

// The compressed formats' libraries are loaded when a source of theirs is
// opened: a plain file's viewer maps none of them, a gzip file's only zlib.
TEST(FormatLibraries, OnlyACompressedSourceLoadsItsFormatsLibrary) {
  ScratchDir dir;
  dir.write("plain.txt", kel_test::numbered_lines(40));
  dir.write("one.gz", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\x4B\xCE\xCF\x2D\x28\x4A\x2D\x2E\x4E\x4D"
                                  "\x51\xC8\xC9\xCC\x4B\xE5\x02\x00\x3E\xE2\x51\x16\x10\x00\x00\x00",
                                  36));
  const char* libraries[] = {"libz.so", "libbz2.so", "liblzma.so", "libzstd.so"};
  struct Case {
    const char* file;
    const char* shown;
    const char* loaded;  // the one library mapped, or null for none
  } cases[] = {{"plain.txt", "line 24", nullptr}, {"one.gz", "compressed line", "libz.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Pty pty = start({c.file});
    ASSERT_TRUE(pty.wait_for(c.shown));
    const std::string maps = file_text("/proc/" + std::to_string(pty.child) + "/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* library : libraries) {
      const bool mapped = maps.find(std::string("/") + library) != std::string::npos;
      EXPECT_EQ(mapped, c.loaded != nullptr && std::string(c.loaded) == library) << library;
    }
    pty.send("q");
    pty.finish();
  }
}

}  // namespace
