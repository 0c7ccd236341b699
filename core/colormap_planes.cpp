// Writable colour cells and planes: the search for groups of free cells
// under a plane mask, AllocColorCells and AllocColorPlanes for the dynamic
// classes, and the shared components that make the cells of a plane group
// change together.
#include <bit>
#include <cstdint>
#include <cstring>

#include "allocator.h"
#include "colormap_internal.h"
#include "screen.h"
#include "x_protocol.h"

using namespace colormap_detail;

namespace {

// The combinations of a mask's bits in increasing order: 0 first, the mask
// itself last, then 0 again.
uint64_t NextCombination(uint64_t combination, uint64_t mask) { return (combination - mask) & mask; }

// The cells of one array a search may use.
struct CellRange {
  ColormapCell *cells;
  int count;
  int planes;
};

bool GroupIsFree(const CellRange &range, uint64_t base, uint64_t mask) {
  uint64_t c = 0;
  do {
    if (range.cells[base + c].refCount != 0) return false;
    c = NextCombination(c, mask);
  } while (c != 0);
  return true;
}

// Makes every cell of the recorded groups writable and lists the other
// members: groups from the last found to the first, members in increasing
// order, after the bases.
void TakeGroups(const CellRange &range, uint32_t *list, int count, uint64_t mask) {
  uint32_t *out = list + count;
  for (int g = count - 1; g >= 0; g--) {
    uint64_t c = 0;
    do {
      ColormapCell &cell = range.cells[list[g] + c];
      cell.refCount = CellWritable;
      cell.shared = 0;
      if (c != 0) *out++ = uint32_t(list[g] + c);
      c = NextCombination(c, mask);
    } while (c != 0);
  }
}

// Records free groups under one mask; true once count were found and taken.
bool TakeGroupsUnder(const CellRange &range, int count, uint64_t mask, uint32_t *list) {
  int found = 0;
  for (int64_t base = 0; base < int64_t(range.count) - int64_t(mask); base++) {
    if (uint64_t(base) & mask) continue;
    if (!GroupIsFree(range, uint64_t(base), mask)) continue;
    list[found++] = uint32_t(base);
    if (found == count) {
      TakeGroups(range, list, count, mask);
      return true;
    }
  }
  return false;
}

bool TakeSingleCells(const CellRange &range, int count, uint32_t *list) {
  int found = 0;
  for (int i = 0; i < range.count && found < count; i++)
    if (range.cells[i].refCount == 0) list[found++] = uint32_t(i);
  if (found < count) return false;
  for (int i = 0; i < count; i++) {
    range.cells[list[i]].refCount = CellWritable;
    range.cells[list[i]].shared = 0;
  }
  return true;
}

// Finds count groups of 2^planes free cells (a base pixel and every
// combination of the mask bits), contiguous masks first.
bool FindCellsAndPlanes(const CellRange &range, int count, int planes, bool contiguous, uint32_t *list,
                        uint32_t *maskOut) {
  *maskOut = 0;
  if (planes == 0) return TakeSingleCells(range, count, list);
  if (planes > range.planes) return false;
  for (int s = 0; s <= range.planes - planes; s++) {
    uint64_t mask = ((uint64_t(1) << planes) - 1) << s;
    if (TakeGroupsUnder(range, count, mask, list)) {
      *maskOut = uint32_t(mask);
      return true;
    }
  }
  // Split masks need one free bit between their parts.
  if (contiguous || planes == 1 || range.planes < 3 || planes + 1 > range.planes) return false;
  const int pc = range.planes;
  const uint64_t first = (uint64_t(3) << (planes - 1)) - 1;
  const uint64_t last = (((uint64_t(1) << (planes - 1)) - 1) << (pc - planes + 1)) + (uint64_t(1) << (pc - planes - 1));
  for (uint64_t mask = first; mask <= last; mask++) {
    if (std::popcount(mask) != planes) continue;
    if (TakeGroupsUnder(range, count, mask, list)) {
      *maskOut = uint32_t(mask);
      return true;
    }
  }
  return false;
}

void FreeListedCells(ColormapCell *cells, const uint32_t *list, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) cells[list[i]].refCount = 0;
}

int AllocPseudoCells(int clientIndex, ColormapRecord *cm, int colours, int planes, bool contiguous, uint32_t *pixels,
                     uint32_t *mask) {
  ComponentView view = ViewOf(cm, ComponentAll);
  if (planes >= 32) return ErrorBadAlloc;
  const uint64_t n = uint64_t(colours) << planes;
  if (n > uint64_t(*view.freeCount)) return ErrorBadAlloc;
  auto *list = static_cast<uint32_t *>(ServerAlloc(long(n * sizeof(uint32_t))));
  if (!list) return ErrorBadAlloc;
  int error = ErrorSuccess;
  if (!FindCellsAndPlanes({view.cells, view.cellCount, view.planes}, colours, planes, contiguous, list, mask)) {
    error = ErrorBadAlloc;
  } else if (!GrowClientList(view, clientIndex, int(n))) {
    FreeListedCells(view.cells, list, n);
    error = ErrorBadAlloc;
  } else {
    std::memcpy(pixels, list, size_t(colours) * sizeof(uint32_t));
    AppendToClientList(view, clientIndex, list, int(n));
    *view.freeCount -= int32_t(n);
  }
  ServerFree(list);
  return error;
}

