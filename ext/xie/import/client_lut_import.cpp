// ImportClientLUT at run time: each band's table arrives in any number of
// PutClientData requests and is collected into one cleared buffer (a power
// of two of bytes), which goes on as a single LUT strip once the client's
// data for the band is final.  Entries the client did not send stay 0;
// bytes past the table are dropped.
#include <algorithm>
#include <bit>
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

struct ClientLUTBand {
  uint32_t received;    // bytes stored so far
  uint32_t total;       // bytes of the table: length x entry size
  uint32_t bufferSize;  // the power of two the strip carries
  uint8_t entrySize;
  uint8_t outBand;  // the output band this client band fills
};

struct ClientLUTState {
  ClientLUTBand bands[3];
};

ClientLUTState &StateOf(const ElementPrivate *ep) { return *static_cast<ClientLUTState *>(ep->priv); }

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(ClientLUTState), false, false);
}

// Sizes come from the output band each client band fills, so that the
// strip always holds what its format says.
int Initialize(Photoflo *flo, FloElement *element) {
  ClientLUTState &state = StateOf(element->runPrivate);
  uint8_t bands = element->inputs[0].bandCount, order = element->definition[5];
  for (uint8_t b = 0; b < bands && b < 3; b++) {
    ClientLUTBand &band = state.bands[b];
    band.outBand = bands == 3 && order == 2 ? uint8_t(2 - b) : b;
    const BandFormat &out = element->outFormats[band.outBand];
    band.entrySize = XieLUTEntryBytes(out.levels);
    CheckedSize total = CheckedSize(out.height) * band.entrySize;
    uint64_t buffer = total.value() <= 2 ? 2 : std::bit_ceil(total.value());
    if (!total.fits(XieMaxStripBytes) || buffer > XieMaxStripBytes) {
      XieSetElementFloError(flo, element, FloErrorAlloc);
      return 0;
    }
    band.total = uint32_t(total.value());
    band.bufferSize = total.value() == 0 ? 1 : uint32_t(buffer);
    band.received = 0;
  }
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

// Copies what is queued on the input into the table, up to its end.
void Collect(ElementBandState &in, ClientLUTBand &band, uint8_t *table) {
  for (XieStrip *strip = XieListFirst<XieStrip>(in.strips); strip; strip = XieListNext(in.strips, strip)) {
    uint64_t from = std::max<uint64_t>(in.current, strip->first), end = XieStripEnd(strip);
    if (from >= end || band.received >= band.total) continue;
    uint32_t take = uint32_t(std::min<uint64_t>(end - from, band.total - band.received));
    std::memcpy(table + band.received, XieUnitAddress(strip, uint32_t(from), 1), take);
    band.received += take;
  }
  in.current = in.availEnd;
}

int Activate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  ClientLUTState &state = StateOf(ep);
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    ClientLUTBand &band = state.bands[b];
    ElementBandState &out = ep->outputs[band.outBand];
    if (!(ep->openOutputs & (1u << band.outBand))) {
      in.current = in.availEnd;
      XieReleaseSrcLines(flo, ep, &in);
      continue;
    }
    out.current = 0;
    uint8_t *table = XieGetDestLines(flo, ep, &out, band.bufferSize, 0);
    if (!table) return 0;
    Collect(in, band, table);
    XieReleaseSrcLines(flo, ep, &in);
    if (!in.final) continue;
    XieListLast<XieStrip>(out.strips)->final = 1;
    out.final = 1;
    out.current = band.bufferSize;
    XieForwardDestStrips(flo, ep, &out);
  }
  return 1;
}

}  // namespace

const ElementOps ImportClientLUTVector = {.create = Create,
                                          .initialize = Initialize,
                                          .activate = Activate,
                                          .reset = XieResetElement,
                                          .destroy = XieDestroyElement};
