// The four decoders behind one step function (each over its format's
// library, loaded when a decoder of the format is first made), and the thread's loop that
// reads a compressed source, decodes it and writes the text into its spool
// as far as the spool's bound lets it. A source may hold several streams one
// after another (as `cat a.gz b.gz` makes); they are decoded in turn.
#include "platform/decompress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/format_libraries.h"
#include "platform/spool.h"

namespace platform {
namespace {

constexpr std::size_t kInBlock = 128 * 1024;   // compressed bytes read at a time
constexpr std::size_t kOutBlock = 512 * 1024;  // decompressed bytes written at a time
constexpr std::size_t kProbeBytes = 64 * 1024; // of a named file, looked at for the decoder's memory
constexpr int kWindowLogMax = 27;              // zstd: windows up to kDecoderMemory
constexpr std::int64_t kMiB = 1 << 20;
constexpr std::size_t kKeptPrefix = 1 << 20;   // of a pipe, bytes kept in case its stream is refused

bool decompressing = true;

// One decoder: decodes what it is given, a step at a time.
class Decoder {
 public:
  enum class Step { ok, stream_end, damaged, memory };
  virtual ~Decoder() = default;
  // Decodes from in[0, in_n) into out[0, out_n); *used and *made get the
  // bytes taken and given. `last`: no input comes after these bytes.
  virtual Step run(const std::uint8_t* in, std::size_t in_n, std::size_t* used, std::uint8_t* out,
                   std::size_t out_n, std::size_t* made, bool last) = 0;
  // Makes ready for a next stream after stream_end.
  virtual void restart() = 0;
};

class GzipDecoder : public Decoder {
 public:
  explicit GzipDecoder(const ZlibCalls& calls) : calls_(calls) {
    calls_.inflateInit2_(&z_, 15 + 16, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  }
  ~GzipDecoder() override { calls_.inflateEnd(&z_); }
  Step run(const std::uint8_t* in, std::size_t in_n, std::size_t* used, std::uint8_t* out, std::size_t out_n,
           std::size_t* made, bool) override {
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = static_cast<uInt>(in_n);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(out_n);
    const int r = calls_.inflate(&z_, Z_NO_FLUSH);
    *used = in_n - z_.avail_in;
    *made = out_n - z_.avail_out;
    if (r == Z_STREAM_END) return Step::stream_end;
    if (r == Z_OK || r == Z_BUF_ERROR) return Step::ok;
    return r == Z_MEM_ERROR ? Step::memory : Step::damaged;
  }
  void restart() override { calls_.inflateReset(&z_); }

 private:
  const ZlibCalls& calls_;
  z_stream z_{};
};

class Bzip2Decoder : public Decoder {
 public:
  explicit Bzip2Decoder(const Bzip2Calls& calls) : calls_(calls) { calls_.BZ2_bzDecompressInit(&b_, 0, 0); }
  ~Bzip2Decoder() override { calls_.BZ2_bzDecompressEnd(&b_); }
  Step run(const std::uint8_t* in, std::size_t in_n, std::size_t* used, std::uint8_t* out, std::size_t out_n,
           std::size_t* made, bool) override {
    b_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
    b_.avail_in = static_cast<unsigned>(in_n);
    b_.next_out = reinterpret_cast<char*>(out);
    b_.avail_out = static_cast<unsigned>(out_n);
    const int r = calls_.BZ2_bzDecompress(&b_);
    *used = in_n - b_.avail_in;
    *made = out_n - b_.avail_out;
    if (r == BZ_STREAM_END) return Step::stream_end;
    if (r == BZ_OK) return Step::ok;
    return r == BZ_MEM_ERROR ? Step::memory : Step::damaged;
  }
  void restart() override {
    calls_.BZ2_bzDecompressEnd(&b_);
    b_ = bz_stream{};
    calls_.BZ2_bzDecompressInit(&b_, 0, 0);
  }

