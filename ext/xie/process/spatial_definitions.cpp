// The definitions of Convolve, Dither, Geometry and MatchHistogram: their
// layouts, the kernel and coefficients decoded into parameter blocks, the
// technique each names, and the checks of every execution with the output
// formats they set.
#include "ext/xie/process/spatial_definitions.h"

#include <cstring>

#include "client.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Builds four kinds of process element from their request bytes and later checks them against
// their sources. Each Define makes the element with XieDefineElement, which is handed the matching
// Validate procedure through an ElementCheckOps, then decodes its floats, if it has any, sets the
// technique and last fills in the input phototags. Validation first gives the outputs the source's
// formats, then adjusts them where the element changes levels or size, and ends with the technique
// check. Once an element exists, a Define that fails still returns it, so a null result means that
// no element was made.
bool Swapped(const Photoflo *flo) { return flo->reqClient && flo->reqClient->swapped; }
uint8_t Byte(const FloElement *element, uint32_t offset) { return element->definition[offset]; }

// The element's technique at validation.
int CheckTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint32_t numberAt, void *params) {
  // The word count comes from the element's own techniqueWords, while the technique number is read
  // again from the definition.
  return XieCheckTechnique(flo, element, group, XieField16(element, numberAt), element->techniqueWords,
                           element->definition, params);
}

// Every source band a pixel class below `limit`; inputs and outputs take
// the source's formats.
bool TakeSourceBelow(FloElement *element, uint8_t limit) {
  // The formats are copied before any class is looked at, so the outputs are already filled in
  // when this returns false. No error is recorded here; the caller has to do that.
  XieTakeSources(element);
  XieCopyOutputs(element);
  const ElementInput &src = element->inputs[0];
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++)
    if (src.formats[b].dataClass >= limit) return false;
  return true;
}

// ---- Convolve ----

int ValidateConvolve(Photoflo *flo, FloElement *element) {
  // The mask only narrows the bit-plane test below; the class limit applies to unselected bands as
  // well.
  uint8_t mask = Byte(element, FieldConvolveBandMask);
  // The result is kept and not acted on yet, so that an element with both a bad domain and a bad
  // source class reports the domain error first.
  bool pixels = TakeSourceBelow(element, BandClassLUT);
  if (!XieCheckDomain(flo, element, XieField16(element, FieldSpatialDomainTag))) return 0;
  if (!pixels) return XieMatchFailure(flo, element);
  const ElementInput &src = element->inputs[0];
  // A bit plane is refused only where it would be filtered. With mask 5 (bands 0 and 2), a bit
  // plane in band 1 passes and one in band 2 is a match error.
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++)
    if ((mask & (1u << b)) && src.formats[b].dataClass == BandClassBit) return XieMatchFailure(flo, element);
  // The technique check gets techParams here, whereas Geometry passes its element parameter block
  // and the other two pass null.
  return CheckTechnique(flo, element, TechniqueConvolve, FieldSpatialTechnique, element->techParams);
}
const ElementCheckOps ConvolveChecks = {ValidateConvolve, nullptr};

// ---- Dither ----

int ValidateDither(Photoflo *flo, FloElement *element) {
  uint8_t mask = Byte(element, FieldDitherBandMask);
  XieTakeSources(element);
  XieCopyOutputs(element);
  const ElementInput &src = element->inputs[0];
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++) {
    uint8_t dataClass = src.formats[b].dataClass;
    // This comes before the mask test because even a band that is not dithered has to hold pixels.
    if (!IsPixelClass(dataClass)) return XieMatchFailure(flo, element);
    // An unselected band keeps the level count copied from the source.
    if (!(mask & (1u << b))) continue;
    if (dataClass >= BandClassUnconstrained || dataClass == BandClassBit) return XieMatchFailure(flo, element);
    // The three level counts are consecutive 32-bit fields, so band 2 is read at 8 + 4 * 2 = 16.
    uint32_t levels = XieField32(element, FieldDitherLevels + 4 * b);
    // Dithering may keep or lower the level count but not raise it. A source of 256 levels accepts
    // 16 or 256, while 512 is refused and reported as the bad value.
    if (src.formats[b].levels < levels) return XieValueFailure(flo, element, levels);
    element->outFormats[b].levels = levels;
  }
  // The outputs still carry the source's formats with new level counts, so the formats are derived
  // again once every band has its final levels.
  if (!XieFormatsFromLevels(flo, element)) return 0;
  return CheckTechnique(flo, element, TechniqueDither, FieldSpatialTechnique, nullptr);
}
const ElementCheckOps DitherChecks = {ValidateDither, nullptr};

