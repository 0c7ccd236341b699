// Screen set-up of the colour frame buffer in two halves (private indices
// and procedure slots; visual lists, the mi set-up and backing store), the
// screen pixmap of the 16- and 32-bit builds, teardown and the backing pair.
#include "allocator.h"
#include "cfb.h"
#include "core_utilities.h"
#include "gc.h"
#include "generation.h"
#include "mi_gc.h"
#include "mi_screen.h"
#include "monofb.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"

namespace {

// One pair exists for each pixel size. It has static storage because miBackingStoreInit is given
// its address.
template <int PSZ>
BackingStoreSaveRestore cfbBackingPair = {cfbBackingSave<PSZ>, cfbBackingRestore<PSZ>};

// Declared ahead because FillDepthSlots, defined first, calls it.
void FillSlots(ScreenRecord *screen);

// Sets the procedures that depend on the pixel size, then lets FillSlots add those that are the
// same for every size.
template <int PSZ>
void FillDepthSlots(ScreenRecord *screen) {
  screen->GetImage = cfbGetImage<PSZ>;
  screen->GetSpans = cfbGetSpans<PSZ>;
  screen->CreateWindow = cfbCreateWindow<PSZ>;
  screen->DestroyWindow = cfbDestroyWindow<PSZ>;
  screen->WindowMoved = cfbWindowMoved<PSZ>;
  screen->ChangeWindowAttributes = cfbChangeWindowAttributes<PSZ>;
  screen->MapWindow = cfbMapWindow<PSZ>;
  screen->UnmapWindow = cfbUnmapWindow<PSZ>;
  // Background and border share one painter, so both slots must take the same signature.
  screen->PaintBackground = cfbPaintWindowArea<PSZ>;
  screen->PaintBorder = cfbPaintWindowArea<PSZ>;
  screen->CopyWindowBits = cfbCopyWindowBits<PSZ>;
  screen->CreatePixmap = cfbCreatePixmap<PSZ>;
  screen->FreePixmap = cfbFreePixmap<PSZ>;
  screen->CreateGC = cfbCreateGC<PSZ>;
  FillSlots(screen);
}

void FillSlots(ScreenRecord *screen) {
  screen->QueryBestSize = monofbQueryBestSize;
  screen->FontOpened = monofbFontOpened;
  screen->FontClosed = monofbFontClosed;
  screen->RegionFromBitmap = monofbRegionFromBitmap;
  screen->CreateColormap = cfbFillStaticColormap;
  screen->InstallColormap = cfbInstallColormap;
  screen->UninstallColormap = cfbUninstallColormap;
  screen->ListInstalledColormaps = cfbListInstalledColormaps;
  screen->RoundColour = cfbRoundColourToVisual;
  // The installed-colormap table must not keep a colormap that is gone.
  screen->FreeColormap = cfbFreeColormap;
  screen->StoreColors = DoNothingHook;
}

}  // namespace

// Has two modes. With either pointer null, or both indices -1, it obtains new window and GC
// indices and hands them back through whichever pointers are given. Otherwise the caller's indices
// are adopted, so that several layers can share one pair of privates. A false return means a
// reservation failed and screen set-up must stop.
template <int PSZ>
bool cfbReservePrivates(ScreenRecord *screen, int *windowIndex, int *gcIndex) {
  if (!windowIndex || !gcIndex || (*windowIndex == -1 && *gcIndex == -1)) {
    int window = -1, gc = -1;
    if (!monofbReservePrivates(screen, &window, &gc)) return false;
    cfbWindowIndex = window;
    cfbGCIndex = gc;
    if (windowIndex) *windowIndex = window;
    if (gcIndex) *gcIndex = gc;
  } else {
    cfbWindowIndex = *windowIndex;
    cfbGCIndex = *gcIndex;
  }
  // This runs in both modes: an adopted index also needs room for this layer's private records on
  // this screen.
  if (!ReserveWindowPrivate(screen, cfbWindowIndex, sizeof(cfbWindowPrivate)) ||
      !ReserveGCPrivate(screen, cfbGCIndex, sizeof(cfbGCPrivate)))
    return false;
  // The 8-bit build keeps its screen pixmap in layerPrivate and needs no index. The 16- and 32-bit
  // builds leave that pointer to the driver and use a screen private of their own.
  if constexpr (PSZ != 8) {
    cfbScreenPixmapIndex<PSZ> = NextScreenPrivateIndex();
    if (cfbScreenPixmapIndex<PSZ> < 0) return false;
  }
  return true;
}

