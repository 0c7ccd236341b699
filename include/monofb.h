// The 1-bit frame buffer: drawing into depth-1 drawables (bitmaps, stipples,
// cursor images, clip masks) on every screen whatever its depth, with its GC
// private, GC tables and the procedures the colour screens borrow from it.
// Bits: one per pixel, rows padded to 32-bit words, bit 0 the leftmost.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cfb_gc_private.h"
#include "gc.h"
#include "mi_gc.h"
#include "region.h"

struct DrawableHeader;
struct FontRecord;
struct PixmapRecord;
struct ScreenRecord;
struct VisualRecord;

// What a raster op does to a destination bit against a fixed source bit.
constexpr uint8_t monofbRopClear = 0;
constexpr uint8_t monofbRopLeave = 5;
constexpr uint8_t monofbRopInvert = 10;
constexpr uint8_t monofbRopSet = 15;

// The area painter of a GC: paints already clipped boxes (absolute
// coordinates) with a raster op and, for patterned fills, a rotated pattern.
using monofbFillAreaProc = void (*)(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                                    PixmapRecord *pattern);

// monofbGCPrivate::flags (the same bits as in cfbGCPrivate).
constexpr uint8_t monofbGCExposures = cfbGCExpose;
constexpr uint8_t monofbGCOwnsCompositeClip = cfbGCCompositeClipOwned;

// The GC private of a depth-1 GC.  The flag byte, rotatedPixmap and
// compositeClip sit where cfbGCPrivate has them, because the shared mi GC
// procedures serve both records through the one index.
struct monofbGCPrivate {
  uint8_t rop;               // the function reduced against the foreground bit
  uint8_t ropOpaqueStipple;  // the op of opaque stipples
  uint8_t flags;
  uint8_t ropFillArea;       // the op handed to fillArea
  PixmapRecord *rotatedPixmap;
  BoxRegion *compositeClip;
  monofbFillAreaProc fillArea;
};
static_assert(offsetof(monofbGCPrivate, flags) == offsetof(cfbGCPrivate, flags));
static_assert(offsetof(monofbGCPrivate, rotatedPixmap) == offsetof(cfbGCPrivate, rotatedPixmap));
static_assert(offsetof(monofbGCPrivate, compositeClip) == offsetof(cfbGCPrivate, compositeClip));

inline monofbGCPrivate *monofbPrivateOf(GCRecord *gc) {
  return static_cast<monofbGCPrivate *>(gc->privates[miFrameBufferGCIndex]);
}

// ---------------------------------------------------------------------------
// GC validation and operation tables
// ---------------------------------------------------------------------------

extern const uint8_t monofbInverseRop[16];
extern GCFuncTable monofbFuncs;
constexpr int monofbPrebuiltOpCount = 11;
extern GCOpTable monofbPrebuiltOps[monofbPrebuiltOpCount];

struct monofbOpMatch {
  uint8_t foreground;
  uint8_t background;
  uint8_t rop;
  bool needsTerminalFont;
  uint8_t table;
  monofbFillAreaProc fillArea;
};
constexpr int monofbOpMatchCount = 12;
extern const monofbOpMatch monofbOpMatchTable[monofbOpMatchCount];

bool monofbCreateGC(GCRecord *gc);
void monofbValidateGC(GCRecord *gc, uint32_t changedMask, DrawableHeader *drawable);
uint8_t monofbSimplifyRop(unsigned rop, uint32_t sourcePixel);
GCOpTable *monofbPickPrebuiltOps(GCRecord *gc);

// ---------------------------------------------------------------------------
// Pixmaps, patterns and shared screen procedures
// ---------------------------------------------------------------------------

PixmapRecord *monofbDuplicatePixmap(PixmapRecord *pixmap);
void monofbPadTileToWord(PixmapRecord *pixmap);
void monofbXRotatePixmap(PixmapRecord *pixmap, int dx);
void monofbYRotatePixmap(PixmapRecord *pixmap, int dy);
void monofbDuplicateRotated(PixmapRecord *pattern, PixmapRecord **slot, int dx, int dy);

void monofbQueryBestSize(int sizeClass, uint16_t *width, uint16_t *height, ScreenRecord *screen);
bool monofbFontOpened(ScreenRecord *screen, FontRecord *font);
bool monofbFontClosed(ScreenRecord *screen, FontRecord *font);
BoxRegion *monofbRegionFromBitmap(PixmapRecord *bitmap);
bool monofbReservePrivates(ScreenRecord *screen, int *windowIndex, int *gcIndex);
// The depth-1 visual; its ID is taken once per generation by
// monofbReservePrivates.
extern VisualRecord monofbVisual;

