// ExportClientPhoto and ExportPhotomap in the bitonal codings (CCITT G3
// one- and two-dimensional, G4, TIFF-2, PackBits): the encoder is given
// the bit lines that are there, no more than the line-pointer array holds,
// and output buffers of the standard strip size; a full buffer goes on
// (bit-reversed for the LSFirst encoded order) before the encoder resumes,
// even after the last line, so that no code or final EOL is lost.
#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/export/photo_export.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

constexpr int32_t EncodedLSFirst = 1;

struct FaxExportState {
  FaxEncodeState coder;
  uint8_t holding;  // the coder holds an output buffer
};

FaxExportState &StateOf(const ElementPrivate *ep) { return *static_cast<FaxExportState *>(ep->priv); }

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(FaxExportState), false, false);
}

int Initialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  FaxExportState &state = StateOf(ep);
  state = FaxExportState{};
  const BandFormat &source = element->inputs[0].formats[0];
  uint16_t technique = XieParams<ExportEncoding>(element)->encodeTechnique;
  if (source.dataClass != BandClassBit || source.width > INT32_MAX || source.height > INT32_MAX) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  switch (FaxPrepareEncodeState(&state.coder, technique, XiePhotoExportParams(element), int32_t(source.width),
                                int32_t(source.height), int32_t(XieStandardStripSize))) {
    case FaxSetupResult::Ok:
      break;
    case FaxSetupResult::BadParameter:
      XieSetElementFloTechniqueError(flo, element, TechniqueEncode, technique, element->techniqueWords);
      return 0;
    case FaxSetupResult::NoMemory:
      XieSetElementFloError(flo, element, FloErrorAlloc);
      return 0;
    case FaxSetupResult::UnknownTechnique:
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
  }
  if (element->flags & ElementIsClientExport) state.coder.notify = element->definition[ExportNotifyOffset];
  uint32_t lines = XieStandardStripSize / (source.pitch / 8 ? source.pitch / 8 : 1);
  if (!XieInitAllInputs(flo, element, lines ? lines : 1, lines ? lines : 1)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// The bytes the coder wrote into its buffer become part of the stream.
void Commit(ElementBandState &out, FaxEncodeState &s) {
  uint32_t used = uint32_t(s.outPos - s.outBuffer);
  if (s.encodedOrder == EncodedLSFirst) FaxReverseBits(s.outBuffer, used);
  out.current += used;
  XieCutEncodedBand(&out);
}

// After the last line: the bits of a partly filled byte (pad bits zero),
// then the band is finished.
int Finish(Photoflo *flo, ElementPrivate *ep, ElementBandState &out, FaxEncodeState &s) {
  Commit(out, s);
  if (s.bitCount) {
    uint8_t *dst = XieGetDestLines(flo, ep, &out, 1, 1);
    if (!dst) return 0;
    *dst = uint8_t(s.bitBuffer >> 24);
    if (s.encodedOrder == EncodedLSFirst) FaxReverseBits(dst, 1);
    out.current++;
  }
  return XieFinishEncodedBand(flo, ep, &out);
}

int Fail(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

// Codes what the input holds; 0 with a flo error recorded.
int Encode(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  FaxExportState &state = StateOf(ep);
  FaxEncodeState &s = state.coder;
  ElementBandState &in = ep->inputs[0].bands[0];
  ElementBandState &out = ep->outputs[0];
  for (;;) {
    if (s.linesDone >= s.imageHeight && !s.wantsBuffer) return Finish(flo, ep, out, s);
    if (!state.holding) {
      uint8_t *buffer = XieGetDestLines(flo, ep, &out, XieStandardStripSize, 1);
      if (!buffer) return 0;
      s.outBuffer = buffer;
      s.outSize = int32_t(XieStandardStripSize);
      s.outState = FaxOutNew;
      state.holding = 1;
    }
    in.current = uint32_t(s.linesDone);
    int32_t n = FaxEncodeBatch(in.availEnd, s.imageHeight, s.linesDone, int32_t(in.lineArrayCount));
    if (n > 0 && !XieMapSrcLines(flo, ep, &in, 0, in.current, uint32_t(n), 1)) return Fail(flo, element);
    if (n <= 0 && !s.wantsBuffer) return 1;  // waits for lines
    s.lines = in.lineArray;
    s.lineCount = n > 0 ? n : 0;
    int32_t done = s.encoder(&s);
    if (done < 0 || s.status >= FaxEncodeNoBuffer || done > s.lineCount) return Fail(flo, element);
    s.linesDone += done;
    in.current = uint32_t(s.linesDone);
    if (s.wantsBuffer) {
      if (s.outState != FaxOutFull) return Fail(flo, element);
      Commit(out, s);
      state.holding = 0;
    } else if (done == 0 && s.linesDone < s.imageHeight) {
      return Fail(flo, element);  // lines given, none coded, no buffer asked for
    }
  }
}

int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!(ep->openOutputs & 1)) {
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
    return 1;
  }
  uint8_t was = element->dataAvailable;
  int ok = Encode(flo, element, ep);
  XieReleaseSrcLines(flo, ep, &in);
  if (!ok) return 0;
  XiePhotoExportAvailable(flo, element, was, 0);
  return 1;
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) FaxReleaseEncodeState(&StateOf(ep).coder);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ExportClientPhotoFaxVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
const ElementOps ExportPhotomapFaxVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