// First half of the set-up. It must come before cfbCompleteScreen, because cfbFinishScreen uses
// the screen private index reserved here at 16 and 32 bits.
template <int PSZ>
bool cfbPrepareScreen(ScreenRecord *screen) {
  // Null pointers select the mode that obtains new indices.
  if (!cfbReservePrivates<PSZ>(screen, nullptr, nullptr)) return false;
  screen->defaultColormap = FakeClientID(0);
  screen->whitePixel = screen->blackPixel = 0;
  FillDepthSlots<PSZ>(screen);
  // The 1-bit frame buffer copies planes of this depth through cfbCopyPlane.
  monofbRegisterCopyPlane(screen, cfbCopyPlane<PSZ>);
  return true;
}

// Second half of the set-up for a caller without visual lists of its own: it builds them for this
// pixel size, then goes on as cfbFinishScreen.
template <int PSZ>
bool cfbCompleteScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY,
                       int rowWidth) {
  cfbVisualLists lists;
  // The size mask has a single bit, at position PSZ - 1: 0x80 for 8 bits, 0x8000 for 16.
  if (!cfbBuildVisualLists(&lists.visuals, &lists.depths, &lists.visualCount, &lists.depthCount, &lists.rootDepth,
                           &lists.defaultVisual, 1u << (PSZ - 1), 8))
    return false;
  return cfbFinishScreen<PSZ>(screen, frameBits, width, height, dpiX, dpiY, rowWidth, lists);
}

// Takes finished visual lists. cfbScreenTeardown later gives the screen's depths, their visual id
// arrays and the visuals to ServerFree, so lists that end up in the screen must come from the
// matching allocator.
template <int PSZ>
bool cfbFinishScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int rowWidth,
                     const cfbVisualLists &lists) {
  // Read before miScreenSetup, because at 16 and 32 bits the driver's pointer has to be put back
  // after layerPrivate has carried the frame description.
  void *devicePrivate = screen->layerPrivate;
  if (!miScreenSetup(screen, frameBits, width, height, dpiX, dpiY, rowWidth, lists.rootDepth, lists.depthCount,
                     lists.depths, lists.defaultVisual, lists.visualCount, lists.visuals, nullptr))
    return false;
  screen->ScreenTeardown = cfbScreenTeardown<PSZ>;
  miBackingStoreInit(screen, &cfbBackingPair<PSZ>);
  if constexpr (PSZ != 8) {
    // The frame description waits in the screen private until the screen
    // pixmap is made; the device-private pointer stays the driver's.
    screen->MakeScreenResources = cfbCreateScreenPixmap<PSZ>;
    // The order matters: layerPrivate must be copied into the screen private before the driver's
    // pointer overwrites it.
    screen->privates[cfbScreenPixmapIndex<PSZ>] = screen->layerPrivate;
    screen->layerPrivate = devicePrivate;
  }
  return true;
}

// Runs both halves in order; a failed first half keeps the second from running.
template <int PSZ>
bool cfbOpenScreen(ScreenRecord *screen, void *frameBits, int width, int height, int dpiX, int dpiY, int rowWidth) {
  return cfbPrepareScreen<PSZ>(screen) &&
         cfbCompleteScreen<PSZ>(screen, frameBits, width, height, dpiX, dpiY, rowWidth);
}

// miMakeScreenResources works through layerPrivate, so the saved frame description is swapped in
// for the call. What the call leaves there goes back to the screen private, and the driver's
// pointer is restored whether or not the call succeeded.
template <int PSZ>
bool cfbCreateScreenPixmap(ScreenRecord *screen) {
  void *devicePrivate = screen->layerPrivate;
  screen->layerPrivate = screen->privates[cfbScreenPixmapIndex<PSZ>];
  bool made = miMakeScreenResources(screen);
  screen->privates[cfbScreenPixmapIndex<PSZ>] = screen->layerPrivate;
  screen->layerPrivate = devicePrivate;
  return made;
}

