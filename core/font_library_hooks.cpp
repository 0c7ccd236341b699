// The procedures the font library calls back: the resolution and point size
// it scales for, the IDs under which it keeps its own references to fonts,
// and the block and wakeup handling of path elements that wait on the
// network.  The glue adapts the library's types to these.
#include "allocator.h"
#include "block_wakeup.h"
#include "client.h"
#include "font_internal.h"
#include "generation.h"
#include "resource.h"
#include "screen.h"

namespace {

FontResolution Resolution;
// The block handler of the elements that wait, registered once per
// generation for all of them.
FontBlockHandler ServerBlockHandler = nullptr;
int FontServerHandlerCount = 0;
uint32_t FontServerHandlerGeneration = 0;

// Pixels per inch become the nearer of the two bitmap resolutions; a size
// of 0 millimetres (an unknown size) counts as 75.
uint16_t NearestResolution(int pixels, int millimetres) {
  if (millimetres <= 0) return 75;
  int dpi = int(pixels * 25.4 / millimetres);
  return dpi > 87 ? 100 : 75;
}

void RunServerBlockHandler(void *, WaitTime **timeout, DescriptorMask *) {
  if (ServerBlockHandler) ServerBlockHandler(timeout);
}

}  // namespace

int DefaultPointSize() { return 120; }

// The same for every client: screen 0's.
const FontResolution *ClientResolutions(int *count) {
  Resolution = {75, 75, 120};
  if (ScreenTable.screenCount > 0 && ScreenTable.screens[0]) {
    const ScreenRecord *screen = ScreenTable.screens[0];
    Resolution.x = NearestResolution(screen->width, screen->widthMillimetres);
    Resolution.y = NearestResolution(screen->height, screen->heightMillimetres);
  }
  *count = 1;
  return &Resolution;
}

// The library's own references live under resource type 0, which has no
// delete procedure.
FontRecord *FindLoadedFontById(uint32_t id) {
  return static_cast<FontRecord *>(FindResourceByType(id, ResourceTypeNone));
}
uint32_t NewFontClientId() { return FakeClientID(0); }
bool StoreFontById(FontRecord *font, uint32_t id) { return AddResource(id, ResourceTypeNone, font); }
void DropFontId(uint32_t id) { ReleaseResource(id, ResourceTypeNone); }

int FontClientAuthGeneration(ClientRecord *) { return 0; }

int AddFontServerHandlers(FontPathEntry *element, FontBlockHandler handler) {
  if (FontServerHandlerGeneration != GenerationNumber) {
    FontServerHandlerGeneration = GenerationNumber;
    FontServerHandlerCount = 0;
  }
  if (FontServerHandlerCount == 0) {
    ServerBlockHandler = handler;
    if (!AddBlockWakeupHandlers(RunServerBlockHandler, RunFontWakeups, nullptr)) return FontAllocFailure;
    FontServerHandlerCount = 1;
  }
  AddFontWakeupElement(element);
  return FontSuccessful;
}

void RemoveFontServerHandlers(FontPathEntry *element, FontBlockHandler, bool all) {
  if (all && FontServerHandlerCount > 0 && --FontServerHandlerCount == 0) {
    RemoveBlockWakeupHandlers(RunServerBlockHandler, RunFontWakeups, nullptr);
    ServerBlockHandler = nullptr;
  }
  RemoveFontWakeupElement(element);
}

bool IsLocalFontPathName(const char *name) {
  return !(name[0] == 't' && name[1] == 'c' && name[2] == 'p' && name[3] == '/');
}
