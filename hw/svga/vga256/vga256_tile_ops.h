// How a tiled fill combines one tile word with the destination word: copied
// straight, or merged under the GC's raster op and plane mask; both with a
// masked form for the partial words at a run's edges.
#pragma once
#include <cstdint>

#include "cfb.h"

namespace vga256 {

struct CopyTile {
  uint32_t Whole(uint32_t, uint32_t t) const { return t; }
  uint32_t Masked(uint32_t d, uint32_t t, uint32_t m) const { return (d & ~m) | (t & m); }
};

struct MergeTile {
  cfbMergeRop rop;
  uint32_t Whole(uint32_t d, uint32_t t) const { return rop.Merge(t, d); }
  uint32_t Masked(uint32_t d, uint32_t t, uint32_t m) const { return rop.MergeMasked(t, d, m); }
};

// Tile word t into the word at p under mask m (all ones: the whole word).
template <class Op>
inline void PutTileWord(uint32_t *p, uint32_t t, uint32_t m, const Op &op) {
  *p = m == ~0u ? op.Whole(*p, t) : op.Masked(*p, t, m);
}

}  // namespace vga256
