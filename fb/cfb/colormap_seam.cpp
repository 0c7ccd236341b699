// Stand-ins for the core's colormap operations that the frame buffer's
// default colormap and install procedures call, until the colormap code of
// the core exists.  Each is weak so that the real one replaces it.
// SEAM: colormaps (MakeColormap, ColormapAllocColor, DeleteColormap, the ColormapNotify visitors); the colormap code of core replaces this file.
#include <cstring>

#include "allocator.h"
#include "colormap.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "x_protocol.h"

namespace {

bool SplitClass(int visualClass) { return visualClass == VisualTrueColor || visualClass == VisualDirectColor; }

int Bits(uint32_t mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

uint32_t Channel(uint16_t value, uint32_t mask, uint32_t offset) {
  int bits = Bits(mask);
  return bits ? (uint32_t(value) >> (16 - bits)) << offset : 0;
}

}  // namespace

__attribute__((weak)) int MakeColormap(uint32_t id, ScreenRecord *screen, VisualRecord *visual,
                                       ColormapRecord **colormap, int allocMode, int) {
  int entries = visual->colormapEntries;
  int arrays = SplitClass(visual->visualClass) ? 3 : 1;
  long size = long(sizeof(ColormapRecord)) + long(arrays) * entries * long(sizeof(ColormapCell));
  auto *cm = static_cast<ColormapRecord *>(ServerAllocZeroed(size));
  if (!cm) return ErrorBadAlloc;
  cm->visual = visual;
  cm->visualClass = visual->visualClass;
  cm->id = id;
  cm->screen = screen;
  cm->flags = id == screen->defaultColormap ? ColormapIsDefault : 0;
  auto *cells = reinterpret_cast<ColormapCell *>(cm + 1);
  cm->red = cells;
  cm->green = arrays == 3 ? cells + entries : nullptr;
  cm->blue = arrays == 3 ? cells + 2 * entries : nullptr;
  cm->freeRed = allocMode == AllocAll ? 0 : entries;
  // A failed AddResource hands the record to the type's delete procedure.
  if (!AddResource(id, ResourceTypeColormap, cm)) return ErrorBadAlloc;
  if (screen->CreateColormap && !screen->CreateColormap(cm)) return ErrorBadAlloc;
  *colormap = cm;
  return ErrorSuccess;
}

// The colormap resource's delete procedure: the screen forgets the colormap,
// then the one block MakeColormap made is freed.
__attribute__((weak)) int DeleteColormap(void *value, ResourceId) {
  auto *cm = static_cast<ColormapRecord *>(value);
  if (cm->screen->FreeColormap) cm->screen->FreeColormap(cm);
  ServerFree(cm);
  return 0;
}

__attribute__((weak)) int ColormapAllocColor(ColormapRecord *cm, uint16_t *red, uint16_t *green, uint16_t *blue,
                                             uint32_t *pixel, int) {
  VisualRecord *v = cm->visual;
  if (cm->screen->RoundColour) cm->screen->RoundColour(red, green, blue, v);
  if (v->visualClass == VisualTrueColor || v->visualClass == VisualDirectColor ||
      v->visualClass == VisualStaticColor) {
    *pixel = Channel(*red, v->redMask, v->redOffset) | Channel(*green, v->greenMask, v->greenOffset) |
             Channel(*blue, v->blueMask, v->blueOffset);
    return ErrorSuccess;
  }
  if (v->visualClass == VisualStaticGray) {
    *pixel = uint32_t(*red) * (v->colormapEntries - 1) / 65535;
    return ErrorSuccess;
  }
  for (int i = 0; i < v->colormapEntries; ++i) {
    ColormapCell &c = cm->red[i];
    if (c.refCount > 0 && CellRed(c) == *red && CellGreen(c) == *green && CellBlue(c) == *blue) {
      ++c.refCount;
      *pixel = i;
      return ErrorSuccess;
    }
  }
  for (int i = 0; i < v->colormapEntries; ++i) {
    ColormapCell &c = cm->red[i];
    if (c.refCount != 0) continue;
    c.colour.plain = {*red, *green, *blue};
    c.refCount = 1;
    --cm->freeRed;
    *pixel = i;
    return ErrorSuccess;
  }
  return ErrorBadAlloc;
}

__attribute__((weak)) int NotifyColormapUninstalled(WindowRecord *, void *) { return VisitDescend; }
__attribute__((weak)) int NotifyColormapInstalled(WindowRecord *, void *) { return VisitDescend; }
