// The machine-independent part of screen set-up: the generic fields of a
// ScreenRecord and the region, window-tree and exposure slots, plus the
// screen pixmap made once the screen is complete.
#pragma once
#include <cstdint>

struct BoxRegion;
struct ClientRecord;
struct DepthRecord;
struct PixmapRecord;
struct ScreenRecord;
struct VisualRecord;
struct WindowRecord;
// The save and restore procedures of a frame buffer's backing store:
// (backing pixmap, region, x origin, y origin, window).
struct BackingStoreSaveRestore {
  void (*SaveAreas)(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);
  void (*RestoreAreas)(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *window);
};

// Hung on the screen's layerPrivate between miScreenSetup and
// MakeScreenResources.
struct miScreenFrameInfo {
  void *frameBits;     // first pixel of the frame buffer
  int32_t frameWidth;  // line length in pixels; 0: no frame buffer to wrap
};

bool miScreenSetup(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int frameWidth,
                   int rootDepth, int depthCount, DepthRecord *depths, uint32_t rootVisual, int visualCount,
                   VisualRecord *visuals, BackingStoreSaveRestore *saveRestore);
bool miScreenKeepFrameInfo(ScreenRecord *screen, int frameWidth, void *frameBits);
bool miPixmapHeaderSet(PixmapRecord *pixmap, int width, int height, int depth, int bitsPerPixel, int stride,
                       void *bits);
bool miMakeScreenResources(ScreenRecord *screen);
bool miScreenTeardown(int index, ScreenRecord *screen);

// The procedures of window-tree validation, exposures and backing store
// that the set-up installs.
int miWindowTreeRevalidate(WindowRecord *parent, WindowRecord *firstChild, int kind);
void miWindowExposeRegion(WindowRecord *window, BoxRegion *region, BoxRegion *otherExposed);
void miClearArea(WindowRecord *window, int x, int y, int width, int height, bool sendExposures);
void miSendGraphicsExposeEvents(ClientRecord *client, BoxRegion *region, uint32_t drawable, int major, int minor);
void miBackingStoreInit(ScreenRecord *screen, BackingStoreSaveRestore *saveRestore);
void miWindowMarkForValidate(WindowRecord *window);
bool miWindowMarkOverlaps(WindowRecord *window, WindowRecord *first, WindowRecord **layer);
bool miWindowSaveUnderChange(WindowRecord *window, WindowRecord *first);
void miWindowSaveUnderAfter(WindowRecord *window, WindowRecord *first);
void miWindowRelocate(WindowRecord *window, int x, int y, WindowRecord *nextSibling, int kind);
void miWindowMoveResize(WindowRecord *window, int x, int y, unsigned width, unsigned height,
                        WindowRecord *nextSibling);
WindowRecord *miWindowLayerOf(WindowRecord *window);
void miWindowExposeAfterValidate(WindowRecord *window);
void miWindowReshape(WindowRecord *window);
void miWindowSetBorderWidth(WindowRecord *window, unsigned width);
void miWindowMarkUnmapped(WindowRecord *child, WindowRecord *window, bool fromConfigure);
