// Stippled and opaque-stippled fills on the banked screen, through the
// 8-bit stipple tables: boxes and spans (a call's bank by bank) from the
// GC's rotated 32-pixel stipple, and from a stipple of any size.  The speed-ups store words
// without reading them back where the copy op allows; spans into pixmaps go
// to the frame buffer's own routines.
#include "cfb.h"
#include "drawable.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_stipple_rows.h"
#include "vga256_target.h"

using namespace cfb_stipple;
using vga256::BankedRows;

namespace {

// The boxes of a call bank by bank: each bank is selected once.
template <class Pattern>
void StippleBoxes(DrawableHeader *drawable, const Pattern &pattern, int count, const RegionBox *boxes,
                  const Painter &paint) {
  // Also sets DestInVideoMemory for this target, so it comes before any painting.
  const Vga256Target t = vga256DestinationOf(drawable);
  // The cut boxes keep their screen coordinates, so the pattern runs on across a bank end. A
  // pixmap in ordinary memory gets its boxes uncut in a single call.
  vga256::BoxesInBanks(t, drawable->screen->height, boxes, count, [&](const RegionBox *cut, int n) {
    FillBoxes(BankedRows{t}, pattern, n, cut, paint);
  });
}

void WordStippleBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes, bool opaque,
                      bool copyStores) {
  PixmapRecord *rotated = vga256GCPrivateOf(gc)->rotatedPixmap;
  // Without a rotated stipple, or with one of no rows, the call draws nothing.
  if (!rotated || !rotated->drawable.height) return;
  const Painter paint{cfbUseStippleTables(gc, opaque), copyStores};
  StippleBoxes(drawable, WordStipple{rotated}, count, boxes, paint);
}

// The pattern is anchored to the drawable, while boxes and spans come in screen coordinates, so
// both offsets are added: a window at x = 100 with a pattern origin of 5 starts its stipple at
// 105.
AnyStipple AnyStippleOf(DrawableHeader *drawable, GCRecord *gc) {
  return {gc->stipple, long(drawable->x) + gc->patternOrigin.x, long(drawable->y) + gc->patternOrigin.y};
}

// The pointer is tested first, since the size is read through it; a stipple of zero width or
// height has no bits to repeat.
bool HasStipple(GCRecord *gc) { return gc->stipple && gc->stipple->drawable.width && gc->stipple->drawable.height; }

// The spans clipped to the GC, painted into the screen.
template <class Pattern>
void WindowSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted,
                 const Pattern &pattern, const Painter &paint) {
  // Owns the clipped arrays that SpansInBanks reads, so it must live until the last bank is
  // painted.
  vga256::ClippedSpans spans;
  if (!spans.Clip(vga256GCPrivateOf(gc)->compositeClip, count, points, widths, sorted)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  // Run gets the x and y of each piece, not of the whole span, so the stipple phase must follow
  // from the position alone.
  vga256::SpansInBanks(t, spans.count, spans.points, spans.widths,
                       [&](int x, int y, int w) { pattern.Run(BankedRows{t}, x, y, w, paint); });
}

// Spans always ask for the copy stores, where the box fills leave that choice to their entry
// point.
void WordStippleSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                      bool sorted, bool opaque) {
  PixmapRecord *rotated = vga256GCPrivateOf(gc)->rotatedPixmap;
  if (!rotated || !rotated->drawable.height) return;
  WindowSpans(drawable, gc, count, points, widths, sorted, WordStipple{rotated},
              Painter{cfbUseStippleTables(gc, opaque), true});
}

}  // namespace

// The four word-stipple box fills differ only in two flags: whether the stipple is opaque, and
// whether copy stores may be used. Pixmaps need no branch here, because BankedRows paints unbanked
// memory directly.
void vga256FillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, false, false);
}

void vga256FillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, true, false);
}

void vga256FillBoxesWordStippleFast(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, false, true);
}

void vga256FillBoxesWordOpaqueStippleFast(DrawableHeader *drawable, GCRecord *gc, int count,
                                          const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, true, true);
}

// Opacity is read from the GC's fill style at each call, so one entry serves both stippled styles;
// anything but FillOpaqueStippled is painted as transparent.
void vga256FillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  if (!HasStipple(gc)) return;
  const Painter paint{cfbUseStippleTables(gc, gc->fillStyle == FillOpaqueStippled), false};
  StippleBoxes(drawable, AnyStippleOf(drawable, gc), count, boxes, paint);
}

void vga256PaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                 int32_t *widths, bool sorted) {
  // Pixmap spans are passed on as they came, before any clipping here; only the window path clips
  // them in WindowSpans.
  if (drawable->type == DrawablePixmap) return cfb8PaintSpansWordStipple(drawable, gc, count, points, widths, sorted);
  WordStippleSpans(drawable, gc, count, points, widths, sorted, false);
}

void vga256PaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                       int32_t *widths, bool sorted) {
  if (drawable->type == DrawablePixmap)
    return cfb8PaintSpansWordOpaqueStipple(drawable, gc, count, points, widths, sorted);
  WordStippleSpans(drawable, gc, count, points, widths, sorted, true);
}

// The pixmap test comes before the stipple test, so an empty stipple ends the call here only for
// windows. As in the any-size box fill, copy stores stay off and the fill style decides opacity.
void vga256UnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  if (drawable->type == DrawablePixmap) return cfb8UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
  if (!HasStipple(gc)) return;
  WindowSpans(drawable, gc, count, points, widths, sorted, AnyStippleOf(drawable, gc),
              Painter{cfbUseStippleTables(gc, gc->fillStyle == FillOpaqueStippled), false});
}
