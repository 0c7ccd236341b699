// The definition of Point: a source looked up in a LUT band by band, one
// source band spread through a three-band LUT, or three source bands
// combined into one index of a one-band LUT.  Validation chooses the shape
// by the band counts, checks that every LUT is long enough for the values
// that index it (the product of three levels in 64 bits) and sets the
// output levels from the LUT.
#include "client_values.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

enum PointInput { PointSource = 0, PointTable = 1 };

bool SameSize(const BandFormat &a, const BandFormat &b) { return a.width == b.width && a.height == b.height; }

// One LUT for the three source bands: their levels multiply to the index
// range the LUT must cover.
int ValidateCombined(Photoflo *flo, FloElement *element, uint8_t bandMask, bool domain) {
  const ElementInput &src = element->inputs[PointSource], &lut = element->inputs[PointTable];
  CheckedSize product = 1;
  for (uint8_t b = 0; b < 3; b++) {
    if (!SameSize(src.formats[b], src.formats[0])) return XieMatchFailure(flo, element);
    product = product * src.formats[b].levels;
  }
  if (bandMask != 7 || domain || !product.fits(lut.formats[0].height)) return XieMatchFailure(flo, element);
  element->bandCount = 1;
  element->outFormats[0] = src.formats[0];
  element->outFormats[0].levels = lut.formats[0].levels;
  return 1;
}

// Output band b (selected or not) from source band `from` and LUT band b.
int LookUpInto(Photoflo *flo, FloElement *element, uint8_t b, uint8_t from, bool selected, bool domain) {
  const ElementInput &src = element->inputs[PointSource], &lut = element->inputs[PointTable];
  BandFormat &out = element->outFormats[b];
  out = src.formats[from];
  out.band = b;
  if (!selected) return 1;
  if (lut.formats[b].height < src.formats[from].levels) return XieMatchFailure(flo, element);
  if (domain && lut.formats[b].levels != src.formats[from].levels) return XieMatchFailure(flo, element);
  out.levels = lut.formats[b].levels;
  return 1;
}

int ValidatePoint(Photoflo *flo, FloElement *element) {
  uint8_t bandMask = element->definition[FieldPointBandMask];
  uint16_t domainTag = XieField16(element, FieldDomainTag);
  bool domain = domainTag != 0;
  XieTakeSources(element);
  const ElementInput &src = element->inputs[PointSource], &lut = element->inputs[PointTable];
  element->bandCount = lut.bandCount;
  if (domain && src.bandCount != lut.bandCount) return XieMatchFailure(flo, element);
  if (src.formats[0].dataClass >= BandClassUnconstrained || lut.formats[0].dataClass != BandClassLUT)
    return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++)
    if (src.formats[b].dataClass >= BandClassUnconstrained) return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < lut.bandCount && b < 3; b++)
    if (lut.formats[b].dataClass != BandClassLUT) return XieMatchFailure(flo, element);
  if (!XieCheckDomain(flo, element, domainTag)) return 0;
  int ok;
  if (src.bandCount == 3 && lut.bandCount == 1) {
    ok = ValidateCombined(flo, element, bandMask, domain);
  } else if (src.bandCount == 1 && lut.bandCount == 3) {
    if (domain) return XieMatchFailure(flo, element);
    ok = 1;
    for (uint8_t b = 0; b < 3 && ok; b++) ok = LookUpInto(flo, element, b, 0, bandMask & (1u << b), false);
  } else if (src.bandCount == lut.bandCount && (src.bandCount == 1 || src.bandCount == 3)) {
    ok = 1;
    for (uint8_t b = 0; b < src.bandCount && ok; b++) ok = LookUpInto(flo, element, b, b, bandMask & (1u << b), domain);
  } else {
    return XieElementFailure(flo, element, FloErrorImplementation);
  }
  if (!ok) return 0;
  return XieFormatsFromLevels(flo, element);
}

const ElementCheckOps PointChecks = {ValidatePoint, nullptr};

}  // namespace

// Source at 4, LUT at 6, domain offsets at 8 and 12, its phototag at 16,
// the band mask at 18.
FloElement *DefinePoint(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 5,
                                       .exact = true,
                                       .inputCount = 2,
                                       .paramSize = 0,
                                       .flags = ElementIsProcess,
                                       .layout = "ssllsbb",
                                       .checkOps = &PointChecks,
                                       .required = {FieldSource1, FieldPointLUT},
                                       .optional = {FieldDomainTag}});
  if (!made) return nullptr;
  made->inputs[PointSource].srcTag = XieField16(made, FieldSource1);
  made->inputs[PointTable].srcTag = XieField16(made, FieldPointLUT);
  if (uint16_t domain = XieField16(made, FieldDomainTag)) made->inputs[2].srcTag = domain;
  return made;
}
