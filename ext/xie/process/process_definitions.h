// The definitions of the process elements that take no technique: their
// Define procedures for the create table, the parameter blocks their Define
// and validation fill, the field offsets their implementations read, and
// the checks several validations share (sources taken, process domain,
// second source, outputs copied, one-source Define).
#pragma once
#include <cstdint>

#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo.h"

struct ColormapRecord;
struct VisualRecord;

FloElement *DefineArithmetic(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineBandCombine(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineBandExtract(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineBandSelect(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineBlend(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineCompare(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineConvertFromIndex(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineLogical(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineMath(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefinePasteUp(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefinePoint(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineUnconstrain(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Where the fields lie (bytes into the element).  Arithmetic, Logical and
// Compare share the first five; Compare keeps its band mask at 32.
enum ProcessField : uint32_t {
  FieldSource1 = 4,
  FieldSource2 = 6,
  FieldDomainX = 8,
  FieldDomainY = 12,
  FieldDomainTag = 16,
  FieldOperator = 18,
  FieldBandMask = 19,
  FieldConstants = 20,
  FieldCompareCombine = 19,
  FieldCompareBandMask = 32,
  // Math and Point: source at 4, Point's LUT at 6, the domain as above;
  // Math's operator at 18 and band mask at 19, Point's band mask at 18.
  FieldPointLUT = 6,
  FieldPointBandMask = 18,
  // BandSelect's band number, BandExtract's levels.
  FieldBandNumber = 6,
  FieldExtractLevels = 8,
  FieldExtractBias = 12,
  FieldExtractCoefficients = 16,
  // Blend.
  FieldBlendAlpha = 8,
  FieldBlendDomainX = 12,
  FieldBlendDomainY = 16,
  FieldBlendDomainTag = 20,
  FieldBlendBandMask = 22,
  FieldBlendConstants = 24,
  FieldBlendAlphaConstant = 36,
  // PasteUp: the tile count, the output size, the constants, the tiles.
  FieldTileCount = 4,
  FieldPasteWidth = 8,
  FieldPasteHeight = 12,
  FieldPasteConstants = 16,
  FieldTiles = 28,
  // ConvertFromIndex.
  FieldIndexClass = 6,
  FieldIndexPrecision = 7,
  FieldIndexColormap = 8,
};
constexpr uint32_t PasteUpTileBytes = 12;

// Arithmetic, Logical and Compare: the constant of each band, decoded only
// when there is no second source.
struct ConstantParams {
  XieParamHeader header;
  double constant[3];
};
struct BandExtractParams {
  XieParamHeader header;
  double coefficient[3];
  double bias;
};
// The input numbers of the alpha plane and the domain (0: none).
struct BlendParams {
  XieParamHeader header;
  uint16_t alphaInput;
  uint16_t domainInput;
  double constant[3];
  double alphaConstant;
};
// Filled by validation from the colormap and its visual.
struct ConvertFromIndexParams {
  XieParamHeader header;
  ColormapRecord *colormap;
  VisualRecord *visual;
  uint16_t visualClass;
  uint16_t entries;
  uint32_t redMask, greenMask, blueMask;
  uint8_t redShift, greenShift, blueShift;
  uint8_t valueShift;  // 16 - precision
};
struct PasteUpParams {
  XieParamHeader header;
  float constant[3];
};

// Checks validations share; each returns 1, or 0 with the error recorded.
// Every input takes its source's band count and formats.
void XieTakeSources(FloElement *element);
// A domain (the last input, when the phototag is not 0) must be one band of
// an ROI or a bit plane: else FloDomain.
int XieCheckDomain(Photoflo *flo, FloElement *element, uint16_t domainTag);
// src2 (input 1) against src1: as many bands, and in every band of the mask
// the same class and, for constrained classes, the same levels: else
// FloMatch.
int XieCheckSecondSource(Photoflo *flo, FloElement *element, uint8_t bandMask);
// The outputs are src1's bands.
void XieCopyOutputs(FloElement *element);
// The output formats from the levels set in them: 1, or 0 with FloMatch
// recorded unless the levels recorded an error of their own.
int XieFormatsFromLevels(Photoflo *flo, FloElement *element);

// The Define of a process element with one source, at byte 4: the length
// rule, the layout, the parameter block and the checks as given, and the
// input's phototag from the element.
struct OneSourceShape {
  uint16_t words;
  bool exact;
  uint32_t paramSize;
  const char *layout;
  const ElementCheckOps *checkOps;
};
FloElement *XieDefineOneSource(Photoflo *flo, uint16_t phototag, const uint8_t *element, const OneSourceShape &shape);

// The mask of every output band of an element.
inline uint8_t XieBandsOf(const FloElement *element) { return uint8_t((1u << element->bandCount) - 1); }
