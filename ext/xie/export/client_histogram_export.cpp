// ExportClientHistogram at run time: the source's pixels inside the
// process domain are counted as the lines stream through (each line let go
// once counted), in a table of a power of two of entries so that a value
// is reduced by a mask and never reaches past the table, whatever a
// client's data holds above the band's levels; when the source is
// complete the levels that occurred go to the client as (level, count)
// pairs.
#include <cstdlib>
#include <cstring>

#include "ext/xie/export/export_vectors.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/process_domain.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// Adds the pixels x .. x + count - 1 of a line.
using CountKernel = void (*)(uint32_t *counts, uint32_t mask, const uint8_t *line, uint32_t x, uint32_t count);

struct HistogramExportState {
  uint32_t *counts;
  uint32_t size;  // 2^depth of the source's levels
  CountKernel count;
};

HistogramExportState &StateOf(const ElementPrivate *ep) { return *static_cast<HistogramExportState *>(ep->priv); }

void CountBits(uint32_t *counts, uint32_t, const uint8_t *line, uint32_t x, uint32_t count) {
  for (uint32_t i = x; i < x + count; i++) counts[(line[i >> 3] >> (i & 7)) & 1]++;
}
void CountBytes(uint32_t *counts, uint32_t mask, const uint8_t *line, uint32_t x, uint32_t count) {
  for (uint32_t i = x; i < x + count; i++) counts[line[i] & mask]++;
}
void CountPairs(uint32_t *counts, uint32_t mask, const uint8_t *line, uint32_t x, uint32_t count) {
  for (uint32_t i = x; i < x + count; i++) counts[(line[2 * i] | uint32_t(line[2 * i + 1]) << 8) & mask]++;
}
void CountQuads(uint32_t *counts, uint32_t mask, const uint8_t *line, uint32_t x, uint32_t count) {
  for (uint32_t i = x; i < x + count; i++) {
    uint32_t v;
    std::memcpy(&v, line + 4 * size_t(i), 4);
    counts[v & mask]++;
  }
}

CountKernel KernelOf(uint8_t dataClass) {
  switch (dataClass) {
    case BandClassBit:
      return CountBits;
    case BandClassByte:
      return CountBytes;
    case BandClassPair:
      return CountPairs;
    case BandClassQuad:
      return CountQuads;
    default:
      return nullptr;
  }
}

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(HistogramExportState), true, false);
}

int Initialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  HistogramExportState &state = StateOf(ep);
  const BandFormat &source = element->inputs[0].formats[0];
  state.count = KernelOf(source.dataClass);
  if (!state.count) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  state.size = uint32_t(1) << XieDepthOfLevels(source.levels);
  state.counts = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(state.size) * 4));
  if (!state.counts) return 0;
  if (!XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, 0x1, 0)) return 0;
  auto domainX = int32_t(XieField32(element, HistogramDomainXOffset));
  auto domainY = int32_t(XieField32(element, HistogramDomainYOffset));
  if (!XieInitProcessDomain(flo, element, XieField16(element, HistogramDomainOffset), domainX, domainY)) return 0;
  if (!XieInitOutputBands(flo, element, 0, -1)) return 0;
  // The domain is walked on the source's lines: a plane that misses the
  // image leaves them all outside.
  ep->inputs[0].bands[0].domainNone = ep->outputs[0].domainNone;
  return 1;
}

// The (level, count) pairs of the levels that occurred, in level order.
int Deliver(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  HistogramExportState &state = StateOf(ep);
  uint32_t levels = element->inputs[0].formats[0].levels;
  uint64_t limit = levels && levels < state.size ? levels : state.size, n = 0;
  for (uint64_t l = 0; l < limit; l++) n += state.counts[l] != 0;
  ElementBandState &out = ep->outputs[0];
  if (n) {
    out.current = 0;
    auto *entries = XieGetDestLines(flo, ep, &out, uint32_t(n * 8), 0);
    if (!entries) return 0;
    for (uint64_t l = 0, at = 0; l < limit; l++) {
      if (!state.counts[l]) continue;
      uint32_t pair[2] = {uint32_t(l), state.counts[l]};
      std::memcpy(entries + at, pair, sizeof pair);
      at += sizeof pair;
    }
    XieListLast<XieStrip>(out.strips)->final = 1;
    out.final = 1;
    out.current = uint32_t(n * 8);
    XieForwardDestStrips(flo, ep, &out);
  } else {
    XieCloseDestBand(flo, ep, &out);
  }
  XieNotifyExportAvailable(flo, element, 0, uint32_t(n));
  return 1;
}

int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  HistogramExportState &state = StateOf(ep);
  ElementBandState &in = ep->inputs[0].bands[0];
  const uint32_t mask = state.size - 1;
  while (in.current < in.availEnd) {
    const uint8_t *line = XieGetSrcLines(flo, ep, &in, 1, 1);
    if (!line || !ep->domain.startLine(flo, ep, &in, 1)) break;
    uint32_t x = 0;
    for (int32_t run; (run = ep->domain.nextRun(flo, ep, &in)) != 0; x += uint32_t(std::abs(run)))
      if (run > 0) state.count(state.counts, mask, line, x, uint32_t(run));
    in.current++;
  }
  XieReleaseSrcLines(flo, ep, &in);
  if (FloFailed(flo)) return 0;
  if (!(ep->openOutputs & 1) || in.current < in.format->height) return 1;
  return Deliver(flo, element, ep);
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) StateOf(ep).counts = XieCountedFree(StateOf(ep).counts);
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ExportClientHistogramVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
