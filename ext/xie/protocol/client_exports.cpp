// The definitions of the exports the client reads with GetClientData
// (ExportClientHistogram, ExportClientLUT, ExportClientPhoto,
// ExportClientROI): the element layouts, the checks every execution makes
// of their values and sources, and the formats and data units of what
// they deliver.
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

constexpr uint8_t ClientExportFlags = ElementIsExport | ElementIsClientExport;
// ExportClientPhoto: the encode technique and its word count at 8 and 10,
// its parameters from 12.
constexpr uint32_t PhotoTechniqueOffset = 8, PhotoParamsOffset = 12;

int CheckNotify(Photoflo *flo, FloElement *element) {
  uint8_t notify = element->definition[ExportNotifyOffset];
  return notify >= ExportNotifyDisable && notify <= ExportNotifyNewData ? 1 : XieValueFailure(flo, element, notify);
}

// The input takes its source's formats.
void TakeSource(ElementInput &input) {
  const FloElement *source = input.srcElement;
  input.bandCount = source->bandCount;
  for (int b = 0; b < 3; b++) input.formats[b] = source->outFormats[b];
}

void OutputsAsInput(FloElement *element) {
  element->bandCount = element->inputs[0].bandCount;
  for (int b = 0; b < 3; b++) element->outFormats[b] = element->inputs[0].formats[b];
}

bool OneBand(const FloElement *source, bool (*wanted)(uint8_t dataClass)) {
  return source->bandCount == 1 && wanted(source->outFormats[0].dataClass);
}

// A process domain, when given, is one band of a control plane or an ROI.
int CheckDomain(Photoflo *flo, FloElement *element, uint16_t domainTag) {
  if (!domainTag) return 1;
  ElementInput &domain = element->inputs[element->inputCount - 1];
  if (!OneBand(domain.srcElement, IsDomainClass)) {
    XieSetElementFloDomainError(flo, element, domainTag);
    return 0;
  }
  TakeSource(domain);
  return 1;
}

int ValidateHistogram(Photoflo *flo, FloElement *element) {
  if (!CheckNotify(flo, element) || !CheckDomain(flo, element, XieField16(element, HistogramDomainOffset))) return 0;
  ElementInput &input = element->inputs[0];
  if (!OneBand(input.srcElement, [](uint8_t c) { return c < BandClassUnconstrained; }))
    return XieMatchFailure(flo, element);
  TakeSource(input);
  OutputsAsInput(element);
  element->outFormats[0].dataClass = BandClassStream;
  element->unitSize[0] = 8;  // a level and its count, 32 bits each
  return 1;
}

int ValidateClientLUT(Photoflo *flo, FloElement *element) {
  if (!CheckNotify(flo, element)) return 0;
  uint8_t order = element->definition[ClientLUTBandOrderOffset];
  if (order != 1 && order != 2) return XieValueFailure(flo, element, order);
  ElementInput &input = element->inputs[0];
  const FloElement *source = input.srcElement;
  for (int b = 0; b < source->bandCount && b < 3; b++) {
    const BandFormat &table = source->outFormats[b];
    if (table.dataClass != BandClassLUT) return XieSourceFailure(flo, element);
    uint64_t start = XieField32(element, ClientLUTStartOffset + 4 * b);
    uint64_t length = XieField32(element, ClientLUTLengthOffset + 4 * b);
    if (table.height < start + length) return XieMatchFailure(flo, element);
  }
  TakeSource(input);
  OutputsAsInput(element);
  // Client band b is LUT band b, or 2 - b for a triple table in MSFirst
  // band order: its entries are that band's.
  bool reversed = input.bandCount == 3 && order == 2;
  for (int b = 0; b < input.bandCount && b < 3; b++)
    element->unitSize[b] = XieLUTEntryBytes(input.formats[reversed ? 2 - b : b].levels);
  return 1;
}

