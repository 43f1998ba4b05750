// Compressed files and input: each format, named or on standard input, is
// viewed as its text; damaged data shows what decoded and says where it
// broke; a stream whose decoder needs too much memory, and every stream under
// --no-decompress, is shown as its bytes; bookmarks of a file still
// decompressing wait for its size; -f refuses a compressed file. The
// fixtures are made through the formats' libraries.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/state.h"
#include "platform/format_libraries.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/spool.h"
#include "session.h"

using kel_test::ext;
using kel_test::lines_from;
using kel_test::numbered_lines;
using kel_test::ScratchDir;
using kel_test::Session;
using platform::kKeyEnter;
using platform::kScanEnd;
using platform::kScanHome;

namespace {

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

std::string bzip2_of(const std::string& text) {
  unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9, 0,
                           0);
  out.resize(size);
  return out;
}

std::string xz_of(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                          text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
  out.resize(size);
  return out;
}

std::string zstd_of(const std::string& text, int level = 19) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level));
  return out;
}

struct Format {
  const char* name;       // as the messages say it
  const char* extension;
  std::string (*compress)(const std::string&);
};
const Format kFormats[] = {
    {"gzip", ".gz", gzip_of},
    {"bzip2", ".bz2", bzip2_of},
    {"xz", ".xz", xz_of},
    {"zstd", ".zst", [](const std::string& text) { return zstd_of(text); }},
};

// Lines "line 1".."line n" ended by bare line feeds.
std::string unix_lines(int n) { return numbered_lines(n, "\n"); }

// A zstd frame of one raw block holding `text`, whose header asks for a
// window of 2^window_log bytes.
std::string zstd_frame_with_window(const std::string& text, int window_log) {
  std::string frame = "\x28\xB5\x2F\xFD";
  frame += '\0';                                         // no content size, no checksum, no dictionary
  frame += static_cast<char>((window_log - 10) << 3);    // the window's exponent, mantissa 0
  const std::uint32_t block = 1 | (static_cast<std::uint32_t>(text.size()) << 3);  // the last block, raw
  for (int i = 0; i < 3; ++i) frame += static_cast<char>(block >> (8 * i));
  return frame + text;
}

// The writing end of a pipe that is the session's standard input, written
// by a thread of its own and then closed.
class Pipe {
 public:
  explicit Pipe(std::string text) {
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    writer_ = std::thread([this, text = std::move(text)] {
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fds_[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fds_[1]);
    });
  }
  ~Pipe() {
    ::close(fds_[0]);
    writer_.join();
  }
  int read_end() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

// The percentage's place on an 80-column status line.
std::string progress(Session& s) { return s.row(25).substr(51, 6); }

constexpr int kLines = 3000;

TEST(Compressed, EachFormatIsViewedAsItsTextNamedOrOnStandardInput) {
  const std::string text = unix_lines(kLines);
  enum class From { name, pipe, redirection };
  for (const Format& format : kFormats) {
    for (const From from : {From::name, From::pipe, From::redirection}) {
      const bool piped = from != From::name;
      SCOPED_TRACE(std::string(format.name) + (from == From::name   ? " named"
                                               : from == From::pipe ? " on a pipe"
                                                                    : " on standard input from the file"));
      ScratchDir dir;
      const std::string name = std::string("app.log") + format.extension;
      dir.write(name, format.compress(text));
      Session s;
      std::unique_ptr<Pipe> pipe;
      int redirected = -1;
      if (from == From::pipe) {
        pipe = std::make_unique<Pipe>(format.compress(text));
        s.device().input_fd = pipe->read_end();
      } else if (from == From::redirection) {
        redirected = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        s.device().input_fd = redirected;
      }
      s.type("/line 2500").press(kKeyEnter).run(piped ? std::vector<std::string>{} : std::vector<std::string>{name});
      const std::vector<int> found = s.shown_line_numbers();
      EXPECT_NE(std::find(found.begin(), found.end(), 2500), found.end()) << "Find shows its match";
      s.press(ext(kScanEnd)).resume();
      EXPECT_EQ(viewer.line_no, kLines);
      EXPECT_EQ(s.shown_line_numbers(), lines_from(kLines - 23));
      EXPECT_EQ(s.note(), "end of file");
      EXPECT_EQ(progress(s), "100.0%");
      EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(text.size()));
      EXPECT_EQ(s.trimmed(25).substr(0, piped ? 14 : name.size() + 2), piped ? "standard input" : "./" + name);
      // The filter works on it as on any text.
      s.press('&').type("line 29").press(kKeyEnter).press(ext(kScanHome)).resume();
      EXPECT_EQ(s.shown_line_numbers()[0], 29);
      EXPECT_EQ(s.shown_line_numbers()[1], 290);
      if (redirected >= 0) ::close(redirected);
    }
  }
}

