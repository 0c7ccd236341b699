// Read-only colour allocation: the nearest cell of a static colormap, the
// shared or newly taken cell of a dynamic one, AllocColor for every visual
// class, and the server's own allocations for cursor colours.
#include <cstdint>

#include "colormap_internal.h"
#include "screen.h"
#include "x_protocol.h"

using namespace colormap_detail;

namespace {

// A read-only cell at the largest count is not shared any further: the
// next request for its colour takes another cell.
constexpr int16_t MostHolds = INT16_MAX;

bool IsBeingCreated(const ColormapRecord *cm) { return (cm->flags & ColormapBeingCreated) != 0; }

uint64_t Square(uint16_t a, uint16_t b) {
  // Taking the smaller value from the larger keeps the unsigned difference from wrapping around.
  uint32_t d = a > b ? a - b : b - a;
  return uint64_t(d) * d;
}

uint64_t Distance(const ColormapCell &cell, const uint16_t *rgb, int component) {
  switch (component) {
    case ComponentRed: return Square(CellRed(cell), rgb[0]);
    case ComponentGreen: return Square(CellGreen(cell), rgb[1]);
    case ComponentBlue: return Square(CellBlue(cell), rgb[2]);
    // Only whole-colour cells weigh all three components; for a single component the other two are
    // ignored.
    default: return Square(CellRed(cell), rgb[0]) + Square(CellGreen(cell), rgb[1]) + Square(CellBlue(cell), rgb[2]);
  }
}

// Gives a free cell the colour of the component.
void SetCellColour(ColormapCell &cell, const uint16_t *rgb, int component) {
  // The colour goes into the cell's own plain fields, so the cell must not be marked as shared.
  // For a single component the other two fields stay as they are.
  cell.shared = 0;
  switch (component) {
    case ComponentRed: cell.colour.plain.red = rgb[0]; break;
    case ComponentGreen: cell.colour.plain.green = rgb[1]; break;
    case ComponentBlue: cell.colour.plain.blue = rgb[2]; break;
    default: cell.colour.plain = {rgb[0], rgb[1], rgb[2]}; break;
  }
}

// Tells the screen about a newly taken cell; the components it does not
// carry come from cell 0 of their arrays, as the pixel's other indices
// are 0.
void StoreNewCell(ColormapRecord *cm, uint32_t pixel, const uint16_t *rgb, int component) {
  WireColorItem item = {};
  item.pixel = pixel;
  if (component == ComponentAll) {
    item.red = rgb[0];
    item.green = rgb[1];
    item.blue = rgb[2];
    item.flags = DoAllComponents;
  } else {
    item.red = component == ComponentRed ? rgb[0] : CellRed(cm->red[0]);
    item.green = component == ComponentGreen ? rgb[1] : CellGreen(cm->green[0]);
    item.blue = component == ComponentBlue ? rgb[2] : CellBlue(cm->blue[0]);
    // Red, green and blue are components 0, 1 and 2, giving the flags 1, 2 and 4.
    item.flags = uint8_t(1 << component);
  }
  cm->screen->StoreColors(cm, 1, &item);
}

// Appends one index to each of the client's three lists, or to none.
bool AppendThree(ColormapRecord *cm, int clientIndex, const uint32_t *indices) {
  ComponentView views[3] = {ViewOf(cm, ComponentRed), ViewOf(cm, ComponentGreen), ViewOf(cm, ComponentBlue)};
  // Room is made in all three lists before anything is appended, so a failure can't leave an index
  // in one list and not in the others.
  for (ComponentView &view : views)
    if (!GrowClientList(view, clientIndex, 1)) return false;
  for (int c = 0; c < 3; c++) AppendToClientList(views[c], clientIndex, &indices[c], 1);
  return true;
}

// Static cells are neither filled nor counted: the client gets the nearest one, and its list
// records the pixel. The list grows before the results are written, so on failure the colour and
// pixel are unchanged. On success the colour becomes what the cell really holds.
int AllocStatic(ColormapRecord *cm, uint16_t *rgb, uint32_t *pixel, int clientIndex) {
  ComponentView view = ViewOf(cm, ComponentAll);
  uint32_t index = uint32_t(FindColorCell(cm->red, view.cellCount, rgb, ComponentAll));
  if (!GrowClientList(view, clientIndex, 1)) return ErrorBadAlloc;
  AppendToClientList(view, clientIndex, &index, 1);
  const ColormapCell &cell = cm->red[index];
  rgb[0] = CellRed(cell);
  rgb[1] = CellGreen(cell);
  rgb[2] = CellBlue(cell);
  *pixel = index;
  return ErrorSuccess;
}

int AllocTrueColour(ColormapRecord *cm, uint16_t *rgb, uint32_t *pixel, int clientIndex) {
  uint32_t indices[3];
  uint32_t result = 0;
  for (int c = ComponentRed; c <= ComponentBlue; c++) {
    ComponentView view = ViewOf(cm, c);
    indices[c] = uint32_t(FindColorCell(view.cells, view.cellCount, rgb, c));
    // Each component is matched alone and its index shifted into place. With offsets 11, 5 and 0,
    // the indices 31, 0 and 31 make the pixel 0xF81F.
    result |= indices[c] << view.offset;
  }
  if (!AppendThree(cm, clientIndex, indices)) return ErrorBadAlloc;
  rgb[0] = CellRed(cm->red[indices[0]]);
  rgb[1] = CellGreen(cm->green[indices[1]]);
  rgb[2] = CellBlue(cm->blue[indices[2]]);
  *pixel = result;
  return ErrorSuccess;
}

int AllocDirectColour(ColormapRecord *cm, const uint16_t *rgb, uint32_t *pixel, int clientIndex) {
  static constexpr SameColourTest Same[3] = {SameRed, SameGreen, SameBlue};
  uint32_t taken[3];
  for (int c = ComponentRed; c <= ComponentBlue; c++) {
    ComponentView view = ViewOf(cm, c);
    // The incoming pixel is only a hint: its part for this component is where the search starts.
    // The call replaces it with the chosen index, already shifted into place, so the parts need
    // only be joined.
    taken[c] = (*pixel & view.mask) >> view.offset;
    if (FindOrAllocColorCell(cm, view.cells, view.cellCount, rgb, &taken[c], c, clientIndex, Same[c]) !=
        ErrorSuccess) {
      for (int k = ComponentRed; k < c; k++) ColormapFreeColors(cm, clientIndex, 1, &taken[k], 0);
      return ErrorBadAlloc;
    }
  }
  *pixel = taken[0] | taken[1] | taken[2];
  return ErrorSuccess;
}

// The component's nearest cell as a pixel.
uint32_t NearestPixel(ColormapRecord *cm, const uint16_t *rgb, int component) {
  // Takes no hold on the cell, so its colour may change later in a dynamic map.
  ComponentView view = ViewOf(cm, component);
  return uint32_t(FindColorCell(view.cells, view.cellCount, rgb, component)) << view.offset;
}

}  // namespace

