// ImportClientPhoto and ImportPhotomap in JPEG baseline: one stream per
// encoded input band (a single band, three one-component streams, or one
// interleaved stream of three components), each fed the input's strips in
// turn and its decoded rows copied into the output band of each component
// (2 - i in MSFirst band order).  A stream whose size or components differ
// from the element's answers FloImplementation before any line; a bad or
// truncated stream DecodeNotify when asked for, then FloValue.
#include <algorithm>
#include <cstring>

#include "ext/xie/codecs/jpeg_decode.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/import/stored_strips.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_resources.h"

namespace {

constexpr uint32_t PhotomapNotifyOffset = 8;
// Calls that may make no rows and ask for no input before the codec is
// taken to be stuck (one decodes an MCU row held back for upsampling).
constexpr int IdleCallLimit = 8;

struct JpegBandStream {
  JpegDecodeState state;
  JpegDecompressInfo codec;
  uint8_t buffer[JpegInputBufferSize];
  uint8_t input;          // input band
  uint8_t outputs[3];     // output band of each scan component
  uint8_t outputCount;
  uint8_t checked;        // the headers were checked against the element
  uint8_t holding;        // the codec reads from the input's bytes [heldFirst, heldEnd)
  uint8_t endGiven;       // the end of the input was handed over
  uint32_t heldFirst, heldEnd;
  uint32_t delivered[3];  // rows of each component copied out
  uint32_t count[3];      // rows of each component the last call delivered
  uint32_t copied[3];     // of those, the rows copied out
};

struct JpegImportState {
  JpegDecompressMethods methods;
  JpegDecompressMemoryMethods memory;
  JpegBandStream streams[3];
  uint8_t streamCount;
  uint8_t notify;
};

JpegImportState &StateOf(const ElementPrivate *ep) { return *static_cast<JpegImportState *>(ep->priv); }

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(JpegImportState), false, false);
}

