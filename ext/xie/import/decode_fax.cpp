// ImportClientPhoto and ImportPhotomap in the bitonal codings (CCITT G3
// one- and two-dimensional, G4, TIFF-2, PackBits): the encoded strips of
// the input band are handed to the decoder one at a time (bit-reversed
// first for the LSFirst encoded order, into a private buffer when other
// consumers still take the stream), with the output lines that are free;
// a decoder error or an image that ends early answers FloValue with the
// decoder's status x 65536 + the lines decoded.
#include <algorithm>

#include "ext/xie/codecs/fax_decode.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/import/stored_strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"

namespace {

constexpr uint8_t EncodedLSFirst = 1;

struct FaxImportState {
  FaxDecodeState decoder;
  uint32_t heldEnd;  // one past the input byte of the strip the decoder holds
};

FaxImportState &StateOf(const ElementPrivate *ep) { return *static_cast<FaxImportState *>(ep->priv); }

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(FaxImportState), false, false);
}

// The decoder for the technique and parameters the data was encoded with.
int PrepareDecoder(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  FaxImportState &state = StateOf(ep);
  state = FaxImportState{};
  uint16_t technique = 0;
  uint32_t bytes = 0;
  const uint8_t *params = XieGetSourceDecodeParams(element, &technique, &bytes);
  const BandFormat &out = element->outFormats[0];
  bool fits = out.dataClass == BandClassBit && out.width <= INT32_MAX && out.height <= INT32_MAX;
  if (!params || bytes < (technique == FaxTechniquePackBits ? 2u : 3u) || !fits) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  FaxDecodeState &d = state.decoder;
  switch (FaxPrepareDecodeState(&d, technique, params, int32_t(out.width), int32_t(out.height))) {
    case FaxSetupResult::Ok:
      break;
    case FaxSetupResult::NoMemory:
      XieSetElementFloError(flo, element, FloErrorAlloc);
      return 0;
    default:
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
  }
  uint32_t lineBytes = out.pitch / 8 ? out.pitch / 8 : 1;
  d.linesPerStrip = int32_t(XieStandardStripSize / lineBytes ? XieStandardStripSize / lineBytes : 1);
  ep->inputs[0].keep = XieBandsTakingStream(flo, element);
  return 1;
}

int InitializeClient(Photoflo *flo, FloElement *element) {
  if (!PrepareDecoder(flo, element) || !XieInitAllInputs(flo, element, 0, 1)) return 0;
  return XieInitOutputBands(flo, element, uint32_t(StateOf(element->runPrivate).decoder.linesPerStrip), -1);
}

int InitializePhotomap(Photoflo *flo, FloElement *element) {
  if (!PrepareDecoder(flo, element)) return 0;
  Photomap *photomap = XieParams<ImportPhotomapParams>(element)->photomap;
  if (!XieLoadStoredBands(flo, element, photomap->strips, 1, 0)) return 0;
  return XieInitOutputBands(flo, element, uint32_t(StateOf(element->runPrivate).decoder.linesPerStrip), -1);
}

int FailValue(Photoflo *flo, FloElement *element, const FaxDecodeState &d) {
  XieSetElementFloValueError(flo, element, uint32_t(d.status) * 65536u + uint32_t(d.linesDone & 0xFFFF));
  return 0;
}

