// Solid box fills on the banked screen: the boxes of a call are filled bank
// by bank, each box's rows in a bank handed to the row fill of the raster
// op (a row that crosses a bank end in two pieces), and the per-raster-op
// wrappers, which go to the row fill of their op in line.
#include <algorithm>

#include "drawable.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_row_fill.h"
#include "vga256_target.h"

namespace {

// The row fill of one raster op, called in line.
template <class Op>
struct RowFill {
  uint8_t *operator()(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) const {
    return vga256::row_fill::FillRows<Op>(p, a, b, rows, firstWidth, width, gap);
  }
};

// The part of a box that lies in one bank's stretch of video memory
// [bankStart, bankEnd), through the window that shows it: a head row that
// began in the bank before, whole rows, and a tail row that runs on into
// the next bank.  `offset` is the video-memory offset of the box's first
// byte.
template <class Fill>
void FillBoxInBank(const Fill &fill, size_t offset, int stride, int width, int height, uint32_t a, uint32_t b,
                   size_t bankStart, size_t bankEnd) {
  const long gap = stride - width;
  const long first = long(offset), from = long(bankStart), to = long(bankEnd);
  // Rows whose last byte is past the bank's start, and whose first byte is
  // before its end.
  long row = from - first - width < 0 ? 0 : (from - first - width) / stride + 1;
  const long rows = std::min<long>(height, (to - first + stride - 1) / stride);
  if (row >= rows) return;
  long rowStart = first + row * stride;
  uint8_t *p = vgaBankSetReadWrite(BankTagBase + std::max(rowStart, from));
  if (rowStart < from) {
    p = fill(p, a, b, 1, int(rowStart + width - from), 0, int(gap));
    rowStart += stride;
    ++row;
  }
  const long whole = std::min<long>(rows, to - first - width < 0 ? 0 : (to - first - width) / stride + 1) - row;
  if (whole > 0) {
    p = fill(p, a, b, int(whole), width, width, int(gap));
    rowStart += whole * stride;
    row += whole;
  }
  if (row < rows) fill(p, a, b, 1, int(to - rowStart), 0, 0);
}

// Each box in turn, its rows in one call: the screen, or the boxes, lie in
// one bank.
template <class Fill>
[[gnu::always_inline]] inline void FillEachBox(const Fill &fill, const Vga256Target &t, int count, const RegionBox *boxes, uint32_t a,
                 uint32_t b) {
  for (int i = 0; i < count; ++i) {
    const RegionBox &box = boxes[i];
    const int width = box.x2 - box.x1, height = box.y2 - box.y1;
    if (width <= 0 || height <= 0) continue;
    fill(vga256::Select(t.base + long(box.y1) * t.stride + box.x1, t.banked), a, b, height, width, width,
         t.stride - width);
  }
}

// The boxes of one call bank by bank (in vga256::InBankOrder): each bank is
// selected once however the boxes are ordered.  Every box applies the same raster op, so the
// order in which they reach a pixel does not change it.
// Out of line: the one-bank path of FillBoxes keeps a small frame.
template <class Fill>
[[gnu::noinline]] void FillBankedBoxes(const Fill &fill, const Vga256Target &t, int count, const RegionBox *boxes, uint32_t a,
                     uint32_t b) {
  const size_t base = size_t(t.base - BankTagBase);
  auto offsetOf = [&](const RegionBox &box) { return base + size_t(long(box.y1) * t.stride + box.x1); };
  auto lastOf = [&](const RegionBox &box) {
    return offsetOf(box) + size_t(long(box.y2 - box.y1 - 1) * t.stride + (box.x2 - box.x1 - 1));
  };
  // A single box within one bank (a small fill, most often): one selection.
  if (count == 1) {
    const RegionBox &box = boxes[0];
    const int width = box.x2 - box.x1, height = box.y2 - box.y1;
    if (width <= 0 || height <= 0) return;
    const size_t offset = offsetOf(box);
    if (vga256::BankIndex(BankTagBase + offset) == vga256::BankIndex(BankTagBase + lastOf(box))) {
      fill(vgaBankSetReadWrite(BankTagBase + offset), a, b, height, width, width, t.stride - width);
      return;
    }
  }
  size_t low = ~size_t(0), high = 0;
  for (int i = 0; i < count; ++i) {
    const RegionBox &box = boxes[i];
    if (box.x2 <= box.x1 || box.y2 <= box.y1) continue;
    low = std::min(low, vga256::BankIndex(BankTagBase + offsetOf(box)));
    high = std::max(high, vga256::BankIndex(BankTagBase + lastOf(box)));
  }
  if (low > high) return;
  // One bank holds every box (a single small box, most often).
  if (low == high) return FillEachBox(fill, t, count, boxes, a, b);
  vga256::InBankOrder(low, high, [&](size_t bank) {
    const size_t bankStart = bank * SegmentSize, bankEnd = bankStart + SegmentSize;
    for (int i = 0; i < count; ++i) {
      const RegionBox &box = boxes[i];
      const int width = box.x2 - box.x1, height = box.y2 - box.y1;
      if (width <= 0 || height <= 0) continue;
      const size_t offset = offsetOf(box), last = lastOf(box);
      if (offset >= bankEnd || last < bankStart) continue;
      if (offset >= bankStart && last < bankEnd)
        fill(vgaBankSetReadWrite(BankTagBase + offset), a, b, height, width, width, t.stride - width);
      else
        FillBoxInBank(fill, offset, t.stride, width, height, a, b, bankStart, bankEnd);
    }
  });
}

template <class Op>
[[gnu::noinline]] void FillManyBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a,
                                     uint32_t b) {
  const Vga256Target t = vga256TargetOf(drawable);
  if (!vga256::InOneBank(t, drawable->screen->height)) return FillBankedBoxes(RowFill<Op>{}, t, count, boxes, a, b);
  FillEachBox(RowFill<Op>{}, t, count, boxes, a, b);
}

