// Unpacking uncompressed image data line by line: the records chosen at
// start-up, and the loops that take a line's bytes from the input band
// (joined across strips when a line straddles them), unpack it into the
// output line and step to the next line, which may begin inside the last
// byte of this one.
#include "ext/xie/import/photo_unpack.h"

#include "client_values.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// Bytes from `current` that hold the line beginning at bit `lineBit`.
uint32_t LineBytes(uint32_t lineBit, uint32_t pitch) {
  return uint32_t(PaddedBits(CheckedSize(lineBit) + pitch, 8).value() / 8);
}

// After a line: the next begins (lineBit + pitch) bits further on.
void StepLine(ElementBandState *in, UnpackBandState &record) {
  uint64_t bits = uint64_t(record.lineBit) + in->format->pitch;
  in->current += uint32_t(bits / 8);
  record.lineBit = uint8_t(bits % 8);
}

// A stream band fills the lines of its output band, which band order may
// make another band than its own number: each of its lines must hold that
// band's width of pixels of that band's depth.
bool LinesFit(const BandFormat &in, uint32_t leftPad, const BandFormat &out) {
  return out.depth <= in.stride && uint64_t(in.stride) * out.width + leftPad <= in.pitch;
}

// The layout of UNCOMPRESSED-SINGLE or UNCOMPRESSED-TRIPLE decode
// parameters; false when they are missing or short.
bool LayoutOf(uint16_t technique, const uint8_t *p, uint32_t bytes, UncompressedLayout *layout) {
  if (!p) return false;
  if (technique == TechniqueUncompressedSingle && bytes >= 5) {
    *layout = {.fillOrder = p[0], .pixelOrder = p[1], .bandOrder = StreamLSFirst, .leftPad = {p[3], 0, 0}};
    return true;
  }
  if (technique == TechniqueUncompressedTriple && bytes >= 13) {
    *layout = {.fillOrder = p[3], .pixelOrder = p[7], .bandOrder = p[11], .leftPad = {p[0], p[1], p[2]}};
    return true;
  }
  return false;
}

}  // namespace

int XiePrepareUnpack(Photoflo *flo, FloElement *element, uint32_t notifyOffset, PhotoUnpackState *state,
                     UncompressedLayout *layout) {
  *state = PhotoUnpackState{};
  state->notify = element->definition[notifyOffset];
  uint16_t technique;
  uint32_t bytes;
  const uint8_t *params = XieGetSourceDecodeParams(element, &technique, &bytes);
  state->technique = technique;
  if (LayoutOf(technique, params, bytes, layout)) return 1;
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

int XieInitSingleUnpack(Photoflo *flo, FloElement *element, PhotoUnpackState *state, const UncompressedLayout &layout,
                        uint8_t mask) {
  const ElementInput &input = element->inputs[0];
  bool reversed = input.bandCount == 3 && layout.bandOrder == StreamMSFirst;
  for (uint8_t b = 0; b < input.bandCount && b < 3; b++) {
    UnpackBandState &record = state->bands[b];
    record.outBand = reversed ? uint8_t(2 - b) : b;
    if (!(mask & BitOf(b))) continue;
    const BandFormat &in = input.formats[b], &out = element->outFormats[record.outBand];
    if (!LinesFit(in, layout.leftPad[b], out)) return XieElementFailure(flo, element, FloErrorMatch);
    record.decode = 1;
    record.leftPad = layout.leftPad[b];
    record.lineBit = 0;
    record.unpack =
        XieChooseSingleUnpack(out.depth, in.stride, record.leftPad, in.pitch, layout.fillOrder, layout.pixelOrder);
    if (!record.unpack) return XieElementFailure(flo, element, FloErrorImplementation);
  }
  return 1;
}

int XieInitTripleUnpack(Photoflo *flo, FloElement *element, PhotoUnpackState *state, const UncompressedLayout &layout) {
  const BandFormat &in = element->inputs[0].formats[0];
  for (uint8_t i = 0; i < 3; i++) {
    UnpackBandState &record = state->bands[i];
    record.outBand = layout.bandOrder == StreamMSFirst ? uint8_t(2 - i) : i;
    const BandFormat &out = element->outFormats[record.outBand];
    if (out.width != in.width || out.height != in.height) return XieElementFailure(flo, element, FloErrorMatch);
    state->fieldDepths[i] = out.depth;
  }
  UnpackBandState &first = state->bands[0];
  first.leftPad = layout.leftPad[0];
  first.lineBit = 0;
  first.decode = 1;
  XieFieldUnpack routines[3];
  XieFieldPlace places[3];
  if (XieChooseFieldUnpacks(state->fieldDepths, first.leftPad, in.stride, layout.fillOrder, layout.pixelOrder, routines,
                            places)) {
    for (int i = 0; i < 3; i++) {
      state->bands[i].fieldUnpack = routines[i];
      state->bands[i].place = places[i];
    }
    return 1;
  }
  first.general = 1;
  first.tripleUnpack = XieChooseTripleUnpack(layout.fillOrder, layout.pixelOrder);
  return 1;
}

UnpackStop XieUnpackSingleLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, UnpackBandState &record) {
  ElementBandState *out = &ep->outputs[record.outBand];
  if (XieOutputComplete(*out)) return UnpackStop::OutputDone;
  const BandFormat &f = *in->format, &image = *out->format;
  uint8_t *src = XieGetSrcLines(flo, ep, in, LineBytes(record.lineBit, f.pitch), 0);
  if (!src) return FloFailed(flo) ? UnpackStop::Failed : UnpackStop::NeedData;
  uint8_t *dst = XieCurrentDestLine(flo, ep, out);
  while (src && dst) {
    record.unpack(src, dst, image.width, uint32_t(record.lineBit) + record.leftPad, image.depth, f.stride);
    StepLine(in, record);
    dst = XieNextDestLine(flo, ep, out);
    if (dst) src = XieGetSrcLines(flo, ep, in, LineBytes(record.lineBit, f.pitch), 0);
  }
  if (FloFailed(flo)) return UnpackStop::Failed;
  if (!dst) return XieOutputComplete(*out) ? UnpackStop::OutputDone : UnpackStop::OutputWaits;
  return UnpackStop::NeedData;
}

