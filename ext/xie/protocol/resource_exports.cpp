// The definitions of the exports into resources (ExportLUT,
// ExportPhotomap, ExportROI): their layouts, the checks every execution
// makes (the resource found and held for the run), and the concludes that
// store what the run collected into the resource when the run ended well
// and the resource still exists, and otherwise drop it.  A run that fails
// leaves every resource as it was.
#include <cstring>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Resource IDs at 8; ExportPhotomap's technique and word count at 12 and
// 14, its parameters from 16.
constexpr uint32_t ResourceOffset = 8, PhotomapTechniqueOffset = 12, PhotomapParamsOffset = 16;

template <typename Resource>
Resource *Hold(Photoflo *flo, FloElement *element, ResourceType type, FloErrorClass missing) {
  uint32_t id = XieField32(element, ResourceOffset);
  auto *resource = static_cast<Resource *>(FindResourceByType(id, type));
  if (!resource) {
    XieSetElementFloResourceError(flo, element, missing, id);
    return nullptr;
  }
  resource->refCount++;
  return resource;
}

uint32_t Start(const FloElement *element, int band) { return XieField32(element, ExportLUTStartOffset + 4 * band); }

int ValidateLUT(Photoflo *flo, FloElement *element) {
  LUT *lut = Hold<LUT>(flo, element, Xie.lutType, FloErrorLUT);
  if (!lut) return 0;
  XieParams<ExportLUTParams>(element)->lut = lut;
  bool merge = element->definition[ExportLUTMergeOffset] != 0;
  for (int b = 0; !merge && b < 3; b++)
    if (Start(element, b)) {
      XieSetElementFloValueError(flo, element, Start(element, b));
      return 0;
    }
  const FloElement *source = element->inputs[0].srcElement;
  for (int b = 0; b < source->bandCount && b < 3; b++) {
    const BandFormat &table = source->outFormats[b];
    if (table.dataClass != BandClassLUT) return XieSourceFailure(flo, element);
    if (merge && (b >= lut->bandCount || table.levels != lut->bands[b].levels ||
                  lut->bands[b].length < uint64_t(Start(element, b)) + table.height))
      return XieElementFailure(flo, element, FloErrorMatch);
  }
  XieTakeExportSource(element);
  return 1;
}

int ValidateROI(Photoflo *flo, FloElement *element) {
  ROI *roi = Hold<ROI>(flo, element, Xie.roiType, FloErrorROI);
  if (!roi) return 0;
  XieParams<ExportROIParams>(element)->roi = roi;
  const FloElement *source = element->inputs[0].srcElement;
  if (source->bandCount != 1 || source->outFormats[0].dataClass != BandClassROI) return XieSourceFailure(flo, element);
  XieTakeExportSource(element);
  return 1;
}

// The server's choice is made by the device level; it sets the formats,
// the encoding and whether the data is stored as it arrives.
int ChooseForServer(Photoflo *flo, FloElement *element, uint16_t words) {
  ServerEncodingWriter writer =
      XieTechniques.chooseServerEncoding ? XieTechniques.chooseServerEncoding(flo, element) : nullptr;
  if (writer && writer(flo, element)) return 1;
  XieSetElementFloTechniqueError(flo, element, TechniqueEncode, TechniqueServerChoice, words);
  return 0;
}

int ValidatePhotomap(Photoflo *flo, FloElement *element) {
  auto *encoding = XieParams<ExportEncoding>(element);
  Photomap *photomap = Hold<Photomap>(flo, element, Xie.photomapType, FloErrorPhotomap);
  if (!photomap) return 0;
  encoding->photomap = photomap;
  encoding->passThrough = 0;
  uint16_t technique = XieField16(element, PhotomapTechniqueOffset);
  uint16_t words = XieField16(element, PhotomapTechniqueOffset + 2);
  if (technique == TechniqueServerChoice) return ChooseForServer(flo, element, words);
  XieTakeExportSource(element);
  for (int b = 0; b < element->bandCount && b < 3; b++)
    if (element->outFormats[b].dataClass >= BandClassLUT) return XieElementFailure(flo, element, FloErrorMatch);
  uint8_t *params = element->definition + PhotomapParamsOffset;
  if (!XieCheckTechnique(flo, element, TechniqueEncode, technique, words, element->definition, params)) return 0;
  encoding->encodeTechnique = technique;
  encoding->encodeParamsLength = uint16_t(words * 4);
  encoding->encodeParams = params;
  if (!XieEncodeToDecodeParams(flo, element)) return 0;
  const FloElement *source = element->inputs[0].srcElement;
  if ((source->flags & ElementIsImport) && XieSameEncoding(flo, element)) {
    ElementInput &input = element->inputs[0];
    input.bandCount = source->inputs[0].bandCount;
    for (int b = 0; b < 3; b++) input.formats[b] = source->inputs[0].formats[b];
    encoding->passThrough = 1;
  }
  return 1;
}

