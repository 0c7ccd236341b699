// The life of a colormap: its record with the cell arrays and per-client
// lists in one block, the delete procedures of the colormap and
// colormap-client resource types, the ColormapNotify walks, a client's
// cells given back, and what the window code asks of a colormap.
#include <bit>
#include <cstring>
#include <initializer_list>

#include "allocator.h"
#include "client.h"
#include "colormap_internal.h"
#include "event_delivery.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_events.h"
#include "window_links.h"
#include "x_protocol.h"

using namespace colormap_detail;

namespace colormap_detail {

// For a split visual, the number of values the component's mask can hold. A red mask of 0xF800
// with offset 11 gives 0x1F + 1 = 32, and a green mask of 0x07E0 with offset 5 gives 64. The
// offset must be that of the mask's lowest bit.
int ComponentCellCount(const VisualRecord *visual, int component) {
  switch (component) {
    case ComponentRed: return int(visual->redMask >> visual->redOffset) + 1;
    case ComponentGreen: return int(visual->greenMask >> visual->greenOffset) + 1;
    case ComponentBlue: return int(visual->blueMask >> visual->blueOffset) + 1;
    default: return visual->colormapEntries;
  }
}

// Lets the other functions treat a component alike whichever arrays it uses. The view is a
// temporary, but its pointers lead into the record, so changes to cells, lists, counts and the
// free count reach the colormap. Classes that are not split keep their single array in the red
// members.
ComponentView ViewOf(ColormapRecord *cm, int component) {
  const VisualRecord *v = cm->visual;
  switch (component) {
    case ComponentRed:
      return {cm->red, cm->pixelCountsRed, cm->clientPixelsRed, &cm->freeRed, v->redMask, v->redOffset,
              ComponentCellCount(v, component), std::popcount(v->redMask)};
    case ComponentGreen:
      return {cm->green, cm->pixelCountsGreen, cm->clientPixelsGreen, &cm->freeGreen, v->greenMask,
              v->greenOffset, ComponentCellCount(v, component), std::popcount(v->greenMask)};
    case ComponentBlue:
      return {cm->blue, cm->pixelCountsBlue, cm->clientPixelsBlue, &cm->freeBlue, v->blueMask, v->blueOffset,
              ComponentCellCount(v, component), std::popcount(v->blueMask)};
    default:
      return {cm->red, cm->pixelCountsRed, cm->clientPixelsRed, &cm->freeRed, 0, 0, v->colormapEntries,
              v->planeCount};
  }
}

// Makes room for n more entries but leaves the count alone. On failure the old list and count are
// still valid, so the caller can back out.
bool GrowClientList(ComponentView &view, int clientIndex, int n) {
  if (n == 0) return true;
  long size = (long(view.counts[clientIndex]) + n) * long(sizeof(uint32_t));
  auto *grown = static_cast<uint32_t *>(ServerRealloc(view.lists[clientIndex], size));
  if (!grown) return false;
  view.lists[clientIndex] = grown;
  return true;
}

// GrowClientList must have made room for at least n entries first, as nothing is checked here.
void AppendToClientList(ComponentView &view, int clientIndex, const uint32_t *indices, int n) {
  std::memcpy(view.lists[clientIndex] + view.counts[clientIndex], indices, size_t(n) * sizeof(uint32_t));
  view.counts[clientIndex] += n;
}

// Removes the entries a caller has overwritten with ListEntryMarked and keeps the rest in order:
// 4, marked, 9 becomes 4, 9 with a count of 2. Marking first keeps positions stable until the
// caller is done.
void CompactClientList(ComponentView &view, int clientIndex) {
  uint32_t *list = view.lists[clientIndex];
  int kept = 0;
  for (int i = 0; i < view.counts[clientIndex]; i++)
    if (list[i] != ListEntryMarked) list[kept++] = list[i];
  view.counts[clientIndex] = kept;
  // An empty list is stored as a null pointer with a count of 0, the same state a new colormap
  // starts with.
  if (kept == 0) {
    ServerFree(list);
    view.lists[clientIndex] = nullptr;
    return;
  }
  // Shrinking cannot fail in a way that matters: the old block still fits.
  if (auto *shrunk = static_cast<uint32_t *>(ServerRealloc(list, long(kept) * long(sizeof(uint32_t)))))
    view.lists[clientIndex] = shrunk;
}

void DropSharedColours(ColormapCell &cell) {
  if (!cell.shared) return;
  // Several cells may point to the same three records, so a record is freed when its last
  // reference goes.
  for (SharedColour *s : {cell.colour.shared.red, cell.colour.shared.green, cell.colour.shared.blue})
    if (--s->refCount == 0) ServerFree(s);
  // Clearing the flag makes a second call harmless, which matters because DeleteColormap runs this
  // over the whole array.
  cell.shared = 0;
  cell.colour.plain = {0, 0, 0};
}

void ReleaseCell(ComponentView &view, uint32_t index) {
  ColormapCell &cell = view.cells[index];
  // Gives back one reference: a count of 3 becomes 2 and the cell stays in use, while at 1 the
  // cell is emptied and counted as free. The caller must hold the reference, since releasing a
  // free cell would raise the free count again.
  if (cell.refCount > 1) {
    cell.refCount--;
    return;
  }
  DropSharedColours(cell);
  cell.refCount = 0;
  ++*view.freeCount;
}

// The entry stores the colormap's ID and not a pointer, because the colormap may be deleted first.
// DeleteColormapClientEntry looks the ID up again.
ColormapClientEntry *NewClientEntry(const ColormapRecord *colormap, int clientIndex) {
  auto *entry = static_cast<ColormapClientEntry *>(ServerAlloc(sizeof(ColormapClientEntry)));
  if (entry) *entry = {colormap->id, clientIndex};
  return entry;
}

// A failed AddResource has already run the entry's delete procedure.
bool AddClientEntry(ColormapClientEntry *entry, int clientIndex) {
  return AddResource(FakeClientID(clientIndex), ResourceTypeColormapClient, entry);
}

}  // namespace colormap_detail

