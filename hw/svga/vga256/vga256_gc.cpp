// GC creation and validation on the banked 8-bit screen: the reduced raster
// op and its and/xor words, the composite clip and its one-box flag, a
// rotated copy of a narrow tile or stipple, and the choice, slot by slot, of
// the procedures in the GC's operation table.
#include "cfb.h"
#include "diagnostics.h"
#include "drawable.h"
#include "font_info.h"
#include "mi_drawing.h"
#include "mi_gc.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"
#include "vga256.h"

namespace {

struct Work {
  bool rop = false, lines = false, text = false, spans = false, area = false, rotation = false;
  bool AnyTable() const { return rop || lines || text || spans || area; }
};

// A width in bits that is a power of two of at most 32.
bool Narrow(int bits) { return bits > 0 && bits <= 32 && (bits & (bits - 1)) == 0; }

bool FullPlanes(uint32_t planeMask) { return (planeMask & 0xFF) == 0xFF; }

void PadStipple(GCRecord *gc) {
  PixmapRecord *stipple = gc->stipple;
  if (!stipple || !Narrow(stipple->drawable.width)) return;
  PixmapRecord *copy = cfb8DuplicatePixmap(stipple);
  if (!copy) return;
  cfb8PadTileToWord(copy);
  gc->screen->FreePixmap(stipple);
  gc->stipple = copy;
}

void WalkChangeBits(GCRecord *gc, uint32_t changes, Work &w) {
  if (changes & (GCFunction | GCForeground)) w.rop = true;
  if (changes & GCPlaneMask) w.rop = w.text = true;
  if (changes & (GCLineWidth | GCLineStyle)) w.lines = true;
  if (changes & GCFillStyle) w.text = w.spans = w.lines = w.area = true;
  if (changes & GCTile) w.spans = w.area = true;
  if (changes & GCStipple) {
    PadStipple(gc);
    w.spans = w.area = true;
  }
  if (changes & (GCTileStipXOrigin | GCTileStipYOrigin)) w.rotation = true;
  if (changes & GCFont) w.text = true;
}

void Rotate(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable) {
  const int xr = gc->patternOrigin.x + drawable->x, yr = gc->patternOrigin.y + drawable->y;
  PixmapRecord *tile = gc->tileHoldsPixel ? nullptr : gc->tile.pixmap;
  if (gc->fillStyle == FillTiled && tile && Narrow(tile->drawable.width * 8)) {
    cfb8DuplicateRotated(tile, &priv->rotatedPixmap, xr, yr);
    return;
  }
  const bool stippled = gc->fillStyle == FillStippled || gc->fillStyle == FillOpaqueStippled;
  if (stippled && gc->stipple && Narrow(gc->stipple->drawable.width)) {
    monofbDuplicateRotated(gc->stipple, &priv->rotatedPixmap, xr, yr);
    return;
  }
  cfbReleaseRotated(gc, priv);
}

void ChooseLines(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  const bool solidFill = gc->fillStyle == FillSolid;
  ops->FillPoly = miFillPolyGeneric;
  if (priv->oneRect && solidFill)
    ops->FillPoly = priv->rrop == Vga256FillCopy ? vga256FillPolyOneRectCopy : vga256FillPolyOneRectGeneral;
  if (gc->lineWidth != 0) {
    ops->PolyArc = miPolyArcWide;
  } else if (gc->lineStyle != LineSolid || !solidFill) {
    ops->PolyArc = miPolyArcZeroWidth;
  } else {
    ops->PolyArc = priv->rrop == Vga256FillCopy  ? vga256PolyArcZeroCopy
                   : priv->rrop == Vga256FillXor ? vga256PolyArcZeroXor
                                                 : vga256PolyArcZeroGeneral;
  }
  ops->PolySegment = miPolySegmentByLines;
  if (gc->lineStyle == LineSolid) {
    if (gc->lineWidth != 0) {
      ops->PolyLine = miPolyLineWide;
    } else if (!solidFill) {
      ops->PolyLine = miPolyLineZeroWidth;
    } else {
      ops->PolyLine = Vga256LowLevelProcs.polyLineSolid;
      ops->PolySegment = Vga256LowLevelProcs.polySegmentSolid;
    }
  } else if (gc->lineWidth == 0 && solidFill) {
    ops->PolyLine = vga256PolyLineDashed;
    ops->PolySegment = vga256PolySegmentDashed;
  } else {
    ops->PolyLine = miPolyLineWideDashed;
  }
}

void ChooseText(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  FontDrawingInfo font;
  if (!FontDrawingInfoOf(gc->font, &font)) return;
  if (!FontFitsGlyphWord(font)) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
    return;
  }
  const bool solid = gc->fillStyle == FillSolid;
  if (!solid)
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
  else
    ops->DrawGlyphs = priv->rrop == Vga256FillCopy ? vga256DrawGlyphs : vga256DrawGlyphsAnyRop;
  if (font.terminalFont && FullPlanes(gc->planeMask) && font.maxBounds.characterWidth >= 4)
    ops->DrawImageGlyphs = Vga256LowLevelProcs.imageGlyphsTerminal;
  else if (priv->rrop == Vga256FillCopy && solid && FullPlanes(gc->planeMask))
    ops->DrawImageGlyphs = cfb8DrawImageGlyphs;
  else
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
}