// One box (a small fill, most often) in line: one selection when it lies in
// one bank, without the walk over the screen's banks (a box across banks
// goes there).
template <class Op>
void FillBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a, uint32_t b) {
  a = vga256::Replicate(a);
  b = vga256::Replicate(b);
  if (count != 1) return FillManyBoxes<Op>(drawable, count, boxes, a, b);
  const RegionBox &box = boxes[0];
  const int width = box.x2 - box.x1, height = box.y2 - box.y1;
  if (width <= 0 || height <= 0) return;
  const PixmapRecord *pixmap = vga256PixmapOf(drawable);
  const int stride = pixmap->stride;
  uint8_t *first = static_cast<uint8_t *>(pixmap->pixels) + long(box.y1) * stride + box.x1;
  if (IsTagged(pixmap->pixels)) {
    // Its first and last bytes in one bank (the bank size is a power of two).
    const size_t offset = size_t(first - BankTagBase);
    if ((offset ^ (offset + size_t(long(height - 1) * stride + (width - 1)))) >= SegmentSize)
      return FillManyBoxes<Op>(drawable, count, boxes, a, b);
    first = vgaBankSetReadWrite(first);
  }
  RowFill<Op>{}(first, a, b, height, width, width, stride - width);
}

}  // namespace

void vga256FillBoxesRop(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a, uint32_t b,
                        int kind) {
  using namespace vga256::row_fill;
  switch (kind) {
    case Vga256FillAnd: return FillBoxes<AndOp>(drawable, count, boxes, a, b);
    case Vga256FillCopy: return FillBoxes<CopyOp>(drawable, count, boxes, a, b);
    case Vga256FillXor: return FillBoxes<XorOp>(drawable, count, boxes, a, b);
    case Vga256FillOr: return FillBoxes<OrOp>(drawable, count, boxes, a, b);
    case Vga256FillGeneral: return FillBoxes<GeneralOp>(drawable, count, boxes, a, b);
    default: return;
  }
}

void vga256FillBoxesSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  FillBoxes<vga256::row_fill::CopyOp>(drawable, count, boxes, vga256GCPrivateOf(gc)->xorWord, 0);
}

void vga256FillBoxesSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  FillBoxes<vga256::row_fill::GeneralOp>(drawable, count, boxes, priv->andWord, priv->xorWord);
}

void vga256FillBoxesSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  FillBoxes<vga256::row_fill::XorOp>(drawable, count, boxes, vga256GCPrivateOf(gc)->xorWord, 0);
}

void vga256FillBoxesSolidAnd(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  FillBoxes<vga256::row_fill::AndOp>(drawable, count, boxes, vga256GCPrivateOf(gc)->andWord, 0);
}
