// The word painter behind every 8-bit stipple fill, CopyPlane from a bitmap
// and push-pixels fill, shared by the colour frame buffer and the banked
// screen: a stream of stipple bits, four per destination word (bit i for
// pixel i), applied through the stipple tables.  A banked caller cuts its
// runs where the video window ends and carries the stream on.
#pragma once
#include <algorithm>
#include <cstdint>

#include "cfb.h"
#include "cfb_rows.h"
#include "gc.h"
#include "privates.h"

namespace cfb_stipple {

// Bits [lo, hi) of a bitmap row (bit n is bit n mod 32 of word n / 32) read
// 32 at a time from any position; bits outside read as 0 and no word that
// holds none of them is touched.
struct LinearBits {
  const uint32_t *words;
  long lo, hi;
  long at;  // the next bit to hand out
  uint32_t Next32() {
    const long from = at;
    at += 32;
    const long a = std::max(from, lo), b = std::min(from + 32, hi);
    if (a >= b) return 0;
    const long w0 = cfb_rows::FloorDiv(from, 32);
    const int off = int(from - w0 * 32);
    uint32_t v = 0;
    if (a < (w0 + 1) * 32) v = words[w0] >> off;
    if (off && b > (w0 + 1) * 32) v |= words[w0 + 1] << (32 - off);
    // Only bits a..b-1 are real.
    const int first = int(a - from), count = int(b - a);
    const uint32_t keep = (count >= 32 ? ~0u : ((1u << count) - 1)) << first;
    return v & keep;
  }
};

// A stipple row of `width` bits read as an endless cycle from column `at`;
// the row's last word gives only its bits below the width.
struct CyclicBits {
  const uint32_t *words;
  int width;
  int at;  // 0 <= at < width
  uint32_t Next32() {
    uint32_t v = 0;
    for (int got = 0; got < 32;) {
      const int n = std::min({32 - got, width - at, 32 - (at & 31)});
      const uint32_t bits = words[at >> 5] >> (at & 31);
      v |= (n >= 32 ? bits : bits & ((1u << n) - 1)) << got;
      got += n;
      at += n;
      if (at == width) at = 0;
    }
    return v;
  }
};

// A 32-pixel stipple word already rotated so that its low four bits belong
// to the first destination word: the stream repeats it.
struct RotatedBits {
  uint32_t word;
  uint32_t Next32() const { return word; }
};

inline uint32_t RotateRight(uint32_t v, int n) { return n & 31 ? (v >> (n & 31)) | (v << (32 - (n & 31))) : v; }

template <class Bits>
struct NibbleFeed {
  Bits bits;
  uint32_t buffer = 0;
  int left = 0;
  int Next() {
    if (left == 0) {
      buffer = bits.Next32();
      left = 32;
    }
    const int n = int(buffer & 15);
    buffer >>= 4;
    left -= 4;
    return n;
  }
};
template <class Bits>
NibbleFeed<Bits> FeedOf(Bits bits) {
  return NibbleFeed<Bits>{bits};
}

// How the tables are applied.  With copy stores, tables whose reduced op is
// copy skip reading the destination where they can (opaque: a whole word is
// stored as is; transparent: empty nibbles are passed over); the pixels
// come out the same either way.
struct Painter {
  const cfbStippleTables &t;
  bool copyStores;
  bool Copy() const { return copyStores && t.rrop == 3; }
  void Masked(uint32_t *p, int n, uint32_t m) const {
    if (Copy()) {
      const uint32_t keep = t.mode == FillOpaqueStippled ? m : m & cfbNibbleByteMasks[n];
      if (keep) *p = (*p & ~keep) | (t.xorTable[n] & keep);
      return;
    }
    *p = (*p & (t.andTable[n] | ~m)) ^ (t.xorTable[n] & m);
  }
  void Whole(uint32_t *p, int n) const {
    if (Copy()) {
      if (t.mode == FillOpaqueStippled || n == 15)
        *p = t.xorTable[n];
      else if (n)
        *p = (*p & t.andTable[n]) | t.xorTable[n];
      return;
    }
    *p = (*p & t.andTable[n]) ^ t.xorTable[n];
  }
};

// w pixels of a row starting at pixel o (0..3) of the word p points at.
template <class Feed>
void PaintRun(uint32_t *p, int o, int w, Feed &feed, const Painter &paint) {
  using M = cfbMaskTables<8>;
  if (w <= 0) return;
  if (o + w <= 4) {
    paint.Masked(p, feed.Next(), M::StartPartial(o) & M::EndPartial((o + w) & 3));
    return;
  }
  const uint32_t startMask = M::Start(o), endMask = M::End((o + w) & 3);
  int whole = startMask ? (w - (4 - o)) >> 2 : w >> 2;
  if (startMask) paint.Masked(p++, feed.Next(), startMask);
  for (; whole > 0; --whole) paint.Whole(p++, feed.Next());
  if (endMask) paint.Masked(p, feed.Next(), endMask);
}

// Does nothing to any pixel: every entry leaves the destination alone.
inline bool ChangesNothing(const cfbStippleTables &t) {
  for (int k = 0; k < 16; ++k)
    if (t.andTable[k] != ~0u || t.xorTable[k] != 0) return false;
  return true;
}

// The row of a stipple pixmap.
inline const uint32_t *StippleRow(const PixmapRecord *stipple, int row) {
  return reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(stipple->pixels) + long(row) * stipple->stride);
}

