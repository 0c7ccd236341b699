// The screen records: the global ScreenTable, one ScreenRecord per screen
// with its ordered table of procedure slots (filled and wrapped by the
// drawing layers at bring-up), depths, visuals and the per-depth pad table.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct ScreenRecord;
struct ClientRecord;
struct DrawableHeader;
struct WindowRecord;
struct GCRecord;
struct PixmapRecord;
struct BoxRegion;
struct RegionBox;
struct ColormapRecord;
struct CursorRecord;
enum class TreeChangeKind;
struct FontRecord;
struct WaitTime;
struct DescriptorMask;

constexpr int MaxScreens = 3;
constexpr int MaxPixmapFormats = 8;
constexpr int ScratchGCCount = 9;

struct PixmapFormat {
  uint8_t depth;
  uint8_t bitsPerPixel;
  uint8_t scanlinePad;
};

struct ScreenTableRecord {
  int32_t imageByteOrder;  // 0 LSBFirst, 1 MSBFirst
  int32_t bitmapScanlineUnit;
  int32_t bitmapScanlinePad;
  int32_t bitmapBitOrder;
  int32_t pixmapFormatCount;
  PixmapFormat pixmapFormats[MaxPixmapFormats];
  int32_t arraySize;
  int32_t screenCount;
  ScreenRecord *screens[MaxScreens];
};
// The global description of all screens.
extern ScreenTableRecord ScreenTable;

struct DepthRecord {
  uint8_t depth;
  uint16_t visualCount;
  uint32_t *visualIds;
};

enum VisualClass : uint16_t {
  VisualStaticGray = 0,
  VisualGrayScale = 1,
  VisualStaticColor = 2,
  VisualPseudoColor = 3,
  VisualTrueColor = 4,
  VisualDirectColor = 5,
};

struct VisualRecord {
  uint32_t visualId;
  uint16_t visualClass;
  uint16_t bitsPerRGBValue;
  uint16_t colormapEntries;
  uint16_t planeCount;
  uint32_t redMask, greenMask, blueMask;
  uint32_t redOffset, greenOffset, blueOffset;
};

// Per depth 0 to 32: how scanlines are padded.
struct PadInfoEntry {
  int32_t roundUpMask;     // pad / bits-per-pixel - 1
  int32_t pixelsLog2;      // log2 of the pixels in one pad unit
  int32_t bytesLog2;       // log2 of the bytes in one pad unit
};
constexpr int PadInfoDepths = 33;
extern PadInfoEntry PadInfo[PadInfoDepths];
// The bytes of one padded scanline of width pixels at a depth.
inline long PaddedLineBytes(long width, int depth) {
  const PadInfoEntry &pad = PadInfo[depth];
  return ((width + pad.roundUpMask) >> pad.pixelsLog2) << pad.bytesLog2;
}
// The bits one pixel of a depth takes in a padded scanline.
inline int PaddedBitsPerPixel(int depth) {
  const PadInfoEntry &pad = PadInfo[depth];
  return (8 << pad.bytesLog2) / (pad.roundUpMask + 1);
}
// floor(log2(pad / bpp)) by bits per pixel (1, 4, 8, 16, 24, 32) and scanline
// pad (8, 16, 32, 64); -1 where the pad is narrower than the pixel.
extern const int8_t PadLog2Table[6][4];
// The table entry for a bits per pixel and pad; -1 for values not listed.
int PadLog2(int bitsPerPixel, int scanlinePad);

using ScreenSetupProc = bool (*)(int index, ScreenRecord *screen, int argc, char **argv);

// Procedure slot types, in slot order.
using ScreenTeardownProc = bool (*)(int index, ScreenRecord *screen);
using QueryBestSizeProc = void (*)(int sizeClass, uint16_t *width, uint16_t *height, ScreenRecord *screen);
using BlankScreenProc = bool (*)(ScreenRecord *screen, int on);
using GetImageProc = void (*)(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                              uint32_t planeMask, uint8_t *buffer);
using GetSpansProc = void (*)(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths,
                              int count, uint8_t *buffer);
