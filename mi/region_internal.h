// Procedures shared by the region files but not by the rest of the server:
// the band engine with its band procedures, and the bounds recomputation.
#pragma once
#include "region.h"

// Appends the boxes that combine band [a, aEnd) with band [b, bEnd) over the
// rows ytop..ybot to dest.
using RegionBandProc = void (*)(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                                const RegionBox *bEnd, int ytop, int ybot, bool *overlap);

void miRegionIntersectBand(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                           const RegionBox *bEnd, int ytop, int ybot, bool *overlap);
void miRegionUniteBand(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                       const RegionBox *bEnd, int ytop, int ybot, bool *overlap);
void miRegionSubtractBand(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                          const RegionBox *bEnd, int ytop, int ybot, bool *overlap);

// Both inputs banded and not empty; dest may be either of them.  Leaves
// dest's extents to the caller except when the result is a single box.
void miRegionBandCombine(BoxRegion *dest, const BoxRegion *r1, const BoxRegion *r2, RegionBandProc bandProc,
                         bool keepOnly1, bool keepOnly2, bool *overlap);

// Merges the band starting at `current` into the one starting at `previous`
// when they touch and have the same boxes; returns the new previous band.
int miRegionCoalesce(BoxRegion *region, int previous, int current);

// Whether two boxes share any pixel; whether box a covers all of box b.
inline bool BoxesOverlap(const RegionBox &a, const RegionBox &b) {
  return a.x2 > b.x1 && a.x1 < b.x2 && a.y2 > b.y1 && a.y1 < b.y2;
}
inline bool BoxContains(const RegionBox &a, const RegionBox &b) {
  return a.x1 <= b.x1 && a.x2 >= b.x2 && a.y1 <= b.y1 && a.y2 >= b.y2;
}

void miRegionRecomputeBounds(BoxRegion *region);
// Replaces the region's unsorted list of boxes with pixels by its banded
// list, exact extents and all (a list even for one box), and sets *overlap
// when two boxes share a pixel.
void miRegionSweepBoxes(BoxRegion *region, bool *overlap);
// Frees the region's own list (not the shared empty one).
void miRegionReleaseList(BoxRegion *region);
// Empties the region, its extents collapsed to their top-left corner.
void miRegionMakeEmpty(BoxRegion *region);
