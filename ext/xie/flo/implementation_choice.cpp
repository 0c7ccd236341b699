// The choice of an implementation for every element of a changed flo: one
// selector per element type picks among the vectors of its row by the
// element's technique, its encoding or what its consumers read, and copies
// the chosen vector into the element.  Also the walks that tell which
// output bands the consumers read as pixels or as an encoded stream.
#include "ext/xie/export/export_vectors.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/export/photo_export.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/process/spatial_elements.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/techniques.h"

namespace {

int NoImplementation(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

int Use(Photoflo *flo, FloElement *element, const ElementOps *vector) {
  if (!vector) return NoImplementation(flo, element);
  element->ops = *vector;
  return 1;
}

uint16_t TechniqueNumber(const FloElement *element) { return element->technique ? element->technique->number : 0; }

int ChooseOne(Photoflo *flo, FloElement *element, const ElementVectors &v) { return Use(flo, element, v.vector[0]); }

// ImportClientPhoto and ImportPhotomap: data nobody reads as pixels passes
// as a stream; otherwise the decoder of its coding.  Uncompressed triple
// data stored band by plane is read as single bands.
int ChoosePhotoImport(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  if (!XieBandsNeedingPixels(flo, element)) return Use(flo, element, v.vector[ImportStreamVector]);
  uint16_t technique;
  uint32_t bytes;
  const uint8_t *params = XieGetSourceDecodeParams(element, &technique, &bytes);
  if (technique == TechniqueUncompressedSingle) return Use(flo, element, v.vector[ImportSingleVector]);
  if (technique == TechniqueUncompressedTriple) {
    bool byPlane = params && bytes > 12 && params[12] == 2;
    return Use(flo, element, v.vector[byPlane ? ImportSingleVector : ImportTripleVector]);
  }
  if (XieIsFaxTechnique(technique)) return Use(flo, element, v.vector[ImportFaxVector]);
  if (technique == TechniqueJpegBaseline) return Use(flo, element, v.vector[ImportJpegVector]);
  return NoImplementation(flo, element);
}

// Constrain: CLIP-SCALE and HARD-CLIP.
int ChooseConstrain(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  uint16_t technique = TechniqueNumber(element);
  return technique == 2 || technique == 4 ? Use(flo, element, v.vector[0]) : NoImplementation(flo, element);
}

// ConvertToIndex: only the colour allocation AllocAll.
int ChooseConvertToIndex(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  uint16_t technique = TechniqueNumber(element);
  if (technique == 2) return Use(flo, element, v.vector[0]);
  XieSetElementFloTechniqueError(flo, element, TechniqueColorAlloc, technique, element->techniqueWords);
  return 0;
}

// Convolve: CONSTANT.
int ChooseConvolve(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  return TechniqueNumber(element) == 2 ? Use(flo, element, v.vector[0]) : NoImplementation(flo, element);
}

// Dither: ERROR-DIFFUSION (vector 0) and ORDERED (vector 1).
int ChooseDither(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  uint16_t technique = TechniqueNumber(element);
  if (technique == 2) return Use(flo, element, v.vector[0]);
  if (technique == 4) return Use(flo, element, v.vector[1]);
  return NoImplementation(flo, element);
}

// Geometry: ANTIALIAS and GAUSSIAN (vector 0), BILINEAR-INTERPOLATION and
// NEAREST-NEIGHBOR (vector 1).
int ChooseGeometry(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  uint16_t technique = TechniqueNumber(element);
  if (technique == 2 || technique == 10) return Use(flo, element, v.vector[0]);
  if (technique == 8 || technique == 12) return Use(flo, element, v.vector[1]);
  return NoImplementation(flo, element);
}

// ExportClientPhoto and ExportPhotomap: data that goes out as it arrives,
// else the encoder of the requested coding; JPEG baseline only of 8-bit
// bands.
int ChoosePhotoExport(Photoflo *flo, FloElement *element, const ElementVectors &v) {
  auto *encoding = XieParams<ExportEncoding>(element);
  if (!encoding) return NoImplementation(flo, element);
  if (encoding->passThrough) return Use(flo, element, v.vector[ExportUnchangedVector]);
  uint16_t technique = encoding->encodeTechnique;
  if (technique == TechniqueUncompressedSingle) return Use(flo, element, v.vector[ExportSingleVector]);
  if (technique == TechniqueUncompressedTriple) {
    auto *params = static_cast<const uint8_t *>(encoding->encodeParams);
    bool byPlane = params && encoding->encodeParamsLength > 9 && params[9] == 2;
    return Use(flo, element, v.vector[byPlane ? ExportSingleVector : ExportTripleVector]);
  }
  if (XieIsFaxTechnique(technique)) return Use(flo, element, v.vector[ExportFaxVector]);
  if (technique == TechniqueJpegBaseline) {
    const ElementInput &input = element->inputs[0];
    for (int b = 0; b < input.bandCount && b < 3; b++)
      if (input.formats[b].depth != 8) {
        XieSetElementFloTechniqueError(flo, element, TechniqueEncode, technique, element->techniqueWords);
        return 0;
      }
    return Use(flo, element, v.vector[ExportJpegVector]);
  }
  return NoImplementation(flo, element);
}

// The output bands of the element that some consumer reads with a class
// the test accepts.
template <typename Wanted>
uint8_t BandsWhere(const FloElement *element, Wanted wanted) {
  uint8_t all = uint8_t((1u << (element->bandCount < 3 ? element->bandCount : 3)) - 1), mask = 0;
  for (const ElementInput *input = element->consumers; input && mask != all; input = input->nextConsumer)
    for (uint8_t b = 0; b < input->bandCount && b < 3; b++)
      if (wanted(input->formats[b].dataClass)) mask |= uint8_t(1u << b);
  return mask & all;
}

constexpr ElementSelector One = {ChooseOne, {}};
constexpr ElementSelector OneOf(const ElementOps *ops) { return {ChooseOne, {{ops}}}; }

// The rows of the mixing, level and colour elements.
constexpr ElementSelector BlendRow = OneOf(&XieBlendOps);
constexpr ElementSelector ConstrainRow = {ChooseConstrain, {{&XieConstrainOps}}};
constexpr ElementSelector FromIndexRow = OneOf(&XieConvertFromIndexOps);
constexpr ElementSelector FromRGBRow = OneOf(&XieConvertFromRGBOps);
constexpr ElementSelector ToRGBRow = OneOf(&XieConvertToRGBOps);
constexpr ElementSelector PasteUpRow = OneOf(&XiePasteUpOps);
constexpr ElementSelector UnconstrainRow = OneOf(&XieUnconstrainOps);

// The rows of the colour-allocating, dithering and spatial elements.
constexpr ElementSelector ConvertToIndexRow = {ChooseConvertToIndex, {{&XieConvertToIndexOps}}};
constexpr ElementSelector ConvolveRow = {ChooseConvolve, {{&XieConvolveOps}}};
constexpr ElementSelector DitherRow = {ChooseDither, {{&XieDitherErrorDiffusionOps, &XieDitherOrderedOps}}};
constexpr ElementSelector GeometryRow = {ChooseGeometry, {{&XieGeometryAntialiasOps, &XieGeometrySampledOps}}};
constexpr ElementSelector MatchHistogramRow = OneOf(&XieMatchHistogramOps);

}  // namespace

// Every element type's implementation vectors, in the order its choice picks from;
// the first row is never reached (the type is checked first).
const ElementSelector XieStandardElementSelectors[XieLastElementType + 1] = {
    One,                                  // 0 (never reached: the type is checked first)
    OneOf(&ImportClientLUTVector),        // 1 ImportClientLUT
    {ChoosePhotoImport,          // 2 ImportClientPhoto
     {{&ImportClientPhotoStreamVector, &ImportClientPhotoSingleVector, &ImportClientPhotoTripleVector,
       &ImportClientPhotoFaxVector, &ImportClientPhotoJpegVector}}},
    OneOf(&ImportClientROIVector),        // 3 ImportClientROI
    OneOf(&ImportDrawableVector),         // 4 ImportDrawable
    OneOf(&ImportDrawablePlaneVector),    // 5 ImportDrawablePlane
    OneOf(&ImportLUTVector),              // 6 ImportLUT
    {ChoosePhotoImport,          // 7 ImportPhotomap
     {{&ImportPhotomapStreamVector, &ImportPhotomapSingleVector, &ImportPhotomapTripleVector,
       &ImportPhotomapFaxVector, &ImportPhotomapJpegVector}}},
    OneOf(&ImportROIVector),              // 8 ImportROI
    OneOf(&XieArithmeticOps),    // 9 Arithmetic
    OneOf(&XieBandCombineOps),   // 10 BandCombine
    OneOf(&XieBandExtractOps),   // 11 BandExtract
    OneOf(&XieBandSelectOps),    // 12 BandSelect
    BlendRow,                    // 13 Blend
    OneOf(&XieCompareOps),       // 14 Compare
    ConstrainRow,                // 15 Constrain
    FromIndexRow,                // 16 ConvertFromIndex
    FromRGBRow,                  // 17 ConvertFromRGB
    ConvertToIndexRow,           // 18 ConvertToIndex
    ToRGBRow,                    // 19 ConvertToRGB
    ConvolveRow,                 // 20 Convolve
    DitherRow,                   // 21 Dither
    GeometryRow,                 // 22 Geometry
    OneOf(&XieLogicalOps),       // 23 Logical
    MatchHistogramRow,           // 24 MatchHistogram
    OneOf(&XieMathOps),          // 25 Math
    PasteUpRow,                  // 26 PasteUp
    OneOf(&XiePointOps),         // 27 Point
    UnconstrainRow,              // 28 Unconstrain
    OneOf(&ExportClientHistogramVector),  // 29 ExportClientHistogram
    OneOf(&ExportClientLUTVector),        // 30 ExportClientLUT
    {ChoosePhotoExport,          // 31 ExportClientPhoto
     {{&ExportClientPhotoUnchangedVector, &ExportClientPhotoSingleVector, &ExportClientPhotoTripleVector,
       &ExportClientPhotoFaxVector, &ExportClientPhotoJpegVector}}},
    OneOf(&ExportClientROIVector),        // 32 ExportClientROI
    OneOf(&ExportDrawableVector),         // 33 ExportDrawable
    OneOf(&ExportDrawablePlaneVector),    // 34 ExportDrawablePlane
    OneOf(&ExportLUTVector),              // 35 ExportLUT
    {ChoosePhotoExport,          // 36 ExportPhotomap
     {{&ExportPhotomapUnchangedVector, &ExportPhotomapSingleVector, &ExportPhotomapTripleVector,
       &ExportPhotomapFaxVector, &ExportPhotomapJpegVector}}},
    OneOf(&ExportROIVector),              // 37 ExportROI
};
const ElementSelector *XieElementSelectors = XieStandardElementSelectors;

int XieChooseImplementations(Photoflo *flo) {
  XieInstallFloManager(flo);
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) {
    uint16_t type = XieElementTypeOf(e);
    if (type < 1 || type > XieLastElementType) {
      XieSetElementFloError(flo, e, FloErrorElement);
      return 0;
    }
    const ElementSelector &row = XieElementSelectors[type];
    if (!row.choose(flo, e, row.vectors)) return 0;
  }
  return 1;
}

uint8_t XieBandsNeedingPixels(Photoflo *, const FloElement *element) {
  return BandsWhere(element, [](uint8_t dataClass) { return IsPixelClass(dataClass); });
}

uint8_t XieBandsTakingStream(Photoflo *, const FloElement *element) {
  return BandsWhere(element, [](uint8_t dataClass) { return dataClass == BandClassStream; });
}
