// The definitions of the elements that move data between bands:
// BandCombine (three one-band sources into one image), BandExtract (a
// weighted sum of three bands) and BandSelect (one band of three).
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Compares the dimensions only; bands of equal size may still differ in levels or depth.
bool SameSize(const BandFormat &a, const BandFormat &b) { return a.width == b.width && a.height == b.height; }

// Three one-band sources, all unconstrained or all constrained; a
// constrained output band holds at most 16 bits.
int ValidateBandCombine(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  int unconstrained = 0;
  for (uint16_t i = 0; i < 3; i++) {
    const ElementInput &input = element->inputs[i];
    // Exactly one band is required before formats[0] is taken to stand for the whole source.
    if (input.bandCount != 1) return XieMatchFailure(flo, element);
    uint8_t dataClass = input.formats[0].dataClass;
    if (dataClass == BandClassUnconstrained)
      unconstrained++;
    else if (dataClass >= BandClassUnconstrained)
      return XieMatchFailure(flo, element);
  }
  // Mixed sources leave a count of 1 or 2 and are refused; only 0 and 3 pass.
  if (unconstrained != 0 && unconstrained != 3) return XieMatchFailure(flo, element);
  element->bandCount = 3;
  for (uint8_t b = 0; b < 3; b++) {
    BandFormat &out = element->outFormats[b];
    // Each output band takes the whole format of its own source, including its width and height,
    // which are not compared between the sources here. Only the band number is rewritten, as each
    // source describes its single band by its own number.
    out = element->inputs[b].formats[0];
    out.band = b;
    if (out.dataClass < BandClassUnconstrained && out.depth > 16) return XieMatchFailure(flo, element);
  }
  return 1;
}

// The three bands are added pixel by pixel, so they must be pixel data of equal size; their levels
// are not compared.
int ValidateBandExtract(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  if (src.bandCount != 3) return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < 3; b++)
    if (!IsPixelClass(src.formats[b].dataClass) || !SameSize(src.formats[b], src.formats[0]))
      return XieMatchFailure(flo, element);
  element->bandCount = 1;
  // Band 0 supplies the format of the result. Unconstrained data keeps it unchanged, while
  // constrained data takes its levels from the element's definition.
  element->outFormats[0] = src.formats[0];
  if (src.formats[0].dataClass == BandClassUnconstrained) return 1;
  element->outFormats[0].levels = XieField32(element, FieldExtractLevels);
  // Must follow the assignment of levels, which it works from; its result decides whether the
  // element is accepted.
  return XieFormatsFromLevels(flo, element);
}

int ValidateBandSelect(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  if (src.bandCount != 3 || !IsPixelClass(src.formats[0].dataClass)) return XieMatchFailure(flo, element);
  uint8_t band = element->definition[FieldBandNumber];
  // The check comes before the number indexes formats. A request for band 3 fails with that number
  // reported as the bad value.
  if (band > 2) return XieValueFailure(flo, element, band);
  element->bandCount = 1;
  element->outFormats[0] = src.formats[band];
  // The result is a one-band image, so the chosen band is renumbered: selecting band 2 gives an
  // output with band 0.
  element->outFormats[0].band = 0;
  return 1;
}

const ElementCheckOps BandCombineChecks = {ValidateBandCombine, nullptr};
const ElementCheckOps BandExtractChecks = {ValidateBandExtract, nullptr};
const ElementCheckOps BandSelectChecks = {ValidateBandSelect, nullptr};

}  // namespace

// Sources at 4, 6 and 8.
FloElement *DefineBandCombine(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // The layout covers what follows the first four bytes: four 2-byte fields make 8, and 4 + 8 = 12
  // bytes are the 3 words.
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 3,
                                       .exact = true,
                                       .inputCount = 3,
                                       .paramSize = 0,
                                       .flags = ElementIsProcess,
                                       .layout = "ssss",
                                       .checkOps = &BandCombineChecks,
                                       .required = {4, 6, 8}});
  // The definition may fail, and the source tags can be stored only in an element that was made.
  if (!made) return nullptr;
  for (uint16_t i = 0; i < 3; i++) made->inputs[i].srcTag = XieField16(made, 4 + 2 * i);
  return made;
}

// Source at 4, levels at 8, bias at 12, coefficients at 16, 20 and 24.
FloElement *DefineBandExtract(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineOneSource(flo, phototag, element,
                                        {.words = 7,
                                         .exact = true,
                                         .paramSize = sizeof(BandExtractParams),
                                         .layout = "sslllll",
                                         .checkOps = &BandExtractChecks});
  if (!made) return nullptr;
  auto *params = XieParams<BandExtractParams>(made);
  // The coefficients lie 4 bytes apart, so b = 2 reads the field at 24. They are decoded once
  // here, into the space reserved by paramSize.
  for (int b = 0; b < 3; b++)
    params->coefficient[b] = XieDecodeIeeeFloat(XieField32(made, FieldExtractCoefficients + 4 * b));
  params->bias = XieDecodeIeeeFloat(XieField32(made, FieldExtractBias));
  return made;
}

// Source at 4, the band number at 6.
FloElement *DefineBandSelect(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // No parameters are kept: the band number stays in the definition, where ValidateBandSelect
  // reads and checks it.
  return XieDefineOneSource(
      flo, phototag, element,
      {.words = 2, .exact = true, .paramSize = 0, .layout = "sbb", .checkOps = &BandSelectChecks});
}
