// Client images into and out of the colour frame buffer: PutImage wraps the
// client's data in a scratch pixmap header and copies it with the GC's
// CopyArea or CopyPlane; GetImage copies into the client's buffer the same way.
#include <algorithm>
#include <cstring>

#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

using namespace cfb_rows;

namespace {
constexpr int FormatXYBitmap = 0, FormatXYPixmap = 1, FormatZPixmap = 2;
constexpr int MaxCoordinate = 32767;


void SetForePlanes(GCRecord *gc, uint32_t mask, uintptr_t a, uintptr_t b = 0, uintptr_t c = 0) {
  const uintptr_t values[3] = {a, b, c};
  ApplyGCValueList(gc, mask, values, false);
}

template <int PSZ>
void PutPlanes(DrawableHeader *drawable, GCRecord *gc, int x, int y, int width, int height, int leftPad,
               uint8_t *data) {
  const uint32_t planeMask = gc->planeMask, foreground = gc->foreground, background = gc->background;
  const long planeBytes = long((width + leftPad + 31) / 32) * 4 * height;
  SetForePlanes(gc, GCForeground | GCBackground, 0xFFFFFFFFu, 0);
  for (uint32_t plane = 1u << (gc->depth - 1); plane; plane >>= 1, data += planeBytes) {
    if (!(plane & planeMask)) continue;
    SetForePlanes(gc, GCPlaneMask, plane);
    ValidateGCForDrawable(drawable, gc);
    gc->ops->PutImage(drawable, gc, 1, x, y, width, height, leftPad, FormatXYBitmap, data);
  }
  SetForePlanes(gc, GCPlaneMask | GCForeground | GCBackground, planeMask, foreground, background);
}

// A pixmap may be wider than the blit's 16-bit boxes can hold (up to 65535
// pixels), so its rows are copied straight from memory.
template <int PSZ>
void ReadPixmapRows(DrawableHeader *drawable, int x, int y, int width, int height, uint32_t planeMask, int stride,
                    uint8_t *buffer) {
  const auto *pixmap = reinterpret_cast<PixmapRecord *>(drawable);
  constexpr int Bytes = PSZ / 8;
  for (int r = 0; r < height; ++r) {
    const uint8_t *from = static_cast<const uint8_t *>(pixmap->pixels) + long(y + r) * pixmap->stride + long(x) * Bytes;
    uint8_t *to = buffer + long(r) * stride;
    for (int c = 0; c < width; ++c) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, from + c * Bytes, Bytes);
      pixel &= planeMask;
      std::memcpy(to + c * Bytes, &pixel, Bytes);
    }
  }
}

}  // namespace

template <int PSZ>
void cfbPutImage(DrawableHeader *drawable, GCRecord *gc, int depth, int x, int y, int width, int height, int leftPad,
                 int format, uint8_t *data) {
  if (width == 0 || height == 0) return;
  if (format == FormatXYPixmap) return PutPlanes<PSZ>(drawable, gc, x, y, width, height, leftPad, data);
  // The copy works in 16-bit coordinates: an image that starts far above or
  // to the left of the drawable (x = -32768, width 32800) would reach beyond
  // them in the source, so only the part that can land on the drawable is
  // wrapped, from the word holding its first pixel; the copy reaches no
  // column or row beyond 16 bits.
  const int stride = static_cast<int>(PaddedLineBytes(width + leftPad, depth));
  const int bitsPerPixel = PaddedBitsPerPixel(depth);
  const int skipX = x < 0 ? -x : 0, skipY = y < 0 ? -y : 0;
  const int shownWidth = std::min({width, drawable->width - x, MaxCoordinate - x}) - skipX;
  const int shownHeight = std::min({height, drawable->height - y, MaxCoordinate - y}) - skipY;
  if (shownWidth <= 0 || shownHeight <= 0) return;
  const int first = leftPad + skipX, perWord = 32 / bitsPerPixel, sourceX = first % perWord;
  data += long(skipY) * stride + long(first / perWord) * 4;
  PixmapRecord *header = BorrowScratchPixmapHeader(drawable->screen, sourceX + shownWidth, shownHeight, depth,
                                                   bitsPerPixel, stride, data);
  if (!header) return;
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  priv->flags &= ~cfbGCExpose;
  if (format == FormatZPixmap) {
    gc->ops->CopyArea(&header->drawable, drawable, gc, sourceX, 0, shownWidth, shownHeight, x + skipX, y + skipY);
  } else {
    gc->ops->CopyPlane(&header->drawable, drawable, gc, sourceX, 0, shownWidth, shownHeight, x + skipX, y + skipY, 1);
  }
  priv->flags |= cfbGCExpose;
  ReturnScratchPixmapHeader(header);
}

template <int PSZ>
void cfbGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                 uint32_t planeMask, uint8_t *buffer) {
  if (width == 0 || height == 0) return;
  if (drawable->bitsPerPixel == 1) return monofbGetImage(drawable, x, y, width, height, format, planeMask, buffer);
  if (format != FormatZPixmap) {
    // One plane at a time: the plane of the mask's lowest bit.
    if constexpr (PSZ != 8) {
      miGetImageGeneric(drawable, x, y, width, height, format, planeMask, buffer);
    } else {
      PixmapRecord *bitmap = BorrowScratchPixmapHeader(drawable->screen, width, height, 1, 1,
                                                       int(PaddedLineBytes(width, 1)), buffer);
      if (!bitmap) return;
      RegionBox box = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
      BoxRegion region;
      miRegionInitInPlace(&region, &box, 1);
      WirePoint point = {static_cast<int16_t>(x + drawable->x), static_cast<int16_t>(y + drawable->y)};
      std::memset(buffer, 0, size_t(PaddedLineBytes(width, 1)) * size_t(height));
      cfbGetImagePlane(drawable, &bitmap->drawable, GXcopy, &region, &point, planeMask);
      miRegionRelease(&region);
      ReturnScratchPixmapHeader(bitmap);
    }
    return;
  }
  int stride = static_cast<int>(PaddedLineBytes(width, drawable->depth));
  if (drawable->type == DrawablePixmap) return ReadPixmapRows<PSZ>(drawable, x, y, width, height, planeMask, stride, buffer);
  PixmapRecord *header = BorrowScratchPixmapHeader(drawable->screen, width, height, drawable->depth,
                                                   drawable->bitsPerPixel, stride, buffer);
  if (!header) return;
  if ((planeMask & cfbPixelWord<PSZ>::PixelMask) != cfbPixelWord<PSZ>::PixelMask)
    std::memset(buffer, 0, static_cast<size_t>(height) * stride);
  RegionBox box = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  BoxRegion region;
  miRegionInitInPlace(&region, &box, 1);
  WirePoint point = {static_cast<int16_t>(x + drawable->x), static_cast<int16_t>(y + drawable->y)};
  cfbBlitDispatch<PSZ>(drawable, &header->drawable, GXcopy, &region, &point, planeMask);
  miRegionRelease(&region);
  ReturnScratchPixmapHeader(header);
}

#define CFB_INSTANTIATE(PSZ)                                                                                  \
  template void cfbPutImage<PSZ>(DrawableHeader *, GCRecord *, int, int, int, int, int, int, int, uint8_t *); \
  template void cfbGetImage<PSZ>(DrawableHeader *, int, int, int, int, unsigned, uint32_t, uint8_t *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
