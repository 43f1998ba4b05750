// The search of a block for a text of bytes, '?' standing for any one byte
// and A..Z folded unless case counts. Candidates are found by searching for
// one or two fixed bytes of the pattern (the rarest in ordinary text); when
// they come too thick the rest of the block goes to the bit-parallel search.
#include <algorithm>
#include <cstring>

#include "pager/bytescan.h"
#include "pager/match_kernels.h"

namespace {

constexpr char kAnyByte = '?';

inline std::uint8_t fold(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<std::uint8_t>(byte - 'A' + 'a') : byte;
}

// Gives how many bytes at `text` agree with `pattern` before the first that
// does not: `length` when the pattern matches there.
std::size_t agreeing_bytes(const std::uint8_t* text, const char* pattern, std::size_t length,
                           int case_sensitive) {
  for (std::size_t k = 0; k < length; ++k) {
    std::uint8_t want = static_cast<std::uint8_t>(pattern[k]);
    if (want == kAnyByte) continue;
    std::uint8_t have = case_sensitive ? text[k] : fold(text[k]);
    if (have != want) return k;
  }
  return length;
}

// How common a byte is in text, higher for more common: candidates are looked
// for by the pattern's rarest bytes. Capitals are much rarer than small
// letters, so in a case-sensitive search they rank below them; digits and the
// punctuation of code and logs are common.
int commonness(std::uint8_t byte, int case_sensitive) {
  static constexpr char kByFrequency[] = "etaoinsrhldcumfpgwybvkxjqz";
  constexpr int kCapitalShare = 4;  // a capital is this many times rarer
  if (byte == ' ') return 300;
  if (const char* at = std::strchr(kByFrequency, fold(byte)); at && byte) {
    const int rank = 250 - static_cast<int>(at - kByFrequency) * 5;
    return case_sensitive && byte < 'a' ? rank / kCapitalShare : rank;
  }
  if (byte >= '0' && byte <= '9') return 160;
  if (byte && std::strchr("\t-.,;:=_/()[]{}\"'", byte)) return 140;
  if (byte >= 0x20 && byte < 0x7F) return 60;
  return 20;  // control bytes and bytes of other alphabets
}

// Where candidates are looked for: one or two fixed bytes of the pattern.
struct Anchors {
  std::size_t count = 0;      // fixed bytes used, 0..2
  std::size_t first = 0, second = 0;  // their positions, first < second
};

Anchors choose_anchors(const char* pattern, std::size_t length, int case_sensitive) {
  Anchors anchors;
  std::size_t best = length, next = length;
  for (std::size_t k = 0; k < length; ++k) {
    if (pattern[k] == kAnyByte) continue;
    auto rank_of = [&](std::size_t at) { return commonness(static_cast<std::uint8_t>(pattern[at]), case_sensitive); };
    int rank = rank_of(k);
    if (best == length || rank < rank_of(best)) {
      next = best;
      best = k;
    } else if (next == length || rank < rank_of(next)) {
      next = k;
    }
  }
  if (best == length) return anchors;
  anchors.count = next == length ? 1 : 2;
  anchors.first = anchors.count == 2 ? std::min(best, next) : best;
  anchors.second = anchors.count == 2 ? std::max(best, next) : best;
  return anchors;
}

// The two byte values that match pattern byte `want`.
void both_cases(char want, int case_sensitive, std::uint8_t* lower, std::uint8_t* upper) {
  *lower = *upper = static_cast<std::uint8_t>(want);
  if (!case_sensitive && *lower >= 'a' && *lower <= 'z') *upper = static_cast<std::uint8_t>(*lower - 'a' + 'A');
}

}  // namespace

std::size_t first_match(const std::uint8_t* block, std::size_t n, const char* pattern,
                        std::size_t length, int case_sensitive) {
  if (n < length) return n;
  const std::size_t last_start = n - length;
  const Anchors anchors = choose_anchors(pattern, length, case_sensitive);
  if (anchors.count == 0) return 0;  // only wildcards: any start
  std::uint8_t a1, a2, b1, b2;
  both_cases(pattern[anchors.first], case_sensitive, &a1, &a2);
  both_cases(pattern[anchors.second], case_sensitive, &b1, &b2);
  const std::size_t distance = anchors.second - anchors.first;
  // The bytes compared at candidates so far, each counted as kCandidateCost
  // more for finding it: when candidates come so thick that this outgrows
  // the bytes passed, the rest of the block goes to the bit-parallel search,
  // whose time does not depend on how often the pattern nearly matches.
  constexpr std::size_t kCandidateCost = 8, kAllowance = 4096;
  std::size_t work = 0;
  for (std::size_t start = 0; start <= last_start;) {
    std::size_t span = last_start - start + 1;
    const std::uint8_t* base = block + start + anchors.first;
    std::size_t hit = anchors.count == 2 ? find_pair(base, span, a1, a2, distance, b1, b2)
                                         : find_either(base, span, a1, a2);
    if (hit == span) return n;
    start += hit;
    const std::size_t agreed = agreeing_bytes(block + start, pattern, length, case_sensitive);
    if (agreed == length) return start;
    ++start;
    work += agreed + kCandidateCost;
    if (work > start + kAllowance) {
      const std::size_t at = find_bit_parallel(block + start, n - start, pattern, length, case_sensitive);
      return at == n - start ? n : start + at;
    }
  }
  return n;
}
