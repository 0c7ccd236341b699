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

}  // namespace vga256
