// The root window of each screen: made with the screen's resources, then
// finished once the root cursor exists (its tile, cursor and default
// backing store) and mapped for the server client.
#include "client.h"
#include "diagnostics.h"
#include "gc.h"
#include "generation_steps.h"
#include "options.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver.h"
#include "window.h"
#include "window_internal.h"
#include "window_links.h"

// A root window is brought up in two stages that must run in order. MakeRootWindow fills the
// record by hand, since there is no parent to take values from, and registers it as a resource.
// StartRootWindow then hands it to the screen's own procedures, gives it the cursor and the tile
// from BuildRootTile, and maps it; it relies on the optional record allocated in the first stage.
static void InitRegionToBox(BoxRegion *region, int x1, int y1, int x2, int y2) {
  RegionBox box = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  miRegionInitInPlace(region, &box, 1);
}

bool MakeRootWindow(ScreenRecord *screen) {
  WindowRecord *window = AllocWindowRecord(screen);
  if (!window) return false;
  ScreenSaverRecord &saver = ScreenSavers[screen->index];
  saver.saverWindow = nullptr;
  // The ID is reserved once here; MakeSaverWindow creates each of the screen's saver windows under
  // it.
  saver.saverWindowId = FakeClientID(0);
  saver.externalSaver = nullptr;
  SaverState = SaverStateOff;
  RootWindows[screen->index] = window;

  DrawableHeader &d = window->drawable;
  d.type = DrawableWindow;
  d.screen = screen;
  d.depth = screen->rootDepth;
  d.bitsPerPixel = uint8_t(BitsPerPixelOfDepth(screen->rootDepth));
  d.serialNumber = NextSerialNumber();
  window->parent = nullptr;
  SetWindowDefaults(window);

  window->optional = NewOptionalRecord();
  if (!window->optional) return false;
  window->optional->colormap = screen->defaultColormap;
  window->optional->visual = screen->rootVisual;
  window->nextSibling = nullptr;

  d.id = FakeClientID(0);
  window->origin = {0, 0};
  d.x = d.y = 0;
  d.width = screen->width;
  d.height = screen->height;
  // With a border width of 0 the inside and the border cover the same area, so all four regions
  // are the full screen: (0, 0) to (1024, 768) on a 1024 x 768 screen.
  InitRegionToBox(&window->clipList, 0, 0, screen->width, screen->height);
  InitRegionToBox(&window->borderClip, 0, 0, screen->width, screen->height);
  InitRegionToBox(&window->insideRegion, 0, 0, screen->width, screen->height);
  InitRegionToBox(&window->borderRegion, 0, 0, screen->width, screen->height);

  d.windowClass = WindowClassInputOutput;
  window->backgroundKind = BackgroundPixel;
  window->background.pixel = screen->whitePixel;
  window->borderPixelSet = 1;
  window->border.pixel = screen->blackPixel;
  window->borderWidth = 0;

  if (!AddResource(d.id, ResourceTypeWindow, window)) return false;

  if (DisableBackingStore) screen->backingStoreSupport = BackingStoreNotUseful;
  if (screen->backingStoreSupport != BackingStoreNotUseful && !screen->saveUnderSupport)
    screen->saveUnderSupport = SaveUnderByCore;
  // This comes last so that the option also cancels the core save-unders just granted to a screen
  // that has backing store but no save-unders of its own.
  if (DisableSaveUnders) screen->saveUnderSupport = 0;
  return true;
}

// MakeSaverWindow also calls this for a saver window, so the argument need not be a root.
void BuildRootTile(WindowRecord *root) {
  ScreenRecord *screen = root->drawable.screen;
  PixmapRecord *tile = screen->CreatePixmap(screen, 4, 4, screen->rootDepth);
  GCRecord *gc = BorrowScratchGC(screen->rootDepth, screen);
  if (!tile || !gc) FatalServerError("cound not create root tile");
  root->backgroundKind = BackgroundPixmap;
  root->background.pixmap = tile;
  uint32_t colours[2] = {screen->whitePixel, screen->blackPixel};
  ChangeGCValues(gc, 0xC, colours);  // foreground, background
  ValidateGCForDrawable(&tile->drawable, gc);
  // One set pixel per row, at x = 3, 1, 2, 0 in rows 0 to 3.
  const bool lsbFirst = ScreenTable.bitmapBitOrder == 0;
  // The leftmost pixel is the low bit in one table and the high bit in the other: row 0 is 0x88
  // (bit 3) or 0x11 (bit 4), both meaning x = 3.
  const uint8_t lsb[4] = {0x88, 0x22, 0x44, 0x11}, msb[4] = {0x11, 0x44, 0x22, 0x88};
  uint8_t bits[16];
  for (int row = 0; row < 4; row++)
    for (int i = 0; i < 4; i++) bits[row * 4 + i] = lsbFirst ? lsb[row] : msb[row];
  gc->ops->PutImage(&tile->drawable, gc, 1, 0, 0, 4, 4, 0, 0 /* XYBitmap */, bits);
  ReturnScratchGC(gc);
}

void StartRootWindow(WindowRecord *root) {
  ScreenRecord *screen = root->drawable.screen;
  if (!screen->CreateWindow(root)) return;
  screen->WindowMoved(root, 0, 0);
  root->cursorNone = 0;
  root->optional->cursor = RootCursorOf();
  if (root->optional->cursor) ReferenceCursor(root->optional->cursor);
  BuildRootTile(root);
  root->backingStore = unsigned(DefaultBackingStore);
  root->forcedBackingStore = DefaultBackingStore != BackingStoreNotUseful;
  // The fields were written straight into the record, so the mask tells the screen which of them
  // to take up before the window is mapped.
  screen->ChangeWindowAttributes(root, CWBackPixmap | CWBorderPixel | CWCursor | CWBackingStore);
  DoMapWindow(root, ServerClient);
}