struct DirectSearch {
  ComponentView view;
  uint64_t n = 0;
  uint32_t *list = nullptr;
  uint32_t mask = 0;
  bool found = false;
};

// Searches every component; true when all found cells and the client's
// lists have room for them.
bool SearchComponents(DirectSearch *search, int clientIndex, int colours, const int *planes, bool contiguous) {
  for (int c = 0; c < 3; c++) {
    DirectSearch &s = search[c];
    s.list = static_cast<uint32_t *>(ServerAlloc(long(s.n * sizeof(uint32_t))));
    if (!s.list) return false;
    s.found = FindCellsAndPlanes({s.view.cells, s.view.cellCount, s.view.planes}, colours, planes[c], contiguous,
                                 s.list, &s.mask);
    if (!s.found) return false;
  }
  bool grown = true;
  for (int c = 0; c < 3; c++) grown = GrowClientList(search[c].view, clientIndex, int(search[c].n)) && grown;
  return grown;
}

int AllocDirectCells(int clientIndex, ColormapRecord *cm, int colours, const int *planes, bool contiguous,
                     uint32_t *pixels, uint32_t *masks) {
  DirectSearch search[3] = {{ViewOf(cm, ComponentRed)}, {ViewOf(cm, ComponentGreen)}, {ViewOf(cm, ComponentBlue)}};
  for (int c = 0; c < 3; c++) {
    if (planes[c] >= 32) return ErrorBadAlloc;
    search[c].n = uint64_t(colours) << planes[c];
    if (search[c].n > uint64_t(*search[c].view.freeCount)) return ErrorBadAlloc;
  }
  std::memset(pixels, 0, size_t(colours) * sizeof(uint32_t));
  bool ok = SearchComponents(search, clientIndex, colours, planes, contiguous);
  for (DirectSearch &s : search) {
    if (!ok && s.found) FreeListedCells(s.view.cells, s.list, s.n);
    if (ok) {
      for (int i = 0; i < colours; i++) pixels[i] |= s.list[i] << s.view.offset;
      AppendToClientList(s.view, clientIndex, s.list, int(s.n));
      *s.view.freeCount -= int32_t(s.n);
    }
    ServerFree(s.list);
  }
  if (!ok) return ErrorBadAlloc;
  for (int c = 0; c < 3; c++) masks[c] = search[c].mask << search[c].view.offset;
  return ErrorSuccess;
}

// The i-th lowest set bit of a mask, or 0.
uint32_t NthLowestBit(uint32_t mask, int i) {
  for (; mask; mask &= mask - 1)
    if (i-- == 0) return mask & -mask;
  return 0;
}

// The bits of value under mask, packed down to the low bits.
uint32_t Ordinal(uint64_t value, uint64_t mask) {
  uint32_t result = 0;
  int out = 0;
  for (; mask; mask &= mask - 1, out++)
    if (value & mask & -mask) result |= 1u << out;
  return result;
}

uint16_t PlainComponent(const ColormapCell &cell, int component) {
  return component == ComponentRed ? cell.colour.plain.red
         : component == ComponentGreen ? cell.colour.plain.green
                                       : cell.colour.plain.blue;
}

// Gives the cells of each plane group one shared colour per component and
// combination of that component's mask bits.
bool MarkSharedCells(ColormapRecord *cm, const uint32_t *pixels, int colours, const uint32_t *masks) {
  const int bits[3] = {std::popcount(masks[0]), std::popcount(masks[1]), std::popcount(masks[2])};
  const long perGroup = (1L << bits[0]) + (1L << bits[1]) + (1L << bits[2]);
  const long total = perGroup * colours;
  auto *records = static_cast<SharedColour **>(ServerAllocZeroed(total * long(sizeof(SharedColour *))));
  if (!records) return false;
  for (long k = 0; k < total; k++) {
    records[k] = static_cast<SharedColour *>(ServerAlloc(sizeof(SharedColour)));
    if (records[k]) continue;
    for (long j = 0; j < k; j++) ServerFree(records[j]);
    ServerFree(records);
    return false;
  }
  const uint64_t all = uint64_t(masks[0]) | masks[1] | masks[2];
  for (int i = 0; i < colours; i++) {
    SharedColour **group[3];
    group[0] = records + perGroup * i;
    group[1] = group[0] + (1L << bits[0]);
    group[2] = group[1] + (1L << bits[1]);
    for (int c = 0; c < 3; c++) {
      uint64_t combination = 0;
      do {
        SharedColour *s = group[c][Ordinal(combination, masks[c])];
        s->colour = PlainComponent(cm->red[pixels[i] + combination], c);
        s->refCount = int16_t(1 << (bits[(c + 1) % 3] + bits[(c + 2) % 3]));
        combination = NextCombination(combination, masks[c]);
      } while (combination != 0);
    }
    uint64_t combination = 0;
    do {
      ColormapCell &cell = cm->red[pixels[i] + combination];
      cell.colour.shared.red = group[0][Ordinal(combination & masks[0], masks[0])];
      cell.colour.shared.green = group[1][Ordinal(combination & masks[1], masks[1])];
      cell.colour.shared.blue = group[2][Ordinal(combination & masks[2], masks[2])];
      cell.shared = 1;
      combination = NextCombination(combination, all);
    } while (combination != 0);
  }
  ServerFree(records);
  return true;
}

