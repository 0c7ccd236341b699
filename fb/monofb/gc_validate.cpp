// Validation of depth-1 GCs: the composite clip, the rotated pattern, the
// reduced raster ops, and the choice of every drawing procedure that depends
// on the GC's state, either as a prebuilt table or in a private copy.
#include "core_utilities.h"
#include "drawable.h"
#include "font_info.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

namespace {

// Brings a depth-1 GC up to date with its changed fields and the drawable it is about to draw on.
// monofbValidateGC sorts the change mask into groups, refreshes the clip, the rotated pattern and
// the reduced ops in that order, and then fills the op table. The order matters because the Choose
// functions read rop and rotatedPixmap from the private record. The table is either a shared
// prebuilt one, taken as it is, or a private copy in which only the slots of the changed groups
// are chosen again.
constexpr uint32_t ClipChanges = GCSubwindowMode | GCClipXOrigin | GCClipYOrigin | GCClipMask;

struct Changes {
  bool rop = false, line = false, fill = false, rotation = false, text = false;
};

Changes CollectChanges(const GCRecord *gc, uint32_t mask) {
  Changes c;
  c.rop = mask & (GCFunction | GCForeground | GCBackground);
  c.line = mask & (GCLineWidth | GCLineStyle | GCJoinStyle);
  c.fill = mask & GCFillStyle;
  // A tile that holds a pixel has no bitmap to rotate. A new pattern also counts as a fill change,
  // because its width may decide between the rotated and the general painters.
  if ((mask & GCTile) && !gc->tileHoldsPixel) c.rotation = c.fill = true;
  if ((mask & GCStipple) && gc->stipple) c.rotation = c.fill = true;
  // Moving the origin changes the rotated bits but not whether the pattern fits a word, so the
  // chosen procedures can stay.
  if (mask & (GCTileStipXOrigin | GCTileStipYOrigin)) c.rotation = true;
  c.text = mask & GCFont;
  return c;
}

PixmapRecord *FillPattern(const GCRecord *gc) {
  switch (gc->fillStyle) {
    case FillTiled:
      return gc->tileHoldsPixel ? nullptr : gc->tile.pixmap;
    case FillStippled:
    case FillOpaqueStippled:
      return gc->stipple;
    default:
      return nullptr;
  }
}

// A power of two up to 32 repeats a whole number of times in a word: 8 & 7 is 0, so width 8
// passes, while 24 & 23 is 16, so width 24 fails.
bool FitsOneWord(const PixmapRecord *pattern) {
  unsigned w = pattern->drawable.width;
  return w != 0 && w <= 32 && (w & (w - 1)) == 0;
}

void RefreshRotatedPattern(GCRecord *gc, monofbGCPrivate *priv, DrawableHeader *drawable, int originX,
                           int originY) {
  PixmapRecord *pattern = FillPattern(gc);
  if (pattern && FitsOneWord(pattern)) {
    // The window origin is added so that the pattern is aligned in the absolute coordinates the
    // painters work in.
    monofbDuplicateRotated(pattern, &priv->rotatedPixmap, gc->patternOrigin.x + originX,
                           gc->patternOrigin.y + originY);
  } else if (priv->rotatedPixmap) {
    // A copy left from an earlier pattern has to go, because ChooseFillOps takes a non-null
    // rotatedPixmap to mean that the present pattern fits a word.
    drawable->screen->FreePixmap(priv->rotatedPixmap);
    priv->rotatedPixmap = nullptr;
  }
}

void ReduceRops(GCRecord *gc, monofbGCPrivate *priv) {
  priv->rop = monofbSimplifyRop(gc->function, gc->foreground);
  // A tile supplies its own source bits, so the GC's function applies unreduced; the other styles
  // paint the foreground bit, which is already folded into rop.
  priv->ropFillArea = gc->fillStyle == FillTiled ? gc->function : priv->rop;
  if (gc->fillStyle != FillOpaqueStippled) return;
  // With foreground 1 and background 0 the stipple's bits are the very bits to paint. With 0 and 1
  // they are the opposite, which the inverse op makes up for. Equal colours paint one bit
  // everywhere, as a solid fill does.
  unsigned foreground = gc->foreground & 1, background = gc->background & 1;
  if (foreground != background)
    priv->ropOpaqueStipple = foreground ? gc->function : monofbInverseRop[gc->function & 15];
  else
    priv->ropOpaqueStipple = priv->rop;
  priv->ropFillArea = priv->ropOpaqueStipple;
}

// Solid fills, and opaque stipples whose two colours are the same.
bool SolidLike(const GCRecord *gc) {
  // Only bit 0 of each colour counts, so foreground 3 and background 1 are the same colour here.
  return gc->fillStyle == FillSolid ||
         (gc->fillStyle == FillOpaqueStippled && (gc->foreground & 1) == (gc->background & 1));
}

// Solid here means FillSolid alone, so an opaque stipple with equal colours still takes the
// generic line code. An inverting op also keeps zero-width arcs on the generic procedure.
void ChooseLineOps(GCRecord *gc, GCOpTable *ops, uint8_t rop) {
  bool solidFill = gc->fillStyle == FillSolid;
  if (gc->lineWidth != 0)
    ops->PolyArc = miPolyArcWide;
  else if (gc->lineStyle == LineSolid && solidFill && (rop == monofbRopSet || rop == monofbRopClear))
    ops->PolyArc = monofbPolyArcZero;
  else
    ops->PolyArc = miPolyArcZeroWidth;

  // Set first and replaced only in the two zero-width solid cases, so that a private table does
  // not keep a segment procedure from an earlier state.
  ops->PolySegment = miPolySegmentByLines;
  if (gc->lineStyle == LineSolid) {
    if (gc->lineWidth == 0 && solidFill) {
      ops->PolyLine = monofbPolyLineSolid;
      ops->PolySegment = monofbPolySegmentSolid;
    } else {
      ops->PolyLine = gc->lineWidth == 0 ? miPolyLineZeroWidth : miPolyLineWide;
    }
  } else if (gc->lineWidth == 0 && solidFill) {
    ops->PolyLine = monofbPolyLineDashed;
    ops->PolySegment = monofbPolySegmentDashed;
  } else {
    // Dashed lines of zero width come here too when their fill is a pattern.
    ops->PolyLine = miPolyLineWideDashed;
  }
}

void ChooseTextOps(GCRecord *gc, GCOpTable *ops, uint8_t rop) {
  FontDrawingInfo font;
  bool hasFont = FontDrawingInfoOf(gc->font, &font);
  // Glyph rows wider than a word cannot go through the one-word row drawers, so both slots fall
  // back to the generic code.
  if (hasFont && !FontFitsGlyphWord(font)) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
    return;
  }
  bool foreground = gc->foreground & 1;
  // The terminal drawers write each cell as the glyph bits or their inverse, which is right only
  // when background and foreground differ. With both 1, a cell should be all ones, and the
  // ordinary image drawers do that.
  if (hasFont && font.terminalFont && (gc->foreground & 1) != (gc->background & 1))
    ops->DrawImageGlyphs = foreground ? monofbDrawImageGlyphsTerminal : monofbDrawImageGlyphsTerminalInverse;
  else
    ops->DrawImageGlyphs = foreground ? monofbDrawImageGlyphs : monofbDrawImageGlyphsInverse;
  if (!SolidLike(gc)) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
    return;
  }
  switch (rop) {
    case monofbRopSet: ops->DrawGlyphs = monofbDrawGlyphsSet; break;
    case monofbRopClear: ops->DrawGlyphs = monofbDrawGlyphsClear; break;
    case monofbRopInvert: ops->DrawGlyphs = monofbDrawGlyphsInvert; break;
    default: ops->DrawGlyphs = DoNothingHook; break;
  }
}

