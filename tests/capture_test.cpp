// Text capture: what keltmp.txt holds, byte for byte, after the keys that
// switch capture on and off and move through the file, and the label that
// the status line shows meanwhile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/state.h"
#include "extras/extras.h"
#include "session.h"

using kel_test::ext;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;

namespace {

const std::string kSeparator = "-------------------------------------------\r\n";

// "line first" .. "line last", each followed by `eol`, as the capture file holds them.
std::string lines(int first, int last, const std::string& eol = "\r\n") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + eol;
  return text;
}

std::string header(const std::string& name, int line) {
  return kSeparator + name + ", line " + std::to_string(line) + ":\r\n\r\n";
}

TEST(Capture, BlocksHoldTheScreenAndTheLinesThatComeInAtTheBottom) {
  struct Case {
    const char* name;
    int file_lines;
    std::vector<Key> keys;  // q is pressed after them
    std::string expected;
  } cases[] = {
      {"on at the top of a short file, then quit", 10, {{'w', 0}},
       header("f.txt", 10) + lines(1, 10)},
      {"on and at once off", 10, {{'w', 0}, {'W', 0}},
       header("f.txt", 10) + lines(1, 10) + "\r\n\r\n"},
      {"page forward and line forward", 100, {{'w', 0}, {' ', 0}, {'j', 0}, ext(kScanDown), {'w', 0}},
       header("f.txt", 24) + lines(1, 24) + lines(25, 47) + lines(48, 49) + "\r\n\r\n"},
      {"alt down brings seven lines", 100, {{'w', 0}, ext(kScanAltDown), {'w', 0}},
       header("f.txt", 24) + lines(1, 24) + lines(25, 31) + "\r\n\r\n"},
      {"jumps and backward moves add nothing", 100,
       {{'w', 0}, ext(kScanEnd), {'k', 0}, {'u', 0}, ext(kScanHome), {'j', 0}, {'w', 0}},
       header("f.txt", 24) + lines(1, 24) + lines(25, 25) + "\r\n\r\n"},
      {"switched on after a move", 100, {{' ', 0}, {'w', 0}},
       header("f.txt", 47) + lines(24, 47)},
      {"two blocks in one run", 100, {{'w', 0}, {'w', 0}, {'j', 0}, {'w', 0}},
       header("f.txt", 24) + lines(1, 24) + "\r\n\r\n" + header("f.txt", 25) + lines(2, 25)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(c.file_lines, "\n"));
    Session s;
    for (const Key& key : c.keys) s.press(key);
    s.type("q").run({"f.txt"});
    EXPECT_TRUE(s.ended()) << c.name;
    EXPECT_EQ(dir.read("keltmp.txt"), c.expected) << c.name;
  }
}

TEST(Capture, PagedLinesGoThroughTheTransformSteppedLinesDoNot) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(100, "\n"));
  Session s;
  s.run({"f.txt"});
  viewer.transform = Transform::rot13;
  s.type("w").type(" ").type("j").type("w").type("q").resume();
  std::string rot13_lines;
  for (int i = 1; i <= 47; ++i) rot13_lines += "yvar " + std::to_string(i) + "\r\n";
  EXPECT_EQ(dir.read("keltmp.txt"), header("f.txt", 24) + rot13_lines + "line 48\r\n\r\n\r\n");
}

TEST(Capture, LinesAreWrittenWholeWithTheirCarriageReturnsAndTabsExpanded) {
  ScratchDir dir;
  const std::string long_line(100, 'x');
  dir.write("f.txt", "a\tb\r\n" + long_line + "\r\n");
  Session s;
  s.type("wq").run({"f.txt"});
  EXPECT_EQ(dir.read("keltmp.txt"), header("f.txt", 2) + "a       b\r\r\n" + long_line + "\r\r\n");
}

TEST(Capture, LaterRunsAppendTheirBlocks) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(3, "\n"));
  dir.write("g.txt", kel_test::numbered_lines(2));
  {
    Session s;
    s.type("wq").run({"f.txt"});
  }
  {
    Session s;
    s.type("wwq").run({"g.txt"});
  }
  EXPECT_EQ(dir.read("keltmp.txt"), header("f.txt", 3) + lines(1, 3) + header("g.txt", 2) +
                                        lines(1, 2, "\r\r\n") + "\r\n\r\n");
}

TEST(Capture, TheStatusLineShowsTheBlinkingLabelWhileCaptureIsOn) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(100));
  Session s;
  s.type("w").run({"f.txt"});
  EXPECT_EQ(s.row(25).substr(0, 31), "writing \x10 keltmp.txt    line 24");
  EXPECT_EQ(s.attr(1, 25), 0x04);  // red on black
  EXPECT_EQ(s.attr(9, 25), 0x84);  // blinking red
  EXPECT_EQ(s.shown_line_numbers(), kel_test::lines_from(1));
  s.type("w").resume();
  EXPECT_EQ(s.row(25).substr(0, 31), "./f.txt                 line 24");
}

