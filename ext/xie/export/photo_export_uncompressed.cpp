// ExportClientPhoto and ExportPhotomap in the uncompressed encodings: each
// source band packed line by line into the layout the client asked for
// (one band at a time: UNCOMPRESSED-SINGLE and triple data band by plane),
// or the three bands packed together band by pixel.  Lines that end inside
// a byte leave that byte to the next line; pad bits are zeros.  A photomap
// keeps a band whose layout is the server's own line by reference.
#include <cstring>

#include "ext/xie/export/photo_export.h"
#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/packers/packers.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// One source band and the output band it feeds (single-band writer), or
// one component position (band-by-pixel writer, `p` in position order).
struct PackBand {
  XiePackerParams p;
  uint8_t source;
  uint8_t output;
  uint8_t packed;  // has a packer (else bypassed or unused)
  uint32_t lines;  // lines packed so far
};

struct UncompressedExportState {
  PackBand bands[3];
  XiePackTriple packTriple;  // band by pixel through the bit-stream writer, else null
  uint8_t *byteLines[3];     // the bit-stream writer's 1-bit components, a byte a pixel
  uint32_t lines;            // band by pixel: lines packed so far
};

UncompressedExportState &StateOf(const ElementPrivate *ep) { return *static_cast<UncompressedExportState *>(ep->priv); }

// The orders and the band order of the parameters: UNCOMPRESSED-SINGLE
// bytes fill, pixel; UNCOMPRESSED-TRIPLE pixel order at 3, fill order at 7,
// band order at 8.
struct Orders {
  uint8_t fill, pixel, bandOrder;
};
Orders OrdersOf(FloElement *element) {
  const uint8_t *p = XiePhotoExportParams(element);
  if (XieParams<ExportEncoding>(element)->encodeTechnique == TechniqueUncompressedSingle)
    return {p[0], p[1], XieLSFirst};
  return {p[7], p[3], p[8]};
}

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(UncompressedExportState), false, false);
}
int CreateTriple(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(UncompressedExportState), false, true);
}

// A band a photomap can keep as the source's own lines: the layout is the
// server's line (stride of the source unit, both orders LSFirst or no
// byte-sized pieces, the same pitch) and the band stays where it is.
bool KeptAsIs(const BandFormat &source, const BandFormat &out, const Orders &o, uint8_t s, uint8_t d) {
  if (s != d || out.pitch != source.pitch || o.fill != XieLSFirst) return false;
  switch (source.dataClass) {
    case BandClassBit:
      return out.stride == 1;
    case BandClassByte:
      return out.stride == 8;
    case BandClassPair:
      return out.stride == 16 && o.pixel == XieLSFirst;
    case BandClassQuad:
      return out.stride == 32 && o.pixel == XieLSFirst;
    default:
      return false;
  }
}

