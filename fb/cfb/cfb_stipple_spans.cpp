// Stippled and opaque-stippled span painting: each pixel whose stipple bit
// is set takes the raster op with the foreground; a clear bit keeps the
// pixel (stippled) or takes the background (opaque stippled).  Every pixel
// size works a word at a time through the stipple tables, from the GC's
// rotated 32-pixel stipple or from a stipple of any size.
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

// The spans clipped to the GC, painted from `pattern` through the tables.
template <int PSZ, class Pattern>
void TableSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted,
                const Pattern &pattern, bool opaque) {
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  TablesFor<PSZ> tables;
  FillSpans(MemoryRowsAt<PSZ>{cfbTargetOf<PSZ>(drawable)}, pattern, n, p, w,
            StipplePainter<PSZ>{tables.Use(gc, opaque), true});
  ServerFree(p);
  ServerFree(w);
}

template <int PSZ>
void WordStippleSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                      bool sorted, bool opaque) {
  PixmapRecord *rotated = cfbGCPrivateOf(gc)->rotatedPixmap;
  if (!rotated || !rotated->drawable.height) return;
  TableSpans<PSZ>(drawable, gc, count, points, widths, sorted, WordStipple{rotated}, opaque);
}

}  // namespace

template <int PSZ>
void cfbPaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  WordStippleSpans<PSZ>(drawable, gc, count, points, widths, sorted, false);
}

template <int PSZ>
void cfbPaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                    int32_t *widths, bool sorted) {
  WordStippleSpans<PSZ>(drawable, gc, count, points, widths, sorted, true);
}

template <int PSZ>
void cfbUnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                           bool sorted) {
  PixmapRecord *stipple = gc->stipple;
  if (gc->planeMask == 0 || !stipple || !stipple->drawable.width || !stipple->drawable.height) return;
  const AnyStipple pattern{stipple, long(drawable->x) + gc->patternOrigin.x, long(drawable->y) + gc->patternOrigin.y};
  TableSpans<PSZ>(drawable, gc, count, points, widths, sorted, pattern, gc->fillStyle == FillOpaqueStippled);
}

#define CFB_STIPPLE_SPANS(PSZ)                                                                                      \
  template void cfbPaintSpansWordStipple<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);  \
  template void cfbPaintSpansWordOpaqueStipple<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *,   \
                                                    bool);                                                         \
  template void cfbUnnaturalStippleFS<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
CFB_STIPPLE_SPANS(8)
CFB_STIPPLE_SPANS(16)
CFB_STIPPLE_SPANS(32)
