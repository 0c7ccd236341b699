// The word painter behind every stipple fill, CopyPlane from a bitmap and
// push-pixels fill, shared by the colour frame buffer at every pixel size
// and the banked screen: a stream of stipple bits, one group per
// destination word (four, two or one bits; bit i for pixel i), applied
// through the stipple tables.  A banked caller cuts its runs where the
// video window ends and carries the stream on.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// The stipple bits of one destination word at PSZ bits per pixel.
template <int PSZ>
inline constexpr int GroupBits = cfbPixelWord<PSZ>::PixelsPerWord;

// The pixels of a word whose bits are set in group n.
template <int PSZ>
constexpr uint32_t GroupMask(int n) {
  uint32_t m = 0;
  for (int i = 0; i < GroupBits<PSZ>; ++i)
    if (n & (1 << i)) m |= cfbMaskTables<PSZ>::Pixel(i);
  return m;
}

template <int PSZ>
inline constexpr auto GroupMasks = [] {
  std::array<uint32_t, 1 << GroupBits<PSZ>> masks{};
  for (int n = 0; n < int(masks.size()); ++n) masks[size_t(n)] = GroupMask<PSZ>(n);
  return masks;
}();

// The stream handed out a group of N bits at a time.
template <class Bits, int N>
struct GroupFeed {
  Bits bits;
  uint32_t buffer = 0;
  int left = 0;
  int Next() {
    if (left == 0) {
      buffer = bits.Next32();
      left = 32;
    }
    const int n = int(buffer & ((1u << N) - 1));
    buffer >>= N;
    left -= N;
    return n;
  }
};
template <int N = 4, class Bits>
GroupFeed<Bits, N> FeedOf(Bits bits) {
  return GroupFeed<Bits, N>{bits};
}

// How the tables are applied.  With copy stores, tables whose reduced op is
// copy skip reading the destination where they can (opaque: a whole word is
// stored as is; transparent: empty groups are passed over); the pixels
// come out the same either way.
template <int PSZ>
struct StipplePainter {
  static constexpr int Full = (1 << GroupBits<PSZ>) - 1;
  const cfbStippleTables &t;
  bool copyStores;
  bool Copy() const { return copyStores && t.rrop == 3; }
  void Masked(uint32_t *p, int n, uint32_t m) const {
    if (Copy()) {
      const uint32_t keep = t.mode == FillOpaqueStippled ? m : m & GroupMasks<PSZ>[size_t(n)];
      if (keep) *p = (*p & ~keep) | (t.xorTable[n] & keep);
      return;
    }
    *p = (*p & (t.andTable[n] | ~m)) ^ (t.xorTable[n] & m);
  }
  void Whole(uint32_t *p, int n) const {
    if (Copy()) {
      if (t.mode == FillOpaqueStippled || n == Full)
        *p = t.xorTable[n];
      else if (n)
        *p = (*p & t.andTable[n]) | t.xorTable[n];
      return;
    }
    *p = (*p & t.andTable[n]) ^ t.xorTable[n];
  }
};
using Painter = StipplePainter<8>;

// w pixels of a row starting at pixel o of the word p points at.
template <int PSZ, class Feed>
void PaintRun(uint32_t *p, int o, int w, Feed &feed, const StipplePainter<PSZ> &paint) {
  using M = cfbMaskTables<PSZ>;
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Shift = cfbPixelWord<PSZ>::PixelShift;
  if (w <= 0) return;
  if (o + w <= PPW) {
    paint.Masked(p, feed.Next(), M::StartPartial(o) & M::EndPartial((o + w) & (PPW - 1)));
    return;
  }
  const uint32_t startMask = M::Start(o), endMask = M::End((o + w) & (PPW - 1));
  int whole = startMask ? (w - (PPW - o)) >> Shift : w >> Shift;
  if (startMask) paint.Masked(p++, feed.Next(), startMask);
  for (; whole > 0; --whole) paint.Whole(p++, feed.Next());
  if (endMask) paint.Masked(p, feed.Next(), endMask);
}

// Does nothing to any pixel: every entry leaves the destination alone.
template <int PSZ = 8>
bool ChangesNothing(const cfbStippleTables &t) {
  for (int k = 0; k < 1 << GroupBits<PSZ>; ++k)
    if (t.andTable[k] != ~0u || t.xorTable[k] != 0) return false;
  return true;
}