// ---- Geometry ----

int ValidateGeometry(Photoflo *flo, FloElement *element) {
  auto *params = XieParams<GeometryParams>(element);
  uint8_t mask = Byte(element, FieldGeometryBandMask);
  uint32_t width = XieField32(element, FieldGeometryWidth), height = XieField32(element, FieldGeometryHeight);
  // The outputs must hold the source's formats before the loop, because an unselected band keeps
  // its source width and height.
  if (!TakeSourceBelow(element, BandClassLUT)) return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    // The mask is ignored for a one-band source, which is resampled even when the mask is 0.
    bool selected = element->bandCount == 1 || (mask & (1u << b));
    params->selected[b] = selected;
    BandFormat &out = element->outFormats[b];
    if (selected) {
      out.width = width;
      out.height = height;
    }
    // The pitch is worked out for unselected bands too, from their unchanged width. It stays a
    // CheckedSize until XieCheckDimension has accepted it, and only then is it narrowed to 32
    // bits.
    CheckedSize pitch = XiePitchBits(out.width, out.stride);
    if (!XieCheckDimension(flo, element, pitch, out.width)) return 0;
    out.pitch = uint32_t(pitch.value());
  }
  return CheckTechnique(flo, element, TechniqueGeometry, FieldGeometryTechnique, params);
}
const ElementCheckOps GeometryChecks = {ValidateGeometry, nullptr};

// ---- MatchHistogram ----

int ValidateMatchHistogram(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  XieCopyOutputs(element);
  const ElementInput &src = element->inputs[0];
  uint8_t dataClass = src.formats[0].dataClass;
  // Just one constrained band that is not a bit plane is accepted. This test precedes the domain
  // check, the reverse of Convolve, so a bad source is reported first.
  if (src.bandCount != 1 || dataClass >= BandClassUnconstrained || dataClass == BandClassBit)
    return XieMatchFailure(flo, element);
  if (!XieCheckDomain(flo, element, XieField16(element, FieldSpatialDomainTag))) return 0;
  // Null is enough for the parameters because the histogram checks that need values read them from
  // the element's techParams.
  return CheckTechnique(flo, element, TechniqueHistogram, FieldSpatialTechnique, nullptr);
}
const ElementCheckOps MatchHistogramChecks = {ValidateMatchHistogram, nullptr};

}  // namespace

// Source at 4, the domain offsets at 8 and 12, its phototag at 16, the band
// mask at 18, K at 19, the technique at 20 with its words at 22, then the
// K x K weights and the technique's parameters.  An even K is refused
// before the technique is looked at.
FloElement *DefineConvolve(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // K is read from the raw request because the size of the parameter block depends on it and has
  // to be known before the element is made. K is at most 255, so K * K is at most 65025 and cannot
  // overflow.
  uint32_t length = XieProtocolElementLength(element);
  uint8_t k = length >= 6 ? element[FieldConvolveSize] : 0;  // a shorter element fails the length rule
  uint32_t weights = uint32_t(k) * k;
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 6,
                                       .exact = false,
                                       .inputCount = 1,
                                       .paramSize = uint32_t(sizeof(ConvolveParams) + weights * sizeof(float)),
                                       .flags = ElementIsProcess,
                                       .layout = "ssllsbbss",
                                       .checkOps = &ConvolveChecks,
                                       .required = {FieldSpatialSource},
                                       .optional = {FieldSpatialDomainTag}});
  if (!made) return nullptr;
  // Zero counts as even, so a kernel without weights is refused here too.
  if (k % 2 == 0) {
    XieSetElementFloValueError(flo, made, k);
    return made;
  }
  // The weights must lie inside the element before the loop reads them. With K = 3 there are 9
  // weights after the 6 fixed words, so at least 15 words are needed.
  if (!XieTechniqueWordsFit(length, FieldConvolveKernel, weights)) {
    XieSetElementFloError(flo, made, FloErrorLength);
    return made;
  }
  auto *params = XieParams<ConvolveParams>(made);
  params->size = k;
  auto *raw = reinterpret_cast<const uint32_t *>(made->definition + FieldConvolveKernel);
  float *kernel = ConvolveWeights(params);
  for (uint32_t i = 0; i < weights; i++) {
    uint32_t word;
    std::memcpy(&word, raw + i, 4);
    // The layout describes just the fixed fields, which end at byte 24 where the weights begin, so
    // the weights are still in the client's byte order. The fields read through XieField16 need no
    // such step.
    if (Swapped(flo)) word = __builtin_bswap32(word);
    kernel[i] = XieConstantToSingle(XieDecodeIeeeFloat(word));
  }
  // The technique's parameters follow the weights: for K = 3 they start at byte 24 + 9 * 4 = 60.
  if (!XieDefineTechnique(flo, made, TechniqueConvolve, XieField16(made, FieldSpatialTechnique),
                          XieField16(made, FieldSpatialWords), FieldConvolveKernel + weights * 4))
    return made;
  made->inputs[0].srcTag = XieField16(made, FieldSpatialSource);
  // The second input is touched only when a domain was named; a phototag of 0 means there is none.
  if (uint16_t domain = XieField16(made, FieldSpatialDomainTag)) made->inputs[1].srcTag = domain;
  return made;
}

