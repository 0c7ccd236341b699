// The screen procedures every screen borrows from the 1-bit frame buffer
// (best sizes, font notices) and the reservation of the window and GC
// private indices that all frame buffers share.
#include "monofb.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"

VisualRecord monofbVisual;

namespace {

struct SharedIndices {
  uint32_t generation;
  int window;
  int gc;
};
SharedIndices monofbIndices = {0, -1, -1};

// The smallest power of two at least `width`; 16 bits cannot hold 65536, so
// widths above 32768 get the largest power of two there is.
uint16_t RoundUpToPowerOfTwo(uint16_t width) {
  uint32_t p = 1;
  while (p < width) p <<= 1;
  return static_cast<uint16_t>(p > 0x8000 ? 0x8000 : p);
}

}  // namespace

void monofbQueryBestSize(int sizeClass, uint16_t *width, uint16_t *height, ScreenRecord *screen) {
  if (sizeClass == BestSizeCursor) {
    if (*width > screen->width) *width = screen->width;
    if (*height > screen->height) *height = screen->height;
  } else if ((sizeClass == BestSizeTile || sizeClass == BestSizeStipple) && *width != 0) {
    *width = RoundUpToPowerOfTwo(*width);
  }
}

bool monofbFontOpened(ScreenRecord *, FontRecord *) { return true; }

bool monofbFontClosed(ScreenRecord *, FontRecord *) { return true; }

bool monofbReservePrivates(ScreenRecord *screen, int *windowIndex, int *gcIndex) {
  if (monofbIndices.generation != PrivateIndices.generation) {
    monofbIndices.window = NextWindowPrivateIndex();
    monofbIndices.gc = miSharedGCPrivateIndex();
    miSetGCPrivateIndex(monofbIndices.gc);
    monofbVisual.visualId = FakeClientID(0);
    monofbIndices.generation = PrivateIndices.generation;
  }
  if (windowIndex) *windowIndex = monofbIndices.window;
  if (gcIndex) *gcIndex = monofbIndices.gc;
  // The colour frame buffer reserves its larger records under the same
  // indices afterwards; the largest size wins.
  return ReserveWindowPrivate(screen, monofbIndices.window, 16) &&
         ReserveGCPrivate(screen, monofbIndices.gc, sizeof(monofbGCPrivate));
}
