// The network requests: the structures of a network (all, or those reached
// only from inside it), the paths to a structure's ancestors and
// descendants, and ChangeStructureRefs, which moves every reference to one
// structure onto another.  The path queries are bounded in depth, in steps
// and by the reply buffer's cap (BadAlloc past any of them).
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

constexpr uint16_t Orphans = 1;
// Byte offsets in the reply where the two counts are stored once the body is complete.
constexpr uint64_t ReplyNumPathsAt = 20, ReplyNetworkCountAt = 16;

// Appends n bytes, growing the buffer by at least what it holds, so that a
// reply made of many small pieces is not copied over at every piece.
uint8_t *AppendGrowing(PEXReplyBuffer *reply, uint64_t n) {
  // With 1000 bytes used, 24 free and 100 wanted, the buffer grows by 1000, not 100. Where that
  // would pass the cap, the append is left to PEXReplyAppend alone, so a small piece is not
  // refused for the sake of the larger growth.
  uint64_t used = uint64_t(reply->writePosition - reply->data);
  if (reply->size - used < n && used + std::max(n, used) <= PEXMaxReplyBytes)
    if (PEXGrowReplyBuffer(reply, std::max(n, used)) != ErrorSuccess) return nullptr;
  return PEXReplyAppend(reply, n);
}

// The paths already written whose entries may repeat (those cut to the
// requested depth), by a hash of their bytes in the reply.
class WrittenPaths {
 public:
  ~WrittenPaths() { ServerFree(slots_); }
  // True when the path at `at` (bytes long) equals one added before;
  // otherwise it is added.  *failed on BadAlloc.
  bool Seen(const PEXReplyBuffer *reply, uint64_t at, uint64_t bytes, bool *failed) {
    // The table stays at most half full, so the probe below always meets an empty slot and ends:
    // the first path makes 64 slots, the 33rd makes 128. The capacity must stay a power of two for
    // the mask to work.
    if (2 * (used_ + 1) > capacity_ && !Grow(reply)) {
      *failed = true;
      return false;
    }
    uint64_t hash = Hash(reply->data + at, bytes);
    for (uint64_t i = hash & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
      Slot &slot = slots_[i];
      if (slot.bytes == 0) {
        slot = {hash, at, bytes};
        used_++;
        return false;
      }
      // The hash only narrows the search; the bytes decide, so different paths with equal hashes
      // are both kept.
      if (slot.hash == hash && slot.bytes == bytes && !std::memcmp(reply->data + slot.at, reply->data + at, bytes))
        return true;
    }
  }

