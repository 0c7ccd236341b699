// Convolve at run time: each selected band's pixels inside the process
// domain become the weighted sum of their K x K neighbourhood, the rows
// above and below the image read from one constant line and the columns
// beside it added from a per-distance edge table; pixels outside the domain
// are copied.  The arithmetic is charged to the scheduler's budget, so a
// large kernel over a large image goes on from the work queue.
#include <algorithm>
#include <cmath>

#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/spatial_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Multiply-adds that make one unit of the scheduler's budget, and the
// units after which an activation gives the scheduler its turn.
constexpr uint64_t WorkPerUnit = 1u << 16;

struct ConvolveBand;
using ConvolveKernel = void (*)(const ConvolveBand &band, const float *weights, uint8_t *const *rows, uint8_t *out,
                                uint32_t x, uint32_t count);

struct ConvolveBand {
  uint8_t *constantLine;  // the rows above and below the image
  float *edge;            // K entries: left distances 0 .. n-1, 0, right distances 0 .. n-1
  ConvolveKernel kernel;
  float lowest, highest;  // both 0: unconstrained, no limits
  uint32_t k, n, width;
};
struct ConvolveState {
  ConvolveBand bands[3];
};

ConvolveState *StateOf(FloElement *element) { return static_cast<ConvolveState *>(element->runPrivate->priv); }
uint8_t MaskOf(const FloElement *element) { return element->definition[FieldConvolveBandMask] & XieBandsOf(element); }
bool HasDomain(const FloElement *element) { return XieField16(element, FieldSpatialDomainTag) != 0; }

// The sum limited to the band's range (a NaN gives the lowest value) and
// truncated into the pixel type.
template <typename T>
T Store(const ConvolveBand &band, double sum) {
  if constexpr (std::is_same_v<T, float>) {
    return XieConstantToSingle(sum);
  } else {
    if (!(sum > band.lowest)) return T(band.lowest);
    if (sum > band.highest) return T(band.highest);
    return T(sum);
  }
}

template <typename T>
const T *Row(uint8_t *const *rows, uint32_t i) {
  return reinterpret_cast<const T *>(rows[i]);
}

// Pixel x with the columns outside the line left out and the edge table's
// share of them added.
template <typename T>
double EdgeSum(const ConvolveBand &band, const float *weights, uint8_t *const *rows, uint32_t x) {
  int64_t k = band.k, n = band.n, width = band.width;
  double sum = 0;
  for (int64_t i = 0; i < k; i++) {
    const T *row = Row<T>(rows, uint32_t(i));
    const float *w = weights + i * k;
    for (int64_t j = 0; j < k; j++) {
      int64_t at = int64_t(x) + j - n;
      if (at >= 0 && at < width) sum += double(w[j]) * double(row[at]);
    }
  }
  if (int64_t(x) < n) sum += band.edge[x];
  if (int64_t(x) + n >= width) sum += band.edge[n + 1 + (width - 1 - x)];
  return sum;
}

template <typename T>
void ConvolveRun(const ConvolveBand &band, const float *weights, uint8_t *const *rows, uint8_t *outLine, uint32_t x,
                 uint32_t count) {
  T *out = reinterpret_cast<T *>(outLine);
  uint32_t k = band.k, n = band.n, end = x + count;
  // [x, from): near the left edge; [from, to): the whole window inside;
  // [to, end): near the right edge.
  uint32_t from = std::min(std::max(x, n), end);
  uint32_t to = std::max(from, std::min(end, band.width > n ? band.width - n : 0));
  for (uint32_t p = x; p < from; p++) out[p] = Store<T>(band, EdgeSum<T>(band, weights, rows, p));
  for (uint32_t p = from; p < to; p++) {
    double sum = 0;
    for (uint32_t i = 0; i < k; i++) {
      const T *row = Row<T>(rows, i) + (p - n);
      const float *w = weights + size_t(i) * k;
      for (uint32_t j = 0; j < k; j++) sum += double(w[j]) * double(row[j]);
    }
    out[p] = Store<T>(band, sum);
  }
  for (uint32_t p = to; p < end; p++) out[p] = Store<T>(band, EdgeSum<T>(band, weights, rows, p));
}