using PointerIgnoreBoxProc = void (*)(ScreenRecord *screen, RegionBox *box);
using CheckSourceProc = void (*)(DrawableHeader *drawable, int x, int y, int width, int height);
using WindowProc = bool (*)(WindowRecord *window);
using WindowMovedProc = bool (*)(WindowRecord *window, int x, int y);
using ChangeWindowAttributesProc = bool (*)(WindowRecord *window, uint32_t valueMask);
using WindowTreeRevalidateProc = int (*)(WindowRecord *parent, WindowRecord *firstChild, TreeChangeKind kind);
using AfterTreeRevalidateProc = void (*)(WindowRecord *parent, WindowRecord *firstChild, TreeChangeKind kind);
using WindowExposeRegionProc = void (*)(WindowRecord *window, BoxRegion *region, BoxRegion *otherExposed);
using PaintWindowProc = void (*)(WindowRecord *window, BoxRegion *region, int what);
using CopyWindowBitsProc = void (*)(WindowRecord *window, WirePoint oldOrigin, BoxRegion *oldRegion);
using ClearAreaProc = void (*)(WindowRecord *window, int x, int y, int width, int height, bool sendExposures);
using ClipChangedProc = void (*)(WindowRecord *window, int dx, int dy);
using CreatePixmapProc = PixmapRecord *(*)(ScreenRecord *screen, int width, int height, int depth);
using FreePixmapProc = bool (*)(PixmapRecord *pixmap);
using SaveObscuredProc = void (*)(WindowRecord *window, BoxRegion *region, int dx, int dy);
using RestoreExposedProc = BoxRegion *(*)(WindowRecord *window, BoxRegion *region);
using ExposeCopyProc = void (*)(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc,
                                BoxRegion *region, int sourceX, int sourceY, int destinationX,
                                int destinationY, uint32_t plane);
using ShiftBackingProc = BoxRegion *(*)(WindowRecord *window, int dx, int dy, BoxRegion *oldClip, int oldX,
                                        int oldY);
using ClearBackingAreaProc = BoxRegion *(*)(WindowRecord *window, int x, int y, int width, int height,
                                            bool sendExposures);
using SetDrawGuaranteeProc = void (*)(WindowRecord *window, GCRecord *gc, int guarantee);
using FontNoticeProc = bool (*)(ScreenRecord *screen, FontRecord *font);
using ConfineCursorProc = void (*)(ScreenRecord *screen, RegionBox *box);
using ClampCursorLimitsProc = void (*)(ScreenRecord *screen, CursorRecord *cursor, RegionBox *in,
                                       RegionBox *out);
using CursorProc = bool (*)(ScreenRecord *screen, CursorRecord *cursor);
using RecolourCursorProc = void (*)(ScreenRecord *screen, CursorRecord *cursor, bool displayed);
using SetPointerPositionProc = bool (*)(ScreenRecord *screen, int x, int y, bool generateMotion);
using CreateGCProc = bool (*)(GCRecord *gc);
using CreateColormapProc = bool (*)(ColormapRecord *colormap);
using ColormapProc = void (*)(ColormapRecord *colormap);
using ListInstalledColormapsProc = int (*)(ScreenRecord *screen, uint32_t *ids);
using StoreColorsProc = void (*)(ColormapRecord *colormap, int count, WireColorItem *items);
using RoundColourProc = void (*)(uint16_t *red, uint16_t *green, uint16_t *blue, VisualRecord *visual);
// The region operations; their contracts belong to the region code.
using RegionNewProc = BoxRegion *(*)(const RegionBox *box, int size);
using RegionInitInPlaceProc = void (*)(BoxRegion *region, const RegionBox *box, int size);
using RegionBinaryProc = bool (*)(BoxRegion *destination, const BoxRegion *source);
using RegionProc = void (*)(BoxRegion *region);
using RegionSetOpProc = bool (*)(BoxRegion *destination, const BoxRegion *region1, const BoxRegion *region2);
using RegionComplementProc = bool (*)(BoxRegion *destination, const BoxRegion *region, const RegionBox *box);
using RegionResetToBoxProc = void (*)(BoxRegion *region, const RegionBox *box);
using RegionShiftProc = void (*)(BoxRegion *region, int32_t dx, int32_t dy);
using RegionTestBoxProc = int (*)(const BoxRegion *region, const RegionBox *box);
using RegionHasPointProc = bool (*)(const BoxRegion *region, int x, int y, RegionBox *box);
using RegionHasAreaProc = bool (*)(const BoxRegion *region);
using RegionBoundsProc = RegionBox *(*)(BoxRegion *region);
using RegionNormalizeProc = bool (*)(BoxRegion *region, bool *overlap);
using RegionFromBitmapProc = BoxRegion *(*)(PixmapRecord *bitmap);
using RegionFromRectanglesProc = BoxRegion *(*)(int count, WireRectangle *rectangles, int ordering);
using SendGraphicsExposeProc = void (*)(ClientRecord *client, BoxRegion *region, uint32_t drawable, int major,
                                        int minor);
