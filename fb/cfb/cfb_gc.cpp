// The colour frame buffer's GCs at each depth: creation, the prebuilt op
// tables, and the procedures validation (cfb_gc_validation.cpp, shared with
// the banked screen) puts in a GC's own table.
#include "cfb.h"
#include "cfb_gc_validation.h"
#include "diagnostics.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_gc.h"
#include "mi_spans.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

namespace {

// Every slot is filled for one state of a GC: solid fill, zero-width solid lines and a reduced op
// that copies, the state cfbPickPrebuiltOps tests for before it hands a table out. OneRect swaps
// in the line, segment and polygon procedures for a clip of a single box.
template <int PSZ, bool Terminal, bool OneRect>
constexpr GCOpTable PrebuiltTable() {
  GCOpTable t{};
  t.PaintSpans = cfbPaintSpansSolidCopy<PSZ>;
  t.WriteSpans = cfbWriteSpans<PSZ>;
  t.PutImage = cfbPutImage<PSZ>;
  t.CopyArea = cfbCopyArea<PSZ>;
  t.CopyPlane = cfbCopyPlane<PSZ>;
  t.PolyPoint = cfbPolyPoint<PSZ>;
  t.PolyLine = OneRect ? cfbPolyLineOneRect<PSZ> : cfbPolyLineSolid<PSZ>;
  t.PolySegment = OneRect ? cfbPolySegmentOneRect<PSZ> : cfbPolySegmentSolid<PSZ>;
  t.PolyRectangle = miPolyRectangleByLines;
  t.PolyArc = cfbPolyArcZeroCopy<PSZ>;
  t.FillPoly = OneRect ? cfbFillPolyOneRectCopy<PSZ> : miFillPolyGeneric;
  t.PolyFillRectangle = cfbPolyFillRectangle<PSZ>;
  t.PolyFillArc = cfbPolyFillArcCopy<PSZ>;
  t.PolyText8 = miDrawPolyText8;
  t.PolyText16 = miDrawPolyText16;
  t.ImageText8 = miDrawImageText8;
  t.ImageText16 = miDrawImageText16;
  // The terminal-font image glyphs and the solid FillThroughBitmap exist
  // only in the 8-bit build.
  if constexpr (PSZ == 8 && Terminal)
    t.DrawImageGlyphs = cfbDrawImageGlyphsTerminal<8>;
  else
    t.DrawImageGlyphs = cfbDrawImageGlyphs<PSZ>;
  t.DrawGlyphs = cfbDrawGlyphs<PSZ>;
  t.FillThroughBitmap = PSZ == 8 ? cfbFillThroughBitmapSolid : monofbFillThroughBitmap;
  // Zero marks the table as shared. ChooseTable in the validation tests this flag and gives the GC
  // its own copy before a chooser writes to a slot.
  t.isCopy = 0;
  return t;
}

// Plane-mask bits outside the pixel are ignored, so masks that differ only there count alike.
template <int PSZ>
bool FullPixelMask(uint32_t planeMask) {
  return (planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask;
}

// Runs when line values, the fill style, the reduced op or the one-box state of the clip changed.
// It sets all four slots each time, so nothing chosen for an earlier state lingers in the GC's own
// table. Here and below, priv->rrop is the op with foreground and plane mask folded in; 3 and 6
// are the numbers of GXcopy and GXxor.
template <int PSZ>
void ChooseLines(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable, GCOpTable *ops) {
  bool solidFill = gc->fillStyle == FillSolid;
  ops->FillPoly = miFillPolyGeneric;
  if (priv->oneRect && solidFill)
    ops->FillPoly = priv->rrop == 3 ? cfbFillPolyOneRectCopy<PSZ> : cfbFillPolyOneRectGeneral<PSZ>;
  if (gc->lineWidth != 0) {
    ops->PolyArc = miPolyArcWide;
  } else if (gc->lineStyle != LineSolid || !solidFill) {
    ops->PolyArc = miPolyArcZeroWidth;
  } else {
    ops->PolyArc = priv->rrop == 3   ? cfbPolyArcZeroCopy<PSZ>
                   : priv->rrop == 6 ? cfbPolyArcZeroXor<PSZ>
                                     : cfbPolyArcZeroGeneral<PSZ>;
  }
  // The default for segments, which go through lines. Only the zero-width, solid-filled branches
  // below replace it, so wide lines and patterned fills keep it.
  ops->PolySegment = miPolySegmentByLines;
  if (gc->lineStyle == LineSolid) {
    if (gc->lineWidth != 0) {
      ops->PolyLine = miPolyLineWide;
    } else if (!solidFill) {
      ops->PolyLine = miPolyLineZeroWidth;
    } else if (priv->oneRect && drawable->x >= gc->screen->width - 32768 &&
               drawable->y >= gc->screen->height - 32768) {
      // The test above keeps the whole screen within 16-bit reach of the drawable's origin. On a
      // screen 1024 wide, x must be at least -31744; the last column, 1023, then lies at 32767,
      // the largest signed 16-bit value.
      ops->PolyLine = cfbPolyLineOneRect<PSZ>;
      ops->PolySegment = cfbPolySegmentOneRect<PSZ>;
    } else {
      ops->PolyLine = cfbPolyLineSolid<PSZ>;
      ops->PolySegment = cfbPolySegmentSolid<PSZ>;
    }
  } else if (gc->lineWidth == 0 && solidFill) {
    ops->PolyLine = cfbPolyLineDashed<PSZ>;
    ops->PolySegment = cfbPolySegmentDashed<PSZ>;
  } else {
    // Reached by dashed lines that are wide and also by zero-width ones with a patterned fill.
    ops->PolyLine = miPolyLineWideDashed;
  }
}

template <int PSZ>
void ChooseText(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  bool terminal = false;
  int maxWidth = 0;
  // Without a font both glyph slots stay as they were; a later font change marks text stale and
  // brings control back here.
  if (!gc->font) return;
  bool solid = gc->fillStyle == FillSolid;
  if (!cfbFontFitsGlyphCode(gc->font, &terminal, &maxWidth)) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
    return;
  }
  bool fullMask = FullPixelMask<PSZ>(gc->planeMask);
  if (!solid) {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
  } else if (priv->rrop == 3) {
    ops->DrawGlyphs = cfbDrawGlyphs<PSZ>;
  } else if constexpr (PSZ == 8) {
    ops->DrawGlyphs = cfbDrawGlyphsAnyRop<8>;
  } else {
    ops->DrawGlyphs = miDrawGlyphsViaBitmap;
  }
  if constexpr (PSZ == 8) {
    // Neither fill style nor reduced op is tested, since X image text paints solid and copies
    // whatever the GC says. The plane mask still applies, so it must be full.
    if (terminal && fullMask && maxWidth >= 4) {
      ops->DrawImageGlyphs = cfbDrawImageGlyphsTerminal<8>;
      return;
    }
  }
  if (priv->rrop == 3 && solid && fullMask) {
    ops->DrawImageGlyphs = cfbDrawImageGlyphs<PSZ>;
  } else {
    ops->DrawImageGlyphs = miDrawImageGlyphsGeneric;
  }
}

template <int PSZ>
void ChooseSpans(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  switch (gc->fillStyle) {
    case FillSolid:
      ops->PaintSpans = priv->rrop == 3   ? cfbPaintSpansSolidCopy<PSZ>
                        : priv->rrop == 6 ? cfbPaintSpansSolidXor<PSZ>
                                          : cfbPaintSpansSolidGeneral<PSZ>;
      break;
    case FillTiled:
      // Validation runs Rotate before this chooser, so a rotated pixmap means the pattern is
      // narrow. At 8 bits per pixel a tile 4 wide makes 32 bits and qualifies; one 3 wide makes
      // 24, not a power of two, and takes the any-tile path.
      if (!priv->rotatedPixmap) {
        // The function itself is tested here because the reduced op is worked out from the
        // foreground, while a tile brings its own pixels.
        ops->PaintSpans = cfbPaintSpansAnyTile<PSZ>;
      } else if (gc->function == GXcopy && FullPixelMask<PSZ>(gc->planeMask)) {
        ops->PaintSpans = cfbPaintSpansWordTileCopy<PSZ>;
      } else {
        ops->PaintSpans = cfbPaintSpansWordTileGeneral<PSZ>;
      }
      break;
    case FillStippled:
      ops->PaintSpans = priv->rotatedPixmap ? cfbPaintSpansWordStipple<PSZ> : cfbUnnaturalStippleFS<PSZ>;
      break;
    case FillOpaqueStippled:
      ops->PaintSpans = priv->rotatedPixmap ? cfbPaintSpansWordOpaqueStipple<PSZ> : cfbUnnaturalStippleFS<PSZ>;
      break;
    default:
      FatalServerError("cfbValidateGC: illegal fillStyle\n");
  }
}

template <int PSZ>
void ChooseArea(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops) {
  bool solid = gc->fillStyle == FillSolid;
  // At 16 and 32 bits the slot is left alone and keeps the monofb procedure from the prebuilt
  // table.
  if constexpr (PSZ == 8) ops->FillThroughBitmap = solid && priv->rrop == 3 ? cfbFillThroughBitmapSolid : monofbFillThroughBitmap;
  if (!solid) {
    ops->PolyFillArc = miPolyFillArcGeneric;
  } else {
    ops->PolyFillArc = priv->rrop == 3 ? cfbPolyFillArcCopy<PSZ> : cfbPolyFillArcGeneral<PSZ>;
  }
}

}  // namespace

