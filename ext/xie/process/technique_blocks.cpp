// What every technique copy procedure shares: the words of a technique's
// parameters read in the requesting client's byte order, their floats
// decoded, and the decoded block set on the element.
#include <cstring>

#include "byte_swap.h"
#include "client.h"
#include "ext/xie/process/technique_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Reads technique parameters, which may be in either byte order, and installs the decoded block on
// the element. The number and word count are element fields read through XieField16, while the
// parameter words go through the readers here, which swap for a client of the other byte order.
bool Swapped(const Photoflo *flo) { return flo->reqClient && flo->reqClient->swapped; }

}  // namespace

uint16_t XieTechniqueWord16(const Photoflo *flo, const uint8_t *at) {
  uint16_t v;
  // The bytes are copied out so that the address need not be aligned.
  std::memcpy(&v, at, 2);
  return Swapped(flo) ? Swap16(v) : v;
}

uint32_t XieTechniqueWord32(const Photoflo *flo, const uint8_t *at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return Swapped(flo) ? Swap32(v) : v;
}

double XieTechniqueFloat(const Photoflo *flo, const uint8_t *at) {
  return XieDecodeIeeeFloat(XieTechniqueWord32(flo, at));
}

void *XieSetTechniqueParams(Photoflo *flo, FloElement *element, uint32_t size) {
  auto *block = static_cast<XieParamHeader *>(XieAllocForElement(flo, element, CheckedSize(size)));
  if (!block) return nullptr;
  block->size = size;
  // The earlier block is freed only once its replacement exists, so on failure the element keeps
  // it.
  XieCountedFree(element->techParams);
  element->techParams = block;
  return block;
}

bool XieDefineElementTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint32_t numberField,
                               uint32_t paramsOffset) {
  uint16_t number = XieField16(element, numberField), words = XieField16(element, numberField + 2);
  // The size is converted from bytes to words. An element of 32 bytes has 8 words; with parameters
  // from byte 24 it has room for 2.
  if (!XieTechniqueWordsFit(element->definitionSize / 4, paramsOffset, words)) {
    XieSetElementFloError(flo, element, FloErrorLength);
    return false;
  }
  return XieDefineTechnique(flo, element, group, number, words, paramsOffset);
}

bool XieCheckElementTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint32_t numberField) {
  return XieCheckTechnique(flo, element, group, XieField16(element, numberField), XieField16(element, numberField + 2),
                           element->definition, element->params);
}
