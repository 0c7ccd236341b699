// The colour frame buffer: one body of drawing code built at 8, 16 and 32
// bits per pixel.  Each operation is a template on the pixel size named cfb
// plus the operation; cfb8..., cfb16... and cfb32... name its three builds.
// Pixel memory is rows of 32-bit little-endian words, pixel 0 in the low bits.
#pragma once
#include <array>
#include <cstdint>

#include "cfb_gc_private.h"
#include "gc.h"
#include "region.h"
#include "x_protocol.h"

struct BoxRegion;
struct CharInfo;
struct ColormapRecord;
struct DrawableHeader;
struct FontRecord;
struct GCFuncTable;
struct GCOpTable;
struct GCRecord;
struct PixmapRecord;
struct ScreenRecord;
struct VisualRecord;
struct WindowRecord;
struct DepthRecord;

// ---------------------------------------------------------------------------
// Pixel words.

template <int PSZ>
struct cfbPixelWord {
  static_assert(PSZ == 8 || PSZ == 16 || PSZ == 32, "cfb is built at 8, 16 and 32 bits per pixel");
  static constexpr int PixelsPerWord = 32 / PSZ;
  static constexpr int PixelShift = PSZ == 8 ? 2 : PSZ == 16 ? 1 : 0;  // log2 PixelsPerWord
  static constexpr int PixelIndexMask = PixelsPerWord - 1;
  static constexpr uint32_t PixelMask = PSZ == 32 ? 0xFFFFFFFFu : (1u << PSZ) - 1;
  // The low PSZ bits of v in every pixel position of a word.
  static constexpr uint32_t Replicate(uint32_t v) {
    v &= PixelMask;
    if constexpr (PSZ == 8) return v * 0x01010101u;
    if constexpr (PSZ == 16) return v * 0x00010001u;
    return v;
  }
};

// Edge masks, indexed by a pixel offset inside a word.
template <int PSZ>
struct cfbMaskTables {
  static constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  static constexpr uint32_t Start(int o) { return o ? 0xFFFFFFFFu << (o * PSZ) : 0; }
  static constexpr uint32_t End(int o) { return o ? (1u << (o * PSZ)) - 1 : 0; }
  static constexpr uint32_t StartPartial(int o) { return o ? Start(o) : 0xFFFFFFFFu; }
  static constexpr uint32_t EndPartial(int o) { return o ? End(o) : 0xFFFFFFFFu; }
  static constexpr uint32_t Pixel(int o) { return cfbPixelWord<PSZ>::PixelMask << (o * PSZ); }
};

template <int PSZ, uint32_t (*Entry)(int)>
constexpr std::array<uint32_t, cfbPixelWord<PSZ>::PixelsPerWord> cfbMakeMaskTable() {
  std::array<uint32_t, cfbPixelWord<PSZ>::PixelsPerWord> table{};
  for (int o = 0; o < cfbPixelWord<PSZ>::PixelsPerWord; ++o) table[o] = Entry(o);
  return table;
}
// At 8 bits per pixel: start {0, 0xFFFFFF00, 0xFFFF0000, 0xFF000000}, end
// {0, 0xFF, 0xFFFF, 0xFFFFFF}; the partial tables have all ones at 0.
template <int PSZ>
inline constexpr auto cfbStartMasks = cfbMakeMaskTable<PSZ, &cfbMaskTables<PSZ>::Start>();
template <int PSZ>
inline constexpr auto cfbEndMasks = cfbMakeMaskTable<PSZ, &cfbMaskTables<PSZ>::End>();
template <int PSZ>
inline constexpr auto cfbStartPartialMasks = cfbMakeMaskTable<PSZ, &cfbMaskTables<PSZ>::StartPartial>();
template <int PSZ>
inline constexpr auto cfbEndPartialMasks = cfbMakeMaskTable<PSZ, &cfbMaskTables<PSZ>::EndPartial>();
template <int PSZ>
inline constexpr auto cfbPixelMasks = cfbMakeMaskTable<PSZ, &cfbMaskTables<PSZ>::Pixel>();

