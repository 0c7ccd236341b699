// Starting and ending photoflo runs: the steps every execution takes
// (validation, implementation choice and link after a change, start-up),
// the finish every run ends with, stopping a run from outside, the lookup
// of flos by photospace, and the forgetting of a client that goes.
#include "ext/xie/protocol/photoflo_runs.h"

#include "client.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"

namespace {

// Conclude procedures: every import first, then the other elements, in
// execution order; ok falls to 0 at the first conclude that fails.
void Conclude(Photoflo *flo) {
  int ok = !FloFailed(flo) && !(flo->flags & PhotofloAborted);
  for (int imports = 1; imports >= 0; imports--)
    for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) {
      bool isImport = (e->flags & ElementIsImport) != 0;
      if (isImport == bool(imports) && e->checkOps && e->checkOps->conclude)
        ok = e->checkOps->conclude(flo, e, ok) && ok;
    }
}

// What a client export collected and its client did not take goes with
// the run: a later run of the same flo starts with empty exports.
void DropClientExportData(Photoflo *flo) {
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) {
    if (!(e->flags & ElementIsClientExport)) continue;
    for (XieLink &strips : e->outStrips) XieFreeStripList(&strips);
    e->dataAvailable = 0;
  }
}

void SendDone(Photoflo *flo) {
  flo->event = XieEventRecord{};
  flo->event.type = XieEventPhotofloDone;
  flo->event.detail = FloFailed(flo)                   ? PhotofloOutcomeError
                      : (flo->flags & PhotofloAborted) ? PhotofloOutcomeAborted
                                                       : PhotofloOutcomeDone;
  XieSendPhotofloEvent(flo);
}

// The client leaves the flo's await list.
void LeaveAwaitList(Photoflo *flo, ClientRecord *client) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < flo->awaitCount; i++)
    if (flo->awaitClients[i] != client) flo->awaitClients[kept++] = flo->awaitClients[i];
  flo->awaitCount = kept;
}

void ForgetClient(Photoflo *flo, ClientRecord *client) {
  LeaveAwaitList(flo, client);
  if (flo->reqClient == client) flo->reqClient = nullptr;
  if (flo->runClient != client) return;
  flo->runClient = nullptr;
  if (flo->flags & PhotofloActive) XieAbortFlo(flo, nullptr, true);
}

}  // namespace

Photoflo *XieLookupImmediateFlo(uint32_t spaceId, uint32_t floId, Photospace **space) {
  *space = static_cast<Photospace *>(FindResourceByType(spaceId, Xie.photospaceType));
  if (!*space) return nullptr;
  for (auto *flo = XieListFirst<Photoflo>((*space)->flos); flo; flo = XieListNext((*space)->flos, flo))
    if (flo->floId == floId) return flo;
  return nullptr;
}

Photoflo *XieLookupFlo(uint32_t spaceId, uint32_t floId) {
  if (spaceId == 0) return static_cast<Photoflo *>(FindResourceByType(floId, Xie.photofloType));
  Photospace *space;
  return XieLookupImmediateFlo(spaceId, floId, &space);
}

int XieExecuteFlo(ClientRecord *client, Photoflo *flo) {
  flo->runClient = flo->reqClient = client;
  if (!FloFailed(flo)) XieValidateFloElements(flo);
  if (!FloFailed(flo) && (flo->flags & PhotofloChanged)) {
    // The old implementations go by their own vectors before new ones are
    // chosen: a new vector's destroy may not know an old record.
    if (flo->managerOps) flo->managerOps->destroy(flo);
    XieTechniques.chooseImplementations(flo);
    if (!FloFailed(flo)) flo->managerOps->link(flo);
  }
  if (!FloFailed(flo) && flo->managerOps->startup(flo)) return 0;
  return XieFinishFlo(flo);
}

int XieFinishFlo(Photoflo *flo) {
  if (flo->managerOps) flo->managerOps->shutdown(flo);
  Conclude(flo);
  DropClientExportData(flo);
  if (FloFailed(flo)) {
    XieSendFloError(flo->runClient, flo);
    if (flo->reqClient && flo->reqClient != flo->runClient) XieSendFloError(flo->reqClient, flo);
  }
  if (flo->flags & PhotofloNotify) SendDone(flo);
  if (flo->spaceId) XieFreeImmediateFlo(flo);
  return 0;
}

void XieFreeImmediateFlo(Photoflo *flo) {
  if (flo->managerOps) flo->managerOps->destroy(flo);
  if (flo->space) {
    flo->space->floCount--;
    XieListUnlink(*flo);
  }
  XieFreeFloElements(flo);
}

void XieAbortFlo(Photoflo *flo, ClientRecord *requester, bool quiet) {
  flo->reqClient = requester;
  flo->flags |= PhotofloAborted;
  if (quiet) flo->flags &= uint8_t(~PhotofloNotify);
  if (flo->managerOps) flo->managerOps->shutdown(flo);
  if (quiet) XieClearFloError(flo);
  XieFinishFlo(flo);
}

// Finishing a flo can free only that flo (an immediate one leaves its
// photospace's list), so each walk takes the next one first.
void XiePhotoflosForgetClient(ClientRecord *client) {
  XieRunsForgetClient(client);
  XieForEachResourceOfType(Xie.photofloType,
                           [client](void *value) { ForgetClient(static_cast<Photoflo *>(value), client); });
  XieForEachResourceOfType(Xie.photospaceType, [client](void *value) {
    auto *space = static_cast<Photospace *>(value);
    for (auto *flo = XieListFirst<Photoflo>(space->flos); flo;) {
      auto *next = XieListNext(space->flos, flo);
      ForgetClient(flo, client);
      flo = next;
    }
  });
}
