// A copy within one window whose source is partly obscured: the visible
// source boxes come from the screen and the obscured ones from the backing
// pixmap, each box copied onto the window and into the pixmap, in an order
// that reads every box before anything is written over it.
#include <utility>

#include "allocator.h"
#include "backing_store.h"
#include "gc.h"

namespace {

struct CopyBox {
  RegionBox box;
  bool fromPixmap;
};

// The boxes of both regions in one banded order.
int MergeBoxes(BoxRegion *visible, BoxRegion *obscured, CopyBox *out) {
  const int nv = miRegionHasArea(visible) ? miRegionBoxCount(visible) : 0;
  const int no = miRegionHasArea(obscured) ? miRegionBoxCount(obscured) : 0;
  const RegionBox *v = miRegionBoxArray(visible), *o = miRegionBoxArray(obscured);
  int i = 0, j = 0, n = 0;
  while (i < nv && j < no) {
    bool takeObscured = o[j].y1 < v[i].y1 || (o[j].y1 == v[i].y1 && o[j].x1 < v[i].x1);
    out[n++] = takeObscured ? CopyBox{o[j++], true} : CopyBox{v[i++], false};
  }
  while (i < nv) out[n++] = {v[i++], false};
  while (j < no) out[n++] = {o[j++], true};
  return n;
}

// The order of the boxes for a copy by (dx, dy): bands against the
// vertical direction, boxes in a band against the horizontal one.
void OrderBoxes(const CopyBox *boxes, int n, int dx, int dy, int *order) {
  for (int i = 0; i < n; i++) order[i] = i;
  const bool reverseBands = dy > 0, reverseInBand = dy > 0 ? dx >= 0 : dx > 0;
  if (reverseBands) {
    for (int i = 0; i < n / 2; i++) std::swap(order[i], order[n - 1 - i]);
    if (reverseInBand) return;  // the whole list reversed
  }
  if (reverseBands == reverseInBand) return;
  // Reverse each run of boxes of one band (one y1).
  for (int start = 0; start < n;) {
    int end = start;
    while (end < n && boxes[order[end]].box.y1 == boxes[order[start]].box.y1) end++;
    for (int a = start, b = end - 1; a < b; a++, b--) std::swap(order[a], order[b]);
    start = end;
  }
}

// One copy; the exposures it reports go with the returned owner.
OwnedRegion CopyBetween(GCRecord *gc, DrawableHeader *from, DrawableHeader *to, int sx, int sy, int w, int h,
                        int tx, int ty, uint32_t plane) {
  return OwnedRegion(plane ? gc->ops->CopyPlane(from, to, gc, sx, sy, w, h, tx, ty, plane)
                           : gc->ops->CopyArea(from, to, gc, sx, sy, w, h, tx, ty));
}

// Copies the boxes in order, each onto the window through the GC and into
// the pixmap through the backing GC.
void CopyBoxes(WindowRecord *window, GCRecord *gc, GCRecord *backing, BackingStoreWindowRecord *bs,
               const CopyBox *boxes, const int *order, int n, int dx, int dy, uint32_t plane) {
  DrawableHeader *win = &window->drawable, *pix = &bs->backingPixmap->drawable;
  const int px = bs->pixmapX, py = bs->pixmapY;
  for (int k = 0; k < n; k++) {
    const RegionBox &b = boxes[order[k]].box;
    const int w = b.x2 - b.x1, h = b.y2 - b.y1;
    if (boxes[order[k]].fromPixmap) {
      CopyBetween(gc, pix, win, b.x1 - px, b.y1 - py, w, h, b.x1 + dx, b.y1 + dy, plane);
      CopyBetween(backing, pix, pix, b.x1 - px, b.y1 - py, w, h, b.x1 + dx - px, b.y1 + dy - py, plane);
    } else {
      CopyBetween(backing, win, pix, b.x1, b.y1, w, h, b.x1 + dx - px, b.y1 + dy - py, plane);
      CopyBetween(gc, win, win, b.x1, b.y1, w, h, b.x1 + dx, b.y1 + dy, plane);
    }
  }
}

// What neither source could supply, in destination window coordinates:
// painted on the screen and cleared in the pixmap; null when all was copied.
OwnedRegion Uncopied(WindowRecord *window, const BoxRegion *visible, const BoxRegion *obscured,
                     const RegionBox &source, int dx, int dy) {
  ScratchRegion copied;
  miRegionUnite(copied.get(), visible, obscured);
  if (miRegionTestBox(copied.get(), &source) == RegionTestIn) return nullptr;
  OwnedRegion lost = NewOwnedRegion(&source);
  miRegionSubtract(lost.get(), lost.get(), copied.get());
  const int x = window->drawable.x, y = window->drawable.y;
  miRegionShift(lost.get(), dx + x, dy + y);
  ScratchRegion shown;
  miRegionIntersect(shown.get(), lost.get(), &window->clipList);
  window->drawable.screen->PaintBackground(window, shown.get(), 0);
  miRegionShift(lost.get(), -x, -y);
  miBackingStoreClearRegion(window, lost.get());
  return lost;
}

}  // namespace

bool miBackingStoreCopyThrough(WindowRecord *window, GCRecord *gc, int srcX, int srcY, int width, int height,
                               int dstX, int dstY, uint32_t plane, BoxRegion **result) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  BackingStoreGCRecord *record = miBackingStoreGCRecordOf(gc);
  const int x = window->drawable.x, y = window->drawable.y;
  // The source rectangle, in window coordinates, computed in 32 bits.
  const RegionBox source = ClampedBox(srcX, srcY, long(srcX) + width, long(srcY) + height);
  RegionBox onScreen = ClampedBox(long(source.x1) + x, long(source.y1) + y, long(source.x2) + x, long(source.y2) + y);
  ScratchRegion visible, obscured;
  miRegionResetToBox(visible.get(), &onScreen);
  miRegionIntersect(visible.get(), visible.get(), &window->clipList);
  miRegionShift(visible.get(), -x, -y);
  miRegionResetToBox(obscured.get(), &source);
  miRegionSubtract(obscured.get(), obscured.get(), visible.get());
  miRegionIntersect(obscured.get(), obscured.get(), &bs->savedRegion);
  if (!miRegionHasArea(obscured.get())) return false;
  const long n =
      long(miRegionHasArea(visible.get()) ? miRegionBoxCount(visible.get()) : 0) + miRegionBoxCount(obscured.get());
  auto *boxes = static_cast<CopyBox *>(ServerAlloc(n * long(sizeof(CopyBox))));
  auto *order = static_cast<int *>(ServerAlloc(n * long(sizeof(int))));
  *result = nullptr;
  if (boxes && order) {
    const int dx = dstX - srcX, dy = dstY - srcY;
    const int count = MergeBoxes(visible.get(), obscured.get(), boxes);
    OrderBoxes(boxes, count, dx, dy, order);
    const unsigned exposures = gc->graphicsExposures;
    gc->graphicsExposures = 0;
    CopyBoxes(window, gc, record->backingGC, bs, boxes, order, count, dx, dy, plane);
    gc->graphicsExposures = exposures;
    OwnedRegion lost = Uncopied(window, visible.get(), obscured.get(), source, dx, dy);
    if (exposures) *result = lost.release();
  }
  ServerFree(boxes);
  ServerFree(order);
  return true;
}
