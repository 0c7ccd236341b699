// What the colormap files share: one component's cells, counts, client
// lists and free count seen together, the growth and shrinking of a
// client's lists, the release of one cell, and the colormap-client entry.
#pragma once
#include <cstdint>

#include "client.h"
#include "colormap.h"
#include "screen.h"

namespace colormap_detail {

inline bool IsDynamicClass(int visualClass) { return (visualClass & 1) != 0; }
inline bool SplitsComponents(int visualClass) {
  return visualClass == VisualTrueColor || visualClass == VisualDirectColor;
}

// One component of a colormap: ComponentAll stands for the one array of
// the classes that keep the three together.
struct ComponentView {
  ColormapCell *cells;
  int32_t *counts;
  uint32_t **lists;
  int32_t *freeCount;
  uint32_t mask;    // 0 for ComponentAll
  uint32_t offset;  // 0 for ComponentAll
  int cellCount;
  int planes;
};
ComponentView ViewOf(ColormapRecord *colormap, int component);

// The components a colormap keeps: red, green and blue, or just "all".
inline int FirstComponent(const ColormapRecord *colormap) {
  return SplitsComponents(colormap->visualClass) ? ComponentRed : ComponentAll;
}
inline int LastComponent(const ColormapRecord *colormap) {
  return SplitsComponents(colormap->visualClass) ? ComponentBlue : ComponentAll;
}

// The cells a component has in a colormap of this visual.
int ComponentCellCount(const VisualRecord *visual, int component);

// Makes room for n more entries in the client's list of the component;
// the count is left to the caller.  False when memory runs out.
bool GrowClientList(ComponentView &view, int clientIndex, int n);
// Appends n indices to the client's list, which must have room.
void AppendToClientList(ComponentView &view, int clientIndex, const uint32_t *indices, int n);
// Takes marked entries (ListEntryMarked) out of the client's list; an empty
// list is freed.
constexpr uint32_t ListEntryMarked = 0xFFFFFFFFu;
void CompactClientList(ComponentView &view, int clientIndex);

// Gives one hold on a cell back: a read-only cell held more than once
// drops a count, any other becomes free and gives back its shared colours.
void ReleaseCell(ComponentView &view, uint32_t index);
// Drops one reference to each shared colour of a cell.
void DropSharedColours(ColormapCell &cell);

// Adds the resource through which a client's cells in a colormap it did
// not create are freed when it closes.
ColormapClientEntry *NewClientEntry(const ColormapRecord *colormap, int clientIndex);
bool AddClientEntry(ColormapClientEntry *entry, int clientIndex);

inline bool IsCreator(const ColormapRecord *colormap, int clientIndex) {
  return ClientIndexOfId(colormap->id) == clientIndex;
}

// The whole colormap sent to the screen, one item per cell in use.
void StoreColormapAfterCopy(ColormapRecord *colormap);

}  // namespace colormap_detail
