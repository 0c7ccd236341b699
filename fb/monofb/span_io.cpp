// Spans of depth-1 drawables: reading them (GetSpans, for every screen) and
// writing them from source bits with any raster op, clipped to the GC's
// composite clip (WriteSpans).
#include <algorithm>
#include <cstring>

#include "bit_rows.h"
#include "monofb.h"
#include "rop_merge.h"

using monofb::FetchBits;

namespace {

void StoreWord(uint8_t *destination, size_t index, uint32_t word) {
  std::memcpy(destination + index * 4, &word, 4);
}

int64_t SourceWords(int64_t width) { return width > 0 ? (width + 31) >> 5 : 0; }

}  // namespace

void monofbGetSpans(DrawableHeader *drawable, int, WirePoint *points, int *widths, int count,
                    uint8_t *destination) {
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  int64_t rowBits = int64_t(pixmap->stride) * 8;
  size_t out = 0;
  for (int i = 0; i < count; ++i) {
    int x = points[i].x, y = points[i].y;
    int64_t n = std::min<int64_t>(widths[i], rowBits - x);
    if (n <= 0) continue;
    bool inside = x >= 0 && y >= 0 && y < pixmap->drawable.height;
    const uint32_t *row = inside ? monofb::RowOf(pixmap, y) : nullptr;
    for (int64_t done = 0; done < n; done += 32) {
      int bits = static_cast<int>(std::min<int64_t>(32, n - done));
      uint32_t word = row ? FetchBits(row, x + done, bits) & monofb::PartMask(0, bits) : 0;
      StoreWord(destination, out++, word);
    }
  }
}

void monofbWriteOneSpan(int y, int spanX, int startX, int endX, const uint32_t *source, int rop,
                        uint32_t *destinationBase, int wordsPerRow) {
  const monofb::MergeTerms &terms = monofb::MergeTermsOf(unsigned(rop) & 15);
  uint32_t *row = destinationBase + ptrdiff_t(y) * wordsPerRow;
  for (int x = startX; x < endX;) {
    int offset = x & 31;
    int n = std::min(32 - offset, endX - x);
    uint32_t s = FetchBits(source, x - spanX, n) << offset;
    uint32_t *d = row + (x >> 5);
    *d = monofb::MergeMasked(terms, s, *d, monofb::PartMask(offset, n));
    x += n;
  }
}

namespace {

struct SpanTarget {
  uint32_t *base;
  int wordsPerRow;
  int rop;
};

void WriteOverlap(const SpanTarget &t, int y, int spanX, int64_t spanEnd, const RegionBox &box,
                  const uint32_t *source) {
  int64_t start = std::max<int64_t>(box.x1, spanX), end = std::min<int64_t>(box.x2, spanEnd);
  if (start < end)
    monofbWriteOneSpan(y, spanX, static_cast<int>(start), static_cast<int>(end), source, t.rop, t.base,
                       t.wordsPerRow);
}

}  // namespace

void monofbWriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *sourceBytes, ScreenPoint *points,
                      int32_t *widths, int count, bool sorted) {
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  SpanTarget target = {monofb::RowOf(pixmap, 0), monofb::WordsPerRow(pixmap), gc->function};
  BoxRegion *clip = monofbPrivateOf(gc)->compositeClip;
  int boxCount = miRegionIsEmpty(clip) ? 0 : miRegionBoxCount(clip);
  const RegionBox *boxes = miRegionBoxArray(clip);
  int bottom = monofb::OriginY(drawable) + drawable->height;
  auto *source = reinterpret_cast<const uint32_t *>(sourceBytes);
  int first = 0;
  for (int i = 0; i < count; source += SourceWords(widths[i]), ++i) {
    int x = points[i].x, y = points[i].y;
    int64_t end = int64_t(x) + widths[i];
    if (sorted) {
      if (y >= bottom) break;
      while (first < boxCount && boxes[first].y2 <= y) ++first;
      for (int b = first; b < boxCount && boxes[b].y1 <= y && boxes[b].x1 < end; ++b) {
        if (boxes[b].x2 <= x) continue;
        WriteOverlap(target, y, x, end, boxes[b], source);
        if (end <= boxes[b].x2) break;
      }
    } else {
      if (y < 0 || y >= bottom) continue;
      for (int b = 0; b < boxCount && boxes[b].y1 <= y; ++b)
        if (boxes[b].y2 > y) WriteOverlap(target, y, x, end, boxes[b], source);
    }
  }
}