// Whether a run's data may be stored: it ended well and the resource still
// exists (its own reference besides the run's).
template <typename Resource>
bool Storing(const Resource *resource, int ok) {
  return ok && resource->refCount > 1;
}

void FreeCollected(FloElement *element) {
  for (XieLink &strips : element->outStrips) XieFreeStripList(&strips);
}

// Moves the collected strips of every output band into `lists`; on a
// failure to make a stored copy the lists are emptied (nothing half
// stored) and false is returned.
bool StoreCollected(FloElement *element, XieLink *lists, int count) {
  for (int b = 0; b < count; b++) {
    XieFreeStripList(&lists[b]);
    if (!XieDetachStripList(&element->outStrips[b], &lists[b])) {
      for (int k = 0; k <= b; k++) XieFreeStripList(&lists[k]);
      return false;
    }
  }
  return true;
}

// The LUT's first strip of a band, with a buffer of its own (another run
// may be reading the stored one through clones).
XieStrip *WritableTable(XieLink &list) {
  XieStrip *stored = XieListFirst<XieStrip>(list);
  if (!stored || stored->refCount == 1) return stored;
  XieStrip *copy = XieAllocStrip(nullptr, nullptr, stored->first, stored->units, stored->bufSize, true);
  if (!copy) return nullptr;
  std::memcpy(copy->data, stored->data, stored->bufSize);
  copy->final = stored->final;
  copy->bitOffset = stored->bitOffset;
  XieListInsertAfter(*stored, *copy);
  XieListUnlink(*stored);
  XieFreeStrip(nullptr, stored);
  return copy;
}

// Entries start .. start + count - 1 of each LUT band take the run's:
// only when every band has the source's levels and room for them, else
// nothing is stored.
void MergeLUT(FloElement *element, LUT *lut) {
  uint8_t bands = element->inputs[0].bandCount;
  for (uint8_t b = 0; b < bands && b < 3; b++) {
    const BandFormat &source = element->inputs[0].formats[b];
    const XieStrip *collected = XieListFirst<XieStrip>(element->outStrips[b]);
    const XieStrip *stored = XieListFirst<XieStrip>(lut->strips[b]);
    uint64_t entry = XieLUTEntryBytes(source.levels), end = uint64_t(Start(element, b)) + source.height;
    if (b >= lut->bandCount || lut->bands[b].levels != source.levels || lut->bands[b].length < end || !collected ||
        !stored || uint64_t(collected->units) < source.height * entry || uint64_t(stored->units) < end * entry)
      return;
  }
  // Every band's table is made writable before any is written, so that
  // memory running out leaves the LUT as it was.
  XieStrip *tables[3] = {};
  for (uint8_t b = 0; b < bands && b < 3; b++)
    if (!(tables[b] = WritableTable(lut->strips[b]))) return;
  for (uint8_t b = 0; b < bands && b < 3; b++) {
    const BandFormat &source = element->inputs[0].formats[b];
    uint64_t entry = XieLUTEntryBytes(source.levels);
    XieStrip *table = tables[b];
    const XieStrip *collected = XieListFirst<XieStrip>(element->outStrips[b]);
    std::memcpy(XieUnitAddress(table, table->first, 1) + Start(element, b) * entry,
                XieUnitAddress(collected, collected->first, 1), size_t(source.height * entry));
  }
}

void ReplaceLUT(FloElement *element, LUT *lut) {
  lut->bandCount = 0;
  if (!StoreCollected(element, lut->strips, 3)) return;
  lut->bandCount = element->bandCount;
  for (int b = 0; b < element->bandCount && b < 3; b++) {
    const BandFormat &format = element->outFormats[b];
    lut->bands[b] = LUTBand{.bandOrder = uint8_t(format.width), .length = format.height, .levels = format.levels};
  }
}

int ConcludeLUT(Photoflo *, FloElement *element, int ok) {
  auto *params = XieParams<ExportLUTParams>(element);
  if (!params->lut) return 0;
  if (Storing(params->lut, ok)) {
    if (element->definition[ExportLUTMergeOffset])
      MergeLUT(element, params->lut);
    else
      ReplaceLUT(element, params->lut);
  }
  FreeCollected(element);
  XieReleaseHeldResource(params->lut, XieDeleteLUT);
  return 1;
}

