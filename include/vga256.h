// The 8-bit drawing code of the banked screen: its GC procedures and
// operation tables, the replaceable low-level procedures, and the fills,
// spans, points, image reading and window copies that reach video memory
// through the bank entry points.  Pixmaps in ordinary memory are drawn by
// the same code with bank switching off, or handed to the 8-bit cfb.
#pragma once
#include <cstdint>

#include "cfb.h"
#include "cfb_gc_private.h"
#include "gc.h"
#include "region.h"
#include "x_protocol.h"

struct DrawableHeader;
struct PixmapRecord;
struct WindowRecord;

// ---------------------------------------------------------------------------
// The low-level procedures a chipset may replace with faster ones.

using vga256CopyBoxProc = void (*)(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                                   int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                                   int yDirection, int rop, uint32_t planeMask);
// A blit core: the region's boxes (absolute destination coordinates) are
// filled from the source, one source point (absolute) per box.
using vga256BlitCoreProc = void (*)(DrawableHeader *source, DrawableHeader *destination, int rop,
                                    BoxRegion *region, const WirePoint *points, uint32_t planeMask,
                                    uint32_t bitPlane);
using vga256BoxFillProc = void (*)(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
using vga256FillBoxesRopProc = void (*)(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a,
                                        uint32_t b, int kind);

struct Vga256LowLevelProcTable {
  vga256CopyBoxProc copyBox;
  vga256BlitCoreProc blitCopy;
  vga256BoxFillProc fillBoxesSolidCopy;
  vga256BoxFillProc fillBoxesStipple;
  vga256BoxFillProc fillBoxesOpaqueStipple;
  void (*polySegmentSolid)(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
  void (*polyLineSolid)(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
  vga256FillBoxesRopProc fillBoxesRop;
  void (*imageGlyphsTerminal)(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned glyphCount,
                              CharInfo **glyphs, void *glyphBase);
  vga256BlitCoreProc copyPlaneFromBitmap;
  void (*paintSpansSolid)(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                          bool sorted);
};
extern Vga256LowLevelProcTable Vga256LowLevelProcs;

// Fill kinds of vga256FillBoxesRop: the reduced raster ops.
constexpr int Vga256FillAnd = 1, Vga256FillCopy = 3, Vga256FillXor = 6, Vga256FillOr = 7, Vga256FillGeneral = 15;

// ---------------------------------------------------------------------------
// GCs.

extern GCFuncTable vga256GCFuncs;
extern GCOpTable vga256TerminalOpsOneRect, vga256TerminalOps, vga256PlainOpsOneRect, vga256PlainOps;

bool vga256CreateGC(GCRecord *gc);
void vga256ValidateGC(GCRecord *gc, uint32_t changedMask, DrawableHeader *drawable);
GCOpTable *vga256PickPrebuiltOps(GCRecord *gc, cfbGCPrivate *priv);
inline cfbGCPrivate *vga256GCPrivateOf(GCRecord *gc) { return cfbGCPrivateOf(gc); }

// ---------------------------------------------------------------------------
// Solid fills, spans, points and window painting.

void vga256FillBoxesRop(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a, uint32_t b,
                        int kind);
void vga256FillBoxesSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesSolidAnd(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);

// Row fillers: (pointer inside the window, a, b, rows, first width, further
// width, gap) -> the pointer after the last row's gap.
using vga256RowFiller = uint8_t *(*)(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth,
                                     int width, int gap);
uint8_t *vga256FillRowsCopy(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth, int width,
                            int gap);
uint8_t *vga256FillRowsAnd(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth, int width,
                           int gap);
uint8_t *vga256FillRowsXor(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth, int width,
                           int gap);
uint8_t *vga256FillRowsOr(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth, int width,
                          int gap);
uint8_t *vga256FillRowsGeneral(uint8_t *destination, uint32_t a, uint32_t b, int rows, int firstWidth, int width,
                               int gap);

void vga256PolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);

void vga256PaintSpansSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted);
void vga256PaintSpansSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted);
void vga256PaintSpansSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted);
void vga256WriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points,
                      int32_t *widths, int count, bool sorted);
void vga256WriteOneSpan(int y, int spanX, int x1, int x2, const uint32_t *source, int rop, uint8_t *base,
                        int strideWords, uint32_t planeMask);
void vga256PolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void vga256PaintWindowArea(WindowRecord *window, BoxRegion *region, int what);

// ---------------------------------------------------------------------------
// Zero-width lines.

void vga256PolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void vga256PolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
void vga256PolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
void vga256PolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
// FillPoly with a one-box composite clip.
void vga256FillPolyOneRectCopy(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                               WirePoint *points);
void vga256FillPolyOneRectGeneral(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                                  WirePoint *points);
// Zero-width solid PolyArc by reduced raster op, and solid PolyFillArc.
void vga256PolyArcZeroCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void vga256PolyArcZeroXor(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void vga256PolyArcZeroGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void vga256PolyFillArcCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void vga256PolyFillArcGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
void vga256FillRegionTiled(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile);

// ---------------------------------------------------------------------------
// Tiled fills.

void vga256FillBoxesWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256PaintSpansWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted);
void vga256PaintSpansWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                     int32_t *widths, bool sorted);

