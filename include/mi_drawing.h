// The machine-independent drawing operations that the frame buffers'
// validators install in GC op tables; each takes the arguments of the slot
// it fills, with drawable-relative coordinates.
#pragma once
#include <cstdint>

#include "gc.h"
#include "region.h"
#include "x_protocol.h"

struct DrawableHeader;
struct FontRecord;

// The generic line, polygon and arc operations: the frame buffers fall
// back on them for what their own fast paths do not cover.
void miPolyRectangleByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
void miFillPolyGeneric(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
void miPolyArcZeroWidth(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void miPolyArcWide(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void miPolySegmentByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
void miPolyLineZeroWidth(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyLineWide(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyLineWideDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void miPolyFillArcGeneric(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);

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

// PolyFillRectangle through the GC's PaintSpans, one span per row; with the
// translate flag the rectangles are moved by the drawable origin in place.
void miPolyFillRectangleBySpans(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);

// CopyPlane through a bitmap of the plane drawn as an opaque stipple; returns
// the exposure region of the copy.
BoxRegion *miCopyPlaneGeneric(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                              int sourceY, int width, int height, int destinationX, int destinationY,
                              uint32_t plane);
// Bit `plane` of the drawable's pixels in (x, y, width, height) (drawable
// coordinates) as a bitmap (bit 0 first, rows padded to 32 bits), into
// `buffer` or, without one, a new allocation; null when memory ran out.
uint8_t *miGetPlaneBitmap(DrawableHeader *drawable, int plane, int x, int y, int width, int height,
                          uint8_t *buffer);
// The bitmap (bits from `offset` on, width x height) drawn at (x, y) through
// the GC: foreground where a bit is set and background where it is clear,
// but only inside `sourceClip` (relative to the bitmap's first bit).
void miOpaqueStippleOnto(DrawableHeader *destination, GCRecord *gc, BoxRegion *sourceClip, uint8_t *bitmap,
                         int offset, int width, int height, int x, int y);
// The screen GetImage contract through GetSpans alone.
void miGetImageGeneric(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                       uint32_t planeMask, uint8_t *buffer);

// The background of image text from (x, y): the glyphs' advance (to the
// left of x when it is negative) by the font's ascent and descent rows, cut
// to 16-bit coordinates; empty when nothing is left.
WireRectangle miImageTextBackground(FontRecord *font, CharInfo **glyphs, unsigned glyphCount, int x, int y);
