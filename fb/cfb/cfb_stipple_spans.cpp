// Stippled and opaque-stippled span painting: each pixel whose stipple bit
// is set takes the raster op with the foreground; a clear bit keeps the
// pixel (stippled) or takes the background (opaque stippled).  The 8-bit
// build works four pixels at a time through the stipple tables, from the
// GC's rotated 32-pixel stipple or from a stipple of any size.
#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "cfb_stipple_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_rows;
using namespace cfb_stipple;

namespace {

bool StippleBit(PixmapRecord *stipple, int column, int row) {
  return (StippleRow(stipple, row)[column >> 5] >> (column & 31)) & 1;
}

// The 16- and 32-bit builds have no tables: pixel by pixel.
template <int PSZ>
void PixelStippleSpans(DrawableHeader *drawable, GCRecord *gc, int n, const ScreenPoint *p, const int32_t *w) {
  PixmapRecord *stipple = gc->stipple;
  using PW = cfbPixelWord<PSZ>;
  const bool opaque = gc->fillStyle == FillOpaqueStippled;
  const uint32_t fg = PW::Replicate(gc->foreground), bg = PW::Replicate(gc->background);
  const cfbMergeRop merge(gc->function, PW::Replicate(gc->planeMask));
  const int sw = stipple->drawable.width, sh = stipple->drawable.height;
  const long xo = long(drawable->x) + gc->patternOrigin.x, yo = long(drawable->y) + gc->patternOrigin.y;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  for (int i = 0; i < n; ++i) {
    int row = Modulo(p[i].y - yo, sh);
    ForRun<PSZ>(RowOf<PSZ>(t, p[i].y), p[i].x, w[i], [&](uint32_t *d, uint32_t m, int wordX) {
      uint32_t set = 0;
      for (int k = 0; k < PW::PixelsPerWord; ++k) {
        uint32_t pixel = cfbMaskTables<PSZ>::Pixel(k);
        if ((m & pixel) && StippleBit(stipple, Modulo(wordX + k - xo, sw), row)) set |= pixel;
      }
      if (opaque) {
        *d = merge.MergeMasked((fg & set) | (bg & ~set), *d, m);
      } else if (set & m) {
        *d = merge.MergeMasked(fg, *d, set & m);
      }
    });
  }
}

// Through the tables, four pixels at a time.
void TableStippleSpans(DrawableHeader *drawable, GCRecord *gc, int n, const ScreenPoint *p, const int32_t *w) {
  const Painter paint{cfbUseStippleTables(gc, gc->fillStyle == FillOpaqueStippled), true};
  const AnyStipple pattern{gc->stipple, long(drawable->x) + gc->patternOrigin.x,
                           long(drawable->y) + gc->patternOrigin.y};
  FillSpans(MemoryRows{cfbTargetOf<8>(drawable)}, pattern, n, p, w, paint);
}

void WordStippleSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                      bool sorted, bool opaque) {
  PixmapRecord *rotated = cfbGCPrivateOf(gc)->rotatedPixmap;
  if (!rotated || !rotated->drawable.height) return;
  const Painter paint{cfbUseStippleTables(gc, opaque), true};
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  FillSpans(MemoryRows{cfbTargetOf<8>(drawable)}, WordStipple{rotated}, n, p, w, paint);
  ServerFree(p);
  ServerFree(w);
}

}  // namespace

void cfbPaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  WordStippleSpans(drawable, gc, count, points, widths, sorted, false);
}

void cfbPaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                    int32_t *widths, bool sorted) {
  WordStippleSpans(drawable, gc, count, points, widths, sorted, true);
}

template <int PSZ>
void cfbUnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                           bool sorted) {
  PixmapRecord *stipple = gc->stipple;
  if (gc->planeMask == 0 || !stipple || !stipple->drawable.width || !stipple->drawable.height) return;
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  if constexpr (PSZ == 8)
    TableStippleSpans(drawable, gc, n, p, w);
  else
    PixelStippleSpans<PSZ>(drawable, gc, n, p, w);
  ServerFree(p);
  ServerFree(w);
}

template void cfbUnnaturalStippleFS<8>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
template void cfbUnnaturalStippleFS<16>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
template void cfbUnnaturalStippleFS<32>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
