// Pick measures: made from a workstation's pick device (whose values they
// copy, references and all), read back, updated by a pick through the
// workstation's renderer over its posted structures, and freed; each one
// counts in its workstation's refCount, so a freed workstation lives until
// its last measure goes.
#include <initializer_list>
#include <utility>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/renderer_picking.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

void ReadAperture(ddPickMeasure *m, const uint8_t *record) {
  if (m->devType == PEXPickDCHitBox) {
    m->aperture.dcHitBox = {int16_t(PEXLoad16(record)), int16_t(PEXLoad16(record + 2)), PEXLoadFloat(record + 4)};
    return;
  }
  for (int i = 0; i < 3; i++) {
    m->aperture.npcHitVolume.min[i] = PEXLoadFloat(record + 4 * i);
    m->aperture.npcHitVolume.max[i] = PEXLoadFloat(record + 12 + 4 * i);
  }
}

// The posted structures in ascending priority, each walked whole between
// a BeginStructure and an EndStructure; BadAlloc when a hit could not be
// recorded.
int PickPostings(ddPhigsWks *wks, ddPickHandle *measure) {
  ddRenderer *renderer = wks->renderer;
  int error = ErrorSuccess;
  for (ddPosting *p = wks->postings.next; p; p = p->next) {
    uint32_t count = p->structure->pStruct->numElements;
    if (count == 0) continue;
    if (ddBeginStructure(renderer, p->structure->sid)) return ErrorBadAlloc;
    ddTraversalState state = {};
    ddTraverseStructure(renderer, p->structure, 1, count, measure, nullptr, &state);
    ddEndStructure(renderer);
    if (state.error) error = state.error;
  }
  return error;
}

}  // namespace

int ddCreatePickMeasure(ddPhigsWksHandle *handle, uint16_t type, ddPickHandle *measure) {
  const ddPickDevice &device = handle->wks->pickDevices[type - 1];
  ddPickMeasure *m = ddCreatePickState();
  if (!m) return ErrorBadAlloc;
  if (PEXTypedListCopy(device.pdPath, m->path)) {
    ddFreePickState(m);
    return ErrorBadAlloc;
  }
  ddHoldPickPath(m->path, false);
  m->wks = handle;
  m->devType = int16_t(type);
  m->status = device.pdStatus;
  m->pathOrder = device.pdPathOrder;
  m->flag = device.pdFlag;
  for (auto [slot, set] : {std::pair{&m->incl, device.pdIncl}, std::pair{&m->excl, device.pdExcl}}) {
    if (set) ddUpdateNameSetRefs(set, m, PEXRefPickCounted, false);
    *slot = set;
  }
  ddUpdateWksRefs(handle, m, 0, false);
  measure->state = m;
  return ErrorSuccess;
}

void ddFreePickMeasure(ddPickHandle *measure) {
  ddPickMeasure *m = measure->state;
  if (m) {
    ddUpdateWksRefs(static_cast<ddPhigsWksHandle *>(m->wks), m, 0, true);
    ddFreePickState(m);  // the path and the name sets, with their references
  }
  ServerFree(measure);
}

int ddDeletePickMeasureResource(void *measure, ResourceId) {
  ddFreePickMeasure(static_cast<ddPickHandle *>(measure));
  return 0;
}

int ddGetPickMeasure(const ddPickHandle *measure, uint32_t mask, PEXReplyBuffer *reply) {
  const ddPickMeasure *m = measure->state;
  ddWireWriter out(reply);
  if (mask & PEXPMStatus) out.Card16Word(m->status);
  if (mask & PEXPMPath) {
    out.Card32(m->path->count);
    for (uint32_t i = 0; i < m->path->count; i++) {
      const ddPickPathEntry &entry = PEXTypedListItems<ddPickPathEntry>(m->path)[i];
      out.Card32(entry.structure->sid);
      out.Card32(entry.offset);
      out.Card32(entry.pickId);
    }
  }
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}

// The walk replaces the measure's path at each hit: it starts from an empty
// one, and the old path (with its references) comes back unless something
// was picked.
int ddUpdatePickMeasure(ddPickHandle *measure, uint32_t, const uint8_t *record) {
  ddPickMeasure *m = measure->state;
  ddPhigsWks *wks = static_cast<ddPhigsWksHandle *>(m->wks)->wks;
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (!wks->postings.next) return ErrorSuccess;
  PEXTypedList *old = m->path;
  uint16_t oldStatus = m->status;
  if (!(m->path = PEXTypedListCreate(PEXListPickPath))) {
    m->path = old;
    return ErrorBadAlloc;
  }
  ReadAperture(m, record);
  m->status = 0;
  int error = ddBeginPick(wks->renderer, measure);
  if (!error) {
    error = PickPostings(wks, measure);
    ddEndPick(wks->renderer);
  }
  if (error || m->status != 1) {
    ddFreePickPath(m->path);
    m->path = old;
    if (error) m->status = oldStatus;
    return error;
  }
  ddFreePickPath(old);
  return ErrorSuccess;
}