// FillPoly is set along with PaintSpans, replacing the generic procedure that ChooseFillOps stored
// just before. An op that changes nothing gets the empty hook in both slots.
void ChooseSolidSpans(GCOpTable *ops, uint8_t rop) {
  switch (rop) {
    case monofbRopSet:
      ops->PaintSpans = monofbPaintSpansSet;
      ops->FillPoly = monofbFillPolySet;
      break;
    case monofbRopClear:
      ops->PaintSpans = monofbPaintSpansClear;
      ops->FillPoly = monofbFillPolyClear;
      break;
    case monofbRopInvert:
      ops->PaintSpans = monofbPaintSpansInvert;
      ops->FillPoly = monofbFillPolyInvert;
      break;
    default:
      ops->PaintSpans = DoNothingHook;
      ops->FillPoly = DoNothingHook;
      break;
  }
}

// Reached only for fills that are not SolidLike, so the first branch serves tiles and two-coloured
// opaque stipples. The reduced op picks the procedure only for a plain stipple with a rotated
// copy.
void ChoosePatternSpans(GCRecord *gc, GCOpTable *ops, uint8_t rop, bool rotated) {
  if (gc->fillStyle != FillStippled) {
    ops->PaintSpans = rotated ? monofbPaintSpansTile : monofbPaintSpansAnyTile;
    return;
  }
  if (!rotated) {
    ops->PaintSpans = monofbPaintSpansAnyStipple;
    return;
  }
  switch (rop) {
    case monofbRopSet: ops->PaintSpans = monofbPaintSpansStippleSet; break;
    case monofbRopClear: ops->PaintSpans = monofbPaintSpansStippleClear; break;
    case monofbRopInvert: ops->PaintSpans = monofbPaintSpansStippleInvert; break;
    default: ops->PaintSpans = DoNothingHook; break;
  }
}