// Rows in ordinary memory: a run is painted in one piece.
struct MemoryRows {
  cfbPixelTarget target;
  template <class Feed>
  void Paint(int x, int y, int w, Feed &feed, const Painter &paint) const {
    PaintRun(cfb_rows::RowOf<8>(target, y) + (x >> 2), x & 3, w, feed, paint);
  }
};

// The GC's rotated 32-pixel stipple: bit (x mod 32) of row (y mod height)
// belongs to pixel (x, y).
struct WordStipple {
  const PixmapRecord *rotated;
  template <class Rows>
  void Run(const Rows &rows, int x, int y, int w, const Painter &paint) const {
    const uint32_t word = StippleRow(rotated, cfb_rows::Modulo(y, rotated->drawable.height))[0];
    auto feed = FeedOf(RotatedBits{RotateRight(word, x & 28)});
    rows.Paint(x, y, w, feed, paint);
  }
};

// A stipple of any size from its absolute pattern origin; the column and
// row are reduced into the stipple, so no bit outside it is ever read.
struct AnyStipple {
  const PixmapRecord *stipple;
  long xOrigin, yOrigin;
  template <class Rows>
  void Run(const Rows &rows, int x, int y, int w, const Painter &paint) const {
    const int width = stipple->drawable.width, height = stipple->drawable.height;
    const int column = cfb_rows::Modulo((x & ~3) - xOrigin, width);
    auto feed = FeedOf(CyclicBits{StippleRow(stipple, cfb_rows::Modulo(y - yOrigin, height)), width, column});
    rows.Paint(x, y, w, feed, paint);
  }
};

template <class Rows, class Pattern>
void FillBoxes(const Rows &rows, const Pattern &pattern, int count, const RegionBox *boxes, const Painter &paint) {
  for (int i = 0; i < count; ++i)
    for (int y = boxes[i].y1; y < boxes[i].y2; ++y) pattern.Run(rows, boxes[i].x1, y, boxes[i].x2 - boxes[i].x1, paint);
}

template <class Rows, class Pattern>
void FillSpans(const Rows &rows, const Pattern &pattern, int count, const ScreenPoint *points, const int32_t *widths,
               const Painter &paint) {
  for (int i = 0; i < count; ++i) pattern.Run(rows, points[i].x, points[i].y, widths[i], paint);
}

// A bitmap's bits onto the region's boxes through the tables, box i's
// top-left pixel from bit (point i) of the bitmap.
template <class Rows>
void CopyBitmapBoxes(const Rows &rows, const PixmapRecord *bitmap, BoxRegion *region, const WirePoint *points,
                     const Painter &paint) {
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    const long px = points[i].x, w = b.x2 - b.x1;
    for (int y = b.y1; y < b.y2; ++y) {
      auto feed = FeedOf(LinearBits{StippleRow(bitmap, points[i].y + (y - b.y1)), px, px + w, px - (b.x1 & 3)});
      rows.Paint(b.x1, y, int(w), feed, paint);
    }
  }
}

}  // namespace cfb_stipple
