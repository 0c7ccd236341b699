// A workstation's views: the priority order over defined view indices, the
// requested and current view tables with their deferral rules, and the
// mapping of points between device and world coordinates through the
// current views and the workstation renderer's NPC-to-device transform.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/transforms.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Keeps a workstation's views in two forms: tables of view entries, and a linked list ranking the
// defined indices. ddSetViewRep writes the requested table first, then either updates the
// renderer's table, defines the index and reports the change, or queues the index for
// ddApplyPendingViews to copy later. ddInitDefinedViews must run before the other list functions.
// The mapping functions read views from the renderer's table alone, so a queued view does not
// affect them until it is applied.
constexpr uint32_t ViewEntryBytes = 156;

ddViewNode *Spare(ddDefinedViews *views) {
  ddViewNode *node = views->freeNodes;
  if (node) views->freeNodes = node->next;
  return node;
}

// Needs no null tests because the sentinels close both ends: at may be the head or an inner node,
// but not the tail, whose next is null.
void LinkAfter(ddViewNode *at, ddViewNode *node) {
  node->prev = at;
  node->next = at->next;
  at->next->prev = node;
  at->next = node;
}

void Unlink(ddViewNode *node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

// The defined test matters: an undefined range 6-65534 also has first 6, yet view 6 does not
// exist.
ddViewNode *FindDefined(ddDefinedViews *views, uint16_t index) {
  for (ddViewNode *n = views->head->next; n != views->tail; n = n->next)
    if (n->defined && n->first == index) return n;
  return nullptr;
}

// Limits hold the three minima, then the three maxima, and both bounds count as inside; a NaN
// coordinate fails its comparisons and is outside.
bool Inside(const float limits[6], float x, float y, float z) {
  return x >= limits[0] && y >= limits[1] && z >= limits[2] && x <= limits[3] && y <= limits[4] && z <= limits[5];
}

const miViewEntry *CurrentView(ddPhigsWks *wks, uint16_t index, int *error) {
  uint16_t status = 0;
  void *entry = nullptr;
  *error = ddLutEntryForRender(PEXViewLUT, wks->renderer->lut[PEXViewLUT], index, &status, &entry);
  if (!*error && !status) *error = ErrorBadValue;
  return *error ? nullptr : static_cast<const miViewEntry *>(entry);
}

// NPC to device for the workstation's drawable.
int NpcToDc(ddPhigsWks *wks, ddMatrix M) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  return miComputeNpcToDcTransform(wks->renderer, drawable, M, nullptr);
}

ddPoint4 Apply(const ddMatrix m, float x, float y, float z) {
  ddPoint4 out;
  PEXTransformPoint4({x, y, z, 1.0f}, m, &out);
  if (out.w != 0.0f && out.w != 1.0f) out = {out.x / out.w, out.y / out.w, out.z / out.w, 1.0f};
  return out;
}

struct DcPoint {
  float x, y, z;
};
DcPoint ReadDc(const uint8_t *p) {
  return {float(int16_t(PEXLoad16(p))), float(int16_t(PEXLoad16(p + 2))), PEXLoadFloat(p + 4)};
}

// Copies the requested entry of the index into the current table and
// defines it there.
int CopyRequested(ddPhigsWks *wks, uint16_t index, PEXReplyBuffer *scratch) {
  // Rewinds for each view, since the entry is read back from the start of the buffer; otherwise
  // the second view would be stored with the first one's entry.
  scratch->writePosition = scratch->data;
  uint16_t status = 0;
  if (int error = ddGetTableEntry(wks->reqViewTable, index, PEXSetValue, &status, scratch)) return error;
  if (int error = ddSetTableEntries(wks->renderer->lut[PEXViewLUT], index, 1, scratch->data, ViewEntryBytes))
    return error;
  return ddDefineViewIndex(&wks->definedViews, index);
}

}  // namespace

// The links point into this same record, so a byte copy of it would still refer to the old nodes.
// The one starting range ends at 65534, so defining 65535 gives BadValue.
void ddInitDefinedViews(ddDefinedViews *views) {
  ddViewNode *n = views->nodes;
  views->count = 0;
  views->head = &n[0];
  views->tail = &n[1];
  n[0] = {0, 0, 0, nullptr, &n[2]};
  n[2] = {0, 0, 65534, &n[0], &n[1]};
  n[1] = {0, 0, 0, &n[2], nullptr};
  views->freeNodes = &n[3];
  for (int i = 3; i < ddViewNodeCount; i++) n[i] = {0, 0, 0, nullptr, i + 1 < ddViewNodeCount ? &n[i + 1] : nullptr};
}

