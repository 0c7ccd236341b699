// Freeing, storing and querying colour cells by pixel: FreeColors with its
// plane masks, StoreColors into plain and shared cells, and QueryColors.
#include <cstdint>

#include "colormap_internal.h"
#include "gc.h"
#include "screen.h"
#include "x_protocol.h"

using namespace colormap_detail;

namespace {

// Bits outside this union name no component, so the split classes answer a pixel that has any of
// them with ErrorBadValue.
uint32_t AllMasks(const VisualRecord *v) { return v->redMask | v->greenMask | v->blueMask; }

// Marks one unmarked entry of the index in the client's list.
bool MarkListEntry(ComponentView &view, int clientIndex, uint32_t index) {
  // A client that holds a cell twice has its index in the list twice, so one call gives back one
  // hold. Marking leaves the count and the other entries in place until CompactClientList runs.
  uint32_t *list = view.lists[clientIndex];
  for (int i = 0; i < view.counts[clientIndex]; i++) {
    if (list[i] != index) continue;
    list[i] = ListEntryMarked;
    return true;
  }
  return false;
}

// Frees the client's hold on every pixel OR each combination of the mask
// bits in one component; the latest error wins, with the pixel it names.
ErrorReport FreeColorPixels(ColormapRecord *cm, int clientIndex, int component, int count, const uint32_t *pixels,
                    uint32_t mask) {
  ComponentView view = ViewOf(cm, component);
  const bool split = component != ComponentAll, dynamic = IsDynamicClass(cm->visualClass);
  const uint32_t allMasks = AllMasks(cm->visual);
  ErrorReport error;
  bool marked = false;
  uint32_t combination = 0;
  do {
    for (int i = 0; i < count; i++) {
      // A pixel that already contains a mask bit gives the same value for two combinations, and
      // each of them needs its own entry in the client's list.
      uint32_t value = pixels[i] | combination;
      uint32_t index = split ? (value & view.mask) >> view.offset : value;
      // A bad value is skipped, not fatal: the remaining pixels and combinations are still freed.
      if (index >= uint32_t(view.cellCount) || (split && (value & ~allMasks))) {
        error = {ErrorBadValue, value};
        continue;
      }
      if (!MarkListEntry(view, clientIndex, index)) {
        error = {ErrorBadAccess, value};
        continue;
      }
      marked = true;
      // In the static classes only the client's list entry goes; the cell itself is left as it
      // was.
      if (dynamic) ReleaseCell(view, index);
    }
    // Subtracting the mask steps through its subsets in increasing order and wraps to 0 after the
    // full mask. With mask 5 the values are 0, 1, 4, 5, then 0 again, which ends the loop. A mask
    // of 0 gives a single pass.
    combination = (combination - mask) & mask;
  } while (combination != 0);
  if (marked) CompactClientList(view, clientIndex);
  return error;
}

// Fills in a component the client did not ask to change, so that the item carries the cell's
// current value there.
void ReadBack(WireColorItem &item, const ColormapCell &cell, int component) {
  if (component == ComponentRed) item.red = CellRed(cell);
  if (component == ComponentGreen) item.green = CellGreen(cell);
  if (component == ComponentBlue) item.blue = CellBlue(cell);
}

uint16_t ItemComponent(const WireColorItem &item, int component) {
  return component == ComponentRed ? item.red : component == ComponentGreen ? item.green : item.blue;
}

// A DirectColor item: every component's cell must be writable before any
// is changed, so that the cells never hold what the screen was not told.
int StoreDirectItem(ColormapRecord *cm, WireColorItem &item) {
  const VisualRecord *v = cm->visual;
  cm->screen->RoundColour(&item.red, &item.green, &item.blue, cm->visual);
  if (item.pixel & ~AllMasks(v)) return ErrorBadValue;
  ColormapCell *cells[3];
  for (int c = ComponentRed; c <= ComponentBlue; c++) {
    ComponentView view = ViewOf(cm, c);
    uint32_t index = (item.pixel & view.mask) >> view.offset;
    if (index >= uint32_t(view.cellCount)) return ErrorBadValue;
    cells[c] = &view.cells[index];
    // Free cells and read-only ones both fail here, before any of the three has been written.
    if (cells[c]->refCount != CellWritable) return ErrorBadAccess;
  }
  if (item.flags & DoRed) cells[0]->colour.plain.red = item.red;
  if (item.flags & DoGreen) cells[1]->colour.plain.green = item.green;
  if (item.flags & DoBlue) cells[2]->colour.plain.blue = item.blue;
  // The flag bits stand in component order, so 1 << c tests the flag of component c.
  for (int c = ComponentRed; c <= ComponentBlue; c++)
    if (!(item.flags & (1 << c))) ReadBack(item, *cells[c], c);
  return ErrorSuccess;
}

// Valid only for a cell whose shared field is set; both callers test that first.
SharedColour *SharedOf(const ColormapCell &cell, int component) {
  return component == ComponentRed ? cell.colour.shared.red
         : component == ComponentGreen ? cell.colour.shared.green
                                       : cell.colour.shared.blue;
}

// Other cells of the plane group that share a changed component are sent
// to the screen at once, one item each.
void StoreSharingCells(ColormapRecord *cm, uint32_t pixel, SharedColour *const *changed) {
  for (int j = 0; j < cm->visual->colormapEntries; j++) {
    const ColormapCell &other = cm->red[j];
    // The stored pixel itself is left out because ColormapStoreColors sends it with its own batch.
    if (uint32_t(j) == pixel || !other.shared) continue;
    uint8_t flags = 0;
    // Sharing is judged by the record's address, so a cell that merely has an equal colour is not
    // sent.
    for (int c = ComponentRed; c <= ComponentBlue; c++)
      if (changed[c] && SharedOf(other, c) == changed[c]) flags |= uint8_t(1 << c);
    if (!flags) continue;
    // The shared records were updated before this call, so these reads give the new colours.
    WireColorItem item = {uint32_t(j), CellRed(other), CellGreen(other), CellBlue(other), flags, 0};
    cm->screen->StoreColors(cm, 1, &item);
  }
}

int StoreOneCellItem(ColormapRecord *cm, WireColorItem &item) {
  if (item.pixel >= uint32_t(cm->visual->colormapEntries)) return ErrorBadValue;
  ColormapCell &cell = cm->red[item.pixel];
  if (cell.refCount != CellWritable) return ErrorBadAccess;
  cm->screen->RoundColour(&item.red, &item.green, &item.blue, cm->visual);
  SharedColour *changed[3] = {};
  bool spread = false;
  uint16_t *plain[3] = {&cell.colour.plain.red, &cell.colour.plain.green, &cell.colour.plain.blue};
  for (int c = ComponentRed; c <= ComponentBlue; c++) {
    if (!(item.flags & (1 << c))) {
      ReadBack(item, cell, c);
      continue;
    }
    if (!cell.shared) {
      *plain[c] = ItemComponent(item, c);
      continue;
    }
    SharedColour *s = SharedOf(cell, c);
    // Writing the record changes the colour of every cell that points to it, not just this one.
    s->colour = ItemComponent(item, c);
    changed[c] = s;
    // A count above 1 means other cells need sending too. In a group with one red plane, one green
    // and no blue, MarkSharedCells gives the blue record a count of 1 << (1 + 1) = 4, so storing
    // blue in one cell sends three more items.
    spread = spread || s->refCount > 1;
  }
  if (spread) StoreSharingCells(cm, item.pixel, changed);
  return ErrorSuccess;
}

}  // namespace

