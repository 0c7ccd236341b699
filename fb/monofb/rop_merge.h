// Any of the sixteen raster ops applied to whole words of source and
// destination bits through the shared RopMergeTerms, plain and under a mask
// m (only the bits of m change); and source bits fetched at any offset.
#pragma once
#include <cstdint>

#include "cfb.h"

namespace monofb {

using MergeTerms = RopTerms;

inline const MergeTerms &MergeTermsOf(unsigned rop) { return RopMergeTerms[rop & 15]; }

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