TEST(Capture, AFileThatCannotBeOpenedLeavesCaptureOffWithAMessage) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(100));
  std::filesystem::create_directory(dir.path() / "keltmp.txt");
  Session s;
  s.run({"f.txt"});
  EXPECT_EQ(capture_switch(1), -1);
  EXPECT_EQ(viewer.capture_file, nullptr);
  EXPECT_EQ(s.row(25).substr(0, 22), "can't open keltmp.txt ");
  EXPECT_EQ(s.attr(1, 25), 0x04);  // red on black
  s.type("wjq").resume();
  EXPECT_TRUE(s.ended());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "keltmp.txt"));
}

// Only a regular keltmp.txt is appended to: a link there is refused, never
// followed, and a FIFO is refused without waiting for a reader.
TEST(Capture, ALinkOrAFifoAtTheNameIsRefusedWithANote) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"a link to another file", [] { std::filesystem::create_symlink("other.txt", "keltmp.txt"); },
       "keltmp.txt is a link  "},
      {"a dangling link", [] { std::filesystem::create_symlink("nowhere.txt", "keltmp.txt"); },
       "keltmp.txt is a link  "},
      {"a FIFO", [] { mkfifo("keltmp.txt", 0600); }, "can't open keltmp.txt "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("f.txt", kel_test::numbered_lines(100));
    dir.write("other.txt", "other\r\n");
    c.make();
    Session s;
    s.run({"f.txt"});
    EXPECT_EQ(capture_switch(1), -1) << c.what;
    EXPECT_EQ(viewer.capture_file, nullptr) << c.what;
    EXPECT_EQ(s.row(25).substr(0, 22), c.message) << c.what;
    s.type(" jq").resume();
    EXPECT_TRUE(s.ended()) << c.what;
    EXPECT_EQ(dir.read("other.txt"), "other\r\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere.txt")) << c.what;
  }
}

// Each line captured is in the file as soon as the command that showed it
// returns, before capture is switched off or the viewer ends.
TEST(Capture, EveryCapturedLineIsInTheFileAtOnce) {
  ScratchDir dir;
  dir.write("f.txt", kel_test::numbered_lines(300, "\n"));
  Session s;
  s.type("w").run({"f.txt"});
  EXPECT_EQ(dir.read("keltmp.txt"), header("f.txt", 24) + lines(1, 24));
  for (int page = 1; page <= 10; ++page) s.type(" ");
  s.type("j").resume();
  EXPECT_EQ(dir.read("keltmp.txt"), header("f.txt", 24) + lines(1, 255));
}

// On a full disk the capture says that it cannot write and goes off, at once
// or as soon as the disk fills while it is on; what was written stays.
TEST(CaptureOnAFullDisk, AFailedWriteIsSaidAndSwitchesCaptureOff) {
  constexpr std::size_t kSpare = 8192;  // room made again after the disk filled
  for (bool room_at_first : {false, true}) {
    ScratchDir dir;
    const std::string text = kel_test::numbered_lines(2000, "\n");
    kel_test::FullDisk disk(dir.path() / "disk", [&] {
      dir.write("disk/f.txt", text);
      dir.write("disk/spare", std::string(kSpare, 's'));
    });
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    std::filesystem::current_path(dir.path() / "disk");
    if (room_at_first) std::filesystem::remove("spare");
    Session s;
    s.type("w").run({"f.txt"});
    EXPECT_EQ(viewer.capture_state, room_at_first ? 1 : -1) << room_at_first;
    for (int page = 0; page < 60; ++page) s.type(" ");
    s.resume();
    EXPECT_TRUE(s.status_row_showed("capture write failed")) << room_at_first;
    EXPECT_EQ(viewer.capture_state, -1) << room_at_first;
    EXPECT_EQ(s.row(25).substr(0, 7), "./f.txt") << room_at_first;  // the label is gone
    const std::string captured = dir.read("disk/keltmp.txt");
    const std::string expected = header("f.txt", 24) + lines(1, 2000);
    EXPECT_EQ(expected.substr(0, captured.size()), captured) << room_at_first;
    if (room_at_first) {
      EXPECT_GE(captured.size(), kSpare / 2);
    }
    s.type("q").resume();
    EXPECT_TRUE(s.ended()) << room_at_first;
    std::filesystem::current_path(dir.path());
  }
}

}  // namespace
