// The function table of every depth-1 GC, the eleven prebuilt operation
// tables, and the match table by which a GC's colours, reduced op and font
// pick one of them together with its area painter.
#include "core_utilities.h"
#include "font_info.h"
#include "mi_drawing.h"
#include "monofb.h"

// Supplies the GC function table and a fast path for choosing drawing operations. The prebuilt
// tables share most entries and differ only in the slots of VariableSlots. monofbPickPrebuiltOps
// compares a GC's colours and reduced op with the match rows in order, stores the row's area
// painter in the GC's private record and returns the table the row names by index. The rows and
// the tables must therefore be kept in step, and the private record's rop must be set before the
// pick.
GCFuncTable monofbFuncs = {
    .ValidateGC = monofbValidateGC,
    .ChangeGC = miChangeGCNone,
    .CopyGC = miCopyGCNone,
    .FreeGC = miFreeGCState,
    .ReplaceClip = miReplaceClip,
    .RemoveClip = miRemoveClip,
    .DuplicateClip = miDuplicateClip,
    .layerWord = 0,
};

namespace {

// The slots that differ between the prebuilt tables.
struct VariableSlots {
  // Types are taken from GCOpTable itself, so a function with the wrong signature for its slot
  // fails to compile.
  decltype(GCOpTable::PaintSpans) paintSpans;
  decltype(GCOpTable::PolyArc) polyArc;
  decltype(GCOpTable::FillPoly) fillPoly;
  decltype(GCOpTable::DrawImageGlyphs) drawImageGlyphs;
  decltype(GCOpTable::DrawGlyphs) drawGlyphs;
};

// Fills GCOpTable by position, so the entries must stay in the order of its members.
constexpr GCOpTable Prebuilt(VariableSlots v) {
  return GCOpTable{
      v.paintSpans,
      monofbWriteSpans,
      monofbPutImage,
      monofbCopyArea,
      monofbCopyPlane,
      monofbPolyPoint,
      monofbPolyLineSolid,
      monofbPolySegmentSolid,
      miPolyRectangleByLines,
      v.polyArc,
      v.fillPoly,
      monofbPolyFillRectangle,
      monofbPolyFillArc,
      miDrawPolyText8,
      miDrawPolyText16,
      miDrawImageText8,
      miDrawImageText16,
      v.drawImageGlyphs,
      v.drawGlyphs,
      monofbFillThroughBitmapSolid,
      0,
  };
}

}  // namespace

// The index is what the match rows store, so moving an entry means renumbering them. Set tables
// are 0, 4 and 8, clear tables 1, 5 and 9, and the rest invert; the inverting ones take the mi
// zero-width arc instead of monofbPolyArcZero.
GCOpTable monofbPrebuiltOps[monofbPrebuiltOpCount] = {
    // PaintSpans, PolyArc, FillPoly, DrawImageGlyphs, DrawGlyphs
    Prebuilt({monofbPaintSpansSet, monofbPolyArcZero, monofbFillPolySet, monofbDrawImageGlyphsTerminal,
              monofbDrawGlyphsSet}),
    Prebuilt({monofbPaintSpansClear, monofbPolyArcZero, monofbFillPolyClear, monofbDrawImageGlyphsTerminalInverse,
              monofbDrawGlyphsClear}),
    Prebuilt({monofbPaintSpansInvert, miPolyArcZeroWidth, monofbFillPolyInvert, monofbDrawImageGlyphsTerminal,
              monofbDrawGlyphsInvert}),
    Prebuilt({monofbPaintSpansInvert, miPolyArcZeroWidth, monofbFillPolyInvert,
              monofbDrawImageGlyphsTerminalInverse, monofbDrawGlyphsInvert}),
    Prebuilt({monofbPaintSpansSet, monofbPolyArcZero, monofbFillPolySet, monofbDrawImageGlyphs,
              monofbDrawGlyphsSet}),
    Prebuilt({monofbPaintSpansClear, monofbPolyArcZero, monofbFillPolyClear, monofbDrawImageGlyphsInverse,
              monofbDrawGlyphsClear}),
    Prebuilt({monofbPaintSpansInvert, miPolyArcZeroWidth, monofbFillPolyInvert, monofbDrawImageGlyphs,
              monofbDrawGlyphsInvert}),
    Prebuilt({monofbPaintSpansInvert, miPolyArcZeroWidth, monofbFillPolyInvert, monofbDrawImageGlyphsInverse,
              monofbDrawGlyphsInvert}),
    Prebuilt({monofbPaintSpansSet, monofbPolyArcZero, monofbFillPolySet, miDrawImageGlyphsGeneric,
              monofbDrawGlyphsSet}),
    Prebuilt({monofbPaintSpansClear, monofbPolyArcZero, monofbFillPolyClear, miDrawImageGlyphsGeneric,
              monofbDrawGlyphsClear}),
    Prebuilt({monofbPaintSpansInvert, miPolyArcZeroWidth, monofbFillPolyInvert, miDrawImageGlyphsGeneric,
              monofbDrawGlyphsInvert}),
};

// Order matters: the first four rows repeat the keys of the next four but demand a terminal font,
// so they must come first or they would never be reached. Equal colours have no terminal row, and
// both inverting cases of that kind share table 10.
const monofbOpMatch monofbOpMatchTable[monofbOpMatchCount] = {
    // foreground, background, reduced rop, needs terminal font, table, area painter
    {1, 0, monofbRopSet, true, 0, monofbFillAreaSet},
    {0, 1, monofbRopClear, true, 1, monofbFillAreaClear},
    {1, 0, monofbRopInvert, true, 2, monofbFillAreaInvert},
    {0, 1, monofbRopInvert, true, 3, monofbFillAreaInvert},
    {1, 0, monofbRopSet, false, 4, monofbFillAreaSet},
    {0, 1, monofbRopClear, false, 5, monofbFillAreaClear},
    {1, 0, monofbRopInvert, false, 6, monofbFillAreaInvert},
    {0, 1, monofbRopInvert, false, 7, monofbFillAreaInvert},
    {1, 1, monofbRopSet, false, 8, monofbFillAreaSet},
    {0, 0, monofbRopClear, false, 9, monofbFillAreaClear},
    {1, 1, monofbRopInvert, false, 10, monofbFillAreaInvert},
    {0, 0, monofbRopInvert, false, 10, monofbFillAreaInvert},
};

// Returns a pointer into the shared tables, not a copy, so a write through it would affect other
// GCs using that table. With foreground 1, background 0, monofbRopSet and a non-terminal font, row
// 0 is passed over and row 4 gives table 4.
GCOpTable *monofbPickPrebuiltOps(GCRecord *gc) {
  FontDrawingInfo font;
  // The tables' span and polygon painters are solid and ignore patterns, so a tiled or stippled GC
  // cannot use them.
  if (gc->lineWidth != 0 || gc->lineStyle != LineSolid || gc->fillStyle != FillSolid) return nullptr;
  if (!FontDrawingInfoOf(gc->font, &font) || !FontFitsGlyphWord(font)) return nullptr;
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  // Only plane 0 exists here, so a foreground of 3 counts as 1.
  unsigned foreground = gc->foreground & 1, background = gc->background & 1;
  for (const monofbOpMatch &row : monofbOpMatchTable) {
    if (row.foreground != foreground || row.background != background || row.rop != priv->rop) continue;
    if (row.needsTerminalFont && !font.terminalFont) continue;
    priv->fillArea = row.fillArea;
    return &monofbPrebuiltOps[row.table];
  }
  // Combinations without a row, such as foreground 1 with monofbRopClear, end here with fillArea
  // left as it was.
  return nullptr;
}
