// Drawing procedures that the GC tables name but that are built elsewhere
// or later (lines, arcs, polygons, text, glyphs; the generic mi fallbacks),
// declared for the tables; cfb_drawing_seams.cpp stands in for them.
#pragma once
#include <cstdint>

#include "gc.h"
#include "region.h"

struct CharInfo;
struct FontRecord;

template <int PSZ> void cfbPolyPoint(DrawableHeader *, GCRecord *, int, int, WirePoint *);
template <int PSZ> void cfbPolyLineOneRect(DrawableHeader *, GCRecord *, int, int, WirePoint *);
template <int PSZ> void cfbPolyLineSolid(DrawableHeader *, GCRecord *, int, int, WirePoint *);
template <int PSZ> void cfbPolyLineDashed(DrawableHeader *, GCRecord *, int, int, WirePoint *);
template <int PSZ> void cfbPolySegmentOneRect(DrawableHeader *, GCRecord *, int, WireSegment *);
template <int PSZ> void cfbPolySegmentSolid(DrawableHeader *, GCRecord *, int, WireSegment *);
template <int PSZ> void cfbPolySegmentDashed(DrawableHeader *, GCRecord *, int, WireSegment *);
template <int PSZ> void cfbPolyArcZeroCopy(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyArcZeroXor(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyArcZeroGeneral(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbFillPolyOneRectCopy(DrawableHeader *, GCRecord *, int, int, int, WirePoint *);
template <int PSZ> void cfbFillPolyOneRectGeneral(DrawableHeader *, GCRecord *, int, int, int, WirePoint *);
template <int PSZ> void cfbPolyFillArcCopy(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbPolyFillArcGeneral(DrawableHeader *, GCRecord *, int, WireArc *);
template <int PSZ> void cfbDrawImageGlyphsTerminal(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
template <int PSZ> void cfbDrawImageGlyphs(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
template <int PSZ> void cfbDrawGlyphs(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
template <int PSZ> void cfbDrawGlyphsAnyRop(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
template <int PSZ> void cfbFillThroughBitmapSolid(GCRecord *, PixmapRecord *, DrawableHeader *, int, int, int, int);

void miPolyRectangleByLines(DrawableHeader *, GCRecord *, int, WireRectangle *);
void miFillPolyGeneric(DrawableHeader *, GCRecord *, int, int, int, WirePoint *);
void miPolyArcZeroWidth(DrawableHeader *, GCRecord *, int, WireArc *);
void miPolyArcWide(DrawableHeader *, GCRecord *, int, WireArc *);
void miPolySegmentByLines(DrawableHeader *, GCRecord *, int, WireSegment *);
void miPolyLineZeroWidth(DrawableHeader *, GCRecord *, int, int, WirePoint *);
void miPolyLineWide(DrawableHeader *, GCRecord *, int, int, WirePoint *);
void miPolyLineWideDashed(DrawableHeader *, GCRecord *, int, int, WirePoint *);
int miDrawPolyText8(DrawableHeader *, GCRecord *, int, int, int, uint8_t *);
int miDrawPolyText16(DrawableHeader *, GCRecord *, int, int, int, uint16_t *);
void miDrawImageText8(DrawableHeader *, GCRecord *, int, int, int, uint8_t *);
void miDrawImageText16(DrawableHeader *, GCRecord *, int, int, int, uint16_t *);
void miDrawGlyphsViaBitmap(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
void miDrawImageGlyphsGeneric(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
void miPolyFillArcGeneric(DrawableHeader *, GCRecord *, int, WireArc *);
void monofbFillThroughBitmap(GCRecord *, PixmapRecord *, DrawableHeader *, int, int, int, int);

// What the glyph code needs of a font: its ink fits 32 pixels and no
// character is of negative width; also whether it is a terminal font and
// its greatest character width.
bool cfbFontFitsGlyphCode(FontRecord *font, bool *terminal, int *maxWidth);
