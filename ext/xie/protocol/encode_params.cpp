// The encode techniques' parameters on a photo export: their copies (the
// few with multi-byte fields are swapped for a byte-swapped client; the
// JPEG tables must lie inside the parameters), the checks that set the
// encoded output formats from the source's, the decode parameters a
// photomap stores for an encoding, and the test whether the source import
// already holds that very encoding.
#include <cstring>

#include "byte_swap.h"
#include "client.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

bool IsOrder(uint8_t v) { return v == 1 || v == 2; }
bool Swapped(const Photoflo *flo) { return flo->reqClient && flo->reqClient->swapped; }
const uint8_t *Bytes(const void *params) { return static_cast<const uint8_t *>(params); }

uint16_t Get16(const uint8_t *at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

// An encoded output band whose lines are `width` pixels long.
bool SetEncodedBand(BandFormat &format, uint8_t interleave, uint8_t stride, uint8_t pad, uint32_t width) {
  format.interleave = interleave;
  format.dataClass = BandClassStream;
  format.stride = stride;
  return XieLinePitch(stride, width, 0, pad, &format.pitch);
}

// The bytes of a decode parameter block that must match for two encodings
// to be the same, by technique; 0 for one that never matches.
uint32_t ComparedBytes(uint16_t technique) {
  switch (technique) {
    case TechniqueUncompressedSingle:
      return 5;
    case TechniqueUncompressedTriple:
      return 13;
    case TechniqueG31D:
    case TechniqueG32D:
    case TechniqueG42D:
    case TechniqueTIFF2:
    case TechniqueJpegBaseline:
      return 3;
    case TechniquePackBits:
      return 2;
    default:
      return 0;
  }
}

// The decode parameters of an encoding into out (16 bytes); its length, or
// 0 when a photomap cannot describe it.  `length` bytes of p are readable.
uint16_t DecodeParamsOf(uint16_t technique, const uint8_t *p, uint32_t length, uint8_t *out) {
  auto need = [&](uint32_t bytes) { return length >= bytes; };
  switch (technique) {
    case TechniqueUncompressedSingle:
      if (!need(4)) return 0;
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 0, out[4] = p[3];
      return 8;
    case TechniqueUncompressedTriple:
      if (!need(10)) return 0;
      out[3] = p[7];
      std::memcpy(out + 4, p, 3);
      out[7] = p[3];
      std::memcpy(out + 8, p + 4, 3);
      out[11] = p[8], out[12] = p[9];
      return 16;
    case TechniqueG31D:
    case TechniqueG32D:
      if (!need(3)) return 0;
      out[0] = p[0], out[1] = 1, out[2] = p[2];
      return 4;
    case TechniqueG42D:
    case TechniqueTIFF2:
      if (!need(2)) return 0;
      out[0] = p[0], out[1] = 1, out[2] = p[1];
      return 4;
    case TechniqueJpegBaseline:
      if (!need(2)) return 0;
      out[0] = p[0], out[1] = p[1], out[2] = p[0] == 1;
      return 4;
    case TechniquePackBits:
      if (!need(1)) return 0;
      out[0] = p[0], out[1] = 1;
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// The k factor (32 bits at 4) is the only multi-byte field.
bool CopyEncodeG32DParams(Photoflo *flo, FloElement *, uint8_t *params, uint16_t words, bool) {
  if (Swapped(flo) && words >= 2) SwapFieldsInPlace(params + 4, "l");
  return true;
}

// Lengths of the quantisation, AC and DC tables at 8, 10 and 12, the
// tables from 16 in that order; each a multiple of 4, all inside the
// parameters.
bool CopyEncodeJPEGBaselineParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  if (words < 4) return false;
  if (Swapped(flo)) SwapFieldsInPlace(params + 8, "sss");
  uint16_t q = Get16(params + 8), ac = Get16(params + 10), dc = Get16(params + 12);
  if (q % 4 || ac % 4 || dc % 4) return false;
  if (uint32_t(16) + q + ac + dc > uint32_t(words) * 4) return false;
  auto *tables = static_cast<JpegEncodeTables *>(XieAllocForElement(flo, element, sizeof(JpegEncodeTables)));
  if (!tables) return true;  // FloAlloc is recorded
  tables->header.size = sizeof(JpegEncodeTables);
  tables->quantisation = q ? params + 16 : nullptr;
  tables->ac = ac ? params + 16 + q : nullptr;
  tables->dc = dc ? params + 16 + q + ac : nullptr;
  tables->quantisationLength = q, tables->acLength = ac, tables->dcLength = dc;
  XieCountedFree(element->techParams);
  element->techParams = tables;
  return true;
}

// Bytes: fill order, pixel order, pixel stride, scanline pad.
bool CheckEncodeUncompressedSingleParams(Photoflo *, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  BandFormat &format = element->outFormats[0];
  if (element->bandCount != 1 || !IsOrder(p[0]) || !IsOrder(p[1]) || p[2] < format.depth ||
      !XieScanlinePadAcceptable(p[3]))
    return false;
  return SetEncodedBand(format, 0, p[2], p[3], format.width);
}

// Bytes: pixel strides 0-2, pixel order, scanline pads 4-6, fill order,
// band order, interleave (1 by pixel, 2 by plane).  By plane, the client's
// band i carries band i, or band 2 - i in MSFirst band order: its stride
// must hold that band's depth and its lines are that band's width.
bool CheckEncodeUncompressedTripleParams(Photoflo *, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  BandFormat *f = element->outFormats;
  if (element->bandCount != 3 || !IsOrder(p[3]) || !IsOrder(p[7]) || !IsOrder(p[8]) || !IsOrder(p[9])) return false;
  if (p[9] == 1) {
    if (f[0].width != f[1].width || f[0].width != f[2].width || f[0].height != f[1].height ||
        f[0].height != f[2].height)
      return false;
    if (p[0] < uint32_t(f[0].depth) + f[1].depth + f[2].depth || !XieScanlinePadAcceptable(p[4])) return false;
    for (int b = 0; b < 3; b++)
      if (f[b].depth > 16) return false;
    element->bandCount = 1;
    return SetEncodedBand(f[0], 1, p[0], p[4], f[0].width);
  }
  bool reversed = p[8] == 2;
  for (int b = 0; b < 3; b++)
    if (p[b] < f[reversed ? 2 - b : b].depth) return false;
  uint32_t widths[3];
  for (int b = 0; b < 3; b++) widths[b] = f[reversed ? 2 - b : b].width;
  for (int b = 0; b < 3; b++)
    if (f[b].depth > 16 || !XieScanlinePadAcceptable(p[4 + b]) ||
        !SetEncodedBand(f[b], 0, p[b], p[4 + b], widths[b]))
      return false;
  return true;
}

// CCITT G3 1D and 2D, G4, TIFF-2 and PackBits: byte 0 the encoded order.
bool CheckEncodeFaxParams(Photoflo *, FloElement *element, const uint8_t *, void *params) {
  if (!IsOrder(Bytes(params)[0])) return false;
  element->outFormats[0].interleave = 0;
  element->outFormats[0].dataClass = BandClassStream;
  return true;
}

// Bytes: interleave, band order, sampling factors.
bool CheckEncodeJPEGBaselineParams(Photoflo *, FloElement *element, const uint8_t *, void *params) {
  const uint8_t *p = Bytes(params);
  BandFormat *f = element->outFormats;
  if (element->bandCount == 3) {
    if (!IsOrder(p[0]) || !IsOrder(p[1])) return false;
    for (int b = 0; b < 3; b++) f[b].interleave = p[0] == 1;
    if (p[0] == 1)
      element->bandCount = 1;
    else
      f[1].dataClass = f[2].dataClass = BandClassStream;
  } else {
    f[0].interleave = 0;
  }
  f[0].dataClass = BandClassStream;
  return true;
}

bool XieEncodeToDecodeParams(Photoflo *flo, FloElement *element) {
  auto *encoding = XieParams<ExportEncoding>(element);
  uint8_t bytes[16] = {};
  uint16_t length = DecodeParamsOf(encoding->encodeTechnique, Bytes(encoding->encodeParams),
                                   encoding->encodeParams ? encoding->encodeParamsLength : 0, bytes);
  if (!length) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return false;
  }
  return XieSetDecodeParams(flo, element, encoding->encodeTechnique, bytes, length);
}

bool XieSetDecodeParams(Photoflo *flo, FloElement *element, uint16_t technique, const uint8_t *bytes, uint16_t length) {
  auto *encoding = XieParams<ExportEncoding>(element);
  auto *block = static_cast<uint8_t *>(XieAllocForElement(flo, element, length));
  if (!block) return false;
  std::memcpy(block, bytes, length);
  XieCountedFree(encoding->decodeParams);
  encoding->decodeParams = block;
  encoding->decodeParamsLength = length;
  encoding->decodeTechnique = technique;
  return true;
}

bool XieSameEncoding(Photoflo *, FloElement *element) {
  const FloElement *source = element->inputCount ? element->inputs[0].srcElement : nullptr;
  auto *encoding = XieParams<ExportEncoding>(element);
  if (!source || !encoding || !encoding->decodeParams) return false;
  uint16_t technique = 0;
  uint32_t length = 0;
  const uint8_t *held = XieGetSourceDecodeParams(source, &technique, &length);
  uint32_t compared = ComparedBytes(technique);
  if (!held || technique != encoding->decodeTechnique || !compared) return false;
  if (length < compared || encoding->decodeParamsLength < compared) return false;
  return std::memcmp(held, encoding->decodeParams, compared) == 0;
}
