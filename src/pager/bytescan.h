// Fast byte scans over a block of the file: counting line feeds and finding
// candidate bytes, sixteen bytes at a time where the machine allows.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes a forward scan or Find reads from the file at a time; the keyboard is
// tested between blocks. A block this size stays in the processor's cache
// while it is searched and counted.
inline constexpr std::int64_t kScanBlockBytes = 1 << 18;

// Gives the offset just after the `k`-th line feed of data[0..n) (k >= 1), or
// n when there are fewer; *found receives how many were passed (at most k).
std::size_t skip_line_feeds(const std::uint8_t* data, std::size_t n, std::int64_t k,
                            std::int64_t* found);
// Gives the number of line feeds in data[0..n).
std::int64_t count_line_feeds(const std::uint8_t* data, std::size_t n);
// Gives the first offset i of data[0..n) where data[i] is a1 or a2 and
// data[i + distance] is b1 or b2 (the caller makes sure that byte exists), or n.
std::size_t find_pair(const std::uint8_t* data, std::size_t n, std::uint8_t a1, std::uint8_t a2,
                      std::size_t distance, std::uint8_t b1, std::uint8_t b2);
// Gives the offset of the first byte in data[0..n) equal to a or b, or n.
std::size_t find_either(const std::uint8_t* data, std::size_t n, std::uint8_t a, std::uint8_t b);
