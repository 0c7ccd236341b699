// ImportClientPhoto at run time: the client's encoded bytes, queued by
// PutClientData, cut into strips for consumers that take the stream as it
// is (the stream vector), or unpacked into canonical lines, one stream per
// band (the single-band vector: single-band data and triple data band by
// plane) or one stream for all three bands (the triple-band vector: band
// by pixel).  A band whose bytes are not all there for a line waits until
// more arrive; bytes after the last line of final data are dropped.
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/import/photo_unpack.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

PhotoUnpackState &StateOf(const ElementPrivate *ep) { return *static_cast<PhotoUnpackState *>(ep->priv); }

int CreateUnpacking(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(PhotoUnpackState), false, false);
}
int CreateStream(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

// Consumers that take the encoded bytes still get them as they are
// released; every band waits for one byte.
int SetUpBands(Photoflo *flo, FloElement *element, bool outputs) {
  element->runPrivate->inputs[0].keep = XieBandsTakingStream(flo, element);
  if (!XieInitAllInputs(flo, element, 0, 1)) return 0;
  return !outputs || XieInitOutputBands(flo, element, 0, -1);
}

// What is released of a band that waits: everything when its data is
// final (padding and bytes past the image), else what the lines used; the
// band is run again only when more data comes.
void ReleaseWaiting(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, bool drain) {
  if (drain || in->final) in->current = in->availEnd;
  XieReleaseSrcLines(flo, ep, in);
  in->threshold = in->queued + 1;
  in->inputState->ready &= uint8_t(~BitOf(in->band));
}

int InitializeStream(Photoflo *flo, FloElement *element) { return SetUpBands(flo, element, false); }

// Every byte that came is released, and so handed to the stream
// consumers in strips of the standard size.
int ActivateStream(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
  }
  return 1;
}

int InitializeSingle(Photoflo *flo, FloElement *element) {
  UncompressedLayout layout;
  if (!XiePrepareUnpack(flo, element, ImportPhotoNotifyOffset, &StateOf(element->runPrivate), &layout)) return 0;
  if (!XieInitSingleUnpack(flo, element, &StateOf(element->runPrivate), layout, 0x7)) return 0;
  return SetUpBands(flo, element, true);
}

// Each band scheduled (every band when the idle pass runs the element).
int ActivateSingle(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  PhotoUnpackState &state = StateOf(ep);
  uint8_t bands = ep->scheduled ? ep->scheduled : 0x7;
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    if (!(bands & input.pending & BitOf(b))) continue;
    ElementBandState &in = input.bands[b];
    UnpackBandState &record = state.bands[b];
    switch (XieUnpackSingleLines(flo, ep, &in, record)) {
      case UnpackStop::Failed:
        return 0;
      case UnpackStop::OutputWaits:
        break;
      case UnpackStop::OutputDone:
        ReleaseWaiting(flo, ep, &in, true);
        break;
      case UnpackStop::NeedData:
        if (in.final) return XieDecodeEndedEarly(flo, ep, ep->outputs[record.outBand], record.outBand, state);
        ReleaseWaiting(flo, ep, &in, false);
        break;
    }
  }
  return 1;
}

int InitializeTriple(Photoflo *flo, FloElement *element) {
  UncompressedLayout layout;
  if (!XiePrepareUnpack(flo, element, ImportPhotoNotifyOffset, &StateOf(element->runPrivate), &layout)) return 0;
  if (!XieInitTripleUnpack(flo, element, &StateOf(element->runPrivate), layout)) return 0;
  return SetUpBands(flo, element, true);
}

int ActivateTriple(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  PhotoUnpackState &state = StateOf(ep);
  if (!(ep->inputs[0].pending & 1)) return 1;
  switch (XieUnpackTripleLines(flo, ep, &in, state)) {
    case UnpackStop::Failed:
      return 0;
    case UnpackStop::OutputWaits:
      return 1;
    case UnpackStop::OutputDone:
      ReleaseWaiting(flo, ep, &in, true);
      return 1;
    // Pixel-interleaved data is the client's band 0, whatever the band order.
    case UnpackStop::NeedData:
      if (in.final) return XieDecodeEndedEarly(flo, ep, ep->outputs[state.bands[0].outBand], 0, state);
      ReleaseWaiting(flo, ep, &in, false);
      return 1;
  }
  return 1;
}

}  // namespace

const ElementOps ImportClientPhotoStreamVector = {.create = CreateStream,
                                                  .initialize = InitializeStream,
                                                  .activate = ActivateStream,
                                                  .reset = XieResetElement,
                                                  .destroy = XieDestroyElement};
const ElementOps ImportClientPhotoSingleVector = {.create = CreateUnpacking,
                                                  .initialize = InitializeSingle,
                                                  .activate = ActivateSingle,
                                                  .reset = XieResetElement,
                                                  .destroy = XieDestroyElement};
const ElementOps ImportClientPhotoTripleVector = {.create = CreateUnpacking,
                                                  .initialize = InitializeTriple,
                                                  .activate = ActivateTriple,
                                                  .reset = XieResetElement,
                                                  .destroy = XieDestroyElement};
