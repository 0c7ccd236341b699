// The banked blit cores for raster ops other than plain copy (xor, or, and
// any op under any plane mask): each row of a banked side is brought into
// ordinary memory, merged by the frame buffer's row walk, and the
// destination row written back; ordinary memory is merged in place.
#include <algorithm>

#include "allocator.h"
#include "cfb.h"
#include "drawable.h"
#include "fb/cfb/cfb_blit_rows.h"
#include "vga256.h"
#include "vga256_target.h"

using namespace cfb_blit;

namespace {

// The words of a banked row that hold pixels [x, x + w), copied out.
uint32_t *WordsOut(const Vga256Target &t, int x, int y, int w, uint32_t *buffer) {
  const int first = x & ~3, bytes = ((x + w + 3) & ~3) - first;
  vga256::ReadRun(t.base + long(y) * t.stride + first, true, reinterpret_cast<uint8_t *>(buffer), size_t(bytes));
  return buffer;
}

uint32_t *RowOf(const Vga256Target &t, int y) { return reinterpret_cast<uint32_t *>(t.base + long(y) * t.stride); }

template <BlitKind K>
void BlitThroughRows(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                     const WirePoint *points, uint32_t planeMask) {
  const cfbBlitSchedule order(source, destination, region, points);
  if (order.count == 0) return;
  const Vga256Target s = vga256TargetOf(source), d = vga256TargetOf(destination);
  SourceInVideoMemory = s.banked;
  DestInVideoMemory = d.banked;
  long widest = 0;
  for (int i = 0; i < order.count; ++i) widest = std::max<long>(widest, order.boxes[i].x2 - order.boxes[i].x1);
  const long words = widest / 4 + 2;
  auto *sourceRow = static_cast<uint32_t *>(s.banked ? ServerAlloc(words * 4) : nullptr);
  auto *destinationRow = static_cast<uint32_t *>(d.banked ? ServerAlloc(words * 4) : nullptr);
  const cfbMergeRop merge(rop, vga256::Replicate(planeMask));
  for (int i = 0; i < order.count && (sourceRow || !s.banked) && (destinationRow || !d.banked); ++i) {
    const RegionBox &b = order.boxes[i];
    const WirePoint p = order.points[i];
    const int w = b.x2 - b.x1, h = b.y2 - b.y1;
    for (int r = 0; r < h; ++r) {
      const int k = order.up ? h - 1 - r : r;
      const uint32_t *from = s.banked ? WordsOut(s, p.x, p.y + k, w, sourceRow) : RowOf(s, p.y + k);
      const long sx = s.banked ? p.x & 3 : p.x;
      if (!d.banked) {
        BlitRow<8, K>(RowOf(d, b.y1 + k), from, b.x1, sx, w, order.left, merge);
        continue;
      }
      // Copied out, the rows no longer overlap.
      BlitRow<8, K>(WordsOut(d, b.x1, b.y1 + k, w, destinationRow), from, b.x1 & 3, sx, w, false, merge);
      const int first = b.x1 & ~3;
      vga256::WriteRun(d.base + long(b.y1 + k) * d.stride + first, true,
                       reinterpret_cast<const uint8_t *>(destinationRow), size_t(((b.x1 + w + 3) & ~3) - first));
    }
  }
  ServerFree(sourceRow);
  ServerFree(destinationRow);
}

}  // namespace

void vga256BlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                       const WirePoint *points, uint32_t planeMask, uint32_t) {
  BlitThroughRows<BlitKind::General>(source, destination, rop, region, points, planeMask);
}

void vga256BlitXor(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                   const WirePoint *points, uint32_t planeMask, uint32_t) {
  BlitThroughRows<BlitKind::Xor>(source, destination, rop, region, points, planeMask);
}

void vga256BlitOr(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                  const WirePoint *points, uint32_t planeMask, uint32_t) {
  BlitThroughRows<BlitKind::Or>(source, destination, rop, region, points, planeMask);
}