// Entry n: all ones shifted left by n (entry 32 is 0).
extern const uint32_t cfbHighBitMasks[33];

// For each raster op the terms a1, x1, a2, x2 (0 or all ones): a destination
// word d becomes (d AND ((s AND a1) XOR x1)) XOR ((s AND a2) XOR x2).
struct RopTerms {
  uint32_t a1, x1, a2, x2;
};
extern const RopTerms RopMergeTerms[16];

// A reduced raster op (3 copy, 6 xor, anything else general) with its and
// and xor words, the pixel replicated: the foreground or background terms of
// the line, point and arc drawers.
struct cfbReducedRop {
  int rop;
  uint32_t andWord, xorWord;
};

// The merge terms of a raster op with a replicated plane mask folded in.
struct cfbMergeRop {
  uint32_t a1, x1, a2, x2;
  cfbMergeRop(int rop, uint32_t planeMask);
  uint32_t And(uint32_t s) const { return (s & a1) ^ x1; }
  uint32_t Xor(uint32_t s) const { return (s & a2) ^ x2; }
  uint32_t Merge(uint32_t s, uint32_t d) const { return (d & And(s)) ^ Xor(s); }
  uint32_t MergeMasked(uint32_t s, uint32_t d, uint32_t m) const { return (d & (And(s) | ~m)) ^ (Xor(s) & m); }
};

// ---------------------------------------------------------------------------
// Private indices and records.

struct cfbWindowPrivate {
  uint8_t fastBorder;
  uint8_t fastBackground;
  int16_t oldRotationX, oldRotationY;
  PixmapRecord *rotatedBackground;
  PixmapRecord *rotatedBorder;
};

// Shared by every build and by the 1-bit frame buffer.
extern int cfbWindowIndex;
extern int cfbGCIndex;
// The screen private that holds the 16- or 32-bit build's screen pixmap.
template <int PSZ>
inline int cfbScreenPixmapIndex = -1;

using CopyPlaneProc = BoxRegion *(*)(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc,
                                     int sourceX, int sourceY, int width, int height, int destinationX,
                                     int destinationY, uint32_t plane);
// What cfbCopyPlane hands the copies it does not do itself.
extern CopyPlaneProc cfbCopyPlaneFallback;

// Every drawing call reads it: in line.
inline cfbGCPrivate *cfbGCPrivateOf(GCRecord *gc) { return static_cast<cfbGCPrivate *>(gc->privates[cfbGCIndex]); }
cfbWindowPrivate *cfbWindowPrivateOf(WindowRecord *window);

// The pixel memory a drawable is drawn in: a pixmap's own, or for a window
// the screen pixmap's (window coordinates are then screen coordinates).
struct cfbPixelTarget {
  uint32_t *base;
  int32_t strideWords;
};
template <int PSZ>
PixmapRecord *cfbScreenPixmap(ScreenRecord *screen);
template <int PSZ>
cfbPixelTarget cfbTargetOf(DrawableHeader *drawable);

// ---------------------------------------------------------------------------
// Colormaps and visuals (one copy for every depth).

constexpr uint32_t VisualClassAll = 63;
extern ColormapRecord *InstalledColormaps[3];

int cfbListInstalledColormaps(ScreenRecord *screen, uint32_t *ids);
void cfbInstallColormap(ColormapRecord *colormap);
void cfbUninstallColormap(ColormapRecord *colormap);
// The FreeColormap slot: forgets the colormap where it is installed.
void cfbFreeColormap(ColormapRecord *colormap);
void cfbRoundColourToVisual(uint16_t *red, uint16_t *green, uint16_t *blue, VisualRecord *visual);
bool cfbFillStaticColormap(ColormapRecord *colormap);
int cfbSpreadDirectColours(ColormapRecord *colormap, int count, const WireColorItem *in, WireColorItem *out);
bool cfbMakeDefaultColormap(ScreenRecord *screen);
bool cfbSetDepthVisualClasses(int depth, uint32_t classSet, int bitsPerRGB);
bool cfbBuildVisualLists(VisualRecord **visuals, DepthRecord **depths, int *visualCount, int *depthCount,
                         int *rootDepth, uint32_t *defaultVisual, uint32_t bitsPerPixelSet, int bitsPerRGB);
