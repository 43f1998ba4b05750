// Byte scans with SSE2 (part of every x86-64 machine), and a plain loop on
// machines without it. Each step compares sixteen bytes and works on the
// resulting bit mask.
#include "pager/bytescan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KEL_HAVE_SSE2 1
#endif

namespace {

constexpr std::uint8_t kLineFeed = '\n';

#if KEL_HAVE_SSE2
constexpr std::size_t kStep = 16;  // bytes compared at once

// Bit i set where data[i] equals the byte broadcast in `needle`.
inline unsigned match_mask(const std::uint8_t* data, __m128i needle) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
}
#endif

}  // namespace

std::int64_t count_line_feeds(const std::uint8_t* data, std::size_t n) {
  std::int64_t count = 0;
  std::size_t i = 0;
#if KEL_HAVE_SSE2
  // Each byte lane counts up to 255 matches; then the lanes are summed.
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed)), zero = _mm_setzero_si128();
  while (i + kStep <= n) {
    std::size_t steps = (n - i) / kStep;
    if (steps > 255) steps = 255;
    __m128i lanes = zero;
    for (std::size_t s = 0; s < steps; ++s, i += kStep) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  for (; i < n; ++i) count += data[i] == kLineFeed;
  return count;
}

std::size_t skip_line_feeds(const std::uint8_t* data, std::size_t n, std::int64_t k,
                            std::int64_t* found) {
  constexpr std::size_t kChunk = 4096;
  std::int64_t seen = 0;
  std::size_t i = 0;
  // Whole chunks that end before the k-th line feed are only counted.
  while (i + kChunk <= n) {
    std::int64_t here = count_line_feeds(data + i, kChunk);
    if (seen + here >= k) break;
    seen += here;
    i += kChunk;
  }
  const std::uint8_t* hit;
  while ((hit = static_cast<const std::uint8_t*>(std::memchr(data + i, kLineFeed, n - i)))) {
    i = static_cast<std::size_t>(hit - data) + 1;
    if (++seen == k) break;
  }
  *found = seen;
  return seen == k ? i : n;
}

std::size_t find_either(const std::uint8_t* data, std::size_t n, std::uint8_t a, std::uint8_t b) {
  if (a == b) {
    const void* hit = std::memchr(data, a, n);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) : n;
  }
  std::size_t i = 0;
#if KEL_HAVE_SSE2
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
  for (; i + kStep <= n; i += kStep) {
    unsigned mask = match_mask(data + i, va) | match_mask(data + i, vb);
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (data[i] == a || data[i] == b) return i;
  return n;
}

std::size_t find_pair(const std::uint8_t* data, std::size_t n, std::uint8_t a1, std::uint8_t a2,
                      std::size_t distance, std::uint8_t b1, std::uint8_t b2) {
  std::size_t i = 0;
#if KEL_HAVE_SSE2
  const __m128i va1 = _mm_set1_epi8(static_cast<char>(a1)), va2 = _mm_set1_epi8(static_cast<char>(a2));
  const __m128i vb1 = _mm_set1_epi8(static_cast<char>(b1)), vb2 = _mm_set1_epi8(static_cast<char>(b2));
  for (; i + kStep <= n; i += kStep) {
    unsigned first = match_mask(data + i, va1) | match_mask(data + i, va2);
    if (!first) continue;
    unsigned second = match_mask(data + i + distance, vb1) | match_mask(data + i + distance, vb2);
    if (unsigned both = first & second) return i + static_cast<std::size_t>(__builtin_ctz(both));
  }
#endif
  for (; i < n; ++i)
    if ((data[i] == a1 || data[i] == a2) && (data[i + distance] == b1 || data[i + distance] == b2))
      return i;
  return n;
}
