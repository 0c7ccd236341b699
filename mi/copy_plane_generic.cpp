// CopyPlane for any frame buffer: one bit plane of the readable part of the
// source is read into a bitmap through the screen's GetSpans, and the bitmap
// is drawn as an opaque stipple through the GC, foreground where a bit is
// set and background where it is clear, only where the source could be read.
#include <algorithm>
#include <bit>
#include <cstring>

#include "allocator.h"
#include "drawable.h"
#include "exposures.h"
#include "gc.h"
#include "mi_drawing.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

namespace {

long BitmapRowBytes(long width) { return (width + 31) / 32 * 4; }

int16_t ClampToRange(long v) {
  return int16_t(std::clamp<long>(v, RegionCoordinateMin, RegionCoordinateMax));
}

// Pixel `column` of a row read by GetSpans at `bitsPerPixel` (8, 16 or 32):
// little-endian words, pixel 0 in the low bits.
uint32_t PixelOf(const uint8_t *row, long column, int bitsPerPixel) {
  const int bytes = bitsPerPixel / 8;
  uint32_t pixel = 0;
  std::memcpy(&pixel, row + column * bytes, size_t(bytes));
  return pixel;
}

// The changes the opaque stipple makes to the client's GC, and their undoing.
struct SavedFill {
  uint32_t foreground, background;
  unsigned fillStyle;
  PixmapRecord *stipple;
  WirePoint origin;
};

void Apply(GCRecord *gc, uint32_t mask, std::initializer_list<uintptr_t> values) {
  ApplyGCValueList(gc, mask, values.begin(), true);
}

}  // namespace

uint8_t *miGetPlaneBitmap(DrawableHeader *drawable, int plane, int x, int y, int width, int height,
                          uint8_t *buffer) {
  const long rowBytes = BitmapRowBytes(width);
  uint8_t *bitmap = buffer ? buffer : static_cast<uint8_t *>(ServerAlloc(rowBytes * height));
  if (!bitmap) return nullptr;
  std::memset(bitmap, 0, size_t(rowBytes) * size_t(height));
  GetSpansProc getSpans = drawable->screen->GetSpans;
  const int bitsPerPixel = drawable->bitsPerPixel;
  // One row at a time: a bitmap row is what GetSpans gives at one bit per
  // pixel; deeper rows are read into a row buffer and their plane picked out.
  uint8_t *row = bitsPerPixel == 1 ? nullptr : static_cast<uint8_t *>(ServerAlloc(long(width) * 4 + 4));
  if (bitsPerPixel != 1 && !row) {
    if (!buffer) ServerFree(bitmap);
    return nullptr;
  }
  for (int r = 0; r < height; ++r) {
    WirePoint at = {ClampToRange(long(drawable->x) + x), ClampToRange(long(drawable->y) + y + r)};
    int w = width;
    uint8_t *out = bitmap + rowBytes * r;
    if (!row) {
      getSpans(drawable, width, &at, &w, 1, out);
      continue;
    }
    getSpans(drawable, width, &at, &w, 1, row);
    auto *words = reinterpret_cast<uint32_t *>(out);
    for (int c = 0; c < width; ++c)
      words[c >> 5] |= ((PixelOf(row, c, bitsPerPixel) >> plane) & 1) << (c & 31);
  }
  ServerFree(row);
  return bitmap;
}

