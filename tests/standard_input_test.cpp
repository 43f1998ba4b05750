// Standard input as the viewed file: a pipe is spooled as it arrives, the
// first screen comes before the input ends, End and moves beyond what has
// arrived wait for more until a key, and a pipe has no bookmark file. Files
// that grow or shrink while viewed are measured again before each screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/state.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/spool.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;
using platform::ExitScreen;
using platform::Key;
using platform::kKeyEsc;
using platform::kScanCtrlEnd;
using platform::kScanEnd;
using platform::kScanHome;

namespace {

// The writing end of a pipe whose reading end is the session's standard
// input. Text is written by a thread of its own, so that a large text does
// not wait for the reader.
class Producer {
 public:
  Producer() {
    signal(SIGPIPE, SIG_IGN);  // a reader that stopped early is an error of write, not a signal
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  }
  ~Producer() {
    stop_ = true;
    ::close(fds_[0]);  // a writer blocked on a reader that stopped gets an error now
    if (writer_.joinable()) writer_.join();
    close_input();
  }
  int read_end() const { return fds_[0]; }
  // Writes `text` (and then, with `close_after`, ends the input) in the
  // background, after `delay`.
  void write(std::string text, bool close_after, std::chrono::milliseconds delay = {}) {
    if (writer_.joinable()) writer_.join();
    writer_ = std::thread([this, text = std::move(text), close_after, delay] {
      std::this_thread::sleep_for(delay);
      write_now(text);
      written_ = true;
      if (close_after) close_input();
    });
  }
  // Writes numbered lines without end, a few at a time, until the destructor.
  void endless() {
    writer_ = std::thread([this] {
      for (int i = 1; !stop_; ++i) {
        if (!write_now("line " + std::to_string(i) + "\n")) return;
        if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // Writes blocks of "y\n" as fast as the pipe takes them, until the destructor.
  void flood() {
    writer_ = std::thread([this] {
      const std::string block = [] {
        std::string text;
        for (int i = 0; i < (1 << 19); ++i) text += "y\n";
        return text;
      }();
      while (!stop_ && write_now(block)) {
      }
    });
  }
  // Whether all that write() was given has gone into the pipe.
  bool written() const { return written_; }
  void finish() {
    if (writer_.joinable()) writer_.join();
  }
  void close_input() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  // Writes `text`; a full pipe (kel holds the producer back) is waited on
  // until the destructor stops the writer.
  bool write_now(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fds_[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EAGAIN) {
        if (stop_) return false;
        pollfd out{fds_[1], POLLOUT, 0};
        ::poll(&out, 1, 10);
        continue;
      }
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fds_[2] = {-1, -1};
  std::thread writer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> written_{false};
};

// The percentage's place on an 80-column status line.
std::string progress(Session& s) { return s.row(25).substr(51, 6); }

// Lines "line 1".. "line n" ended by bare line feeds, as programs write them.
std::string unix_lines(int n) { return numbered_lines(n, "\n"); }

// Waits (a little) until the spool has taken `bytes`.
void wait_spooled(std::int64_t bytes) {
  for (int i = 0; i < 2500 && platform::input_spooled() < bytes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Lines a..b of unix_lines.
std::string unix_lines(int a, int b) { return unix_lines(b).substr(unix_lines(a - 1).size()); }

// Standard input that comes when the script says: each piece is written as
// the program's clock reaches its tick and is in the spool before the program
// goes on, and a wait for a key hears of it as it would of the spool's news.
class SlowInput {
 public:
  explicit SlowInput(Session& s) : s_(s) { s.device().input_fd = pipe_.read_end(); }
  SlowInput& at(std::int64_t tick, const std::string& text) {
    s_.device().add_news(
        [this, text] {
          pipe_.write(text, false);
          pipe_.finish();
          sent_ += static_cast<std::int64_t>(text.size());
          wait_spooled(sent_);
        },
        tick);
    return *this;
  }
  // The input ends at `tick`.
  SlowInput& end_at(std::int64_t tick) {
    s_.device().add_news(
        [this] {
          pipe_.close_input();
          for (int i = 0; i < 2500 && platform::input_arriving(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        tick);
    return *this;
  }

 private:
  Session& s_;
  Producer pipe_;
  std::int64_t sent_ = 0;
};

// What the screen shows at a moment: its lines and the status line's note.
struct Seen {
  std::vector<int> lines;
  std::string note;
  bool operator==(const Seen&) const = default;
  friend void PrintTo(const Seen& seen, std::ostream* os) {
    *os << "{top " << seen.lines[0] << ", bottom " << seen.lines[seen.lines.size() - 1] << ", \"" << seen.note << "\"}";
  }
};
// The note at its column of an 80-column status line, without the help hint
// and trailing blanks.
std::string note_at_80(Session& s) {
  std::string text = s.trimmed(25).substr(59);
  if (text.ends_with("? = help")) text.erase(text.size() - 8);
  return text.erase(text.find_last_not_of(' ') + 1);
}
Seen seen_now(Session& s) { return {s.shown_line_numbers(), note_at_80(s)}; }
// Adds a look at the screen at `tick` to `seen`.
void look_at(Session& s, std::int64_t tick, std::vector<Seen>& seen) {
  s.device().add_action([&s, &seen] { seen.push_back(seen_now(s)); }, tick);
}

class StandardInput : public ::testing::Test {
 protected:
  // Runs kel on `args` with the producer's pipe as standard input.
  Session& run(Session& s, const std::vector<std::string>& args = {}) {
    s.device().input_fd = producer.read_end();
    return s.run(args);
  }
  ScratchDir dir;
  Producer producer;
};

TEST_F(StandardInput, ALongPipeIsViewedAndEndCountsItsLines) {
  const std::string text = unix_lines(100000);
  producer.write(text, true);
  Session s;
  s.press(ext(kScanEnd));
  run(s);
  EXPECT_FALSE(s.ended());
  EXPECT_EQ(viewer.line_no, 100000);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(99977));
  EXPECT_EQ(s.note(), "end of file");
  EXPECT_EQ(progress(s), "100.0%");
  EXPECT_EQ(s.trimmed(25).substr(0, 14), "standard input");
  EXPECT_TRUE(s.device().line_output.empty()) << "no line-end messages for standard input";
  s.press(ext(kScanHome)).resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(text.size()));
}

TEST_F(StandardInput, TheFirstScreenComesBeforeTheInputEndsAndTheRestWhileViewing) {
  const std::string head = unix_lines(30);
  producer.write(head, false);
  Session s;
  s.device().add_action([&] { wait_spooled(static_cast<std::int64_t>(head.size())); }, 0);
  run(s);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  EXPECT_EQ(progress(s).back(), 'b') << "the size read so far, while the input is still arriving: " << s.row(25);
  // The rest arrives while the first screen is viewed.
  producer.write(unix_lines(60).substr(head.size()), true);
  producer.finish();
  wait_spooled(static_cast<std::int64_t>(unix_lines(60).size()));
  s.press(' ').resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 60);
  EXPECT_EQ(progress(s), "100.0%");
}

TEST_F(StandardInput, EndOnEndlessInputWaitsUntilAKeyWhichIsDropped) {
  producer.endless();
  Session s;
  s.press(ext(kScanEnd)).press_after_polls('j', 30);
  run(s);
  EXPECT_FALSE(s.ended());
  EXPECT_GT(viewer.line_no, 24);
  const std::vector<int> shown = s.shown_line_numbers();
  EXPECT_EQ(shown, lines_from(shown[0])) << "a whole screen of consecutive lines";
  EXPECT_EQ(shown[23], viewer.line_no);
  // A page forward at the edge of what has arrived waits for more, and gets it.
  s.press(' ').resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(shown[0] + 23));
}

// +N on a pipe waits for line N, and the first screen drawn ends with it;
// a key stops the wait, and is dropped: the screen shows what has arrived.
TEST_F(StandardInput, PlusNWaitsForItsLineAndAKeyStopsTheWait) {
  constexpr int kSizes[][2] = {{25, 80}, {40, 120}};
  for (const auto& [rows, columns] : kSizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const int text_rows = rows - 1;
    Producer slow;
    const std::string head = unix_lines(30);
    slow.write(head, false);
    slow.write(unix_lines(150).substr(head.size()), true, std::chrono::milliseconds(300));
    Session s;
    std::vector<int> tops;
    s.device().on_present = [&](const platform::ScreenModel&) { tops.push_back(s.shown_line_numbers().front()); };
    s.device().rows = rows;
    s.device().columns = columns;
    s.device().input_fd = slow.read_end();
    s.run({"+100"});
    EXPECT_EQ(s.shown_line_numbers(), lines_from(100 - text_rows + 1, text_rows, text_rows));
    for (int top : tops) EXPECT_TRUE(top == 0 || top == 100 - text_rows + 1) << "no other screen first: " << top;
    s.press('-').resume();
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1, text_rows, text_rows)) << "the way back is the top";

    Producer stalled;
    stalled.write(head, false);
    Session stopped;
    stopped.device().rows = rows;
    stopped.device().columns = columns;
    stopped.device().input_fd = stalled.read_end();
    stopped.press_after_polls('j', 20);  // a q would quit: more input may come
    stopped.run({"+100"});
    EXPECT_FALSE(stopped.ended());
    EXPECT_EQ(stopped.device().keys_left(), 0u) << "the key that stopped the wait is not also a command";
    const int arrived = std::min(30, text_rows);
    EXPECT_EQ(stopped.shown_line_numbers(), lines_from(30 - arrived + 1, arrived, text_rows));
  }
}

// The first screen shows the lines that have come, with its status line, at
// once; the rest of the screen fills as more lines come, without a key.
TEST_F(StandardInput, ASlowPipesFirstScreenFillsAsTheLinesCome) {
  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {30, 100}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.columns);
    const int text_rows = size.rows - 1;
    Session s;
    s.device().rows = size.rows;
    s.device().columns = size.columns;
    SlowInput input(s);
    std::vector<std::vector<int>> seen;
    std::vector<std::string> status;
    const auto look = [&](std::int64_t tick) {
      s.device().add_action(
          [&] {
            seen.push_back(s.shown_line_numbers());
            status.push_back(s.trimmed(size.rows));
          },
          tick);
    };
    input.at(0, unix_lines(1, 5));
    look(3);
    input.at(5, unix_lines(6, 15) + "line 16 is on its");  // and the first part of a line
    look(8);
    input.at(10, " way\n" + unix_lines(17, 40));
    look(12);
    s.press('q', 14);
    s.run({});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{lines_from(1, 5, text_rows), lines_from(1, 15, text_rows),
                                                   lines_from(1, text_rows, text_rows)}));
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0].substr(0, 14), "standard input");
    EXPECT_NE(status[0].find(" line 5 "), std::string::npos) << status[0];
    EXPECT_EQ(status[0].substr(status[0].size() - 8), "? = help") << "no note while input may come";
    EXPECT_NE(status[1].find(" line 15 "), std::string::npos) << status[1];
    EXPECT_TRUE(s.ended()) << "one q quits";
    EXPECT_EQ(s.status(), 0);
  }
}