 private:
  const Bzip2Calls& calls_;
  bz_stream b_{};
};

class XzDecoder : public Decoder {
 public:
  explicit XzDecoder(const XzCalls& calls) : calls_(calls) {
    ready_ = calls_.lzma_stream_decoder(&s_, kDecoderMemory, 0) == LZMA_OK;
  }
  ~XzDecoder() override { calls_.lzma_end(&s_); }
  Step run(const std::uint8_t* in, std::size_t in_n, std::size_t* used, std::uint8_t* out, std::size_t out_n,
           std::size_t* made, bool last) override {
    *used = *made = 0;
    if (!ready_) return Step::memory;
    s_.next_in = in;
    s_.avail_in = in_n;
    s_.next_out = out;
    s_.avail_out = out_n;
    const lzma_ret r = calls_.lzma_code(&s_, last ? LZMA_FINISH : LZMA_RUN);
    *used = in_n - s_.avail_in;
    *made = out_n - s_.avail_out;
    if (r == LZMA_STREAM_END) return Step::stream_end;
    if (r == LZMA_OK || (r == LZMA_BUF_ERROR && !last)) return Step::ok;
    return r == LZMA_MEMLIMIT_ERROR || r == LZMA_MEM_ERROR ? Step::memory : Step::damaged;
  }
  void restart() override {
    calls_.lzma_end(&s_);
    s_ = LZMA_STREAM_INIT;
    ready_ = calls_.lzma_stream_decoder(&s_, kDecoderMemory, 0) == LZMA_OK;
  }
  std::uint64_t memory_used() { return calls_.lzma_memusage(&s_); }

 private:
  const XzCalls& calls_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class ZstdDecoder : public Decoder {
 public:
  explicit ZstdDecoder(const ZstdCalls& calls) : calls_(calls), d_(calls_.ZSTD_createDCtx()) {
    calls_.ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, kWindowLogMax);
  }
  ~ZstdDecoder() override { calls_.ZSTD_freeDCtx(d_); }
  Step run(const std::uint8_t* in, std::size_t in_n, std::size_t* used, std::uint8_t* out, std::size_t out_n,
           std::size_t* made, bool) override {
    ZSTD_inBuffer input{in, in_n, 0};
    ZSTD_outBuffer output{out, out_n, 0};
    const std::size_t r = calls_.ZSTD_decompressStream(d_, &output, &input);
    *used = input.pos;
    *made = output.pos;
    if (calls_.ZSTD_isError(r)) {
      const ZSTD_ErrorCode code = calls_.ZSTD_getErrorCode(r);
      return code == ZSTD_error_frameParameter_windowTooLarge || code == ZSTD_error_memory_allocation
                 ? Step::memory
                 : Step::damaged;
    }
    // 0: a frame is decoded and all of it given out; the next bytes may start another.
    return r == 0 ? Step::stream_end : Step::ok;
  }
  void restart() override {}

