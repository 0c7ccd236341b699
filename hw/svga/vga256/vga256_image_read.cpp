// Reading pixels back out of the banked screen: GetImage in Z format
// through the blit cores, in XY format one bit plane at a time, GetSpans,
// and the copy of one bit plane of an 8-bit drawable into a bitmap.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "diagnostics.h"
#include "drawable.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_target.h"

namespace {

using namespace vga256;

constexpr unsigned FormatZPixmap = 2;

}  // namespace

// Turns one bit plane of an 8-bit drawable into bitmap pixels, box by box. The region is in bitmap
// coordinates and points[i] is the source position of the top left corner of box i, so there must
// be one point per box.
void vga256CopyPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                             const WirePoint *points, uint32_t planeMask, uint32_t bitPlane) {
  // The destination has a single plane, so only bit 0 of planeMask matters. Rejecting a zero
  // bitPlane also guarantees that the shift loop below ends.
  if (!(planeMask & 1) || bitPlane == 0 || miRegionIsEmpty(region)) return;
  const Vga256Target s = vga256TargetOf(source);
  auto *bitmap = reinterpret_cast<PixmapRecord *>(destination);
  DestInVideoMemory = s.banked;
  SourceInVideoMemory = 0;
  // Finds the lowest set bit: bitPlane 0x10 gives shift 4, and 0x30 gives 4 as well.
  int shift = 0;
  while (!((bitPlane >> shift) & 1)) ++shift;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  // One row buffer, as wide as the widest box, serves all boxes. If it cannot be allocated, the
  // bitmap is left as it was.
  long widest = 0;
  for (int i = 0; i < n; ++i) widest = std::max<long>(widest, long(boxes[i].x2) - boxes[i].x1);
  if (widest <= 0) return;
  uint8_t *row = static_cast<uint8_t *>(ServerAlloc(widest));
  if (!row) return;
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1;
    for (int y = 0; y < b.y2 - b.y1 && w > 0; ++y) {
      // The row is first gathered into ordinary memory, so the bit packing works on contiguous
      // bytes and needs no bank switching. With a box at (4, 2) and its point at (100, 50), y = 3
      // reads from column 100 of source row 53 and writes bitmap row 5 from bit 4.
      ReadRun(s.base + long(points[i].y + y) * s.stride + points[i].x, s.banked, row, size_t(w));
      uint32_t *dst = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(bitmap->pixels) +
                                                   long(b.y1 + y) * bitmap->stride);
      cfbPlaneBitsToBitmapRow(row, w, shift, dst, b.x1, rop);
    }
  }
  ServerFree(row);
}

void vga256CopyBitPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                                const WirePoint *points, uint32_t bitPlane) {
  vga256CopyPlaneToBitmap(source, destination, rop, region, points, 0xFFFFFFFFu, bitPlane);
}

void vga256GetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                    uint32_t planeMask, uint8_t *buffer) {
  if (width == 0 || height == 0) return;
  // Depth is tested before type, so 1-bit pixmaps also go to the monochrome code.
  if (drawable->depth == 1) return monofbGetImage(drawable, x, y, width, height, format, planeMask, buffer);
  // A pixmap may be wider than the blit's 16-bit boxes hold; the 8-bit frame
  // buffer reads its rows straight from memory.
  if (drawable->type == DrawablePixmap)
    return cfb8GetImage(drawable, x, y, width, height, format, planeMask, buffer);
  RegionBox box = {0, 0, int16_t(width), int16_t(height)};
  BoxRegion region;
  miRegionInitInPlace(&region, &box, 1);
  // The blit source is in screen coordinates, hence the drawable's origin is added; the
  // destination box starts at (0, 0) of the caller's buffer.
  const WirePoint point = {int16_t(drawable->x + x), int16_t(drawable->y + y)};
  if (format == FormatZPixmap) {
    const int rowBytes = static_cast<int>(PaddedLineBytes(width, drawable->depth));
    // The borrowed header makes the caller's buffer look like a pixmap, so the blit writes
    // straight into it. Each successful borrow must be paired with a return; when none is
    // available the buffer stays unwritten.
    PixmapRecord *header = BorrowScratchPixmapHeader(drawable->screen, width, height, drawable->depth,
                                                     drawable->bitsPerPixel, rowBytes, buffer);
    if (!header) return;
    // The blit leaves destination bits outside planeMask alone, so they are cleared beforehand to
    // read as zero.
    if ((planeMask & 0xFF) != 0xFF) std::memset(buffer, 0, size_t(height) * size_t(rowBytes));
    vga256BlitDispatch(drawable, &header->drawable, GXcopy, &region, &point, planeMask);
    ReturnScratchPixmapHeader(header);
  } else {
    // Bitmap rows are padded to 32 bits: width 32 takes 4 bytes, width 33 takes 8.
    const int rowBytes = ((width + 31) / 32) * 4;
    PixmapRecord *header = BorrowScratchPixmapHeader(drawable->screen, width, height, 1, 1, rowBytes, buffer);
    if (!header) return;
    // Here planeMask names the plane to extract. If several bits are set only the lowest is read,
    // and zero leaves the buffer untouched.
    vga256CopyBitPlaneToBitmap(drawable, &header->drawable, GXcopy, &region, &point, planeMask);
    ReturnScratchPixmapHeader(header);
  }
}

void vga256GetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                    uint8_t *buffer) {
  if (drawable->type == DrawablePixmap)
    return cfb8GetSpans(drawable, maxWidth, points, widths, count, buffer);
  if (drawable->depth == 1) return monofbGetSpans(drawable, maxWidth, points, widths, count, buffer);
  if (drawable->depth != 8) FatalServerError("cfbGetSpans: invalid depth\n");
  const Vga256Target t = vga256TargetOf(drawable);
  DestInVideoMemory = t.banked;
  SourceInVideoMemory = 0;
  // A single pixel needs no run: its byte is widened to 32 bits, so four bytes are stored, the
  // same padding a one-pixel span gets below.
  if (count == 1 && widths[0] == 1) {
    const uint8_t *p = Select(t.base + long(points[0].y) * t.stride + points[0].x, t.banked);
    const uint32_t pixel = *p;
    std::memcpy(buffer, &pixel, sizeof pixel);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int x = points[i].x;
    // Keeps a span from running past the end of its scan line into the next one.
    const int end = std::min(x + widths[i], t.stride);
    const int w = end - x;
    if (w <= 0) continue;
    ReadRun(t.base + long(points[i].y) * t.stride + x, t.banked, buffer, size_t(w));
    // Each span starts on a 4-byte boundary in the buffer: 5 pixels advance it by 8, 8 pixels also
    // by 8.
    buffer += ((size_t(w) + 3) >> 2) << 2;
  }
}
