// Graphics contexts: the GC record with the two procedure tables through
// which the drawing layers serve it, the value-list rules for changing,
// copying and validating GCs, the per-screen scratch GC pool and default
// stipple, and the GC request handlers.
#pragma once
#include <cstdint>

#include "region.h"
#include "resource.h"
#include "x_protocol.h"

struct ClientRecord;
struct DrawableHeader;
struct FontRecord;
struct GCRecord;
struct PixmapRecord;
struct ScreenRecord;
// A glyph of the font library (its metrics and bits); opaque here.
struct CharInfo;

// Value-mask bits, in the order they are applied.
constexpr uint32_t GCFunction = 0x1;
constexpr uint32_t GCPlaneMask = 0x2;
constexpr uint32_t GCForeground = 0x4;
constexpr uint32_t GCBackground = 0x8;
constexpr uint32_t GCLineWidth = 0x10;
constexpr uint32_t GCLineStyle = 0x20;
constexpr uint32_t GCCapStyle = 0x40;
constexpr uint32_t GCJoinStyle = 0x80;
constexpr uint32_t GCFillStyle = 0x100;
constexpr uint32_t GCFillRule = 0x200;
constexpr uint32_t GCTile = 0x400;
constexpr uint32_t GCStipple = 0x800;
constexpr uint32_t GCTileStipXOrigin = 0x1000;
constexpr uint32_t GCTileStipYOrigin = 0x2000;
constexpr uint32_t GCFont = 0x4000;
constexpr uint32_t GCSubwindowMode = 0x8000;
constexpr uint32_t GCGraphicsExposures = 0x10000;
constexpr uint32_t GCClipXOrigin = 0x20000;
constexpr uint32_t GCClipYOrigin = 0x40000;
constexpr uint32_t GCClipMask = 0x80000;
constexpr uint32_t GCDashOffset = 0x100000;
constexpr uint32_t GCDashList = 0x200000;
constexpr uint32_t GCArcMode = 0x400000;
constexpr uint32_t GCAllBits = 0x7FFFFF;
// Set in serialNumber whenever a GC changes, so that it never equals a
// drawable's serial number.
constexpr uint32_t GCSerialChanged = 0x80000000;

// Raster ops (GC functions).
constexpr unsigned GXclear = 0, GXand = 1, GXandReverse = 2, GXcopy = 3, GXandInverted = 4, GXnoop = 5,
                   GXxor = 6, GXor = 7, GXnor = 8, GXequiv = 9, GXinvert = 10, GXorReverse = 11,
                   GXcopyInverted = 12, GXorInverted = 13, GXnand = 14, GXset = 15;

constexpr unsigned LineSolid = 0, LineOnOffDash = 1, LineDoubleDash = 2;
constexpr unsigned CapNotLast = 0, CapButt = 1, CapRound = 2, CapProjecting = 3;
constexpr unsigned JoinMiter = 0, JoinRound = 1, JoinBevel = 2;
constexpr unsigned FillSolid = 0, FillTiled = 1, FillStippled = 2, FillOpaqueStippled = 3;
constexpr unsigned EvenOddRule = 0, WindingRule = 1;
constexpr unsigned ArcChord = 0, ArcPieSlice = 1;
constexpr unsigned ClipByChildren = 0, IncludeInferiors = 1;

// clipKind, and the kinds ReplaceClip accepts (rectangle orderings in
// region.h: RectanglesUnsorted ... RectanglesYXBanded).
constexpr int ClipNone = 0;
constexpr int ClipPixmap = 1;
constexpr int ClipRegion = 2;

// Orderings of SetClipRectangles.
constexpr int OrderingUnsorted = 0, OrderingYSorted = 1, OrderingYXSorted = 2, OrderingYXBanded = 3;

// Size classes of QueryBestSize.
constexpr int BestSizeCursor = 0, BestSizeTile = 1, BestSizeStipple = 2;

// The tile: a pixel or a pixmap, as tileHoldsPixel says.
union GCTileValue {
  uint32_t pixel;
  PixmapRecord *pixmap;
};

struct GCFuncTable;
struct GCOpTable;

struct GCRecord {
  ScreenRecord *screen;
  uint8_t depth;
  uint8_t function;
  uint16_t lineWidth;
  uint16_t dashOffset;
  uint16_t dashCount;
  uint8_t *dashes;
  unsigned lineStyle : 2;
  unsigned capStyle : 2;
  unsigned joinStyle : 2;
  unsigned fillStyle : 2;
  unsigned fillRule : 1;
  unsigned arcMode : 1;
  unsigned subwindowMode : 1;
  unsigned graphicsExposures : 1;
  unsigned clipKind : 2;
  unsigned translate : 1;
  unsigned tileHoldsPixel : 1;
  uint32_t planeMask;
  uint32_t foreground, background;
  GCTileValue tile;
  PixmapRecord *stipple;
  WirePoint patternOrigin;
  FontRecord *font;
  WirePoint clipOrigin;
  WirePoint lastWindowOrigin;
  void *clientClip;  // a BoxRegion once ReplaceClip has run
  uint32_t changedMask;
  uint32_t serialNumber;
  GCFuncTable *funcs;
  GCOpTable *ops;
  void **privates;
};

