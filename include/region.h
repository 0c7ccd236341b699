// Regions: sets of pixels on the signed 16-bit grid, held as a bounding box
// plus a list of disjoint boxes in y-x banded order.  Every clip list, border
// clip, exposed area, GC clip and window shape of the server is one of these.
#pragma once
#include <cstdint>
#include <memory>

#include "x_protocol.h"

// A box covers x1 <= x < x2 and y1 <= y < y2; it is empty when x1 >= x2 or
// y1 >= y2.
struct RegionBox {
  int16_t x1, y1, x2, y2;
};

// One allocation: the header, then `capacity` box places of which `count`
// are in use.
struct RegionBoxList {
  int32_t capacity;
  int32_t count;
};

inline RegionBox *RegionListBoxes(RegionBoxList *list) { return reinterpret_cast<RegionBox *>(list + 1); }
inline const RegionBox *RegionListBoxes(const RegionBoxList *list) {
  return reinterpret_cast<const RegionBox *>(list + 1);
}

// `boxes` null: exactly `extents` (the single-box state).  A list with count
// 0: empty, extents collapsed to their top-left corner.  An own list with
// count >= 1: banded, or unsorted while extents.x1 >= extents.x2.
struct BoxRegion {
  RegionBox extents;
  RegionBoxList *boxes;
};

// A span start; spans come as an array of these with a parallel array of
// 32-bit widths.
using ScreenPoint = WirePoint;

// Results of miRegionTestBox.
enum : int { RegionTestOut = 0, RegionTestIn = 1, RegionTestPart = 2 };

// Orderings of a rectangle list (the GC clip kinds of a rectangle client clip).
enum : int {
  RectanglesUnsorted = 6,
  RectanglesYSorted = 10,
  RectanglesYXSorted = 14,
  RectanglesYXBanded = 18,
};

// Region coordinates stay within this range (not -32768).
constexpr int RegionCoordinateMin = -32767;
constexpr int RegionCoordinateMax = 32767;

// A box computed in wide arithmetic, clamped to the region coordinate range
// so that boxes near the 16-bit limits never wrap to the far side.
RegionBox ClampedBox(long x1, long y1, long x2, long y2);

// Shared by every empty region; never written, never freed.
extern RegionBoxList miRegionEmptyList;
extern const RegionBox miRegionEmptyBox;

// The signatures are those of the region slots of ScreenRecord.
BoxRegion *miRegionNew(const RegionBox *box, int size);
void miRegionInitInPlace(BoxRegion *region, const RegionBox *box, int size);
bool miRegionAssign(BoxRegion *dst, const BoxRegion *src);
void miRegionFree(BoxRegion *region);
void miRegionRelease(BoxRegion *region);
bool miRegionIntersect(BoxRegion *dst, const BoxRegion *r1, const BoxRegion *r2);
bool miRegionUnite(BoxRegion *dst, const BoxRegion *r1, const BoxRegion *r2);
bool miRegionSubtract(BoxRegion *dst, const BoxRegion *minuend, const BoxRegion *subtrahend);
// The part of `box` outside `region`.
bool miRegionComplement(BoxRegion *dst, const BoxRegion *region, const RegionBox *box);
void miRegionResetToBox(BoxRegion *region, const RegionBox *box);
// Translates; whatever would leave the coordinate range is clipped away.
void miRegionShift(BoxRegion *region, int32_t dx, int32_t dy);
int miRegionTestBox(const BoxRegion *region, const RegionBox *box);
bool miRegionHasPoint(const BoxRegion *region, int x, int y, RegionBox *found);
bool miRegionHasArea(const BoxRegion *region);
void miRegionClear(BoxRegion *region);
RegionBox *miRegionBounds(BoxRegion *region);
bool miRegionAppendUnsorted(BoxRegion *dst, const BoxRegion *src);
bool miRegionNormalize(BoxRegion *region, bool *overlap);
BoxRegion *miRegionFromRectangles(int count, WireRectangle *rectangles, int ordering);
// Clips spans to the region; the out arrays hold count x miRegionWidestBand
// entries.  Unsorted spans are first sorted by y in the caller's arrays.
int miRegionClipSpans(const BoxRegion *region, ScreenPoint *points, int32_t *widths, int count, ScreenPoint *pointsOut,
                      int32_t *widthsOut, bool sorted);
int miRegionWidestBand(const BoxRegion *region);
bool miRegionReserve(BoxRegion *region, int n);

// Number of boxes (1 for the single-box state) and the first of them.
inline int miRegionBoxCount(const BoxRegion *region) { return region->boxes ? region->boxes->count : 1; }
inline bool miRegionIsEmpty(const BoxRegion *region) { return region->boxes && region->boxes->count == 0; }
inline const RegionBox *miRegionBoxArray(const BoxRegion *region) {
  return region->boxes ? RegionListBoxes(region->boxes) : &region->extents;
}

// The boxes of a region moved by (dx, dy) as a heap array of rectangles
// (at least one place, count set to the number of boxes), computed in 32
// bits and clamped to the coordinate range; null when memory ran out.
WireRectangle *miRegionRectangles(const BoxRegion *region, int dx, int dy, int *count);

// A heap region (from miRegionNew) with one owner, freed when the owner goes.
struct RegionDeleter {
  void operator()(BoxRegion *region) const { miRegionFree(region); }
};
using OwnedRegion = std::unique_ptr<BoxRegion, RegionDeleter>;
// A new heap region of `size` places holding `box` (empty for none).
inline OwnedRegion NewOwnedRegion(const RegionBox *box = nullptr, int size = 1) {
  return OwnedRegion(miRegionNew(box, size));
}

// A region with in-place storage that releases its box list when it goes.
struct ScratchRegion {
  BoxRegion region;
  ScratchRegion() { miRegionInitInPlace(&region, nullptr, 1); }
  ~ScratchRegion() { miRegionRelease(&region); }
  ScratchRegion(const ScratchRegion &) = delete;
  ScratchRegion &operator=(const ScratchRegion &) = delete;
  BoxRegion *get() { return &region; }
};

// One region a level of a walk down the window tree, grown as the walk goes
// deeper, so that walks as deep as windows nest need no recursion.
class RegionLevels {
 public:
  RegionLevels() = default;
  ~RegionLevels();
  RegionLevels(const RegionLevels &) = delete;
  RegionLevels &operator=(const RegionLevels &) = delete;
  // The region of a level, empty when the level is first reached; null
  // when memory ran out.  Reaching a new level may move the others.
  BoxRegion *At(int level);

 private:
  BoxRegion *regions_ = nullptr;
  int used_ = 0, capacity_ = 0;
};
