// The definitions of the elements that allocate colours, dither, filter and
// resample: ConvertToIndex, Convolve, Dither, Geometry and MatchHistogram.
// Their Define procedures for the create table, the field offsets and
// parameter blocks their implementations read, and the copy and check
// procedures of their techniques for the technique table.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct ColorList;
struct ColormapRecord;
struct VisualRecord;

FloElement *DefineConvertToIndex(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineConvolve(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineDither(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineGeometry(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineMatchHistogram(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Where the fields lie (bytes into the element).
enum SpatialField : uint32_t {
  FieldSpatialSource = 4,
  // ConvertToIndex.
  FieldIndexNotify = 6,
  FieldToIndexColormap = 8,
  FieldToIndexColorList = 12,
  FieldToIndexTechnique = 16,
  FieldToIndexWords = 18,
  FieldToIndexParams = 20,
  // Convolve and MatchHistogram share the domain fields.
  FieldSpatialDomainX = 8,
  FieldSpatialDomainY = 12,
  FieldSpatialDomainTag = 16,
  FieldConvolveBandMask = 18,
  FieldConvolveSize = 19,
  FieldSpatialTechnique = 20,
  FieldSpatialWords = 22,
  FieldConvolveKernel = 24,
  FieldHistogramParams = 24,
  // Dither.
  FieldDitherBandMask = 6,
  FieldDitherLevels = 8,
  FieldDitherParams = 24,
  // Geometry.
  FieldGeometryBandMask = 6,
  FieldGeometryWidth = 8,
  FieldGeometryHeight = 12,
  FieldGeometryCoefficients = 16,
  FieldGeometryConstants = 40,
  FieldGeometryTechnique = 52,
  FieldGeometryWords = 54,
  FieldGeometryParams = 56,
};

// Convolve: K and the K x K weights, row by row, right behind the record.
struct ConvolveParams {
  XieParamHeader header;
  uint32_t size;
};
inline float *ConvolveWeights(ConvolveParams *params) { return reinterpret_cast<float *>(params + 1); }
// CONSTANT: one edge value per band.
struct ConstantEdgeParams {
  XieParamHeader header;
  float constant[3];
};

// Dither ORDERED: the threshold order.
struct OrderedParams {
  XieParamHeader header;
  uint8_t order;
};

// Geometry: a, b, c, d, tx, ty, the band constants and which bands are
// resampled (set by validation).
struct GeometryParams {
  XieParamHeader header;
  double a, b, c, d, tx, ty;
  double constant[3];
  uint32_t selected[3];
};
struct NearestNeighborParams {
  XieParamHeader header;
  uint32_t modify;
};
struct GeometryGaussianParams {
  XieParamHeader header;
  double sigma, normalize;
  uint32_t radius, simple;
};

// MatchHistogram.
struct HistogramGaussianParams {
  XieParamHeader header;
  double mean, sigma;
};
struct HistogramHyperbolicParams {
  XieParamHeader header;
  double constant;
  uint8_t shapeFactor;
};

// ConvertToIndex, filled by validation from the colormap and its visual.
struct ConvertToIndexParams {
  XieParamHeader header;
  ColorList *colorList;  // null when none was given
  ColormapRecord *colormap;
  VisualRecord *visual;
  uint32_t redMask, greenMask, blueMask;
  uint16_t entries;
  uint8_t redShift, greenShift, blueShift;
  uint8_t visualClass;
  uint8_t outputDepth;
  uint8_t bitsPerRGB;
  uint8_t singleBand;
  uint8_t dynamicClass;
  uint8_t tripleIndexed;
  uint8_t spare;
  uint32_t levels[3];
};
struct AllocAllParams {
  XieParamHeader header;
  uint32_t fill;
};

// The technique procedures of these elements' rows.
bool CopyAllocAllParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CheckAllocAllParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CopyConstantEdgeParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyErrorDiffusionParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyOrderedParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyNearestNeighborParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyNoGeometryParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyGeometryGaussianParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyHistogramFlatParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CopyHistogramGaussianParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CheckHistogramGaussianParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);
bool CopyHistogramHyperbolicParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
bool CheckHistogramHyperbolicParams(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);

// The technique parameter block as its record type (null when the
// technique keeps none).
template <typename Params>
const Params *XieTechParams(const FloElement *element) {
  return static_cast<const Params *>(element->techParams);
}