// The colour masks of a depth-d visual (red at the bottom).
void cfbVisualMasks(int depth, uint32_t *red, uint32_t *green, uint32_t *blue);

// ---------------------------------------------------------------------------
// Screen, pixmaps and windows.

template <int PSZ>
bool cfbReservePrivates(ScreenRecord *screen, int *windowIndex, int *gcIndex);
template <int PSZ>
bool cfbPrepareScreen(ScreenRecord *screen);
template <int PSZ>
bool cfbCompleteScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY,
                       int rowWidth);
// The visual and depth lists a screen is finished with.
struct cfbVisualLists {
  VisualRecord *visuals = nullptr;
  DepthRecord *depths = nullptr;
  int visualCount = 0, depthCount = 0, rootDepth = 0;
  uint32_t defaultVisual = 0;
};
// The completion after the visual lists are built: the mi set-up, the close
// procedure, backing store and the screen pixmap's creation.
template <int PSZ>
bool cfbFinishScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int rowWidth,
                     const cfbVisualLists &lists);
template <int PSZ>
bool cfbOpenScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int rowWidth);
template <int PSZ>
bool cfbCreateScreenPixmap(ScreenRecord *screen);
template <int PSZ>
bool cfbScreenTeardown(int index, ScreenRecord *screen);
template <int PSZ>
void cfbBackingSave(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);
template <int PSZ>
void cfbBackingRestore(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);

// The byte count of a pixmap's pixels, or -1 when it cannot be had.
long cfbPixmapBytes(int width, int height, int depth, int32_t *stride, int *bitsPerPixel);
template <int PSZ>
PixmapRecord *cfbCreatePixmap(ScreenRecord *screen, int width, int height, int depth);
template <int PSZ>
bool cfbFreePixmap(PixmapRecord *pixmap);
template <int PSZ>
PixmapRecord *cfbDuplicatePixmap(PixmapRecord *pixmap);
template <int PSZ>
void cfbPadTileToWord(PixmapRecord *pixmap);
template <int PSZ>
void cfbXRotatePixmap(PixmapRecord *pixmap, int dx);
template <int PSZ>
void cfbYRotatePixmap(PixmapRecord *pixmap, int dy);
template <int PSZ>
void cfbDuplicateRotated(PixmapRecord *source, PixmapRecord **destination, int xRotation, int yRotation);

template <int PSZ>
bool cfbCreateWindow(WindowRecord *window);
template <int PSZ>
bool cfbDestroyWindow(WindowRecord *window);
template <int PSZ>
bool cfbMapWindow(WindowRecord *window);
template <int PSZ>
bool cfbUnmapWindow(WindowRecord *window);
template <int PSZ>
bool cfbWindowMoved(WindowRecord *window, int x, int y);
template <int PSZ>
bool cfbChangeWindowAttributes(WindowRecord *window, uint32_t mask);
template <int PSZ>
void cfbCopyWindowBits(WindowRecord *window, WirePoint oldOrigin, BoxRegion *oldRegion);
template <int PSZ>
void cfbPaintWindowArea(WindowRecord *window, BoxRegion *region, int what);
template <int PSZ>
void cfbPaintBoxesPixel(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t pixel);
template <int PSZ>
void cfbPaintBoxesWordTile(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile);

// ---------------------------------------------------------------------------
// GCs.

// The GC function table and the four prebuilt op tables of each build.
template <int PSZ>
struct cfbGCTables {
  static GCFuncTable Funcs;
  static GCOpTable TerminalOneRect, OneRect, Terminal, General;
};
template <int PSZ>
inline GCFuncTable &cfbGCFuncs = cfbGCTables<PSZ>::Funcs;
template <int PSZ>
inline GCOpTable &cfbOpsTerminalOneRect = cfbGCTables<PSZ>::TerminalOneRect;
template <int PSZ>
inline GCOpTable &cfbOpsOneRect = cfbGCTables<PSZ>::OneRect;
template <int PSZ>
inline GCOpTable &cfbOpsTerminal = cfbGCTables<PSZ>::Terminal;
template <int PSZ>
inline GCOpTable &cfbOpsGeneral = cfbGCTables<PSZ>::General;