// The row of a stipple pixmap.
inline const uint32_t *StippleRow(const PixmapRecord *stipple, int row) {
  return reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(stipple->pixels) + long(row) * stipple->stride);
}

// Runs whose stipple bits repeat every 32 pixels (a rotated stipple word),
// all starting at pixel o of a word: `bits` holds the bits from that word
// on.  The and and xor words of one period are looked up once and laid
// over each run's whole words (a loop the compiler widens); the edge words
// go through the painter.
template <int PSZ>
class PeriodicRuns {
 public:
  static constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Period = 32 / PPW;
  PeriodicRuns(uint32_t bits, int o, const StipplePainter<PSZ> &paint) : bits_(bits), o_(o), paint_(paint) {
    const int first = o ? 1 : 0;
    for (int k = 0; k < Period; ++k) {
      and_[k] = paint.t.andTable[Group(first + k)];
      xor_[k] = paint.t.xorTable[Group(first + k)];
    }
    store_ = paint.Copy() && paint.t.mode == FillOpaqueStippled;
  }
  // w pixels from pixel o of the word p points at.
  void Paint(uint32_t *p, int w) const {
    using M = cfbMaskTables<PSZ>;
    constexpr int Shift = cfbPixelWord<PSZ>::PixelShift;
    if (w <= 0) return;
    if (o_ + w <= PPW) {
      paint_.Masked(p, Group(0), M::StartPartial(o_) & M::EndPartial((o_ + w) & (PPW - 1)));
      return;
    }
    const uint32_t startMask = M::Start(o_), endMask = M::End((o_ + w) & (PPW - 1));
    const int first = startMask ? 1 : 0, whole = startMask ? (w - (PPW - o_)) >> Shift : w >> Shift;
    if (startMask) paint_.Masked(p, Group(0), startMask);
    uint32_t *q = p + first;
    const int periods = whole / Period, rest = whole % Period;
    if (store_) {
      for (int i = 0; i < periods; ++i, q += Period) std::memcpy(q, xor_, sizeof xor_);
      std::memcpy(q, xor_, size_t(rest) * sizeof xor_[0]);
    } else {
      for (int i = 0; i < periods; ++i, q += Period)
        for (int k = 0; k < Period; ++k) q[k] = (q[k] & and_[k]) ^ xor_[k];
      for (int k = 0; k < rest; ++k) q[k] = (q[k] & and_[k]) ^ xor_[k];
    }
    if (endMask) paint_.Masked(q + rest, Group(first + whole), endMask);
  }

 private:
  int Group(int k) const { return int((bits_ >> ((k & (Period - 1)) * PPW)) & ((1u << PPW) - 1)); }
  uint32_t bits_;
  int o_;
  const StipplePainter<PSZ> &paint_;
  bool store_;
  uint32_t and_[Period], xor_[Period];
};

// The tables a GC's stipple fill paints with: at 8 bits per pixel the
// shared record, at 16 and 32 tables of its own.
template <int PSZ>
struct TablesFor {
  cfbStippleTables own{};
  const cfbStippleTables &Use(GCRecord *gc, bool opaque) {
    if constexpr (PSZ == 8) {
      return cfbUseStippleTables(gc, opaque);
    } else {
      cfbBuildStippleTables<PSZ>(&own, opaque, gc->function, gc->foreground, gc->background, gc->planeMask);
      return own;
    }
  }
};

// Rows in ordinary memory: a run is painted in one piece.
template <int PSZ>
struct MemoryRowsAt {
  static constexpr int Psz = PSZ;
  cfbPixelTarget target;
  template <class Feed>
  void Paint(int x, int y, int w, Feed &feed, const StipplePainter<PSZ> &paint) const {
    constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
    PaintRun(cfb_rows::RowOf<PSZ>(target, y) + (x >> cfbPixelWord<PSZ>::PixelShift), x & (PPW - 1), w, feed, paint);
  }
  // Runs at x of rows y, y + step, ... below `end` with the same periodic
  // stipple bits.
  void PaintPeriodic(int x, int y, int end, int step, int w, uint32_t bits, const StipplePainter<PSZ> &paint) const {
    constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
    const PeriodicRuns<PSZ> runs(bits, x & (PPW - 1), paint);
    for (; y < end; y += step) runs.Paint(cfb_rows::RowOf<PSZ>(target, y) + (x >> cfbPixelWord<PSZ>::PixelShift), w);
  }
};
using MemoryRows = MemoryRowsAt<8>;

