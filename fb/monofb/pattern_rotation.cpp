// Tile and stipple patterns for the fill code: widened to one 32-bit word per
// row and rotated to the pattern origin, so that fills index them by
// absolute x modulo 32 and absolute y modulo the height.
#include <cstring>

#include "allocator.h"
#include "bit_rows.h"
#include "diagnostics.h"
#include "monofb.h"

using monofb::RowOf;

void monofbPadTileToWord(PixmapRecord *pixmap) {
  int width = pixmap->drawable.width;
  if (width == 0 || width > 31 || 32 % width != 0) return;
  uint32_t low = (1u << width) - 1;
  for (int y = 0; y < pixmap->drawable.height; ++y) {
    uint32_t *row = RowOf(pixmap, y);
    uint32_t bits = *row & low, word = 0;
    for (int x = 0; x < 32; x += width) word |= bits << x;
    *row = word;
  }
  pixmap->drawable.width = 32;
}

void monofbXRotatePixmap(PixmapRecord *pixmap, int dx) {
  if (!pixmap) return;
  if (pixmap->drawable.width != 32) {
    PrintError("X internal error: trying to rotate odd-sized pixmap.\n");
    return;
  }
  int shift = ((dx % 32) + 32) % 32;
  if (shift == 0) return;
  for (int y = 0; y < pixmap->drawable.height; ++y) {
    uint32_t *row = RowOf(pixmap, y);
    // Pixel x moves to x + shift: toward the high bits.
    *row = (*row << shift) | (*row >> (32 - shift));
  }
}

void monofbYRotatePixmap(PixmapRecord *pixmap, int dy) {
  if (!pixmap || pixmap->drawable.height == 0) return;
  int height = pixmap->drawable.height;
  int shift = ((dy % height) + height) % height;
  if (shift == 0) return;
  size_t stride = size_t(pixmap->stride);
  size_t keptBytes = size_t(height - shift) * stride;
  auto *saved = static_cast<uint8_t *>(ServerAlloc(long(keptBytes)));
  if (!saved) return;
  auto *bits = static_cast<uint8_t *>(pixmap->pixels);
  std::memcpy(saved, bits, keptBytes);
  std::memmove(bits, bits + keptBytes, size_t(shift) * stride);
  std::memcpy(bits + size_t(shift) * stride, saved, keptBytes);
  ServerFree(saved);
}

void monofbDuplicateRotated(PixmapRecord *pattern, PixmapRecord **slot, int dx, int dy) {
  PixmapRecord *held = *slot;
  if (held && held->stride == pattern->stride && held->drawable.height == pattern->drawable.height) {
    std::memcpy(held->pixels, pattern->pixels, size_t(pattern->drawable.height) * size_t(pattern->stride));
    held->drawable.width = pattern->drawable.width;
    held->drawable.serialNumber = NextSerialNumber();
  } else {
    if (held) held->drawable.screen->FreePixmap(held);
    *slot = held = monofbDuplicatePixmap(pattern);
    if (!held) return;
  }
  monofbPadTileToWord(held);
  if (dx != 0) monofbXRotatePixmap(held, dx);
  if (dy != 0) monofbYRotatePixmap(held, dy);
}
