// Pixmaps of the colour frame buffer: creation with padded rows, freeing by
// reference count, duplication, and the padding and rotation that turn a
// narrow tile or stipple into one pre-rotated word per row.
#include <climits>
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "diagnostics.h"
#include "drawable.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

namespace {
// The frame buffer addresses pixmaps with 32-bit offsets.
constexpr long MaxPixmapBytes = INT32_MAX - 4096;

// Returns void so that the rotations can report and leave in one return statement, with the pixmap
// unchanged.
void RotateUnsupported(const char *who, int bitsPerPixel) { PrintError("%s: unsupported bitsPerPixel %d\n", who, bitsPerPixel); }
}  // namespace

// Returns the size of the pixel rows, 0 for an empty pixmap, or -1 for a refused size, in which
// case stride and bitsPerPixel are not written.
long cfbPixmapBytes(int width, int height, int depth, int32_t *stride, int *bitsPerPixel) {
  if (width < 0 || height < 0 || depth < 1 || depth >= PadInfoDepths) return -1;
  long rowBytes = PaddedLineBytes(width, depth);
  long bytes = rowBytes * height;
  // The row is tested by itself because a height of 0 makes the product 0 and would let a row too
  // long for the 32-bit stride through.
  if (rowBytes > MaxPixmapBytes || bytes > MaxPixmapBytes) return -1;
  *stride = static_cast<int32_t>(rowBytes);
  *bitsPerPixel = PaddedBitsPerPixel(depth);
  return bytes;
}

template <int PSZ>
PixmapRecord *cfbCreatePixmap(ScreenRecord *screen, int width, int height, int depth) {
  int32_t stride = 0;
  int bitsPerPixel = 0;
  long bytes = cfbPixmapBytes(width, height, depth, &stride, &bitsPerPixel);
  // Record and pixels share one allocation, so the limit applies to their sum.
  if (bytes < 0 || static_cast<long>(screen->pixmapRecordSize) + bytes > MaxPixmapBytes) return nullptr;
  PixmapRecord *pixmap = AllocPixmapRecord(screen, static_cast<uint32_t>(bytes));
  if (!pixmap) return nullptr;
  DrawableHeader &d = pixmap->drawable;
  d.type = DrawablePixmap;
  d.windowClass = 0;
  d.depth = static_cast<uint8_t>(depth);
  d.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  d.id = 0;
  d.x = d.y = 0;
  d.width = static_cast<uint16_t>(width);
  d.height = static_cast<uint16_t>(height);
  d.screen = screen;
  d.serialNumber = NextSerialNumber();
  pixmap->refCount = 1;
  pixmap->stride = stride;
  // The pixels begin after the screen's record size, which need not be sizeof(PixmapRecord). An
  // empty pixmap has null pixels, which cfbDuplicatePixmap tests for.
  pixmap->pixels = bytes ? reinterpret_cast<uint8_t *>(pixmap) + screen->pixmapRecordSize : nullptr;
  // Cleared, so that no earlier heap contents can be read back by a client.
  if (bytes) std::memset(pixmap->pixels, 0, static_cast<size_t>(bytes));
  return pixmap;
}

template <int PSZ>
bool cfbFreePixmap(PixmapRecord *pixmap) {
  // Freeing the record frees the pixels with it; while references remain, only the count drops.
  if (--pixmap->refCount == 0) ServerFree(pixmap);
  return true;
}

template <int PSZ>
PixmapRecord *cfbDuplicatePixmap(PixmapRecord *pixmap) {
  ScreenRecord *screen = pixmap->drawable.screen;
  PixmapRecord *copy =
      screen->CreatePixmap(screen, pixmap->drawable.width, pixmap->drawable.height, pixmap->drawable.depth);
  if (!copy) return nullptr;
  // One copy of the whole block relies on equal width and depth giving both pixmaps the same
  // stride.
  if (copy->pixels && pixmap->pixels)
    std::memcpy(copy->pixels, pixmap->pixels, static_cast<size_t>(pixmap->drawable.height) * pixmap->stride);
  return copy;
}

// Repeats each row's pixels until they fill one word. A tile 2 pixels wide at 8 bits per pixel has
// w = 16, so a row holding 0xBBAA becomes 0xBBAABBAA and the width becomes 4.
template <int PSZ>
void cfbPadTileToWord(PixmapRecord *pixmap) {
  int w = pixmap->drawable.width * pixmap->drawable.bitsPerPixel;
  // A row of 32 bits or more is left as it is, and so is one that does not divide a word evenly,
  // such as 3 pixels of 8 bits. This also keeps the shift by w below 32.
  if (w <= 0 || w >= 32 || 32 % w != 0) return;
  auto *row = static_cast<uint8_t *>(pixmap->pixels);
  uint32_t keep = (1u << w) - 1;
  for (int y = 0; y < pixmap->drawable.height; ++y, row += pixmap->stride) {
    uint32_t v;
    std::memcpy(&v, row, 4);
    // Padding bits beyond the width may hold anything and would otherwise be merged into the
    // repeats.
    v &= keep;
    uint32_t full = 0;
    for (int shift = 0; shift < 32; shift += w) full |= v << shift;
    std::memcpy(row, &full, 4);
  }
  pixmap->drawable.width = static_cast<uint16_t>(32 / pixmap->drawable.bitsPerPixel);
}

