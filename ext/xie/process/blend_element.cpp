// Blend at run time: each band of the mask mixes src1 with src2 or a
// constant, by the alpha constant or by an alpha plane scaled by it, on the
// runs inside the process domain; the rest of the line keeps src1's
// pixels.  The weights are single floats made at every activation, the
// sums are done in double, and a constrained result is limited to the
// band's levels (NaN to 0) before it is stored, since constants outside the
// levels or alpha pixels above the alpha constant can leave them.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

struct BlendWeights {
  double a, w, r;
  double k;  // the band's constant term
};

struct BlendBand;
// kernel(x, n, src1, src2 or null, alpha or null, output, weights, band).
using BlendKernel = void (*)(uint32_t x, uint32_t n, const uint8_t *s1, const uint8_t *s2, const uint8_t *alpha,
                             uint8_t *out, const BlendWeights &weights, const BlendBand &band);
struct BlendBand {
  BlendKernel kernel;  // null: the band is not blended
  double maximum;      // levels - 1 of a constrained band
};

template <typename T>
double Load(const uint8_t *line, uint32_t x) {
  T v;
  std::memcpy(&v, line + size_t(x) * sizeof(T), sizeof(T));
  return double(v);
}
template <typename T>
void Store(uint8_t *line, uint32_t x, double v, double maximum) {
  T t;
  if constexpr (std::is_floating_point_v<T>)
    t = XieConstantToSingle(v);
  else
    t = !(v > 0) ? T(0) : v > maximum ? T(maximum) : T(v);
  std::memcpy(line + size_t(x) * sizeof(T), &t, sizeof(T));
}

// One kernel for the four ways: src2 or the constant term, the alpha
// constant or the alpha plane.
template <typename T, typename A, bool Pair, bool Plane>
void Kernel(uint32_t x, uint32_t n, const uint8_t *s1, const uint8_t *s2, const uint8_t *alpha, uint8_t *out,
            const BlendWeights &g, const BlendBand &band) {
  for (uint32_t i = x; i < x + n; i++) {
    double v1 = Load<T>(s1, i), v;
    if constexpr (Plane) {
      double ra = g.r * Load<A>(alpha, i);
      v = (1 - ra) * v1 + (Pair ? ra * Load<T>(s2, i) : g.k * Load<A>(alpha, i));
    } else {
      v = g.w * v1 + (Pair ? g.a * Load<T>(s2, i) : g.k);
    }
    Store<T>(out, i, v, band.maximum);
  }
}

// By src1's class index (float, -, byte, pair, quad) and the alpha plane's.
template <bool Pair, bool Plane, typename A>
constexpr BlendKernel Row[PixelClassIndexCount] = {Kernel<float, A, Pair, Plane>, nullptr,
                                                   Kernel<uint8_t, A, Pair, Plane>, Kernel<uint16_t, A, Pair, Plane>,
                                                   Kernel<uint32_t, A, Pair, Plane>};
template <bool Pair, bool Plane>
BlendKernel KernelFor(int src1, int alpha) {
  if (src1 < 0 || src1 == ClassIndexBit) return nullptr;
  if (!Plane) return Row<Pair, false, uint8_t>[src1];
  switch (alpha) {
    case ClassIndexByte:
      return Row<Pair, true, uint8_t>[src1];
    case ClassIndexPair:
      return Row<Pair, true, uint16_t>[src1];
    case ClassIndexQuad:
      return Row<Pair, true, uint32_t>[src1];
    default:
      return nullptr;
  }
}

enum BlendInput : uint16_t { Source1 = 0, Source2 = 1 };

BlendBand *BandsOf(FloElement *element) { return static_cast<BlendBand *>(element->runPrivate->priv); }
const BlendParams *ParamsOf(FloElement *element) { return XieParams<BlendParams>(element); }
uint8_t BandMaskOf(const FloElement *element) { return element->definition[FieldBlendBandMask] & XieBandsOf(element); }
bool HasSource2(const FloElement *element) { return XieField16(element, FieldSource2) != 0; }

int BlendCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(BlendBand) * 3), true, false);
}

int InitBands(Photoflo *flo, FloElement *element, uint8_t mask) {
  ElementPrivate *ep = element->runPrivate;
  uint16_t alpha = ParamsOf(element)->alphaInput;
  if (!XieInitInputBands(flo, element, &ep->inputs[Source1], 0, 1, mask, uint8_t(~mask & 0x7))) return 0;
  if (!mask) return 1;
  if (HasSource2(element) && !XieInitInputBands(flo, element, &ep->inputs[Source2], 0, 1, mask, 0)) return 0;
  if (alpha) {
    // A one-band plane serves every band of the mask: bands 1 and 2 take
    // copies of its strips.
    ElementInputState &plane = ep->inputs[alpha];
    bool single = element->inputs[alpha].bandCount == 1;
    if (single && element->bandCount > 1) plane.bands[0].replicate = uint8_t(mask & 0x6);
    if (!XieInitInputBands(flo, element, &plane, 0, 1, single ? uint8_t(mask | 1) : mask, 0)) return 0;
  }
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldBlendDomainTag),
                            int32_t(XieField32(element, FieldBlendDomainX)),
                            int32_t(XieField32(element, FieldBlendDomainY)), mask))
    return 0;
  return XieInitOutputBands(flo, element, 0, Source1);
}

int BlendInitialize(Photoflo *flo, FloElement *element) {
  uint8_t mask = BandMaskOf(element);
  if (!InitBands(flo, element, mask)) return 0;
  uint16_t alpha = ParamsOf(element)->alphaInput;
  bool pair = HasSource2(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    BlendBand &band = BandsOf(element)[b];
    band = BlendBand{};
    if (!(mask & (1u << b))) continue;
    const BandFormat &f = element->inputs[Source1].formats[b];
    int src1 = XieClassIndex(f.dataClass);
    int plane = alpha ? XieClassIndex(element->inputs[alpha].formats[b].dataClass) : -1;
    band.kernel = pair ? (alpha ? KernelFor<true, true>(src1, plane) : KernelFor<true, false>(src1, plane))
                       : (alpha ? KernelFor<false, true>(src1, plane) : KernelFor<false, false>(src1, plane));
    band.maximum = f.levels ? double(f.levels - 1) : 4294967295.0;
    if (!band.kernel) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  }
  return 1;
}

// The weights as single floats; the reciprocal of a tiny alpha constant
// is limited to the largest float.
BlendWeights WeightsFor(const BlendParams *params, uint8_t b, bool plane) {
  BlendWeights g;
  g.a = XieConstantToSingle(params->alphaConstant);
  g.w = XieConstantToSingle(1 - g.a);
  g.r = XieConstantToSingle(1 / params->alphaConstant);
  g.k = XieConstantToSingle(params->constant[b] * (plane ? g.r : g.a));
  return g;
}

struct BandLines {
  ElementBandState *src1, *src2, *alpha, *out;
};

// How a band's walk ended.
enum class BlendEnd { Waiting, Source1Ended, Source2Ended, AlphaEnded };

bool Ended(const uint8_t *line, const ElementBandState *band) { return band && !line && band->final; }