template <int PSZ>
bool cfbCreateGC(GCRecord *gc);
template <int PSZ>
void cfbValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable);
template <int PSZ>
int cfbRopToAndXor(int rop, uint32_t foreground, uint32_t planeMask, uint32_t *andWord, uint32_t *xorWord);
template <int PSZ>
GCOpTable *cfbPickPrebuiltOps(GCRecord *gc, cfbGCPrivate *priv);
// Frees the GC's rotated tile or stipple, if it has one.
void cfbReleaseRotated(GCRecord *gc, cfbGCPrivate *priv);

// ---------------------------------------------------------------------------
// The 8-bit stipple tables: four stipple bits k (bit i for pixel i of a
// word) turn a destination word d into (d AND andTable[k]) XOR xorTable[k].

// Entry k: byte i all ones where bit i of k is set.
extern const uint32_t cfbNibbleByteMasks[16];

struct cfbStippleTables {
  uint32_t mode;  // 0 not built, FillStippled (transparent), FillOpaqueStippled
  uint8_t function, foreground, background, planeMask;  // what they were built for (low bytes)
  uint8_t rrop;  // reduced op; opaque tables whose two colours reduce differently: 15
  uint32_t xorTable[16];
  uint32_t andTable[16];
};
// The one record every 8-bit stipple, CopyPlane and glyph procedure shares.
extern cfbStippleTables cfbStippleCache;

void cfbPrepareTransparentStipple(int rop, uint32_t foreground, uint32_t planeMask);
void cfbPrepareOpaqueStipple(int rop, uint32_t foreground, uint32_t background, uint32_t planeMask);
// The tables made current for the GC's function, colours and plane mask.
const cfbStippleTables &cfbUseStippleTables(GCRecord *gc, bool opaque);
// Tables for PSZ bits per pixel (entries for each group of 32 / PSZ stipple
// bits) built into `tables`: transparent, or opaque with the background.
template <int PSZ>
void cfbBuildStippleTables(cfbStippleTables *tables, bool opaque, int rop, uint32_t foreground, uint32_t background,
                           uint32_t planeMask);
inline constexpr auto cfb8PrepareTransparentStipple = &cfbPrepareTransparentStipple;
inline constexpr auto cfb8PrepareOpaqueStipple = &cfbPrepareOpaqueStipple;
inline constexpr auto &cfb8NibbleByteMasks = cfbNibbleByteMasks;
inline constexpr auto &cfb8BitLengthMasks = cfbHighBitMasks;

// ---------------------------------------------------------------------------
// Fills.

using cfbBoxFiller = void (*)(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
using cfbTileBoxWorker = void (*)(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile,
                                  int xOrigin, int yOrigin, int rop, uint32_t planeMask);
using cfbTileSpanWorker = void (*)(DrawableHeader *drawable, int count, const ScreenPoint *points,
                                   const int32_t *widths, PixmapRecord *tile, int xOrigin, int yOrigin, int rop,
                                   uint32_t planeMask);

template <int PSZ>
void cfbPolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles);
template <int PSZ>
void cfbFillBoxesSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbTileBoxesCopy(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
                      int yOrigin);

template <int PSZ>
void cfbPaintSpansSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                            int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                           int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                          int32_t *widths, bool sorted);
template <int PSZ>
void cfbUnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                           int32_t *widths, bool sorted);

// The stipple fills through the stipple tables: spans and boxes from the
// GC's rotated 32-pixel stipple, boxes from a stipple of any size; and the
// 8-bit build's solid GXcopy fill through a bitmap (x, y absolute).
template <int PSZ>
void cfbPaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted);
template <int PSZ>
void cfbPaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                    int32_t *widths, bool sorted);
template <int PSZ>
void cfbFillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
template <int PSZ>
void cfbFillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes);
void cfbFillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                               int x, int y);
inline constexpr auto cfb8FillThroughBitmapSolid = &cfbFillThroughBitmapSolid;

