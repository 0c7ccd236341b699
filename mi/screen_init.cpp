// miScreenSetup fills the generic fields and the region, window-tree and
// exposure slots of a frame buffer's screen; the screen-resources step then
// wraps the frame buffer in the screen pixmap that windows are drawn through.
#include "mi_screen.h"

#include "allocator.h"
#include "core_utilities.h"
#include "drawable.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

namespace {

// Millimetres from pixels at a resolution, rounded; a resolution below one
// dot per inch counts as one.
uint16_t Millimetres(int pixels, int dpi) {
  // Keeps the divisor below positive: a dpi of 0 would otherwise divide by zero.
  if (dpi < 1) dpi = 1;
  // An inch is 25.4 mm, scaled by ten to stay in integers; dpi * 5 is half the divisor, so the
  // division rounds to the nearest. 1024 pixels at 96 dpi give (260096 + 480) / 960 = 271, where
  // plain truncation would give 270.
  return static_cast<uint16_t>((pixels * 254 + dpi * 5) / (dpi * 10));
}

void InstallRegionSlots(ScreenRecord *screen) {
  screen->RegionNew = miRegionNew;
  screen->RegionInitInPlace = miRegionInitInPlace;
  screen->RegionAssign = miRegionAssign;
  screen->RegionFree = miRegionFree;
  screen->RegionRelease = miRegionRelease;
  screen->RegionIntersect = miRegionIntersect;
  screen->RegionUnite = miRegionUnite;
  screen->RegionSubtract = miRegionSubtract;
  screen->RegionComplement = miRegionComplement;
  screen->RegionResetToBox = miRegionResetToBox;
  screen->RegionShift = miRegionShift;
  screen->RegionTestBox = miRegionTestBox;
  screen->RegionHasPoint = miRegionHasPoint;
  screen->RegionHasArea = miRegionHasArea;
  screen->RegionClear = miRegionClear;
  screen->RegionBounds = miRegionBounds;
  screen->RegionAppendUnsorted = miRegionAppendUnsorted;
  screen->RegionNormalize = miRegionNormalize;
  screen->RegionFromRectangles = miRegionFromRectangles;
}

void InstallWindowTreeSlots(ScreenRecord *screen) {
  screen->MarkForValidate = miWindowMarkForValidate;
  screen->MarkOverlaps = miWindowMarkOverlaps;
  screen->MarkMappedChildren = miWindowMarkMappedChildren;
  screen->SaveUnderChange = miWindowSaveUnderChange;
  screen->SaveUnderAfter = miWindowSaveUnderAfter;
  screen->WindowRelocate = miWindowRelocate;
  screen->WindowMoveResize = miWindowMoveResize;
  screen->WindowLayerOf = miWindowLayerOf;
  screen->ExposeAfterValidate = miWindowExposeAfterValidate;
  // Slots with no generic procedure are set to null outright, so the setup does not depend on the
  // record having been zeroed.
  screen->WindowReparented = nullptr;
  screen->WindowReshape = miWindowReshape;
  screen->SetBorderWidth = miWindowSetBorderWidth;
  screen->MarkUnmapped = miWindowMarkUnmapped;
}

}  // namespace

