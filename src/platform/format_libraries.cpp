// Each compressed format's library, loaded by its soname when a source of
// the format is first opened, and its calls found in it by name. The build
// reads the sonames from the libraries it finds.
#include "platform/format_libraries.h"

#include <dlfcn.h>

#include <mutex>

#ifndef KEL_ZLIB_FILE
// Used only when the build defines no name of its own; the same holds for the three below.
#define KEL_ZLIB_FILE "libz.so.1"
#endif
#ifndef KEL_BZIP2_FILE
#define KEL_BZIP2_FILE "libbz2.so.1.0"
#endif
#ifndef KEL_XZ_FILE
#define KEL_XZ_FILE "liblzma.so.5"
#endif
#ifndef KEL_ZSTD_FILE
#define KEL_ZSTD_FILE "libzstd.so.1"
#endif

namespace platform {
namespace {

// Guards library_files, which set_format_library_file() may rewrite while another thread is
// loading a library.
std::mutex files_mutex;
// The order must follow the Compression values from gzip on, since library_file() finds a name by
// its distance from gzip: gzip itself gives index 0.
std::string library_files[] = {KEL_ZLIB_FILE, KEL_BZIP2_FILE, KEL_XZ_FILE, KEL_ZSTD_FILE};

// Takes no lock, so the caller must hold files_mutex for as long as it uses the reference.
// Compression::none has no entry here and must be kept out.
std::string& library_file(Compression format) {
  return library_files[static_cast<int>(format) - static_cast<int>(Compression::gzip)];
}

// Gives a copy made under the lock, so the name stays whole after the lock is released.
std::string file_of(Compression format) {
  const std::lock_guard<std::mutex> lock(files_mutex);
  return library_file(format);
}

// Finds the calls of a library: each named call into its slot. False when
// the library does not load or one of the calls is not in it.
class Finder {
 public:
  // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle of
  // decompressing; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  explicit Finder(Compression format) : handle_(dlopen(file_of(format).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  template <typename Call>
  Finder& find(const char* name, Call* slot) {
    *slot = handle_ == nullptr ? nullptr : reinterpret_cast<Call>(dlsym(handle_, name));
    // One missing call keeps this false through the rest of the chain, though later slots are
    // still filled.
    found_ = found_ && *slot != nullptr;
    return *this;
  }
  bool found() const { return handle_ != nullptr && found_; }

 private:
  void* handle_;  // kept loaded for the rest of the process
  bool found_ = true;
};

}  // namespace

// The static initializer runs once, even when threads race to it, and its result is kept, failure
// included: a library that did not load is not tried again. A partly filled table is never handed
// out, as one missing call gives nullptr. The three functions below work the same way.
const ZlibCalls* zlib_calls() {
  static ZlibCalls calls;
  static const bool found = Finder(Compression::gzip)
                                .find("inflateInit2_", &calls.inflateInit2_)
                                .find("inflate", &calls.inflate)
                                .find("inflateEnd", &calls.inflateEnd)
                                .find("inflateReset", &calls.inflateReset)
                                .found();
  return found ? &calls : nullptr;
}

const Bzip2Calls* bzip2_calls() {
  static Bzip2Calls calls;
  static const bool found = Finder(Compression::bzip2)
                                .find("BZ2_bzDecompressInit", &calls.BZ2_bzDecompressInit)
                                .find("BZ2_bzDecompress", &calls.BZ2_bzDecompress)
                                .find("BZ2_bzDecompressEnd", &calls.BZ2_bzDecompressEnd)
                                .found();
  return found ? &calls : nullptr;
}

const XzCalls* xz_calls() {
  static XzCalls calls;
  static const bool found = Finder(Compression::xz)
                                .find("lzma_stream_decoder", &calls.lzma_stream_decoder)
                                .find("lzma_code", &calls.lzma_code)
                                .find("lzma_end", &calls.lzma_end)
                                .find("lzma_memusage", &calls.lzma_memusage)
                                .found();
  return found ? &calls : nullptr;
}

const ZstdCalls* zstd_calls() {
  static ZstdCalls calls;
  static const bool found = Finder(Compression::zstd)
                                .find("ZSTD_createDCtx", &calls.ZSTD_createDCtx)
                                .find("ZSTD_freeDCtx", &calls.ZSTD_freeDCtx)
                                .find("ZSTD_DCtx_setParameter", &calls.ZSTD_DCtx_setParameter)
                                .find("ZSTD_decompressStream", &calls.ZSTD_decompressStream)
                                .find("ZSTD_isError", &calls.ZSTD_isError)
                                .find("ZSTD_getErrorCode", &calls.ZSTD_getErrorCode)
                                .find("ZSTD_getFrameHeader", &calls.ZSTD_getFrameHeader)
                                .found();
  return found ? &calls : nullptr;
}

// Really loads the library, through the same cached tables the decoders get. *why is written only
// on failure, and Compression::none succeeds without loading anything.
bool format_library_loads(Compression format, std::string* why) {
  bool loads = false;
  switch (format) {
    case Compression::gzip: loads = zlib_calls() != nullptr; break;
    case Compression::bzip2: loads = bzip2_calls() != nullptr; break;
    case Compression::xz: loads = xz_calls() != nullptr; break;
    case Compression::zstd: loads = zstd_calls() != nullptr; break;
    case Compression::none: return true;
  }
  if (!loads && why != nullptr) *why = "needs " + file_of(format) + " to decompress";
  return loads;
}

// Matters only before the format's first load, because the calls found then are kept for good.
void set_format_library_file(Compression format, std::string file) {
  // none has no entry in library_files, so indexing with it would fall outside the table.
  if (format == Compression::none) return;
  const std::lock_guard<std::mutex> lock(files_mutex);
  library_file(format) = std::move(file);
}

}  // namespace platform