void miOpaqueStippleOnto(DrawableHeader *destination, GCRecord *gc, BoxRegion *sourceClip, uint8_t *bitmap,
                         int offset, int width, int height, int destinationX, int destinationY) {
  ScreenRecord *screen = destination->screen;
  const int fullWidth = offset + width;
  PixmapRecord *pixmap = screen->CreatePixmap(screen, fullWidth, height, 1);
  if (!pixmap) return;
  GCRecord *scratch = BorrowScratchGC(1, screen);
  if (!scratch) {
    screen->FreePixmap(pixmap);
    return;
  }
  Apply(scratch, GCBackground, {0});
  ValidateGCForDrawable(&pixmap->drawable, scratch);
  miDrawableClear(&pixmap->drawable, scratch);

  // Only the pixels inside the source clip take the bitmap; the rest stay 0
  // in both passes below and so keep the destination as it was.
  BoxRegion *clip = miRegionNew(nullptr, 0);
  miRegionAssign(clip, sourceClip);
  miRegionShift(clip, offset, 0);
  scratch->funcs->ReplaceClip(scratch, ClipRegion, clip, 0);
  ValidateGCForDrawable(&pixmap->drawable, scratch);
  auto *points = static_cast<ScreenPoint *>(ServerAlloc(long(height) * long(sizeof(ScreenPoint))));
  auto *widths = static_cast<int32_t *>(ServerAlloc(long(height) * long(sizeof(int32_t))));
  const bool spans = points && widths;
  if (spans) {
    for (int r = 0; r < height; ++r) {
      points[r] = {0, int16_t(r)};
      widths[r] = fullWidth;
    }
    scratch->ops->WriteSpans(&pixmap->drawable, scratch, bitmap, points, widths, height, true);
  }
  ServerFree(points);
  ServerFree(widths);
  if (!spans) {
    scratch->funcs->RemoveClip(scratch);
    ReturnScratchGC(scratch);
    screen->FreePixmap(pixmap);
    return;
  }

  SavedFill saved = {gc->foreground, gc->background, gc->fillStyle, gc->stipple, gc->patternOrigin};
  if (saved.stipple) saved.stipple->refCount += 1;
  Apply(gc, GCFillStyle | GCStipple | GCTileStipXOrigin | GCTileStipYOrigin,
        {FillStippled, reinterpret_cast<uintptr_t>(pixmap), uint16_t(destinationX - offset), uint16_t(destinationY)});
  ValidateGCForDrawable(destination, gc);
  WireRectangle area = {int16_t(destinationX), int16_t(destinationY), uint16_t(width), uint16_t(height)};
  WireRectangle again = area;
  gc->ops->PolyFillRectangle(destination, gc, 1, &area);

  // The background pass: the clipped-in bits turned over, the colours swapped.
  Apply(scratch, GCFunction, {GXinvert});
  ValidateGCForDrawable(&pixmap->drawable, scratch);
  scratch->ops->CopyArea(&pixmap->drawable, &pixmap->drawable, scratch, 0, 0, fullWidth, height, 0, 0);
  Apply(gc, GCForeground | GCBackground | GCStipple,
        {saved.background, saved.foreground, reinterpret_cast<uintptr_t>(pixmap)});
  ValidateGCForDrawable(destination, gc);
  gc->ops->PolyFillRectangle(destination, gc, 1, &again);

  Apply(gc, GCForeground | GCBackground | GCFillStyle | GCTileStipXOrigin | GCTileStipYOrigin,
        {saved.foreground, saved.background, saved.fillStyle, uint16_t(saved.origin.x), uint16_t(saved.origin.y)});
  if (saved.stipple) {
    Apply(gc, GCStipple, {reinterpret_cast<uintptr_t>(saved.stipple)});
    screen->FreePixmap(saved.stipple);
  } else {
    // A GC without any stipple (a screen with no default stipple) gets none back.
    screen->FreePixmap(gc->stipple);
    gc->stipple = nullptr;
  }
  ValidateGCForDrawable(destination, gc);
  scratch->funcs->RemoveClip(scratch);
  ReturnScratchGC(scratch);
  screen->FreePixmap(pixmap);
}

BoxRegion *miCopyPlaneGeneric(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                              int sourceY, int width, int height, int destinationX, int destinationY,
                              uint32_t plane) {
  // The readable part of the source rectangle, in screen coordinates, worked
  // out in 32 bits so that a rectangle near the end of the 16-bit grid is
  // neither dropped nor moved.
  const long left = long(source->x) + sourceX, top = long(source->y) + sourceY;
  RegionBox box = {ClampToRange(std::max<long>(left, source->x)), ClampToRange(std::max<long>(top, source->y)),
                   ClampToRange(std::min<long>(left + width, long(source->x) + source->width)),
                   ClampToRange(std::min<long>(top + height, long(source->y) + source->height))};
  if (box.x2 < box.x1) box.x2 = box.x1;
  if (box.y2 < box.y1) box.y2 = box.y1;
  OwnedRegion owned = NewOwnedRegion(&box);
  BoxRegion *region = owned.get();
  if (source->type != DrawablePixmap) {
    auto *window = reinterpret_cast<WindowRecord *>(source);
    if (gc->subwindowMode == IncludeInferiors) {
      OwnedRegion visible(InteriorVisibleRegion(window));
      miRegionIntersect(region, region, visible.get());
    } else {
      miRegionIntersect(region, region, &window->clipList);
    }
  }
  const RegionBox extents = *miRegionBounds(region);
  miRegionShift(region, -extents.x1, -extents.y1);
  const int w = extents.x2 - extents.x1, h = extents.y2 - extents.y1;
  const long atX = long(destinationX) + extents.x1 - source->x - sourceX;
  const long atY = long(destinationY) + extents.y1 - source->y - sourceY;
  const bool reachable = atX >= INT16_MIN && atX <= INT16_MAX && atY >= INT16_MIN && atY <= INT16_MAX;
  if (w > 0 && h > 0 && reachable) {
    uint8_t *bitmap = miGetPlaneBitmap(source, std::countr_zero(plane) & 31, extents.x1 - source->x,
                                       extents.y1 - source->y, w, h, nullptr);
    if (bitmap) {
      miOpaqueStippleOnto(destination, gc, region, bitmap, 0, w, h, int(atX), int(atY));
      ServerFree(bitmap);
    }
  }
  owned.reset();
  return miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                               destinationY, plane);
}
