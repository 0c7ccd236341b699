// Backing store: the obscured contents of windows kept in pixmaps, so that
// uncovering a window restores it instead of asking its client to redraw.
// The per-screen, per-window and per-GC records, the screen procedures the
// layer wraps and fills, and the GC shadowing that repeats every drawing
// operation on a window into its backing pixmap.
#pragma once
#include <cstdint>

#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

struct BackingStoreSaveRestore;

// A backing pixmap's state (BackingStoreWindowRecord::status).
enum BackingStatus : uint8_t {
  BackingStatusNoPixmap = 1,      // nothing held, no pixmap
  BackingStatusVirtual = 2,       // the saved region holds only the recorded background
  BackingStatusVirtualDirty = 3,  // as 2, but the visible contents were drawn on
  BackingStatusAllocFailed = 4,   // making the pixmap failed; not tried again until reset
  BackingStatusContents = 5,      // the pixmap holds the saved contents
};

// The wrapped screen procedures, in the order they are wrapped, and the
// frame buffer's save and restore pair.
struct BackingStoreScreenRecord {
  ScreenTeardownProc ScreenTeardown;
  GetImageProc GetImage;
  GetSpansProc GetSpans;
  ChangeWindowAttributesProc ChangeWindowAttributes;
  CreateGCProc CreateGC;
  WindowProc DestroyWindow;
  BackingStoreSaveRestore *saveRestore;
};

// One per window with backing store, at its backingStoreData.
struct BackingStoreWindowRecord {
  PixmapRecord *backingPixmap;  // or null
  int16_t pixmapX, pixmapY;     // the pixmap's origin in window coordinates
  BoxRegion savedRegion;        // window coordinates: what backing store holds
  uint8_t wasViewable;
  uint8_t status;                // BackingStatus
  uint8_t savedBackgroundState;  // background kind of the virtual contents
  WindowPaint savedBackground;   // a pixmap holds a reference
};

// A GC's draw guarantee, kept in either state
constexpr int32_t DrawGuaranteeNone = 0;
constexpr int32_t DrawGuaranteeHandled = 1;  // the caller keeps the backing pixmap itself

// The private of a GC in the full state.  Other layers may wrap the GC's
// tables above backing store's, so the state is told by this record's
// presence, never by the GC's tables.
struct BackingStoreGCRecord {
  GCRecord *backingGC;  // draws into the backing pixmap; null until needed
  uint32_t clipSerial;      // window serial number of the last backing clip
  uint32_t pendingChanges;  // GC changes not yet copied to the backing GC
  GCOpTable *wrappedOps;
  GCFuncTable *wrappedFuncs;
};

// The layer's state for the generation.
struct BackingStoreGlobals {
  int screenIndex = -1;
  int gcIndex = -1;           // cheap state: the wrapped function table
  int gcRecordIndex = -1;     // full state: the BackingStoreGCRecord, else null
  int gcGuaranteeIndex = -1;  // the draw guarantee
  uint32_t generation = 0;
  bool clipListNilReported = false;  // the diagnostic is written once
};
extern BackingStoreGlobals miBackingStore;

// Accessors: the screen's record (null without backing store), a window's
// record (null without one), and a GC's state.
BackingStoreScreenRecord *miBackingStoreScreenOf(ScreenRecord *screen);
inline BackingStoreWindowRecord *miBackingStoreWindowOf(WindowRecord *window) {
  return static_cast<BackingStoreWindowRecord *>(window->backingStoreData);
}
inline BackingStoreWindowRecord *miBackingStoreWindowOf(DrawableHeader *drawable) {
  return drawable->type == DrawablePixmap ? nullptr
                                          : miBackingStoreWindowOf(reinterpret_cast<WindowRecord *>(drawable));
}
bool miBackingStoreGCIsFull(GCRecord *gc);
BackingStoreGCRecord *miBackingStoreGCRecordOf(GCRecord *gc);  // null unless full

// Installation and the wrapped screen procedures.
void miBackingStoreInit(ScreenRecord *screen, BackingStoreSaveRestore *saveRestore);
bool miBackingStoreScreenClose(int index, ScreenRecord *screen);
void miBackingStoreGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                            uint32_t planeMask, uint8_t *buffer);
void miBackingStoreGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                            uint8_t *buffer);
bool miBackingStoreChangeWindowAttributes(WindowRecord *window, uint32_t mask);
bool miBackingStoreCreateGC(GCRecord *gc);
bool miBackingStoreDestroyWindow(WindowRecord *window);

// The backing-store slots of the screen.
void miBackingStoreSaveObscured(WindowRecord *window, BoxRegion *region, int dx, int dy);
BoxRegion *miBackingStoreRestoreExposed(WindowRecord *window, BoxRegion *region);
void miBackingStoreExposeCopy(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, BoxRegion *region,
                              int sourceX, int sourceY, int destinationX, int destinationY, uint32_t plane);
BoxRegion *miBackingStoreShift(WindowRecord *window, int dx, int dy, BoxRegion *oldClip, int oldX, int oldY);
BoxRegion *miBackingStoreClearArea(WindowRecord *window, int x, int y, int width, int height, bool generate);
void miBackingStoreSetGuarantee(WindowRecord *window, GCRecord *gc, int guarantee);

// The window record and its pixmap.
void miBackingStoreAttachWindow(WindowRecord *window);
void miBackingStoreDetachWindow(WindowRecord *window);
void miBackingStoreCreatePixmap(WindowRecord *window, const RegionBox *box);
void miBackingStoreResizePixmap(WindowRecord *window, int dx, int dy, bool saveBits);
void miBackingStoreFreePixmap(WindowRecord *window);
void miBackingStoreTileVirtual(WindowRecord *window);
void miBackingStoreClearRegion(WindowRecord *window, BoxRegion *region);
void miBackingStoreFillVirtual(DrawableHeader *drawable, GCRecord *gc, BoxRegion *region, int x, int y,
                               unsigned kind, WindowPaint value, uint32_t planeMask);
// The window's obscured inside (inside box minus clip list, within its
// shapes), in window coordinates: what backing store must hold for it.
BoxRegion *miBackingStoreObscuredInside(WindowRecord *window);

// GC shadowing.
bool miBackingStoreMakeGCPrivate(GCRecord *gc);
void miBackingStoreFreeGCPrivate(GCRecord *gc);
void miBackingStoreGiveCheapState(GCRecord *gc);
bool miBackingStoreCopyThrough(WindowRecord *window, GCRecord *gc, int srcX, int srcY, int width, int height,
                               int dstX, int dstY, uint32_t plane, BoxRegion **result);
// The wrapper op table and the two function tables.
extern GCOpTable miBackingStoreWrapperOps;
extern GCFuncTable miBackingStoreFullFuncs;
extern GCFuncTable miBackingStoreCheapFuncs;
