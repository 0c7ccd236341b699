// Where a banked drawing call writes: the pixel memory and stride of its
// drawable (the screen pixmap for a window), whether that memory is banked
// video memory, and the small steps every banked walk repeats (selecting
// the bank of a run's first address, stepping on at the window end).
#pragma once
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "address_model.h"
#include "bank.h"
#include "cfb.h"
#include "clipped_spans.h"
#include "drawable.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

struct BoxRegion;
struct DrawableHeader;
struct PixmapRecord;
struct ScreenRecord;

struct Vga256Target {
  uint8_t *base;   // pixel (0, 0): a tagged address when banked
  int32_t stride;  // bytes per row, a multiple of 4
  bool banked;
};

// The pixmap that holds the screen's pixels (window coordinates are screen
// coordinates in it).
// In line: every drawing call starts here.  The 8-bit frame buffer keeps
// its screen pixmap where the mi screen set-up leaves it.
inline PixmapRecord *vga256ScreenPixmap(ScreenRecord *screen) {
  return static_cast<PixmapRecord *>(screen->layerPrivate);
}
inline PixmapRecord *vga256PixmapOf(DrawableHeader *drawable) {
  if (drawable->type == DrawablePixmap) return reinterpret_cast<PixmapRecord *>(drawable);
  return vga256ScreenPixmap(drawable->screen);
}
inline Vga256Target vga256TargetOf(DrawableHeader *drawable) {
  PixmapRecord *pixmap = vga256PixmapOf(drawable);
  uint8_t *base = static_cast<uint8_t *>(pixmap->pixels);
  return {base, pixmap->stride, IsTagged(base)};
}
// The same for a drawing call, noted in DestInVideoMemory (a fill has no
// source, so SourceInVideoMemory is cleared).
Vga256Target vga256DestinationOf(DrawableHeader *drawable);