namespace {

// The cells of one array; TrueColor and DirectColor arrays are indexed by
// a component's value, which may run past the visual's entries count.
int ArraySize(const VisualRecord *visual) {
  int size = visual->colormapEntries;
  if (!SplitsComponents(visual->visualClass)) return size;
  // A six-bit green mask needs 64 cells even if the visual states 32 entries. The largest
  // component sets the size for the three arrays.
  for (int c = ComponentRed; c <= ComponentBlue; c++)
    if (ComponentCellCount(visual, c) > size) size = ComponentCellCount(visual, c);
  return size;
}

// Lays out the arrays behind the record: per component its cells, the
// client list pointers and the client counts.
void LayOutArrays(ColormapRecord *cm, int arrays, int size) {
  // The arrays start right behind the record. The steps taken here must add up to perArray in
  // MakeColormap, or the last array runs past the block. With one array the green and blue
  // pointers stay null.
  auto *at = reinterpret_cast<uint8_t *>(cm + 1);
  ColormapCell **cells[3] = {&cm->red, &cm->green, &cm->blue};
  uint32_t ***lists[3] = {&cm->clientPixelsRed, &cm->clientPixelsGreen, &cm->clientPixelsBlue};
  int32_t **counts[3] = {&cm->pixelCountsRed, &cm->pixelCountsGreen, &cm->pixelCountsBlue};
  for (int a = 0; a < arrays; a++) {
    *cells[a] = reinterpret_cast<ColormapCell *>(at);
    at += size_t(size) * sizeof(ColormapCell);
    *lists[a] = reinterpret_cast<uint32_t **>(at);
    at += ColormapClients * sizeof(uint32_t *);
    *counts[a] = reinterpret_cast<int32_t *>(at);
    at += ColormapClients * sizeof(int32_t);
  }
}

// Frees the lists without touching the cells' reference counts, so it suits a colormap that is
// itself going away. FreeClientColormapPixels is the one that gives cells back.
void FreeAllClientLists(ColormapRecord *cm) {
  for (int c = FirstComponent(cm); c <= LastComponent(cm); c++) {
    ComponentView view = ViewOf(cm, c);
    for (int i = 0; i < ColormapClients; i++) {
      ServerFree(view.lists[i]);
      view.lists[i] = nullptr;
      view.counts[i] = 0;
    }
  }
}

// Every cell of every component writable and held by the client.
bool AllocateAllCells(ColormapRecord *cm, int clientIndex) {
  for (int c = FirstComponent(cm); c <= LastComponent(cm); c++) {
    ComponentView view = ViewOf(cm, c);
    // May fail after earlier components were filled. Their lists are left for the caller to free,
    // as MakeColormap does.
    if (!GrowClientList(view, clientIndex, view.cellCount)) return false;
    for (int i = 0; i < view.cellCount; i++) {
      view.cells[i].refCount = CellWritable;
      view.lists[clientIndex][i] = uint32_t(i);
    }
    view.counts[clientIndex] = view.cellCount;
    *view.freeCount = 0;
  }
  return true;
}

void SendColormapNotify(WindowRecord *window, uint32_t colormap, bool isNew, int state) {
  ColormapNotifyEvent event = {};
  event.type = EventColormapNotify;
  event.window = window->drawable.id;
  event.colormap = colormap;
  event.isNew = isNew;
  event.state = uint8_t(state);
  DeliverWindowEvent(window, reinterpret_cast<WireEvent *>(&event), 1, nullptr);
}

constexpr int StateUninstalled = 0;
constexpr int StateInstalled = 1;

// After the freed notices: windows that named the freed colormap name
// none.  Done as a second walk so that windows inheriting the colormap
// from a parent are still told before the parent lets go of it.
int ForgetFreedColormap(WindowRecord *window, void *data) {
  uint32_t id = *static_cast<uint32_t *>(data);
  // Looks at the window's own setting, not the inherited one, since an inheriting window has
  // nothing to clear.
  if (window->optional && window->optional->colormap == id) {
    window->optional->colormap = 0;
    TrimWindowOptional(window);
  }
  return VisitDescend;
}

}  // namespace

