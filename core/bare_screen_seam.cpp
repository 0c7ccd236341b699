// The stand-in screen: what a generation asks of a screen (pixmaps in plain
// memory, GCs whose procedures do nothing, a teardown) and nothing more.

#include <cstring>

#include "allocator.h"
#include "core_utilities.h"
#include "device_startup.h"
#include "gc.h"
#include "mi_gc.h"
#include "mi_screen.h"
#include "privates.h"
#include "screen.h"

namespace {

// Sets up one 640x480 screen of depth 8 whose window and drawing hooks have no effect.
// SetUpScreens fills in the image formats and hands SetUpBareScreen to NewScreen; that function
// fills the screen's hooks and leaves the rest to miScreenSetup. Pixmaps do have real memory,
// which starts cleared and lasts until BareFreePixmap drops the last reference.
constexpr uint16_t BareWidth = 640;
constexpr uint16_t BareHeight = 480;
constexpr uint8_t BareDepth = 8;
constexpr int BareDotsPerInch = 75;

DepthRecord BareDepths[] = {{BareDepth, 0, nullptr}};

void ValidateNothing(GCRecord *, uint32_t, DrawableHeader *) {}
void FreeNothing(GCRecord *) {}

// There is nothing to validate or free in a GC here; the clip entries are left to mi.
GCFuncTable BareGCFuncs = {ValidateNothing, miChangeGCNone, miCopyGCNone, FreeNothing,
                           miReplaceClip,   miRemoveClip,   miDuplicateClip, 0};

GCOpTable BareGCOps = {
    DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook,
    DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook,
    DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, DoNothingHook, 0,
};

// GCs made here share both tables, so a change to a table reaches them all.
bool BareCreateGC(GCRecord *gc) {
  gc->funcs = &BareGCFuncs;
  gc->ops = &BareGCOps;
  return true;
}

PixmapRecord *BareCreatePixmap(ScreenRecord *screen, int width, int height, int depth) {
  // Depth 1 is packed as bits; any other depth takes 8 bits per pixel, while drawable.depth keeps
  // the depth asked for.
  int bitsPerPixel = depth == 1 ? 1 : BareDepth;
  // Rows are padded to 32 bits: width 10 at 8 bits gives (80 + 31) / 32 = 3 words, or 12 bytes.
  int stride = ((width * bitsPerPixel + 31) / 32) * 4;
  uint32_t bytes = uint32_t(stride) * uint32_t(height);
  PixmapRecord *pixmap = AllocPixmapRecord(screen, bytes);
  if (!pixmap) return nullptr;
  pixmap->drawable = {};
  pixmap->drawable.type = DrawablePixmap;
  pixmap->drawable.depth = uint8_t(depth);
  pixmap->drawable.bitsPerPixel = uint8_t(bitsPerPixel);
  pixmap->drawable.width = uint16_t(width);
  pixmap->drawable.height = uint16_t(height);
  pixmap->drawable.screen = screen;
  pixmap->refCount = 1;
  pixmap->stride = stride;
  // The pixels follow the record in the same allocation, so freeing the record frees them too. The
  // offset is the screen's pixmapRecordSize, not the size of the struct.
  pixmap->pixels = reinterpret_cast<uint8_t *>(pixmap) + screen->pixmapRecordSize;
  std::memset(pixmap->pixels, 0, bytes);
  return pixmap;
}

bool BareFreePixmap(PixmapRecord *pixmap) {
  if (--pixmap->refCount == 0) ServerFree(pixmap);
  return true;
}

// Leaves the caller's width and height as they came.
void BareQueryBestSize(int, uint16_t *, uint16_t *, ScreenRecord *) {}

bool BareTeardown(int, ScreenRecord *) { return true; }

// Windows need no layer state and paint nothing.
bool WindowDone(WindowRecord *) { return true; }
bool WindowMovedDone(WindowRecord *, int, int) { return true; }
bool AttributesDone(WindowRecord *, uint32_t) { return true; }

bool SetUpBareScreen(int, ScreenRecord *screen, int, char **) {
  screen->ScreenTeardown = BareTeardown;
  screen->QueryBestSize = BareQueryBestSize;
  screen->CreateWindow = WindowDone;
  screen->DestroyWindow = WindowDone;
  screen->WindowMoved = WindowMovedDone;
  screen->ChangeWindowAttributes = AttributesDone;
  screen->MapWindow = WindowDone;
  screen->UnmapWindow = WindowDone;
  screen->PaintBackground = DoNothingHook;
  screen->PaintBorder = DoNothingHook;
  screen->CopyWindowBits = DoNothingHook;
  screen->GetImage = DoNothingHook;
  screen->CreatePixmap = BareCreatePixmap;
  screen->FreePixmap = BareFreePixmap;
  screen->CreateGC = BareCreateGC;
  return miScreenSetup(screen, nullptr, BareWidth, BareHeight, BareDotsPerInch, BareDotsPerInch, 0, BareDepth, 1,
                       BareDepths, 0, 0, nullptr, nullptr);
}

}  // namespace

// SEAM: the screen set-up (one bare 640x480 screen at depth 8 that draws nothing); the device start-up of hw/config replaces it.
void SetUpScreens(ScreenTableRecord &table, int argc, char **argv) {
  table.imageByteOrder = 0;
  table.bitmapScanlineUnit = 32;
  table.bitmapScanlinePad = 32;
  table.bitmapBitOrder = 0;
  table.pixmapFormatCount = 2;
  // These formats must agree with the bits per pixel and row padding that BareCreatePixmap uses.
  table.pixmapFormats[0] = {1, 1, 32};
  table.pixmapFormats[1] = {BareDepth, BareDepth, 32};
  NewScreen(SetUpBareScreen, argc, argv);
}