// Source at 4, the band mask at 6, the levels at 8, 12 and 16, the
// technique at 20 with its words at 22 and parameters from 24.
FloElement *DefineDither(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 6,
                                       .exact = false,
                                       .inputCount = 1,
                                       .paramSize = 0,
                                       .flags = ElementIsProcess,
                                       .layout = "sbblllss",
                                       .checkOps = &DitherChecks,
                                       .required = {FieldSpatialSource}});
  if (!made) return nullptr;
  // The source phototag is set only if the technique was accepted; otherwise the element goes back
  // without it.
  if (XieDefineTechnique(flo, made, TechniqueDither, XieField16(made, FieldSpatialTechnique),
                         XieField16(made, FieldSpatialWords), FieldDitherParams))
    made->inputs[0].srcTag = XieField16(made, FieldSpatialSource);
  return made;
}

// Source at 4, the band mask at 6, the output size at 8 and 12, the six
// coefficients and three constants as floats from 16, the technique at 52
// with its words at 54 and parameters from 56.
FloElement *DefineGeometry(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 14,
                                       .exact = false,
                                       .inputCount = 1,
                                       .paramSize = uint32_t(sizeof(GeometryParams)),
                                       .flags = ElementIsProcess,
                                       .layout = "sbblllllllllllss",
                                       .checkOps = &GeometryChecks,
                                       .required = {FieldSpatialSource}});
  if (!made) return nullptr;
  auto *params = XieParams<GeometryParams>(made);
  double values[9];
  // The nine floats lie in one run from byte 16. The six coefficients end at 16 + 6 * 4 = 40,
  // where the band constants start, so values[6] to values[8] are the constants of bands 0 to 2.
  for (int i = 0; i < 9; i++) values[i] = XieDecodeIeeeFloat(XieField32(made, FieldGeometryCoefficients + 4 * i));
  params->a = values[0], params->b = values[1], params->c = values[2];
  params->d = values[3], params->tx = values[4], params->ty = values[5];
  for (int b = 0; b < 3; b++) params->constant[b] = values[6 + b];
  if (XieDefineTechnique(flo, made, TechniqueGeometry, XieField16(made, FieldGeometryTechnique),
                         XieField16(made, FieldGeometryWords), FieldGeometryParams))
    made->inputs[0].srcTag = XieField16(made, FieldSpatialSource);
  return made;
}

// Source at 4, the domain offsets at 8 and 12, its phototag at 16, the
// technique at 20 with its words at 22 and parameters from 24.
FloElement *DefineMatchHistogram(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 6,
                                       .exact = false,
                                       .inputCount = 1,
                                       .paramSize = 0,
                                       .flags = ElementIsProcess,
                                       .layout = "ssllssss",
                                       .checkOps = &MatchHistogramChecks,
                                       .required = {FieldSpatialSource},
                                       .optional = {FieldSpatialDomainTag}});
  if (!made) return nullptr;
  // Both phototags, source and domain, stay unset when the technique is refused.
  if (!XieDefineTechnique(flo, made, TechniqueHistogram, XieField16(made, FieldSpatialTechnique),
                          XieField16(made, FieldSpatialWords), FieldHistogramParams))
    return made;
  made->inputs[0].srcTag = XieField16(made, FieldSpatialSource);
  if (uint16_t domain = XieField16(made, FieldSpatialDomainTag)) made->inputs[1].srcTag = domain;
  return made;
}