// Data of a pixel class goes out in the requested encoding; data already
// in that very encoding (an import's, unchanged) goes out as it came.
int ValidateClientPhoto(Photoflo *flo, FloElement *element) {
  if (!CheckNotify(flo, element)) return 0;
  auto *encoding = XieParams<ExportEncoding>(element);
  encoding->passThrough = 0;
  ElementInput &input = element->inputs[0];
  TakeSource(input);
  for (int b = 0; b < input.bandCount && b < 3; b++)
    if (input.formats[b].dataClass & 0xF0) return XieMatchFailure(flo, element);
  OutputsAsInput(element);
  uint16_t technique = XieField16(element, PhotoTechniqueOffset), words = XieField16(element, PhotoTechniqueOffset + 2);
  uint8_t *params = element->definition + PhotoParamsOffset;
  if (!XieCheckTechnique(flo, element, TechniqueEncode, technique, words, element->definition, params)) return 0;
  encoding->encodeTechnique = technique;
  encoding->encodeParamsLength = uint16_t(words * 4);
  encoding->encodeParams = params;
  const FloElement *source = input.srcElement;
  if (source->flags & ElementIsImport) {
    // The encoding is described as a photomap would store it only to
    // compare it with the import's: when that fails the data is encoded
    // anew (validation stops at the first error, so none was recorded
    // before).
    bool same = XieEncodeToDecodeParams(flo, element) && XieSameEncoding(flo, element);
    if (FloFailed(flo)) XieClearFloError(flo);
    if (same) {
      input.bandCount = source->inputs[0].bandCount;
      for (int b = 0; b < 3; b++) input.formats[b] = source->inputs[0].formats[b];
      encoding->passThrough = 1;
    }
  }
  encoding->decodeParams = XieCountedFree(encoding->decodeParams);
  encoding->decodeParamsLength = 0;
  return 1;
}

int ValidateClientROI(Photoflo *flo, FloElement *element) {
  if (!CheckNotify(flo, element)) return 0;
  ElementInput &input = element->inputs[0];
  if (!OneBand(input.srcElement, [](uint8_t c) { return c == BandClassROI; })) return XieSourceFailure(flo, element);
  TakeSource(input);
  OutputsAsInput(element);
  element->unitSize[0] = 16;  // x, y, width, height, 32 bits each
  return 1;
}

const ElementCheckOps HistogramChecks = {ValidateHistogram, nullptr};
const ElementCheckOps ClientLUTChecks = {ValidateClientLUT, nullptr};
const ElementCheckOps ClientPhotoChecks = {ValidateClientPhoto, nullptr};
const ElementCheckOps ClientROIChecks = {ValidateClientROI, nullptr};

FloElement *Define(Photoflo *flo, uint16_t phototag, const uint8_t *element, uint16_t words, bool exact,
                   uint16_t inputs, uint32_t paramSize, const char *layout, const ElementCheckOps *checks) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = words,
                                       .exact = exact,
                                       .inputCount = inputs,
                                       .paramSize = paramSize,
                                       .flags = ClientExportFlags,
                                       .layout = layout,
                                       .checkOps = checks,
                                       .required = {4}});
  if (made) made->inputs[0].srcTag = XieField16(made, 4);
  return made;
}

}  // namespace

// The domain is the last input, left out when its phototag is 0.
FloElement *DefineExportClientHistogram(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = Define(flo, phototag, element, 5, true, 2, 0, "sbbllss", &HistogramChecks);
  if (made) made->inputs[1].srcTag = XieField16(made, HistogramDomainOffset);
  return made;
}

FloElement *DefineExportClientLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 8, true, 1, 0, "sbbllllll", &ClientLUTChecks);
}

// The source is linked only when the encode technique's copy succeeded.
FloElement *DefineExportClientPhoto(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = Define(flo, phototag, element, 3, false, 1, sizeof(ExportEncoding), "sbbss", &ClientPhotoChecks);
  if (!made) return nullptr;
  uint16_t technique = XieField16(made, PhotoTechniqueOffset), words = XieField16(made, PhotoTechniqueOffset + 2);
  if (!XieDefineTechnique(flo, made, TechniqueEncode, technique, words, PhotoParamsOffset)) made->inputs[0].srcTag = 0;
  return made;
}

FloElement *DefineExportClientROI(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 2, false, 1, 0, "sbb", &ClientROIChecks);
}