// Carves the index out of the undefined range that holds it. From a fresh list, defining 5 gives
// 0-4, 5, 6-65534; defining 0 next puts it before a range cut to 1-4. The search covers the whole
// list because ddSetViewPriority can break numeric order.
int ddDefineViewIndex(ddDefinedViews *views, uint16_t b) {
  for (ddViewNode *n = views->head->next; n != views->tail; n = n->next) {
    // A range shrunk to one index is defined in place; the code below would leave an empty range
    // with first above last.
    if (n->first == b && n->last == b) {
      if (!n->defined) {
        n->defined = 1;
        views->count++;
      }
      return ErrorSuccess;
    }
    if (n->defined || b < n->first || b > n->last) continue;
    bool split = b != n->first && b != n->last;
    // A split takes two nodes, an end of the range one. Both are checked before either is taken,
    // so a failure leaves the list as it was.
    if (!views->freeNodes || (split && !views->freeNodes->next)) return ErrorBadValue;
    ddViewNode *node = Spare(views);
    *node = {1, b, b, nullptr, nullptr};
    views->count++;
    if (b == n->first) {
      LinkAfter(n->prev, node);
      n->first++;
    } else if (b == n->last) {
      LinkAfter(n, node);
      n->last--;
    } else {
      ddViewNode *rest = Spare(views);
      *rest = {0, uint16_t(b + 1), n->last, nullptr, nullptr};
      n->last = uint16_t(b - 1);
      LinkAfter(n, node);
      LinkAfter(node, rest);
    }
    return ErrorSuccess;
  }
  return ErrorBadValue;
}

uint32_t ddListDefinedViews(const ddDefinedViews *views, uint32_t *out, uint32_t room) {
  uint32_t n = 0;
  for (const ddViewNode *v = views->head->next; v != views->tail && n < room; v = v->next)
    if (v->defined) out[n++] = v->first;
  return n;
}

int ddSetViewRep(ddPhigsWks *wks, uint16_t index, const uint8_t *entry) {
  if (int error = ddSetTableEntries(wks->reqViewTable, index, 1, entry, ViewEntryBytes)) return error;
  if (wks->dynamics[PEXWksViewRep] && wks->displayUpdate != PEXVisualizeEach) {
    // An index is queued once however often it is set: the copy is made from the requested table
    // at update time, so the last value set is the one used.
    bool known = false;
    for (int i = 0; i < wks->pendingCount; i++) known = known || wks->pendingViews[i] == index;
    if (!known && wks->pendingCount < PEXViewTableSize) wks->pendingViews[wks->pendingCount++] = index;
    wks->viewUpdate = 1;
    wks->visualState = 1;
    return ErrorSuccess;
  }
  if (int error = ddSetTableEntries(wks->renderer->lut[PEXViewLUT], index, 1, entry, ViewEntryBytes)) return error;
  if (int error = ddDefineViewIndex(&wks->definedViews, index)) return error;
  wks->viewUpdate = 0;
  ddWksChanged(wks, PEXWksTransform);
  return ErrorSuccess;
}

// A failed copy leaves the queue and flag as they were, so the next call starts again from the
// first view; defining an already defined index changes nothing.
int ddApplyPendingViews(ddPhigsWks *wks) {
  if (!wks->viewUpdate) return ErrorSuccess;
  PEXReplyBuffer *scratch = PEXAllocReplyBuffer();
  if (!scratch) return ErrorBadAlloc;
  int error = ErrorSuccess;
  for (int i = 0; !error && i < wks->pendingCount; i++) error = CopyRequested(wks, wks->pendingViews[i], scratch);
  PEXFreeReplyBuffer(scratch);
  if (error) return error;
  wks->pendingCount = 0;
  wks->viewUpdate = 0;
  return ErrorSuccess;
}

int ddGetViewRep(ddPhigsWks *wks, uint16_t index, PEXReplyBuffer *reply) {
  PEXStore16(reply->data + 8, wks->viewUpdate);
  for (ddLutHandle *table : {wks->reqViewTable, wks->renderer->lut[PEXViewLUT]}) {
    uint8_t *at = PEXReplyAppend(reply, 4);
    if (!at) return ErrorBadAlloc;
    PEXStore16(at, index);
    uint16_t status = 0;
    if (int error = ddGetTableEntry(table, index, PEXSetValue, &status, reply)) return error;
  }
  return ErrorSuccess;
}