// The GC's rotated 32-pixel stipple: bit (x mod 32) of row (y mod height)
// belongs to pixel (x, y).
struct WordStipple {
  const PixmapRecord *rotated;
  template <class Rows, class Paint>
  void Run(const Rows &rows, int x, int y, int w, const Paint &paint) const {
    constexpr int PPW = GroupBits<Rows::Psz>;
    const uint32_t word = StippleRow(rotated, cfb_rows::Modulo(y, rotated->drawable.height))[0];
    auto feed = FeedOf<PPW>(RotatedBits{RotateRight(word, x & (32 - PPW))});
    rows.Paint(x, y, w, feed, paint);
  }
  // The rows of a box a stipple row at a time, when the rows can paint
  // periodic runs: each stipple row's words are looked up once.
  template <class Rows, class Paint>
    requires requires(const Rows &r, const Paint &p) { r.PaintPeriodic(0, 0, 0, 1, 0, 0u, p); }
  void Box(const Rows &rows, const RegionBox &b, const Paint &paint) const {
    constexpr int PPW = GroupBits<Rows::Psz>;
    const int height = rotated->drawable.height;
    for (int y = b.y1; y < b.y2 && y < b.y1 + height; ++y) {
      const uint32_t word = StippleRow(rotated, cfb_rows::Modulo(y, height))[0];
      rows.PaintPeriodic(b.x1, y, b.y2, height, b.x2 - b.x1, RotateRight(word, b.x1 & (32 - PPW)), paint);
    }
  }
};

// A stipple of any size from its absolute pattern origin; the column and
// row are reduced into the stipple, so no bit outside it is ever read.
struct AnyStipple {
  const PixmapRecord *stipple;
  long xOrigin, yOrigin;
  template <class Rows, class Paint>
  void Run(const Rows &rows, int x, int y, int w, const Paint &paint) const {
    constexpr int PPW = GroupBits<Rows::Psz>;
    const int width = stipple->drawable.width, height = stipple->drawable.height;
    const int column = cfb_rows::Modulo((x & ~(PPW - 1)) - xOrigin, width);
    auto feed = FeedOf<PPW>(CyclicBits{StippleRow(stipple, cfb_rows::Modulo(y - yOrigin, height)), width, column});
    rows.Paint(x, y, w, feed, paint);
  }
};

template <class Rows, class Pattern, class Paint>
void FillBoxes(const Rows &rows, const Pattern &pattern, int count, const RegionBox *boxes, const Paint &paint) {
  for (int i = 0; i < count; ++i) {
    if constexpr (requires { pattern.Box(rows, boxes[i], paint); }) {
      pattern.Box(rows, boxes[i], paint);
    } else {
      for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
        pattern.Run(rows, boxes[i].x1, y, boxes[i].x2 - boxes[i].x1, paint);
    }
  }
}

template <class Rows, class Pattern, class Paint>
void FillSpans(const Rows &rows, const Pattern &pattern, int count, const ScreenPoint *points, const int32_t *widths,
               const Paint &paint) {
  for (int i = 0; i < count; ++i) pattern.Run(rows, points[i].x, points[i].y, widths[i], paint);
}

// A bitmap's bits onto the region's boxes through the tables, box i's
// top-left pixel from bit (point i) of the bitmap.
template <class Rows, class Paint>
void CopyBitmapBoxes(const Rows &rows, const PixmapRecord *bitmap, BoxRegion *region, const WirePoint *points,
                     const Paint &paint) {
  constexpr int PPW = GroupBits<Rows::Psz>;
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    const long px = points[i].x, w = b.x2 - b.x1;
    for (int y = b.y1; y < b.y2; ++y) {
      auto feed = FeedOf<PPW>(LinearBits{StippleRow(bitmap, points[i].y + (y - b.y1)), px, px + w, px - (b.x1 & (PPW - 1))});
      rows.Paint(b.x1, y, int(w), feed, paint);
    }
  }
}

}  // namespace cfb_stipple
