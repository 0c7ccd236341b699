// The machine-independent part of screen set-up: the generic fields of a
// ScreenRecord and the region, window-tree and exposure slots, plus the
// screen pixmap made once the screen is complete.
#pragma once
#include <cstdint>

#include "exposures.h"
#include "window_validation.h"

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

// The backing-store procedures the set-up installs; the window-tree and
// exposure procedures it installs are declared in window_validation.h and
// exposures.h.
void miBackingStoreInit(ScreenRecord *screen, BackingStoreSaveRestore *saveRestore);