int ddSetViewPriority(ddPhigsWks *wks, uint16_t index1, uint16_t index2, uint16_t priority) {
  if (priority > 1) return ErrorBadValue;
  ddViewNode *a = FindDefined(&wks->definedViews, index1);
  ddViewNode *b = FindDefined(&wks->definedViews, index2);
  if (!a || !b) return ErrorBadValue;
  // Needed for the links: unlinking a node and linking it after itself would cut it out of the
  // list.
  if (a == b) return ErrorSuccess;
  if (priority == 1 && b->next == a) return ErrorSuccess;
  Unlink(a);
  // b->prev is read after a has been unlinked, so this also holds when a stood just before b.
  // Priority 1 puts a right below b, 0 right above it.
  LinkAfter(priority == 1 ? b : b->prev, a);
  return ErrorSuccess;
}

int ddMapDCtoWC(ddPhigsWks *wks, uint32_t count, const uint8_t *points, uint16_t *viewIndex, uint32_t *returned,
                uint8_t *out) {
  ddMatrix dcToNpc;
  if (int error = NpcToDc(wks, dcToNpc)) return error;
  PEXMatrixInvert(dcToNpc);
  uint16_t best = 0;
  uint32_t bestCount = 0;
  const ddDefinedViews &views = wks->definedViews;
  // Runs from lowest to highest priority, and >= lets a later view replace an equal one: with 2, 3
  // and 3 points inside, the last visited wins. If no view holds a point, the highest-priority
  // defined view is chosen.
  for (ddViewNode *v = views.tail->prev; v != views.head; v = v->prev) {
    if (!v->defined) continue;
    int error;
    const miViewEntry *view = CurrentView(wks, v->first, &error);
    if (!view) return error;
    uint32_t inside = 0;
    for (uint32_t i = 0; i < count; i++) {
      DcPoint p = ReadDc(points + 8 * uint64_t(i));
      ddPoint4 npc = Apply(dcToNpc, p.x, p.y, p.z);
      inside += Inside(view->clipLimits, npc.x, npc.y, npc.z);
    }
    if (inside >= bestCount) best = v->first, bestCount = inside;
  }
  int error;
  const miViewEntry *view = CurrentView(wks, best, &error);
  *viewIndex = best;
  *returned = 0;
  if (!view) return ErrorSuccess;  // no view defined: nothing maps
  ddMatrix npcToWc;
  PEXMatrixMultiply(npcToWc, view->orientation, view->mapping);
  PEXMatrixInvert(npcToWc);
  for (uint32_t i = 0; i < count; i++) {
    DcPoint p = ReadDc(points + 8 * uint64_t(i));
    ddPoint4 npc = Apply(dcToNpc, p.x, p.y, p.z);
    if (!Inside(view->clipLimits, npc.x, npc.y, npc.z)) continue;
    ddPoint4 wc = Apply(npcToWc, npc.x, npc.y, npc.z);
    // Points that pass are packed together, so *returned may be below count and places no longer
    // match the input. out needs room for 12 bytes per input point.
    uint8_t *at = out + 12 * uint64_t((*returned)++);
    PEXStoreFloat(at, wc.x);
    PEXStoreFloat(at + 4, wc.y);
    PEXStoreFloat(at + 8, wc.z);
  }
  return ErrorSuccess;
}

int ddMapWCtoDC(ddPhigsWks *wks, uint32_t count, const uint8_t *points, uint16_t viewIndex, uint32_t *returned,
                uint8_t *out) {
  ddMatrix npcToDc;
  if (int error = NpcToDc(wks, npcToDc)) return error;
  int error;
  const miViewEntry *view = CurrentView(wks, viewIndex, &error);
  if (!view) return error;
  ddMatrix wcToNpc;
  PEXMatrixMultiply(wcToNpc, view->orientation, view->mapping);
  *returned = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *p = points + 12 * uint64_t(i);
    ddPoint4 npc = Apply(wcToNpc, PEXLoadFloat(p), PEXLoadFloat(p + 4), PEXLoadFloat(p + 8));
    if (!Inside(view->clipLimits, npc.x, npc.y, npc.z)) continue;
    ddPoint4 dc = Apply(npcToDc, npc.x, npc.y, npc.z);
    // Truncated toward zero; a point whose device position does not fit
    // the 16-bit reply fields is left out.
    if (!(std::fabs(dc.x) < 32768.0f) || !(std::fabs(dc.y) < 32768.0f)) continue;
    uint8_t *at = out + 8 * uint64_t((*returned)++);
    // The range test above also drops NaN, whose comparison is false, so these conversions stay
    // within int16_t.
    PEXStore16(at, uint16_t(int16_t(dc.x)));
    PEXStore16(at + 2, uint16_t(int16_t(dc.y)));
    PEXStoreFloat(at + 4, dc.z);
  }
  return ErrorSuccess;
}
