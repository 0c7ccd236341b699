// MatchHistogram at run time: the source's histogram inside the process
// domain is counted while every line is held, a mapping of its levels is
// built that makes the histogram follow the FLAT, GAUSSIAN or HYPERBOLIC
// shape, and the held lines are read again and mapped inside the domain.
// Counts and totals are 64-bit; a shape whose arithmetic fails (a zero
// divisor, a value that is not finite) counts as 0 there.
#include <algorithm>
#include <cmath>

#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/spatial_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

enum Phase : int32_t { Counting = 1, Building = 2, Applying = 3 };
enum HistogramShape : uint16_t { ShapeFlat = 2, ShapeGaussian = 4, ShapeHyperbolic = 6 };

struct MatchHistogramState {
  int32_t phase;
  uint32_t size;  // 2^depth entries
  uint32_t levels;
  uint64_t *table;  // counts while counting, the mapping after
  int classIndex;
};

MatchHistogramState *StateOf(FloElement *element) {
  return static_cast<MatchHistogramState *>(element->runPrivate->priv);
}
bool HasDomain(const FloElement *element) { return XieField16(element, FieldSpatialDomainTag) != 0; }

int MatchHistogramCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(MatchHistogramState)), true, false);
}

int MatchHistogramInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  MatchHistogramState *state = StateOf(element);
  *state = MatchHistogramState{};
  const BandFormat &format = element->inputs[0].formats[0];
  state->classIndex = XieClassIndex(format.dataClass);
  if (state->classIndex < ClassIndexByte) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  uint8_t depth = XieDepthOfLevels(format.levels);
  if (depth > 24) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  state->size = uint32_t(1) << depth;
  state->levels = format.levels;
  state->phase = Counting;
  state->table = static_cast<uint64_t *>(XieAllocForElement(flo, element, CheckedSize(state->size) * 8));
  if (!state->table) return 0;
  if (!XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, 0x1, 0)) return 0;
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldSpatialDomainTag),
                            int32_t(XieField32(element, FieldSpatialDomainX)),
                            int32_t(XieField32(element, FieldSpatialDomainY)), 0x1))
    return 0;
  return XieInitOutputBands(flo, element, 0, 0);
}

// The domain's runs on the source band's current line, nothing released;
// false when the domain cannot serve the line yet.
template <typename Inside>
bool WalkHeld(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, Inside inside) {
  if (!ep->domain.startLine(flo, ep, band, 0)) return false;
  uint32_t x = 0;
  while (int32_t n = ep->domain.nextRun(flo, ep, band)) {
    uint32_t count = n > 0 ? uint32_t(n) : uint32_t(-int64_t(n));
    if (n > 0) inside(x, count);
    x += count;
  }
  return true;
}

// Counts every line that has come; true once the last one is counted.  A
// control plane that misses the image (its band taken out of readiness at
// set-up) leaves every line outside.
bool CountLines(Photoflo *flo, ElementPrivate *ep, MatchHistogramState *state) {
  ElementBandState *src = &ep->inputs[0].bands[0];
  uint32_t height = src->format->height, mask = state->size - 1;
  while (src->current < height && !FloFailed(flo)) {
    uint8_t *line = src->current < src->availEnd ? XieGetSrcLines(flo, ep, src, 1, 0) : nullptr;
    if (!line) break;
    bool served = ep->outputs[0].domainNone || WalkHeld(flo, ep, src, [&](uint32_t x, uint32_t count) {
      for (uint32_t p = x; p < x + count; p++) state->table[XiePixelAt(line, state->classIndex, p) & mask]++;
    });
    if (!served) break;
    src->current++;
  }
  if (src->current >= height) return true;
  src->threshold = src->current + 1;
  uint8_t bit = 1;
  if (src->queued >= src->threshold)
    src->inputState->ready |= bit;
  else
    src->inputState->ready &= uint8_t(~bit);
  return false;
}

// The shape's density at level i (0 where its arithmetic fails).
double DensityAt(const FloElement *element, uint32_t i, uint32_t levels) {
  uint16_t shape = element->technique ? element->technique->number : 0;
  double v = 0;
  if (shape == ShapeFlat) {
    v = 1.0 / double(levels);
  } else if (shape == ShapeGaussian) {
    auto *g = XieTechParams<HistogramGaussianParams>(element);
    double mean = g ? g->mean : 0, sigma = g ? g->sigma : 1, d = double(i) - mean;
    v = std::exp(-(d * d) / (2 * sigma * sigma)) / std::sqrt(2 * M_PI);
  } else if (shape == ShapeHyperbolic) {
    auto *h = XieTechParams<HistogramHyperbolicParams>(element);
    double c = h ? h->constant : 1, j = h && h->shapeFactor ? double(levels - 1 - i) : double(i);
    double divisor = (c + j) * std::log(1 + 1 / c);
    v = divisor != 0 ? 1 / divisor : 0;
  }
  return std::isfinite(v) ? v : 0;
}