// Ctrl+End on a pipe follows at once from the end of what has come; a line
// shows once its line feed has come; a q quits, another key stops following.
TEST_F(StandardInput, CtrlEndFollowsAPipeAsItArrives) {
  for (const int key : {'q', 'j'}) {
    SCOPED_TRACE(static_cast<char>(key));
    Session s;
    SlowInput input(s);
    std::vector<Seen> seen;
    input.at(0, unix_lines(1, 30));
    s.press(ext(kScanCtrlEnd));
    look_at(s, 15, seen);
    input.at(20, unix_lines(31, 40));
    look_at(s, 25, seen);
    input.at(30, "line 41 and");
    look_at(s, 35, seen);
    input.at(40, " more\n" + unix_lines(42, 42));
    look_at(s, 45, seen);
    s.press(key, 50);
    s.run({});
    EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(7), "following"},
                                       {lines_from(17), "following"},
                                       {lines_from(17), "following"},
                                       {lines_from(19), "following"}}));
    EXPECT_EQ(s.row(23), "line 41 and more" + std::string(80 - 16, ' '));
    if (key == 'q') {
      EXPECT_TRUE(s.ended());
      EXPECT_EQ(s.status(), 0);
      continue;
    }
    EXPECT_FALSE(s.ended()) << "the j only stopped following";
    EXPECT_EQ(seen_now(s), (Seen{lines_from(19), ""})) << "no end of file while more may come";
    EXPECT_EQ(viewer.line_no, 42);
    // Once the input has ended, Ctrl+End shows its end and stops at once.
    input.end_at(60);
    s.press(ext(kScanCtrlEnd)).resume();
    EXPECT_EQ(seen_now(s), (Seen{lines_from(19), "end of file"}));
    EXPECT_EQ(progress(s), "100.0%");
  }
}