namespace vga256 {

inline constexpr auto &StartMasks = cfbStartMasks<8>;
inline constexpr auto &EndMasks = cfbEndMasks<8>;
inline constexpr auto &StartPartialMasks = cfbStartPartialMasks<8>;
inline constexpr auto &EndPartialMasks = cfbEndPartialMasks<8>;

inline uint32_t Replicate(uint32_t v) { return (v & 0xFF) * 0x01010101u; }

// The window address of a run's first byte (its bank selected) or, for
// ordinary memory, the address itself.
inline uint8_t *Select(uint8_t *address, bool banked) { return banked ? vgaBankSetReadWrite(address) : address; }
inline uint32_t *SelectWord(uint8_t *address, bool banked) { return reinterpret_cast<uint32_t *>(Select(address, banked)); }

// The bank holding a tagged address.  Counted in segments: a linear frame
// buffer is one segment spanning the whole buffer.
inline size_t BankIndex(const uint8_t *tagged) {
  return size_t(tagged - BankTagBase) >> std::countr_zero(SegmentSize);
}

// Whether `rows` rows of the target lie in one bank (always so for a linear
// frame buffer and for memory that is not banked).
inline bool InOneBank(const Vga256Target &t, int rows) {
  return !t.banked || rows <= 0 || BankIndex(t.base) == BankIndex(t.base + long(rows) * t.stride - 1);
}

// Whether a walk from bank `first` to bank `last` should start at `last`:
// it is nearer the bank the write window showed last (a call that ends in
// its last bank leaves it shown for the next call to start in).
inline bool StartAtLast(size_t first, size_t last) {
  const long shown = WriteBank;
  return std::abs(shown - long(last)) < std::abs(shown - long(first));
}

// The banks first..last in the order StartAtLast gives: visit(bank) for each.
template <class Visit>
void InBankOrder(size_t first, size_t last, Visit visit) {
  if (StartAtLast(first, last)) {
    for (size_t bank = last + 1; bank-- > first;) visit(bank);
  } else {
    for (size_t bank = first; bank <= last; ++bank) visit(bank);
  }
}

// The clip boxes of a drawing call cut to the part of the screen one bank
// holds (the end of the row the bank starts in, its whole rows, the start
// of the row it ends in), for each bank that bounds() (screen coordinates)
// reaches: draw(boxes, count) once per bank, banks in InBankOrder, boxes in
// y-x order.  A call drawn this way selects each bank once, and every pixel
// still receives its drawing in the call's order, since a pixel lies in one
// bank only.  When the screen or the bounds lie in one bank, the clip is
// passed as it is.
template <class Bounds, class Draw>
void ForEachBank(const Vga256Target &t, int height, const RegionBox *clip, int clipCount, Bounds bounds, Draw draw);

// The stretch of video memory one bank holds, in byte offsets from the
// target's pixel (0, 0), [from, to); everything when a call lies in one
// bank.  A pass of a call drawn bank by bank draws only what its stretch
// holds.
struct BankStretch {
  long from = LONG_MIN, to = LONG_MAX;
  bool Holds(long offset) const { return offset >= from && offset < to; }
  // Whether any of the offsets first..last lies in the stretch.
  bool Meets(long first, long last) const { return last >= from && first < to; }
  // The part of row y's pixels [x1, x2) that lies in the stretch (empty
  // when x1 >= x2 on return).
  void Cut(long rowOffset, int &x1, int &x2) const {
    if (rowOffset + x1 < from) x1 = int(std::min<long>(from - rowOffset, x2));
    if (rowOffset + x2 > to) x2 = int(std::max<long>(to - rowOffset, x1));
  }
};

// A call whose pixels lie at offsets low..high of the target, drawn bank by
// bank: draw(stretch) once for each bank those offsets reach, in
// InBankOrder, or once with the whole stretch when they lie in one bank.
// Each pass selects the bank it draws in, once; every pixel is drawn in
// the pass of the one bank that holds it, so a call whose pieces all apply
// one raster op leaves the pixels as drawing them in the call's order does.
template <class Draw>
void ForEachStretch(const Vga256Target &t, long low, long high, Draw draw) {
  if (low > high) return;
  if (!t.banked) return draw(BankStretch{});
  const size_t first = BankIndex(t.base + low), last = BankIndex(t.base + high);
  if (first == last) return draw(BankStretch{});
  const long origin = long(t.base - BankTagBase);
  InBankOrder(first, last, [&](size_t bank) {
    const long from = long(bank * SegmentSize) - origin;
    draw(BankStretch{from, from + long(SegmentSize)});
  });
}

// Boxes of a call (clipped, in the target's coordinates) drawn bank by bank:
// draw(boxes, count) once per bank with the boxes cut to what the bank
// holds, each piece inside one bank (ForEachBank with the boxes as clip).
template <class Draw>
void BoxesInBanks(const Vga256Target &t, int height, const RegionBox *boxes, int count, Draw draw) {
  ForEachBank(t, height, boxes, count, [&] {
    RegionBox e = {RegionCoordinateMax, RegionCoordinateMax, RegionCoordinateMin, RegionCoordinateMin};
    for (int i = 0; i < count; ++i) {
      if (boxes[i].x1 >= boxes[i].x2 || boxes[i].y1 >= boxes[i].y2) continue;
      e = {std::min(e.x1, boxes[i].x1), std::min(e.y1, boxes[i].y1), std::max(e.x2, boxes[i].x2),
           std::max(e.y2, boxes[i].y2)};
    }
    return e;
  }, draw);
}

// Spans of a call (clipped, in the target's coordinates) drawn bank by bank:
// draw(x, y, width) for each span's piece that a bank holds, one pass per
// bank (ForEachStretch).
template <class Draw>
void SpansInBanks(const Vga256Target &t, int count, const ScreenPoint *points, const int32_t *widths, Draw draw) {
  long low = LONG_MAX, high = LONG_MIN;
  for (int i = 0; i < count; ++i) {
    if (widths[i] <= 0) continue;
    const long offset = long(points[i].y) * t.stride + points[i].x;
    low = std::min(low, offset);
    high = std::max(high, offset + widths[i] - 1);
  }
  ForEachStretch(t, low, high, [&](const BankStretch &stretch) {
    for (int i = 0; i < count; ++i) {
      if (widths[i] <= 0) continue;
      int x1 = points[i].x, x2 = points[i].x + widths[i];
      stretch.Cut(long(points[i].y) * t.stride, x1, x2);
      if (x1 < x2) draw(x1, int(points[i].y), x2 - x1);
    }
  });
}

// After a store that advanced the pointer: the next bank at the window end.
template <class T>
inline T *Step(T *p, bool banked) {
  if (banked && reinterpret_cast<uint8_t *>(p) >= WriteWindowTop) return vgaBankNextReadWrite(p);
  return p;
}

// Bytes of a banked run [address, address + count) copied out of or into
// ordinary memory, split where the window ends.
void ReadRun(uint8_t *address, bool banked, uint8_t *out, size_t count);
void WriteRun(uint8_t *address, bool banked, const uint8_t *in, size_t count);

// Spans clipped to a composite clip, in arrays owned until destruction.
using ClippedSpans = miClippedSpans;

// The boxes of `clip` inside the part of the screen (stride t.stride, rows
// [0, height)) that bank `bank` holds, in y-x order.
void BankClip(const Vga256Target &t, int height, size_t bank, const RegionBox *clip, int clipCount,
              std::vector<RegionBox> &out);

template <class Bounds, class Draw>
void ForEachBank(const Vga256Target &t, int height, const RegionBox *clip, int clipCount, Bounds bounds, Draw draw) {
  if (clipCount <= 0) return;
  if (InOneBank(t, height)) return draw(clip, clipCount);
  const RegionBox box = bounds();
  if (box.x1 >= box.x2 || box.y1 >= box.y2) return;
  const long x1 = std::clamp<long>(box.x1, 0, t.stride - 1), x2 = std::clamp<long>(box.x2 - 1, 0, t.stride - 1);
  const long y1 = std::clamp<long>(box.y1, 0, height - 1), y2 = std::clamp<long>(box.y2 - 1, 0, height - 1);
  const size_t first = BankIndex(t.base + y1 * t.stride + x1), last = BankIndex(t.base + y2 * t.stride + x2);
  if (first == last) return draw(clip, clipCount);
  std::vector<RegionBox> cut;
  InBankOrder(first, last, [&](size_t bank) {
    BankClip(t, height, bank, clip, clipCount, cut);
    if (!cut.empty()) draw(cut.data(), int(cut.size()));
  });
}

}  // namespace vga256