// The maintenance procedures of a drawing layer; a wrapping layer keeps the
// table below it and calls through.
struct GCFuncTable {
  void (*ValidateGC)(GCRecord *gc, uint32_t changedMask, DrawableHeader *drawable);
  void (*ChangeGC)(GCRecord *gc, uint32_t mask);
  void (*CopyGC)(GCRecord *source, uint32_t mask, GCRecord *destination);
  void (*FreeGC)(GCRecord *gc);
  // kind: ClipNone, ClipPixmap (a depth-1 pixmap whose reference the GC
  // takes), ClipRegion (a BoxRegion the GC takes), or a rectangle ordering
  // with a heap array of count WireRectangles that the GC takes.
  void (*ReplaceClip)(GCRecord *gc, int kind, void *value, int count);
  void (*RemoveClip)(GCRecord *gc);
  void (*DuplicateClip)(GCRecord *destination, GCRecord *source);
  uintptr_t layerWord;
};

// The drawing procedures; coordinates are relative to the drawable.
struct GCOpTable {
  void (*PaintSpans)(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                     bool sorted);
  void (*WriteSpans)(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points,
                     int32_t *widths, int count, bool sorted);
  void (*PutImage)(DrawableHeader *drawable, GCRecord *gc, int depth, int x, int y, int width, int height,
                   int leftPad, int format, uint8_t *data);
  BoxRegion *(*CopyArea)(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                         int sourceY, int width, int height, int destinationX, int destinationY);
  BoxRegion *(*CopyPlane)(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane);
  void (*PolyPoint)(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
  void (*PolyLine)(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
  void (*PolySegment)(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
  void (*PolyRectangle)(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
  void (*PolyArc)(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
  void (*FillPoly)(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
  void (*PolyFillRectangle)(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
  void (*PolyFillArc)(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
  int (*PolyText8)(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters);
  int (*PolyText16)(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters);
  void (*ImageText8)(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters);
  void (*ImageText16)(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters);
  void (*DrawImageGlyphs)(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                          CharInfo **glyphs, void *glyphBase);
  void (*DrawGlyphs)(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                     CharInfo **glyphs, void *glyphBase);
  void (*FillThroughBitmap)(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                            int x, int y);
  uint32_t isCopy;  // 1 in a private heap copy of a table
};

// The shared dash list {4, 4} of every GC that has not set its own.
extern uint8_t DefaultDashes[2];
GCRecord *AllocGCRecord(ScreenRecord *screen);
// A refused value list leaves no GC and reports the error with its value.
GCRecord *NewGC(DrawableHeader *drawable, uint32_t mask, const uint32_t *values, ErrorReport *error);
GCRecord *NewScratchGC(ScreenRecord *screen, int depth);
// With pointers set, the tile, stipple, font and clip-mask entries of values
// are record pointers (one pointer-sized word each) instead of IDs.  A
// refused entry ends the list with its error and the value it reports.
ErrorReport ApplyGCValueList(GCRecord *gc, uint32_t mask, const uintptr_t *values, bool pointers);
ErrorReport ChangeGCValues(GCRecord *gc, uint32_t mask, const uint32_t *values);
ErrorReport CopyGCValues(GCRecord *source, GCRecord *destination, uint32_t mask);
// ReleaseGC, the delete procedure of the GC resource type, is declared with
// the resource database.
void ValidateGCForDrawable(DrawableHeader *drawable, GCRecord *gc);
bool MakeGCDefaultTile(GCRecord *gc);
ErrorReport SetGCDashes(GCRecord *gc, unsigned offset, unsigned count, const uint8_t *dashes);
int CheckRectangleOrder(int count, const WireRectangle *rectangles, int ordering);
int SetGCClipRectangles(GCRecord *gc, int x, int y, int count, const WireRectangle *rectangles, int ordering);

bool MakeScreenScratchGCs(int screenIndex);
void FreeScreenScratchGCs(int screenIndex);
GCRecord *BorrowScratchGC(int depth, ScreenRecord *screen);
void ReturnScratchGC(GCRecord *gc);
bool MakeDefaultStipple(int screenIndex);
void DiscardDefaultStipple(int screenIndex);

// Request handlers.
int HandleCreateGC(ClientRecord *client);
int HandleChangeGC(ClientRecord *client);
int HandleCopyGC(ClientRecord *client);
int HandleSetDashes(ClientRecord *client);
int HandleSetClipRectangles(ClientRecord *client);
int HandleFreeGC(ClientRecord *client);