// The packer of a band by its class, stride S and orders: the copies and
// strided stores only where they write the layout itself (a unit's
// byte order follows the pixel order; a value narrower than its unit sits
// at the start of its step only in LSFirst fill), else the bit-placing
// members.  Bit lines that do not start on byte boundaries are spread bit
// by bit even at stride 1.
XiePacker ChoosePacker(const BandFormat &source, uint32_t stride, const Orders &o, uint32_t pitch) {
  bool fillLS = o.fill == XieLSFirst, pixelLS = o.pixel == XieLSFirst;
  switch (source.dataClass) {
    case BandClassBit:
      if (stride == 1 && pitch % 8 == 0) return fillLS ? XiePackBitLineCopy : XiePackBitLineReversed;
      return fillLS ? XiePackBitsSpreadLSFirst : XiePackBitsSpreadMSFirst;
    case BandClassByte:
      if (stride % 8 == 0 && (source.depth == 8 || fillLS))
        return stride == 8 ? XiePackByteLineCopy : XiePackBytesAtStride;
      return fillLS ? (pixelLS ? XiePackBytesFillLSPixelLS : XiePackBytesFillLSPixelMS)
                    : (pixelLS ? XiePackBytesFillMSPixelLS : XiePackBytesFillMSPixelMS);
    case BandClassPair:
      if (stride % 16 == 0 && (source.depth == 16 || (fillLS && pixelLS))) {
        if (stride == 16) return pixelLS ? XiePackPairLineCopy : XiePackPairLineSwapped;
        return pixelLS ? XiePackPairsAtStride : XiePackPairsAtStrideSwapped;
      }
      return fillLS ? (pixelLS ? XiePackPairsFillLSPixelLS : XiePackPairsFillLSPixelMS)
                    : (pixelLS ? XiePackPairsFillMSPixelLS : XiePackPairsFillMSPixelMS);
    case BandClassQuad:
      if (stride % 32 == 0 && fillLS && pixelLS) return stride == 32 ? XiePackQuadLineCopy : XiePackQuadsAtStride;
      return fillLS ? (pixelLS ? XiePackQuadsFillLSPixelLS : XiePackQuadsFillLSPixelMS)
                    : (pixelLS ? XiePackQuadsFillMSPixelLS : XiePackQuadsFillMSPixelMS);
    default:
      return nullptr;
  }
}

int InitializeSingleBands(Photoflo *flo, FloElement *element, bool photomap) {
  ElementPrivate *ep = element->runPrivate;
  UncompressedExportState &state = StateOf(ep);
  state = UncompressedExportState{};
  ep->bandsAll = 0;
  Orders o = OrdersOf(element);
  const ElementInput &input = element->inputs[0];
  uint8_t bypass = 0, packed = 0;
  for (uint8_t s = 0; s < input.bandCount && s < 3; s++) {
    uint8_t d = input.bandCount == 3 && o.bandOrder != XieLSFirst ? uint8_t(2 - s) : s;
    const BandFormat &source = input.formats[s];
    BandFormat &out = element->outFormats[d];
    // The parameters give each output band's stride; in MSFirst band order
    // that band holds another source band, which must fit it too.
    if (out.stride < source.depth) {
      XieSetElementFloTechniqueError(flo, element, TechniqueEncode, XieParams<ExportEncoding>(element)->encodeTechnique,
                                     element->techniqueWords);
      return 0;
    }
    PackBand &band = state.bands[s];
    band.source = s;
    band.output = d;
    if (photomap && KeptAsIs(source, out, o, s, d)) {
      out = source;
      bypass |= BitOf(s);
      continue;
    }
    XiePackerParams &p = band.p;
    p.pack = ChoosePacker(source, out.stride, o, out.pitch);
    if (!p.pack) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
    p.strideBytes = int32_t(out.stride / 8);
    p.depth = source.depth;
    p.strideBits = uint16_t(out.stride);
    p.width = int32_t(source.width);
    p.pitch = int32_t(out.pitch);
    band.packed = 1;
    packed |= BitOf(d);
  }
  if (!XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, 0x7, bypass)) return 0;
  for (uint8_t d = 0; d < 3; d++)
    if ((packed & BitOf(d)) && !XieInitBand(flo, element, &ep->outputs[d], 0, 0, -1)) return 0;
  return 1;
}

int InitializeClientSingle(Photoflo *flo, FloElement *element) { return InitializeSingleBands(flo, element, false); }
int InitializePhotomapSingle(Photoflo *flo, FloElement *element) { return InitializeSingleBands(flo, element, true); }

// The byte a packed image ends in, when its last line stopped inside one.
int WriteLastByte(Photoflo *flo, ElementPrivate *ep, ElementBandState &out, XiePackerParams &p) {
  if (!p.bitOffset) return 1;
  uint8_t *dst = XieGetDestLines(flo, ep, &out, 1, 1);
  if (!dst) return 0;
  *dst = p.carry;
  out.current++;
  p.bitOffset = 0;
  return 1;
}

