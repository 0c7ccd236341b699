// ImportPhotomap at run time: a photomap's stored bands, taken as clones
// at start-up, go on as they are stored (pixel lines the server kept, or
// an encoded stream for consumers that take it) or are unpacked into
// canonical lines exactly as ImportClientPhoto unpacks client data.
// Nothing is waited for: every stored byte is there from the start, so a
// line that cannot be had means the stored data ended early.
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/import/photo_unpack.h"
#include "ext/xie/import/stored_strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_resources.h"

namespace {

constexpr uint32_t NotifyOffset = 8;

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }
uint8_t BandMask(uint8_t count) { return uint8_t((1u << (count < 3 ? count : 3)) - 1); }

PhotoUnpackState &StateOf(const ElementPrivate *ep) { return *static_cast<PhotoUnpackState *>(ep->priv); }
Photomap *PhotomapOf(FloElement *element) { return XieParams<ImportPhotomapParams>(element)->photomap; }

int CreateUnpacking(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(PhotoUnpackState), false, false);
}
int CreateStream(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

// The stored bands that hold an encoded stream (not pixel lines).
uint8_t EncodedBands(const FloElement *element) {
  uint8_t mask = 0;
  const ElementInput &input = element->inputs[0];
  for (uint8_t b = 0; b < input.bandCount && b < 3; b++)
    if (input.formats[b].dataClass >= BandClassLUT) mask |= BitOf(b);
  return mask;
}

int OpenOutputs(Photoflo *flo, FloElement *element, uint8_t mask) {
  ElementPrivate *ep = element->runPrivate;
  element->exportPending = element->dataAvailable = 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if ((mask & BitOf(b)) && !XieInitBand(flo, element, &ep->outputs[b], 0, 0, -1)) return 0;
  return 1;
}

void Drain(Photoflo *flo, ElementPrivate *ep, ElementBandState *in) {
  in->current = in->availEnd;
  XieReleaseSrcLines(flo, ep, in);
}

// Stored streams are unpacked for the output bands some consumer reads as
// pixels; the others are released whole to the stream consumers.  Stored
// pixel bands go on by reference.
int InitializeSingle(Photoflo *flo, FloElement *element) {
  uint8_t encoded = EncodedBands(element), needed = XieBandsNeedingPixels(flo, element), outputs = 0;
  UncompressedLayout layout = {};
  if (encoded && !XiePrepareUnpack(flo, element, NotifyOffset, &StateOf(element->runPrivate), &layout)) return 0;
  PhotoUnpackState &state = StateOf(element->runPrivate);
  state.notify = element->definition[NotifyOffset];
  const ElementInput &input = element->inputs[0];
  bool reversed = input.bandCount == 3 && layout.bandOrder == StreamMSFirst;
  uint8_t decoded = 0;
  for (uint8_t b = 0; b < input.bandCount && b < 3; b++) {
    uint8_t out = encoded & BitOf(b) && reversed ? uint8_t(2 - b) : b;
    if (!(encoded & BitOf(b)) || (needed & BitOf(out))) outputs |= BitOf(out);
    if ((encoded & BitOf(b)) && (needed & BitOf(out))) decoded |= BitOf(b);
  }
  if (!XieInitSingleUnpack(flo, element, &state, layout, decoded)) return 0;
  element->runPrivate->inputs[0].keep = XieBandsTakingStream(flo, element);
  if (!XieLoadStoredBands(flo, element, PhotomapOf(element)->strips, BandMask(input.bandCount), 0)) return 0;
  return OpenOutputs(flo, element, outputs);
}

int ActivateSingle(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  PhotoUnpackState &state = StateOf(ep);
  uint8_t encoded = EncodedBands(element);
  ElementInputState &input = ep->inputs[0];
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    UnpackBandState &record = state.bands[b];
    if (!(encoded & BitOf(b))) {
      if (!XiePassStoredStrip(flo, ep, b)) return 0;
      continue;
    }
    if (!record.decode) {
      Drain(flo, ep, &in);
      continue;
    }
    switch (XieUnpackSingleLines(flo, ep, &in, record)) {
      case UnpackStop::Failed:
        return 0;
      case UnpackStop::OutputWaits:
        break;
      case UnpackStop::OutputDone:
        Drain(flo, ep, &in);
        break;
      case UnpackStop::NeedData:
        return XieDecodeEndedEarly(flo, ep, ep->outputs[record.outBand], record.outBand, state);
    }
  }
  return 1;
}

int InitializeTriple(Photoflo *flo, FloElement *element) {
  UncompressedLayout layout;
  if (!XiePrepareUnpack(flo, element, NotifyOffset, &StateOf(element->runPrivate), &layout)) return 0;
  if (!XieInitTripleUnpack(flo, element, &StateOf(element->runPrivate), layout)) return 0;
  element->runPrivate->inputs[0].keep = XieBandsTakingStream(flo, element);
  if (!XieLoadStoredBands(flo, element, PhotomapOf(element)->strips, 1, 0)) return 0;
  return OpenOutputs(flo, element, 0x7);
}

int ActivateTriple(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  PhotoUnpackState &state = StateOf(ep);
  switch (XieUnpackTripleLines(flo, ep, &in, state)) {
    case UnpackStop::Failed:
      return 0;
    case UnpackStop::OutputWaits:
      return 1;
    case UnpackStop::OutputDone:
      Drain(flo, ep, &in);
      return 1;
    // Pixel-interleaved data is the client's band 0, whatever the band order.
    case UnpackStop::NeedData:
      return XieDecodeEndedEarly(flo, ep, ep->outputs[state.bands[0].outBand], 0, state);
  }
  return 1;
}

// Nobody reads pixels: each stored strip of a band some consumer takes as
// a stream goes on unchanged, one per band per activation.
int InitializeStream(Photoflo *flo, FloElement *element) {
  uint8_t keep = XieBandsTakingStream(flo, element) & BandMask(element->inputs[0].bandCount);
  element->runPrivate->inputs[0].keep = keep;
  if (!XieLoadStoredBands(flo, element, PhotomapOf(element)->strips, keep, 0)) return 0;
  return OpenOutputs(flo, element, keep);
}

int ActivateStream(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    if (!(input.keep & BitOf(b))) continue;
    ElementBandState &in = input.bands[b];
    if (XieStrip *strip = XieListFirst<XieStrip>(in.strips)) {
      in.current = uint32_t(XieStripEnd(strip));
      XieReleaseSrcLines(flo, ep, &in);
    }
    if (XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  }
  return 1;
}

}  // namespace

const ElementOps ImportPhotomapStreamVector = {.create = CreateStream,
                                               .initialize = InitializeStream,
                                               .activate = ActivateStream,
                                               .reset = XieResetElement,
                                               .destroy = XieDestroyElement};
const ElementOps ImportPhotomapSingleVector = {.create = CreateUnpacking,
                                               .initialize = InitializeSingle,
                                               .activate = ActivateSingle,
                                               .reset = XieResetElement,
                                               .destroy = XieDestroyElement};
const ElementOps ImportPhotomapTripleVector = {.create = CreateUnpacking,
                                               .initialize = InitializeTriple,
                                               .activate = ActivateTriple,
                                               .reset = XieResetElement,
                                               .destroy = XieDestroyElement};
