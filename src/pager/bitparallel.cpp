// Find's search for the cases its candidate filter cannot speed up: a
// bit-parallel match of the whole pattern (Shift-Or), with '?' and case
// folding in its tables. Each byte of the text costs the same few operations
// whatever the pattern and the text hold, so a block is searched in time
// linear in its size however often the pattern nearly matches. The block is
// cut into four parts searched side by side, so that the processor works on
// four independent chains of operations at once.
#include <algorithm>
#include <array>
#include <cstdint>

#include "pager/match_kernels.h"

namespace {

constexpr char kAnyByte = '?';
constexpr std::size_t kWordBits = 64;
constexpr std::size_t kStreams = 4;  // parts of the block searched side by side

using Word = std::uint64_t;

// For each byte value, bit k of word k / 64 is clear when the byte matches
// pattern position k: any byte at a '?', else the byte itself, or in the
// case-insensitive variant every byte that folds to it.
template <std::size_t Words>
struct Masks {
  std::array<std::array<Word, Words>, 256> of;

  Masks(const char* pattern, std::size_t length, int case_sensitive) {
    std::array<Word, Words> none;  // every position but the '?'s refuses the byte
    none.fill(~Word{0});
    for (std::size_t k = 0; k < length; ++k)
      if (pattern[k] == kAnyByte) none[k / kWordBits] &= ~(Word{1} << (k % kWordBits));
    of.fill(none);
    for (std::size_t k = 0; k < length; ++k) {
      const std::uint8_t want = static_cast<std::uint8_t>(pattern[k]);
      if (want == kAnyByte) continue;
      const Word bit = Word{1} << (k % kWordBits);
      Word& exact = of[want][k / kWordBits];
      // Folded, a capital matches its small letter; nothing folds to a capital.
      if (case_sensitive || want < 'A' || want > 'Z') exact &= ~bit;
      if (!case_sensitive && want >= 'a' && want <= 'z') of[want - 'a' + 'A'][k / kWordBits] &= ~bit;
    }
  }
};

// The state of one search: bit k clear while the last k + 1 bytes read
// match the pattern's first k + 1.
template <std::size_t Words>
struct State {
  std::array<Word, Words> bits;
  State() { bits.fill(~Word{0}); }

  void step(const std::array<Word, Words>& mask) {
    Word carry = 0;
    for (std::size_t w = 0; w < Words; ++w) {
      const Word next_carry = bits[w] >> (kWordBits - 1);
      bits[w] = (bits[w] << 1) | carry | mask[w];
      carry = next_carry;
    }
  }
};

// One part of the block: the starts [first, end) and the bytes it reads.
struct Part {
  std::size_t first, end;  // match starts it answers for
  std::size_t next;        // the next byte to read
  std::size_t stop;        // one past the last byte it reads
};

template <std::size_t Words>
std::size_t search(const std::uint8_t* text, std::size_t n, const char* pattern, std::size_t length,
                   int case_sensitive) {
  const Masks<Words> masks(pattern, length, case_sensitive);
  const std::size_t word = (length - 1) / kWordBits;
  const Word last = Word{1} << ((length - 1) % kWordBits);
  const std::size_t starts = n - length + 1;
  const std::size_t share = (starts + kStreams - 1) / kStreams;
  std::array<Part, kStreams> parts;
  std::array<State<Words>, kStreams> states;
  for (std::size_t p = 0; p < kStreams; ++p) {
    const std::size_t first = std::min(p * share, starts), end = std::min(first + share, starts);
    parts[p] = {first, end, first, end == first ? first : end + length - 1};
  }
  // Side by side while every part has bytes left and none has matched.
  std::size_t common = parts[kStreams - 1].stop - parts[kStreams - 1].next;
  if constexpr (Words == 1) {
    // The common case kept in registers: four states, four bytes a step.
    const std::uint8_t *t0 = text + parts[0].next, *t1 = text + parts[1].next;
    const std::uint8_t *t2 = text + parts[2].next, *t3 = text + parts[3].next;
    Word d0 = ~Word{0}, d1 = d0, d2 = d0, d3 = d0;
    std::size_t i = 0;
    for (; i < common; ++i) {
      d0 = (d0 << 1) | masks.of[t0[i]][0];
      d1 = (d1 << 1) | masks.of[t1[i]][0];
      d2 = (d2 << 1) | masks.of[t2[i]][0];
      d3 = (d3 << 1) | masks.of[t3[i]][0];
      if (!(d0 & d1 & d2 & d3 & last)) {
        ++i;
        break;
      }
    }
    common = i;
    states[0].bits[0] = d0, states[1].bits[0] = d1, states[2].bits[0] = d2, states[3].bits[0] = d3;
  } else {
    // Two words a state: the low word's top bit carries into the high word.
    const std::uint8_t *t0 = text + parts[0].next, *t1 = text + parts[1].next;
    const std::uint8_t *t2 = text + parts[2].next, *t3 = text + parts[3].next;
    Word l0 = ~Word{0}, l1 = l0, l2 = l0, l3 = l0, h0 = l0, h1 = l0, h2 = l0, h3 = l0;
    auto step = [&masks](Word& low, Word& high, std::uint8_t byte) {
      const auto& mask = masks.of[byte];
      high = (high << 1) | (low >> (kWordBits - 1)) | mask[1];
      low = (low << 1) | mask[0];
    };
    std::size_t i = 0;
    for (; i < common; ++i) {
      step(l0, h0, t0[i]);
      step(l1, h1, t1[i]);
      step(l2, h2, t2[i]);
      step(l3, h3, t3[i]);
      if (!(h0 & h1 & h2 & h3 & last)) {
        ++i;
        break;
      }
    }
    common = i;
    states[0].bits = {l0, h0}, states[1].bits = {l1, h1}, states[2].bits = {l2, h2}, states[3].bits = {l3, h3};
  }
  for (Part& part : parts) part.next += common;
  // Then each part to its end in order; the first match found is the first.
  for (std::size_t p = 0; p < kStreams; ++p) {
    Part& part = parts[p];
    State<Words>& state = states[p];
    // A match may have ended at the last byte read side by side.
    if (part.next > part.first && !(state.bits[word] & last)) return part.next - length;
    for (; part.next < part.stop; ++part.next) {
      state.step(masks.of[text[part.next]]);
      if (!(state.bits[word] & last)) return part.next + 1 - length;
    }
  }
  return n;
}

}  // namespace

std::size_t find_bit_parallel(const std::uint8_t* text, std::size_t n, const char* pattern, std::size_t length,
                              int case_sensitive) {
  if (n < length) return n;
  if (length == 0) return 0;
  if (length <= kWordBits) return search<1>(text, n, pattern, length, case_sensitive);
  if (length <= 2 * kWordBits) return search<2>(text, n, pattern, length, case_sensitive);
  return n;  // longer than any pattern the prompt takes
}
