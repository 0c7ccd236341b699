// GCs on the banked 8-bit screen: creation, the prebuilt op tables' choice,
// and the procedures validation (the colour frame buffer's, shared) puts in
// a GC's own table.
#include "cfb.h"
#include "cfb_gc_validation.h"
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

// Only the low byte counts on an 8-bit screen: masks 0xFF and 0xFFFFFFFF both pass, 0xFFFFFF7F
// does not.
bool FullPlanes(uint32_t planeMask) { return (planeMask & 0xFF) == 0xFF; }

// Fills in the polygon, arc, line and segment entries. Pointers are copied out of
// Vga256LowLevelProcs here, so a procedure installed there later reaches a GC's own table only
// when this runs again.
void ChooseLines(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *, GCOpTable *ops) {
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
  // Default for wide and patterned lines. The two branches for zero-width lines with solid fill
  // replace it, so it has to be set before them.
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
    // Reached by dashed lines that are wide or not solidly filled, so a zero-width dashed line
    // with a tile ends up here too.
    ops->PolyLine = miPolyLineWideDashed;
  }
}

void ChooseText(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  FontDrawingInfo font;
  // Without font information both glyph entries keep whatever they held before.
  if (!FontDrawingInfoOf(gc->font, &font)) return;
  // The glyph drawers of this screen take each glyph row as one 32-bit word, so a font that does
  // not fit goes to the generic routines whatever the fill style or raster op.
  if (!FontFitsGlyphWord(font)) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
    return;
  }
  const bool solid = gc->fillStyle == FillSolid;
  // vga256DrawGlyphs stores the foreground and never reads andWord, so it is right only for the
  // copy reduction; other reduced ops need the merging variant.
  if (!solid)
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
  else
    ops->DrawGlyphs = priv->rrop == Vga256FillCopy ? vga256DrawGlyphs : vga256DrawGlyphsAnyRop;
  // Fill style and raster op are left out of this test because the X protocol draws image text as
  // a solid copy regardless of them; only the plane mask matters. The width limit must agree with
  // vga256PickPrebuiltOps: 4 passes in both, 3 fails in both.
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
      // The general routine in the slot doubles as the sign that no replacement is installed, and
      // then a routine is picked by reduced op. A replacement is used for every reduced op, so it
      // has to handle them all.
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
  // The solid routine writes only xorWord under the mask bits, which is correct for a solid copy
  // and nothing else.
  ops->FillThroughBitmap =
      solid && priv->rrop == Vga256FillCopy ? vga256FillThroughBitmapSolid : monofbFillThroughBitmap;
  if (!solid)
    ops->PolyFillArc = miPolyFillArcGeneric;
  else
    ops->PolyFillArc = priv->rrop == Vga256FillCopy ? vga256PolyFillArcCopy : vga256PolyFillArcGeneral;
}

}  // namespace

GCFuncTable vga256GCFuncs = {
    .ValidateGC = vga256ValidateGC,
    .ChangeGC = miChangeGCNone,
    .CopyGC = miCopyGCNone,
    .FreeGC = miFreeGCState,
    .ReplaceClip = miReplaceClip,
    .RemoveClip = miRemoveClip,
    .DuplicateClip = miDuplicateClip,
    .layerWord = 0,
};

// Returns false, after a message, for depths other than 1 and 8; the GC fields are then untouched.
bool vga256CreateGC(GCRecord *gc) {
  if (gc->depth == 1) return monofbCreateGC(gc);
  if (gc->depth != 8) {
    PrintError("vga256CreateGC: unsupported depth: %d\n", gc->depth);
    return false;
  }
  gc->clientClip = nullptr;
  gc->clipKind = ClipNone;
  // This table is shared by all GCs that point at it, so a single GC's procedures must not be
  // changed through gc->ops while it is in place.
  gc->ops = &vga256PlainOps;
  gc->funcs = &vga256GCFuncs;
  gc->translate = 1;
  cfbStartGCPrivate(vga256GCPrivateOf(gc), gc->function);
  return true;
}

// Returns a static table only when the GC matches everything that table assumes; null means no
// table fits. Each test guards entries built by Prebuilt(), so a change to those entries may need
// a change here.
GCOpTable *vga256PickPrebuiltOps(GCRecord *gc, cfbGCPrivate *priv) {
  if (gc->lineWidth != 0 || gc->lineStyle != LineSolid || gc->fillStyle != FillSolid || priv->rrop != Vga256FillCopy)
    return nullptr;
  FontDrawingInfo font;
  if (!FontDrawingInfoOf(gc->font, &font) || !FontFitsGlyphWord(font)) return nullptr;
  if (font.terminalFont && font.maxBounds.characterWidth > 3)
    return priv->oneRect ? &vga256TerminalOpsOneRect : &vga256TerminalOps;
  return priv->oneRect ? &vga256PlainOpsOneRect : &vga256PlainOps;
}

// The order is positional, and the last three choosers have identical signatures: swapping them
// would still compile but fill the wrong entries.
constexpr cfbGCChoices Vga256Choices = {vga256PickPrebuiltOps, ChooseLines, ChooseText, ChooseSpans, ChooseArea};

void vga256ValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  cfbValidateGCWith<8>(Vga256Choices, gc, changes, drawable);
}
