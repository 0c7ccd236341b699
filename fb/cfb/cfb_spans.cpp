// Spans of pixels: WriteSpans clips each span against the composite clip's
// boxes and writes the pieces with any raster op; GetSpans reads spans into
// a buffer, each span starting on a 32-bit boundary.
#include <algorithm>

#include "cfb.h"
#include "cfb_rows.h"
#include "diagnostics.h"
#include "drawable.h"
#include "gc.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

using namespace cfb_rows;

// Writes pixels [x1, x2) of row y. The source holds the unclipped span starting at spanX, so with
// spanX = 10 and x1 = 12 the first pixel written is source pixel 2. The caller must have clipped
// the range and the row.
template <int PSZ>
void cfbWriteOneSpan(int y, int spanX, int x1, int x2, const uint32_t *source, int rop, uint32_t *base,
                     int strideWords, uint32_t planeMask) {
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  uint32_t *row = base + long(y) * strideWords;
  // The fetch may start before the source. At 8 bits, with spanX = x1 = 10, the first word begins
  // at pixel 8 and so at source pixel -2. MaskRange limits the fetch to positions 2 and 3, which
  // are source pixels 0 and 1, and no word ahead of the buffer is read.
  ForRun<PSZ>(row, x1, x2 - x1, [&](uint32_t *d, uint32_t m, int wordX) {
    int i0, i1;
    MaskRange<PSZ>(m, &i0, &i1);
    *d = merge.MergeMasked(Fetch<PSZ>(source, long(wordX) - spanX, i0, i1), *d, m);
  });
}

template <int PSZ>
void cfbWriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points, int32_t *widths,
                   int count, bool sorted) {
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  BoxRegion *clip = cfbGCPrivateOf(gc)->compositeClip;
  // With an empty clip no box is visited, though the loop still steps through the spans.
  const int n = miRegionIsEmpty(clip) ? 0 : miRegionBoxCount(clip);
  const RegionBox *boxes = miRegionBoxArray(clip);
  const long yMax = long(drawable->y) + drawable->height;
  // Both ranges are half-open, so a box that only touches the span's end is rejected.
  auto piece = [&](const RegionBox &b, long x, long end, int y, const uint32_t *src) {
    if (b.x1 < end && b.x2 > x)
      cfbWriteOneSpan<PSZ>(y, static_cast<int>(x), static_cast<int>(std::max<long>(x, b.x1)),
                           static_cast<int>(std::min<long>(end, b.x2)), src, gc->function, t.base, t.strideWords,
                           gc->planeMask);
  };
  // For sorted spans, boxes before this index end above the current row and can't meet a later
  // one.
  int first = 0;
  for (int i = 0; i < count; ++i) {
    const int y = points[i].y;
    const long x = points[i].x, end = x + widths[i];
    const auto *src = reinterpret_cast<const uint32_t *>(source);
    // Advanced before any clip test, so a span that is skipped still leaves source at the next
    // span's pixels.
    source += PaddedLineBytes(widths[i], drawable->depth);
    if (sorted) {
      // Sorted rows only grow, so the first one past the drawable ends the request. The unsorted
      // branch can only skip such a span.
      if (y >= yMax) break;
      for (int k = first; k < n; ++k) {
        const RegionBox &b = boxes[k];
        if (b.y2 <= y) {
          if (k == first) first = k + 1;
          continue;
        }
        // Region boxes are ordered by band, then from left to right, so once a box starts below
        // the row or past the span's end, no later one can overlap it.
        if (b.y1 > y || b.x1 >= end) break;
        piece(b, x, end, y, src);
        if (b.x2 >= end) break;
      }
    } else {
      if (y < 0 || y >= yMax) continue;
      for (int k = 0; k < n; ++k) {
        if (boxes[k].y2 <= y) continue;
        if (boxes[k].y1 > y) break;
        piece(boxes[k], x, end, y, src);
      }
    }
  }
}

// Reads spans without clipping to a region. Bitmaps go to the 1-bit frame buffer, and any other
// mismatch in pixel size is fatal. maxWidth matters only to the bitmap path.
template <int PSZ>
void cfbGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                 uint8_t *buffer) {
  if (drawable->bitsPerPixel == 1) return monofbGetSpans(drawable, maxWidth, points, widths, count, buffer);
  if (drawable->bitsPerPixel != PSZ) FatalServerError("cfbGetSpans: invalid depth\n");
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, S = cfbPixelWord<PSZ>::PixelShift;
  // A window has no pixels of its own, so its rows are checked against the height of the screen
  // pixmap.
  PixmapRecord *pixmap = drawable->type == DrawablePixmap ? reinterpret_cast<PixmapRecord *>(drawable)
                                                          : cfbScreenPixmap<PSZ>(drawable->screen);
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  const long rowPixels = long(t.strideWords) * PPW;
  auto *out = reinterpret_cast<uint32_t *>(buffer);
  for (int i = 0; i < count; ++i) {
    long x = points[i].x, end = std::min<long>(x + widths[i], rowPixels);
    // Rows and columns outside the pixel memory read as nothing.
    if (points[i].y < 0 || points[i].y >= pixmap->drawable.height || x < 0) end = x;
    const uint32_t *row = end > x ? RowOf<PSZ>(t, points[i].y) : nullptr;
    const int w = static_cast<int>(std::max<long>(end - x, 0));
    // A request for one pixel stores a full word with the unused bits zero, while the loop below
    // keeps the buffer's bits beyond the run.
    if (count == 1 && widths[0] == 1 && w == 1) {
      *out = (row[x >> S] >> ((x & (PPW - 1)) * PSZ)) & cfbPixelWord<PSZ>::PixelMask;
      return;
    }
    // With w = 6 at 8 bits, the second step has n = 2: two pixels are fetched and the word's other
    // two keep their old contents. A full group gives index 0, whose partial end mask is all ones.
    for (int k = 0; k < w; k += PPW) {
      int n = std::min(PPW, w - k);
      uint32_t m = cfbMaskTables<PSZ>::EndPartial(n & (PPW - 1));
      out[k >> S] = (out[k >> S] & ~m) | (Fetch<PSZ>(row, x + k, 0, n) & m);
    }
    // Six pixels at 8 bits take two words. An empty span takes no word at 8 bits but one at 16 and
    // 32, so whoever walks the buffer must step the same way.
    long words = (w + PPW - 1) / PPW;
    if (PSZ != 8 && words == 0) words = 1;
    out += words;
  }
}

#define CFB_INSTANTIATE(PSZ)                                                                                    \
  template void cfbWriteOneSpan<PSZ>(int, int, int, int, const uint32_t *, int, uint32_t *, int, uint32_t);     \
  template void cfbWriteSpans<PSZ>(DrawableHeader *, GCRecord *, uint8_t *, ScreenPoint *, int32_t *, int, bool); \
  template void cfbGetSpans<PSZ>(DrawableHeader *, int, WirePoint *, int *, int, uint8_t *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