int ConcludeROI(Photoflo *, FloElement *element, int ok) {
  auto *params = XieParams<ExportROIParams>(element);
  if (!params->roi) return 0;
  if (Storing(params->roi, ok)) StoreCollected(element, &params->roi->strips, 1);
  FreeCollected(element);
  XieReleaseHeldResource(params->roi, XieDeleteROI);
  return 1;
}

void StorePhotomap(FloElement *element, Photomap *photomap, ExportEncoding *encoding) {
  photomap->decodeParams = XieCountedFree(photomap->decodeParams);
  photomap->extraData = XieCountedFree(photomap->extraData);
  photomap->bandCount = 0;
  photomap->dataClass = 0;
  if (!StoreCollected(element, photomap->strips, 3)) return;
  const FloElement *source = element->inputs[0].srcElement;
  bool triple = source && source->bandCount == 3;
  photomap->bandCount = element->bandCount;
  photomap->decodeTechnique = encoding->decodeTechnique;
  photomap->decodeParamsLength = encoding->decodeParamsLength;
  photomap->decodeParams = encoding->decodeParams;
  photomap->extraData = encoding->extraData;
  encoding->decodeParams = encoding->extraData = nullptr;
  photomap->dataClass = triple ? PhotomapTripleBand : PhotomapSingleBand;
  for (int b = 0; b < 3; b++) photomap->formats[b] = element->outFormats[b];
  photomap->dataType =
      photomap->formats[0].dataClass & BandClassUnconstrained ? PhotomapUnconstrained : PhotomapConstrained;
  // Interleaved triple data is one stored band; the image's other two
  // bands are still described.
  if (triple && element->bandCount == 1)
    for (int b = 1; b < 3; b++) photomap->formats[b] = source->outFormats[b];
}

int ConcludePhotomap(Photoflo *, FloElement *element, int ok) {
  auto *encoding = XieParams<ExportEncoding>(element);
  if (!encoding->photomap) return 0;
  if (Storing(encoding->photomap, ok)) StorePhotomap(element, encoding->photomap, encoding);
  FreeCollected(element);
  if (encoding->ownsEncodeParams) encoding->encodeParams = XieCountedFree(encoding->encodeParams);
  encoding->ownsEncodeParams = 0;
  encoding->decodeParams = XieCountedFree(encoding->decodeParams);
  encoding->extraData = XieCountedFree(encoding->extraData);
  XieReleaseHeldResource(encoding->photomap, XieDeletePhotomap);
  return 1;
}

const ElementCheckOps LUTChecks = {ValidateLUT, ConcludeLUT};
const ElementCheckOps PhotomapChecks = {ValidatePhotomap, ConcludePhotomap};
const ElementCheckOps ROIChecks = {ValidateROI, ConcludeROI};

FloElement *Define(Photoflo *flo, uint16_t phototag, const uint8_t *element, uint16_t words, bool exact,
                   uint32_t paramSize, const char *layout, const ElementCheckOps *checks) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = words,
                                       .exact = exact,
                                       .inputCount = 1,
                                       .paramSize = paramSize,
                                       .flags = ElementIsExport,
                                       .layout = layout,
                                       .checkOps = checks,
                                       .required = {4}});
  if (made) made->inputs[0].srcTag = XieField16(made, 4);
  return made;
}

}  // namespace

bool CopyServerChoiceParams(Photoflo *, FloElement *element, uint8_t *, uint16_t words) {
  element->techniqueWords = words;
  return words <= 1 && XieTechniqueWordsFit(element->definitionSize / 4, PhotomapParamsOffset, words);
}

FloElement *DefineExportLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 6, true, sizeof(ExportLUTParams), "sbbllll", &LUTChecks);
}

FloElement *DefineExportPhotomap(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = Define(flo, phototag, element, 4, false, sizeof(ExportEncoding), "sslss", &PhotomapChecks);
  if (!made) return nullptr;
  uint16_t technique = XieField16(made, PhotomapTechniqueOffset), words = XieField16(made, PhotomapTechniqueOffset + 2);
  if (technique != TechniqueServerChoice) {
    XieDefineTechnique(flo, made, TechniqueEncode, technique, words, PhotomapParamsOffset);
  } else if (!CopyServerChoiceParams(flo, made, made->definition + PhotomapParamsOffset, words)) {
    XieSetElementFloTechniqueError(flo, made, TechniqueEncode, technique, words);
  }
  return made;
}

FloElement *DefineExportROI(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 3, true, sizeof(ExportROIParams), "ssl", &ROIChecks);
}