template <int PSZ>
void cfbTileBoxesWideCopy(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
template <int PSZ>
void cfbTileBoxesWideGeneral(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
template <int PSZ>
void cfbTileBoxesOddCopy(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
template <int PSZ>
void cfbTileBoxesOddGeneral(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
template <int PSZ>
void cfbTileSpansWideCopy(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int,
                          int, uint32_t);
template <int PSZ>
void cfbTileSpansWideGeneral(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int,
                             int, uint32_t);
template <int PSZ>
void cfbTileSpansOddCopy(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int, int,
                         uint32_t);
template <int PSZ>
void cfbTileSpansOddGeneral(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int,
                            int, uint32_t);

// Clips spans to the GC's composite clip into arrays the caller frees with
// ServerFree; false (nothing to draw) when there is nothing or no memory.
bool cfbClipSpans(GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted,
                  ScreenPoint **pointsOut, int32_t **widthsOut, int *countOut);

// ---------------------------------------------------------------------------
// Blits, images and spans.

// A blit core fills the region's boxes (pixmap coordinates of the
// destination) from the source, box i from source point i, under the raster
// op and plane mask; only the plane copies use the bit plane.
using cfbBlitCore = void (*)(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                             const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
template <int PSZ>
void cfbBlitCopy(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                 const WirePoint *points, uint32_t planeMask, uint32_t bitPlane = 0);
template <int PSZ>
void cfbBlitXor(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                const WirePoint *points, uint32_t planeMask, uint32_t bitPlane = 0);
template <int PSZ>
void cfbBlitOr(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
               const WirePoint *points, uint32_t planeMask, uint32_t bitPlane = 0);
template <int PSZ>
void cfbBlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                    const WirePoint *points, uint32_t planeMask, uint32_t bitPlane = 0);
// Runs the core that suits the raster op and plane mask.
template <int PSZ>
void cfbBlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                     const WirePoint *points, uint32_t planeMask);
// The order in which a blit visits its boxes: when source and destination
// may overlap (one drawable, or two windows on the shared screen pixels) and
// the pixels move down, rows go bottom-up and the bands last to first; when
// they move right, rows go right to left and the boxes of each band are
// reversed.  count is 0 when there is nothing to do or no memory for the
// reordered lists.
struct cfbBlitSchedule {
  const RegionBox *boxes;
  const WirePoint *points;
  int count;
  bool up = false, left = false;
  cfbBlitSchedule(DrawableHeader *source, DrawableHeader *destination, BoxRegion *region, const WirePoint *points);
  ~cfbBlitSchedule();
  cfbBlitSchedule(const cfbBlitSchedule &) = delete;
  cfbBlitSchedule &operator=(const cfbBlitSchedule &) = delete;

 private:
  RegionBox *ownBoxes_ = nullptr;
  WirePoint *ownPoints_ = nullptr;
};
// What a copy writes, once the screen's source check has run (it takes the
// software cursor away from what is read): the part of the destination's
// composite clip whose source pixels can be read (the source's clip, or its
// bounds for a pixmap), in the destination's screen coordinates, and the
// move from there to the source.  fastExpose: the whole source rectangle
// could be read from a source without a clip.  False when the destination
// is an unrealized window (nothing to copy, nothing to report).
struct cfbCopyMove {
  long dx = 0, dy = 0;
  bool fastExpose = false;
};
bool cfbCopyRegion(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                   int width, int height, int destinationX, int destinationY, BoxRegion *region, cfbCopyMove *move);
// Runs a core over a region's boxes, each read from its corner moved by
// (dx, dy).
void cfbRunCopyCore(cfbBlitCore core, DrawableHeader *source, DrawableHeader *destination, int rop,
                    BoxRegion *region, long dx, long dy, uint32_t planeMask, uint32_t plane);
template <int PSZ>
BoxRegion *cfbBlitWithClip(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, cfbBlitCore core,
                           uint32_t plane);
template <int PSZ>
BoxRegion *cfbCopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                       int width, int height, int destinationX, int destinationY);
template <int PSZ>
BoxRegion *cfbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                        int width, int height, int destinationX, int destinationY, uint32_t plane);

// The plane copies of every build: a bitmap's bits as the opaque stipple
// tables' colours (the tables made current by the caller), and bit
// `bitPlane` of the pixels into a bitmap; cfbGetImagePlane is the latter
// for 8-bit image reading.
template <int PSZ>
void cfbCopyPlaneFromBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                            const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
template <int PSZ>
void cfbCopyPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                          const WirePoint *points, uint32_t planeMask, uint32_t bitPlane);
void cfbGetImagePlane(DrawableHeader *source, DrawableHeader *bitmap, int rop, BoxRegion *region,
                      const WirePoint *points, uint32_t bitPlane);
