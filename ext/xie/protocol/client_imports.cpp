// The definitions of the imports that take their data from the client
// (ImportClientLUT, ImportClientPhoto, ImportClientROI): the element
// layouts, the checks every execution makes of their values and the formats
// of the data as the client sends it and as the element passes it on.
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

constexpr uint32_t MaxSingleBandLevels = 1u << 24, MaxTripleBandLevels = 1u << 16;
enum DataClass : uint8_t { SingleBand = 1, TripleBand = 2 };
constexpr uint8_t ClientImportFlags = ElementIsImport | ElementIsClientImport;

bool IsOrder(uint8_t v) { return v == 1 || v == 2; }

// Bytes 4 data class, 5 band order, lengths at 8, 12, 16, levels at 20,
// 24, 28.
int ValidateImportClientLUT(Photoflo *flo, FloElement *element) {
  uint8_t dataClass = element->definition[4], order = element->definition[5];
  uint32_t length[3], levels[3];
  for (int b = 0; b < 3; b++) {
    length[b] = XieField32(element, 8 + 4 * b);
    levels[b] = XieField32(element, 20 + 4 * b);
  }
  if (!IsOrder(order)) return XieValueFailure(flo, element, order);
  uint8_t bands = dataClass == SingleBand ? 1 : dataClass == TripleBand ? 3 : 0;
  if (!bands) return XieValueFailure(flo, element, dataClass);
  uint32_t maxLevels = bands == 1 ? MaxSingleBandLevels : MaxTripleBandLevels;
  for (int b = 0; b < bands; b++)
    if (length[b] == 0) return XieValueFailure(flo, element, 0);
  for (int b = 0; b < bands; b++)
    if (levels[b] < 2 || levels[b] > maxLevels) return XieMatchFailure(flo, element);
  element->inputs[0].bandCount = element->bandCount = bands;
  for (uint8_t b = 0; b < bands; b++) {
    element->inputs[0].formats[b].dataClass = BandClassStream;
    CheckedSize pitch = CheckedSize(length[b]) * 8;
    if (!XieCheckDimension(flo, element, pitch, length[b])) return 0;
    element->outFormats[b] = BandFormat{.dataClass = BandClassLUT,
                                        .band = b,
                                        .interleave = 0,
                                        .depth = 8,
                                        .width = order,
                                        .height = length[b],
                                        .levels = levels[b],
                                        .stride = 8,
                                        .pitch = uint32_t(pitch.value())};
  }
  // Client band b carries output band b, or 2 - b for a triple table sent
  // in MSFirst band order: its entries are that band's.
  for (uint8_t b = 0; b < bands; b++)
    element->unitSize[b] = XieLUTEntryBytes(levels[bands == 3 && order == 2 ? 2 - b : b]);
  return 1;
}

// The codings that carry only some level counts: the bitonal ones a single
// band of two levels, JPEG baseline 256 levels in every band.
bool LevelsFitCoding(const FloElement *element) {
  uint16_t technique = element->technique ? element->technique->number : 0;
  const ElementInput &input = element->inputs[0];
  if (XieIsFaxTechnique(technique)) return input.bandCount == 1 && input.formats[0].levels == 2;
  if (technique == TechniqueJpegBaseline)
    for (int b = 0; b < input.bandCount; b++)
      if (input.formats[b].levels != 256) return false;
  return true;
}

// Bytes 5 data class, widths at 8, heights at 20, levels at 32, the decode
// technique and its word count at 44 and 46, its parameters from 48.
int ValidateImportClientPhoto(Photoflo *flo, FloElement *element) {
  uint8_t dataClass = element->definition[5];
  uint8_t bands = dataClass == SingleBand ? 1 : dataClass == TripleBand ? 3 : 0;
  if (!bands) return XieValueFailure(flo, element, dataClass);
  ElementInput &input = element->inputs[0];
  uint32_t maxLevels = bands == 1 ? MaxSingleBandLevels : MaxTripleBandLevels;
  for (int b = 0; b < bands; b++)
    for (uint32_t field : {8u, 20u, 32u})
      if (XieField32(element, field + 4 * b) == 0) return XieValueFailure(flo, element, 0);
  for (int b = 0; b < bands; b++)
    if (XieField32(element, 32 + 4 * b) > maxLevels) return XieMatchFailure(flo, element);
  input.bandCount = bands;
  for (int b = 0; b < bands; b++) {
    BandFormat &format = input.formats[b];
    format.width = XieField32(element, 8 + 4 * b);
    format.height = XieField32(element, 20 + 4 * b);
    format.levels = XieField32(element, 32 + 4 * b);
    format.depth = XieDepthOfLevels(format.levels);
  }
  if (!LevelsFitCoding(element)) return XieMatchFailure(flo, element);
  uint16_t technique = XieField16(element, ImportPhotoTechniqueOffset);
  uint16_t words = XieField16(element, ImportPhotoTechniqueOffset + 2);
  return XieCheckTechnique(flo, element, TechniqueDecode, technique, words, element->definition,
                           element->definition + ImportPhotoParamsOffset);
}

// Rectangles of four 32-bit values come in; one ROI record goes on.
int ValidateImportClientROI(Photoflo *, FloElement *element) {
  element->inputs[0].bandCount = element->bandCount = 1;
  element->inputs[0].formats[0].dataClass = BandClassStream;
  element->outFormats[0].dataClass = BandClassROI;
  element->unitSize[0] = 16;
  return 1;
}

const ElementCheckOps ClientLUTChecks = {.validate = ValidateImportClientLUT, .conclude = nullptr};
const ElementCheckOps ClientPhotoChecks = {.validate = ValidateImportClientPhoto, .conclude = nullptr};
const ElementCheckOps ClientROIChecks = {.validate = ValidateImportClientROI, .conclude = nullptr};

}  // namespace

FloElement *DefineImportClientLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return XieDefineElement(flo, phototag, element,
                          {.words = 8,
                           .exact = true,
                           .inputCount = 1,
                           .paramSize = 0,
                           .flags = ClientImportFlags,
                           .layout = "bbbbllllll",
                           .checkOps = &ClientLUTChecks,
                           .required = {}});
}

// The decode technique's parameter words must lie inside the element.
FloElement *DefineImportClientPhoto(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 12,
                                       .exact = false,
                                       .inputCount = 1,
                                       .paramSize = 0,
                                       .flags = ClientImportFlags,
                                       .layout = "bbbblllllllllss",
                                       .checkOps = &ClientPhotoChecks,
                                       .required = {}});
  if (!made) return nullptr;
  uint16_t technique = XieField16(made, ImportPhotoTechniqueOffset);
  uint16_t words = XieField16(made, ImportPhotoTechniqueOffset + 2);
  if (!XieTechniqueWordsFit(made->definitionSize / 4, ImportPhotoParamsOffset, words))
    XieSetElementFloError(flo, made, FloErrorLength);
  else
    XieDefineTechnique(flo, made, TechniqueDecode, technique, words, ImportPhotoParamsOffset);
  return made;
}

FloElement *DefineImportClientROI(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return XieDefineElement(flo, phototag, element,
                          {.words = 2,
                           .exact = true,
                           .inputCount = 1,
                           .paramSize = 0,
                           .flags = ClientImportFlags,
                           .layout = "l",
                           .checkOps = &ClientROIChecks,
                           .required = {}});
}