bool SameRGB(const ColormapCell &cell, const uint16_t *rgb) {
  // The match is exact. Similar requests can still share a cell because the callers round the
  // colour for the screen before searching.
  return CellRed(cell) == rgb[0] && CellGreen(cell) == rgb[1] && CellBlue(cell) == rgb[2];
}
bool SameRed(const ColormapCell &cell, const uint16_t *rgb) { return CellRed(cell) == rgb[0]; }
bool SameGreen(const ColormapCell &cell, const uint16_t *rgb) { return CellGreen(cell) == rgb[1]; }
bool SameBlue(const ColormapCell &cell, const uint16_t *rgb) { return CellBlue(cell) == rgb[2]; }

// The distance is summed exactly in 64 bits: three squared 16-bit
// differences need 34.
int FindColorCell(const ColormapCell *cells, int count, const uint16_t *rgb, int component) {
  int best = 0;
  uint64_t bestDistance = UINT64_MAX;
  for (int i = 0; i < count; i++) {
    uint64_t d = Distance(cells[i], rgb, component);
    // The strict comparison lets the lowest index win a tie: for a wanted red of 150, cells with
    // 100 and 200 are both 2500 away and the first is taken. An empty array yields 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Shares a cell that already has the colour, or else fills the first free one. On entry *pixel is
// an unshifted index to start from; on success it is the cell's pixel, shifted for a single
// component. ErrorBadAlloc means that there was no usable cell or no room in the client's list.
int FindOrAllocColorCell(ColormapRecord *cm, ColormapCell *cells, int count, const uint16_t *rgb, uint32_t *pixel,
                         int component, int clientIndex, SameColourTest same) {
  ComponentView view = ViewOf(cm, component);
  const bool creating = IsBeingCreated(cm), server = clientIndex == ServerColourClient;
  // A hint outside the array is ignored. The search wraps around, so with 256 cells and a start of
  // 250 it visits 250 to 255 and then 0 to 249.
  int start = *pixel < uint32_t(count) ? int(*pixel) : 0;
  int found = -1, firstFree = -1;
  for (int k = 0; k < count && found < 0; k++) {
    int i = (start + k) % count;
    const ColormapCell &cell = cells[i];
    // Cells with a negative count match neither branch, so they are neither shared nor taken.
    if (cell.refCount > 0 && cell.refCount < MostHolds && same(cell, rgb)) {
      found = i;
    } else if (cell.refCount == 0 && firstFree < 0) {
      firstFree = i;
      // While the map is being created the search ends at the first free cell, without comparing
      // those behind it.
      if (creating) break;
    }
  }
  const bool fresh = found < 0;
  const uint32_t shift = component == ComponentAll ? 0 : view.offset;
  if (fresh) {
    if (firstFree < 0) return ErrorBadAlloc;
    found = firstFree;
    SetCellColour(cells[found], rgb, component);
    // The server's hold is a mark instead of a count, and it leaves the free count alone, which
    // lets ColormapFakeFree simply reset it. When the server shares a client's cell, it adds no
    // hold at all.
    cells[found].refCount = server ? CellServerHeld : 1;
    if (!server) --*view.freeCount;
    StoreNewCell(cm, uint32_t(found) << shift, rgb, component);
  } else if (!server) {
    cells[found].refCount++;
  }
  *pixel = uint32_t(found) << shift;
  // Neither the server nor a map under creation keeps a client list here, so the hold needs no
  // entry.
  if (creating || server) return ErrorSuccess;
  if (!GrowClientList(view, clientIndex, 1)) {
    // Without an entry in the list the client's hold could not be found again, so it is undone: a
    // fresh cell becomes free once more, and a shared one loses the count just added.
    if (fresh) {
      cells[found].refCount = 0;
      ++*view.freeCount;
    } else {
      cells[found].refCount--;
    }
    return ErrorBadAlloc;
  }
  uint32_t index = uint32_t(found);
  AppendToClientList(view, clientIndex, &index, 1);
  return ErrorSuccess;
}

// On success the three colour values hold what the client really gets and *pixel its cell. On
// entry *pixel is the search hint for dynamic classes.
int ColormapAllocColor(ColormapRecord *cm, uint16_t *red, uint16_t *green, uint16_t *blue, uint32_t *pixel,
                       int clientIndex) {
  cm->screen->RoundColour(red, green, blue, cm->visual);
  uint16_t rgb[3] = {*red, *green, *blue};
  const bool creating = IsBeingCreated(cm);
  // Taken before the allocation to recognise the client's first pixel. The red list serves for all
  // classes, as the three-component ones add to red, green and blue together.
  const int held = cm->pixelCountsRed[clientIndex];
  int error = ErrorSuccess;
  // Setting the lowest bit turns a static class into its dynamic partner: StaticGray 0 into
  // GrayScale 1, StaticColor 2 into PseudoColor 3, TrueColor 4 into DirectColor 5. This allows the
  // cells of a static map to be filled while it is created.
  switch (creating ? cm->visualClass | 1 : cm->visualClass) {
    case VisualStaticGray:
    case VisualStaticColor: error = AllocStatic(cm, rgb, pixel, clientIndex); break;
    case VisualTrueColor: error = AllocTrueColour(cm, rgb, pixel, clientIndex); break;
    case VisualDirectColor: error = AllocDirectColour(cm, rgb, pixel, clientIndex); break;
    default:
      error = FindOrAllocColorCell(cm, cm->red, cm->visual->colormapEntries, rgb, pixel, ComponentAll, clientIndex,
                                   SameRGB);
      break;
  }
  if (error != ErrorSuccess) return error;
  *red = rgb[0];
  *green = rgb[1];
  *blue = rgb[2];
  // A client other than the creator gets an entry with its first pixel only; later allocations
  // find held above 0.
  if (held == 0 && cm->pixelCountsRed[clientIndex] == 1 && !IsCreator(cm, clientIndex) && !creating) {
    ColormapClientEntry *entry = NewClientEntry(cm, clientIndex);
    if (!entry) {
      // Without an entry the new pixel is given back before the failure is reported.
      ColormapFreeColors(cm, clientIndex, 1, pixel, 0);
      return ErrorBadAlloc;
    }
    if (!AddClientEntry(entry, clientIndex)) return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

// Finds a pixel for the server without charging a client, and never fails: when no cell can be
// had, the nearest colour serves. The item receives the rounded colour and the pixel.
void ColormapFakeAlloc(ColormapRecord *cm, WireColorItem *item) {
  cm->screen->RoundColour(&item->red, &item->green, &item->blue, cm->visual);
  const uint16_t rgb[3] = {item->red, item->green, item->blue};
  switch (cm->visualClass) {
    case VisualGrayScale:
    case VisualPseudoColor: {
      uint32_t pixel = 0;
      if (FindOrAllocColorCell(cm, cm->red, cm->visual->colormapEntries, rgb, &pixel, ComponentAll,
                               ServerColourClient, SameRGB) != ErrorSuccess)
        pixel = NearestPixel(cm, rgb, ComponentAll);
      item->pixel = pixel;
      return;
    }
    case VisualDirectColor: {
      static constexpr SameColourTest Same[3] = {SameRed, SameGreen, SameBlue};
      uint32_t result = 0;
      for (int c = ComponentRed; c <= ComponentBlue; c++) {
        ComponentView view = ViewOf(cm, c);
        // As in AllocDirectColour, the item's old pixel supplies the starting index, and p comes
        // back shifted.
        uint32_t p = (item->pixel & view.mask) >> view.offset;
        if (FindOrAllocColorCell(cm, view.cells, view.cellCount, rgb, &p, c, ServerColourClient, Same[c]) !=
            ErrorSuccess)
          p = NearestPixel(cm, rgb, c);
        result |= p;
      }
      item->pixel = result;
      return;
    }
    case VisualTrueColor:
      item->pixel = NearestPixel(cm, rgb, ComponentRed) | NearestPixel(cm, rgb, ComponentGreen) |
                    NearestPixel(cm, rgb, ComponentBlue);
      return;
    default: item->pixel = NearestPixel(cm, rgb, ComponentAll); return;
  }
}

void ColormapFakeFree(ColormapRecord *cm, uint32_t pixel) {
  for (int c = FirstComponent(cm); c <= LastComponent(cm); c++) {
    ComponentView view = ViewOf(cm, c);
    uint32_t index = c == ComponentAll ? pixel : (pixel & view.mask) >> view.offset;
    // Only cells with the server's mark are freed. A pixel that was shared with a client or was
    // merely the nearest carries no such mark, so the client's hold survives. The range test
    // guards against pixels outside the map.
    if (index < uint32_t(view.cellCount) && view.cells[index].refCount == CellServerHeld)
      view.cells[index].refCount = 0;
  }
}
