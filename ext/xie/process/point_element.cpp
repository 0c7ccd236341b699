// Point at run time, in its three shapes: band by band (with or without a
// process domain), one source band spread through a three-band LUT, and
// three source bands combined into one index of a one-band LUT.  The LUT
// is read again at every activation from the strips it arrived in; until it
// is whole the element waits for it.
#include <algorithm>

#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/point_kernels.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"

namespace {

enum PointInput { Source = 0, Table = 1 };

struct PointBand {
  PointKernel kernel;
  uint32_t byteTable[256];  // a byte source's entries, expanded once per run
  uint8_t byteTableBuilt;
  uint64_t multiplier;  // combined shape: this band's weight in the index
};
struct PointState {
  PointBand bands[3];
  uint64_t indexMask;  // combined shape
};

PointState *StateOf(FloElement *element) { return static_cast<PointState *>(element->runPrivate->priv); }
uint8_t BandMaskOf(const FloElement *element) { return element->definition[FieldPointBandMask] & 0x7; }
bool HasDomain(const FloElement *element) { return XieField16(element, FieldDomainTag) != 0; }
int ClassOf(const BandFormat &format) { return XieClassIndex(format.dataClass); }

int PointCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(PointState)), true, false);
}

// LUT band b as entries, once it has arrived whole (or its last strip came
// short); false while it is still coming, with the band made unready until
// its next strip.
bool TableOf(Photoflo *flo, ElementPrivate *ep, uint8_t b, PointLUT *lut) {
  ElementBandState &band = ep->inputs[Table].bands[b];
  const BandFormat &format = ep->element->inputs[Table].formats[b];
  lut->entryBytes = XieLUTEntryBytes(format.levels);
  uint64_t need = uint64_t(format.height) * lut->entryBytes;
  uint64_t held = std::min<uint64_t>(need, band.availEnd);
  if (held < need && !band.final) {
    band.threshold = band.queued + 1;
    band.inputState->ready &= uint8_t(~(1u << b));
    return false;
  }
  band.current = 0;
  lut->count = uint32_t(held / lut->entryBytes);
  lut->data = lut->count ? XieGetSrcLines(flo, ep, &band, uint32_t(held), 0) : nullptr;
  lut->byteTable = nullptr;
  return lut->data != nullptr;
}

// A missing table once every strip of it has come is a table this element
// cannot use.
bool TableOrFailure(Photoflo *flo, ElementPrivate *ep, uint8_t b, PointLUT *lut) {
  if (TableOf(flo, ep, b, lut)) return true;
  ElementBandState &band = ep->inputs[Table].bands[b];
  if (band.final && !FloFailed(flo)) XieSetElementFloError(flo, ep->element, FloErrorImplementation);
  return false;
}

void UseByteTable(PointBand &band, const BandFormat &source, PointLUT *lut) {
  if (source.dataClass != BandClassByte) return;
  if (!band.byteTableBuilt) XieExpandByteTable(*lut, band.byteTable);
  band.byteTableBuilt = 1;
  lut->byteTable = band.byteTable;
}

// Once the source band is used up, the LUT band goes too.
void ReleaseTableAfter(Photoflo *flo, ElementPrivate *ep, const ElementBandState &source, uint8_t b) {
  if (!source.final || !XieListEmpty(source.strips)) return;
  ElementBandState &band = ep->inputs[Table].bands[b];
  band.current = band.availEnd;
  XieReleaseSrcLines(flo, ep, &band);
}

// Output band b from source window `window` through LUT band b; a band
// already made (its LUT band given up with its source) is left alone.
void LookUpBand(Photoflo *flo, FloElement *element, ElementPrivate *ep, uint8_t b, uint8_t window, bool domain) {
  PointState *state = StateOf(element);
  PointLUT lut;
  if (!(ep->openOutputs & (1u << b)) || !TableOrFailure(flo, ep, b, &lut)) return;
  ElementBandState *src = &ep->inputs[Source].bands[window], *out = &ep->outputs[b];
  UseByteTable(state->bands[b], *src->format, &lut);
  PointKernel kernel = state->bands[b].kernel;
  uint32_t width = src->format->width;
  XieProcessLines(flo, ep, src, out, [&](uint8_t *d, const uint8_t *s) {
    if (!domain) {
      kernel(s, d, lut, 0, width);
      return true;
    }
    if (d != s) std::memcpy(d, s, std::min(out->pitch, src->pitch));
    return XieWalkDomainRuns(
        flo, ep, out, [&](uint32_t x, uint32_t n) { kernel(d, d, lut, x, n); }, [](uint32_t, uint32_t) {});
  });
  ReleaseTableAfter(flo, ep, *src, b);
}

int PointActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  uint8_t mask = BandMaskOf(element);
  bool domain = HasDomain(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (mask & (1u << b)) LookUpBand(flo, element, ep, b, b, domain);
  if (domain) XieSkipUnwalkedDomainLines(flo, ep, mask);
  return 1;
}

// One source band, three LUT bands, band mask 7: each source line makes
// the three output lines.
int PointSpreadActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  PointState *state = StateOf(element);
  PointLUT luts[3];
  for (uint8_t b = 0; b < 3; b++)
    if (!TableOrFailure(flo, ep, b, &luts[b])) return !FloFailed(flo);
  ElementBandState *src = &ep->inputs[Source].bands[0];
  for (uint8_t b = 0; b < 3; b++) UseByteTable(state->bands[b], *src->format, &luts[b]);
  uint32_t width = src->format->width;
  uint8_t *s = XieCurrentSrcLine(flo, ep, src), *d[3];
  for (uint8_t b = 0; b < 3; b++) d[b] = s ? XieCurrentDestLine(flo, ep, &ep->outputs[b]) : nullptr;
  while (s && d[0] && d[1] && d[2] && !FloFailed(flo)) {
    for (uint8_t b = 0; b < 3; b++) state->bands[b].kernel(s, d[b], luts[b], 0, width);
    s = XieNextSrcLine(flo, ep, src);
    for (uint8_t b = 0; b < 3; b++) d[b] = XieNextDestLine(flo, ep, &ep->outputs[b]);
  }
  XieReleaseSrcLines(flo, ep, src);
  for (uint8_t b = 0; b < 3; b++) ReleaseTableAfter(flo, ep, *src, b);
  return 1;
}

// Other masks: selected bands are looked up through their own window on
// the source; the others take the source's strips as they are.
int PointSpreadMaskedActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  uint8_t mask = BandMaskOf(element);
  for (uint8_t b = 0; b < 3; b++) {
    if (mask & (1u << b)) {
      LookUpBand(flo, element, ep, b, b, false);
      continue;
    }
    if (!XiePassStrips(flo, ep, &ep->inputs[Source].bands[b], &ep->outputs[b])) return 0;
  }
  return 1;
}

// The index of pixel x of the three source lines.
uint64_t IndexAt(const PointState *state, const int *classes, uint8_t *const *lines, uint32_t x) {
  uint64_t index = 0;
  for (int b = 0; b < 3; b++) index += uint64_t(XiePixelAt(lines[b], classes[b], x)) * state->bands[b].multiplier;
  return index & state->indexMask;
}

void CombineLine(const PointState *state, const int *classes, uint8_t *const *lines, uint8_t *d, int outClass,
                 const PointLUT &lut, uint32_t width) {
  bool bytes = classes[0] == ClassIndexByte && classes[1] == ClassIndexByte && classes[2] == ClassIndexByte &&
               outClass == ClassIndexByte;
  if (bytes) {
    uint64_t m0 = state->bands[0].multiplier, m1 = state->bands[1].multiplier, m2 = state->bands[2].multiplier;
    for (uint32_t x = 0; x < width; x++)
      d[x] = uint8_t(lut.Entry((lines[0][x] * m0 + lines[1][x] * m1 + lines[2][x] * m2) & state->indexMask));
    return;
  }
  if (outClass == ClassIndexBit) {
    XieStoreBitRun(d, 0, width, [&](uint32_t x) { return lut.Entry(IndexAt(state, classes, lines, x)) != 0; });
    return;
  }
  for (uint32_t x = 0; x < width; x++) XieSetPixelAt(d, outClass, x, lut.Entry(IndexAt(state, classes, lines, x)));
}