// End and a goto beyond what has arrived show the end of what has come as it
// comes, saying "waiting for input" with the size read so far; a key stops
// the wait and does nothing else, and leaves no "end of file" while more may come.
TEST_F(StandardInput, EndAndGotoWaitForAPipeShowingTheLinesAsTheyCome) {
  const Key g{'g', 0}, five{'5', 0}, zero{'0', 0}, enter{platform::kKeyEnter, 0};
  struct Case {
    const char* what;
    std::vector<Key> keys;
    Seen after;  // after the rest came and a j was pressed
    std::int64_t line_no;
  } cases[] = {
      {"End", {ext(kScanEnd)}, {lines_from(37), ""}, 60},
      {"goto 50: there once line 50 came, then the j scrolls", {g, five, zero, enter}, {lines_from(28), ""}, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    SlowInput input(s);
    std::vector<Seen> seen;
    std::string status;
    input.at(0, unix_lines(1, 30));
    for (const Key& key : c.keys) s.press(key);
    s.device().add_action([&] { status = s.trimmed(25); }, 14);
    look_at(s, 15, seen);
    input.at(20, unix_lines(31, 40));
    look_at(s, 25, seen);
    input.at(28, unix_lines(41, 60));
    s.press('j', 30);
    s.run({});
    EXPECT_EQ(seen, (std::vector<Seen>{{lines_from(7), "waiting for input"}, {lines_from(17), "waiting for input"}}));
    EXPECT_TRUE(status.starts_with("standard input          line 30 ")) << status;
    EXPECT_TRUE(status.ends_with("  231b  waiting for input")) << "the size so far, and no help hint: " << status;
    EXPECT_FALSE(s.ended());
    EXPECT_EQ(seen_now(s), c.after);
    EXPECT_EQ(viewer.line_no, c.line_no);
    EXPECT_EQ(s.device().keys_left(), 0u);
  }
}

// However narrow the status line, the long note takes the help hint's place.
TEST_F(StandardInput, TheWaitingNoteTakesTheHelpHintsPlace) {
  for (const int columns : {60, 120}) {
    SCOPED_TRACE(columns);
    Session s;
    s.device().columns = columns;
    SlowInput input(s);
    std::string status;
    input.at(0, unix_lines(1, 30));
    s.press(ext(kScanEnd));
    s.device().add_action([&] { status = s.trimmed(25); }, 14);
    s.press('q', 20);
    s.run({});
    EXPECT_TRUE(status.ends_with("b  waiting for input")) << status;
    EXPECT_EQ(status.find("? = h"), std::string::npos) << status;
    EXPECT_TRUE(s.ended());
  }
}

// While standard input is still arriving, one q quits, whatever it comes
// during: the first screen's moment, End's or goto's wait, following, or a
// page forward waiting for more.
TEST_F(StandardInput, OneQQuitsWhileInputArrives) {
  const Key g{'g', 0}, five{'5', 0}, zero{'0', 0}, enter{platform::kKeyEnter, 0};
  struct Case {
    const char* what;
    std::vector<Key> keys;  // before the q
    bool q_after_polls;     // the q comes during a wait that tests the keyboard (else at tick 20)
  } cases[] = {
      {"the first screen's moment", {}, true},
      {"End", {ext(kScanEnd)}, false},
      {"goto", {g, five, zero, enter}, false},
      {"following", {ext(kScanCtrlEnd)}, false},
      {"a page forward", {{' ', 0}}, true},
      {"Q", {ext(kScanEnd)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    SlowInput input(s);
    if (c.keys.empty()) {
      s.press_after_polls('q', 2);
    } else {
      input.at(0, unix_lines(1, 30));
      for (const Key& key : c.keys) s.press(key);
      const int q = std::string(c.what) == "Q" ? 'Q' : 'q';
      if (c.q_after_polls)
        s.press_after_polls(q, 5);
      else
        s.press(q, 20);
    }
    s.run({});
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(s.status(), 0);
    EXPECT_EQ(s.device().keys_left(), 0u);
  }
}

TEST_F(StandardInput, InputThatEndsAtOnceMidLineOrInBinaryIsViewed) {
  std::string binary;
  for (int i = 0; i < 2000; ++i) binary.push_back(static_cast<char>(i * 7 % 256));
  struct Case {
    const char* what;
    std::string text;
    int lines;
    const char* progress;  // at the end
  } cases[] = {
      {"closed at once", "", 0, "  0.0%"},
      {"cut inside a line (the producer died)", unix_lines(40) + "line 41 and th", 41, nullptr},
      {"binary", binary + "\n" + unix_lines(3), 0, "100.0%"},
  };
  for (Case& c : cases) {
    Producer pipe;
    pipe.write(c.text, true);
    Session s;
    s.device().input_fd = pipe.read_end();
    s.press(ext(kScanEnd)).press(ext(kScanHome)).press('j').press(ext(kScanEnd));
    s.run({});
    EXPECT_FALSE(s.ended()) << c.what;
    if (c.progress != nullptr) {
      EXPECT_EQ(progress(s), c.progress) << c.what;
    }
    if (c.lines > 0) {
      EXPECT_EQ(viewer.line_no, c.lines) << c.what;
    }
    EXPECT_EQ(s.note(), "end of file") << c.what;
  }
}

TEST_F(StandardInput, APipeHasNoBookmarkFileAndQuitAsksNothing) {
  producer.write(unix_lines(100), true);
  Session s;
  int said = 0;  // screens shown with the message on the status line
  s.device().on_present = [&said](const platform::ScreenModel&) {
    said += platform::row_text(25).rfind("no bookmark file for standard input", 0) == 0;
  };
  run(s);
  for (int key : {'s', 'r', 'c'}) {
    const int before = said;
    s.press(key).resume();
    EXPECT_GT(said, before) << static_cast<char>(key);
  }
  // Bookmarks in memory work as usual.
  s.press(' ').press('m').press('1').press(ext(kScanHome)).press('1').resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(24));
  s.press('q').resume();
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 0);
  EXPECT_EQ(s.exit_screen(), ExitScreen::keep_text);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(StandardInput, StartUpFailuresOfStandardInput) {
  producer.write(unix_lines(10), true);
  const std::string file_in_place = dir.write("not-a-directory", "x");
  std::filesystem::create_directory("read-only");
  std::filesystem::permissions("read-only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* tmpdir;
    std::string message;  // on standard error, or (for -f) standard output
  } cases[] = {
      {"-f", {"-f"}, nullptr, " kel -f converts a named file, not standard input"},
      {"-f -", {"-f", "-"}, nullptr, " kel -f converts a named file, not standard input"},
      {"TMPDIR missing", {}, "no-such-dir", "kel: cannot keep standard input in no-such-dir"},
      {"TMPDIR a file", {}, "not-a-directory", "kel: cannot keep standard input in not-a-directory"},
      {"TMPDIR read-only", {}, "read-only", "kel: cannot keep standard input in read-only"},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "TMPDIR read-only" && geteuid() == 0) continue;  // root writes anywhere
    if (c.tmpdir != nullptr) setenv("TMPDIR", c.tmpdir, 1);
    Session s;
    run(s, c.args);
    unsetenv("TMPDIR");
    EXPECT_TRUE(s.ended()) << c.what;
    EXPECT_EQ(s.status(), 1) << c.what;
    EXPECT_FALSE(s.device().screen_mode) << c.what;
    const std::string& said = c.tmpdir == nullptr ? s.device().line_output : s.device().error_output;
    EXPECT_EQ(said.substr(0, c.message.size()), c.message) << c.what << ": " << said;
  }
  EXPECT_TRUE(std::filesystem::is_empty("read-only"));
}

TEST_F(StandardInput, ADiskFullWhileSpoolingKeepsWhatArrived) {
  std::filesystem::create_directory("small");
  if (mount("kel-test", "small", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  struct Unmount {
    ~Unmount() { umount2("small", MNT_DETACH); }
  } unmount;
  setenv("TMPDIR", "small", 1);
  const std::string text = unix_lines(50000);  // far more than 64 KiB
  producer.write(text, true);
  Session s;
  for (int i = 0; i < 3; ++i) s.press(ext(kScanEnd));
  run(s);
  unsetenv("TMPDIR");
  EXPECT_FALSE(s.ended());
  EXPECT_TRUE(platform::input_cut());
  EXPECT_GT(viewer.line_no, 24);
  EXPECT_LT(viewer.file_size, static_cast<std::int64_t>(text.size()));
  // The last line is the piece of one that arrived before the disk was full.
  std::vector<int> shown = s.shown_line_numbers();
  shown.back() = 0;
  std::vector<int> expected = lines_from(viewer.line_no - 23);
  expected.back() = 0;
  EXPECT_EQ(shown, expected);
}

// Far more than the spool reads ahead: the pipe holds the producer back
// until End asks for the rest, and then the producer ends.
TEST_F(StandardInput, AProducerIsHeldBackUntilEndAsksForMore) {
  constexpr int kLines = 7'000'000;  // about 90 MiB
  const std::string text = unix_lines(kLines);
  producer.write(text, true);
  Session s;
  run(s);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  wait_spooled(platform::kSpoolAhead);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time to go on, were it not held back
  EXPECT_GE(platform::input_spooled(), platform::kSpoolAhead);
  EXPECT_LE(platform::input_spooled(), platform::kSpoolAhead + (1 << 20));
  EXPECT_FALSE(producer.written()) << "the producer waits on the full pipe";
  EXPECT_TRUE(platform::input_arriving());
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, kLines);
  EXPECT_EQ(s.note(), "end of file");
  EXPECT_TRUE(producer.written());
  EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(text.size()));
}

// Input without end, as fast as a pipe goes: the spool stops 64 MiB ahead
// of the first screen, a goto beyond reads on, and q quits at once.
TEST_F(StandardInput, InputWithoutEndIsSpooledOnlySoFarAhead) {
  producer.flood();
  Session s;
  run(s);
  wait_spooled(platform::kSpoolAhead);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::int64_t held = platform::input_spooled();
  EXPECT_GE(held, platform::kSpoolAhead);
  EXPECT_LE(held, platform::kSpoolAhead + (1 << 20));
  // A goto past what is held reads on, and the spool again only so far beyond it.
  s.type("g40000000").press(platform::kKeyEnter).resume();
  EXPECT_EQ(viewer.line_no, 40000000);
  EXPECT_GT(viewer.file_size, held);
  EXPECT_LE(platform::input_spooled(), viewer.file_size + platform::kSpoolAhead + (1 << 20));
  const auto before = std::chrono::steady_clock::now();
  s.press('q').resume();
  EXPECT_TRUE(s.ended());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "quitting waits for nothing";
}

TEST_F(StandardInput, OptionsApplyToStandardInputAndCopyingThrough) {
  producer.write(unix_lines(5), true);
  Session s;
  run(s, {"-g"});  // a lone switch of the PC's is a switch when standard input holds the text
  EXPECT_FALSE(s.ended());
  EXPECT_EQ(viewer.text_colour, 8);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1, 5));

  Producer again;
  const std::string text = unix_lines(3) + std::string("\x1B[31m\0\xFF", 6);
  again.write(text, true);
  Session copy;
  copy.device().input_fd = again.read_end();
  copy.device().output_terminal = false;
  copy.run({});
  EXPECT_TRUE(copy.ended());
  EXPECT_EQ(copy.status(), 0);
  EXPECT_EQ(copy.device().copied_output, text) << "standard output that is not a terminal gets the input unchanged";
  EXPECT_FALSE(copy.device().screen_mode);
}

