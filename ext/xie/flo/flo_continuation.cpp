// Runs that spent their work budget go on from the work queue, one pass
// per run each round of the wait loop, while the wait stays short.  The
// clients whose requests started them are not read meanwhile, so that what
// they see is what an unbounded run would have shown them, only later;
// every other client is served between the passes.
#include "block_wakeup.h"
#include "client_connections.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "wait_loop.h"
#include "work_queue.h"

namespace {

void KeepWaitShort(void *, WaitTime **timeout, DescriptorMask *) {
  if (!XieListEmpty(Xie.continuingRuns)) LimitWaitTime(timeout, 0);
}
void NoWakeup(void *, int, DescriptorMask *) {}

void StopKeepingWaitShort() {
  if (!Xie.runBlockHandler || !XieListEmpty(Xie.continuingRuns)) return;
  RemoveBlockWakeupHandlers(KeepWaitShort, NoWakeup, nullptr);
  Xie.runBlockHandler = false;
}

uint32_t ListLength(const XieLink &list) {
  uint32_t n = 0;
  for (auto *run = XieListFirst<FloRunState>(list); run; run = XieListNext(list, run)) n++;
  return n;
}

// The work procedure: each run continuing when the round began gets one
// pass (a run that goes on moves to the back); done when none is left.
bool ContinueRuns(ClientRecord *, void *) {
  for (uint32_t n = ListLength(Xie.continuingRuns); n && !XieListEmpty(Xie.continuingRuns); n--) {
    auto *run = XieListFirst<FloRunState>(Xie.continuingRuns);
    Photoflo *flo = run->flo;
    XieListUnlink(*run);
    XieListAppend(Xie.continuingRuns, *run);
    if (!XieContinueRun(flo) && (!(flo->flags & PhotofloActive) || FloFailed(flo))) XieFinishFlo(flo);
  }
  if (!XieListEmpty(Xie.continuingRuns)) return false;
  Xie.runWorkQueued = false;
  StopKeepingWaitShort();
  return true;
}

bool Holds(const FloRunState *run, const ClientRecord *client) {
  for (uint32_t i = 0; i < run->heldCount; i++)
    if (run->heldClients[i] == client) return true;
  return false;
}

bool Hold(FloRunState *run, ClientRecord *client) {
  if (!client || client->gone || Holds(run, client)) return true;
  auto *grown = static_cast<ClientRecord **>(
      XieCountedRealloc(run->heldClients, (CheckedSize(run->heldCount) + 1) * sizeof(ClientRecord *)));
  if (!grown) return false;
  run->heldClients = grown;
  run->heldClients[run->heldCount++] = client;
  StopReadingClient(client);
  return true;
}

}  // namespace

int XieContinueRunLater(Photoflo *flo, ClientRecord *holding) {
  FloRunState *run = flo->runState;
  bool ok = Hold(run, holding);
  if (ok && !Xie.runWorkQueued) ok = Xie.runWorkQueued = AppendWork(ContinueRuns, nullptr, nullptr);
  if (ok && !Xie.runBlockHandler) ok = Xie.runBlockHandler = AddBlockWakeupHandlers(KeepWaitShort, NoWakeup, nullptr);
  if (!ok) {
    XieSetFloError(flo, 0, 0, FloErrorAlloc);
    return 0;
  }
  if (!XieLinked(*run)) XieListAppend(Xie.continuingRuns, *run);
  return 1;
}

void XieEndContinuation(Photoflo *flo) {
  FloRunState *run = flo->runState;
  if (!run) return;
  if (XieLinked(*run)) XieListUnlink(*run);
  for (uint32_t i = 0; i < run->heldCount; i++)
    if (ClientRecord *client = run->heldClients[i]; client && !client->gone) ResumeReadingClient(client);
  run->heldClients = XieCountedFree(run->heldClients);
  run->heldCount = 0;
  StopKeepingWaitShort();
}

bool XieRunIsContinuing(const Photoflo *flo) { return flo->runState && XieLinked(*flo->runState); }

void XieRunsForgetClient(ClientRecord *client) {
  for (auto *run = XieListFirst<FloRunState>(Xie.continuingRuns); run; run = XieListNext(Xie.continuingRuns, run))
    for (uint32_t i = 0; i < run->heldCount; i++)
      if (run->heldClients[i] == client) run->heldClients[i] = nullptr;
}