UnpackStop XieUnpackTripleLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, PhotoUnpackState &state) {
  UnpackBandState &first = state.bands[0];
  ElementBandState *outs[3];
  bool complete = true;
  for (int i = 0; i < 3; i++) {
    outs[i] = &ep->outputs[state.bands[i].outBand];
    complete = complete && XieOutputComplete(*outs[i]);
  }
  if (complete) return UnpackStop::OutputDone;
  const BandFormat &f = *in->format;
  // Byte-aligned pixels make whole-byte lines: the line bit stays 0.
  auto need = [&] { return first.general ? LineBytes(first.lineBit, f.pitch) : f.pitch / 8; };
  uint8_t *src = XieGetSrcLines(flo, ep, in, need(), 0);
  if (!src) return FloFailed(flo) ? UnpackStop::Failed : UnpackStop::NeedData;
  uint8_t *dst[3] = {};
  bool lines = true;
  for (int i = 0; lines && i < 3; i++) lines = (dst[i] = XieCurrentDestLine(flo, ep, outs[i])) != nullptr;
  while (src && lines) {
    uint32_t width = outs[0]->format->width;
    if (first.general) {
      first.tripleUnpack(src, dst, width, uint32_t(first.lineBit) + first.leftPad, state.fieldDepths, f.stride);
      StepLine(in, first);
    } else {
      for (int i = 0; i < 3; i++) state.bands[i].fieldUnpack(src, dst[i], width, state.bands[i].place);
      in->current += f.pitch / 8;
    }
    // Every output steps on, even after one of them stopped.
    for (int i = 0; i < 3; i++) lines = (dst[i] = XieNextDestLine(flo, ep, outs[i])) != nullptr && lines;
    if (lines) src = XieGetSrcLines(flo, ep, in, need(), 0);
  }
  if (FloFailed(flo)) return UnpackStop::Failed;
  if (!lines) {
    complete = true;
    for (ElementBandState *out : outs) complete = complete && XieOutputComplete(*out);
    return complete ? UnpackStop::OutputDone : UnpackStop::OutputWaits;
  }
  return UnpackStop::NeedData;
}

int XieDecodeEndedEarly(Photoflo *flo, ElementPrivate *ep, const ElementBandState &out, uint8_t band,
                        const PhotoUnpackState &state) {
  FloElement *element = ep->element;
  if (state.notify)
    XieSendElementEvent(
        flo, element, XieEventDecodeNotify, band,
        DecodeNotifyFields{
            .technique = state.technique, .aborted = 1, .pad = 0, .width = out.format->width, .height = out.current});
  XieSetElementFloValueError(flo, element, out.format->height);
  return 0;
}
