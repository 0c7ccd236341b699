// Any of the sixteen raster ops applied to whole words of source and
// destination bits: d' = (d AND ((s AND a1) XOR x1)) XOR ((s AND a2) XOR x2),
// and under a mask m only the bits of m change.
#pragma once
#include <cstdint>

namespace monofb {

struct MergeTerms {
  uint32_t a1, x1, a2, x2;
};

// An op's bit 0 is its result for source 1 over destination 1, bit 1 for
// source 1 over 0, bit 2 for source 0 over 1, bit 3 for source 0 over 0.
// With the source fixed the op is d' = (d AND A) XOR X, where X is the
// result over destination 0 and A the difference the destination makes;
// A and X are linear in s, which gives the four terms.
constexpr MergeTerms MergeTermsOf(unsigned rop) {
  uint32_t r11 = (rop & 1) ? ~0u : 0, r10 = (rop & 2) ? ~0u : 0;
  uint32_t r01 = (rop & 4) ? ~0u : 0, r00 = (rop & 8) ? ~0u : 0;
  uint32_t and0 = r00 ^ r01, and1 = r10 ^ r11;
  return MergeTerms{and0 ^ and1, and0, r00 ^ r10, r00};
}

constexpr uint32_t Merge(const MergeTerms &t, uint32_t s, uint32_t d) {
  return (d & ((s & t.a1) ^ t.x1)) ^ ((s & t.a2) ^ t.x2);
}

constexpr uint32_t MergeMasked(const MergeTerms &t, uint32_t s, uint32_t d, uint32_t m) {
  return (d & (((s & t.a1) ^ t.x1) | ~m)) ^ (((s & t.a2) ^ t.x2) & m);
}

// `count` (1 to 32) source bits from bit position `bit` of a row, in the low
// bits of the result; only words that hold wanted bits are read.
inline uint32_t FetchBits(const uint32_t *row, int64_t bit, int count) {
  const uint32_t *word = row + (bit >> 5);
  int offset = static_cast<int>(bit & 31);
  uint32_t bits = word[0] >> offset;
  if (offset != 0 && offset + count > 32) bits |= word[1] << (32 - offset);
  return bits;
}

}  // namespace monofb
