// The definitions of the technique elements that change what pixel values
// mean: Constrain (pixels to levels by HARD-CLIP or CLIP-SCALE) and the
// colour conversions ConvertFromRGB and ConvertToRGB.
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/technique_definitions.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

// Records the error and hands back the validators' failing result, so a check can record and fail
// in one return statement.
int Failure(Photoflo *flo, FloElement *element, FloErrorClass errorClass) {
  XieSetElementFloError(flo, element, errorClass);
  return 0;
}

// Builds the output formats in stages: geometry from the source, levels from the element's
// definition, and the remaining fields left to XieFormatsFromLevels. The technique is checked
// last, once the formats are in place.
int ValidateConstrain(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  element->bandCount = src.bandCount;
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++) {
    const BandFormat &in = src.formats[b];
    if (!IsPixelClass(in.dataClass)) return Failure(flo, element, FloErrorImplementation);
    // Only band, interleave and size carry over. Class, depth, stride and pitch start at zero
    // because they follow from the requested levels, not from the source's.
    element->outFormats[b] = BandFormat{.dataClass = 0,
                                        .band = in.band,
                                        .interleave = in.interleave,
                                        .depth = 0,
                                        .width = in.width,
                                        .height = in.height,
                                        .levels = 0,
                                        .stride = 0,
                                        .pitch = 0};
  }
  // A single band may ask for up to 16777216 levels, but each band of a multi-band image for at
  // most 65536, whose values 0 to 65535 fit 16 bits. The limit itself is accepted.
  uint32_t limit = element->bandCount == 1 ? 1u << 24 : 1u << 16;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    // Levels are consecutive 32-bit words, one per band, so band 2 is read 8 bytes past
    // FieldLevels.
    uint32_t levels = XieField32(element, FieldLevels + 4 * b);
    if (levels > limit) return XieValueFailure(flo, element, levels);
    element->outFormats[b].levels = levels;
  }
  if (!XieFormatsFromLevels(flo, element)) return 0;
  return XieCheckElementTechnique(flo, element, TechniqueConstrain, FieldLevelsTechnique);
}

// Three bands, band 0 of pixels, all of one size; the technique sets the
// formats.
int ValidateColorConversion(Photoflo *flo, FloElement *element, uint8_t group) {
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  // The band count is tested first, so the loop below can rely on formats 1 and 2 being present.
  if (src.bandCount != 3 || !IsPixelClass(src.formats[0].dataClass)) return XieMatchFailure(flo, element);
  for (uint8_t b = 1; b < 3; b++)
    if (src.formats[b].width != src.formats[0].width || src.formats[b].height != src.formats[0].height)
      return XieMatchFailure(flo, element);
  // The output formats and band count are not set here: the technique's own check writes them,
  // copying each source band's format and then adjusting it.
  return XieCheckElementTechnique(flo, element, group, FieldColorTechnique);
}
int ValidateConvertFromRGB(Photoflo *flo, FloElement *element) {
  return ValidateColorConversion(flo, element, TechniqueConvertFromRGB);
}
int ValidateConvertToRGB(Photoflo *flo, FloElement *element) {
  return ValidateColorConversion(flo, element, TechniqueConvertToRGB);
}

const ElementCheckOps ConstrainChecks = {.validate = ValidateConstrain, .conclude = nullptr};
const ElementCheckOps FromRGBChecks = {.validate = ValidateConvertFromRGB, .conclude = nullptr};
const ElementCheckOps ToRGBChecks = {.validate = ValidateConvertToRGB, .conclude = nullptr};

// The element made and its technique defined; the source is set only when
// the technique was taken.
FloElement *DefineWithTechnique(Photoflo *flo, uint16_t phototag, const uint8_t *element, const ElementShape &shape,
                                uint8_t group, uint32_t numberField, uint32_t paramsOffset) {
  FloElement *made = XieDefineElement(flo, phototag, element, shape);
  if (made && XieDefineElementTechnique(flo, made, group, numberField, paramsOffset))
    made->inputs[0].srcTag = XieField16(made, FieldSource1);
  // The element is returned even when its technique was refused, so a non-null result does not
  // prove that the technique was taken.
  return made;
}

// Three words are 12 bytes: a 4-byte header and the four 16-bit fields of the layout. The length
// is a minimum, since technique parameters may follow.
ElementShape ColorShape(const ElementCheckOps *checks) {
  return {.words = 3,
          .exact = false,
          .inputCount = 1,
          .paramSize = 0,
          .flags = ElementIsProcess,
          .layout = "ssss",
          .checkOps = checks,
          .required = {FieldSource1}};
}

}  // namespace

// The source at 4, levels at 8 to 19, the technique at 20, its words at
// 22, its parameters from 24.
FloElement *DefineConstrain(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // Six words are 24 bytes, exactly where the technique's parameters begin: 4 of header, 4 for two
  // short fields, 12 of levels and 4 for the last two shorts.
  return DefineWithTechnique(flo, phototag, element,
                             {.words = 6,
                              .exact = false,
                              .inputCount = 1,
                              .paramSize = 0,
                              .flags = ElementIsProcess,
                              .layout = "sslllss",
                              .checkOps = &ConstrainChecks,
                              .required = {FieldSource1}},
                             TechniqueConstrain, FieldLevelsTechnique, FieldLevelsTechniqueParams);
}

// The source at 4, the technique at 8, its words at 10, its parameters
// from 12.
FloElement *DefineConvertFromRGB(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // The checks and the technique group must name the same direction, because the parameters copied
  // now under this group are read back at validation by the check found through the other.
  return DefineWithTechnique(flo, phototag, element, ColorShape(&FromRGBChecks), TechniqueConvertFromRGB,
                             FieldColorTechnique, FieldColorTechniqueParams);
}
FloElement *DefineConvertToRGB(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return DefineWithTechnique(flo, phototag, element, ColorShape(&ToRGBChecks), TechniqueConvertToRGB,
                             FieldColorTechnique, FieldColorTechniqueParams);
}
