// The check procedures of the decode techniques: each reads the parameter
// bytes of an ImportClientPhoto, completes the formats of the data as it
// arrives (encoded, class 128) and sets the pixel formats it passes on.
// The bytes themselves need no copy: the definition holds them as sent.
#include "client_values.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

bool IsOrder(uint8_t v) { return v == 1 || v == 2; }

enum DataClass : uint8_t { SingleBand = 1, TripleBand = 2 };
uint8_t DataClassOf(const FloElement *element) { return element->definition[5]; }

const uint8_t *Bytes(void *params) { return static_cast<const uint8_t *>(params); }

// The outputs of every decode: `count` bands, each the format of the input
// band of the same number without interleave, then pixel formats by levels.
bool SetOutputs(Photoflo *flo, FloElement *element, uint8_t count) {
  element->bandCount = count;
  for (uint8_t b = 0; b < count; b++) {
    element->outFormats[b] = element->inputs[0].formats[b];
    element->outFormats[b].interleave = 0;
  }
  if (XieSetBandFormatsFromLevels(flo, element)) return true;
  XieSetElementFloError(flo, element, FloErrorMatch);
  return false;
}

// An encoded input band of the uncompressed layouts whose lines are
// `width` pixels long.
bool SetEncodedBand(BandFormat &format, uint8_t interleave, uint8_t stride, uint8_t leftPad, uint8_t pad,
                    uint32_t width) {
  format.interleave = interleave;
  format.dataClass = BandClassStream;
  format.stride = stride;
  return XieLinePitch(stride, width, leftPad, pad, &format.pitch);
}

}  // namespace

bool XieLinePitch(uint32_t stride, uint32_t width, uint32_t leftPad, uint8_t pad, uint32_t *pitch) {
  CheckedSize bits = CheckedSize(stride) * width + leftPad;
  if (pad) bits = PaddedBits(bits, uint64_t(pad) * 8);
  if (!XieFits32(bits)) return false;
  *pitch = uint32_t(bits.value());
  return true;
}

// Bytes: fill order, pixel order, pixel stride, left pad, scanline pad.
bool CheckDecodeUncompressedSingleParams(Photoflo *flo, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  BandFormat &format = element->inputs[0].formats[0];
  if (!IsOrder(p[0]) || !IsOrder(p[1]) || p[2] < format.depth || !XieScanlinePadAcceptable(p[4])) return false;
  if (DataClassOf(element) != SingleBand || !SetEncodedBand(format, 0, p[2], p[3], p[4], format.width))
    return false;
  return SetOutputs(flo, element, element->inputs[0].bandCount);
}

// Bytes: left pads 0-2, fill order, pixel strides 4-6, pixel order,
// scanline pads 8-10, band order, interleave (1 by pixel, 2 by plane).
bool CheckDecodeUncompressedTripleParams(Photoflo *flo, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  ElementInput &input = element->inputs[0];
  BandFormat *f = input.formats;
  if (!IsOrder(p[3]) || !IsOrder(p[7]) || !IsOrder(p[11]) || !IsOrder(p[12])) return false;
  if (DataClassOf(element) != TripleBand) return false;
  if (p[12] == 2) {
    // By plane the client's band b carries band b, or band 2 - b in
    // MSFirst band order: its stride must hold that band's depth and its
    // lines are that band's width.
    for (int b = 0; b < 3; b++) {
      const BandFormat &carried = f[p[11] == 2 ? 2 - b : b];
      if (p[4 + b] < carried.depth || f[b].depth > 16 || !XieScanlinePadAcceptable(p[8 + b])) return false;
      if (!SetEncodedBand(f[b], 0, p[4 + b], p[b], p[8 + b], carried.width)) return false;
    }
    return SetOutputs(flo, element, 3);
  }
  if (f[0].width != f[1].width || f[0].width != f[2].width || f[0].height != f[1].height || f[0].height != f[2].height)
    return false;
  for (int b = 0; b < 3; b++)
    if (f[b].depth > 16) return false;
  if (p[4] < uint32_t(f[0].depth) + f[1].depth + f[2].depth || !XieScanlinePadAcceptable(p[8])) return false;
  if (!SetEncodedBand(f[0], 1, p[4], p[0], p[8], f[0].width)) return false;
  input.bandCount = 1;
  return SetOutputs(flo, element, 3);
}

// CCITT G3 1D and 2D, G4, TIFF-2 and PackBits: byte 0 the encoded order.
bool CheckDecodeFaxParams(Photoflo *flo, FloElement *element, const uint8_t *, void *params) {
  if (!IsOrder(Bytes(params)[0])) return false;
  BandFormat &format = element->inputs[0].formats[0];
  format.interleave = 0;
  format.dataClass = BandClassStream;
  return SetOutputs(flo, element, element->inputs[0].bandCount);
}

// Bytes: interleave, band order, up-sample.
bool CheckDecodeJPEGBaselineParams(Photoflo *flo, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  ElementInput &input = element->inputs[0];
  BandFormat *f = input.formats;
  f[0].dataClass = BandClassStream;
  if (DataClassOf(element) != TripleBand) {
    f[0].interleave = 0;
    return SetOutputs(flo, element, input.bandCount);
  }
  if (!IsOrder(p[0]) || !IsOrder(p[1])) return false;
  for (int b = 0; b < 3; b++) f[b].interleave = p[0] == 1;
  f[1].dataClass = f[2].dataClass = BandClassStream;
  if (!SetOutputs(flo, element, 3)) return false;
  if (p[0] == 1) input.bandCount = 1;
  return true;
}