using BeforeWaitProc = void (*)(int index, void *data, WaitTime **timeout, DescriptorMask *readMask);
using AfterWaitProc = void (*)(int index, void *data, int result, DescriptorMask *readMask);
using MakeScreenResourcesProc = bool (*)(ScreenRecord *screen);
using PixmapHeaderSetProc = bool (*)(PixmapRecord *pixmap, int width, int height, int depth, int bitsPerPixel,
                                     int stride, void *data);
// Window-tree operations; their contracts belong to the window-tree code.
using MarkForValidateProc = void (*)(WindowRecord *window);
using MarkOverlapsProc = bool (*)(WindowRecord *window, WindowRecord *first, WindowRecord **layer);
// Marks as MarkOverlaps (window, window) does for each of the children just
// mapped (viewable, top first), in one walk over the siblings.
using MarkMappedChildrenProc = bool (*)(WindowRecord *parent, WindowRecord *const *mapped, int count);
using SaveUnderChangeProc = bool (*)(WindowRecord *window, WindowRecord *first);
using SaveUnderAfterProc = void (*)(WindowRecord *window, WindowRecord *first);
using WindowRelocateProc = void (*)(WindowRecord *window, int x, int y, WindowRecord *nextSibling,
                                    TreeChangeKind kind);
using WindowMoveResizeProc = void (*)(WindowRecord *window, int x, int y, unsigned width, unsigned height,
                                      WindowRecord *nextSibling);
using WindowLayerOfProc = WindowRecord *(*)(WindowRecord *window);
using WindowReparentedProc = void (*)(WindowRecord *window, WindowRecord *oldParent);
using SetBorderWidthProc = void (*)(WindowRecord *window, unsigned width);
using MarkUnmappedProc = void (*)(WindowRecord *child, WindowRecord *window, bool fromConfigure);

struct ScreenRecord {
  int32_t index;
  uint16_t width, height;
  uint16_t widthMillimetres, heightMillimetres;
  uint16_t depthCount;
  uint8_t rootDepth;
  DepthRecord *depths;
  uint32_t rootVisual;
  uint32_t defaultColormap;
  uint16_t minInstalledColormaps, maxInstalledColormaps;
  uint8_t backingStoreSupport;  // 0 never, 1 when mapped, 2 always
  uint8_t saveUnderSupport;
  uint32_t whitePixel, blackPixel;
  uint32_t freeScratchGCs;  // bit i + 1 set: scratch GC i is lent out
  GCRecord *scratchGCs[ScratchGCCount];
  PixmapRecord *defaultStipple;
  void *layerPrivate;
  uint16_t visualCount;
  VisualRecord *visuals;
  int32_t windowPrivateCount;
  uint32_t *windowPrivateSizes;
  uint32_t windowRecordSize;
  int32_t gcPrivateCount;
  uint32_t *gcPrivateSizes;
  uint32_t gcRecordSize;