ConvolveKernel KernelOf(int classIndex) {
  switch (classIndex) {
    case ClassIndexByte:
      return ConvolveRun<uint8_t>;
    case ClassIndexPair:
      return ConvolveRun<uint16_t>;
    case ClassIndexQuad:
      return ConvolveRun<uint32_t>;
    case ClassIndexFloat:
      return ConvolveRun<float>;
    default:
      return nullptr;
  }
}

int ConvolveCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(ConvolveState)), true, false);
}

// The constant line holds the band's constant limited to its levels and
// truncated; the edge table uses the constant as given.
int SetUpBand(Photoflo *flo, FloElement *element, uint8_t b, ConvolveBand &band) {
  auto *params = XieParams<ConvolveParams>(element);
  auto *edge = XieTechParams<ConstantEdgeParams>(element);
  const BandFormat &format = element->inputs[0].formats[b];
  float q = edge ? edge->constant[b] : 0.0f;
  band.k = params->size;
  band.n = band.k / 2;
  band.width = format.width;
  int classIndex = XieClassIndex(format.dataClass);
  band.kernel = KernelOf(classIndex);
  if (!band.kernel) return 0;
  bool constrained = classIndex != ClassIndexFloat;
  band.lowest = 0;
  band.highest = constrained ? float(format.levels - 1) : 0.0f;
  band.edge = static_cast<float *>(XieAllocForElement(flo, element, CheckedSize(band.k) * sizeof(float)));
  band.constantLine = static_cast<uint8_t *>(XieAllocForElement(flo, element, CheckedSize(format.pitch / 8)));
  if (!band.edge || !band.constantLine) return 0;
  const float *w = ConvolveWeights(params);
  auto columnSum = [&](uint32_t j) {
    double s = 0;
    for (uint32_t i = 0; i < band.k; i++) s += w[size_t(i) * band.k + j];
    return s;
  };
  for (uint32_t d = 0; d < band.n; d++) {
    double left = 0, right = 0;
    for (uint32_t j = 0; j + d < band.n; j++) left += columnSum(j);
    for (uint32_t j = band.n + 1 + d; j < band.k; j++) right += columnSum(j);
    band.edge[d] = float(double(q) * left);
    band.edge[band.n + 1 + d] = float(double(q) * right);
  }
  uint32_t fill = constrained ? SaturateToInt<uint32_t>(LimitFloat(q, 0.0, band.highest, 0.0), 0) : 0;
  for (uint32_t x = 0; x < band.width; x++) {
    if (constrained) {
      XieSetPixelAt(band.constantLine, classIndex, x, fill);
    } else {
      uint32_t bits;
      std::memcpy(&bits, &q, 4);
      XieSetPixelAt(band.constantLine, classIndex, x, bits);
    }
  }
  return 1;
}

// The source lines the output line y needs, from `first` to `last`.
void NeededRows(uint32_t y, uint32_t n, uint32_t height, uint32_t *first, uint32_t *last) {
  if (height == 0) {
    *first = *last = 0;
    return;
  }
  *first = y > n ? y - n : 0;
  *last = uint32_t(std::min<uint64_t>(uint64_t(y) + n, height - 1));
}

// The band is ready again when every line the next output line needs is
// queued.
void SetThreshold(ElementBandState *src, uint32_t y, uint32_t n, uint32_t height) {
  uint32_t first, last;
  NeededRows(y, n, height, &first, &last);
  src->threshold = y < height ? last - first + 1 : 1;
  uint8_t bit = uint8_t(1u << src->band);
  if (src->queued >= src->threshold)
    src->inputState->ready |= bit;
  else
    src->inputState->ready &= uint8_t(~bit);
}

int ConvolveInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  ConvolveState *state = StateOf(element);
  *state = ConvolveState{};
  uint8_t mask = MaskOf(element);
  uint32_t k = XieParams<ConvolveParams>(element)->size;
  if (!XieInitInputBands(flo, element, &ep->inputs[0], k, k / 2 + 1, mask, uint8_t(~mask & 0x7))) return 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (mask & (1u << b)) SetThreshold(&ep->inputs[0].bands[b], 0, k / 2, element->inputs[0].formats[b].height);
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldSpatialDomainTag),
                            int32_t(XieField32(element, FieldSpatialDomainX)),
                            int32_t(XieField32(element, FieldSpatialDomainY)), mask))
    return 0;
  if (!XieInitOutputBands(flo, element, 0, -1)) return 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if ((mask & (1u << b)) && !SetUpBand(flo, element, b, state->bands[b])) {
      if (!FloFailed(flo)) XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  return 1;
}

// The window of output line y in the band's line map: source rows where the
// image has them, the constant line elsewhere.  False while a row is still
// to come.
bool MapWindow(Photoflo *flo, ElementPrivate *ep, ElementBandState *src, const ConvolveBand &band, uint32_t y) {
  uint32_t height = src->format->height, first, last;
  NeededRows(y, band.n, height, &first, &last);
  uint32_t top = first + band.n - y;  // map entries above the image
  for (uint32_t i = 0; i < band.k; i++) src->lineArray[i] = band.constantLine;
  return XieMapSrcLines(flo, ep, src, top, first, last - first + 1, 0) != 0;
}

// Lines of band b while the rows, the output and the budget allow; false
// when the budget ran out.
bool ConvolveBandLines(Photoflo *flo, FloElement *element, ElementPrivate *ep, uint8_t b, uint64_t *work) {
  ConvolveBand &band = StateOf(element)->bands[b];
  const float *weights = ConvolveWeights(XieParams<ConvolveParams>(element));
  ElementBandState *src = &ep->inputs[0].bands[b], *out = &ep->outputs[b];
  uint32_t height = src->format->height;
  uint64_t perLine = uint64_t(band.k) * band.k * band.width / WorkPerUnit + 1;
  bool more = true;
  while (!FloFailed(flo) && out->current < height) {
    uint32_t y = out->current;
    if (*work >= Xie.runBudget) {
      more = false;
      break;
    }
    if (!MapWindow(flo, ep, src, band, y)) break;
    uint8_t *d = XieGetDestLine(flo, ep, out, 1);
    if (!d) break;
    uint8_t *centre = src->lineArray[band.n];
    bool served = XieWalkDomainRuns(
        flo, ep, out, [&](uint32_t x, uint32_t count) { band.kernel(band, weights, src->lineArray, d, x, count); },
        [&](uint32_t x, uint32_t count) {
          uint32_t bytes = std::max<uint32_t>(src->format->stride / 8, 1);
          std::memcpy(d + size_t(x) * bytes, centre + size_t(x) * bytes, size_t(count) * bytes);
        });
    if (!served) break;
    out->current++;
    *work += perLine;
    XieChargeWork(flo, perLine);
    uint32_t next = 0, ignored;
    if (out->current < height) NeededRows(out->current, band.n, height, &next, &ignored);
    src->current = out->current < height ? next : height;
  }
  if (out->current >= height) XieForwardDestStrips(flo, ep, out);
  XieReleaseSrcLines(flo, ep, src);
  SetThreshold(src, out->current, band.n, height);
  return more;
}

int ConvolveActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  uint8_t mask = MaskOf(element);
  uint64_t work = 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if ((mask & (1u << b)) && !ConvolveBandLines(flo, element, ep, b, &work)) break;
  if (HasDomain(element)) XieSkipUnwalkedDomainLines(flo, ep, mask);
  return 1;
}

int ConvolveReset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate; ep && ep->priv)
    for (ConvolveBand &band : StateOf(element)->bands) {
      band.constantLine = static_cast<uint8_t *>(XieCountedFree(band.constantLine));
      band.edge = static_cast<float *>(XieCountedFree(band.edge));
      band.kernel = nullptr;
      band.lowest = band.highest = 0;
    }
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieConvolveOps = {
    .create = ConvolveCreate,
    .initialize = ConvolveInitialize,
    .activate = ConvolveActivate,
    .reset = ConvolveReset,
    .destroy = XieDestroyElement,
};