// Bit `shift` of `width` 8-bit pixels into bits x.. of a bitmap row, under
// the raster op without a plane mask (GXcopy replaces the bits).
void cfbPlaneBitsToBitmapRow(const uint8_t *pixels, int width, int shift, uint32_t *bitmapRow, int x, int rop);
// The cores a CopyPlane runs: the colour frame buffer's, or the banked
// screen's.
struct cfbPlaneCores {
  cfbBlitCore fromBitmap, toBitmap;
};
// CopyPlane from 1 to PSZ, PSZ to 1 and PSZ to PSZ bits per pixel through
// the cores, over what the copy can read; false for any other pairing
// (nothing done).
template <int PSZ>
bool cfbCopyPlaneWithCores(const cfbPlaneCores &cores, DrawableHeader *source, DrawableHeader *destination,
                           GCRecord *gc, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, uint32_t plane, BoxRegion **exposed);

template <int PSZ>
void cfbPutImage(DrawableHeader *drawable, GCRecord *gc, int depth, int x, int y, int width, int height, int leftPad,
                 int format, uint8_t *data);
template <int PSZ>
void cfbGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                 uint32_t planeMask, uint8_t *buffer);
template <int PSZ>
void cfbWriteSpans(DrawableHeader *drawable, GCRecord *gc, uint8_t *source, ScreenPoint *points, int32_t *widths,
                   int count, bool sorted);
template <int PSZ>
void cfbWriteOneSpan(int y, int spanX, int x1, int x2, const uint32_t *source, int rop, uint32_t *base,
                     int strideWords, uint32_t planeMask);
template <int PSZ>
void cfbGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                 uint8_t *buffer);

// ---------------------------------------------------------------------------
// Glyphs (fonts whose ink fits 32 pixels and no character steps back).

template <int PSZ>
void cfbDrawGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                   void *glyphBase);
template <int PSZ>
void cfbDrawImageGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                        void *glyphBase);
// 8 bits per pixel only: any reduced raster op, and terminal-font image text.
template <int PSZ>
void cfbDrawGlyphsAnyRop(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                         void *glyphBase);
template <int PSZ>
void cfbDrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                CharInfo **glyphs, void *glyphBase);
// What the glyph code needs of a font: its ink fits 32 pixels and no
// character is of negative width; also whether it is a terminal font and
// its greatest character width.
bool cfbFontFitsGlyphCode(FontRecord *font, bool *terminal, int *maxWidth);

// ---------------------------------------------------------------------------
// Points and zero-width lines (any clip, and one clip box).

template <int PSZ>
void cfbPolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
template <int PSZ>
void cfbPolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
template <int PSZ>
void cfbPolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
template <int PSZ>
void cfbPolyLineOneRect(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points);
template <int PSZ>
void cfbPolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
template <int PSZ>
void cfbPolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
template <int PSZ>
void cfbPolySegmentOneRect(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments);
// FillPoly with a one-box composite clip (the copy and the other reduced ops).
template <int PSZ>
void cfbFillPolyOneRectCopy(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
template <int PSZ>
void cfbFillPolyOneRectGeneral(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                               WirePoint *points);
// Zero-width solid PolyArc by reduced raster op, and solid PolyFillArc.
template <int PSZ>
void cfbPolyArcZeroCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
template <int PSZ>
void cfbPolyArcZeroXor(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
template <int PSZ>
void cfbPolyArcZeroGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
template <int PSZ>
void cfbPolyFillArcCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);
template <int PSZ>
void cfbPolyFillArcGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs);

