// The calls kel makes into the compressed formats' libraries (zlib, libbz2,
// liblzma, libzstd). Each library is loaded the first time a source of its
// format is opened, so that a start on plain text maps none of them; the
// system's copy is the one loaded, as it would be had it been linked.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
// The frame header's window size, read before decoding, is in the static API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <string>

#include "platform/decompress.h"

namespace platform {

struct ZlibCalls {
  decltype(&::inflateInit2_) inflateInit2_;
  decltype(&::inflate) inflate;
  decltype(&::inflateEnd) inflateEnd;
  decltype(&::inflateReset) inflateReset;
};

struct Bzip2Calls {
  decltype(&::BZ2_bzDecompressInit) BZ2_bzDecompressInit;
  decltype(&::BZ2_bzDecompress) BZ2_bzDecompress;
  decltype(&::BZ2_bzDecompressEnd) BZ2_bzDecompressEnd;
};

struct XzCalls {
  decltype(&::lzma_stream_decoder) lzma_stream_decoder;
  decltype(&::lzma_code) lzma_code;
  decltype(&::lzma_end) lzma_end;
  decltype(&::lzma_memusage) lzma_memusage;
};

struct ZstdCalls {
  decltype(&::ZSTD_createDCtx) ZSTD_createDCtx;
  decltype(&::ZSTD_freeDCtx) ZSTD_freeDCtx;
  decltype(&::ZSTD_DCtx_setParameter) ZSTD_DCtx_setParameter;
  decltype(&::ZSTD_decompressStream) ZSTD_decompressStream;
  decltype(&::ZSTD_isError) ZSTD_isError;
  decltype(&::ZSTD_getErrorCode) ZSTD_getErrorCode;
  decltype(&::ZSTD_getFrameHeader) ZSTD_getFrameHeader;
};

// The calls of each format's library, the library loaded on first use;
// none when it cannot be loaded or lacks a call. Safe from any thread.
const ZlibCalls* zlib_calls();
const Bzip2Calls* bzip2_calls();
const XzCalls* xz_calls();
const ZstdCalls* zstd_calls();

// Whether the library of `format` loads; else *why says which one does not
// ("needs libzstd.so.1 to decompress").
bool format_library_loads(Compression format, std::string* why);

// The file a format's library is loaded from (its soname): for a test of a
// library that is not there. Takes effect where that library is not loaded yet.
void set_format_library_file(Compression format, std::string file);

}  // namespace platform
