// What the scans of lines in both directions share: the filter's remembered
// gaps (stretches of the file that show no line), the test of one line and
// the finding of a line's ends in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/state.h"
#include "pager/matcher.h"

// Whether the byte before `end` is a line feed, or `end` is the top of the file.
bool at_line_start(std::int64_t end);

// The remembered gap that starts at `start`, for the file as it is now
// (`size` bytes); null when none is.
const FilterGap* gap_at(std::int64_t start, std::int64_t size);
// The remembered gap that ends at `end`; null when none is.
const FilterGap* gap_ending_at(std::int64_t end, std::int64_t size);
// The nearest remembered gap that starts (`by_start`) or ends inside (lo, hi):
// the first start, or the last end; null when none is.
const FilterGap* gap_inside(std::int64_t lo, std::int64_t hi, bool by_start, std::int64_t size);
// Remembers [start, end), with the line feeds before each, as showing no
// line; stretches too short to be worth it are not remembered.
void remember_gap(std::int64_t start, std::int64_t start_feeds, std::int64_t end, std::int64_t end_feeds,
                  std::int64_t size);

// Whether the line [start, end) of the file holds a match of `p`, read from
// memory when it lies in block[0..n) at `block_at`, else from the file.
bool line_holds_at(std::int64_t start, std::int64_t end, const std::uint8_t* block, std::int64_t block_at,
                   std::int64_t n, const Matcher& p);

// The start of the line that holds byte `at` of data, which lies at offset
// `base`: just after the line feed before it, or `otherwise` when none is.
std::int64_t line_start_in(const std::uint8_t* data, std::size_t at, std::int64_t base, std::int64_t otherwise);
// The offset just after the line that holds data[at] (`length` when it holds the rest).
std::size_t line_end_in(const std::uint8_t* data, std::size_t length, std::size_t at);
