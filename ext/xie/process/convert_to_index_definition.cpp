// The definition of ConvertToIndex: its layout and technique, the checks of
// every execution (source bands, the ColorList held for the run, the
// colormap and the output levels its visual needs), and the conclude that
// gives a failed run's cells back and lets the ColorList go.
#include "client.h"
#include "colormap.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_resources.h"
#include "resource.h"
#include "screen.h"

namespace {

enum VisualClassNumber : uint8_t { StaticGray, GrayScale, StaticColor, PseudoColor, TrueColor, DirectColor };

uint8_t ShiftOf(uint32_t mask) { return mask ? uint8_t(__builtin_ctz(mask)) : 0; }

// Source band 0 below unconstrained; one band, or three of equal size.
bool SourceFits(const ElementInput &src) {
  if (src.formats[0].dataClass >= BandClassUnconstrained) return false;
  if (src.bandCount == 1) return true;
  if (src.bandCount != 3) return false;
  for (uint8_t b = 1; b < 3; b++) {
    const BandFormat &f = src.formats[b];
    if (f.dataClass >= BandClassUnconstrained || f.width != src.formats[0].width || f.height != src.formats[0].height)
      return false;
  }
  return true;
}

// The ColorList for this run: 0 with the error recorded when it is missing
// or another running flo holds it.
int HoldColorList(Photoflo *flo, FloElement *element, ConvertToIndexParams *params) {
  uint32_t id = XieField32(element, FieldToIndexColorList);
  if (!id) return 1;
  ColorList *list = XieLookupColorList(id);
  if (!list) {
    XieSetElementFloResourceError(flo, element, FloErrorColorList, id);
    return 0;
  }
  if (list->refCount != 1) {
    XieSetElementFloError(flo, element, FloErrorAccess);
    return 0;
  }
  list->refCount = 2;
  params->colorList = list;
  return 1;
}

void FillFromColormap(ConvertToIndexParams *params, ColormapRecord *colormap, const ElementInput &src) {
  VisualRecord *visual = colormap->visual;
  params->colormap = colormap;
  params->visual = visual;
  params->visualClass = uint8_t(colormap->visualClass);
  params->entries = visual->colormapEntries;
  params->bitsPerRGB = uint8_t(visual->bitsPerRGBValue);
  params->redMask = visual->redMask, params->greenMask = visual->greenMask, params->blueMask = visual->blueMask;
  params->redShift = ShiftOf(visual->redMask);
  params->greenShift = ShiftOf(visual->greenMask);
  params->blueShift = ShiftOf(visual->blueMask);
  params->singleBand = src.bandCount == 1;
  uint8_t c = params->visualClass;
  params->dynamicClass = c == GrayScale || c == PseudoColor || c == DirectColor;
  params->tripleIndexed = 0;
  params->spare = 0;
}

// Output levels by the visual class: 0 with FloMatch when the source cannot
// go into it.
int SetOutputLevels(Photoflo *flo, FloElement *element, ConvertToIndexParams *params) {
  uint8_t c = params->visualClass;
  bool decomposed = (c == StaticColor || c == TrueColor || c == DirectColor) && params->redMask && params->greenMask &&
                    params->blueMask;
  BandFormat &out = element->outFormats[0];
  if (decomposed) {
    params->levels[0] = (params->redMask >> params->redShift) + 1;
    params->levels[1] = (params->greenMask >> params->greenShift) + 1;
    params->levels[2] = (params->blueMask >> params->blueShift) + 1;
    bool unequal = params->levels[0] != params->levels[1] || params->levels[1] != params->levels[2];
    if (params->singleBand && c != DirectColor && unequal) return XieMatchFailure(flo, element);
    uint64_t product = uint64_t(params->levels[0]) * params->levels[1] * params->levels[2];
    out.levels = product > UINT32_MAX ? 0 : uint32_t(product);
    return 1;
  }
  params->levels[1] = params->levels[2] = 1;
  uint8_t depth = XieDepthOfLevels(params->entries ? params->entries : 1);
  params->levels[0] = depth >= 32 ? 0 : uint32_t(1) << depth;
  out.levels = params->levels[0];
  if (!params->singleBand) {
    params->tripleIndexed = 1;
    if (c == StaticGray || c == GrayScale) return XieMatchFailure(flo, element);
  }
  return 1;
}

int ValidateConvertToIndex(Photoflo *flo, FloElement *element) {
  auto *params = XieParams<ConvertToIndexParams>(element);
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  if (!SourceFits(src)) return XieMatchFailure(flo, element);
  element->bandCount = 1;
  element->outFormats[0] = src.formats[0];
  params->colorList = nullptr;
  if (!HoldColorList(flo, element, params)) return 0;
  uint32_t colormapId = XieField32(element, FieldToIndexColormap);
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(colormapId, ResourceTypeColormap));
  if (!colormap) {
    XieSetElementFloResourceError(flo, element, FloErrorColormap, colormapId);
    return 0;
  }
  FillFromColormap(params, colormap, src);
  if (!SetOutputLevels(flo, element, params)) return 0;
  if (!XieFormatsFromLevels(flo, element)) return 0;
  params->outputDepth = element->outFormats[0].depth;
  if (!XieCheckTechnique(flo, element, TechniqueColorAlloc, XieField16(element, FieldToIndexTechnique),
                         element->techniqueWords, element->definition, params))
    return 0;
  if (ColorList *list = params->colorList) {
    XiePurgeColorListCells(list, list->colormap);
    list->colormapId = colormapId;
    list->colormap = colormap;
    list->owner = flo->runClient;
  }
  return 1;
}

// A failed run, or one that allocated nothing, gives the cells back; the
// run's hold on the list ends either way.
int ConcludeConvertToIndex(Photoflo *, FloElement *element, int ok) {
  auto *params = XieParams<ConvertToIndexParams>(element);
  ColorList *list = params ? params->colorList : nullptr;
  if (!list) return 1;
  if (list->refCount >= 2 && (!ok || list->cellCount == 0)) {
    // A colormap freed during the run took its cells with it.
    auto *live = static_cast<ColormapRecord *>(FindResourceByType(list->colormapId, ResourceTypeColormap));
    XiePurgeColorListCells(list, live == list->colormap ? live : nullptr);
  }
  XieReleaseHeldResource(params->colorList, XieDeleteColorList);
  return 1;
}

const ElementCheckOps ConvertToIndexChecks = {ValidateConvertToIndex, ConcludeConvertToIndex};

}  // namespace

// Source at 4, notify at 6, the colormap at 8, the ColorList at 12, the
// technique at 16 with its words at 18 and parameters from 20.
FloElement *DefineConvertToIndex(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineOneSource(flo, phototag, element,
                                        {.words = 5,
                                         .exact = false,
                                         .paramSize = uint32_t(sizeof(ConvertToIndexParams)),
                                         .layout = "sbbllss",
                                         .checkOps = &ConvertToIndexChecks});
  if (!made) return nullptr;
  XieDefineTechnique(flo, made, TechniqueColorAlloc, XieField16(made, FieldToIndexTechnique),
                     XieField16(made, FieldToIndexWords), FieldToIndexParams);
  return made;
}
