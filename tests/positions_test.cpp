// Opening a file again where it was left (kel/positions under
// XDG_STATE_HOME): across two runs, after :n, sideways and wrapped; a file
// grown, replaced or cut shorter; what wins over the kept place (+N, +/text,
// bookmark 0); --no-remember and KEL; a positions file that is not kel's,
// a link at its name, and the thousand files kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/keys.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::ScratchDir;
using kel_test::Session;
using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "kel positions 1\n";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// `text` compressed as gzip writes it.
std::string gzip_of(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The lines of the positions file after its header.
std::vector<std::string> entries(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class Positions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("f.txt", kel_test::numbered_lines(1000, "\r\n"));
    dir.write("g.txt", kel_test::numbered_lines(300, "\r\n"));
  }
  fs::path positions() const { return fs::path(state) / "kel" / "positions"; }
  // One run on `args` with the keys of `keys`, then q; it shares the state folder.
  void leave(const std::vector<std::string>& args, const std::function<void(Session&)>& keys) {
    Session s;
    s.state_home(state);
    keys(s);
    s.press('q');
    s.run(args);
    ASSERT_TRUE(s.ended());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(state, ignored);
  }
  ScratchDir dir;
  std::string state = made_folder();

 private:
  static std::string made_folder() {
    char pattern[] = "/tmp/kel-positions-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
  }
};

void go_to_line(Session& s, const std::string& line) { s.press('g').type(line).press(kKeyEnter); }

TEST_F(Positions, AFileOpensAgainWhereItWasLeft) {
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  struct stat st {};
  ASSERT_EQ(stat(positions().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(positions().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(entries(positions()).size(), 1u);
  EXPECT_NE(entries(positions())[0].find(" " + fs::canonical(dir.path() / "f.txt").string()), std::string::npos);

  Session s;
  s.state_home(state).run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(477));
  EXPECT_NE(s.row(25).find("back at line 500"), std::string::npos) << s.row(25);
  // The way back goes to the top; the top-of-file slot is the first screen's.
  s.press('-').resume();
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));

  // Another name for the same file (a link, a path through "..") is the same file.
  fs::create_symlink(dir.path() / "f.txt", dir.path() / "link.txt");
  Session other;
  other.state_home(state).run({"link.txt"});
  EXPECT_EQ(other.shown_line_numbers(), lines_from(477));
}

// At another size the top line stays the top line.
TEST_F(Positions, TheTopLineStaysAtTheTopAtAnotherSize) {
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  Session s;
  s.device().rows = 40;
  s.device().columns = 100;
  s.state_home(state).run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(477, 39, 39));
  EXPECT_NE(s.row(40).find("back at line 515"), std::string::npos) << s.row(40);
}

TEST_F(Positions, TheSidewaysOffsetAndTheWrappedRowComeBack) {
  std::string wide;
  for (int i = 1; i <= 100; ++i) wide += "W" + std::to_string(i) + ":" + std::string(200, 'a' + i % 26) + "\r\n";
  dir.write("w.txt", wide);
  leave({"w.txt"}, [](Session& s) { s.press(' ').press('l').press('l'); });
  Session cut;
  cut.state_home(state).run({"w.txt"});
  EXPECT_EQ(viewer.view.h_offset, 8);
  EXPECT_EQ(viewer.line_no, 47);

  // Wrapped, the top row inside its line is kept.
  leave({"--wrap", "w.txt"}, [](Session& s) { s.press(' ').press(kel_test::ctrl('j')); });
  Session first;
  first.state_home(state).press('q').run({"--wrap", "w.txt"});
  const std::string top = first.row(1);
  Session again;
  again.state_home(state).run({"--wrap", "w.txt"});
  EXPECT_EQ(again.row(1), top);
  EXPECT_NE(again.row(1).substr(0, 2), "W1");
}

TEST_F(Positions, LeavingAFileForAnotherKeepsItsPlace) {
  leave({"f.txt", "g.txt"}, [](Session& s) {
    go_to_line(s, "300");
    s.press(':').press('n');
    go_to_line(s, "100");
  });
  EXPECT_EQ(entries(positions()).size(), 2u);
  Session f;
  f.state_home(state).run({"f.txt"});
  EXPECT_EQ(f.shown_line_numbers(), lines_from(277));
  Session g;
  g.state_home(state).run({"g.txt"});
  EXPECT_EQ(g.shown_line_numbers(), lines_from(77));
}

// A file that only grew opens where it was left; one replaced by another
// file, or cut shorter, opens at its top.
TEST_F(Positions, AChangedFileOpensAtItsTop) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> change;
    int first_line;
  };
  const std::vector<Case> cases = {
      {"grown", [](const ScratchDir& d) { std::ofstream(d.path() / "f.txt", std::ios::app) << "line 1001\r\n"; }, 477},
      {"replaced",
       [](const ScratchDir& d) {
         d.write("new.txt", kel_test::numbered_lines(1000, "\r\n"));
         fs::rename(d.path() / "new.txt", d.path() / "f.txt");
       },
       1},
      {"shrunk", [](const ScratchDir& d) { fs::resize_file(d.path() / "f.txt", 9000); }, 1},
  };
  for (const Case& c : cases) {
    dir.write("f.txt", kel_test::numbered_lines(1000, "\r\n"));
    fs::remove(positions());
    leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
    c.change(dir);
    Session s;
    s.state_home(state).run({"f.txt"});
    EXPECT_EQ(s.shown_line_numbers()[0], c.first_line) << c.what;
  }
}