bool KnownShape(const FloElement *element) {
  uint16_t shape = element->technique ? element->technique->number : 0;
  return shape == ShapeFlat || shape == ShapeGaussian || shape == ShapeHyperbolic;
}

// The level each source level maps to: the walk along the shape's
// cumulative distribution finds, level by level, the closest match to the
// source's cumulative share.  A comparison with NaN ends the level's walk.
bool BuildMapping(Photoflo *flo, FloElement *element, MatchHistogramState *state) {
  uint32_t levels = state->levels;
  if (!KnownShape(element)) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return false;
  }
  auto *cdf = static_cast<float *>(XieAllocForElement(flo, element, CheckedSize(levels) * sizeof(float)));
  if (!cdf) return false;
  double sum = 0;
  for (uint32_t i = 0; i < levels; i++) sum += DensityAt(element, i, levels);
  double s = sum != 0 && std::isfinite(sum) ? 1 / sum : 1, running = 0;
  for (uint32_t i = 0; i < levels; i++) {
    running += DensityAt(element, i, levels);
    cdf[i] = float(running * s);
  }
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels; l++) total += state->table[l];
  double r = total ? 1.0 / double(total) : 1.0;
  uint64_t count = 0;
  int64_t m = 0;
  for (uint32_t l = 0; l < levels; l++) {
    count += state->table[l];
    float target = float(double(count) * r), best = 99;
    int64_t mapped;
    for (;;) {
      if (m >= int64_t(levels)) {
        mapped = int64_t(levels) - 1;
        break;
      }
      float d = std::fabs(target - cdf[size_t(m)]);
      if (d == 0) {
        mapped = m;
        break;
      }
      if (d < best) {
        best = d;
        m++;
      } else if (d == best) {
        m++;
      } else {
        mapped = m - 1;
        break;
      }
    }
    mapped = std::clamp<int64_t>(mapped, 0, int64_t(levels) - 1);
    state->table[l] = uint64_t(mapped);
    m = mapped;
  }
  for (uint32_t l = levels; l < state->size; l++) state->table[l] = 0;
  XieCountedFree(cdf);
  return true;
}

void ApplyRun(uint8_t *line, const MatchHistogramState *state, uint32_t x, uint32_t count) {
  uint32_t mask = state->size - 1;
  for (uint32_t p = x; p < x + count; p++)
    XieSetPixelAt(line, state->classIndex, p, uint32_t(state->table[XiePixelAt(line, state->classIndex, p) & mask]));
}

// After the count the domain's own lines are wanted again from the top.
void RewindForApplying(ElementPrivate *ep, bool domain) {
  ep->inputs[0].bands[0].current = 0;
  if (!domain) return;
  ElementInputState &input = ep->inputs[ep->element->inputCount - 1];
  for (ElementBandState &band : input.bands) {
    band.threshold = 1;
    if (band.queued >= 1) input.ready |= uint8_t(1u << band.band);
  }
}

int MatchHistogramActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  MatchHistogramState *state = StateOf(element);
  bool domain = HasDomain(element);
  if (state->phase == Counting) {
    if (!CountLines(flo, ep, state)) return !FloFailed(flo);
    state->phase = Building;
  }
  if (state->phase == Building) {
    if (!BuildMapping(flo, element, state)) return 0;
    RewindForApplying(ep, domain);
    state->phase = Applying;
  }
  ElementBandState *src = &ep->inputs[0].bands[0], *out = &ep->outputs[0];
  uint32_t bytes = out->pitch;
  XieProcessLines(flo, ep, src, out, [&](uint8_t *d, const uint8_t *s) {
    if (d != s) std::memcpy(d, s, std::min(bytes, src->pitch));
    return XieWalkDomainRuns(
        flo, ep, out, [&](uint32_t x, uint32_t count) { ApplyRun(d, state, x, count); }, [](uint32_t, uint32_t) {});
  });
  return !FloFailed(flo);
}

int MatchHistogramReset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate; ep && ep->priv) {
    XieCountedFree(StateOf(element)->table);
    *StateOf(element) = MatchHistogramState{};
  }
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieMatchHistogramOps = {
    .create = MatchHistogramCreate,
    .initialize = MatchHistogramInitialize,
    .activate = MatchHistogramActivate,
    .reset = MatchHistogramReset,
    .destroy = XieDestroyElement,
};
