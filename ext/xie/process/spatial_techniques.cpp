// The techniques of ConvertToIndex, Convolve, Dither, Geometry and
// MatchHistogram: copies that read the parameter words (still in the
// client's byte order) into a parameter record, and the checks validation
// runs against the source.
#include <cstring>

#include "client.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Decodes technique parameters into records hung on the element's techParams and tests them. A
// copy procedure returns false only for parameters it refuses; when memory runs out it returns
// true, since NewTechParams has already recorded that error. The check procedures run later, at
// validation, and the histogram ones therefore accept a missing record. Techniques without
// parameters keep no record and merely insist on a word count of 0.
bool Swapped(const Photoflo *flo) { return flo->reqClient && flo->reqClient->swapped; }

uint32_t Word(const Photoflo *flo, const uint8_t *at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return Swapped(flo) ? __builtin_bswap32(v) : v;
}
double Float(const Photoflo *flo, const uint8_t *at) { return XieDecodeIeeeFloat(Word(flo, at)); }

// A zero-filled technique record in place of any earlier one; null (with
// FloAlloc recorded) when memory ran out.
template <typename Params>
Params *NewTechParams(Photoflo *flo, FloElement *element) {
  auto *params = static_cast<Params *>(XieAllocForElement(flo, element, sizeof(Params)));
  if (!params) return nullptr;
  params->header.size = sizeof(Params);
  // The old record is released only after the new one has been allocated, so a failed allocation
  // leaves the element with its earlier record intact.
  XieCountedFree(element->techParams);
  element->techParams = params;
  return params;
}

}  // namespace

bool CopyAllocAllParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  auto *record = NewTechParams<AllocAllParams>(flo, element);
  // Without parameter words the fill is 0.
  if (record) record->fill = words ? Word(flo, params) : 0;
  return true;
}

// A one-band source above 16 bits or three bands of 32 bits or more need
// more index than a table can hold.
bool CheckAllocAllParams(Photoflo *, FloElement *element, const uint8_t *, void *params) {
  // The block passed in is the element's own ConvertToIndexParams, not the technique's record. It
  // must already hold the colour list and the dynamic class flag, since without either the
  // technique is refused.
  auto *p = static_cast<const ConvertToIndexParams *>(params);
  if (!p || !p->dynamicClass || !p->colorList) return false;
  const ElementInput &src = element->inputs[0];
  if (src.bandCount == 1) return src.formats[0].depth <= 16;
  // The sum is taken in 32 bits. Depths of 10, 11 and 10 give 31 and pass; 11, 11 and 10 give 32
  // and fail.
  return uint32_t(src.formats[0].depth) + src.formats[1].depth + src.formats[2].depth < 32;
}

bool CopyConstantEdgeParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  auto *record = NewTechParams<ConstantEdgeParams>(flo, element);
  // With fewer than three words the constants keep the zeros of the fresh record.
  if (record && words >= 3)
    for (int b = 0; b < 3; b++) record->constant[b] = XieConstantToSingle(Float(flo, params + 4 * b));
  return true;
}

bool CopyErrorDiffusionParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }

bool CopyOrderedParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  auto *record = NewTechParams<OrderedParams>(flo, element);
  // The order is a single byte, so it needs no swapping; it defaults to 4 when no words were sent.
  if (record) record->order = words ? params[0] : 4;
  return true;
}

bool CopyNearestNeighborParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool) {
  auto *record = NewTechParams<NearestNeighborParams>(flo, element);
  // As with the order above, one byte is read as it stands, and 2 is the default.
  if (record) record->modify = words ? params[0] : 2;
  return true;
}

bool CopyNoGeometryParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }

bool CopyGeometryGaussianParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t, bool) {
  double sigma = Float(flo, params + 4), normalize = Float(flo, params + 8);
  // The values are tested before anything is allocated, so a refusal leaves techParams as it was.
  // Writing the test as !(normalize > 0) also turns away a NaN, which normalize <= 0 would let
  // through.
  if (params[0] == 0 || sigma == 0 || !(normalize > 0)) return false;
  auto *record = NewTechParams<GeometryGaussianParams>(flo, element);
  if (!record) return true;
  record->sigma = sigma;
  record->normalize = normalize;
  record->radius = params[0];
  record->simple = params[1];
  return true;
}

bool CopyHistogramFlatParams(Photoflo *, FloElement *, uint8_t *, uint16_t words, bool) { return words == 0; }

bool CopyHistogramGaussianParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t, bool) {
  auto *record = NewTechParams<HistogramGaussianParams>(flo, element);
  if (!record) return true;
  record->mean = Float(flo, params);
  record->sigma = Float(flo, params + 4);
  return true;
}

bool CheckHistogramGaussianParams(Photoflo *, FloElement *element, const uint8_t *, void *) {
  auto *record = XieTechParams<HistogramGaussianParams>(element);
  return !record || !(record->sigma <= 0);
}

bool CopyHistogramHyperbolicParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t, bool) {
  auto *record = NewTechParams<HistogramHyperbolicParams>(flo, element);
  if (!record) return true;
  record->constant = Float(flo, params + 4);
  record->shapeFactor = params[0];
  return true;
}

bool CheckHistogramHyperbolicParams(Photoflo *, FloElement *element, const uint8_t *, void *) {
  auto *record = XieTechParams<HistogramHyperbolicParams>(element);
  // Constants from -1 to 0, both ends included, are refused: -1.5 and 0.25 pass, -0.5 does not.
  return !record || record->constant < -1 || record->constant > 0;
}
