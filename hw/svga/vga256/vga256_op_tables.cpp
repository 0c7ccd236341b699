// The four static operation tables of the banked screen's GCs in the common
// state (zero-width solid lines, solid fill, copy with every plane, a font
// that the glyph code can draw), by terminal font and one-box clip.
#include "cfb.h"
#include "mi_drawing.h"
#include "vga256.h"

namespace {

constexpr GCOpTable Prebuilt(bool terminal, bool oneRect) {
  GCOpTable t{};
  t.PaintSpans = vga256PaintSpansSolidCopy;
  t.WriteSpans = vga256WriteSpans;
  t.PutImage = cfb8PutImage;
  t.CopyArea = vga256CopyArea;
  t.CopyPlane = vga256CopyPlane;
  t.PolyPoint = vga256PolyPoint;
  t.PolyLine = vga256PolyLineSolid;
  t.PolySegment = vga256PolySegmentSolid;
  t.PolyRectangle = miPolyRectangleByLines;
  t.PolyArc = vga256PolyArcZeroCopy;
  t.FillPoly = oneRect ? vga256FillPolyOneRectCopy : miFillPolyGeneric;
  t.PolyFillRectangle = vga256PolyFillRectangle;
  t.PolyFillArc = vga256PolyFillArcCopy;
  t.PolyText8 = miDrawPolyText8;
  t.PolyText16 = miDrawPolyText16;
  t.ImageText8 = miDrawImageText8;
  t.ImageText16 = miDrawImageText16;
  t.DrawImageGlyphs = terminal ? vga256DrawImageGlyphsTerminal : cfb8DrawImageGlyphs;
  t.DrawGlyphs = vga256DrawGlyphs;
  t.FillThroughBitmap = vga256FillThroughBitmapSolid;
  t.isCopy = 0;
  return t;
}

}  // namespace

GCOpTable vga256TerminalOpsOneRect = Prebuilt(true, true);
GCOpTable vga256TerminalOps = Prebuilt(true, false);
GCOpTable vga256PlainOpsOneRect = Prebuilt(false, true);
GCOpTable vga256PlainOps = Prebuilt(false, false);
