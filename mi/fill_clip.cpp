// The clipping of PolyFillRectangle shared by the colour, 1-bit and banked
// frame buffers: rectangles to boxes inside a clip region, in 32-bit sums so
// that a rectangle near the end of the coordinate space never wraps round,
// and the box buffer (on the stack, or allocated for large requests).
#include "mi_fill_clip.h"

#include <algorithm>

#include "allocator.h"
#include "drawable.h"

namespace {

// The rectangle at (x, y), w by h, cut to `clip`; false when nothing is left.
bool CutToBox(int32_t x, int32_t y, int32_t w, int32_t h, const RegionBox &clip, RegionBox *out) {
  const int32_t x1 = std::max<int32_t>(x, clip.x1), y1 = std::max<int32_t>(y, clip.y1);
  const int32_t x2 = std::min<int32_t>(x + w, clip.x2), y2 = std::min<int32_t>(y + h, clip.y2);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  return true;
}

bool Intersect(const RegionBox &a, const RegionBox &b, RegionBox *out) {
  const RegionBox r = {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
  if (r.x1 >= r.x2 || r.y1 >= r.y2) return false;
  *out = r;
  return true;
}

}  // namespace

int miClipRectangles(const BoxRegion *clip, int32_t dx, int32_t dy, int count, const WireRectangle *rectangles,
                     RegionBox *out) {
  const int clipCount = miRegionBoxCount(clip);
  const RegionBox *clipBoxes = miRegionBoxArray(clip);
  int kept = 0;
  // A clip of one box (the common case) is its extents: a loop of its own.
  if (clipCount == 1) {
    for (int i = 0; i < count; ++i) {
      const WireRectangle &r = rectangles[i];
      kept += CutToBox(r.x + dx, r.y + dy, r.width, r.height, clip->extents, &out[kept]);
    }
    return kept;
  }
  for (int i = 0; i < count; ++i) {
    const WireRectangle &r = rectangles[i];
    RegionBox cut;
    if (!CutToBox(r.x + dx, r.y + dy, r.width, r.height, clip->extents, &cut)) continue;
    for (int k = 0; k < clipCount; ++k) kept += Intersect(cut, clipBoxes[k], &out[kept]);
  }
  return kept;
}

namespace {

// Many rectangles, or a clip of many boxes: the boxes go through a buffer
// (kept out of the one-box path, whose frame stays small).
[[gnu::noinline]] void FillThroughBuffer(DrawableHeader *drawable, GCRecord *gc, const BoxRegion *clip, int count,
                                         const WireRectangle *rectangles, miBoxFillProc fill) {
  // Formed in 64 bits: a long list against a clip of many boxes must not
  // wrap round to a small buffer that the clipping would then overrun.
  const int64_t bound = int64_t(count) * miRegionBoxCount(clip);
  if (bound > miFillMaxBoxes) return;
  RegionBox local[miFillLocalBoxes];
  RegionBox *boxes = local;
  if (bound > miFillLocalBoxes) {
    boxes = static_cast<RegionBox *>(ServerAlloc(long(bound * int64_t(sizeof(RegionBox)))));
    if (!boxes) return;
  }
  const int kept = miClipRectangles(clip, drawable->x, drawable->y, count, rectangles, boxes);
  if (kept > 0) fill(drawable, gc, kept, boxes);
  if (boxes != local) ServerFree(boxes);
}

}  // namespace

void miFillRectanglesClipped(DrawableHeader *drawable, GCRecord *gc, const BoxRegion *clip, int count,
                             const WireRectangle *rectangles, miBoxFillProc fill) {
  if (count <= 0 || miRegionIsEmpty(clip)) return;
  // One rectangle against a clip of one box (a small fill, most often).
  if (count == 1 && miRegionBoxCount(clip) == 1) {
    const WireRectangle &r = rectangles[0];
    RegionBox box;
    if (CutToBox(r.x + drawable->x, r.y + drawable->y, r.width, r.height, clip->extents, &box))
      fill(drawable, gc, 1, &box);
    return;
  }
  FillThroughBuffer(drawable, gc, clip, count, rectangles, fill);
}