template <int PSZ>
bool cfbScreenTeardown(int, ScreenRecord *screen) {
  // The visual id arrays hang off the depth records, so they are freed before the depth array
  // itself.
  for (int i = 0; i < screen->depthCount; ++i) ServerFree(screen->depths[i].visualIds);
  ServerFree(screen->depths);
  ServerFree(screen->visuals);
  screen->depths = nullptr;
  screen->visuals = nullptr;
  // The pixmap record is fetched and freed before the slot that holds it is cleared below.
  ServerFree(cfbScreenPixmap<PSZ>(screen));
  if constexpr (PSZ == 8) {
    screen->layerPrivate = nullptr;
  } else {
    screen->privates[cfbScreenPixmapIndex<PSZ>] = nullptr;
  }
  // The installed colormap dies with the generation.
  if (screen->index >= 0 && screen->index < MaxScreens) InstalledColormaps[screen->index] = nullptr;
  return true;
}

namespace {

// Copies the region's boxes, which are in destination coordinates. Each box reads its source from
// its own corner plus (dx, dy): with dx = 5, a box starting at x1 = 10 reads from column 15. When
// the point array can't be allocated, nothing is copied and no error is reported.
template <int PSZ>
void CopyRegion(DrawableHeader *source, DrawableHeader *destination, BoxRegion *region, int dx, int dy) {
  if (miRegionIsEmpty(region)) return;
  int n = miRegionBoxCount(region);
  // One source point per box, in the order of the box array, since the blit pairs them by index.
  auto *points = static_cast<WirePoint *>(ServerAlloc(long(n) * long(sizeof(WirePoint))));
  if (!points) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i)
    points[i] = {static_cast<int16_t>(boxes[i].x1 + dx), static_cast<int16_t>(boxes[i].y1 + dy)};
  // GXcopy with an all-ones plane mask moves whole pixels, whatever any GC holds.
  cfbBlitCopy<PSZ>(source, destination, GXcopy, region, points, 0xFFFFFFFFu);
  ServerFree(points);
}

}  // namespace

// The region is in backing pixmap coordinates, and (x, y) is where the pixmap's origin lies on the
// screen. With x = 100, backing column 3 is taken from screen column 103.
template <int PSZ>
void cfbBackingSave(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *) {
  PixmapRecord *screenPixmap = cfbScreenPixmap<PSZ>(backing->drawable.screen);
  CopyRegion<PSZ>(&screenPixmap->drawable, &backing->drawable, region, x, y);
}

// The inverse of the save: the region is now in screen coordinates, so the offset is negated. With
// x = 100, screen column 103 is taken from backing column 3.
template <int PSZ>
void cfbBackingRestore(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *) {
  PixmapRecord *screenPixmap = cfbScreenPixmap<PSZ>(backing->drawable.screen);
  CopyRegion<PSZ>(&backing->drawable, &screenPixmap->drawable, region, -x, -y);
}

// The template bodies live in this source file, so each pixel size that other files link against
// has to be instantiated here.
#define CFB_INSTANTIATE(PSZ)                                                                          \
  template bool cfbReservePrivates<PSZ>(ScreenRecord *, int *, int *);                                \
  template bool cfbPrepareScreen<PSZ>(ScreenRecord *);                                                \
  template bool cfbCompleteScreen<PSZ>(ScreenRecord *, void *, int, int, int, int, int);              \
  template bool cfbFinishScreen<PSZ>(ScreenRecord *, void *, int, int, int, int, int, const cfbVisualLists &); \
  template bool cfbOpenScreen<PSZ>(ScreenRecord *, void *, int, int, int, int, int);                  \
  template bool cfbCreateScreenPixmap<PSZ>(ScreenRecord *);                                           \
  template bool cfbScreenTeardown<PSZ>(int, ScreenRecord *);                                          \
  template void cfbBackingSave<PSZ>(PixmapRecord *, BoxRegion *, int, int, WindowRecord *);           \
  template void cfbBackingRestore<PSZ>(PixmapRecord *, BoxRegion *, int, int, WindowRecord *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
