// ExportClientPhoto and ExportPhotomap in JPEG baseline: one stream of a
// single band, three one-component streams of three bands (band i to
// output band i, or 2 - i in MSFirst band order), or one interleaved
// stream of three bands with the parameters' sampling factors.  Each
// activation offers the encoder the lines that are there, no more than the
// line-pointer arrays hold, and copies out every byte it made; after the
// last line the stream is finished and only then the band closed.
#include <algorithm>
#include <cstring>

#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/export/photo_export.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

struct JpegStream {
  JpegEncodeState state;
  JpegCompressInfo codec;
  uint8_t buffer[JpegOutputBufferSize];
  uint8_t sources[3];  // input bands feeding the stream (one, or three interleaved)
  uint8_t output;
};

struct JpegExportState {
  JpegCompressMethods methods;
  JpegCompressMemoryMethods memory;
  JpegStream streams[3];
  uint8_t streamCount;
  uint8_t interleaved;
};

JpegExportState &StateOf(const ElementPrivate *ep) { return *static_cast<JpegExportState *>(ep->priv); }

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(JpegExportState), false, false);
}

// A list of two Huffman tables, each 16 counts and the symbols they count,
// whose codes fit the code space.
bool HuffmanListFits(const uint8_t *list, uint32_t length) {
  for (uint32_t t = 0, at = 0; t < 2; t++) {
    if (length < at + 16) return false;
    uint8_t counts[17] = {};
    uint32_t total = 0;
    for (int i = 1; i <= 16; i++) total += counts[i] = list[at + uint32_t(i) - 1];
    if (total > 256 || length - at - 16 < total || !JpegHuffCountsFit(counts)) return false;
    at += 16 + total;
  }
  return true;
}

// What the encoder could never code: a quantisation list of no whole
// table or more than the slots hold, Huffman lists that over-fill the code
// space or run short, sampling factors outside 1-4 or more than ten blocks
// to a unit.
bool TechniqueAccepted(const FloElement *element, const uint8_t *p, bool interleaved) {
  if (const auto *tables = static_cast<const JpegEncodeTables *>(element->techParams)) {
    if (tables->quantisationLength && (tables->quantisationLength < 64 || tables->quantisationLength > 319))
      return false;
    if (tables->acLength && !HuffmanListFits(tables->ac, tables->acLength)) return false;
    if (tables->dcLength && !HuffmanListFits(tables->dc, tables->dcLength)) return false;
  }
  if (!interleaved) return true;
  uint32_t blocks = 0;
  for (int i = 0; i < 3; i++) {
    if (p[2 + i] < 1 || p[2 + i] > 4 || p[5 + i] < 1 || p[5 + i] > 4) return false;
    blocks += uint32_t(p[2 + i]) * p[5 + i];
  }
  return blocks <= 10;
}

void PrepareStream(JpegExportState &state, JpegStream &stream, FloElement *element, const BandFormat &source,
                   const uint8_t *p) {
  JpegEncodeState &s = stream.state;
  JpegPrepareEncoder(&stream.codec, &state.methods, &state.memory);
  stream.codec.outputBuffer = s.outputBuffer = stream.buffer;
  s.codec = &stream.codec;
  s.methods = &state.methods;
  s.memoryMethods = &state.memory;
  s.components = state.interleaved ? 3 : 1;
  s.width = int32_t(source.width);
  s.height = int32_t(source.height);
  s.stripSize = int32_t(XieStandardStripSize);
  if (state.interleaved)
    for (int i = 0; i < 3; i++) s.hSamples[i] = p[2 + i], s.vSamples[i] = p[5 + i];
  if (const auto *tables = static_cast<const JpegEncodeTables *>(element->techParams)) {
    s.qTable = tables->quantisation, s.qTableLength = tables->quantisationLength;
    s.acTable = tables->ac, s.acTableLength = tables->acLength;
    s.dcTable = tables->dc, s.dcTableLength = tables->dcLength;
  }
}

int Initialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  JpegExportState &state = StateOf(ep);
  state = JpegExportState{};
  const ElementInput &input = element->inputs[0];
  const uint8_t *p = XiePhotoExportParams(element);
  bool three = input.bandCount == 3;
  state.interleaved = three && element->bandCount == 1;
  bool reversed = three && p[1] == 2;
  if (!TechniqueAccepted(element, p, state.interleaved)) {
    XieSetElementFloTechniqueError(flo, element, TechniqueEncode, TechniqueJpegBaseline, element->techniqueWords);
    return 0;
  }
  for (int b = 0; b < input.bandCount && b < 3; b++)
    if (input.formats[b].width > INT32_MAX || input.formats[b].height > INT32_MAX) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  state.streamCount = state.interleaved ? 1 : input.bandCount;
  for (uint8_t i = 0; i < state.streamCount; i++) {
    JpegStream &stream = state.streams[i];
    if (state.interleaved) {
      for (uint8_t k = 0; k < 3; k++) stream.sources[k] = reversed ? uint8_t(2 - k) : k;
      stream.output = 0;
    } else {
      stream.sources[0] = i;
      stream.output = reversed ? uint8_t(2 - i) : i;
    }
    PrepareStream(state, stream, element, input.formats[stream.sources[0]], p);
  }
  ep->bandsAll = state.interleaved;
  const BandFormat &first = input.formats[0];
  uint32_t lines = XieStandardStripSize / (first.pitch / 8 ? first.pitch / 8 : 1);
  if (!XieInitAllInputs(flo, element, lines ? lines : 1, lines ? lines : 1)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// The lines of every source of the stream from the rows fed on, as many as
// all of them hold; the encoder's row arrays point at them.
int OfferRows(Photoflo *flo, ElementPrivate *ep, JpegStream &stream, uint8_t sources) {
  JpegEncodeState &s = stream.state;
  uint32_t n = UINT32_MAX;
  for (uint8_t k = 0; k < sources; k++) {
    ElementBandState &in = ep->inputs[0].bands[stream.sources[k]];
    in.current = uint32_t(s.rowsFed);
    uint32_t there = in.availEnd > in.current ? in.availEnd - in.current : 0;
    n = std::min({n, there, in.lineArrayCount, uint32_t(s.height - s.rowsFed)});
  }
  s.rowsAvailable = 0;
  if (!n) return 1;
  uint8_t **rows[3] = {};
  for (uint8_t k = 0; k < sources; k++) {
    ElementBandState &in = ep->inputs[0].bands[stream.sources[k]];
    if (!XieMapSrcLines(flo, ep, &in, 0, in.current, n, 1)) return 0;
    rows[k] = in.lineArray;
  }
  s.rows0 = rows[0], s.rows1 = rows[1], s.rows2 = rows[2];
  s.rowsAvailable = int32_t(n);
  return 1;
}

// Copies what the encoder made into the output band.
int CopyOut(Photoflo *flo, ElementPrivate *ep, JpegStream &stream) {
  JpegEncodeState &s = stream.state;
  if (s.bytesOut <= 0) return 1;
  ElementBandState &out = ep->outputs[stream.output];
  uint8_t *dst = XieGetDestLines(flo, ep, &out, uint32_t(s.bytesOut), 1);
  if (!dst) return 0;
  std::memcpy(dst, s.outputBuffer, size_t(s.bytesOut));
  out.current += uint32_t(s.bytesOut);
  s.bytesOut = 0;
  stream.codec.outCount = 0;
  return 1;
}

int Fail(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

// Encodes what one stream's sources hold; 0 with a flo error recorded.
int EncodeStream(Photoflo *flo, FloElement *element, ElementPrivate *ep, JpegStream &stream, uint8_t sources) {
  JpegEncodeState &s = stream.state;
  if (!(ep->openOutputs & (1u << stream.output))) return 1;
  for (;;) {
    if (s.step == 1) return XieFinishEncodedBand(flo, ep, &ep->outputs[stream.output]);
    if (s.rowsFed < s.height) {
      if (!OfferRows(flo, ep, stream, sources)) return Fail(flo, element);
      if (!s.rowsAvailable && s.started && s.step != 12) return 1;  // waits for lines
    } else {
      s.rowsAvailable = 0;
      if (s.step == 5 || s.step == 10 || s.step == 11) s.step = 13;
    }
    int32_t stepBefore = s.step, fedBefore = s.rowsFed;
    if (JpegEncodeDriver(&s) < 0) return Fail(flo, element);
    for (uint8_t k = 0; k < sources; k++) ep->inputs[0].bands[stream.sources[k]].current = uint32_t(s.rowsFed);
    bool made = s.bytesOut > 0;
    if (!CopyOut(flo, ep, stream)) return 0;
    if (!made && s.rowsFed == fedBefore && s.step == stepBefore) return Fail(flo, element);
  }
}

int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  JpegExportState &state = StateOf(ep);
  uint8_t was = element->dataAvailable;
  uint8_t sources = state.interleaved ? 3 : 1;
  int ok = 1;
  for (uint8_t i = 0; i < state.streamCount && ok; i++) ok = EncodeStream(flo, element, ep, state.streams[i], sources);
  for (uint8_t b = 0; b < element->inputs[0].bandCount && b < 3; b++)
    XieReleaseSrcLines(flo, ep, &ep->inputs[0].bands[b]);
  if (!ok) return 0;
  for (uint8_t b = 0; b < 3; b++) XiePhotoExportAvailable(flo, element, was, b);
  return 1;
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) {
    JpegExportState &state = StateOf(ep);
    for (JpegStream &stream : state.streams)
      if (state.memory.freeAll && stream.state.codec) state.memory.freeAll(&stream.codec);
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ExportClientPhotoJpegVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
const ElementOps ExportPhotomapJpegVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