BlendEnd WalkBand(Photoflo *flo, ElementPrivate *ep, const BandLines &l, const BlendBand &band, const BlendWeights &g) {
  uint8_t *s1 = XieCurrentSrcLine(flo, ep, l.src1);
  uint8_t *s2 = l.src2 ? XieCurrentSrcLine(flo, ep, l.src2) : nullptr;
  uint8_t *a = l.alpha ? XieCurrentSrcLine(flo, ep, l.alpha) : nullptr;
  auto present = [&] { return s1 && (!l.src2 || s2) && (!l.alpha || a); };
  uint32_t limit = l.src1->format->width;
  if (l.src2) limit = std::min(limit, l.src2->format->width);
  if (l.alpha) limit = std::min(limit, l.alpha->format->width);
  uint8_t *d = present() ? XieCurrentDestLine(flo, ep, l.out) : nullptr;
  while (present() && d && !FloFailed(flo)) {
    if (d != s1) std::memcpy(d, s1, l.out->pitch);
    bool walked = XieWalkDomainRuns(
        flo, ep, l.out,
        [&](uint32_t x, uint32_t n) {
          if (x < limit) band.kernel(x, std::min(n, limit - x), s1, s2, a, d, g, band);
        },
        [](uint32_t, uint32_t) {});
    if (!walked) break;
    s1 = XieNextSrcLine(flo, ep, l.src1);
    if (l.src2) s2 = XieNextSrcLine(flo, ep, l.src2);
    if (l.alpha) a = XieNextSrcLine(flo, ep, l.alpha);
    d = XieNextDestLine(flo, ep, l.out);
  }
  if (Ended(s1, l.src1)) return BlendEnd::Source1Ended;
  if (Ended(s2, l.src2)) return BlendEnd::Source2Ended;
  if (Ended(a, l.alpha)) return BlendEnd::AlphaEnded;
  return BlendEnd::Waiting;
}

// The end of a band's walk: the consumed lines are released; when src1
// ends the rest of the other sources is skipped; when src2 or the alpha
// plane ends first the rest of src1 goes to the output unchanged, and the
// element from then on runs whenever any band is ready.
void EndBand(Photoflo *flo, ElementPrivate *ep, const BandLines &l, BlendEnd end) {
  for (ElementBandState *band : {l.src1, l.src2, l.alpha})
    if (band) XieReleaseSrcLines(flo, ep, band);
  auto skip = [&](ElementBandState *band) {
    if (band) XieDisableSrcBand(flo, ep, band, 1);
  };
  switch (end) {
    case BlendEnd::Source1Ended:
      skip(l.src2);
      skip(l.alpha);
      return;
    case BlendEnd::Source2Ended:
    case BlendEnd::AlphaEnded:
      if (l.alpha) ep->inputsAll = 0;
      skip(end == BlendEnd::Source2Ended ? l.alpha : l.src2);
      XieCopyBand(flo, ep, l.src1);
      return;
    case BlendEnd::Waiting:
      return;
  }
}

// A one-band alpha plane that only serves bands 1 and 2 gives up the lines
// of its own band 0 as they come.
void SkipPlaneBand0(Photoflo *flo, ElementPrivate *ep, uint16_t alpha) {
  ElementBandState &band = ep->inputs[alpha].bands[0];
  band.current = band.availEnd;
  XieReleaseSrcLines(flo, ep, &band);
}

int BlendActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const BlendParams *params = ParamsOf(element);
  const BlendBand *bands = BandsOf(element);
  uint16_t alpha = params->alphaInput;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!bands[b].kernel) continue;
    BandLines lines = {&ep->inputs[Source1].bands[b], HasSource2(element) ? &ep->inputs[Source2].bands[b] : nullptr,
                       alpha ? &ep->inputs[alpha].bands[b] : nullptr, &ep->outputs[b]};
    BlendEnd end = WalkBand(flo, ep, lines, bands[b], WeightsFor(params, b, alpha != 0));
    EndBand(flo, ep, lines, end);
  }
  if (XieField16(element, FieldBlendDomainTag)) XieSkipUnwalkedDomainLines(flo, ep, BandMaskOf(element));
  if (alpha && element->inputs[alpha].bandCount == 1 && !(BandMaskOf(element) & 1)) SkipPlaneBand0(flo, ep, alpha);
  return 1;
}

int BlendReset(Photoflo *flo, FloElement *element) {
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieBlendOps = {
    .create = BlendCreate,
    .initialize = BlendInitialize,
    .activate = BlendActivate,
    .reset = BlendReset,
    .destroy = XieDestroyElement,
};