TEST(Compressed, DamagedDataShowsWhatDecodedAndSaysWhereItBroke) {
  const std::string text = unix_lines(200000);
  for (const Format& format : kFormats) {
    const std::string whole = format.compress(text);
    struct Case {
      const char* what;
      std::string data;
      std::size_t broken_at;  // the compressed bytes that decoded
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), whole.size() / 2},
        {"bytes after the stream", whole + "not compressed", whole.size()},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.what);
      ScratchDir dir;
      dir.write("big.txt.x", c.data);
      Session s;
      s.press(ext(kScanEnd)).run({"big.txt.x"});
      if (std::string(c.what) == "cut short") {
        EXPECT_GT(viewer.line_no, 1000) << "what decoded before the cut is shown";
        EXPECT_LT(viewer.line_no, 200000);
        // The lines in order, the last one as far as it decoded.
        std::vector<int> shown = s.shown_line_numbers();
        const int last = shown.back();
        shown.back() = shown[0] + 23;
        EXPECT_EQ(shown, lines_from(shown[0]));
        EXPECT_EQ(std::to_string(shown.back()).substr(0, std::to_string(last).size()), std::to_string(last));
      } else {
        EXPECT_EQ(viewer.line_no, 200000);
      }
      s.press('j').resume();
      const std::string said = std::string("damaged ") + format.name + " data after byte " + std::to_string(c.broken_at);
      EXPECT_TRUE(s.status_row_showed(said)) << said;
    }
  }
}

// Texts whose end falls on the end of a block of the decoder's output, or
// just beyond it, are whole: nothing is said to be damaged.
TEST(Compressed, ATextEndingAtABlocksEndIsWhole) {
  for (const std::size_t size : {std::size_t{512} << 10, std::size_t{1} << 20, (std::size_t{512} << 10) + 1}) {
    std::string text = unix_lines(200000).substr(0, size);
    text.back() = '\n';
    for (const Format& format : kFormats) {
      SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(size) + " bytes");
      ScratchDir dir;
      dir.write("f.x", format.compress(text));
      Session s;
      s.press(ext(kScanEnd)).press('j').run({"f.x"});
      EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(size));
      EXPECT_FALSE(s.status_row_showed("damaged"));
      EXPECT_EQ(s.note(), "end of file");
    }
  }
}

TEST(Compressed, AFileCompressedTwiceShowsTheInnerCompressedBytes) {
  ScratchDir dir;
  const std::string inner = gzip_of(unix_lines(kLines));
  dir.write("twice.gz", zstd_of(inner));
  Session s;
  s.press(ext(kScanEnd)).run({"twice.gz"});
  EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(inner.size()));
  EXPECT_EQ(s.note(), "end of file");
}

// An xz stream of `text` whose block header says its dictionary is 1 GiB
// (the data was made with a small one, which a larger one decodes alike).
std::string xz_with_large_dictionary(const std::string& text) {
  std::string xz = xz_of(text);
  constexpr std::size_t kBlock = 12;  // the block header follows the stream header
  const std::size_t size = (static_cast<std::uint8_t>(xz[kBlock]) + 1) * 4;
  const std::size_t filter = xz.find("\x21\x01", kBlock + 2);  // LZMA2, one byte of properties
  if (filter == std::string::npos || filter + 2 >= kBlock + size - 4) return "";
  xz[filter + 2] = 36;  // 2 << (36 / 2 + 11) bytes
  const std::uint32_t crc = lzma_crc32(reinterpret_cast<const std::uint8_t*>(xz.data()) + kBlock, size - 4, 0);
  for (int i = 0; i < 4; ++i) xz[kBlock + size - 4 + i] = static_cast<char>(crc >> (8 * i));
  return xz;
}

TEST(Compressed, NoDecompressAndARefusedDecoderShowTheBytes) {
  const std::string text = unix_lines(kLines);
  const std::string huge_window = zstd_frame_with_window(unix_lines(50), 30);
  const std::string huge_dictionary = xz_with_large_dictionary(unix_lines(50));
  ASSERT_FALSE(huge_dictionary.empty());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string data;
    const char* said;  // "" for nothing
  } cases[] = {
      {"--no-decompress", {"--no-decompress", "f.gz"}, gzip_of(text), ""},
      {"a window of 1 GiB", {"f.gz"}, huge_window, "needs 1024 MiB to decompress"},
      {"a dictionary of 1 GiB", {"f.gz"}, huge_dictionary, "needs 1025 MiB to decompress"},
  };
  for (const Case& c : cases) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (piped ? " on standard input" : " named"));
      ScratchDir dir;
      dir.write("f.gz", c.data);
      std::vector<std::string> args = c.args;
      Session s;
      std::unique_ptr<Pipe> pipe;
      if (piped) {
        args.pop_back();
        pipe = std::make_unique<Pipe>(c.data);
        s.device().input_fd = pipe->read_end();
      }
      s.press(ext(kScanEnd)).press('j').run(args);
      EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(c.data.size()));
      if (*c.said != '\0') {
        EXPECT_TRUE(s.status_row_showed(c.said));
      }
    }
  }
}

