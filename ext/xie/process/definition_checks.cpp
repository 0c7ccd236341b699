// The validation steps the process elements share: every input takes its
// source's formats, a process domain must be one band of an ROI or a bit
// plane, a second source must match the first band by band, the outputs
// copy the first source's formats or take their levels; and the Define of
// an element with one source.
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"

void XieTakeSources(FloElement *element) {
  for (uint16_t i = 0; i < element->inputCount; i++) {
    ElementInput &input = element->inputs[i];
    const FloElement *source = input.srcElement;
    if (!source) continue;
    input.bandCount = source->bandCount;
    for (uint8_t b = 0; b < 3; b++) input.formats[b] = source->outFormats[b];
  }
}

int XieCheckDomain(Photoflo *flo, FloElement *element, uint16_t domainTag) {
  if (domainTag == 0) return 1;
  const ElementInput &domain = element->inputs[element->inputCount - 1];
  if (domain.bandCount == 1 && IsDomainClass(domain.formats[0].dataClass)) return 1;
  XieSetElementFloDomainError(flo, element, domainTag);
  return 0;
}

int XieCheckSecondSource(Photoflo *flo, FloElement *element, uint8_t bandMask) {
  const ElementInput &src1 = element->inputs[0], &src2 = element->inputs[1];
  if (src2.bandCount != src1.bandCount) return XieMatchFailure(flo, element);
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++) {
    if (!(bandMask & (1u << b))) continue;
    const BandFormat &f1 = src1.formats[b], &f2 = src2.formats[b];
    if (f1.dataClass != f2.dataClass) return XieMatchFailure(flo, element);
    if (f1.dataClass < BandClassUnconstrained && f1.levels != f2.levels) return XieMatchFailure(flo, element);
  }
  return 1;
}

void XieCopyOutputs(FloElement *element) {
  const ElementInput &src1 = element->inputs[0];
  element->bandCount = src1.bandCount;
  for (uint8_t b = 0; b < 3; b++) element->outFormats[b] = src1.formats[b];
}

int XieFormatsFromLevels(Photoflo *flo, FloElement *element) {
  if (XieSetBandFormatsFromLevels(flo, element)) return 1;
  return FloFailed(flo) ? 0 : XieMatchFailure(flo, element);
}

FloElement *XieDefineOneSource(Photoflo *flo, uint16_t phototag, const uint8_t *element, const OneSourceShape &shape) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = shape.words,
                                       .exact = shape.exact,
                                       .inputCount = 1,
                                       .paramSize = shape.paramSize,
                                       .flags = ElementIsProcess,
                                       .layout = shape.layout,
                                       .checkOps = shape.checkOps,
                                       .required = {FieldSource1}});
  if (made) made->inputs[0].srcTag = XieField16(made, FieldSource1);
  return made;
}
