// The GC validation both the colour frame buffer and the banked screen run:
// which changed values make which slot groups stale, the composite clip,
// narrow stipples padded to a word, narrow tiles and stipples kept rotated
// to the drawable's origin, the reduced raster op, and the prebuilt table
// or the GC's own edited copy.
#include "cfb_gc_validation.h"

#include "cfb.h"
#include "drawable.h"
#include "gc.h"
#include "mi_gc.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

void cfbReleaseRotated(GCRecord *gc, cfbGCPrivate *priv) {
  if (!priv->rotatedPixmap) return;
  gc->screen->FreePixmap(priv->rotatedPixmap);
  priv->rotatedPixmap = nullptr;
}

namespace {

// What the changes make stale.
struct Stale {
  bool rrop = false, lines = false, text = false, spans = false, area = false, rotation = false;
  bool AnyGroup() const { return lines || text || spans || area; }
};

// A width times bits per pixel that is a power of two of at most 32.
bool Narrow(int width, int bitsPerPixel) {
  int bits = width * bitsPerPixel;
  return bits > 0 && bits <= 32 && (bits & (bits - 1)) == 0;
}

template <int PSZ>
void PadStipple(GCRecord *gc) {
  PixmapRecord *stipple = gc->stipple;
  if (!stipple || !Narrow(stipple->drawable.width, 1)) return;
  PixmapRecord *copy = cfbDuplicatePixmap<PSZ>(stipple);
  if (!copy) return;
  cfbPadTileToWord<PSZ>(copy);
  gc->screen->FreePixmap(stipple);
  gc->stipple = copy;
}

template <int PSZ>
void WalkChangeBits(GCRecord *gc, uint32_t changes, Stale &s) {
  if (changes & (GCFunction | GCForeground)) s.rrop = true;
  if (changes & GCPlaneMask) s.rrop = s.text = true;
  if (changes & (GCLineWidth | GCLineStyle)) s.lines = true;
  if (changes & GCFillStyle) s.text = s.spans = s.lines = s.area = true;
  if (changes & GCTile) s.spans = s.area = true;
  if (changes & GCStipple) {
    PadStipple<PSZ>(gc);
    s.spans = s.area = true;
  }
  if (changes & (GCTileStipXOrigin | GCTileStipYOrigin)) s.rotation = true;
  if (changes & GCFont) s.text = true;
}

template <int PSZ>
void Rotate(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable) {
  int xr = gc->patternOrigin.x + drawable->x, yr = gc->patternOrigin.y + drawable->y;
  PixmapRecord *tile = gc->tileHoldsPixel ? nullptr : gc->tile.pixmap;
  if (gc->fillStyle == FillTiled && tile && Narrow(tile->drawable.width, tile->drawable.bitsPerPixel)) {
    cfbDuplicateRotated<PSZ>(tile, &priv->rotatedPixmap, xr, yr);
    return;
  }
  bool stippled = gc->fillStyle == FillStippled || gc->fillStyle == FillOpaqueStippled;
  if (stippled && gc->stipple && Narrow(gc->stipple->drawable.width, 1)) {
    monofbDuplicateRotated(gc->stipple, &priv->rotatedPixmap, xr, yr);
    return;
  }
  cfbReleaseRotated(gc, priv);
}

// The clip follows the drawable; a change of its one-box flag makes the
// line group stale.
void RecomputeClip(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable, Stale &s) {
  miRecomputeGCClip(gc, drawable);
  uint8_t oneRect = miRegionBoxCount(priv->compositeClip) == 1;
  if (oneRect != priv->oneRect) s.lines = true;
  priv->oneRect = oneRect;
}

template <int PSZ>
void ReduceRop(GCRecord *gc, cfbGCPrivate *priv, Stale &s) {
  int old = priv->rrop;
  priv->rrop = uint8_t(cfbRopToAndXor<PSZ>(gc->function, gc->foreground, gc->planeMask, &priv->andWord, &priv->xorWord));
  if (priv->rrop != old) s.lines = s.text = s.spans = s.area = true;
}

void ChooseTable(const cfbGCChoices &choices, GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable,
                 const Stale &s) {
  if (GCOpTable *prebuilt = choices.prebuilt(gc, priv)) {
    miFreeOpTable(gc->ops);
    gc->ops = prebuilt;
    return;
  }
  if (!gc->ops->isCopy) gc->ops = miCopyOpTable(gc->ops);
  if (s.lines) choices.lines(gc, priv, drawable, gc->ops);
  if (s.text) choices.text(gc, priv, gc->ops);
  if (s.spans) choices.spans(gc, priv, gc->ops);
  if (s.area) choices.area(gc, priv, gc->ops);
}

}  // namespace

template <int PSZ>
void cfbValidateGCWith(const cfbGCChoices &choices, GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  Stale s;
  s.rotation = gc->lastWindowOrigin.x != drawable->x || gc->lastWindowOrigin.y != drawable->y;
  gc->lastWindowOrigin = {drawable->x, drawable->y};
  bool serialDiffers = drawable->serialNumber != (gc->serialNumber & ~GCSerialChanged);
  if ((changes & (GCClipXOrigin | GCClipYOrigin | GCClipMask | GCSubwindowMode)) || serialDiffers)
    RecomputeClip(gc, priv, drawable, s);
  WalkChangeBits<PSZ>(gc, changes, s);
  if (serialDiffers) s.spans = true;
  if (s.rotation || s.spans) Rotate<PSZ>(gc, priv, drawable);
  if (s.rrop) ReduceRop<PSZ>(gc, priv, s);
  // Tiles are drawn by the function and plane mask themselves, which may
  // change while the reduced op stays (GXcopy and GXorInverted of 0 both
  // copy all ones).
  if ((changes & (GCFunction | GCPlaneMask)) && gc->fillStyle == FillTiled) s.spans = true;
  if (s.AnyGroup()) ChooseTable(choices, gc, priv, drawable, s);
}

template void cfbValidateGCWith<8>(const cfbGCChoices &, GCRecord *, uint32_t, DrawableHeader *);
template void cfbValidateGCWith<16>(const cfbGCChoices &, GCRecord *, uint32_t, DrawableHeader *);
template void cfbValidateGCWith<32>(const cfbGCChoices &, GCRecord *, uint32_t, DrawableHeader *);