void ChooseSpans(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  switch (gc->fillStyle) {
    case FillSolid:
      if (Vga256LowLevelProcs.paintSpansSolid != vga256PaintSpansSolidGeneral)
        ops->PaintSpans = Vga256LowLevelProcs.paintSpansSolid;
      else
        ops->PaintSpans = priv->rrop == Vga256FillCopy  ? vga256PaintSpansSolidCopy
                          : priv->rrop == Vga256FillXor ? vga256PaintSpansSolidXor
                                                        : vga256PaintSpansSolidGeneral;
      return;
    case FillTiled:
      if (!priv->rotatedPixmap)
        ops->PaintSpans = vga256PaintSpansAnyTile;
      else if (gc->function == GXcopy && FullPlanes(gc->planeMask))
        ops->PaintSpans = vga256PaintSpansWordTileCopy;
      else
        ops->PaintSpans = vga256PaintSpansWordTileGeneral;
      return;
    case FillStippled:
      ops->PaintSpans = priv->rotatedPixmap ? vga256PaintSpansWordStipple : vga256UnnaturalStippleFS;
      return;
    default:
      ops->PaintSpans = priv->rotatedPixmap ? vga256PaintSpansWordOpaqueStipple : vga256UnnaturalStippleFS;
  }
}

void ChooseArea(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  const bool solid = gc->fillStyle == FillSolid;
  ops->FillThroughBitmap =
      solid && priv->rrop == Vga256FillCopy ? vga256FillThroughBitmapSolid : monofbFillThroughBitmap;
  if (!solid)
    ops->PolyFillArc = miPolyFillArcGeneric;
  else
    ops->PolyFillArc = priv->rrop == Vga256FillCopy ? vga256PolyFillArcCopy : vga256PolyFillArcGeneral;
}

}  // namespace

cfbGCPrivate *vga256GCPrivateOf(GCRecord *gc) {
  return cfbGCPrivateOf(gc);
}

GCFuncTable vga256GCFuncs = {vga256ValidateGC, miChangeGCNone, miCopyGCNone,    miFreeGCState,
                             miReplaceClip,    miRemoveClip,   miDuplicateClip, 0};

bool vga256CreateGC(GCRecord *gc) {
  if (gc->depth == 1) return monofbCreateGC(gc);
  if (gc->depth != 8) {
    PrintError("vga256CreateGC: unsupported depth: %d\n", gc->depth);
    return false;
  }
  gc->clientClip = nullptr;
  gc->clipKind = ClipNone;
  gc->ops = &vga256PlainOps;
  gc->funcs = &vga256GCFuncs;
  gc->translate = 1;
  cfbStartGCPrivate(vga256GCPrivateOf(gc), gc->function);
  return true;
}

GCOpTable *vga256PickPrebuiltOps(GCRecord *gc, cfbGCPrivate *priv) {
  if (gc->lineWidth != 0 || gc->lineStyle != LineSolid || gc->fillStyle != FillSolid || priv->rrop != Vga256FillCopy)
    return nullptr;
  FontDrawingInfo font;
  if (!FontDrawingInfoOf(gc->font, &font) || !FontFitsGlyphWord(font)) return nullptr;
  if (font.terminalFont && font.maxBounds.characterWidth > 3)
    return priv->oneRect ? &vga256TerminalOpsOneRect : &vga256TerminalOps;
  return priv->oneRect ? &vga256PlainOpsOneRect : &vga256PlainOps;
}

void vga256ValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  Work w;
  w.rotation = gc->lastWindowOrigin.x != drawable->x || gc->lastWindowOrigin.y != drawable->y;
  gc->lastWindowOrigin = {drawable->x, drawable->y};
  const bool serialDiffers = drawable->serialNumber != (gc->serialNumber & ~GCSerialChanged);
  if ((changes & (GCClipXOrigin | GCClipYOrigin | GCClipMask | GCSubwindowMode)) || serialDiffers) {
    miRecomputeGCClip(gc, drawable);
    const uint8_t oneRect = miRegionBoxCount(priv->compositeClip) == 1;
    if (oneRect != priv->oneRect) w.lines = true;
    priv->oneRect = oneRect;
  }
  WalkChangeBits(gc, changes, w);
  if (serialDiffers) w.spans = true;
  if (w.rotation || w.spans) Rotate(gc, priv, drawable);
  if (w.rop) {
    const int old = priv->rrop;
    priv->rrop = uint8_t(cfb8RopToAndXor(gc->function, gc->foreground, gc->planeMask, &priv->andWord, &priv->xorWord));
    if (priv->rrop == old)
      w.rop = false;
    else
      w.lines = w.text = w.spans = w.area = true;
  }
  if (!w.AnyTable()) return;
  if (GCOpTable *prebuilt = vga256PickPrebuiltOps(gc, priv)) {
    if (gc->ops->isCopy) miFreeOpTable(gc->ops);
    gc->ops = prebuilt;
    return;
  }
  if (!gc->ops->isCopy) {
    GCOpTable *copy = miCopyOpTable(gc->ops);
    if (!copy) return;
    copy->isCopy = 1;
    gc->ops = copy;
  }
  if (w.lines) ChooseLines(gc, priv, gc->ops);
  if (w.text) ChooseText(gc, priv, gc->ops);
  if (w.spans) ChooseSpans(gc, priv, gc->ops);
  if (w.area) ChooseArea(gc, priv, gc->ops);
}
