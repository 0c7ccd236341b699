// The walks over structure networks: one depth-first visit of everything a
// structure reaches, kept in the structures' own scratch fields so that it
// needs no memory and cannot fail but by depth, and the checks built on it
// that keep every network acyclic and no deeper than ddMaxNetworkDepth.
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "x_protocol.h"

ddStructureStoreState ddStructureStore;

namespace {

PEXTypedList *Edges(ddStructureHandle *h, ddWalkDirection direction) {
  return direction == ddWalkDirection::Children ? h->pStruct->children : h->pStruct->parents;
}

// The longest chain below (or above) start, in links: pushed along the
// topological order, each structure's walkValue the longest way from start.
uint64_t LongestChain(ddStructureHandle *start, ddWalkDirection direction, bool *tooDeep) {
  ddStructureHandle *order = ddWalkNetwork(start, direction, ddWalkOrder::Topological);
  *tooDeep = !order;
  for (ddStructureHandle *x = order; x; x = x->pStruct->walkNext) x->pStruct->walkValue = 0;
  uint64_t longest = 0;
  for (ddStructureHandle *x = order; x; x = x->pStruct->walkNext) {
    uint64_t here = x->pStruct->walkValue;
    if (here > longest) longest = here;
    PEXTypedList *edges = Edges(x, direction);
    for (uint32_t i = 0; i < edges->count; i++) {
      ddStructure *next = PEXTypedListItems<ddStructureHandle *>(edges)[i]->pStruct;
      if (next->walkValue < here + 1) next->walkValue = here + 1;
    }
  }
  return longest;
}

}  // namespace

ddStructureHandle *ddWalkNetwork(ddStructureHandle *start, ddWalkDirection direction, ddWalkOrder order) {
  uint64_t mark = ++ddStructureStore.walk;
  ddStructure *s = start->pStruct;
  s->walkMark = mark, s->walkIndex = 0, s->walkUp = nullptr, s->walkNext = nullptr;
  ddStructureHandle *first = order == ddWalkOrder::Preorder ? start : nullptr;
  ddStructureHandle *last = start;  // the tail of the preorder chain
  uint32_t depth = 1;
  for (ddStructureHandle *current = start; current;) {
    ddStructure *c = current->pStruct;
    PEXTypedList *edges = Edges(current, direction);
    if (c->walkIndex < edges->count) {
      ddStructureHandle *next = PEXTypedListItems<ddStructureHandle *>(edges)[c->walkIndex++];
      ddStructure *n = next->pStruct;
      if (n->walkMark == mark) continue;
      if (depth >= ddMaxNetworkDepth) return nullptr;
      n->walkMark = mark, n->walkIndex = 0, n->walkUp = current, n->walkNext = nullptr;
      if (order == ddWalkOrder::Preorder) last->pStruct->walkNext = next, last = next;
      current = next;
      depth++;
      continue;
    }
    // Finished: prepended, so that the chain ends in reverse postorder.
    if (order == ddWalkOrder::Topological) c->walkNext = first, first = current;
    current = c->walkUp;
    depth--;
  }
  return first;
}

int ddCheckNewLink(ddStructureHandle *parent, ddStructureHandle *child) {
  bool tooDeep = false;
  uint64_t below = LongestChain(child, ddWalkDirection::Children, &tooDeep);
  if (tooDeep) return ErrorBadAlloc;
  if (ddWalkedLast(parent)) return ErrorBadMatch;  // the child reaches the parent
  uint64_t above = LongestChain(parent, ddWalkDirection::Parents, &tooDeep);
  if (tooDeep || above + 1 + below + 1 > ddMaxNetworkDepth) return ErrorBadAlloc;
  return ErrorSuccess;
}