// The names of the three builds of an operation.
#define CFB_BUILD_NAMES(op)                     \
  inline constexpr auto cfb8##op = cfb##op<8>;   \
  inline constexpr auto cfb16##op = cfb##op<16>; \
  inline constexpr auto cfb32##op = cfb##op<32>;
CFB_BUILD_NAMES(PrepareScreen)
CFB_BUILD_NAMES(CompleteScreen)
CFB_BUILD_NAMES(OpenScreen)
CFB_BUILD_NAMES(ScreenTeardown)
CFB_BUILD_NAMES(CreatePixmap)
CFB_BUILD_NAMES(FreePixmap)
CFB_BUILD_NAMES(DuplicatePixmap)
CFB_BUILD_NAMES(PadTileToWord)
CFB_BUILD_NAMES(DuplicateRotated)
CFB_BUILD_NAMES(CreateGC)
CFB_BUILD_NAMES(ValidateGC)
CFB_BUILD_NAMES(RopToAndXor)
CFB_BUILD_NAMES(PolyFillRectangle)
CFB_BUILD_NAMES(FillBoxesSolidCopy)
CFB_BUILD_NAMES(FillBoxesSolidXor)
CFB_BUILD_NAMES(FillBoxesSolidGeneral)
CFB_BUILD_NAMES(PaintSpansSolidCopy)
CFB_BUILD_NAMES(PaintSpansSolidXor)
CFB_BUILD_NAMES(PaintSpansSolidGeneral)
CFB_BUILD_NAMES(PaintSpansWordTileCopy)
CFB_BUILD_NAMES(PaintSpansWordTileGeneral)
CFB_BUILD_NAMES(PaintSpansAnyTile)
CFB_BUILD_NAMES(UnnaturalStippleFS)
CFB_BUILD_NAMES(PaintSpansWordStipple)
CFB_BUILD_NAMES(PaintSpansWordOpaqueStipple)
CFB_BUILD_NAMES(FillBoxesWordStipple)
CFB_BUILD_NAMES(FillBoxesWordOpaqueStipple)
CFB_BUILD_NAMES(FillBoxesAnyStipple)
CFB_BUILD_NAMES(TileBoxesCopy)
CFB_BUILD_NAMES(PutImage)
CFB_BUILD_NAMES(GetImage)
CFB_BUILD_NAMES(WriteSpans)
CFB_BUILD_NAMES(GetSpans)
CFB_BUILD_NAMES(CopyArea)
CFB_BUILD_NAMES(CopyPlane)
CFB_BUILD_NAMES(BlitCopy)
CFB_BUILD_NAMES(DrawGlyphs)
CFB_BUILD_NAMES(DrawImageGlyphs)
CFB_BUILD_NAMES(PolyPoint)
CFB_BUILD_NAMES(PolyLineSolid)
CFB_BUILD_NAMES(PolyLineDashed)
CFB_BUILD_NAMES(PolyLineOneRect)
CFB_BUILD_NAMES(PolySegmentSolid)
CFB_BUILD_NAMES(PolySegmentDashed)
CFB_BUILD_NAMES(PolySegmentOneRect)
CFB_BUILD_NAMES(FillPolyOneRectCopy)
CFB_BUILD_NAMES(FillPolyOneRectGeneral)
CFB_BUILD_NAMES(PolyArcZeroCopy)
CFB_BUILD_NAMES(PolyArcZeroXor)
CFB_BUILD_NAMES(PolyArcZeroGeneral)
CFB_BUILD_NAMES(PolyFillArcCopy)
CFB_BUILD_NAMES(PolyFillArcGeneral)
#undef CFB_BUILD_NAMES