int Fail(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

// Parameter bytes: interleave, band order, up-sample.
int Prepare(Photoflo *flo, FloElement *element, uint8_t notify) {
  ElementPrivate *ep = element->runPrivate;
  JpegImportState &state = StateOf(ep);
  state = JpegImportState{};
  state.notify = notify;
  uint16_t technique = 0;
  uint32_t bytes = 0;
  const uint8_t *p = XieGetSourceDecodeParams(element, &technique, &bytes);
  if (!p || bytes < 3) return Fail(flo, element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (element->outFormats[b].dataClass != BandClassByte) return Fail(flo, element);
  uint8_t inputs = element->inputs[0].bandCount;
  bool interleaved = inputs < element->bandCount;
  bool reversed = element->bandCount == 3 && p[1] == 2;
  state.streamCount = inputs;
  for (uint8_t i = 0; i < inputs && i < 3; i++) {
    JpegBandStream &stream = state.streams[i];
    stream.state.codec = &stream.codec;
    stream.state.methods = &state.methods;
    stream.state.memoryMethods = &state.memory;
    stream.state.upSample = p[2];
    stream.state.needStrip = 1;
    stream.codec.inputBuffer = stream.buffer;
    stream.input = i;
    stream.outputCount = interleaved ? 3 : 1;
    for (uint8_t c = 0; c < stream.outputCount; c++) {
      uint8_t band = interleaved ? c : i;
      stream.outputs[c] = reversed ? uint8_t(2 - band) : band;
    }
  }
  ep->inputs[0].keep = XieBandsTakingStream(flo, element);
  return 1;
}

int InitializeClient(Photoflo *flo, FloElement *element) {
  if (!Prepare(flo, element, element->definition[ImportPhotoNotifyOffset])) return 0;
  if (!XieInitAllInputs(flo, element, 0, 1)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

int InitializePhotomap(Photoflo *flo, FloElement *element) {
  if (!Prepare(flo, element, element->definition[PhotomapNotifyOffset])) return 0;
  Photomap *photomap = XieParams<ImportPhotomapParams>(element)->photomap;
  uint8_t bands = uint8_t((1u << std::min<uint8_t>(element->inputs[0].bandCount, 3)) - 1);
  if (!XieLoadStoredBands(flo, element, photomap->strips, bands, 0)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// The size of each component's rows against its output band, and the
// component count against the streams the element was told of.
bool HeadersMatch(const FloElement *element, const JpegBandStream &stream) {
  const JpegDecompressInfo &codec = stream.codec;
  if (codec.numComponents != stream.outputCount || codec.compsInScan != stream.outputCount) return false;
  for (uint8_t c = 0; c < stream.outputCount; c++) {
    const BandFormat &out = element->outFormats[stream.outputs[c]];
    const JpegComponent *comp = codec.scanComponents[c];
    uint32_t width = stream.state.upSample ? uint32_t(codec.imageWidth) : comp->trueWidth;
    uint32_t height = stream.state.upSample ? uint32_t(codec.imageHeight) : comp->trueHeight;
    if (width != out.width || height != out.height) return false;
  }
  return true;
}

// Rows of each component the last call delivered (`rows` its result):
// with up-sampling `rows` of each, else a row group of each at its own
// size, the last call what is left.
void CountDelivered(JpegBandStream &stream, int rows) {
  const JpegDecompressInfo &codec = stream.codec;
  for (uint8_t c = 0; c < stream.outputCount; c++) {
    const JpegComponent *comp = codec.scanComponents[c];
    uint32_t height = stream.state.upSample ? uint32_t(codec.imageHeight) : comp->trueHeight;
    uint32_t left = height - std::min(height, stream.delivered[c]);
    uint32_t n = stream.state.upSample ? uint32_t(rows) : stream.state.step == 1 ? left : uint32_t(comp->vSamp) * 8;
    stream.count[c] = rows > 0 ? std::min(n, left) : 0;
    stream.copied[c] = 0;
  }
}

// Copies the rows not yet copied into the output bands; false on failure.
bool CopyRows(Photoflo *flo, ElementPrivate *ep, JpegBandStream &stream) {
  for (uint8_t c = 0; c < stream.outputCount; c++) {
    ElementBandState &out = ep->outputs[stream.outputs[c]];
    for (; stream.copied[c] < stream.count[c]; stream.copied[c]++) {
      uint8_t *dst = XieGetDestLine(flo, ep, &out, 0);
      if (!dst) return false;
      std::memcpy(dst, stream.codec.outputRows[c][stream.copied[c]], out.format->width);
      out.current++;
      stream.delivered[c]++;
    }
    XieForwardDestStrips(flo, ep, &out);
  }
  return true;
}

bool RowsPending(const JpegBandStream &stream) {
  for (uint8_t c = 0; c < stream.outputCount; c++)
    if (stream.copied[c] < stream.count[c]) return true;
  return false;
}

// A bad or truncated stream: DecodeNotify when asked for (aborted, the
// lines of the component's band made so far), then FloValue with the
// band's height.
int Refuse(Photoflo *flo, ElementPrivate *ep, const JpegImportState &state, const JpegBandStream &stream) {
  FloElement *element = ep->element;
  const ElementBandState &out = ep->outputs[stream.outputs[0]];
  if (state.notify)
    XieSendElementEvent(flo, element, XieEventDecodeNotify, out.band,
                        DecodeNotifyFields{.technique = TechniqueJpegBaseline,
                                           .aborted = 1,
                                           .pad = 0,
                                           .width = out.format->width,
                                           .height = out.current});
  XieSetElementFloValueError(flo, element, out.format->height);
  return 0;
}

// The codec's strip pointers follow the held bytes, which may have moved
// since the last activation (request data taken into a buffer of the
// server's own).
bool FollowHeldStrip(Photoflo *flo, ElementPrivate *ep, JpegBandStream &stream) {
  if (!stream.holding) return true;
  ElementBandState &in = ep->inputs[0].bands[stream.input];
  in.current = stream.heldFirst;
  const uint8_t *base = XieGetSrcLines(flo, ep, &in, 1, 0);
  if (!base) return false;
  JpegDecodeState &s = stream.state;
  s.stripNext = base + (s.stripNext - s.stripStart);
  s.stripStart = base;
  return true;
}

// The next strip for a codec that asked for one: the rest of the input's
// current strip, or the end of final input.  False when it must wait.
bool NextStrip(Photoflo *flo, ElementPrivate *ep, JpegBandStream &stream) {
  static const uint8_t NoBytes[1] = {0};
  ElementBandState &in = ep->inputs[0].bands[stream.input];
  JpegDecodeState &s = stream.state;
  if (stream.holding) {
    in.current = stream.heldEnd;
    XieReleaseSrcLines(flo, ep, &in);
    stream.holding = 0;
  }
  if (in.current < in.availEnd) {
    const uint8_t *base = XieGetSrcLines(flo, ep, &in, 1, 1);
    if (!base || !in.curStrip) return false;
    stream.heldFirst = in.current;
    stream.heldEnd = in.stripEnd;
    stream.holding = 1;
    s.stripStart = s.stripNext = base;
    s.stripLength = in.stripEnd - in.current;
    s.finalStrip = in.final && in.stripEnd >= in.availEnd && in.curStrip->final;
  } else if (in.final && !stream.endGiven) {
    s.stripStart = s.stripNext = NoBytes;
    s.stripLength = 0;
    s.finalStrip = 1;
  } else {
    return false;
  }
  stream.endGiven = s.finalStrip;
  s.needStrip = 0;
  s.stripCount++;
  return true;
}

void Drain(Photoflo *flo, ElementPrivate *ep, JpegBandStream &stream) {
  ElementBandState &in = ep->inputs[0].bands[stream.input];
  stream.holding = 0;
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
}

bool OutputsOpen(const ElementPrivate *ep, const JpegBandStream &stream) {
  for (uint8_t c = 0; c < stream.outputCount; c++)
    if (ep->openOutputs & (1u << stream.outputs[c])) return true;
  return false;
}

// Decodes what one stream's input holds; 0 with a flo error recorded.
int DecodeStream(Photoflo *flo, ElementPrivate *ep, JpegImportState &state, JpegBandStream &stream) {
  FloElement *element = ep->element;
  JpegDecodeState &s = stream.state;
  if (!OutputsOpen(ep, stream)) {
    Drain(flo, ep, stream);
    return 1;
  }
  if (!FollowHeldStrip(flo, ep, stream)) return Fail(flo, element);
  for (int idle = 0;;) {
    if (RowsPending(stream) && !CopyRows(flo, ep, stream)) return FloFailed(flo) ? 0 : Fail(flo, element);
    if (s.step == 1) {
      for (uint8_t c = 0; c < stream.outputCount; c++)
        if (ep->openOutputs & (1u << stream.outputs[c])) return Refuse(flo, ep, state, stream);
      Drain(flo, ep, stream);
      return 1;
    }
    if (s.needStrip && !NextStrip(flo, ep, stream)) return 1;  // waits for input
    int rows = DecodeJpegStrip(&s);
    if (rows < 0) return Refuse(flo, ep, state, stream);
    // A stream of one row group may go from its headers to its end (step
    // 1) in one call; its frame is checked before any row is counted.
    if ((s.step >= 4 || s.step == 1) && !stream.checked) {
      if (!HeadersMatch(element, stream)) return Fail(flo, element);
      stream.checked = 1;
    }
    if (rows > 0 || s.step == 1) CountDelivered(stream, rows);
    idle = rows > 0 || s.needStrip || s.step == 1 ? 0 : idle + 1;
    if (idle > IdleCallLimit) return Fail(flo, element);
  }
}

int Activate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  JpegImportState &state = StateOf(ep);
  for (uint8_t i = 0; i < state.streamCount; i++)
    if (!DecodeStream(flo, ep, state, state.streams[i])) return 0;
  return 1;
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) {
    JpegImportState &state = StateOf(ep);
    for (JpegBandStream &stream : state.streams)
      if (state.memory.freeAll && stream.state.codec) state.memory.freeAll(&stream.codec);
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ImportClientPhotoJpegVector = {.create = Create,
                                                .initialize = InitializeClient,
                                                .activate = Activate,
                                                .reset = Reset,
                                                .destroy = XieDestroyElement};
const ElementOps ImportPhotomapJpegVector = {.create = Create,
                                             .initialize = InitializePhotomap,
                                             .activate = Activate,
                                             .reset = Reset,
                                             .destroy = XieDestroyElement};