template <int PSZ>
GCFuncTable cfbGCTables<PSZ>::Funcs = {
    .ValidateGC = cfbValidateGC<PSZ>,
    .ChangeGC = miChangeGCNone,
    .CopyGC = miCopyGCNone,
    .FreeGC = miFreeGCState,
    .ReplaceClip = miReplaceClip,
    .RemoveClip = miRemoveClip,
    .DuplicateClip = miDuplicateClip,
    .layerWord = 0,
};
// At 16 and 32 bits the terminal tables hold the same entries as their plain counterparts, because
// PrebuiltTable heeds Terminal only at 8.
template <int PSZ>
GCOpTable cfbGCTables<PSZ>::TerminalOneRect = PrebuiltTable<PSZ, true, true>();
template <int PSZ>
GCOpTable cfbGCTables<PSZ>::OneRect = PrebuiltTable<PSZ, false, true>();
template <int PSZ>
GCOpTable cfbGCTables<PSZ>::Terminal = PrebuiltTable<PSZ, true, false>();
template <int PSZ>
GCOpTable cfbGCTables<PSZ>::General = PrebuiltTable<PSZ, false, false>();

template <int PSZ>
bool cfbCreateGC(GCRecord *gc) {
  // A log of 5 means 32 pixels to a word, so a GC of one bit per pixel goes to monofb before
  // anything is set here.
  if (PadInfo[gc->depth].pixelsLog2 == 5) return monofbCreateGC(gc);
  gc->clipKind = ClipNone;
  gc->clientClip = nullptr;
  // A starting point only: validation replaces this shared table or copies it before editing.
  gc->ops = &cfbOpsGeneral<PSZ>;
  gc->funcs = &cfbGCFuncs<PSZ>;
  gc->translate = 1;
  cfbStartGCPrivate(cfbGCPrivateOf(gc), gc->function);
  return true;
}