ErrorReport ColormapFreeColors(ColormapRecord *cm, int clientIndex, int count, const uint32_t *pixels,
                               uint32_t mask) {
  if (cm->flags & ColormapAllAllocated) return {ErrorBadAccess};
  const VisualRecord *v = cm->visual;
  ErrorReport error;
  uint32_t kept;
  if (SplitsComponents(cm->visualClass)) {
    // Each component has its own client list, so each pass varies only that component's mask bits.
    ErrorReport red = FreeColorPixels(cm, clientIndex, ComponentRed, count, pixels, mask & v->redMask);
    ErrorReport green = FreeColorPixels(cm, clientIndex, ComponentGreen, count, pixels, mask & v->greenMask);
    ErrorReport blue = FreeColorPixels(cm, clientIndex, ComponentBlue, count, pixels, mask & v->blueMask);
    // The passes run red, green, blue, so the latest one that failed supplies the error.
    error = blue.error ? blue : green.error ? green : red;
    kept = mask & AllMasks(v);
  } else {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. With 8 planes the limit
    // is 0xFF, and a mask of 0x1F0 is cut to 0xF0.
    kept = v->planeCount >= 32 ? mask : mask & ((1u << v->planeCount) - 1);
    error = FreeColorPixels(cm, clientIndex, ComponentAll, count, pixels, kept);
  }
  // Stray mask bits are reported only after the freeing is done, and this error replaces any
  // earlier one. The count test keeps pixels[0] from being read when there are no pixels.
  if (kept != mask && count != 0) error = {ErrorBadValue, pixels[0] | mask};
  return error;
}

ErrorReport ColormapStoreColors(ColormapRecord *cm, int count, WireColorItem *items) {
  const bool creating = (cm->flags & ColormapBeingCreated) != 0;
  // Static classes accept stores only while the colormap is being created.
  if (!IsDynamicClass(cm->visualClass) && !creating) return {ErrorBadAccess};
  const bool direct = SplitsComponents(cm->visualClass);
  ErrorReport error;
  int kept = 0;
  for (int i = 0; i < count; i++) {
    WireColorItem item = items[i];
    int e = direct ? StoreDirectItem(cm, item) : StoreOneCellItem(cm, item);
    if (e != ErrorSuccess) {
      error = {e, item.pixel};
      continue;
    }
    // Accepted items are packed to the front of the caller's array, with their rounded values. If
    // the second of three fails, slots 0 and 1 hold the first and third. Since kept never exceeds
    // i, no unread item is overwritten.
    items[kept++] = item;
  }
  if (kept) cm->screen->StoreColors(cm, kept, items);
  return error;
}

ErrorReport ColormapQueryColors(ColormapRecord *cm, int count, const uint32_t *pixels, WireRGBEntry *rgb) {
  const VisualRecord *v = cm->visual;
  const bool split = SplitsComponents(cm->visualClass);
  ErrorReport error;
  for (int i = 0; i < count; i++) {
    uint32_t p = pixels[i];
    if (split ? (p & ~AllMasks(v)) != 0 : p >= uint32_t(v->colormapEntries)) {
      // The entry in rgb for a bad pixel is left untouched, the others are still filled, and the
      // last bad pixel is the one reported.
      error = {ErrorBadValue, p};
      continue;
    }
    if (split) {
      rgb[i] = {CellRed(cm->red[(p & v->redMask) >> v->redOffset]),
                CellGreen(cm->green[(p & v->greenMask) >> v->greenOffset]),
                CellBlue(cm->blue[(p & v->blueMask) >> v->blueOffset]), 0};
    } else {
      const ColormapCell &cell = cm->red[p];
      rgb[i] = {CellRed(cell), CellGreen(cell), CellBlue(cell), 0};
    }
  }
  return error;
}
