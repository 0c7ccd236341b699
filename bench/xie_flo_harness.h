// The harness of the photoflo benchmarks: a bench's own import (an element
// that makes lines) and export (one that takes its source's strips) put in
// place of the standard ones for a flo's life, and little-endian element bytes.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"

namespace xie_bench {

// A byte band of `width` by `height` as an import makes it.
inline BandFormat ByteBand(uint8_t band, uint32_t width, uint32_t height) {
  return {BandClassByte, band, 0, 8, width, height, 256, 8, width * 8};
}

// An export's bands: its source's, as they come.
inline void TakeSourceFormats(FloElement *e) {
  const FloElement *source = e->inputs[0].srcElement;
  e->bandCount = e->inputs[0].bandCount = source->bandCount;
  for (uint8_t b = 0; b < source->bandCount; b++) e->outFormats[b] = e->inputs[0].formats[b] = source->outFormats[b];
}

// The bench's import (any type but ExportDrawable) or export, of `words`
// words (exactly or at least); the caller names the export's source.
inline FloElement *DefineEnd(Photoflo *flo, uint16_t tag, const uint8_t *element, const ElementCheckOps *checks,
                             uint16_t words, bool exact, const char *layout = nullptr) {
  bool import = XieProtocolElementType(element) != ElementExportDrawable;
  return XieDefineElement(flo, tag, element,
                          {.words = words,
                           .exact = exact,
                           .inputCount = 1,
                           .paramSize = 0,
                           .flags = uint8_t(import ? ElementIsImport : ElementIsExport),
                           .layout = layout,
                           .checkOps = checks,
                           .required = {}});
}

inline int Create(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 0, false, false); }
inline int InitMaker(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
inline int InitTaker(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}

// Takes every line that has arrived on each band and closes a band once its
// last strip is gone.
inline int Take(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  for (uint8_t b = 0; b < e->bandCount; b++) {
    ElementBandState &in = ep->inputs[0].bands[b];
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
    if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  }
  return 0;
}

constexpr ElementOps MakerOps(int (*make)(Photoflo *, FloElement *, ElementPrivate *)) {
  return {.create = Create,
          .initialize = InitMaker,
          .activate = make,
          .reset = XieResetElement,
          .destroy = XieDestroyElement};
}
inline const ElementOps TakerOps = {.create = Create,
                                    .initialize = InitTaker,
                                    .activate = Take,
                                    .reset = XieResetElement,
                                    .destroy = XieDestroyElement};

// One element type the bench defines and implements itself.
struct End {
  uint16_t type;
  ElementDefineProc define;
  const ElementOps *ops;
};

// A flo of `count` elements built from `list` with the standard elements and
// the bench's ends, under a run budget; all put back when it goes.
class Flo {
 public:
  Flo(uint32_t budget, std::initializer_list<End> ends, uint16_t count, std::vector<uint8_t> list)
      : list_(std::move(list)) {
    for (int type = 0; type <= XieLastElementType; type++) {
      defines_[type] = XieStandardElementDefines[type];
      selectors_[type] = XieStandardElementSelectors[type];
    }
    for (const End &end : ends) {
      defines_[end.type] = end.define;
      selectors_[end.type].vectors.vector[0] = end.ops;
    }
    XieElementDefines = defines_;
    XieElementSelectors = selectors_;
    Xie.runBudget = budget;
    flo = XieBuildFlo(nullptr, count, list_.data(), uint32_t(list_.size()));
  }
  ~Flo() {
    if (flo) XieDeletePhotoflo(flo, 0);
    XieElementDefines = XieStandardElementDefines;
    XieElementSelectors = XieStandardElementSelectors;
    Xie.runBudget = XieDefaultRunBudget;
  }
  Flo(const Flo &) = delete;
  Flo &operator=(const Flo &) = delete;

  // The whole run, pass after pass; false when the flo failed.
  bool Run() {
    XieExecuteFlo(nullptr, flo);
    while (XieRunIsContinuing(flo))
      if (!XieContinueRun(flo)) XieFinishFlo(flo);
    return !FloFailed(flo);
  }

  Photoflo *flo = nullptr;

 private:
  ElementDefineProc defines_[XieLastElementType + 1];
  ElementSelector selectors_[XieLastElementType + 1];
  std::vector<uint8_t> list_;
};

// Little-endian element bytes, as an unswapped client sends them.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes &U8(uint8_t x) { return v.push_back(x), *this; }
  Bytes &U16(uint16_t x) { return U8(uint8_t(x)).U8(uint8_t(x >> 8)); }
  Bytes &U32(uint32_t x) { return U16(uint16_t(x)).U16(uint16_t(x >> 16)); }
  Bytes &F(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    return U32(x);
  }
  Bytes &Append(const Bytes &more) { return v.insert(v.end(), more.v.begin(), more.v.end()), *this; }
};

}  // namespace xie_bench
