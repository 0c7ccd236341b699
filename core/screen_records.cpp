// Screen records: the screen table, NewScreen and FreeScreenRecord through
// which the display driver adds and removes screens, the lookup of a
// screen's visual by id, and the per-depth scanline padding table that
// pixmap and image code reads.
#include "screen.h"

#include "allocator.h"
#include "gc.h"
#include "privates.h"
#include "window.h"

// NewScreen puts a zeroed record in the next free slot of ScreenTable before it calls the driver's
// setup, so setup can already find the screen by its index; if setup fails, the record is freed
// and the slot given back. It also derives PadInfo, indexed by depth, from the table's pixmap
// formats, which must therefore be filled in before the call.
ScreenTableRecord ScreenTable;
WindowRecord **RootWindows = nullptr;
PadInfoEntry PadInfo[PadInfoDepths];

// Rows: bits per pixel 1, 4, 8, 16, 24, 32; columns: scanline pad 8, 16,
// 32, 64.
const int8_t PadLog2Table[6][4] = {
    {3, 4, 5, 6}, {1, 2, 3, 4}, {0, 1, 2, 3}, {-1, 0, 1, 2}, {-1, -1, 0, 1}, {-1, -1, 0, 1},
};

static int BitsPerPixelRow(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    case 24: return 4;
    case 32: return 5;
    default: return -1;
  }
}

static int PadColumn(int scanlinePad) {
  switch (scanlinePad) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    default: return -1;
  }
}

// The result is the base-2 logarithm of the number of whole pixels in one pad unit: 8 bits per
// pixel padded to 32 gives 2, for 4 pixels. It is -1 for an unlisted size or a pixel wider than
// the unit.
int PadLog2(int bitsPerPixel, int scanlinePad) {
  int row = BitsPerPixelRow(bitsPerPixel), column = PadColumn(scanlinePad);
  return row < 0 || column < 0 ? -1 : PadLog2Table[row][column];
}

static void FillPadInfo(const PixmapFormat &format) {
  // Zero bits per pixel would divide by zero below, and a depth past the table would write outside
  // it.
  if (format.depth >= PadInfoDepths || format.bitsPerPixel == 0) return;
  PadInfoEntry &entry = PadInfo[format.depth];
  // With 8 bits per pixel and a pad of 32 the mask is 3 and both logarithms are 2.
  entry.roundUpMask = format.scanlinePad / format.bitsPerPixel - 1;
  entry.pixelsLog2 = PadLog2(format.bitsPerPixel, format.scanlinePad);
  entry.bytesLog2 = PadLog2(8, format.scanlinePad);
}

int NewScreen(ScreenSetupProc setup, int argc, char **argv) {
  if (ScreenTable.screenCount >= MaxScreens) return -1;
  auto *screen = static_cast<ScreenRecord *>(ServerAllocZeroed(sizeof(ScreenRecord)));
  if (!screen) return -1;
  // The array has room only for the private indices counted at this moment; with none, the pointer
  // stays null.
  int privateWords = PrivateIndices.screenIndices;
  if (privateWords > 0) {
    screen->privates = static_cast<void **>(ServerAllocZeroed(long(privateWords) * long(sizeof(void *))));
    if (!screen->privates) {
      ServerFree(screen);
      return -1;
    }
  }
  int index = ScreenTable.screenCount;
  screen->index = index;
  screen->windowRecordSize = sizeof(WindowRecord);
  screen->gcRecordSize = sizeof(GCRecord);
  screen->pixmapRecordSize = sizeof(PixmapRecord);
  for (int i = 0; i < ScreenTable.pixmapFormatCount && i < MaxPixmapFormats; i++)
    FillPadInfo(ScreenTable.pixmapFormats[i]);
  screen->freeScratchGCs = ~0u;
  RootWindows[index] = nullptr;
  ScreenTable.screens[index] = screen;
  ScreenTable.screenCount++;
  if (setup(index, screen, argc, argv)) return index;
  FreeScreenRecord(screen);
  ScreenTable.screens[index] = nullptr;
  ScreenTable.screenCount--;
  return -1;
}

// Clearing the screen's slot in ScreenTable is left to the caller.
void FreeScreenRecord(ScreenRecord *screen) {
  ServerFree(screen->windowPrivateSizes);
  ServerFree(screen->gcPrivateSizes);
  ServerFree(screen->pixmapPrivateSizes);
  ServerFree(screen->privates);
  ServerFree(screen);
}

VisualRecord *FindScreenVisual(const ScreenRecord *screen, uint32_t id) {
  for (int i = 0; i < screen->visualCount; i++)
    if (screen->visuals[i].visualId == id) return &screen->visuals[i];
  return nullptr;
}