 private:
  struct Slot {
    // The path is held as an offset into the reply, not a pointer, so it stays good if the buffer
    // moves as it grows. A bytes of 0 marks an empty slot.
    uint64_t hash, at, bytes;
  };
  static uint64_t Hash(const uint8_t *p, uint64_t n) {
    uint64_t h = 1469598103934665603ull;
    for (uint64_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  bool Grow(const PEXReplyBuffer *reply) {
    uint64_t capacity = capacity_ ? 2 * capacity_ : 64;
    auto *slots = static_cast<Slot *>(ServerAllocZeroed(long(capacity * sizeof(Slot))));
    if (!slots) return false;
    Slot *old = slots_;
    uint64_t oldCapacity = capacity_;
    // The new table must be in place before Seen is called, as Seen inserts into it. The old
    // entries fill at most a quarter of it, so Seen does not ask to grow again and failed stays
    // false.
    slots_ = slots, capacity_ = capacity, used_ = 0;
    bool failed = false;
    for (uint64_t i = 0; i < oldCapacity; i++)
      if (old[i].bytes) Seen(reply, old[i].at, old[i].bytes, &failed);
    ServerFree(old);
    return true;
  }
  Slot *slots_ = nullptr;
  uint64_t capacity_ = 0, used_ = 0;
};

// One ancestor or descendant query: the path being walked, the steps
// taken, and the paths written to the reply.
class PathQuery {
 public:
  // A failed allocation can only be recorded here; callers test error before walking, since path_
  // is null then.
  PathQuery(PEXReplyBuffer *reply, uint16_t order, uint32_t depth)
      : reply_(reply), bottomFirst_(order == uint16_t(ddPathOrder::BottomFirst)), depth_(depth) {
    path_ = PEXTypedListCreate(PEXListElementRefs);
    if (!path_) error = ErrorBadAlloc;
  }
  ~PathQuery() {
    PEXTypedListFree(path_);
    for (PEXTypedList *list : levels_) PEXTypedListFree(list);
  }

  // The walk of an ancestor query starts with the path {(S, 0)}.
  void Begin(ddStructureHandle *s) {
    if (!error) Push(s, 0);
  }
  void Ancestors(ddStructureHandle *x, uint32_t level);
  void Descendants(ddStructureHandle *x, uint32_t level);

  int error = ErrorSuccess;
  uint32_t numPaths = 0;

 private:
  // steps_ runs over the whole query, not one path, and so bounds the work on networks whose paths
  // multiply.
  bool Step(uint64_t n = 1) {
    steps_ += n;
    if (steps_ > ddMaxPathSteps) error = ErrorBadAlloc;
    return error == ErrorSuccess;
  }
  bool Push(ddStructureHandle *s, uint32_t offset) {
    ddElementRef ref = {s, offset};
    if (PEXTypedListAdd(&ref, 1, path_) != ErrorSuccess) error = ErrorBadAlloc;
    return error == ErrorSuccess;
  }
  void Pop() { path_->count--; }
  // Writes n entries of the path, from its end backwards when fromEnd; a
  // cut path that repeats an earlier one is left out when mayRepeat.
  void Emit(bool fromEnd, bool mayRepeat);
  // A structure's parents without repeats, in a list kept for the level.
  PEXTypedList *DistinctParents(const PEXTypedList *parents, uint32_t level);

  PEXReplyBuffer *reply_;
  PEXTypedList *path_;
  bool bottomFirst_;
  uint32_t depth_;
  uint64_t steps_ = 0;
  WrittenPaths written_;
  // One list for each recursion level, because a caller is still reading its own while deeper
  // calls fill theirs. Index 0 stays unused, as the walks start at level 1.
  PEXTypedList *levels_[ddMaxNetworkDepth + 1] = {};
};

void PathQuery::Emit(bool fromEnd, bool mayRepeat) {
  uint32_t length = path_->count;
  // A depth of 0, or one beyond the path's length, writes the whole path. Depth 2 on a path of 3
  // entries writes 4 + 8 * 2 = 20 bytes: the count, then a structure id and an offset for each
  // entry.
  uint32_t n = depth_ > 0 && depth_ <= length ? depth_ : length;
  if (numPaths == ddMaxPaths) {
    error = ErrorBadAlloc;
    return;
  }
  uint64_t at = uint64_t(reply_->writePosition - reply_->data);
  uint8_t *out = AppendGrowing(reply_, 4 + 8 * uint64_t(n));
  if (!out) {
    error = ErrorBadAlloc;
    return;
  }
  const ddElementRef *refs = PEXTypedListItems<ddElementRef>(path_);
  PEXStore32(out, n);
  for (uint32_t i = 0; i < n; i++) {
    const ddElementRef &ref = refs[fromEnd ? length - 1 - i : i];
    PEXStore32(out + 4 + 8 * uint64_t(i), ref.structure->sid);
    PEXStore32(out + 8 + 8 * uint64_t(i), ref.offset);
  }
  // Uncut paths differ from one another, so only cut ones are looked up. The path is compared
  // where it stands in the reply and taken back out if it repeats; Seen has not stored it then, so
  // no slot refers to the removed bytes.
  if (mayRepeat && n < length) {
    bool failed = false;
    bool repeat = written_.Seen(reply_, at, 4 + 8 * uint64_t(n), &failed);
    if (failed) {
      error = ErrorBadAlloc;
      return;
    }
    if (repeat) {
      reply_->writePosition -= 4 + 8 * uint64_t(n);
      reply_->dataLength -= uint32_t(4 + 8 * uint64_t(n));
      return;
    }
  }
  numPaths++;
}

// Extends the path upwards from x, its last entry. Bottom first, the walk can stop at the
// requested depth, as the entries to write are already there. Top first, it must go on to a root,
// since writing starts from that end, and different routes may then share the same cut part.
void PathQuery::Ancestors(ddStructureHandle *x, uint32_t level) {
  PEXTypedList *parents = x->pStruct->parents;
  if (!Step(1 + parents->count)) return;
  if (parents->count == 0 || (bottomFirst_ && depth_ > 0 && path_->count == depth_)) {
    Emit(!bottomFirst_, !bottomFirst_);
    return;
  }
  if (level >= ddMaxNetworkDepth) {
    error = ErrorBadAlloc;
    return;
  }
  // The distinct parents, first occurrences kept, visited last first.
  PEXTypedList *distinct = DistinctParents(parents, level);
  for (uint32_t i = distinct ? distinct->count : 0; i-- > 0 && !error;) {
    ddStructureHandle *parent = PEXTypedListItems<ddStructureHandle *>(distinct)[i];
    // Searching the parent for its calls can pass over all its elements, so they are charged as
    // steps first.
    if (!Step(parent->pStruct->numElements)) break;
    uint32_t p = 0;
    // Each call of x in this parent makes paths of its own: calls at elements 3 and 7 push
    // (parent, 3) and then (parent, 7). The next search starts just past the last find.
    while (!error && ddFindExecuteStructure(parent->pStruct, p + 1, x, &p)) {
      if (!Push(parent, p)) break;
      Ancestors(parent, level + 1);
      Pop();
    }
  }
}

PEXTypedList *PathQuery::DistinctParents(const PEXTypedList *parents, uint32_t level) {
  PEXTypedList *&list = levels_[level];
  if (!list && !(list = PEXTypedListCreate(PEXListStructures))) {
    error = ErrorBadAlloc;
    return nullptr;
  }
  list->count = 0;
  // A fresh mark sets this pass apart from earlier ones, and deeper levels may overwrite it, as
  // the result is already in the list. A parent listed twice would otherwise have all its calls
  // walked twice.
  uint64_t mark = ++ddStructureStore.walk;
  for (uint32_t i = 0; i < parents->count; i++) {
    ddStructureHandle *parent = PEXTypedListItems<ddStructureHandle *>(parents)[i];
    if (parent->pStruct->walkMark == mark) continue;
    parent->pStruct->walkMark = mark;
    if (PEXTypedListAdd(&parent, 1, list) != ErrorSuccess) {
      error = ErrorBadAlloc;
      return nullptr;
    }
  }
  return list;
}

// Walks down from x, pushing (x, p) for a call at element p and (x, 0) where the path ends: S
// calling a childless A at element 2 gives (S, 2), (A, 0). Top first, it stops at the requested
// depth. Bottom first, it goes on to a leaf; at depth 1, two calls of A both cut to (A, 0), which
// is written once.
void PathQuery::Descendants(ddStructureHandle *x, uint32_t level) {
  ddStructure *s = x->pStruct;
  if (!Step()) return;
  if (s->children->count == 0 || (!bottomFirst_ && depth_ > 0 && path_->count == depth_)) {
    if (!Push(x, 0)) return;
    Emit(bottomFirst_, bottomFirst_);
    Pop();
    return;
  }
  if (level >= ddMaxNetworkDepth) {
    error = ErrorBadAlloc;
    return;
  }
  // The element after zeroElement is number 1, and p advances past skipped elements too, so it
  // remains the position in the structure.
  uint32_t p = 1;
  for (ddElement *e = s->zeroElement->next; e != s->lastElement && !error; e = e->next, p++) {
    if (!Step() || e->elementType != miOCExecuteStructure) continue;
    if (!Push(x, p)) return;
    Descendants(ddExecutedStructure(e), level + 1);
    Pop();
  }
}

// A failed lookup's result goes back as it is, while later errors pass through FailRequest.
int Relatives(PEXClientContext *context, uint8_t *request, bool ancestors) {
  auto r = PEXRequestFields<PEXGetRelativesRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  if (r.pathOrder > uint16_t(ddPathOrder::BottomFirst)) return FailRequest(context->client, ErrorBadValue, r.pathOrder);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t numPaths = 0;
  int error = ancestors ? ddGetAncestors(handle, r.pathOrder, r.pathDepth, reply, &numPaths)
                        : ddGetDescendants(handle, r.pathOrder, r.pathDepth, reply, &numPaths);
  if (error) return FailRequest(context->client, error, 0);
  PEXStore32(reply->data + ReplyNumPathsAt, numPaths);
  return PEXSendReply(context);
}

// The old structure is unposted last, so that its priority can still be read for the new one. If
// the new one is already posted there, it keeps that posting.
void Repost(ddStructureHandle *from, ddStructureHandle *to, ddPhigsWks *workstation) {
  const ddWorkstationHooks &hooks = ddStructureStore.workstations;
  if (!PEXTypedListContains(&workstation, to->pStruct->wksPostedTo)) {
    if (hooks.post)
      hooks.post(workstation, to, hooks.priority ? hooks.priority(workstation, from) : 0.0f);
    else
      ddUpdateStructureRefs(to, workstation, ddRefWorkstation, false);
  }
  if (hooks.unpost)
    hooks.unpost(workstation, from);
  else
    ddUpdateStructureRefs(from, workstation, ddRefWorkstation, true);
}

}  // namespace

int ddGetStructuresInNetwork(ddStructureHandle *structure, uint16_t which, PEXReplyBuffer *reply, uint32_t *count) {
  // This walk settles the marks in walkValue; the second one gives the reply's order and leaves
  // them alone. Say S calls A and B, B calls C, and T outside calls B: with Orphans, B and C are
  // marked, and S and A are written. If S itself has a parent, its mark spreads to the whole
  // network and the count is 0.
  ddStructureHandle *order = ddWalkNetwork(structure, ddWalkDirection::Children, ddWalkOrder::Topological);
  if (!order) return ErrorBadAlloc;
  // walkValue 1: reached from outside the network (a parent outside it or
  // one reached so); the topological order settles each parent first.
  for (ddStructureHandle *x = order; x; x = x->pStruct->walkNext) {
    PEXTypedList *parents = x->pStruct->parents;
    bool outside = false;
    for (uint32_t i = 0; i < parents->count && !outside; i++) {
      ddStructureHandle *p = PEXTypedListItems<ddStructureHandle *>(parents)[i];
      outside = !ddWalkedLast(p) || p->pStruct->walkValue;
    }
    // Stored for each structure, whatever which is, because walkValue may hold a number from an
    // earlier walk.
    x->pStruct->walkValue = which == Orphans && outside;
  }
  *count = 0;
  for (ddStructureHandle *x = ddWalkNetwork(structure, ddWalkDirection::Children, ddWalkOrder::Preorder); x;
       x = x->pStruct->walkNext) {
    if (x->pStruct->walkValue) continue;
    uint8_t *at = AppendGrowing(reply, 4);
    if (!at) return ErrorBadAlloc;
    PEXStore32(at, x->sid);
    (*count)++;
  }
  return ErrorSuccess;
}

int ddGetAncestors(ddStructureHandle *structure, uint16_t pathOrder, uint32_t pathDepth, PEXReplyBuffer *reply,
                   uint32_t *numPaths) {
  PathQuery query(reply, pathOrder, pathDepth);
  query.Begin(structure);
  if (!query.error) query.Ancestors(structure, 1);
  *numPaths = query.numPaths;
  return query.error;
}

int ddGetDescendants(ddStructureHandle *structure, uint16_t pathOrder, uint32_t pathDepth, PEXReplyBuffer *reply,
                     uint32_t *numPaths) {
  // Begin is not called here: Descendants pushes the start itself, with the element number of each
  // call.
  PathQuery query(reply, pathOrder, pathDepth);
  if (!query.error) query.Descendants(structure, 1);
  *numPaths = query.numPaths;
  return query.error;
}

int ddChangeStructureRefs(ddStructureHandle *oldStructure, ddStructureHandle *newStructure) {
  // Without this return, a structure posted on a workstation would be found already posted there
  // and then be unposted from it.
  if (oldStructure == newStructure) return ErrorSuccess;
  ddStructure *o = oldStructure->pStruct;
  // Every new link is checked before any reference moves.
  for (uint32_t i = 0; i < o->parents->count; i++)
    if (int error = ddCheckNewLink(PEXTypedListItems<ddStructureHandle *>(o->parents)[i], newStructure)) return error;
  uint8_t command[8];
  PEXStore16(command, miOCExecuteStructure);
  PEXStore16(command + 2, 2);
  PEXStore32(command + 4, newStructure->sid);
  // The count is taken once and entry 0 read anew in each pass: the loop relies on every
  // replacement taking one entry out of the old structure's parents. A parent with several calls
  // is handled once for each entry.
  for (uint32_t times = o->parents->count; times > 0; times--) {
    ddStructureHandle *parent = PEXTypedListItems<ddStructureHandle *>(o->parents)[0];
    uint32_t p;
    if (!ddFindExecuteStructure(parent->pStruct, 0, oldStructure, &p)) return ErrorBadRequest;
    if (int error = ddReplaceExecuteStructureElement(parent, ddElementAt(parent->pStruct, p), command)) return error;
    ddStructureChanged(ddStructureEdited, parent);
  }
  // Repost takes workstations off the old structure's list, so the loop runs over a copy.
  PEXTypedList *posted = PEXTypedListCreate(PEXListWorkstations);
  if (!posted || PEXTypedListCopy(o->wksPostedTo, posted) != ErrorSuccess) {
    PEXTypedListFree(posted);
    return ErrorBadAlloc;
  }
  for (uint32_t i = 0; i < posted->count; i++)
    Repost(oldStructure, newStructure, PEXTypedListItems<ddPhigsWks *>(posted)[i]);
  PEXTypedListFree(posted);
  ddStructureChanged(ddStructureRefsChanged, newStructure);
  return ErrorSuccess;
}

int PEXHandleGetStructuresInNetwork(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXGetStructuresInNetworkRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t count = 0;
  if (int error = ddGetStructuresInNetwork(handle, r.which, reply, &count))
    return FailRequest(context->client, error, 0);
  PEXStore32(reply->data + ReplyNetworkCountAt, count);
  return PEXSendReply(context);
}

int PEXHandleGetAncestors(PEXClientContext *context, uint8_t *request) { return Relatives(context, request, true); }

int PEXHandleGetDescendants(PEXClientContext *context, uint8_t *request) { return Relatives(context, request, false); }

// The first id names the structure that loses its references, the second the one that gains them;
// nothing moves unless both are found.
int PEXHandleChangeStructureRefs(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXTwoIdRequest>(request);
  ddStructureHandle *oldStructure, *newStructure;
  if (int error = PEXLookupStructure(context, r.first, &oldStructure)) return error;
  if (int error = PEXLookupStructure(context, r.second, &newStructure)) return error;
  if (int error = ddChangeStructureRefs(oldStructure, newStructure)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}
