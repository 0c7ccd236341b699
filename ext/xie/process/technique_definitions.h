// The definitions of the technique elements that change what pixel values
// mean (Constrain, ConvertFromRGB, ConvertToRGB): their Define procedures,
// the field offsets their implementations read, the decoded parameter
// blocks (techParams) of their techniques, and the steps every technique
// element's definition shares.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"
#include "ext/xie/protocol/techniques.h"

FloElement *DefineConstrain(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineConvertFromRGB(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineConvertToRGB(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Where the fields lie (bytes into the element).
enum TechniqueElementField : uint32_t {
  // Constrain (and Dither): levels of bands 0 to 2, technique, its words.
  FieldLevels = 8,
  FieldLevelsTechnique = 20,
  FieldLevelsTechniqueWords = 22,
  FieldLevelsTechniqueParams = 24,
  // ConvertFromRGB and ConvertToRGB.
  FieldColorTechnique = 8,
  FieldColorTechniqueWords = 10,
  FieldColorTechniqueParams = 12,
};

// Technique parameter blocks (techParams).
struct ClipScaleParams {
  XieParamHeader header;
  double inLow[3], inHigh[3];
  uint32_t outLow[3], outHigh[3];
};
// CIELAB and CIEXYZ of both colour conversions (the gamut only for
// ConvertToRGB).
struct ColorCIEParams {
  XieParamHeader header;
  double matrix[9];
  double whitePoint[3];
  const TechniqueEntry *whiteAdjust;
  uint16_t whiteNumber, whiteWords;
  const TechniqueEntry *gamut;
  uint16_t gamutNumber, gamutWords;
};
struct ColorYCbCrParams {
  XieParamHeader header;
  uint32_t levels[3];
  double luma[3];
  double bias[3];
  const TechniqueEntry *gamut;
  uint16_t gamutNumber, gamutWords;
};
struct ColorYCCParams {
  XieParamHeader header;
  uint32_t levels[3];
  double luma[3];
  double scale;
  const TechniqueEntry *gamut;
  uint16_t gamutNumber, gamutWords;
};
// The technique procedures the technique table holds.
bool CopyHardClipParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckHardClipParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyClipScaleParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckClipScaleParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyFromRGBCIEParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckFromRGBCIEParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyFromRGBYCbCrParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckFromRGBYCbCrParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyFromRGBYCCParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckFromRGBYCCParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyToRGBCIEParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckToRGBCIEParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyToRGBYCbCrParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckToRGBYCbCrParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyToRGBYCCParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckToRGBYCCParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyWhiteAdjustNoneParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckWhiteAdjustNoneParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyWhiteAdjustCIELabShiftParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckWhiteAdjustCIELabShiftParams(Photoflo *, FloElement *, const uint8_t *, void *);
bool CopyGamutParams(Photoflo *, FloElement *, uint8_t *, uint16_t, bool);
bool CheckGamutParams(Photoflo *, FloElement *, const uint8_t *, void *);

// Shared by the copy procedures: a 16-bit or 32-bit word of the technique
// parameters in the requesting client's byte order, read in host order;
// a parameter float decoded; a techParams block of the record type set on
// the element (null with FloAlloc recorded).
uint16_t XieTechniqueWord16(const Photoflo *flo, const uint8_t *at);
uint32_t XieTechniqueWord32(const Photoflo *flo, const uint8_t *at);
double XieTechniqueFloat(const Photoflo *flo, const uint8_t *at);
// The element's technique, its number and word count at numberField and
// numberField + 2, its parameters from paramsOffset: parameters that run
// past the element are FloLength; then XieDefineTechnique.
bool XieDefineElementTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint32_t numberField,
                               uint32_t paramsOffset);
// The technique check of validation for the same fields.
bool XieCheckElementTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint32_t numberField);
void *XieSetTechniqueParams(Photoflo *flo, FloElement *element, uint32_t size);
template <typename Params>
Params *XieNewTechniqueParams(Photoflo *flo, FloElement *element) {
  return static_cast<Params *>(XieSetTechniqueParams(flo, element, sizeof(Params)));
}
template <typename Params>
Params *XieTechParams(const FloElement *element) {
  return static_cast<Params *>(element->techParams);
}
