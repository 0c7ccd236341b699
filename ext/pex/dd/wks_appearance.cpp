// Where structures appear: for each structure, each workstation that
// reaches it through a posted ancestor, with the number of ways it does.
// A change (a posting, a new or removed ExecuteStructure link) moves the
// counts of every structure below it at once, by the number of paths from
// the changed place, counted over the network in one topological pass, so
// that a network of many paths costs what its structures and links cost.
#include "ext/pex/dd/wks_appearance.h"

#include "allocator.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "x_protocol.h"

namespace {

constexpr uint64_t Saturated = ddMaxPathCount + 1;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a + b > Saturated || a + b < a ? Saturated : a + b; }
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) || product > Saturated ? Saturated : product;
}

ddWksPaths *Find(ddWksAppearance &list, ddPhigsWks *workstation) {
  for (uint32_t i = 0; i < list.count; i++)
    if (list.entries[i].workstation == workstation) return &list.entries[i];
  return nullptr;
}

bool Reserve(ddWksAppearance &list) {
  if (list.count < list.capacity) return true;
  uint32_t capacity = list.capacity ? 2 * list.capacity : 4;
  void *block = ServerRealloc(list.entries, long(capacity * sizeof(ddWksPaths)));
  if (!block) return false;
  list.entries = static_cast<ddWksPaths *>(block);
  list.capacity = capacity;
  return true;
}

// The number of paths from top to every structure below it (top: 1), in
// walkValue, saturated past ddMaxPathCount.  Null when too deep.
ddStructureHandle *CountPaths(ddStructureHandle *top) {
  ddStructureHandle *order = ddWalkNetwork(top, ddWalkDirection::Children, ddWalkOrder::Topological);
  for (ddStructureHandle *x = order; x; x = x->pStruct->walkNext) x->pStruct->walkValue = 0;
  if (!order) return nullptr;
  top->pStruct->walkValue = 1;
  for (ddStructureHandle *x = order; x; x = x->pStruct->walkNext) {
    PEXTypedList *children = x->pStruct->children;
    for (uint32_t i = 0; i < children->count; i++) {
      ddStructure *child = PEXTypedListItems<ddStructureHandle *>(children)[i]->pStruct;
      child->walkValue = SaturatingAdd(child->walkValue, x->pStruct->walkValue);
    }
  }
  return order;
}

// Adds (or removes) amount x paths of the workstation at top (when
// includeTop) and everything below it.  Adding checks every count and
// makes every entry's room before it changes one, so it changes nothing
// when it fails.
int Shift(ddStructureHandle *top, bool includeTop, ddPhigsWks *workstation, uint64_t amount, bool remove) {
  if (amount == 0) return ErrorSuccess;
  ddStructureHandle *order = CountPaths(top);
  if (!order) return ErrorBadAlloc;
  ddStructureHandle *first = includeTop ? order : order->pStruct->walkNext;
  for (ddStructureHandle *x = first; x && !remove; x = x->pStruct->walkNext) {
    ddWksAppearance &list = x->pStruct->wksAppearOn;
    ddWksPaths *entry = Find(list, workstation);
    uint64_t now = entry ? entry->paths : 0;
    if (SaturatingAdd(now, SaturatingMultiply(amount, x->pStruct->walkValue)) > ddMaxPathCount) return ErrorBadAlloc;
    if (!entry && !Reserve(list)) return ErrorBadAlloc;
  }
  for (ddStructureHandle *x = first; x; x = x->pStruct->walkNext) {
    ddWksAppearance &list = x->pStruct->wksAppearOn;
    uint64_t delta = SaturatingMultiply(amount, x->pStruct->walkValue);
    ddWksPaths *entry = Find(list, workstation);
    if (!remove) {
      if (!entry) entry = &list.entries[list.count++], *entry = {workstation, 0};
      entry->paths += delta;
    } else if (entry) {
      entry->paths = entry->paths > delta ? entry->paths - delta : 0;
      if (entry->paths == 0) *entry = list.entries[--list.count];
    }
  }
  return ErrorSuccess;
}

// Calls visit(workstation, ways) for each way the workstations reach
// `from` itself: its postings and its appearances.
template <typename Visit>
bool EachWay(ddStructure *from, Visit visit) {
  PEXTypedList *posted = from->wksPostedTo;
  for (uint32_t i = 0; i < posted->count; i++)
    if (!visit(PEXTypedListItems<ddPhigsWks *>(posted)[i], uint64_t(1))) return false;
  for (uint32_t i = 0; i < from->wksAppearOn.count; i++)
    if (!visit(from->wksAppearOn.entries[i].workstation, from->wksAppearOn.entries[i].paths)) return false;
  return true;
}

}  // namespace

uint64_t ddAppearancePaths(const ddStructure *structure, ddPhigsWks *workstation) {
  ddWksAppearance list = structure->wksAppearOn;
  ddWksPaths *entry = Find(list, workstation);
  return entry ? entry->paths : 0;
}

int ddAddPosting(ddStructureHandle *structure, ddPhigsWks *workstation) {
  return Shift(structure, false, workstation, 1, false);
}

void ddRemovePosting(ddStructureHandle *structure, ddPhigsWks *workstation) {
  Shift(structure, false, workstation, 1, true);
}

int ddAddLinkAppearance(ddStructureHandle *parent, ddStructureHandle *child) {
  // Each way is applied on its own; a failure takes back the ones before.
  uint32_t applied = 0;
  bool done = EachWay(parent->pStruct, [&](ddPhigsWks *w, uint64_t ways) {
    if (Shift(child, true, w, ways, false)) return false;
    applied++;
    return true;
  });
  if (done) return ErrorSuccess;
  EachWay(parent->pStruct, [&](ddPhigsWks *w, uint64_t ways) {
    if (applied == 0) return false;
    applied--;
    Shift(child, true, w, ways, true);
    return true;
  });
  return ErrorBadAlloc;
}

void ddRemoveLinkAppearance(ddStructureHandle *parent, ddStructureHandle *child) {
  EachWay(parent->pStruct, [&](ddPhigsWks *w, uint64_t ways) {
    Shift(child, true, w, ways, true);
    return true;
  });
}

void ddFreeAppearance(ddWksAppearance *list) {
  ServerFree(list->entries);
  *list = {};
}
