// The colour-space techniques of ConvertFromRGB and ConvertToRGB (CIELAB,
// CIEXYZ, YCbCr, YCC) with the white-adjust and gamut techniques named
// inside their parameters: parameters copied at Define, formats set and
// values checked at validation.  A white-adjust or gamut technique whose
// words would run past the colour technique's own is refused with its own
// group, as a refused inner copy is.
#include "ext/xie/process/technique_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

enum class Direction { FromRGB, ToRGB };

// An inner technique (white adjust or gamut) named at `header` (number,
// words) whose parameters start at `first` bytes into the outer ones: its
// words must lie within the outer words and its copy succeed; otherwise its
// own FloTechnique is recorded.  Returns the entry, or null.
const TechniqueEntry *CopyInner(Photoflo *flo, FloElement *element, uint8_t group, uint8_t *params, uint16_t words,
                                uint32_t header, uint32_t first, uint16_t *numberOut, uint16_t *wordsOut) {
  uint16_t number = XieTechniqueWord16(flo, params + header), inner = XieTechniqueWord16(flo, params + header + 2);
  *numberOut = number;
  *wordsOut = inner;
  TechniqueEntry *entry = XieFindTechnique(group, number);
  bool ok = entry && XieTechniqueWordsFit(words, first, inner) && XieTechniqueCountAccepted(*entry, inner, number == 0);
  if (ok && entry->copy) ok = entry->copy(flo, element, params + first, inner, number == 0);
  if (ok) return entry;
  XieSetElementFloTechniqueError(flo, element, group, number, inner);
  return nullptr;
}

void ReadFloats(const Photoflo *flo, const uint8_t *at, double *out, int count) {
  for (int i = 0; i < count; i++) out[i] = XieTechniqueFloat(flo, at + 4 * i);
}

// The matrix (0 to 35), the white adjust at 36, and for ConvertToRGB the
// gamut at 40; the white adjust's parameters from 40 or 44, the gamut's
// after them.
bool CopyCIE(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, Direction direction) {
  auto *block = XieNewTechniqueParams<ColorCIEParams>(flo, element);
  if (!block) return true;
  ReadFloats(flo, params, block->matrix, 9);
  uint32_t whiteFirst = direction == Direction::ToRGB ? 44 : 40;
  block->whiteAdjust = CopyInner(flo, element, TechniqueWhiteAdjust, params, words, 36, whiteFirst, &block->whiteNumber,
                                 &block->whiteWords);
  if (direction == Direction::FromRGB || !block->whiteAdjust) return true;
  uint32_t gamutFirst = whiteFirst + uint32_t(block->whiteWords) * 4;
  block->gamut =
      CopyInner(flo, element, TechniqueGamut, params, words, 40, gamutFirst, &block->gamutNumber, &block->gamutWords);
  return true;
}

void ReadLevels(const Photoflo *flo, const uint8_t *at, uint32_t *levels) {
  for (int b = 0; b < 3; b++) levels[b] = XieTechniqueWord32(flo, at + 4 * b);
}

// The outputs take the source's formats; a constrained output the
// technique's levels (a three-band image holds at most 16 bits a band).
bool SetLevelledOutputs(Photoflo *flo, FloElement *element, const uint32_t *levels) {
  const ElementInput &src = element->inputs[0];
  element->bandCount = 3;
  for (uint8_t b = 0; b < 3; b++) {
    element->outFormats[b] = src.formats[b];
    if (src.formats[b].dataClass < BandClassUnconstrained) {
      if (levels[b] > 65536) return false;
      element->outFormats[b].levels = levels[b];
    }
  }
  if (src.formats[0].dataClass >= BandClassUnconstrained) return true;
  return XieSetBandFormatsFromLevels(flo, element) != 0;
}

bool CheckWhite(Photoflo *flo, FloElement *element, const ColorCIEParams *block) {
  const TechniqueEntry *white = block->whiteAdjust;
  return !white || !white->check || white->check(flo, element, nullptr, nullptr);
}

}  // namespace

bool CopyFromRGBCIEParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  return CopyCIE(flo, element, params, words, Direction::FromRGB);
}

bool CopyToRGBCIEParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  return CopyCIE(flo, element, params, words, Direction::ToRGB);
}