// A compressed file is shown from a spool of its own: its place is not kept,
// and it opens at its top again; the plain file beside it is kept.
TEST_F(Positions, ACompressedFileIsNeverKept) {
  dir.write("c.txt.gz", gzip_of(kel_test::numbered_lines(1000, "\r\n")));
  leave({"c.txt.gz", "f.txt"}, [](Session& s) {
    go_to_line(s, "500");
    s.press(':').press('n');
    go_to_line(s, "600");
  });
  const std::vector<std::string> kept = entries(positions());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].substr(kept[0].rfind(' ') + 1), fs::canonical(dir.path() / "f.txt").string());
  Session s;
  s.state_home(state).run({"c.txt.gz"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
}

TEST_F(Positions, APlaceAskedForWinsOverTheKeptOne) {
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  Session line;
  line.state_home(state).run({"+100", "f.txt"});
  EXPECT_EQ(line.shown_line_numbers(), lines_from(77));
  Session text;
  text.state_home(state).run({"+/line 30", "f.txt"});
  EXPECT_EQ(text.shown_line_numbers()[12], 30);

  // Bookmark 0, set and saved, wins too.
  leave({"f.txt"}, [](Session& s) {
    s.press(ext(kScanHome)).press(' ').press('m').press('0').press('s').press('y');
    go_to_line(s, "700");
  });
  Session bookmarked;
  bookmarked.state_home(state).run({"f.txt"});
  EXPECT_EQ(bookmarked.shown_line_numbers(), lines_from(24));
}

TEST_F(Positions, NoRememberReadsAndWritesNoFile) {
  leave({"--no-remember", "f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  EXPECT_FALSE(fs::exists(positions()));
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  const std::string kept = read_bytes(positions());
  setenv("KEL", "--no-remember", 1);
  Session s;
  s.state_home(state).run({"f.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
  go_to_line(s, "800");
  s.press('q').resume();
  unsetenv("KEL");
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(read_bytes(positions()), kept);
}

// A file at the name that kel cannot read as its own is neither read nor
// replaced, and a link there is not followed.
TEST_F(Positions, AFileThatIsNotKelsIsLeftAsItWas) {
  const std::string real = fs::canonical(dir.path() / "f.txt").string();
  const std::vector<std::string> damaged = {
      "kel positions 2\n",
      std::string(kHeader) + "1 2 3 4 5 6 0 0 " + real,                 // no line feed at its end
      std::string(kHeader) + "1 2 3 4 5 6 7 0 " + real + "\n",          // wrapped is 0 or 1
      std::string(kHeader) + "1 2 x 4 5 6 0 0 " + real + "\n",
      std::string(kHeader) + "1 2 3 0 0 0 0 0 " + real + "\n",          // no line 0
      std::string(kHeader) + "1 2 3 4 5 0 0 0 relative/path\n",
      std::string(kHeader) + "1 2 3 4 5 0 0 0 /a\\qb\n",                 // an unknown escape
      std::string("\x00\x01\x02", 3),
  };
  for (const std::string& bytes : damaged) {
    write_bytes(positions(), bytes);
    Session s;
    s.state_home(state).run({"f.txt"});
    EXPECT_EQ(s.shown_line_numbers(), lines_from(1));
    go_to_line(s, "500");
    s.press('q').resume();
    EXPECT_TRUE(s.ended());
    EXPECT_EQ(read_bytes(positions()), bytes);
  }

  fs::remove(positions());
  write_bytes(dir.path() / "target", "kept\n");
  fs::create_symlink(dir.path() / "target", positions());
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  EXPECT_TRUE(fs::is_symlink(positions()));
  EXPECT_EQ(read_bytes(dir.path() / "target"), "kept\n");
}

TEST_F(Positions, TheThousandFilesLeftLastAreKept) {
  std::string bytes = kHeader;
  for (int i = 0; i < 1000; ++i) bytes += "1 " + std::to_string(i) + " 9 2 4 0 0 0 /nowhere/f" + std::to_string(i) + "\n";
  write_bytes(positions(), bytes);
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  const std::vector<std::string> kept = entries(positions());
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front(), "1 1 9 2 4 0 0 0 /nowhere/f1");  // the oldest went
  EXPECT_NE(kept.back().find(" 477 "), std::string::npos) << kept.back();
  EXPECT_EQ(kept.back().substr(kept.back().rfind(' ') + 1), fs::canonical(dir.path() / "f.txt").string());
}

// A path that holds a line feed or a backslash is written escaped and read back.
TEST_F(Positions, AnOddNameIsKeptEscaped) {
  dir.write("a\nb\\c.txt", kel_test::numbered_lines(1000, "\r\n"));
  leave({"a\nb\\c.txt"}, [](Session& s) { go_to_line(s, "500"); });
  ASSERT_EQ(entries(positions()).size(), 1u);
  EXPECT_NE(entries(positions())[0].find("a\\x0ab\\\\c.txt"), std::string::npos) << entries(positions())[0];
  Session s;
  s.state_home(state).run({"a\nb\\c.txt"});
  EXPECT_EQ(s.shown_line_numbers(), lines_from(477));
}

// The note takes the help hint's place, and goes where there is no room for notes.
TEST_F(Positions, TheNoteFitsTheStatusLine) {
  leave({"f.txt"}, [](Session& s) { go_to_line(s, "500"); });
  for (int columns : {72, 36}) {
    Session s;
    s.device().columns = columns;
    s.state_home(state).run({"f.txt"});
    const std::string status = s.row(25);
    EXPECT_EQ(status.size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(s.shown_line_numbers(), lines_from(477)) << columns;
    if (columns == 72) {
      EXPECT_EQ(status.find("? = help"), std::string::npos) << status;
      EXPECT_EQ(status.substr(status.find("back at")), "back at line 500     ") << status;
    } else {
      EXPECT_EQ(status.find("back at"), std::string::npos) << status;
    }
  }
}

}  // namespace