// The frame buffer is not wrapped here: its address and line width are parked in layerPrivate by
// the last call, for miMakeScreenResources to pick up later. That call's allocation is the one
// step that can return false, and the other fields are already filled by then. The depth and
// visual arrays are kept by pointer, so they must outlive the screen's use of them.
bool miScreenSetup(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int frameWidth,
                   int rootDepth, int depthCount, DepthRecord *depths, uint32_t rootVisual, int visualCount,
                   VisualRecord *visuals, BackingStoreSaveRestore *saveRestore) {
  screen->width = static_cast<uint16_t>(width);
  screen->height = static_cast<uint16_t>(height);
  screen->widthMillimetres = Millimetres(width, dpiX);
  screen->heightMillimetres = Millimetres(height, dpiY);
  screen->depthCount = static_cast<uint16_t>(depthCount);
  screen->rootDepth = static_cast<uint8_t>(rootDepth);
  screen->depths = depths;
  screen->rootVisual = rootVisual;
  screen->minInstalledColormaps = 1;
  screen->maxInstalledColormaps = 1;
  screen->backingStoreSupport = 2;
  screen->saveUnderSupport = 0;
  screen->PixmapHeaderSet = miPixmapHeaderSet;
  screen->MakeScreenResources = miMakeScreenResources;
  screen->visualCount = static_cast<uint16_t>(visualCount);
  screen->visuals = visuals;
  // The teardown treats layerPrivate as a pixmap, which it becomes only for a nonzero frame width;
  // otherwise the slot keeps what it held.
  if (frameWidth != 0) screen->ScreenTeardown = miScreenTeardown;
  screen->PointerIgnoreBox = nullptr;
  screen->CheckSource = nullptr;
  screen->WindowTreeRevalidate = miWindowTreeRevalidate;
  screen->AfterTreeRevalidate = nullptr;
  screen->WindowExposeRegion = miWindowExposeRegion;
  screen->ClearArea = miClearArea;
  screen->ClipChanged = nullptr;
  InstallRegionSlots(screen);
  screen->SendGraphicsExposeEvents = miSendGraphicsExposeEvents;
  screen->BeforeWaitHook = DoNothingHook;
  screen->AfterWaitHook = DoNothingHook;
  screen->beforeWaitData = nullptr;
  screen->afterWaitData = nullptr;
  if (saveRestore) miBackingStoreInit(screen, saveRestore);
  InstallWindowTreeSlots(screen);
  return miScreenKeepFrameInfo(screen, frameWidth, frameBits);
}

// A holder for the two values between setup and miMakeScreenResources, which frees it.
bool miScreenKeepFrameInfo(ScreenRecord *screen, int frameWidth, void *frameBits) {
  auto *info = static_cast<miScreenFrameInfo *>(ServerAlloc(sizeof(miScreenFrameInfo)));
  if (!info) return false;
  info->frameBits = frameBits;
  info->frameWidth = frameWidth;
  screen->layerPrivate = info;
  return true;
}

// Points an existing header at the given memory without copying it or freeing the pixels it had
// before. The only failure is a null pixmap, and the count restarts at one reference.
bool miPixmapHeaderSet(PixmapRecord *pixmap, int width, int height, int depth, int bitsPerPixel, int stride,
                       void *bits) {
  if (!pixmap) return false;
  pixmap->drawable.depth = static_cast<uint8_t>(depth);
  pixmap->drawable.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  pixmap->drawable.id = 0;
  pixmap->drawable.serialNumber = NextSerialNumber();
  pixmap->drawable.x = 0;
  pixmap->drawable.y = 0;
  pixmap->drawable.width = static_cast<uint16_t>(width);
  pixmap->drawable.height = static_cast<uint16_t>(height);
  pixmap->stride = stride;
  pixmap->pixels = bits;
  pixmap->refCount = 1;
  return true;
}

// Changes what layerPrivate means: on entry the parked miScreenFrameInfo, on success the screen
// pixmap, or the bare frame address when the frame width is zero.
bool miMakeScreenResources(ScreenRecord *screen) {
  auto *info = static_cast<miScreenFrameInfo *>(screen->layerPrivate);
  void *keep = info->frameBits;
  if (info->frameWidth != 0) {
    int depth = screen->rootDepth;
    // Created with no size, because the header call below gives it the screen's dimensions and the
    // frame buffer as its pixels.
    PixmapRecord *pixmap = screen->CreatePixmap(screen, 0, 0, depth);
    if (!pixmap) return false;
    // The stride comes from the frame's line width, not the visible width: a frame 1024 pixels
    // wide may show only 1000, and rows are still 1024 apart.
    int stride = static_cast<int>(PaddedLineBytes(info->frameWidth, depth));
    if (!screen->PixmapHeaderSet(pixmap, screen->width, screen->height, depth, depth, stride, info->frameBits)) {
      screen->FreePixmap(pixmap);
      return false;
    }
    keep = pixmap;
  }
  // Freed only once its values are in use; the early returns leave it in layerPrivate.
  ServerFree(info);
  screen->layerPrivate = keep;
  return true;
}

bool miScreenTeardown(int, ScreenRecord *screen) {
  return screen->FreePixmap(static_cast<PixmapRecord *>(screen->layerPrivate));
}