// Room for a line that starts `bitOffset` bits into the current byte, and
// the output's place after it: the byte it ends in, if it ends inside one.
uint8_t *LineRoom(Photoflo *flo, ElementPrivate *ep, ElementBandState &out, const XiePackerParams &p) {
  return XieGetDestLines(flo, ep, &out, uint32_t((uint64_t(p.pitch) + p.bitOffset + 7) / 8), 1);
}
void LineDone(ElementBandState &out, XiePackerParams &p) {
  uint64_t bits = uint64_t(p.pitch) + p.bitOffset;
  out.current += uint32_t(bits / 8);
  p.bitOffset = uint8_t(bits % 8);
}

// A source band whose output the client no longer reads (GetClientData
// with terminate): what it holds and what would still come is dropped, so
// that it never waits to be packed.
int DropUnreadSource(Photoflo *flo, ElementPrivate *ep, ElementBandState *in) {
  if (in->inputState->pending & BitOf(in->band)) XieDisableSrcBand(flo, ep, in, 1);
  return 1;
}

// Packs the lines of a band that are there; after the last one the output
// is finished.  0 with a flo error recorded.
int PackSingleLines(Photoflo *flo, ElementPrivate *ep, PackBand &band) {
  ElementBandState &in = ep->inputs[0].bands[band.source];
  ElementBandState &out = ep->outputs[band.output];
  if (!band.packed) return 1;
  if (!(ep->openOutputs & BitOf(band.output))) return DropUnreadSource(flo, ep, &in);
  uint32_t height = in.format->height;
  while (band.lines < height && in.current < in.availEnd) {
    const uint8_t *src = XieGetSrcLines(flo, ep, &in, 1, 1);
    if (!src) break;
    uint8_t *dst = LineRoom(flo, ep, out, band.p);
    if (!dst) return 0;
    band.p.pack(src, dst, &band.p);
    LineDone(out, band.p);
    in.current++;
    band.lines++;
  }
  XieReleaseSrcLines(flo, ep, &in);
  if (FloFailed(flo)) return 0;
  if (band.lines < height) return 1;
  return WriteLastByte(flo, ep, out, band.p) && XieFinishEncodedBand(flo, ep, &out);
}

int ActivateSingle(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  UncompressedExportState &state = StateOf(ep);
  uint8_t was = element->dataAvailable;
  for (PackBand &band : state.bands)
    if (!PackSingleLines(flo, ep, band)) return 0;
  for (uint8_t d = 0; d < 3; d++) XiePhotoExportAvailable(flo, element, was, d);
  return 1;
}

