// Byte scans with AVX2 where the processor has it (32 bytes a step, chosen
// when the program runs), else SSE2 (part of every x86-64 machine, 16 bytes a
// step), and a plain loop on other machines. Each step compares a run of bytes
// at once and works on the resulting bit mask.
#include "pager/bytescan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KEL_HAVE_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KEL_HAVE_AVX2 1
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

#if KEL_HAVE_AVX2
constexpr std::size_t kWideStep = 32;  // bytes compared at once with AVX2
constexpr std::size_t kLaneLimit = 255;  // steps before a byte lane could overflow

// Whether the processor has AVX2 and the system keeps its registers, asked
// at the first scan (the CPUID instruction is slow in a virtual machine, and
// the C runtime's own feature table would ask for every feature at start-up).
bool ask_avx2() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
  if ((c & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned kSseAndAvxState = 0x6;
  if ((low & kSseAndAvxState) != kSseAndAvxState) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kAvx2 = 1u << 5;
  return (b & kAvx2) != 0;
}

bool have_avx2() {
  static const bool have = ask_avx2();
  return have;
}

// Bit i set where data[i] is a or b.
__attribute__((target("avx2"))) inline unsigned wide_mask(const std::uint8_t* data, __m256i a, __m256i b) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, a), _mm256_cmpeq_epi8(bytes, b))));
}

// Counts the line feeds of the whole 32-byte steps of data[0..n); *done
// receives how many bytes that covered.
__attribute__((target("avx2"))) std::int64_t count_wide(const std::uint8_t* data, std::size_t n,
                                                        std::size_t* done) {
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLineFeed)), zero = _mm256_setzero_si256();
  std::int64_t count = 0;
  std::size_t i = 0;
  while (i + kWideStep <= n) {
    std::size_t steps = (n - i) / kWideStep;
    if (steps > kLaneLimit) steps = kLaneLimit;
    // Two sets of lanes, so that consecutive steps do not wait on each other.
    __m256i even = zero, odd = zero;
    std::size_t s = 0;
    for (; s + 2 <= steps; s += 2, i += 2 * kWideStep) {
      __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + kWideStep));
      even = _mm256_sub_epi8(even, _mm256_cmpeq_epi8(first, lf));
      odd = _mm256_sub_epi8(odd, _mm256_cmpeq_epi8(second, lf));
    }
    if (s < steps) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      even = _mm256_sub_epi8(even, _mm256_cmpeq_epi8(bytes, lf));
      i += kWideStep;
    }
    __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(even, zero), _mm256_sad_epu8(odd, zero));
    __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    count += _mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half));
  }
  *done = i;
  return count;
}

// The first i below n where data[i] is a1 or a2 and data[i + distance] is b1
// or b2, looked for in whole 32-byte steps; *done receives the bytes covered
// when there is none. Both bytes are compared at every step and only their
// common bits are tested, so that frequent first bytes cost no branches.
__attribute__((target("avx2"))) std::size_t pair_wide(const std::uint8_t* data, std::size_t n,
                                                      std::uint8_t a1, std::uint8_t a2, std::size_t distance,
                                                      std::uint8_t b1, std::uint8_t b2, std::size_t* done) {
  const __m256i va1 = _mm256_set1_epi8(static_cast<char>(a1)), va2 = _mm256_set1_epi8(static_cast<char>(a2));
  const __m256i vb1 = _mm256_set1_epi8(static_cast<char>(b1)), vb2 = _mm256_set1_epi8(static_cast<char>(b2));
  auto both = [&](std::size_t at) __attribute__((target("avx2"))) {
    return wide_mask(data + at, va1, va2) & wide_mask(data + at + distance, vb1, vb2);
  };
  std::size_t i = 0;
  // Two steps at a time while neither has a candidate.
  for (; i + 2 * kWideStep <= n; i += 2 * kWideStep) {
    unsigned first = both(i), second = both(i + kWideStep);
    if (first | second) {
      if (first) return i + static_cast<std::size_t>(__builtin_ctz(first));
      return i + kWideStep + static_cast<std::size_t>(__builtin_ctz(second));
    }
  }
  for (; i + kWideStep <= n; i += kWideStep)
    if (unsigned hit = both(i)) return i + static_cast<std::size_t>(__builtin_ctz(hit));
  *done = i;
  return n;
}
#endif

}  // namespace

std::int64_t count_line_feeds(const std::uint8_t* data, std::size_t n) {
  std::int64_t count = 0;
  std::size_t i = 0;
#if KEL_HAVE_AVX2
  if (have_avx2()) count = count_wide(data, n, &i);
#endif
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
#if KEL_HAVE_AVX2
  if (have_avx2()) {
    // The pair search with itself as the second byte finds the first a or b.
    std::size_t at = pair_wide(data, n, a, b, 0, a, b, &i);
    if (at < n) return at;
  }
#endif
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
#if KEL_HAVE_AVX2
  if (have_avx2()) {
    std::size_t at = pair_wide(data, n, a1, a2, distance, b1, b2, &i);
    if (at < n) return at;
  }
#endif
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
