// The walk of stored structure networks: each element of a range runs
// through the renderer's execute table, and an ExecuteStructure opens a
// level (BeginStructure, the child's elements, EndStructure).  The same
// walk draws, picks and searches; skipping to a start path runs the
// attributes met on the way and nothing else.  A hit or found path is
// written only after its list could hold it.
#include "ext/pex/dd/structure_traversal.h"

#include "ext/pex/dd/pick_state.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/search_context.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t PickIdType = 68;

bool IsPrimitive(uint16_t type) { return type >= miOCMarker && type <= miOCGdp2D; }

void Execute(ddRenderer *renderer, ddElement *element) {
  if (ddExecuteProc procedure = renderer->executeTable[element->elementType]) procedure(renderer, element);
}

// The list holds exactly n entries, new ones zeroed; false when it cannot.
bool HoldExactly(PEXTypedList *list, uint32_t n) {
  static const uint8_t Zero[32] = {};
  static_assert(sizeof Zero >= sizeof(ddPickPathEntry) && sizeof Zero >= sizeof(ddElementRef));
  while (list->count < n)
    if (PEXTypedListAdd(Zero, 1, list)) return false;
  list->count = n;
  return true;
}

// The entry under a cursor, if the cursor points into the list.
template <typename Entry>
const Entry *Under(const void *cursor, const PEXTypedList *list) {
  if (!cursor || !list || !list->count) return nullptr;
  const Entry *first = PEXTypedListItems<Entry>(list);
  const Entry *entry = static_cast<const Entry *>(cursor);
  return entry >= first && entry < first + list->count ? entry : nullptr;
}

// Whether skipping ends here: the start path ends at this level and its
// last element is at or before position n (strictly before `first`).
template <typename Entry>
bool StartPassed(const PEXTypedList *path, const void *cursor, uint16_t d, uint64_t position) {
  const Entry *entry = Under<Entry>(cursor, path);
  return entry && path->count == d && entry->offset <= position;
}

// A pick-one hit: the hit element, then the open levels outward.  The new
// path counts its structures before the old one lets go of its own.
void RecordPickOne(ddPickState *pick, uint16_t d, const ddPathNode &hit, ddTraversalState *state) {
  PEXTypedList *path = PEXTypedListCreate(PEXListPickPath);
  if (!path || !HoldExactly(path, d)) {
    PEXTypedListFree(path);
    state->error = ErrorBadAlloc;  // the hit is dropped
    return;
  }
  ddPickPathEntry *entries = PEXTypedListItems<ddPickPathEntry>(path);
  const ddPathNode *node = &hit;
  uint32_t levels = 0;
  for (; levels < d && node; levels++, node = node->next) {
    uint32_t at = pick->pathOrder == 0 ? d - 1 - levels : levels;
    entries[at] = {node->structure, node->offset, node->pickId};
  }
  path->count = levels;  // a chain shorter than the depth keeps no empty entries
  if (pick->pathOrder == 0 && levels < d)
    for (uint32_t i = 0; i < levels; i++) entries[i] = entries[d - levels + i];
  ddHoldPickPath(path, false);
  ddFreePickPath(pick->path);
  pick->path = path;
  pick->status = 1;
}

// The found path gets the level's entry; the innermost level makes it d long.
bool RecordFound(ddSearchContext *search, uint16_t d, ddStructureHandle *s, uint32_t n, bool innermost,
                 ddTraversalState *state) {
  if (innermost && !HoldExactly(search->startPath, d)) {
    state->error = ErrorBadAlloc;
    return false;
  }
  if (d - 1u < search->startPath->count) PEXTypedListItems<ddElementRef>(search->startPath)[d - 1] = {s, n};
  return true;
}

struct Walk {
  ddRenderer *renderer;
  ddStructureHandle *structure;
  ddPickHandle *pick;
  ddSearchContext *search;
  ddTraversalState *state;
  uint16_t d;
  uint32_t p, b;

  bool Visible() const { return renderer->ddContext->stateTop->visible; }
  ddTraversalMode Mode() const { return state->mode; }

  bool Follows(uint32_t n) {
    if (d >= ddMaxTraversalDepth) return false;
    switch (Mode()) {
      case ddTraversalMode::Execute: return true;
      case ddTraversalMode::SkipToPickStart: return ddPickStartPathStep(renderer, state, structure, d, n);
      case ddTraversalMode::SkipToSearchStart: return ddSearchStartPathStep(search, state, structure, d, n);
      default: return false;
    }
  }

  // An ExecuteStructure; true when the walk must return.
  bool ExecuteChild(ddElement *e, uint32_t n) {
    ddStructureHandle *child = ddExecutedStructure(e);
    if (!Follows(n)) return false;
    if (ddBeginStructure(renderer, child->sid)) {
      state->error = ErrorBadAlloc;
      return false;
    }
    ddPathNode node = {structure, n + b, p, state->pathChain};
    if (pick) state->pathChain = &node;
    ddTraverseStructure(renderer, child, 1, child->pStruct->numElements, pick, search, state);
    ddEndStructure(renderer);
    // The pick id is the level's own: the child's ends with the child.
    state->pickId = p;
    if (pick) state->pathChain = node.next;
    if (search && search->scStatus == PEXFound) {
      RecordFound(search, d, structure, n, false, state);
      return true;
    }
    if (Mode() == ddTraversalMode::Stop) return true;
    state->depth--;
    return false;
  }

