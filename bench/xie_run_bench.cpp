// A photoflo run through the real flo manager and scheduler: an import that
// makes 128 strips of 8192 bytes and an export that takes them.  One
// scheduler pass of the default work budget is the longest another client
// waits for a running flo; the whole run, bounded and unbounded, shows what
// the passes cost.  Each is printed beside the memset of the same bytes.
#include <cstring>

#include "floors.h"
#include "xie_flo_harness.h"

namespace {

using namespace xie_bench;

constexpr uint32_t LineBytes = 8192, Lines = 128;

int ValidateBench(Photoflo *, FloElement *e) {
  if (e->flags & ElementIsImport) {
    e->bandCount = 1;
    e->outFormats[0] = ByteBand(0, LineBytes, Lines);
  } else {
    TakeSourceFormats(e);
  }
  return 1;
}
const ElementCheckOps BenchChecks = {ValidateBench, nullptr};

// Type 4 makes the lines, type 33 reads input 0 from phototag 1.
FloElement *DefineBench(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *e = DefineEnd(flo, tag, element, &BenchChecks, 1, false);
  if (e && !(e->flags & ElementIsImport)) e->inputs[0].srcTag = 1;
  return e;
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

const ElementOps Maker = MakerOps(Make);

// The flo, built with the bench's definitions and implementations.
struct BenchRun {
  Flo run;
  Photoflo *flo;

  explicit BenchRun(uint32_t budget)
      : run(budget, {{ElementImportDrawable, DefineBench, &Maker}, {ElementExportDrawable, DefineBench, &TakerOps}}, 2,
            {ElementImportDrawable, 0, 1, 0, ElementExportDrawable, 0, 1, 0}),
        flo(run.flo) {}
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