TEST_F(StandardInput, QuitIfOneScreenPrintsAShortInputAndEnds) {
  producer.write(unix_lines(5), true);
  Session s;
  run(s, {"-F"});
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.status(), 0);
  EXPECT_EQ(s.exit_screen(), ExitScreen::keep_lines);
  EXPECT_EQ(s.kept_lines(), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5"}));

  Producer longer;
  longer.write(unix_lines(25), true);
  Session viewing;
  viewing.device().input_fd = longer.read_end();
  viewing.run({"--quit-if-one-screen"});
  EXPECT_FALSE(viewing.ended()) << "one line more than the screen holds is viewed";
}

// Named files that change while viewed: the size is measured again before
// each screen.
TEST(GrowingFiles, TheSizeIsMeasuredAgainBeforeEachScreen) {
  ScratchDir dir;
  dir.write("log.txt", numbered_lines(100));
  Session s;
  s.press(ext(kScanEnd)).run({"log.txt"});
  EXPECT_EQ(viewer.line_no, 100);
  EXPECT_EQ(progress(s), "100.0%");
  std::ofstream("log.txt", std::ios::app) << numbered_lines(200).substr(numbered_lines(100).size());
  s.press('j').resume();
  EXPECT_EQ(viewer.line_no, 101) << "a line that arrived is read";
  EXPECT_NE(progress(s), "100.0%");
  EXPECT_LT(std::stod(progress(s)), 100.0);
  s.press(ext(kScanEnd)).resume();
  EXPECT_EQ(viewer.line_no, 200) << "End goes to the end there is now, not to the old end";
  EXPECT_EQ(progress(s), "100.0%");
  // Shrunk below the view: what is there is shown, never above 100%.
  std::filesystem::resize_file("log.txt", 50);
  s.press('k').resume();
  EXPECT_EQ(progress(s), "100.0%");
  s.press(ext(kScanEnd)).resume();
  EXPECT_FALSE(s.ended());
  EXPECT_EQ(progress(s), "100.0%");
}

}  // namespace