  // Procedure slots, in order.
  ScreenTeardownProc ScreenTeardown;
  QueryBestSizeProc QueryBestSize;
  BlankScreenProc BlankScreen;
  GetImageProc GetImage;
  GetSpansProc GetSpans;
  PointerIgnoreBoxProc PointerIgnoreBox;
  CheckSourceProc CheckSource;
  WindowProc CreateWindow;
  WindowProc DestroyWindow;
  WindowMovedProc WindowMoved;
  ChangeWindowAttributesProc ChangeWindowAttributes;
  WindowProc MapWindow;
  WindowProc UnmapWindow;
  WindowTreeRevalidateProc WindowTreeRevalidate;
  AfterTreeRevalidateProc AfterTreeRevalidate;
  WindowExposeRegionProc WindowExposeRegion;
  PaintWindowProc PaintBackground;
  PaintWindowProc PaintBorder;
  CopyWindowBitsProc CopyWindowBits;
  ClearAreaProc ClearArea;
  ClipChangedProc ClipChanged;
  CreatePixmapProc CreatePixmap;
  FreePixmapProc FreePixmap;
  SaveObscuredProc SaveObscured;
  RestoreExposedProc RestoreExposed;
  ExposeCopyProc ExposeCopy;
  ShiftBackingProc ShiftBacking;
  ClearBackingAreaProc ClearBackingArea;
  SetDrawGuaranteeProc SetDrawGuarantee;
  FontNoticeProc FontOpened;
  FontNoticeProc FontClosed;
  ConfineCursorProc ConfineCursor;
  ClampCursorLimitsProc ClampCursorLimits;
  CursorProc ShowCursor;
  CursorProc PrepareCursor;
  CursorProc ReleaseCursorImage;
  RecolourCursorProc RecolourCursor;
  SetPointerPositionProc SetPointerPosition;
  CreateGCProc CreateGC;
  CreateColormapProc CreateColormap;
  ColormapProc FreeColormap;
  ColormapProc InstallColormap;
  ColormapProc UninstallColormap;
  ListInstalledColormapsProc ListInstalledColormaps;
  StoreColorsProc StoreColors;
  RoundColourProc RoundColour;
  RegionNewProc RegionNew;
  RegionInitInPlaceProc RegionInitInPlace;
  RegionBinaryProc RegionAssign;
  RegionProc RegionFree;
  RegionProc RegionRelease;
  RegionSetOpProc RegionIntersect;
  RegionSetOpProc RegionUnite;
  RegionSetOpProc RegionSubtract;
  RegionComplementProc RegionComplement;
  RegionResetToBoxProc RegionResetToBox;
  RegionShiftProc RegionShift;
  RegionTestBoxProc RegionTestBox;
  RegionHasPointProc RegionHasPoint;
  RegionHasAreaProc RegionHasArea;
  RegionProc RegionClear;
  RegionBoundsProc RegionBounds;
  RegionBinaryProc RegionAppendUnsorted;
  RegionNormalizeProc RegionNormalize;
  RegionFromBitmapProc RegionFromBitmap;
  RegionFromRectanglesProc RegionFromRectangles;
  SendGraphicsExposeProc SendGraphicsExposeEvents;
  BeforeWaitProc BeforeWaitHook;
  AfterWaitProc AfterWaitHook;

  void *beforeWaitData;
  void *afterWaitData;
  void **privates;  // one word per screen private index

  MakeScreenResourcesProc MakeScreenResources;
  PixmapHeaderSetProc PixmapHeaderSet;

  PixmapRecord *scratchPixmap;
  int32_t pixmapPrivateCount;
  uint32_t *pixmapPrivateSizes;
  uint32_t pixmapRecordSize;

  // Window-tree slots, in order.
  MarkForValidateProc MarkForValidate;
  MarkOverlapsProc MarkOverlaps;
  MarkMappedChildrenProc MarkMappedChildren;  // null: MarkOverlaps for each child
  SaveUnderChangeProc SaveUnderChange;
  SaveUnderAfterProc SaveUnderAfter;
  WindowRelocateProc WindowRelocate;
  WindowMoveResizeProc WindowMoveResize;
  WindowLayerOfProc WindowLayerOf;
  MarkForValidateProc ExposeAfterValidate;
  WindowReparentedProc WindowReparented;
  MarkForValidateProc WindowReshape;
  SetBorderWidthProc SetBorderWidth;
  MarkUnmappedProc MarkUnmapped;
};

// The root window of each screen, for the current generation.
extern WindowRecord **RootWindows;

// Adds a screen: -1 when three exist or the set-up procedure fails (the
// screen then leaves no trace), else its index.
int NewScreen(ScreenSetupProc setup, int argc, char **argv);
// Frees the record's private-size arrays, its privates and the record.
void FreeScreenRecord(ScreenRecord *screen);
// The screen's visual of the given id, or null when it has none.
VisualRecord *FindScreenVisual(const ScreenRecord *screen, uint32_t id);