// Band by pixel: component position k holds source band k, or 2 - k in
// MSFirst band order.  Three 8-bit or three 16-bit components in whole
// bytes are written by the strided packers into a cleared line; any other
// combination goes through the bit-stream writer, 1-bit components first
// spread to a byte a pixel.
int InitializeTriple(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  UncompressedExportState &state = StateOf(ep);
  state = UncompressedExportState{};
  ep->bandsAll = 1;
  Orders o = OrdersOf(element);
  const ElementInput &input = element->inputs[0];
  const BandFormat &out = element->outFormats[0];
  uint8_t depths[3];
  for (uint8_t k = 0; k < 3; k++) {
    PackBand &band = state.bands[k];
    band.source = o.bandOrder == XieLSFirst ? k : uint8_t(2 - k);
    band.output = 0;
    depths[k] = input.formats[band.source].depth;
  }
  bool bytes = out.stride % 8 == 0 && depths[0] == 8 && depths[1] == 8 && depths[2] == 8;
  bool pairs = out.stride % 8 == 0 && depths[0] == 16 && depths[1] == 16 && depths[2] == 16;
  for (uint8_t k = 0; k < 3; k++) {
    XiePackerParams &p = state.bands[k].p;
    const BandFormat &source = input.formats[state.bands[k].source];
    p.depth = depths[k];
    p.strideBits = uint16_t(out.stride);
    p.strideBytes = int32_t(out.stride / 8);
    p.width = int32_t(source.width);
    p.pitch = int32_t(out.pitch);
    if (bytes || pairs) {
      p.pack = bytes ? XiePackBytesAtStride : o.pixel == XieLSFirst ? XiePackPairsAtStride : XiePackPairsAtStrideSwapped;
      p.byteOffset = uint8_t(bytes ? k : 2 * k);
      p.sharesLine = 1;
    } else if (depths[k] == 1) {
      state.byteLines[k] = static_cast<uint8_t *>(XieAllocForElement(flo, element, CheckedSize(source.width) + 7));
      if (!state.byteLines[k]) return 0;
    }
  }
  if (!bytes && !pairs) {
    state.packTriple = XiePackTripleTable[size_t(XieTriplePackerIndex(o.fill, o.pixel, depths))];
    state.bands[0].p.useGeneric = 1;
  }
  if (!XieInitAllInputs(flo, element, 0, 1)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// The three components' lines of the next line, 1-bit ones as bytes.
bool TripleSources(Photoflo *flo, ElementPrivate *ep, UncompressedExportState &state, const uint8_t *lines[3]) {
  for (uint8_t k = 0; k < 3; k++) {
    ElementBandState &in = ep->inputs[0].bands[state.bands[k].source];
    if (in.current >= in.availEnd) return false;
    const uint8_t *line = XieGetSrcLines(flo, ep, &in, 1, 1);
    if (!line) return false;
    lines[k] = state.byteLines[k] ? XieBitsToBytes(line, state.byteLines[k], uint32_t(state.bands[k].p.width), 0, 1)
                                  : line;
  }
  return true;
}

int PackTripleLine(Photoflo *flo, ElementPrivate *ep, UncompressedExportState &state, const uint8_t *lines[3]) {
  ElementBandState &out = ep->outputs[0];
  XiePackerParams &first = state.bands[0].p;
  uint8_t *dst = LineRoom(flo, ep, out, first);
  if (!dst) return 0;
  if (state.packTriple) {
    XiePackerParams records[3] = {state.bands[0].p, state.bands[1].p, state.bands[2].p};
    state.packTriple(lines[0], lines[1], lines[2], dst, first.strideBits, records);
    first.carry = records[0].carry;
  } else {
    std::memset(dst, 0, size_t(first.pitch) / 8);
    for (PackBand &band : state.bands) band.p.pack(lines[&band - state.bands], dst, &band.p);
  }
  LineDone(out, first);
  return 1;
}

int ActivateTriple(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  UncompressedExportState &state = StateOf(ep);
  ElementBandState &out = ep->outputs[0];
  if (!(ep->openOutputs & 1)) return 1;
  uint8_t was = element->dataAvailable;
  uint32_t height = ep->inputs[0].bands[state.bands[0].source].format->height;
  const uint8_t *lines[3];
  while (state.lines < height && TripleSources(flo, ep, state, lines)) {
    if (!PackTripleLine(flo, ep, state, lines)) return 0;
    for (PackBand &band : state.bands) ep->inputs[0].bands[band.source].current++;
    state.lines++;
  }
  for (PackBand &band : state.bands) XieReleaseSrcLines(flo, ep, &ep->inputs[0].bands[band.source]);
  if (FloFailed(flo)) return 0;
  if (state.lines >= height && !(WriteLastByte(flo, ep, out, state.bands[0].p) && XieFinishEncodedBand(flo, ep, &out)))
    return 0;
  XiePhotoExportAvailable(flo, element, was, 0);
  return 1;
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate)
    for (uint8_t *&line : StateOf(ep).byteLines) line = static_cast<uint8_t *>(XieCountedFree(line));
  return XieResetElement(flo, element);
}

// Data already in the requested encoding: each strip the source hands on
// goes out unchanged.  A photomap takes the source's strips straight into
// its collected lists.
int CreateUnchanged(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, 0, false, false);
}
int InitializeClientUnchanged(Photoflo *flo, FloElement *element) {
  if (!XieInitAllInputs(flo, element, 0, 1)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}
int InitializePhotomapUnchanged(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  return XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, 0x7, 0x7);
}
// Bypassed bands never queue a strip on the element, so nothing wakes it.
int ActivateBypassed(Photoflo *, FloElement *, ElementPrivate *) { return 1; }

