// A photoflo run through the real flo manager and scheduler: an import that
// makes 128 strips of 8192 bytes and an export that takes them.  One
// scheduler pass of the default work budget is the longest another client
// waits for a running flo; the whole run, bounded and unbounded, shows what
// the passes cost.  Each is printed beside the memset of the same bytes.
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "floors.h"

namespace {

constexpr uint32_t LineBytes = 8192, Lines = 128;

int ValidateBench(Photoflo *, FloElement *e) {
  e->bandCount = 1;
  BandFormat &out = e->outFormats[0];
  if (e->flags & ElementIsImport) {
    out = {BandClassByte, 0, 0, 8, LineBytes, Lines, 256, 8, LineBytes * 8};
  } else {
    e->inputs[0].bandCount = 1;
    e->inputs[0].formats[0] = out = e->inputs[0].srcElement->outFormats[0];
  }
  return 1;
}
const ElementCheckOps BenchChecks = {ValidateBench, nullptr};

// Type 4 makes the lines, type 33 reads input 0 from phototag 1.
FloElement *DefineBench(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  bool import = XieProtocolElementType(element) == ElementImportDrawable;
  FloElement *e = XieDefineElement(flo, tag, element,
                                   {.words = 1,
                                    .exact = false,
                                    .inputCount = 1,
                                    .paramSize = 0,
                                    .flags = uint8_t(import ? ElementIsImport : ElementIsExport),
                                    .layout = nullptr,
                                    .checkOps = &BenchChecks,
                                    .required = {}});
  if (e && !import) e->inputs[0].srcTag = 1;
  return e;
}

int Create(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 0, false, false); }
int InitMaker(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
int InitTaker(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}

int Make(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &out = ep->outputs[0];
  while (out.current < Lines) {
    uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
    if (!line) return 0;
    std::memset(line, int(out.current), LineBytes);
    out.current++;
  }
  XieForwardDestStrips(flo, ep, &out);
  return 0;
}

int Take(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
  if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[0]);
  return 0;
}

const ElementOps MakerOps = {Create, InitMaker, Make, XieResetElement, XieDestroyElement};
const ElementOps TakerOps = {Create, InitTaker, Take, XieResetElement, XieDestroyElement};

// The flo, built with the bench's definitions and implementations.
struct BenchRun {
  ElementDefineProc defines[XieLastElementType + 1];
  ElementSelector selectors[XieLastElementType + 1];
  Photoflo *flo = nullptr;
  uint8_t list[8] = {ElementImportDrawable, 0, 1, 0, ElementExportDrawable, 0, 1, 0};

  explicit BenchRun(uint32_t budget) {
    for (int type = 0; type <= XieLastElementType; type++) {
      defines[type] = DefineBench;
      selectors[type] = XieStandardElementSelectors[type];
    }
    selectors[ElementImportDrawable].vectors.vector[0] = &MakerOps;
    selectors[ElementExportDrawable].vectors.vector[0] = &TakerOps;
    XieElementDefines = defines;
    XieElementSelectors = selectors;
    Xie.runBudget = budget;
    flo = XieBuildFlo(nullptr, 2, list, sizeof list);
  }
  ~BenchRun() {
    XieDeletePhotoflo(flo, 0);
    XieElementDefines = XieStandardElementDefines;
    XieElementSelectors = XieStandardElementSelectors;
    Xie.runBudget = XieDefaultRunBudget;
  }
  // Starts a run: its first pass.
  void Start() { XieExecuteFlo(nullptr, flo); }
  // The next pass; false when the run is over (and finished).
  bool Pass() {
    if (!XieRunIsContinuing(flo)) return false;
    if (XieContinueRun(flo)) return true;
    XieFinishFlo(flo);
    return false;
  }
};

void BM_XieRunPass(benchmark::State &state) {
  BenchRun run(XieDefaultRunBudget);
  uint64_t strips = 0;
  run.Start();
  for (auto _ : state) {
    uint32_t before = run.flo->runState->progress;
    if (!run.Pass()) {
      state.PauseTiming();
      run.Start();
      state.ResumeTiming();
      continue;
    }
    strips += run.flo->runState->progress - before;
  }
  while (run.Pass()) {
  }
  floors::SetFloor(state, "memset/250000");
  state.SetBytesProcessed(int64_t(strips) * LineBytes);
  state.counters["strips_per_pass"] = double(strips) / double(state.iterations());
}
BENCHMARK(BM_XieRunPass)->Name("xie/run-pass/default-budget");

void BM_XieRunWhole(benchmark::State &state) {
  BenchRun run(state.range(0) ? uint32_t(state.range(0)) : UINT32_MAX);
  for (auto _ : state) {
    run.Start();
    while (run.Pass()) {
    }
  }
  floors::SetFloor(state, "memset/1048576");
  floors::CountBytes(state, size_t(LineBytes) * Lines);
}
BENCHMARK(BM_XieRunWhole)->Name("xie/run-whole/1MiB")->Arg(XieDefaultRunBudget)->Arg(0);

}  // namespace
