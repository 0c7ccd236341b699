// WriteSpans on the banked screen: the source rows of a window's spans are
// clipped against the composite clip's bands and each piece is merged into
// video memory under the GC's raster op and plane mask.  Pixmaps go to the
// 8-bit colour frame buffer.
#include <algorithm>
#include <cstring>

#include "drawable.h"
#include "privates.h"
#include "vga256.h"
#include "vga256_target.h"

namespace {

using namespace vga256;

// Word i of the source row; words outside the row read as 0 (their pixels
// are masked off).
struct SourceRow {
  const uint32_t *words;
  long count;
  uint32_t Word(long i) const { return i >= 0 && i < count ? words[i] : 0; }
  // The four source pixels from pixel s on (s may lie before the row).
  uint32_t At(long s) const {
    const long i = s >> 2;
    const int e = int(s & 3);
    if (e == 0) return Word(i);
    return (Word(i) >> (8 * e)) | (Word(i + 1) << (32 - 8 * e));
  }
};

void WritePiece(int y, int spanX, int x1, int x2, const uint32_t *source, GCRecord *gc, const Vga256Target &t) {
  if (x2 <= x1) return;
  vga256WriteOneSpan(y, spanX, x1, x2, source, gc->function, t.base, t.stride >> 2, gc->planeMask);
}

}  // namespace

void vga256WriteOneSpan(int y, int spanX, int x1, int x2, const uint32_t *source, int rop, uint8_t *base,
                        int strideWords, uint32_t planeMask) {
  const bool banked = IsTagged(base);
  const cfbMergeRop merge(rop, Replicate(planeMask));
  const SourceRow src{source, ((x2 - spanX) + 3) >> 2};
  const int w = x2 - x1, o = x1 & 3;
  uint32_t *p = SelectWord(base + (long(y) * strideWords << 2) + (x1 & ~3), banked);
  long s = long(x1 & ~3) - spanX;  // source pixel of the word's first pixel
  if (o + w <= 4) {
    *p = merge.MergeMasked(src.At(s), *p, StartPartialMasks[o] & EndPartialMasks[x2 & 3]);
    return;
  }
  const uint32_t startMask = StartMasks[o], endMask = EndMasks[x2 & 3];
  int middle = startMask ? (w + o - 4) >> 2 : w >> 2;
  if (startMask) {
    *p = merge.MergeMasked(src.At(s), *p, startMask);
    p = Step(p + 1, banked);
    s += 4;
  }
  for (; middle > 0; --middle, s += 4) {
    *p = merge.Merge(src.At(s), *p);
    p = Step(p + 1, banked);
  }
  if (endMask) *p = merge.MergeMasked(src.At(s), *p, endMask);
}

void vga256WriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points,
                      int32_t *widths, int count, bool sorted) {
  if (drawable->type != DrawableWindow) return cfb8WriteSpans(drawable, gc, source, points, widths, count, sorted);
  const Vga256Target t = vga256DestinationOf(drawable);
  BoxRegion *clip = vga256GCPrivateOf(gc)->compositeClip;
  const RegionBox *boxes = miRegionBoxArray(clip), *end = boxes + (miRegionIsEmpty(clip) ? 0 : miRegionBoxCount(clip));
  const int yLimit = drawable->y + drawable->height;
  const RegionBox *band = boxes;
  for (int i = 0; i < count; ++i) {
    const int x = points[i].x, y = points[i].y, w = widths[i];
    const uint32_t *row = reinterpret_cast<const uint32_t *>(source);
    source += ((long(w) + 3) >> 2) << 2;
    if (sorted) {
      if (y >= yLimit) break;
      for (const RegionBox *b = band; b < end; ++b) {
        if (b->y2 <= y) {
          band = b + 1;
          continue;
        }
        if (b->y1 > y || b->x1 >= x + w) break;
        if (b->x2 <= x) continue;
        WritePiece(y, x, std::max<int>(x, b->x1), std::min<int>(x + w, b->x2), row, gc, t);
        if (x + w <= b->x2) break;
      }
    } else {
      if (y < 0 || y >= yLimit) continue;
      for (const RegionBox *b = boxes; b < end; ++b) {
        if (b->y2 <= y) continue;
        if (b->y1 > y) break;
        if (b->x1 < x + w && b->x2 > x)
          WritePiece(y, x, std::max<int>(x, b->x1), std::min<int>(x + w, b->x2), row, gc, t);
      }
    }
  }
}
