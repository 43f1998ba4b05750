// Compressed sources: gzip, bzip2, xz and zstd told by their first bytes,
// and decompressed by a thread into a spool of their own, which the viewer
// reads as it reads standard input. A decoder that would need more memory
// than kDecoderMemory is refused, and its source is shown as its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

class Spool;

enum class Compression { none, gzip, bzip2, xz, zstd };

inline constexpr std::size_t kMagicBytes = 6;  // the first bytes that tell every format apart
inline constexpr std::int64_t kDecoderMemory = std::int64_t{128} << 20;

// The format whose magic bytes start `head`.
Compression compression_of(const std::uint8_t* head, std::size_t n);
// "gzip", "bzip2", "xz" or "zstd".
const char* compression_name(Compression format);

// Whether sources are decompressed at all (--no-decompress turns it off).
void set_decompression(bool on);
bool decompression_on();

// The MiB a decoder needs for the stream that starts with `head` when that
// is more than kDecoderMemory, else 0.
std::int64_t memory_needed_mib(Compression format, const std::uint8_t* head, std::size_t n);

// What the thread reads a compressed source from: a file read at offsets,
// or a pipe read as it comes, whose first bytes have been taken already.
struct CompressedSource {
  std::unique_ptr<BinaryReader> file;  // else `pipe`
  int pipe = -1;                       // owned
  std::string head;                    // from a pipe: its first bytes, read already
};

// Decompresses `source` in `format` on the spool's thread: the decompressed
// bytes go into the spool as far as its bound lets them; damaged data ends
// it with "damaged <format> data after byte N" (N the compressed bytes that
// decoded). From a pipe, a stream refused for its memory goes into the spool
// as its bytes.
void decompress_into(Spool& spool, Compression format, CompressedSource source);

// For a file just opened: a reader of its decompressed text when it starts
// with a format's magic bytes (named `what` in a failure); else the file
// itself, with its note set when its decoder was refused. Gives none, with
// *error set, when no spool can be made.
std::unique_ptr<BinaryReader> decompressed(std::unique_ptr<BinaryReader> file, const std::string& what,
                                           std::string* error);

// Whether the file starts with a format's magic bytes (whether or not
// decompression is on).
bool is_compressed(BinaryReader& file);

}  // namespace platform