int Fail(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

void Drain(Photoflo *flo, ElementPrivate *ep, ElementBandState &in) {
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
}

// Hands the decoder the rest of the input's current strip, in the bit
// order it decodes, or the end of the input; false when it must wait for
// more (or `ok` is 0 after a failure).
bool TakeStrip(Photoflo *flo, ElementPrivate *ep, FaxImportState &state, int *ok) {
  ElementBandState &in = ep->inputs[0].bands[0];
  FaxDecodeState &d = state.decoder;
  if (in.current >= in.availEnd) {
    // Final data that is used up: the decoder ends on what it holds.
    if (!in.final) return false;
    d.stripState = FaxStripNoMore;
    return true;
  }
  uint8_t *bytes = XieGetSrcLines(flo, ep, &in, 1, 1);
  if (!bytes || !in.curStrip) {
    *ok = Fail(flo, ep->element);
    return false;
  }
  uint32_t length = in.stripEnd - in.current;
  if (d.encodedOrder == EncodedLSFirst) {
    bool shared = (ep->inputs[0].keep & 1) || !XieStripIsWritable(flo, ep, in.curStrip);
    if (shared) {
      if (uint32_t(d.reverseBufferSize) < length) {
        d.reverseBuffer = XieCountedFree(d.reverseBuffer);
        d.reverseBufferSize = 0;
        d.reverseBuffer = static_cast<uint8_t *>(XieAllocForElement(flo, ep->element, CheckedSize(length)));
        if (!d.reverseBuffer) {
          *ok = 0;
          return false;
        }
        d.reverseBufferSize = int32_t(length);
      }
      FaxReverseBitsInto(d.reverseBuffer, bytes, length);
      bytes = d.reverseBuffer;
    } else {
      FaxReverseBits(bytes, length);
    }
  }
  d.strip = bytes;
  d.stripLength = int32_t(length);
  d.finalStrip = in.final && in.stripEnd >= in.availEnd && in.curStrip->final;
  d.stripState = FaxStripNew;
  state.heldEnd = in.stripEnd;
  return true;
}

// The output lines from the current one to the end of its strip (no more
// than the image has left and the line array holds), handed to the decoder.
bool GiveLines(Photoflo *flo, ElementPrivate *ep, FaxDecodeState &d) {
  ElementBandState &out = ep->outputs[0];
  if (!XieGetDestLine(flo, ep, &out, 0)) return false;
  uint32_t n = std::min({out.stripEnd - out.current, uint32_t(d.imageHeight - d.linesDone), out.lineArrayCount});
  if (!n || !XieMapSrcLines(flo, ep, &out, 0, out.current, n, 0)) return false;
  d.lines = out.lineArray;
  d.linesWanted = int32_t(n);
  return true;
}

// Decodes what the input holds; 0 with a flo error recorded.
int Decode(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  FaxImportState &state = StateOf(ep);
  FaxDecodeState &d = state.decoder;
  ElementBandState &in = ep->inputs[0].bands[0];
  ElementBandState &out = ep->outputs[0];
  int ok = 1;
  for (;;) {
    if (d.stripState == FaxStripNone && !TakeStrip(flo, ep, state, &ok)) return ok;
    if (!GiveLines(flo, ep, d)) return FloFailed(flo) ? 0 : Fail(flo, element);
    int32_t made = d.decoder(&d);
    if (made < 0 || made > d.linesWanted) return FailValue(flo, element, d);
    if (!d.normal)
      for (int32_t i = 0; i < made; i++) FaxReverseLine(d.lines[i], out.pitch, d.width, d.radiometric != 0);
    d.linesDone += made;
    out.current += uint32_t(made);
    XieForwardDestStrips(flo, ep, &out);
    if (d.linesDone >= d.imageHeight) {
      Drain(flo, ep, in);
      return 1;
    }
    if (d.status != FaxStatusOk) return FailValue(flo, element, d);
    if (d.windowPending) {
      if (d.stripState != FaxStripWantsNext) return Fail(flo, element);
      bool last = d.finalStrip;
      in.current = state.heldEnd;
      XieReleaseSrcLines(flo, ep, &in);
      d.strip = nullptr;
      d.stripLength = 0;
      d.stripState = last ? FaxStripNoMore : FaxStripNone;
    } else if (made == 0) {
      return Fail(flo, element);  // neither lines nor a request for input
    }
  }
}

int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!(ep->openOutputs & 1)) {
    Drain(flo, ep, in);
    return 1;
  }
  return Decode(flo, element, ep);
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) FaxReleaseDecodeState(&StateOf(ep).decoder);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ImportClientPhotoFaxVector = {.create = Create,
                                               .initialize = InitializeClient,
                                               .activate = Activate,
                                               .reset = Reset,
                                               .destroy = XieDestroyElement};
const ElementOps ImportPhotomapFaxVector = {.create = Create,
                                            .initialize = InitializePhotomap,
                                            .activate = Activate,
                                            .reset = Reset,
                                            .destroy = XieDestroyElement};