// A strip of the source as the export's bytes: a photomap band kept as
// pixel lines (the requested layout being the server's own lines) goes out
// as the bytes of those lines.
XieStrip *AsBytes(Photoflo *flo, XieStrip *strip, const BandFormat *format) {
  uint64_t pitch = strip->isPixel && strip->format ? strip->format->pitch / 8 : 1;
  uint64_t first = strip->first * pitch, units = strip->units * pitch;
  if (first + units > UINT32_MAX) return nullptr;
  XieStrip *clone = XieCloneStrip(flo, strip);
  if (!clone) return nullptr;
  clone->first = uint32_t(first);
  clone->units = uint32_t(units);
  clone->last = uint32_t(first + units - 1);
  clone->isPixel = 0;
  clone->format = format;
  return clone;
}

int ActivateUnchanged(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  uint8_t was = element->dataAvailable;
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    ElementBandState &out = ep->outputs[b];
    while (XieStrip *strip = XieListFirst<XieStrip>(in.strips)) {
      if (ep->openOutputs & (1u << b)) {
        XieStrip *bytes = AsBytes(flo, strip, out.format);
        if (!bytes) {
          XieSetElementFloError(flo, element, FloErrorAlloc);
          return 0;
        }
        XieDeliverStrip(flo, ep, bytes);
        if (!XieLinked(*bytes)) XieFreeStrip(flo, bytes);
        out.final = strip->final;
        if (out.final) XieCloseDestBand(flo, ep, &out);
      }
      in.current = uint32_t(XieStripEnd(strip));
      XieReleaseSrcLines(flo, ep, &in);
      if (XieListFirst<XieStrip>(in.strips) == strip) break;
    }
    XiePhotoExportAvailable(flo, element, was, b);
  }
  return 1;
}

}  // namespace

const ElementOps ExportClientPhotoUnchangedVector = {.create = CreateUnchanged,
                                                     .initialize = InitializeClientUnchanged,
                                                     .activate = ActivateUnchanged,
                                                     .reset = XieResetElement,
                                                     .destroy = XieDestroyElement};
const ElementOps ExportClientPhotoSingleVector = {.create = Create,
                                                  .initialize = InitializeClientSingle,
                                                  .activate = ActivateSingle,
                                                  .reset = Reset,
                                                  .destroy = XieDestroyElement};
const ElementOps ExportClientPhotoTripleVector = {.create = CreateTriple,
                                                  .initialize = InitializeTriple,
                                                  .activate = ActivateTriple,
                                                  .reset = Reset,
                                                  .destroy = XieDestroyElement};
const ElementOps ExportPhotomapUnchangedVector = {.create = CreateUnchanged,
                                                  .initialize = InitializePhotomapUnchanged,
                                                  .activate = ActivateBypassed,
                                                  .reset = XieResetElement,
                                                  .destroy = XieDestroyElement};
const ElementOps ExportPhotomapSingleVector = {.create = Create,
                                               .initialize = InitializePhotomapSingle,
                                               .activate = ActivateSingle,
                                               .reset = Reset,
                                               .destroy = XieDestroyElement};
const ElementOps ExportPhotomapTripleVector = {.create = CreateTriple,
                                               .initialize = InitializeTriple,
                                               .activate = ActivateTriple,
                                               .reset = Reset,
                                               .destroy = XieDestroyElement};
