// The flo manager: the four operations through which the photoflo requests
// link a flo's implementations (after every change), start them (every
// execution), shut them down (once per run, from whichever path ends it
// first) and destroy them (when the flo goes or is changed).
#include "client_connections.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

template <typename Visit>
void ForEachLinked(Photoflo *flo, Visit visit) {
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) visit(e);
}

// The clients waiting in Await go on; one that has gone is skipped.
void ResumeAwaiting(Photoflo *flo) {
  for (uint32_t i = 0; i < flo->awaitCount; i++)
    if (ClientRecord *client = flo->awaitClients[i]; client && !client->gone) ResumeReadingClient(client);
  flo->awaitClients = XieCountedFree(flo->awaitClients);
  flo->awaitCount = 0;
}

}  // namespace

const FloManagerOps XieFloManager = {
    .link = XieFloLink,
    .startup = XieFloStartup,
    .shutdown = XieFloShutdown,
    .destroy = XieFloDestroy,
};

void XieInstallFloManager(Photoflo *flo) { flo->managerOps = &XieFloManager; }

// Implementations chosen anew are always linked on a flo without element
// records: the execution destroys the old ones, by their own vectors,
// before the choice.
int XieFloLink(Photoflo *flo) {
  if (!flo->runState) {
    flo->runState = XieAllocZeroed<FloRunState>();
    if (!flo->runState) {
      XieSetFloError(flo, 0, 0, FloErrorAlloc);
      return 0;
    }
    flo->runState->flo = flo;
    flo->runState->shutDown = 1;  // no run to shut down yet
  }
  int ok = 1;
  ForEachLinked(flo, [&](FloElement *e) {
    if (ok && !e->runPrivate) ok = e->ops.create(flo, e);
  });
  return ok;
}

int XieFloStartup(Photoflo *flo) {
  FloRunState *run = flo->runState;
  XieInstallScheduler(flo);
  XieInstallStripManager(flo);
  run->importsAwaiting = run->exportsPending = 0;
  run->shutDown = 0;
  bool ok = true;
  ForEachLinked(flo, [&](FloElement *e) {
    if (!ok) return;
    ElementPrivate *ep = e->runPrivate;
    ep->activeInputs = 0;
    ep->scheduled = 0;
    ok = e->ops.initialize(flo, e) != 0;
    if (ok) e->flags &= uint8_t(~ElementChanged);
  });
  flo->flags |= PhotofloActive;
  flo->flags &= uint8_t(~(PhotofloAborted | PhotofloChanged));
  if (FloFailed(flo)) {
    XieFloShutdown(flo);
    return 0;
  }
  return flo->schedulerOps->run(flo, nullptr);
}

int XieFloShutdown(Photoflo *flo) {
  FloRunState *run = flo->runState;
  if (!run || run->shutDown) return 1;
  run->shutDown = 1;
  XieEndContinuation(flo);
  while (auto *ep = XieListFirst<ElementPrivate>(run->readyList)) {
    XieListUnlink(*ep);
    ep->scheduled = 0;
  }
  ForEachLinked(flo, [&](FloElement *e) {
    if (e->runPrivate && e->ops.reset) e->ops.reset(flo, e);
  });
  XieEmptyStripCache(flo);
  ResumeAwaiting(flo);
  flo->flags &= uint8_t(~PhotofloActive);
  return 1;
}

int XieFloDestroy(Photoflo *flo) {
  if (FloRunState *run = flo->runState) {
    XieEndContinuation(flo);
    for (uint32_t tag = 1; tag <= flo->elementCount; tag++) {
      FloElement *e = flo->elements[tag];
      if (!e || !e->runPrivate) continue;
      if (e->ops.destroy)
        e->ops.destroy(flo, e);
      else
        XieDestroyElement(flo, e);
    }
    XieEmptyStripCache(flo);
    flo->runState = XieCountedFree(run);
  }
  flo->managerOps = nullptr;
  flo->schedulerOps = nullptr;
  flo->stripOps = nullptr;
  flo->clientDataOps = nullptr;
  return 1;
}
