// The photoflo scheduler: activates the elements of the ready list (the one
// that most recently became ready first, so data is pushed down the graph
// before more is read), puts back elements that still have output to make
// when nothing else is ready, and tells whether the flo waits for the
// client or is finished.  A pass spends at most the extension's work budget
// (activations plus strips moved, wide strips by their pixels); a run with
// work left goes on from the work queue and answers as a waiting flo
// meanwhile.
#include <algorithm>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

// Activations in a row without a strip moving before a run is declared
// stuck.
constexpr uint32_t StallLimit = 10000;

enum class PassEnd { Stopped, OutOfBudget };

int ActiveFlag(const Photoflo *flo) { return (flo->flags & PhotofloActive) != 0; }

int Fail(Photoflo *flo) {
  flo->flags &= uint8_t(~PhotofloActive);
  return 0;
}

void PutFirst(FloRunState *run, ElementPrivate *ep, uint8_t scheduled) {
  if (XieLinked(*ep)) XieListUnlink(*ep);
  ep->scheduled = scheduled;
  XieListPrepend(run->readyList, *ep);
}

// Elements that expect no more input but still have output to make, in
// execution order, each put at the front.
void PutBackIdle(Photoflo *flo) {
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) {
    ElementPrivate *ep = e->runPrivate;
    if (ep && ep->openOutputs && !ep->activeInputs) PutFirst(flo->runState, ep, 0);
  }
}

// Activates the first element of the list; false when the run failed.
bool ActivateFirst(Photoflo *flo) {
  FloRunState *run = flo->runState;
  auto *ep = XieListFirst<ElementPrivate>(run->readyList);
  FloElement *element = ep->element;
  int more = element->ops.activate(flo, element, ep);
  uint8_t ready = more ? XieElementIsReady(flo, ep) : 0;
  if (ready) {
    ep->scheduled = ready;
  } else {
    if (XieLinked(*ep)) XieListUnlink(*ep);
    ep->scheduled = 0;
    if (FloFailed(flo)) return false;
  }
  if (run->progress != run->stallProgress) {
    run->stallProgress = run->progress;
    run->stallCountdown = StallLimit;
  } else if (--run->stallCountdown == 0) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return false;
  }
  return true;
}

// One pass: result in *active (the flo's active flag, 0 when it failed or
// finished).
PassEnd RunPass(Photoflo *flo, int *active) {
  FloRunState *run = flo->runState;
  uint32_t work = 0, budget = Xie.runBudget ? Xie.runBudget : 1;
  for (;;) {
    while (!XieListEmpty(run->readyList)) {
      if (work >= budget) {
        *active = ActiveFlag(flo);
        return PassEnd::OutOfBudget;
      }
      uint32_t before = run->progress;
      if (!ActivateFirst(flo)) {
        *active = Fail(flo);
        return PassEnd::Stopped;
      }
      work += 1 + (run->progress - before) + run->chargedWork;
      run->chargedWork = 0;
    }
    PutBackIdle(flo);
    if (run->importsAwaiting || (XieListEmpty(run->readyList) && run->exportsPending)) {
      *active = ActiveFlag(flo);
      return PassEnd::Stopped;
    }
    if (XieListEmpty(run->readyList)) {
      flo->managerOps->shutdown(flo);
      *active = ActiveFlag(flo);
      return PassEnd::Stopped;
    }
  }
}

}  // namespace

const FloSchedulerOps XieScheduler = {.run = XieSchedulerRun, .isReady = XieElementIsReady};

void XieInstallScheduler(Photoflo *flo) {
  flo->schedulerOps = &XieScheduler;
  FloRunState *run = flo->runState;
  while (auto *ep = XieListFirst<ElementPrivate>(run->readyList)) {
    XieListUnlink(*ep);
    ep->scheduled = 0;
  }
  XieListInit(run->readyList);
}

int XieSchedulerRun(Photoflo *flo, ElementPrivate *ep) {
  FloRunState *run = flo->runState;
  if (!run) return 0;
  run->stallCountdown = StallLimit;
  run->stallProgress = run->progress;
  if (ep) PutFirst(run, ep, ep->element->inputCount ? ep->inputs[0].ready : 0);
  int active = 0;
  if (RunPass(flo, &active) == PassEnd::OutOfBudget) return XieContinueRunLater(flo, flo->reqClient) ? 1 : Fail(flo);
  if (XieRunIsContinuing(flo)) XieEndContinuation(flo);
  return active;
}

bool XieContinueRun(Photoflo *flo) {
  int active = 0;
  if (RunPass(flo, &active) == PassEnd::OutOfBudget) return true;
  XieEndContinuation(flo);
  return false;
}

void XieChargeWork(Photoflo *flo, uint64_t units) {
  FloRunState *run = flo->runState;
  if (run) run->chargedWork = uint32_t(std::min<uint64_t>(uint64_t(run->chargedWork) + units, UINT32_MAX / 2));
}

uint8_t XieElementIsReady(Photoflo *flo, ElementPrivate *ep) {
  if (FloFailed(flo)) return 0;
  FloElement *element = ep->element;
  bool all = ep->inputsAll, bands = ep->bandsAll;
  uint8_t result = all ? 0xFF : 0, running = 0;
  for (uint16_t i = 0; i < element->inputCount; i++) {
    const ElementInputState &input = ep->inputs[i];
    uint8_t pending = input.pending & input.enabled, ready = input.ready & input.enabled;
    if (bands && ready != pending) return 0;
    if (!all) {
      result |= ready;
    } else if (bands) {
      result &= ready;
      if (!result) return 0;
    } else {
      if (pending) {
        if (!ready) return 0;
        running = ready;
      }
      result &= running;
    }
  }
  return result;
}