// Every output band unconstrained, 32-bit floats.
bool CheckFromRGBCIEParams(Photoflo *flo, FloElement *element, const uint8_t *, void *) {
  const auto *block = XieTechParams<ColorCIEParams>(element);
  if (!block) return false;
  const ElementInput &src = element->inputs[0];
  element->bandCount = 3;
  for (uint8_t b = 0; b < 3; b++) {
    BandFormat &out = element->outFormats[b];
    out = src.formats[b];
    CheckedSize pitch = CheckedSize(out.width) * 32;
    if (!XieCheckDimension(flo, element, pitch, out.width)) return false;
    out.dataClass = BandClassUnconstrained;
    out.depth = 32;
    out.levels = 0;
    out.stride = 32;
    out.pitch = uint32_t(pitch.value());
  }
  return CheckWhite(flo, element, block);
}

// Colour-space values come in as floats only.
bool CheckToRGBCIEParams(Photoflo *flo, FloElement *element, const uint8_t *, void *) {
  const auto *block = XieTechParams<ColorCIEParams>(element);
  const ElementInput &src = element->inputs[0];
  if (!block || src.formats[0].dataClass != BandClassUnconstrained) return false;
  element->bandCount = 3;
  for (uint8_t b = 0; b < 3; b++) element->outFormats[b] = src.formats[b];
  return CheckWhite(flo, element, block);
}

// Levels (0 to 11), luma (12 to 23), bias (24 to 35); ConvertToRGB's gamut
// at 36.
bool CopyFromRGBYCbCrParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t, bool) {
  auto *block = XieNewTechniqueParams<ColorYCbCrParams>(flo, element);
  if (!block) return true;
  ReadLevels(flo, params, block->levels);
  ReadFloats(flo, params + 12, block->luma, 3);
  ReadFloats(flo, params + 24, block->bias, 3);
  return true;
}

bool CopyToRGBYCbCrParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault) {
  CopyFromRGBYCbCrParams(flo, element, params, words, isDefault);
  if (auto *block = XieTechParams<ColorYCbCrParams>(element))
    block->gamut =
        CopyInner(flo, element, TechniqueGamut, params, words, 36, 40, &block->gamutNumber, &block->gamutWords);
  return true;
}

bool CheckFromRGBYCbCrParams(Photoflo *flo, FloElement *element, const uint8_t *, void *) {
  const auto *block = XieTechParams<ColorYCbCrParams>(element);
  return block && SetLevelledOutputs(flo, element, block->levels);
}
bool CheckToRGBYCbCrParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params) {
  return CheckFromRGBYCbCrParams(flo, element, definition, params);
}

// Levels (0 to 11), luma (12 to 23), scale (24); ConvertToRGB's gamut at
// 28.
bool CopyFromRGBYCCParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t, bool) {
  auto *block = XieNewTechniqueParams<ColorYCCParams>(flo, element);
  if (!block) return true;
  ReadLevels(flo, params, block->levels);
  ReadFloats(flo, params + 12, block->luma, 3);
  block->scale = XieTechniqueFloat(flo, params + 24);
  return true;
}

bool CopyToRGBYCCParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault) {
  CopyFromRGBYCCParams(flo, element, params, words, isDefault);
  if (auto *block = XieTechParams<ColorYCCParams>(element))
    block->gamut =
        CopyInner(flo, element, TechniqueGamut, params, words, 28, 32, &block->gamutNumber, &block->gamutWords);
  return true;
}

bool CheckFromRGBYCCParams(Photoflo *flo, FloElement *element, const uint8_t *, void *) {
  const auto *block = XieTechParams<ColorYCCParams>(element);
  return block && block->scale >= 0.001 && SetLevelledOutputs(flo, element, block->levels);
}
bool CheckToRGBYCCParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params) {
  return CheckFromRGBYCCParams(flo, element, definition, params);
}

bool CopyWhiteAdjustNoneParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }
bool CheckWhiteAdjustNoneParams(Photoflo *, FloElement *, const uint8_t *, void *) { return true; }

// Three floats: the white point X, Y, Z.
bool CopyWhiteAdjustCIELabShiftParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  if (words < 3) return false;
  if (auto *block = XieTechParams<ColorCIEParams>(element)) ReadFloats(flo, params, block->whitePoint, 3);
  return true;
}
bool CheckWhiteAdjustCIELabShiftParams(Photoflo *, FloElement *, const uint8_t *, void *) { return true; }

bool CopyGamutParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }
bool CheckGamutParams(Photoflo *, FloElement *, const uint8_t *, void *) { return true; }