// Three source bands, one LUT: every pixel's three values make one index.
int PointCombineActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  PointState *state = StateOf(element);
  PointLUT lut;
  if (!TableOrFailure(flo, ep, 0, &lut)) return !FloFailed(flo);
  ElementBandState *out = &ep->outputs[0], *src[3];
  int classes[3];
  uint8_t *lines[3];
  for (uint8_t b = 0; b < 3; b++) {
    src[b] = &ep->inputs[Source].bands[b];
    classes[b] = ClassOf(*src[b]->format);
    lines[b] = XieCurrentSrcLine(flo, ep, src[b]);
  }
  int outClass = ClassOf(*out->format);
  uint32_t width = out->format->width;
  uint8_t *d = lines[0] && lines[1] && lines[2] ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (d && lines[0] && lines[1] && lines[2] && !FloFailed(flo)) {
    CombineLine(state, classes, lines, d, outClass, lut, width);
    for (uint8_t b = 0; b < 3; b++) lines[b] = XieNextSrcLine(flo, ep, src[b]);
    d = XieNextDestLine(flo, ep, out);
  }
  for (uint8_t b = 0; b < 3; b++) XieReleaseSrcLines(flo, ep, src[b]);
  ReleaseTableAfter(flo, ep, *src[0], 0);
  return 1;
}

// Weights by the LUT's band order (1 least significant band first, 2 most
// significant first) and the mask of the index range.
void SetUpCombined(FloElement *element, PointState *state) {
  const ElementInput &src = element->inputs[Source];
  uint64_t l0 = src.formats[0].levels, l1 = src.formats[1].levels, l2 = src.formats[2].levels;
  bool msFirst = element->inputs[Table].formats[0].width == 2;
  uint64_t weights[3] = {1, l0, l0 * l1};
  if (msFirst) {
    weights[0] = l1 * l2;
    weights[1] = l2;
    weights[2] = 1;
  }
  for (int b = 0; b < 3; b++) state->bands[b].multiplier = weights[b];
  uint64_t total = l0 * l1 * l2, range = 1;
  while (range < total) range <<= 1;
  state->indexMask = range - 1;
}

bool SetKernel(FloElement *element, PointState *state, uint8_t b, const BandFormat &source) {
  state->bands[b].kernel = XiePointKernel(ClassOf(source), ClassOf(element->outFormats[b]));
  return state->bands[b].kernel != nullptr;
}

int Implementation(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

int PointInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  PointState *state = StateOf(element);
  *state = PointState{};
  uint8_t sourceBands = element->inputs[Source].bandCount, tableBands = element->inputs[Table].bandCount;
  uint8_t mask = BandMaskOf(element) & XieBandsOf(element);
  ElementInputState *source = &ep->inputs[Source], *table = &ep->inputs[Table];
  if (sourceBands == 3 && tableBands == 1) {
    SetUpCombined(element, state);
    element->ops.activate = PointCombineActivate;
    ep->bandsAll = 1;
    if (!XieInitInputBands(flo, element, source, 0, 1, 0x7, 0)) return 0;
    if (!XieInitInputBands(flo, element, table, 0, 1, 0x1, 0)) return 0;
    return XieInitOutputBands(flo, element, 0, -1);
  }
  if (sourceBands == 1 && tableBands == 3) {
    for (uint8_t b = 0; b < 3; b++)
      if ((mask & (1u << b)) && !SetKernel(element, state, b, element->inputs[Source].formats[0]))
        return Implementation(flo, element);
    element->ops.activate = mask == 0x7 ? PointSpreadActivate : PointSpreadMaskedActivate;
    ep->bandsAll = mask == 0x7;
    if (mask != 0x7) source->bands[0].replicate = 0x6;
    if (!XieInitInputBands(flo, element, source, 0, 1, 0x1, 0)) return 0;
    if (!XieInitInputBands(flo, element, table, 0, 1, mask, 0)) return 0;
    return XieInitOutputBands(flo, element, 0, -1);
  }
  if (sourceBands != tableBands || (sourceBands != 1 && sourceBands != 3)) return Implementation(flo, element);
  for (uint8_t b = 0; b < sourceBands; b++)
    if ((mask & (1u << b)) && !SetKernel(element, state, b, element->inputs[Source].formats[b]))
      return Implementation(flo, element);
  bool domain = HasDomain(element);
  element->ops.activate = PointActivate;
  if (!XieInitInputBands(flo, element, source, 0, 1, mask, uint8_t(~mask & 0x7))) return 0;
  if (!mask) return 1;
  if (!XieInitInputBands(flo, element, table, 0, 1, mask, 0)) return 0;
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldDomainTag),
                            int32_t(XieField32(element, FieldDomainX)), int32_t(XieField32(element, FieldDomainY)),
                            mask))
    return 0;
  return XieInitOutputBands(flo, element, 0, domain ? Source : -1);
}

int PointReset(Photoflo *flo, FloElement *element) {
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XiePointOps = {
    .create = PointCreate,
    .initialize = PointInitialize,
    .activate = PointActivate,
    .reset = PointReset,
    .destroy = XieDestroyElement,
};