// A null result tells ChooseTable to edit the GC's own table instead. A GC without a font, or with
// one whose glyphs do not fit, gets null too.
template <int PSZ>
GCOpTable *cfbPickPrebuiltOps(GCRecord *gc, cfbGCPrivate *priv) {
  bool terminal = false;
  int maxWidth = 0;
  if (gc->lineWidth != 0 || gc->lineStyle != LineSolid || gc->fillStyle != FillSolid || priv->rrop != 3) return nullptr;
  if (!gc->font || !cfbFontFitsGlyphCode(gc->font, &terminal, &maxWidth)) return nullptr;
  // The width limit matches ChooseText: at 8 bits a terminal font at most 3 wide falls through to
  // the ordinary tables.
  if (terminal && (PSZ != 8 || maxWidth >= 4)) return priv->oneRect ? &cfbOpsTerminalOneRect<PSZ> : &cfbOpsTerminal<PSZ>;
  return priv->oneRect ? &cfbOpsOneRect<PSZ> : &cfbOpsGeneral<PSZ>;
}

template <int PSZ>
constexpr cfbGCChoices Choices = {cfbPickPrebuiltOps<PSZ>, ChooseLines<PSZ>, ChooseText<PSZ>, ChooseSpans<PSZ>,
                                  ChooseArea<PSZ>};

// The shared validation brings the clip flag, rotated pixmap and reduced op up to date before it
// calls these choosers, which read all three.
template <int PSZ>
void cfbValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  cfbValidateGCWith<PSZ>(Choices<PSZ>, gc, changes, drawable);
}

// The template bodies live in this file, so each depth used elsewhere must be instantiated here to
// link.
#define CFB_INSTANTIATE(PSZ)                                              \
  template struct cfbGCTables<PSZ>;                                       \
  template bool cfbCreateGC<PSZ>(GCRecord *);                             \
  template GCOpTable *cfbPickPrebuiltOps<PSZ>(GCRecord *, cfbGCPrivate *); \
  template void cfbValidateGC<PSZ>(GCRecord *, uint32_t, DrawableHeader *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