template <int PSZ>
void cfbXRotatePixmap(PixmapRecord *pixmap, int dx) {
  if (!pixmap) return;
  if (pixmap->drawable.bitsPerPixel == 1) return monofbXRotatePixmap(pixmap, dx);
  if (pixmap->drawable.bitsPerPixel != PSZ) return RotateUnsupported("cfbXRotatePixmap", pixmap->drawable.bitsPerPixel);
  int width = pixmap->drawable.width;
  if (width == 0) return;
  // The remainder of a negative dx is negative, so the width is added: dx = -1 with width 4 gives
  // r = 3.
  int r = ((dx % width) + width) % width;
  if (width != cfbPixelWord<PSZ>::PixelsPerWord) {
    PrintError("cfb internal error: trying to rotate odd-sized pixmap.\n");
    return;
  }
  // Besides saving work, this avoids a right shift by 32 below, which is undefined.
  if (r == 0) return;
  auto *row = static_cast<uint32_t *>(pixmap->pixels);
  // Pixel 0 is in the low bits, so a left shift moves pixels right and the last r wrap to the
  // front: at 8 bits per pixel with r = 1, 0x44332211 becomes 0x33221144.
  for (int y = 0; y < pixmap->drawable.height; ++y, row += pixmap->stride >> 2)
    *row = (*row << (r * PSZ)) | ((*row >> (32 - r * PSZ)) & cfbMaskTables<PSZ>::End(r));
}

template <int PSZ>
void cfbYRotatePixmap(PixmapRecord *pixmap, int dy) {
  if (!pixmap) return;
  int bpp = pixmap->drawable.bitsPerPixel;
  if (bpp == 1) return monofbYRotatePixmap(pixmap, dy);
  if (bpp != PSZ) return RotateUnsupported("cfbYRotatePixmap", bpp);
  int height = pixmap->drawable.height;
  if (height == 0) return;
  int r = ((dy % height) + height) % height;
  if (r == 0) return;
  // The last r rows, d bytes, wrap to the top and the other u bytes move down: height 8, stride 4
  // and r = 3 give d = 12 and u = 20.
  long d = static_cast<long>(r) * pixmap->stride;
  long u = static_cast<long>(height) * pixmap->stride - d;
  auto *bits = static_cast<uint8_t *>(pixmap->pixels);
  auto *temp = static_cast<uint8_t *>(ServerAlloc(u));
  // Without the temporary buffer the rows stay unrotated.
  if (!temp) return;
  std::memcpy(temp, bits, u);
  // The upper rows are already saved, so they can be overwritten. The two ranges overlap when d is
  // greater than u, hence memmove.
  std::memmove(bits, bits + u, d);
  std::memcpy(bits + d, temp, u);
  ServerFree(temp);
}

// Makes *destination a padded, rotated copy of source, reusing the old pixmap when stride and
// height match, as the rows then fit exactly.
template <int PSZ>
void cfbDuplicateRotated(PixmapRecord *source, PixmapRecord **destination, int xRotation, int yRotation) {
  PixmapRecord *dst = *destination;
  if (dst && dst->stride == source->stride && dst->drawable.height == source->drawable.height) {
    std::memcpy(dst->pixels, source->pixels, static_cast<size_t>(source->drawable.height) * source->stride);
    // An earlier call may have left the width padded to a word; the source's width is needed again
    // for the padding below to repeat the right pixels.
    dst->drawable.width = source->drawable.width;
    dst->drawable.depth = source->drawable.depth;
    dst->drawable.bitsPerPixel = source->drawable.bitsPerPixel;
    dst->drawable.serialNumber = NextSerialNumber();
  } else {
    if (dst) dst->drawable.screen->FreePixmap(dst);
    dst = cfbDuplicatePixmap<PSZ>(source);
    *destination = dst;
    // *destination is already null here, so the caller does not keep a pointer to the pixmap given
    // up above.
    if (!dst) return;
  }
  // Padding comes first because the x rotation accepts only rows exactly one word wide.
  cfbPadTileToWord<PSZ>(dst);
  if (xRotation) cfbXRotatePixmap<PSZ>(dst, xRotation);
  if (yRotation) cfbYRotatePixmap<PSZ>(dst, yRotation);
}

#define CFB_INSTANTIATE(PSZ)                                                              \
  template PixmapRecord *cfbCreatePixmap<PSZ>(ScreenRecord *, int, int, int);             \
  template bool cfbFreePixmap<PSZ>(PixmapRecord *);                                       \
  template PixmapRecord *cfbDuplicatePixmap<PSZ>(PixmapRecord *);                         \
  template void cfbPadTileToWord<PSZ>(PixmapRecord *);                                    \
  template void cfbXRotatePixmap<PSZ>(PixmapRecord *, int);                               \
  template void cfbYRotatePixmap<PSZ>(PixmapRecord *, int);                               \
  template void cfbDuplicateRotated<PSZ>(PixmapRecord *, PixmapRecord **, int, int);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
