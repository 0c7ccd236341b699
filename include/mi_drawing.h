// The machine-independent drawing operations that the frame buffers'
// validators install in GC op tables; each takes the arguments of the slot
// it fills, with drawable-relative coordinates.
#pragma once
#include <cstdint>

#include "gc.h"
#include "x_protocol.h"

struct DrawableHeader;

// SEAM: the machine-independent drawing operations are not built yet;
// stand-ins that draw nothing live in mi/drawing_seam.cpp.  The mi drawing
// work defines them and deletes that file.
void miPolyRectangleByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
void miFillPolyGeneric(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
void miPolyArcZeroWidth(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void miPolyArcWide(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void miPolySegmentByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
void miPolyLineZeroWidth(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyLineWide(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyLineWideDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyFillArcGeneric(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void miPolyFillRectangleBySpans(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);

// Text: the four text operations turn characters into the font's glyphs
// and hand them to the GC's DrawGlyphs or DrawImageGlyphs (16-bit text is
// row and column pairs in a font of several rows); PolyText returns the x
// past the text.  16-bit characters are read as bytes, so they need not be
// aligned.
int miDrawPolyText8(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters);
int miDrawPolyText16(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters);
void miDrawImageText8(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters);
void miDrawImageText16(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters);
// The glyph fallbacks: each glyph through a depth-1 pixmap and the GC's
// FillThroughBitmap; image glyphs as the background rectangle, then the
// glyphs.
void miDrawGlyphsViaBitmap(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                           CharInfo **glyphs, void *glyphBase);
void miDrawImageGlyphsGeneric(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                              CharInfo **glyphs, void *glyphBase);