  // A primitive that ran; true when the walk must return.
  bool AfterPrimitive(uint32_t n) {
    if (search) {
      search->scStatus = ddGetSearchStatus(renderer);
      if (search->scStatus != PEXFound) return false;
      RecordFound(search, d, structure, n, true, state);
      state->mode = ddTraversalMode::Stop;
      return true;
    }
    if (!pick || !ddTakePickHit(renderer)) return false;
    ddPathNode hit = {structure, n + b, p, state->pathChain};
    if (renderer->pickType == ddPickType::All) {
      if (ddRecordPickHit(renderer, d, &hit) == ErrorBadAlloc) state->error = ErrorBadAlloc;
      pick->state->status = 1;
    } else {
      RecordPickOne(pick->state, d, hit, state);
    }
    return false;
  }

  // True when the walk must return.
  bool Element(ddElement *e, uint32_t n) {
    uint16_t type = e->elementType;
    if (type == miOCExecuteStructure) return ExecuteChild(e, n);
    if (type == PickIdType) {
      state->pickId = p = miCommand::Of(ddElementForm(e)).U32(4);
      ddCountPathElement(renderer);
      Execute(renderer, e);
      return false;
    }
    if (type == 0 || type >= miOCTypeCount) return false;  // implementation-specific types too
    ddCountPathElement(renderer);
    if (!IsPrimitive(type)) {
      Execute(renderer, e);
      return false;
    }
    if (Mode() != ddTraversalMode::Execute || !Visible()) return false;
    Execute(renderer, e);
    return AfterPrimitive(n);
  }

  // The end of a structure at the search ceiling ends the search unfound.
  bool CeilingReached() {
    if (!search || d != search->ceiling || search->ceiling == 1) return false;
    search->scStatus = PEXNotFound;
    state->mode = ddTraversalMode::Stop;
    return true;
  }

  // The checks after each element; true when the walk must return.
  bool After(uint32_t n, uint32_t last) {
    if (search) {
      if (n >= last && CeilingReached()) return true;
      if (Mode() == ddTraversalMode::SkipToSearchStart &&
          StartPassed<ddElementRef>(search->startPath, state->searchCursor, d, n))
        state->mode = ddTraversalMode::Execute;
    }
    if (pick && Mode() == ddTraversalMode::SkipToPickStart &&
        StartPassed<ddPickPathEntry>(renderer->pickStartPath, state->pickCursor, d, n))
      state->mode = ddTraversalMode::Execute;
    return false;
  }
};

}  // namespace

int ddTraverseStructure(ddRenderer *renderer, ddStructureHandle *structure, uint32_t first, uint32_t last,
                        ddPickHandle *pick, ddSearchContext *search, ddTraversalState *state) {
  if (state->depth == UINT16_MAX) return ErrorSuccess;  // a caller's depth at the limit of its field
  ddStructure *s = structure->pStruct;
  if (last > s->numElements) last = s->numElements;
  if (first < 1) first = 1;
  Walk walk = {renderer, structure, pick, search, state, uint16_t(++state->depth), state->pickId, state->offsetBase};
  state->offsetBase = 0;
  // A start path whose last element lies before the range ends the skipping,
  // also when the range is empty: the walk goes on after this level.
  if (search && state->mode == ddTraversalMode::SkipToSearchStart &&
      StartPassed<ddElementRef>(search->startPath, state->searchCursor, walk.d, uint64_t(first) - 1))
    state->mode = ddTraversalMode::Execute;
  if (pick && state->mode == ddTraversalMode::SkipToPickStart &&
      StartPassed<ddPickPathEntry>(renderer->pickStartPath, state->pickCursor, walk.d, uint64_t(first) - 1))
    state->mode = ddTraversalMode::Execute;
  if (first > last) {
    // An empty structure at the ceiling is searched to its end at once.
    walk.CeilingReached();
    return ErrorSuccess;
  }
  ddElement *e = ddElementAt(s, first);
  for (uint32_t n = first; n <= last; n++, e = e->next) {
    if (walk.Element(e, n) || walk.After(n, last)) return ErrorSuccess;
  }
  return ErrorSuccess;
}

bool ddPickStartPathStep(ddRenderer *renderer, ddTraversalState *state, ddStructureHandle *structure,
                         uint16_t depth, uint32_t position) {
  const PEXTypedList *path = renderer->pickStartPath;
  const ddPickPathEntry *entry = Under<ddPickPathEntry>(state->pickCursor, path);
  if (!entry || entry->structure->sid != structure->sid || entry->offset != position) return false;
  if (path->count > depth)
    state->pickCursor = entry + 1;
  else
    state->mode = ddTraversalMode::Execute;
  return true;
}

bool ddSearchStartPathStep(ddSearchContext *search, ddTraversalState *state, ddStructureHandle *structure,
                           uint16_t depth, uint32_t position) {
  if (search->ceiling != 1 && depth >= search->ceiling) return false;
  const PEXTypedList *path = search->startPath;
  const ddElementRef *entry = Under<ddElementRef>(state->searchCursor, path);
  if (!entry || entry->structure->sid != structure->sid || entry->offset != position) return false;
  if (path->count > depth)
    state->searchCursor = entry + 1;
  else
    state->mode = ddTraversalMode::Execute;
  return true;
}

uint16_t ddTakePickHit(ddRenderer *renderer) {
  miDDContext *context = renderer->ddContext;
  uint16_t hit = context->pickHit;
  context->pickHit = 0;
  return hit;
}

uint16_t ddGetSearchStatus(ddRenderer *renderer) { return renderer->ddContext->searchStatus; }

int ddExecuteStructureRender(ddRenderer *renderer, ddStructureHandle *structure) {
  uint32_t count = structure->pStruct->numElements;
  if (count == 0) return ErrorSuccess;
  if (int error = ddBeginStructure(renderer, structure->sid)) return error;
  ddTraversalState state = {};
  ddTraverseStructure(renderer, structure, 1, count, nullptr, nullptr, &state);
  ddEndStructure(renderer);
  return state.error;
}
