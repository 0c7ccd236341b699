// What the 1-bit code shares about bit rows: the edge masks of a run within
// a word, the pixmap behind a drawable, row addressing, and the walk over
// the runs of ones of a row.
#pragma once
#include <cstddef>
#include <cstdint>

#include "drawable.h"
#include "privates.h"
#include "screen.h"

namespace monofb {

// Bits n..31 of a word (0 for n = 0: no partial first word).
constexpr uint32_t StartMask(int n) { return n == 0 ? 0 : ~0u << n; }
// Bits 0..n-1 (0 for n = 0: no partial last word).
constexpr uint32_t EndMask(int n) { return n == 0 ? 0 : ~0u >> (32 - n); }
// Bits n..n+w-1 when n + w <= 32.
constexpr uint32_t PartMask(int n, int w) { return w >= 32 ? ~0u : ((1u << w) - 1) << n; }

// Walks the bits [x, x + w) of a row as words: f(word pointer, mask), a
// start word and an end word under their edge masks and whole words between
// them with all ones; a run inside one word is that word under its part mask.
template <typename WordProc>
inline void ForRunWords(uint32_t *row, int x, int w, WordProc f) {
  if (w <= 0) return;
  uint32_t *p = row + (x >> 5);
  int offset = x & 31;
  if (offset + w <= 32) {
    f(p, PartMask(offset, w));
    return;
  }
  if (offset) {
    f(p++, StartMask(offset));
    w -= 32 - offset;
  }
  for (; w >= 32; w -= 32) f(p++, ~0u);
  if (w) f(p, EndMask(w));
}

// A window's bits are those of its screen's pixmap, in screen coordinates.
inline PixmapRecord *PixmapOf(DrawableHeader *drawable) {
  if (drawable->type == DrawablePixmap) return reinterpret_cast<PixmapRecord *>(drawable);
  return static_cast<PixmapRecord *>(drawable->screen->layerPrivate);
}

inline uint32_t *RowOf(PixmapRecord *pixmap, int y) {
  return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixmap->pixels) + ptrdiff_t(y) * pixmap->stride);
}

inline int WordsPerRow(const PixmapRecord *pixmap) { return pixmap->stride >> 2; }

// Bytes of a depth-1 row of `width` pixels.
constexpr int32_t RowBytes(int64_t width) { return static_cast<int32_t>(((width + 31) >> 5) << 2); }

// The drawable's origin: a window's screen position, 0, 0 for a pixmap.
inline int OriginX(const DrawableHeader *drawable) { return drawable->type == DrawablePixmap ? 0 : drawable->x; }
inline int OriginY(const DrawableHeader *drawable) { return drawable->type == DrawablePixmap ? 0 : drawable->y; }

// Calls run(a, b) for every run of ones a <= x < b among the first `width`
// pixels of the row, left to right; whole words of zeros outside a run and
// of ones inside one are passed over at once.
template <typename RunProc>
void ForEachRun(const uint32_t *row, int width, RunProc run) {
  bool inRun = false;
  int start = 0;
  for (int x0 = 0; x0 < width; x0 += 32) {
    int n = width - x0 < 32 ? width - x0 : 32;
    uint32_t word = row[x0 >> 5];
    if (!inRun && word == 0) continue;
    if (inRun && word == ~0u && n == 32) continue;
    for (int bit = 0; bit < n; ++bit) {
      bool one = (word >> bit) & 1;
      if (one == inRun) continue;
      if (one) {
        start = x0 + bit;
      } else {
        run(start, x0 + bit);
      }
      inRun = one;
    }
  }
  if (inRun) run(start, width);
}

}  // namespace monofb