int MakeColormap(uint32_t id, ScreenRecord *screen, VisualRecord *visual, ColormapRecord **colormap, int allocMode,
                 int clientIndex) {
  int visualClass = visual->visualClass;
  // The cells of a static class cannot be changed by clients, so asking for them all is a
  // mismatch. Client 0, the server itself, is let through.
  if (!IsDynamicClass(visualClass) && allocMode == AllocAll && clientIndex != 0) return ErrorBadMatch;
  int arrays = SplitsComponents(visualClass) ? 3 : 1;
  int size = ArraySize(visual);
  long perArray = long(size) * long(sizeof(ColormapCell)) + ColormapClients * long(sizeof(uint32_t *) + sizeof(int32_t));
  // Zeroed memory is the valid empty state: cells with no references, null client lists and counts
  // of 0.
  auto *cm = static_cast<ColormapRecord *>(ServerAllocZeroed(long(sizeof(ColormapRecord)) + arrays * perArray));
  if (!cm) return ErrorBadAlloc;
  cm->visual = visual;
  cm->visualClass = uint16_t(visualClass);
  cm->id = id;
  cm->screen = screen;
  // Recognised by ID, so the screen's defaultColormap must be set before its default colormap is
  // made.
  cm->flags = id == screen->defaultColormap ? ColormapIsDefault : 0;
  LayOutArrays(cm, arrays, size);
  // The free count is per component: a 5-6-5 visual starts with 32, 64 and 32 free cells.
  for (int c = FirstComponent(cm); c <= LastComponent(cm); c++) *ViewOf(cm, c).freeCount = ComponentCellCount(visual, c);
  if (allocMode == AllocAll) {
    if (IsDynamicClass(visualClass)) cm->flags |= ColormapAllAllocated;
    // The colormap is not yet a resource here, so it is taken apart by hand. From AddResource on,
    // the delete procedure does that.
    if (!AllocateAllCells(cm, clientIndex)) {
      FreeAllClientLists(cm);
      ServerFree(cm);
      return ErrorBadAlloc;
    }
  }
  // A failed AddResource has freed the colormap through DeleteColormap.
  if (!AddResource(id, ResourceTypeColormap, cm)) return ErrorBadAlloc;
  // Set just while the screen's CreateColormap runs, so that code can tell a colormap in the
  // making from a finished one.
  cm->flags |= ColormapBeingCreated;
  if (!screen->CreateColormap(cm)) {
    // Goes through the resource table, which already owns the colormap; freeing it directly would
    // leave a dangling entry under id.
    ReleaseResourceOfType(id, ResourceTypeColormap, false);
    return ErrorBadAlloc;
  }
  cm->flags &= ~ColormapBeingCreated;
  *colormap = cm;
  return ErrorSuccess;
}