 private:
  const ZstdCalls& calls_;
  ZSTD_DCtx* d_;
};

// A decoder of `format`; none when its library does not load.
std::unique_ptr<Decoder> make_decoder(Compression format) {
  switch (format) {
    case Compression::gzip:
      if (const ZlibCalls* calls = zlib_calls()) return std::make_unique<GzipDecoder>(*calls);
      break;
    case Compression::bzip2:
      if (const Bzip2Calls* calls = bzip2_calls()) return std::make_unique<Bzip2Decoder>(*calls);
      break;
    case Compression::xz:
      if (const XzCalls* calls = xz_calls()) return std::make_unique<XzDecoder>(*calls);
      break;
    case Compression::zstd:
      if (const ZstdCalls* calls = zstd_calls()) return std::make_unique<ZstdDecoder>(*calls);
      break;
    case Compression::none: break;
  }
  return nullptr;
}

// Reads the source in order: the head taken from a pipe first, then the
// rest; gives the count read, 0 at the end, -1 on an error.
class SourceReader {
 public:
  explicit SourceReader(CompressedSource& source) : source_(source) {}
  std::int64_t read(std::uint8_t* out, std::size_t n) {
    if (source_.file) {
      const std::int64_t got = source_.file->read_at(pos_, out, static_cast<std::int64_t>(n));
      if (got > 0) pos_ += got;
      return got;
    }
    if (head_used_ < source_.head.size()) {
      const std::size_t take = std::min(n, source_.head.size() - head_used_);
      std::memcpy(out, source_.head.data() + head_used_, take);
      head_used_ += take;
      return static_cast<std::int64_t>(take);
    }
    for (;;) {
      const ssize_t got = ::read(source_.pipe, out, n);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }

 private:
  CompressedSource& source_;
  std::int64_t pos_ = 0;
  std::size_t head_used_ = 0;
};

std::string damaged(Compression format, std::int64_t at) {
  return std::string("damaged ") + compression_name(format) + " data after byte " + std::to_string(at);
}

std::string needs(std::int64_t mib) {
  return mib > 0 ? "needs " + std::to_string(mib) + " MiB to decompress"
                 : "needs more than " + std::to_string(kDecoderMemory / kMiB) + " MiB to decompress";
}

// A pipe's stream refused before any of it decoded: its bytes as they are,
// those kept first, then the rest of the pipe, into the spool.
void copy_as_bytes(Spool& spool, const std::string& kept, SourceReader& in, std::int64_t* out_pos) {
  std::vector<std::uint8_t> block(kOutBlock);
  std::size_t kept_used = 0;
  for (;;) {
    const std::int64_t room = spool.room();
    std::int64_t n;
    if (kept_used < kept.size()) {
      n = static_cast<std::int64_t>(std::min({kept.size() - kept_used, block.size(), static_cast<std::size_t>(room)}));
      std::memcpy(block.data(), kept.data() + kept_used, static_cast<std::size_t>(n));
      kept_used += static_cast<std::size_t>(n);
    } else {
      n = in.read(block.data(), std::min(block.size(), static_cast<std::size_t>(room)));
    }
    if (n <= 0) return spool.finish(false, spool.problem());
    if (!write_all_at(spool.file(), block.data(), static_cast<std::size_t>(n), *out_pos))
      return spool.finish(means_disk_full(errno), spool.problem());
    *out_pos += n;
    spool.grew(*out_pos);
  }
}

// Whether the bytes after a stream of `format` start another one of it.
bool stream_follows(Compression format, const std::uint8_t* p, std::size_t n) {
  if (format == Compression::zstd && n >= 4 && (p[0] & 0xF0) == 0x50 && p[1] == 0x2A && p[2] == 0x4D && p[3] == 0x18)
    return true;  // a skippable frame, which the decoder passes over
  return compression_of(p, n) == format;
}

}  // namespace

Compression compression_of(const std::uint8_t* h, std::size_t n) {
  if (n >= 3 && h[0] == 0x1F && h[1] == 0x8B && h[2] == 0x08) return Compression::gzip;
  if (n >= 4 && h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' && h[3] >= '1' && h[3] <= '9') return Compression::bzip2;
  if (n >= 6 && std::memcmp(h, "\xFD" "7zXZ\0", 6) == 0) return Compression::xz;
  if (n >= 4 && h[0] == 0x28 && h[1] == 0xB5 && h[2] == 0x2F && h[3] == 0xFD) return Compression::zstd;
  return Compression::none;
}

const char* compression_name(Compression format) {
  switch (format) {
    case Compression::gzip: return "gzip";
    case Compression::bzip2: return "bzip2";
    case Compression::xz: return "xz";
    case Compression::zstd: return "zstd";
    case Compression::none: break;
  }
  return "";
}

void set_decompression(bool on) { decompressing = on; }
bool decompression_on() { return decompressing; }

std::int64_t memory_needed_mib(Compression format, const std::uint8_t* head, std::size_t n) {
  if (format == Compression::zstd) {
    const ZstdCalls* zstd = zstd_calls();
    ZSTD_frameHeader frame;
    if (zstd == nullptr || zstd->ZSTD_getFrameHeader(&frame, head, n) != 0) return 0;
    if (frame.frameType != ZSTD_frame || frame.windowSize <= static_cast<unsigned long long>(kDecoderMemory)) return 0;
    return static_cast<std::int64_t>((frame.windowSize + kMiB - 1) / kMiB);
  }
  if (format != Compression::xz) return 0;
  // The decoder itself finds the dictionary's size in the first block's header.
  const XzCalls* xz = xz_calls();
  if (xz == nullptr) return 0;
  XzDecoder decoder(*xz);
  std::vector<std::uint8_t> out(kInBlock);
  std::size_t at = 0;
  for (;;) {
    std::size_t used = 0, made = 0;
    const auto step = decoder.run(head + at, n - at, &used, out.data(), out.size(), &made, false);
    at += used;
    if (step == Decoder::Step::memory) return std::max<std::int64_t>(1, static_cast<std::int64_t>((decoder.memory_used() + kMiB - 1) / kMiB));
    if (step != Decoder::Step::ok || made > 0 || used == 0) return 0;
  }
}

void decompress_into(Spool& spool, Compression format, CompressedSource source) {
  SourceReader in(source);
  std::unique_ptr<Decoder> decoder = make_decoder(format);
  std::int64_t taken = 0, out_pos = 0;  // compressed bytes decoded, decompressed bytes written
  if (decoder == nullptr) {
    // Without the format's library the source is shown as its bytes.
    std::string why;
    format_library_loads(format, &why);
    spool.say(why);
    return copy_as_bytes(spool, std::string(), in, &out_pos);
  }
  std::vector<std::uint8_t> input(kInBlock), output(kOutBlock);
  std::size_t have = 0, at = 0;  // input[at, have) is still to decode
  bool last = false, at_stream_end = false;
  const bool from_pipe = !source.file;
  std::string kept;  // from a pipe, every byte read while nothing has decoded yet
  // Reads on after input[at, have), which moves to the start; false on an error.
  const auto read_more = [&]() {
    std::memmove(input.data(), input.data() + at, have - at);
    have -= at;
    at = 0;
    const std::int64_t got = in.read(input.data() + have, input.size() - have);
    if (got < 0) return false;
    if (from_pipe && out_pos == 0 && kept.size() < kKeptPrefix)
      kept.append(reinterpret_cast<const char*>(input.data() + have), static_cast<std::size_t>(got));
    have += static_cast<std::size_t>(got);
    last = got == 0;
    return true;
  };
  for (;;) {
    if (at == have && !last && !read_more()) return spool.finish(false, damaged(format, taken));
    if (at_stream_end) {
      if (have - at < kMagicBytes && !last) {
        if (!read_more()) return spool.finish(false, damaged(format, taken));
        continue;
      }
      if (at == have) return spool.finish(false);
      if (!stream_follows(format, input.data() + at, have - at)) {
        // Zeros after the last stream are padding (as a tape or a block leaves); anything else is not the format's.
        if (std::all_of(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(have),
                        [](std::uint8_t b) { return b == 0; })) {
          at = have;
          continue;
        }
        return spool.finish(false, damaged(format, taken));
      }
      decoder->restart();
      at_stream_end = false;
    }
    const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(spool.room(), kOutBlock));
    std::size_t used = 0, made = 0;
    const Decoder::Step step = decoder->run(input.data() + at, have - at, &used, output.data(), room, &made, last);
    at += used;
    taken += static_cast<std::int64_t>(used);
    spool.source_read = taken;
    if (made > 0) {
      if (!write_all_at(spool.file(), output.data(), made, out_pos)) return spool.finish(means_disk_full(errno));
      out_pos += static_cast<std::int64_t>(made);
      spool.grew(out_pos);
      if (from_pipe && !kept.empty()) std::string().swap(kept);
    }
    switch (step) {
      case Decoder::Step::memory: {
        const auto* head = reinterpret_cast<const std::uint8_t*>(kept.data());
        const std::string why = needs(memory_needed_mib(format, head, kept.size()));
        if (from_pipe && out_pos == 0 && kept.size() < kKeptPrefix) {
          // Nothing has decoded: the stream is shown as its bytes.
          spool.say(why);
          copy_as_bytes(spool, kept, in, &out_pos);
          return;
        }
        return spool.finish(false, why);
      }
      case Decoder::Step::damaged: return spool.finish(false, damaged(format, taken));
      case Decoder::Step::stream_end: at_stream_end = true; continue;
      case Decoder::Step::ok: break;
    }
    if (used == 0 && made == 0) {
      if (last) return spool.finish(false, damaged(format, taken));  // the data ends inside a stream
      if (!read_more()) return spool.finish(false, damaged(format, taken));
    }
  }
}

bool is_compressed(BinaryReader& file) {
  std::uint8_t head[kMagicBytes];
  const std::int64_t got = file.read_at(0, head, sizeof head);
  return got > 0 && compression_of(head, static_cast<std::size_t>(got)) != Compression::none;
}

std::unique_ptr<BinaryReader> decompressed(std::unique_ptr<BinaryReader> file, const std::string& what,
                                           std::string* error) {
  if (!decompressing || !file->regular()) return file;
  // The magic bytes first: a plain file needs no more read.
  if (!is_compressed(*file)) return file;
  std::vector<std::uint8_t> head(kProbeBytes);
  const std::int64_t got = std::max<std::int64_t>(file->read_at(0, head.data(), static_cast<std::int64_t>(head.size())), 0);
  const Compression format = compression_of(head.data(), static_cast<std::size_t>(got));
  if (format == Compression::none) return file;
  std::string why;
  if (!format_library_loads(format, &why)) {
    file->set_note(why);
    return file;
  }
  if (const std::int64_t mib = memory_needed_mib(format, head.data(), static_cast<std::size_t>(got))) {
    file->set_note(needs(mib));
    return file;
  }
  Spool* spool = Spool::create(what, error);
  if (spool == nullptr) return nullptr;
  spool->source_size = file->size_now();
  auto source = std::make_shared<CompressedSource>();
  source->file = std::move(file);
  spool->start([source, format](Spool& into) { decompress_into(into, format, std::move(*source)); });
  return spool->reader();
}

}  // namespace platform
