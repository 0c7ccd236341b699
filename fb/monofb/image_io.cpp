// PutImage into depth-1 drawables (through the GC's own copy operations, so
// that XYBitmap images take the GC's colours) and GetImage from them.
#include <algorithm>
#include <cstring>

#include "bit_rows.h"
#include "monofb.h"
#include "privates.h"

namespace {

constexpr int ImageFormatXYBitmap = 0;
constexpr int MaxCoordinate = 32767;

}  // namespace

void monofbPutImage(DrawableHeader *destination, GCRecord *gc, int, int x, int y, int width, int height,
                    int leftPad, int format, uint8_t *bits) {
  if (!(gc->planeMask & 1) || width <= 0 || height <= 0 || leftPad < 0) return;
  // The copy works in 16-bit coordinates: an image that starts far above or
  // to the left of the drawable (x = -32768, width 32800) would reach beyond
  // them in the source, so only the part that can land on the drawable is
  // wrapped, from the word holding its first pixel.
  const int32_t stride = monofb::RowBytes(int64_t(width) + leftPad);
  const int skipX = x < 0 ? -x : 0, skipY = y < 0 ? -y : 0;
  const int shownWidth = std::min({width, destination->width - x, MaxCoordinate - x}) - skipX;
  const int shownHeight = std::min({height, destination->height - y, MaxCoordinate - y}) - skipY;
  if (shownWidth <= 0 || shownHeight <= 0) return;
  const int first = leftPad + skipX, sourceX = first % 32;
  bits += long(skipY) * stride + long(first / 32) * 4;
  PixmapRecord *image =
      BorrowScratchPixmapHeader(destination->screen, sourceX + shownWidth, shownHeight, 1, 1, stride, bits);
  if (!image) return;
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  priv->flags &= static_cast<uint8_t>(~monofbGCExposures);
  OwnedRegion unwanted;
  if (format == ImageFormatXYBitmap)
    unwanted.reset(gc->ops->CopyPlane(&image->drawable, destination, gc, sourceX, 0, shownWidth, shownHeight,
                                      x + skipX, y + skipY, 1));
  else
    unwanted.reset(
        gc->ops->CopyArea(&image->drawable, destination, gc, sourceX, 0, shownWidth, shownHeight, x + skipX, y + skipY));
  priv->flags |= monofbGCExposures;
  ReturnScratchPixmapHeader(image);
}

void monofbGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned, uint32_t planeMask,
                    uint8_t *destination) {
  if (width <= 0 || height <= 0) return;
  int32_t stride = monofb::RowBytes(width);
  if (!(planeMask & 1)) {
    std::memset(destination, 0, size_t(height) * size_t(stride));
    return;
  }
  PixmapRecord *image = BorrowScratchPixmapHeader(drawable->screen, width, height, 1, 1, stride, destination);
  if (!image) return;
  // The rectangle as far as the drawable has it; callers ask only for areas
  // inside it.
  int64_t sx = int64_t(x) + monofb::OriginX(drawable), sy = int64_t(y) + monofb::OriginY(drawable);
  PixmapRecord *source = monofb::PixmapOf(drawable);
  int64_t x1 = std::max<int64_t>(sx, 0), y1 = std::max<int64_t>(sy, 0);
  int64_t x2 = std::min<int64_t>({sx + width, source->drawable.width, RegionCoordinateMax, sx + RegionCoordinateMax});
  int64_t y2 =
      std::min<int64_t>({sy + height, source->drawable.height, RegionCoordinateMax, sy + RegionCoordinateMax});
  // The copy writes only the rectangle's own bits; the pad bits of each row
  // (and anything outside the drawable) are zero, never old buffer bytes.
  std::memset(destination, 0, size_t(height) * size_t(stride));
  if (x1 < x2 && y1 < y2) {
    RegionBox box = {static_cast<int16_t>(x1 - sx), static_cast<int16_t>(y1 - sy), static_cast<int16_t>(x2 - sx),
                     static_cast<int16_t>(y2 - sy)};
    BoxRegion region;
    miRegionInitInPlace(&region, &box, 1);
    ScreenPoint point = {static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
    monofbBlitDispatch(drawable, &image->drawable, GXcopy, &region, &point);
    miRegionRelease(&region);
  }
  ReturnScratchPixmapHeader(image);
}
