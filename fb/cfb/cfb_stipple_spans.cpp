// Stippled and opaque-stippled span painting from a stipple of any size:
// each pixel whose stipple bit is set takes the raster op with the
// foreground; a clear bit keeps the pixel (stippled) or takes the background.
#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_rows;

namespace {

bool StippleBit(PixmapRecord *stipple, int column, int row) {
  const auto *words = static_cast<const uint32_t *>(stipple->pixels) + long(row) * (stipple->stride >> 2);
  return (words[column >> 5] >> (column & 31)) & 1;
}

}  // namespace

template <int PSZ>
void cfbUnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                           bool sorted) {
  PixmapRecord *stipple = gc->stipple;
  if (gc->planeMask == 0 || !stipple || !stipple->drawable.width || !stipple->drawable.height) return;
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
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
  ServerFree(p);
  ServerFree(w);
}

template void cfbUnnaturalStippleFS<8>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
template void cfbUnnaturalStippleFS<16>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
template void cfbUnnaturalStippleFS<32>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
