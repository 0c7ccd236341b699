// CopyColormapAndFree: a new colormap that takes over one client's cells of
// an old one (or all of them, for the creator of an all-allocated map),
// and the store of a whole colormap through the screen after the copy.
#include <cstring>

#include "allocator.h"
#include "colormap_internal.h"
#include "resource.h"
#include "screen.h"
#include "x_protocol.h"

using namespace colormap_detail;

namespace {

// Moves the client's cells of one component into the new map; the cells
// copied are no longer free there.
void CopyClientCellsOnCopy(ColormapRecord *source, ColormapRecord *copy, int component, int clientIndex) {
  ComponentView from = ViewOf(source, component), to = ViewOf(copy, component);
  int copied = 0;
  if (IsDynamicClass(source->visualClass)) {
    for (int i = 0; i < from.counts[clientIndex]; i++) {
      uint32_t index = from.lists[clientIndex][i];
      ColormapCell &s = from.cells[index], &d = to.cells[index];
      if (d.refCount > 0) {
        d.refCount++;
      } else {
        d = s;
        copied++;
        // Read-only cells start afresh; a writable one takes its shared
        // colours along.
        if (s.refCount > 0)
          d.refCount = 1;
        else
          s.shared = 0;
      }
      ReleaseCell(from, index);
    }
  }
  *to.freeCount -= copied;
  to.lists[clientIndex] = from.lists[clientIndex];
  to.counts[clientIndex] = from.counts[clientIndex];
  from.lists[clientIndex] = nullptr;
  from.counts[clientIndex] = 0;
}

bool InUse(ColormapRecord *cm, int component, int index) {
  ComponentView view = ViewOf(cm, component);
  return index < view.cellCount && view.cells[index].refCount != 0;
}

}  // namespace

namespace colormap_detail {

void StoreColormapAfterCopy(ColormapRecord *cm) {
  const VisualRecord *v = cm->visual;
  const bool split = SplitsComponents(cm->visualClass);
  int size = v->colormapEntries;
  if (split)
    for (int c = ComponentRed; c <= ComponentBlue; c++)
      if (ViewOf(cm, c).cellCount > size) size = ViewOf(cm, c).cellCount;
  auto *items = static_cast<WireColorItem *>(ServerAlloc(long(size) * long(sizeof(WireColorItem))));
  if (!items) return;
  int n = 0;
  for (int i = 0; i < size; i++) {
    if (!split) {
      if (cm->red[i].refCount == 0) continue;
      items[n++] = {uint32_t(i), CellRed(cm->red[i]), CellGreen(cm->red[i]), CellBlue(cm->red[i]), DoAllComponents, 0};
      continue;
    }
    if (!InUse(cm, ComponentRed, i) && !InUse(cm, ComponentGreen, i) && !InUse(cm, ComponentBlue, i)) continue;
    // An index past a component's cells names none of its pixels.
    uint32_t pixel = ((uint32_t(i) << v->redOffset) & v->redMask) | ((uint32_t(i) << v->greenOffset) & v->greenMask) |
                     ((uint32_t(i) << v->blueOffset) & v->blueMask);
    items[n++] = {pixel, CellRed(cm->red[i]), CellGreen(cm->green[i]), CellBlue(cm->blue[i]), DoAllComponents, 0};
  }
  if (n) cm->screen->StoreColors(cm, n, items);
  ServerFree(items);
}

}  // namespace colormap_detail

int CopyColormapAndFreeCells(uint32_t newId, ColormapRecord *source, int clientIndex) {
  ScreenRecord *screen = source->screen;
  ColormapRecord *copy = nullptr;
  const bool all = (source->flags & ColormapAllAllocated) && IsCreator(source, clientIndex);
  if (int error = MakeColormap(newId, screen, source->visual, &copy, all ? AllocAll : AllocNone, clientIndex))
    return error;
  if (all) {
    for (int c = FirstComponent(source); c <= LastComponent(source); c++) {
      ComponentView from = ViewOf(source, c), to = ViewOf(copy, c);
      std::memcpy(static_cast<void *>(to.cells), from.cells, size_t(from.cellCount) * sizeof(ColormapCell));
    }
    source->flags &= ~ColormapAllAllocated;
    FreeClientColormapPixels(source, clientIndex);
    StoreColormapAfterCopy(copy);
    return ErrorSuccess;
  }
  for (int c = FirstComponent(source); c <= LastComponent(source); c++)
    CopyClientCellsOnCopy(source, copy, c, clientIndex);
  if (IsDynamicClass(copy->visualClass)) StoreColormapAfterCopy(copy);
  return ErrorSuccess;
}