// Without its format's library (one that is not on the system), a
// compressed source is shown as its bytes, named or on standard input, and
// the status line says which library it needs.
TEST(Compressed, AFormatWhoseLibraryDoesNotLoadIsShownAsItsBytes) {
  platform::set_format_library_file(platform::Compression::gzip, "libkel-absent.so.0");
  const std::string data = gzip_of(unix_lines(kLines));
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "on standard input" : "named");
    ScratchDir dir;
    dir.write("f.gz", data);
    Session s;
    std::unique_ptr<Pipe> pipe;
    std::vector<std::string> args{"f.gz"};
    if (piped) {
      args.clear();
      pipe = std::make_unique<Pipe>(data);
      s.device().input_fd = pipe->read_end();
    }
    s.press(ext(kScanEnd)).press('j').run(args);
    EXPECT_EQ(viewer.file_size, static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(s.status_row_showed("needs libkel-absent.so.0 to decompress"));
  }
}

TEST(Compressed, ConvertingRefusesACompressedFile) {
  ScratchDir dir;
  dir.write("in.txt.gz", gzip_of(unix_lines(10)));
  for (const char* option : {"--no-decompress", "--plain"}) {
    SCOPED_TRACE(option);
    Session s;
    s.type("yy").run({option, "-f", "in.txt.gz"});
    EXPECT_EQ(s.status(), 1);
    EXPECT_EQ(s.device().line_output, " sorry; \"in.txt.gz\" is a compressed file.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "kel.out"));
  }
}

// 1 GiB of line feeds in a few kB of zstd.
std::string zstd_bomb() {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  const std::string block(1 << 20, '\n');
  std::string out, chunk(ZSTD_CStreamOutSize(), '\0');
  for (int i = 0; i < 1024; ++i) {
    ZSTD_inBuffer in{block.data(), block.size(), 0};
    const ZSTD_EndDirective mode = i == 1023 ? ZSTD_e_end : ZSTD_e_continue;
    for (bool done = false; !done;) {
      ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
      const std::size_t left = ZSTD_compressStream2(c, &o, &in, mode);
      out.append(chunk.data(), o.pos);
      done = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
    }
  }
  ZSTD_freeCCtx(c);
  return out;
}

// A small file that decompresses to far more is held by the spool's bound,
// and a goto far into it reads on.
TEST(Compressed, ADecompressionBombIsHeldByTheBound) {
  ScratchDir dir;
  dir.write("bomb.zst", zstd_bomb());
  Session s;
  s.run({"bomb.zst"});
  for (int i = 0; i < 2500 && platform::input_spooled() < platform::kSpoolAhead; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GE(platform::input_spooled(), platform::kSpoolAhead);
  EXPECT_LE(platform::input_spooled(), platform::kSpoolAhead + (1 << 20));
  EXPECT_TRUE(platform::input_arriving());
  s.type("g100000000").press(kKeyEnter).resume();
  EXPECT_EQ(viewer.line_no, 100000000);
  EXPECT_LE(platform::input_spooled(), 100000000 + platform::kSpoolAhead + (1 << 20));
}

// Several compressed files and standard input, each with its own spool.
TEST(Compressed, SeveralSourcesAreViewedTogether) {
  ScratchDir dir;
  dir.write("a.gz", gzip_of(unix_lines(100)));
  dir.write("b.xz", xz_of(unix_lines(200)));
  Pipe pipe(zstd_of(unix_lines(300)));
  Session s;
  s.device().input_fd = pipe.read_end();
  s.press(ext(kScanEnd)).run({"a.gz", "-", "b.xz"});
  EXPECT_EQ(viewer.line_no, 100);
  for (const int lines : {300, 200}) {
    s.type(":n").press(ext(kScanEnd)).resume();
    EXPECT_EQ(viewer.line_no, lines);
    EXPECT_EQ(s.note(), "end of file");
  }
  s.type(":1").resume();
  EXPECT_EQ(viewer.line_no, 100);
  EXPECT_EQ(s.shown_line_numbers(), lines_from(77));
}

// A file larger than the spool reads ahead: its bookmarks are taken before
// its size is known, bookmark 0 reads on to its place, and they are saved
// under its name.
TEST(Compressed, BookmarksOfAFileStillDecompressing) {
  ScratchDir dir;
  constexpr int kBig = 9'000'000;  // about 120 MiB of text: more than the spool reads ahead
  const std::string text = unix_lines(kBig);
  dir.write("big.txt.zst", zstd_of(text, 1));
  {
    Session s;
    s.press(ext(kScanEnd)).press('m').press('0').press('q').press('y').run({"big.txt.zst"});
    EXPECT_TRUE(s.ended());
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "big.kbm"));
  Session s;
  s.press('j').run({"big.txt.zst"});
  EXPECT_EQ(viewer.line_no, kBig) << "bookmark 0, where the last run ended, read on to its place";
  EXPECT_FALSE(s.status_row_showed("bookmark file")) << "the size check holds: " << s.row(25);
  EXPECT_EQ(viewer.bookmarks_size, -1) << "the size is known by now";
}

}  // namespace