monofbFillAreaProc AreaPainter(GCRecord *gc, uint8_t rop) {
  if (gc->fillStyle == FillTiled) return gc->function == GXcopy ? monofbFillAreaTileCopy : monofbFillAreaTileGeneral;
  // Two-coloured opaque stipples have already been sent to the span code by ChooseFillOps, so true
  // here means a plain stipple.
  bool stippled = !SolidLike(gc);
  switch (rop) {
    case monofbRopSet: return stippled ? monofbFillAreaStippleSet : monofbFillAreaSet;
    case monofbRopClear: return stippled ? monofbFillAreaStippleClear : monofbFillAreaClear;
    case monofbRopInvert: return stippled ? monofbFillAreaStippleInvert : monofbFillAreaInvert;
    default: return DoNothingHook;
  }
}

void ChooseFillOps(GCRecord *gc, GCOpTable *ops, monofbGCPrivate *priv) {
  uint8_t rop = priv->rop;
  bool rotated = priv->rotatedPixmap != nullptr;
  ops->FillThroughBitmap = monofbFillThroughBitmap;
  ops->FillPoly = miFillPolyGeneric;
  if (SolidLike(gc)) {
    ops->FillThroughBitmap = monofbFillThroughBitmapSolid;
    ChooseSolidSpans(ops, rop);
  } else {
    ChoosePatternSpans(gc, ops, rop, rotated);
  }
  ops->PolyFillArc = gc->fillStyle == FillSolid ? monofbPolyFillArc : miPolyFillArcGeneric;
  // The area painters need the rotated one-word pattern, so a tile 24 bits wide is filled by
  // spans. A two-coloured opaque stipple goes that way even when it has a rotated copy.
  bool bySpans = ((gc->fillStyle == FillTiled || gc->fillStyle == FillStippled) && !rotated) ||
                 (gc->fillStyle == FillOpaqueStippled && !SolidLike(gc));
  if (bySpans) {
    ops->PolyFillRectangle = miPolyFillRectangleBySpans;
    return;
  }
  ops->PolyFillRectangle = monofbPolyFillRectangle;
  priv->fillArea = AreaPainter(gc, rop);
}

// A prebuilt table when one fits, else a private copy to edit; true when
// the prebuilt table settled every slot.
bool SettleOnTable(GCRecord *gc) {
  // The old table is released only when it differs from the chosen one, and before gc->ops loses
  // track of it.
  if (GCOpTable *prebuilt = monofbPickPrebuiltOps(gc)) {
    if (gc->ops != prebuilt) miFreeOpTable(gc->ops);
    gc->ops = prebuilt;
    return true;
  }
  // Prebuilt tables are shared between GCs, so slots may be edited only in a copy. A GC that
  // already owns one keeps it, along with the slots this validation does not choose again.
  if (!gc->ops->isCopy) gc->ops = miCopyOpTable(gc->ops);
  return false;
}

}  // namespace

void monofbValidateGC(GCRecord *gc, uint32_t changedMask, DrawableHeader *drawable) {
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  int originX = drawable->type == DrawablePixmap ? 0 : drawable->x;
  int originY = drawable->type == DrawablePixmap ? 0 : drawable->y;
  bool moved = gc->lastWindowOrigin.x != originX || gc->lastWindowOrigin.y != originY;
  gc->lastWindowOrigin.x = static_cast<int16_t>(originX);
  gc->lastWindowOrigin.y = static_cast<int16_t>(originY);

  // The changed flag is masked off the GC's serial before comparing, so a mismatch means that the
  // clip was worked out for another drawable or an earlier state of this one.
  if ((changedMask & ClipChanges) || drawable->serialNumber != (gc->serialNumber & ~GCSerialChanged))
    miRecomputeGCClip(gc, drawable);

  Changes c = CollectChanges(gc, changedMask);
  if (moved) c.rotation = true;
  // This comes before the return for an empty mask, because a moved window needs its pattern
  // realigned even when no GC field has changed.
  if (c.rotation || c.fill) RefreshRotatedPattern(gc, priv, drawable, originX, originY);
  if (changedMask == 0) return;

  if (c.rop || c.fill) {
    ReduceRops(gc, priv);
    // Line, text and fill procedures all depend on the reduced op, and c.fill makes all three
    // choosers below run. A change of function alone therefore chooses every group again, while a
    // change of line width alone runs only ChooseLineOps.
    c.fill = true;
  }
  // A change of pattern origin or clip alone ends here with the op table as it was.
  if (!(c.line || c.fill || c.text)) return;
  if (SettleOnTable(gc)) return;
  if (c.line || c.fill) ChooseLineOps(gc, gc->ops, priv->rop);
  if (c.text || c.fill) ChooseTextOps(gc, gc->ops, priv->rop);
  if (c.fill) ChooseFillOps(gc, gc->ops, priv);
}