// ---------------------------------------------------------------------------
// Blits, copies, images, spans and fills through a bitmap
// ---------------------------------------------------------------------------

// A blit: the region's boxes (absolute destination coordinates, banded) are
// filled from the source at one point per box (the box's top-left source
// pixel, absolute).
using monofbBlitProc = void (*)(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                                ScreenPoint *points);
void monofbBlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                        ScreenPoint *points);
void monofbBlitCopy(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                    ScreenPoint *points);
void monofbBlitXor(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                   ScreenPoint *points);
void monofbBlitOr(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                  ScreenPoint *points);
void monofbBlitCopyInverted(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                            ScreenPoint *points);
void monofbBlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                       ScreenPoint *points);

BoxRegion *monofbCopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY);
BoxRegion *monofbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane);
// The CopyPlane of a colour screen from its own depth into a depth-1
// drawable, with the GC op's arguments.
using monofbCopyPlaneProc = BoxRegion *(*)(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc,
                                           int sourceX, int sourceY, int width, int height, int destinationX,
                                           int destinationY, uint32_t plane);
bool monofbRegisterCopyPlane(ScreenRecord *screen, monofbCopyPlaneProc proc);

void monofbPutImage(DrawableHeader *destination, GCRecord *gc, int depth, int x, int y, int width, int height,
                    int leftPad, int format, uint8_t *bits);
void monofbGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                    uint32_t planeMask, uint8_t *destination);
void monofbGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                    uint8_t *destination);
void monofbWriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points,
                      int32_t *widths, int count, bool sorted);
void monofbWriteOneSpan(int y, int spanX, int startX, int endX, const uint32_t *source, int rop,
                        uint32_t *destinationBase, int wordsPerRow);
void monofbFillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width,
                                  int height, int x, int y);
void monofbFillThroughBitmap(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                             int x, int y);

// ---------------------------------------------------------------------------
// Span fills and area painters
// ---------------------------------------------------------------------------

void monofbPaintSpansSet(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                         bool sorted);
void monofbPaintSpansClear(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                           int32_t *widths, bool sorted);
void monofbPaintSpansInvert(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                            int32_t *widths, bool sorted);
void monofbPaintSpansStippleSet(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                int32_t *widths, bool sorted);
void monofbPaintSpansStippleClear(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted);
void monofbPaintSpansStippleInvert(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                   int32_t *widths, bool sorted);
void monofbPaintSpansTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                          int32_t *widths, bool sorted);
void monofbPaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                             int32_t *widths, bool sorted);
void monofbPaintSpansAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                int32_t *widths, bool sorted);

void monofbFillAreaSet(DrawableHeader *drawable, int count, RegionBox *boxes, int rop, PixmapRecord *pattern);
void monofbFillAreaClear(DrawableHeader *drawable, int count, RegionBox *boxes, int rop, PixmapRecord *pattern);
void monofbFillAreaInvert(DrawableHeader *drawable, int count, RegionBox *boxes, int rop, PixmapRecord *pattern);
void monofbFillAreaStippleSet(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                              PixmapRecord *pattern);
void monofbFillAreaStippleClear(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                                PixmapRecord *pattern);
void monofbFillAreaStippleInvert(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                                 PixmapRecord *pattern);
void monofbFillAreaTileCopy(DrawableHeader *drawable, int count, RegionBox *boxes, int rop, PixmapRecord *pattern);
void monofbFillAreaTileGeneral(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                               PixmapRecord *pattern);

// ---------------------------------------------------------------------------
// Points, zero-width lines, arcs, polygons, rectangles and glyphs
// ---------------------------------------------------------------------------

void monofbPolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void monofbPolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void monofbPolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void monofbPolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
void monofbPolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
void monofbPolyArcZero(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void monofbFillPolySet(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
void monofbFillPolyClear(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                         WirePoint *points);
void monofbFillPolyInvert(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                          WirePoint *points);
void monofbPolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
void monofbPolyFillArc(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void monofbDrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                                   CharInfo **glyphs, void *glyphBase);
void monofbDrawImageGlyphsTerminalInverse(DrawableHeader *drawable, GCRecord *gc, int x, int y,
                                          unsigned glyphCount, CharInfo **glyphs, void *glyphBase);
void monofbDrawImageGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                           CharInfo **glyphs, void *glyphBase);
void monofbDrawImageGlyphsInverse(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                                  CharInfo **glyphs, void *glyphBase);
void monofbDrawGlyphsSet(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                         CharInfo **glyphs, void *glyphBase);
void monofbDrawGlyphsClear(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                           CharInfo **glyphs, void *glyphBase);
void monofbDrawGlyphsInvert(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                            CharInfo **glyphs, void *glyphBase);