int DeleteColormap(void *value, ResourceId id) {
  auto *cm = static_cast<ColormapRecord *>(value);
  ScreenRecord *screen = cm->screen;
  // Colormaps of client 0 go without uninstalling or notices. For others the order matters: the
  // uninstall and both walks still need the colormap's ID and its windows' settings.
  if (ClientIndexOfId(id) != 0) {
    screen->UninstallColormap(cm);
    VisitScreenWindows(screen, NotifyColormapFreed, &id);
    VisitScreenWindows(screen, ForgetFreedColormap, &id);
  }
  // Whatever was installed, the screen must not keep this colormap.
  screen->FreeColormap(cm);
  FreeAllClientLists(cm);
  // Shared colours are looked for just in classes with a single array. They are separate
  // allocations, so they must go before the block that holds the pointers to them.
  if (!SplitsComponents(cm->visualClass))
    for (int i = 0; i < cm->visual->colormapEntries; i++) DropSharedColours(cm->red[i]);
  // The cell arrays, list pointers and counts are in the same block as the record and go with it.
  ServerFree(cm);
  return 0;
}

int DeleteColormapClientEntry(void *value, ResourceId) {
  auto *entry = static_cast<ColormapClientEntry *>(value);
  auto *cm = static_cast<ColormapRecord *>(FindResourceByType(entry->colormapId, ResourceTypeColormap));
  // When the colormap has already gone its lists went with it, and just the entry is left to free.
  if (cm) FreeClientColormapPixels(cm, entry->clientIndex);
  ServerFree(entry);
  return 0;
}

void FreeClientColormapPixels(ColormapRecord *cm, int clientIndex) {
  for (int c = FirstComponent(cm); c <= LastComponent(cm); c++) {
    ComponentView view = ViewOf(cm, c);
    // A list entry stands for one reference, so a pixel the client allocated twice is listed and
    // released twice. Classes that are not dynamic merely lose their list.
    if (IsDynamicClass(cm->visualClass))
      for (int i = 0; i < view.counts[clientIndex]; i++) ReleaseCell(view, view.lists[clientIndex][i]);
    ServerFree(view.lists[clientIndex]);
    view.lists[clientIndex] = nullptr;
    view.counts[clientIndex] = 0;
  }
}

int NotifyColormapFreed(WindowRecord *window, void *data) {
  uint32_t id = *static_cast<uint32_t *>(data);
  // Compares the effective colormap, so windows that inherit it are told as well. The event names
  // colormap 0 and is marked new, because the window's colormap itself changes.
  if (EffectiveColormap(window) == id) SendColormapNotify(window, 0, true, StateUninstalled);
  return VisitDescend;
}

int NotifyColormapUninstalled(WindowRecord *window, void *data) {
  uint32_t id = *static_cast<uint32_t *>(data);
  // The window keeps its colormap and just the installed state changes, so the event carries the
  // ID and isNew is false.
  if (EffectiveColormap(window) == id) SendColormapNotify(window, id, false, StateUninstalled);
  return VisitDescend;
}

int NotifyColormapInstalled(WindowRecord *window, void *data) {
  uint32_t id = *static_cast<uint32_t *>(data);
  if (EffectiveColormap(window) == id) SendColormapNotify(window, id, false, StateInstalled);
  return VisitDescend;
}

bool IsColormapInstalled(uint32_t colormapId) {
  auto *cm = static_cast<ColormapRecord *>(FindResourceByType(colormapId, ResourceTypeColormap));
  if (!cm) return false;
  ScreenRecord *screen = cm->screen;
  auto *ids = static_cast<uint32_t *>(ServerAlloc(long(screen->maxInstalledColormaps) * long(sizeof(uint32_t))));
  // A lack of memory is answered as not installed, the same as an unknown ID.
  if (!ids) return false;
  int n = screen->ListInstalledColormaps(screen, ids);
  bool found = false;
  for (int i = 0; i < n && !found; i++) found = ids[i] == colormapId;
  ServerFree(ids);
  return found;
}

uint32_t ColormapVisual(ColormapRecord *colormap) { return colormap->visual->visualId; }
ScreenRecord *ColormapScreen(ColormapRecord *colormap) { return colormap->screen; }