bool HoldsNoCells(const ColormapRecord *cm, int clientIndex) {
  int held = cm->pixelCountsRed[clientIndex];
  if (cm->visualClass == VisualDirectColor) held += cm->pixelCountsGreen[clientIndex] + cm->pixelCountsBlue[clientIndex];
  return held == 0;
}

// The entry through which a client's cells are freed when it closes, made
// before the cells so that its lack cannot strand them.
int PrepareClientEntry(const ColormapRecord *cm, int clientIndex, ColormapClientEntry **entry) {
  *entry = nullptr;
  if (!HoldsNoCells(cm, clientIndex) || IsCreator(cm, clientIndex)) return ErrorSuccess;
  *entry = NewClientEntry(cm, clientIndex);
  return *entry ? ErrorSuccess : ErrorBadAlloc;
}

int FinishClientEntry(ColormapClientEntry *entry, int clientIndex, int error) {
  if (error != ErrorSuccess) {
    ServerFree(entry);
    return error;
  }
  if (entry && !AddClientEntry(entry, clientIndex)) return ErrorBadAlloc;
  return ErrorSuccess;
}

// The plane masks of AllocColorPlanes on GrayScale and PseudoColor: the
// lowest bits red, the next green, the rest blue.
void SplitPlaneMask(uint32_t mask, int red, int green, uint32_t *masks) {
  masks[0] = masks[1] = masks[2] = 0;
  int i = 0;
  for (; mask; mask &= mask - 1, i++) {
    int component = i < red ? 0 : i < red + green ? 1 : 2;
    masks[component] |= mask & -mask;
  }
}

}  // namespace

int ColormapAllocColorCells(ClientRecord *client, ColormapRecord *cm, int colours, int planes, bool contiguous,
                            uint32_t *pixels, uint32_t *masks) {
  if (!IsDynamicClass(cm->visualClass)) return ErrorBadAlloc;
  const int index = client->index;
  ColormapClientEntry *entry;
  if (int error = PrepareClientEntry(cm, index, &entry)) return error;
  int error;
  if (cm->visualClass == VisualDirectColor) {
    const int each[3] = {planes, planes, planes};
    uint32_t three[3];
    error = AllocDirectCells(index, cm, colours, each, contiguous, pixels, three);
    if (error == ErrorSuccess)
      for (int i = 0; i < planes; i++)
        masks[i] = NthLowestBit(three[0], i) | NthLowestBit(three[1], i) | NthLowestBit(three[2], i);
  } else {
    uint32_t mask = 0;
    error = AllocPseudoCells(index, cm, colours, planes, contiguous, pixels, &mask);
    if (error == ErrorSuccess)
      for (int i = 0; i < planes; i++) masks[i] = NthLowestBit(mask, i);
  }
  return FinishClientEntry(entry, index, error);
}

int ColormapAllocColorPlanes(ClientRecord *client, ColormapRecord *cm, int colours, int red, int green, int blue,
                             bool contiguous, uint32_t *pixels, uint32_t *redMask, uint32_t *greenMask,
                             uint32_t *blueMask) {
  if (!IsDynamicClass(cm->visualClass)) return ErrorBadAlloc;
  const int index = client->index;
  ColormapClientEntry *entry;
  if (int error = PrepareClientEntry(cm, index, &entry)) return error;
  uint32_t masks[3] = {};
  int error;
  if (cm->visualClass == VisualDirectColor) {
    const int planes[3] = {red, green, blue};
    error = AllocDirectCells(index, cm, colours, planes, contiguous, pixels, masks);
  } else {
    uint32_t mask = 0;
    error = AllocPseudoCells(index, cm, colours, red + green + blue, contiguous, pixels, &mask);
    if (error == ErrorSuccess) {
      SplitPlaneMask(mask, red, green, masks);
      if (!MarkSharedCells(cm, pixels, colours, masks)) {
        ColormapFreeColors(cm, index, colours, pixels, mask);
        error = ErrorBadAlloc;
      }
    }
  }
  if (error == ErrorSuccess) {
    *redMask = masks[0];
    *greenMask = masks[1];
    *blueMask = masks[2];
  }
  return FinishClientEntry(entry, index, error);
}