void vga256FillBoxesAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256PaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                             int32_t *widths, bool sorted);
using vga256TileBoxWorker = void (*)(DrawableHeader *drawable, int count, const RegionBox *boxes,
                                     PixmapRecord *tile, int xOrigin, int yOrigin, int rop, uint32_t planeMask);
using vga256TileSpanWorker = void (*)(DrawableHeader *drawable, int count, const ScreenPoint *points,
                                      const int32_t *widths, PixmapRecord *tile, int xOrigin, int yOrigin, int rop,
                                      uint32_t planeMask);
void vga256TileBoxesOddCopy(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
void vga256TileBoxesOddGeneral(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
void vga256TileBoxesWideCopy(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
void vga256TileBoxesWideGeneral(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
void vga256TileSpansOddCopy(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int,
                            int, uint32_t);
void vga256TileSpansOddGeneral(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int,
                               int, int, uint32_t);
void vga256TileSpansWideCopy(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int,
                             int, int, uint32_t);
void vga256TileSpansWideGeneral(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int,
                                int, int, uint32_t);
// The window painter's tile fill: GXcopy, all planes, tile origin given.
void vga256TileBoxesCopy(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile,
                         int xOrigin, int yOrigin);

// ---------------------------------------------------------------------------
// Image reading and window copies.

void vga256BackingSave(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);
void vga256BackingRestore(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);
void vga256GetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                    uint32_t planeMask, uint8_t *buffer);
void vga256GetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                    uint8_t *buffer);
void vga256CopyWindowBits(WindowRecord *window, WirePoint oldOrigin, BoxRegion *oldRegion);
void vga256CopyPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                             const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void vga256CopyBitPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                                const WirePoint *points, uint32_t bitPlane);

// ---------------------------------------------------------------------------
// Glyphs and the fill through a bitmap.

void vga256DrawGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                      void *glyphBase);
void vga256DrawGlyphsAnyRop(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                            CharInfo **glyphs, void *glyphBase);
void vga256FillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width,
                                  int height, int x, int y);
void vga256DrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                   CharInfo **glyphs, void *glyphBase);
// The same for a virtual width of 1024 pixels: a bank is selected once per
// run of whole rows in it.
void vga256DrawImageGlyphsTerminalNarrow(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                         CharInfo **glyphs, void *glyphBase);
// Rows of 1024 bytes from a row's address cut where banks end, into
// BankRowChunks (ended by 0); the number of chunks.
constexpr int BankRowChunkCapacity = 64;
extern int BankRowChunks[BankRowChunkCapacity];
int vga256SplitRowsAtBanks(uint8_t *rowAddress, int rows);

// ---------------------------------------------------------------------------
// Blits (the op tables' copies and the cores behind them).  Cores take the
// blit core arguments of the colour frame buffer; the bit plane is used only
// by the plane copies.

// Moves `rows` rows of `width` bytes: direction 1 from the first byte of
// each row up, each pointer then advanced past the row and by its step;
// any other direction from just past each row's last byte down, each pointer
// then at the row's first byte and advanced by its step.
void vga256MoveBytes(int direction, uint8_t *source, uint8_t *destination, int rows, int width, int sourceStep,
                     int destinationStep);
// The box copiers (GXcopy with every plane only): both sides in video
// memory through separate read and write windows, through one window and a
// 4096-byte buffer, one side in video memory, or both in ordinary memory.
void vga256CopyBoxBanked(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                         int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                         int yDirection, int rop, uint32_t planeMask);
void vga256CopyBoxOneWindow(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                            int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                            int yDirection, int rop, uint32_t planeMask);
void vga256ReadRowsToBuffer(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                            int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                            int yDirection, int rop, uint32_t planeMask);
void vga256WriteRowsFromBuffer(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                               int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                               int yDirection, int rop, uint32_t planeMask);
void vga256CopyBoxUnbanked(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                           int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                           int yDirection, int rop, uint32_t planeMask);

void vga256BlitCopy(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                    const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void vga256BlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                       const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void vga256BlitXor(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                   const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void vga256BlitOr(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                  const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void vga256BlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                        const WirePoint *points, uint32_t planeMask);
// A bitmap onto 8-bit pixels through the opaque stipple tables, which the
// caller has made current.
void vga256CopyPlaneFromBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                               const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
BoxRegion *vga256CopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY);
BoxRegion *vga256CopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane);

// ---------------------------------------------------------------------------
// Stipple fills through the 8-bit stipple tables.

void vga256PaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                 int32_t *widths, bool sorted);
void vga256PaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                       int32_t *widths, bool sorted);
void vga256UnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted);
void vga256FillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesWordStippleFast(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void vga256FillBoxesWordOpaqueStippleFast(DrawableHeader *drawable, GCRecord *gc, int count,
                                          const RegionBox *boxes);
void vga256FillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);

// Points the low-level slots at the speed-ups the probe grants: the stipple
// boxes under flag 0x20, the one-window box copy for a chipset without
// separate read and write windows.
void vga256InstallSpeedUps(int32_t speedUpFlags);
