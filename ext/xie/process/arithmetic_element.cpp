// Arithmetic and Math at run time: kernels and tables chosen once per link,
// the bands and the process domain set up at every start, and the line
// walk that applies a band's kernel to the runs inside the domain and
// copies the others (unless the output line is the source line itself),
// with two sources of different sizes handled at the narrower width and
// the shorter height.
#include <algorithm>

#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/arithmetic_kernels.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

enum ArithmeticInput { Source1 = 0, Source2 = 1 };

ArithmeticBand *BandsOf(FloElement *element) { return static_cast<ArithmeticBand *>(element->runPrivate->priv); }
uint8_t BandMaskOf(const FloElement *element) { return element->definition[FieldBandMask] & XieBandsOf(element); }
bool HasSource2(const FloElement *element) { return XieField16(element, FieldSource2) != 0; }

int CreatePrivate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(ArithmeticBand) * 3), true, false);
}

int ArithmeticCreate(Photoflo *flo, FloElement *element) {
  if (!CreatePrivate(flo, element)) return 0;
  uint8_t op = element->definition[FieldOperator], mask = BandMaskOf(element);
  const auto *params = XieParams<ConstantParams>(element);
  bool pair = HasSource2(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if ((mask & (1u << b)) && !XieChooseArithmeticKernels(flo, element, &BandsOf(element)[b], element->outFormats[b],
                                                          op, pair, params->constant[b]))
      return 0;
  return 1;
}

int MathCreate(Photoflo *flo, FloElement *element) {
  if (!CreatePrivate(flo, element)) return 0;
  uint8_t op = element->definition[FieldOperator], mask = BandMaskOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if ((mask & (1u << b)) && !XieChooseMathKernels(flo, element, &BandsOf(element)[b], element->outFormats[b], op))
      return 0;
  return 1;
}

// One line of one source: the kernel inside the domain, the source's
// pixels outside it.
bool SourceLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint8_t *d, const uint8_t *s,
                const ArithmeticBand &band) {
  return XieWalkDomainRuns(
      flo, ep, out, [&](uint32_t x, uint32_t n) { band.kernel(d, s, n, x, &band); },
      [&](uint32_t x, uint32_t n) {
        if (d != s) band.runCopy(d, s, n, x);
      });
}

int MathActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const ArithmeticBand *bands = BandsOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!bands[b].kernel) continue;
    ElementBandState *out = &ep->outputs[b];
    XieProcessLines(flo, ep, &ep->inputs[Source1].bands[b], out,
                    [&](uint8_t *d, const uint8_t *s) { return SourceLine(flo, ep, out, d, s, bands[b]); });
  }
  if (XieField16(element, FieldDomainTag)) XieSkipUnwalkedDomainLines(flo, ep, BandMaskOf(element));
  return 1;
}

// Two sources: the kernel inside the domain up to the narrower width; from
// there src1's pixels to the end of the line.
bool SourcesLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint8_t *d, const uint8_t *s1,
                 const uint8_t *s2, const ArithmeticBand &band, uint32_t width, uint32_t narrow) {
  bool cut = false;
  auto copy = [&](uint32_t x, uint32_t n) {
    if (d != s1) band.runCopy(d, s1, n, x);
  };
  bool walked = XieWalkDomainRuns(
      flo, ep, out,
      [&](uint32_t x, uint32_t n) {
        if (cut) return;
        if (uint64_t(x) + n <= narrow) return band.pairKernel(d, s1, s2, n, x, &band);
        if (x < narrow) band.pairKernel(d, s1, s2, narrow - x, x, &band);
        uint32_t from = std::max(x, narrow);
        copy(from, width - from);
        cut = true;
      },
      [&](uint32_t x, uint32_t n) {
        if (!cut) copy(x, n);
      });
  return walked;
}

int ArithmeticSourcesActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const ArithmeticBand *bands = BandsOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!bands[b].pairKernel) continue;
    ElementBandState *src1 = &ep->inputs[Source1].bands[b], *src2 = &ep->inputs[Source2].bands[b];
    ElementBandState *out = &ep->outputs[b];
    uint32_t width = src1->format->width, narrow = std::min(width, src2->format->width);
    SourcesEnd end =
        XieProcessLinePairs(flo, ep, src1, src2, out, [&](uint8_t *d, const uint8_t *s1, const uint8_t *s2) {
          return SourcesLine(flo, ep, out, d, s1, s2, bands[b], width, narrow);
        });
    XieEndSourcePair(flo, ep, end, src1, src2);
  }
  if (XieField16(element, FieldDomainTag)) XieSkipUnwalkedDomainLines(flo, ep, BandMaskOf(element));
  return 1;
}

// Bands of the mask are read (and src2's); the others pass through; the
// outputs may be written into src1's own lines.  With no band selected
// everything passes through and the domain is not read.
int InitBands(Photoflo *flo, FloElement *element, bool pair) {
  ElementPrivate *ep = element->runPrivate;
  uint8_t mask = BandMaskOf(element);
  if (!XieInitInputBands(flo, element, &ep->inputs[Source1], 0, 1, mask, uint8_t(~mask & 0x7))) return 0;
  if (!mask) return 1;
  if (pair && !XieInitInputBands(flo, element, &ep->inputs[Source2], 0, 1, mask, 0)) return 0;
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldDomainTag),
                            int32_t(XieField32(element, FieldDomainX)), int32_t(XieField32(element, FieldDomainY)),
                            mask))
    return 0;
  return XieInitOutputBands(flo, element, 0, Source1);
}

int ArithmeticInitialize(Photoflo *flo, FloElement *element) {
  bool pair = HasSource2(element);
  element->ops.activate = pair ? ArithmeticSourcesActivate : MathActivate;
  return InitBands(flo, element, pair);
}

int MathInitialize(Photoflo *flo, FloElement *element) { return InitBands(flo, element, false); }

int ArithmeticReset(Photoflo *flo, FloElement *element) {
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

int ArithmeticDestroy(Photoflo *flo, FloElement *element) {
  if (element->runPrivate)
    for (int b = 0; b < 3; b++) BandsOf(element)[b].table = XieCountedFree(BandsOf(element)[b].table);
  return XieDestroyElement(flo, element);
}

}  // namespace

const ElementOps XieArithmeticOps = {
    .create = ArithmeticCreate,
    .initialize = ArithmeticInitialize,
    .activate = MathActivate,
    .reset = ArithmeticReset,
    .destroy = ArithmeticDestroy,
};
const ElementOps XieMathOps = {
    .create = MathCreate,
    .initialize = MathInitialize,
    .activate = MathActivate,
    .reset = ArithmeticReset,
    .destroy = ArithmeticDestroy,
};
