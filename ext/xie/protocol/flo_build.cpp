// Building a photoflo from a request's element list and replacing elements
// of a stored one.  The list is walked by the elements' own lengths, each
// checked against what is left of the request before anything of the
// element is read or swapped.
#include <cstring>

#include "byte_swap.h"
#include "client.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// The element list of a request, element by element.
struct ElementCursor {
  uint8_t *at;
  uint32_t bytesLeft;
  bool swapped;
};

// The next element, its header in host order, or null with FloLength
// recorded for phototag `tag` when fewer than 4 bytes remain or its length
// is 0 or runs past the list.
uint8_t *NextElement(Photoflo *flo, ElementCursor &cursor, uint16_t tag) {
  if (cursor.bytesLeft < 4) {
    XieSetFloError(flo, tag, 0, FloErrorLength);
    return nullptr;
  }
  uint8_t *element = cursor.at;
  if (cursor.swapped) SwapFieldsInPlace(element, "ss");
  uint16_t length = XieProtocolElementLength(element);
  if (length == 0 || uint32_t(length) * 4 > cursor.bytesLeft) {
    XieSetFloError(flo, tag, XieProtocolElementType(element), FloErrorLength);
    return nullptr;
  }
  cursor.at += uint32_t(length) * 4;
  cursor.bytesLeft -= uint32_t(length) * 4;
  return element;
}

// The element made by the type's Define, or null with an error recorded.
FloElement *DefineFromList(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  uint16_t type = XieProtocolElementType(element);
  if (type > XieLastElementType) {
    XieSetFloError(flo, tag, type, FloErrorElement);
    return nullptr;
  }
  return XieElementDefines[type](flo, tag, element);
}

// Exchanges the definition blocks and the technique of two elements.
void ExchangeDefinitions(FloElement *a, FloElement *b) {
  std::swap(a->definition, b->definition);
  std::swap(a->definitionSize, b->definitionSize);
  std::swap(a->params, b->params);
  std::swap(a->techParams, b->techParams);
  std::swap(a->technique, b->technique);
  std::swap(a->techniqueWords, b->techniqueWords);
}

}  // namespace

Photoflo *XieBuildFlo(ClientRecord *client, uint16_t count, uint8_t *list, uint32_t bytes) {
  CheckedSize size = CheckedSize(sizeof(Photoflo)) + (CheckedSize(count) + 1) * sizeof(FloElement *);
  auto *flo = static_cast<Photoflo *>(XieCountedZeroAlloc(size));
  if (!flo) return nullptr;
  flo->elements = reinterpret_cast<FloElement **>(flo + 1);
  flo->reqClient = client;
  flo->elementCount = count;
  flo->flags = PhotofloChanged;
  XieListInit(flo->execList);
  ElementCursor cursor = {list, bytes, client && client->swapped};
  for (uint32_t tag = 1; tag <= count && !FloFailed(flo); tag++) {
    uint8_t *element = NextElement(flo, cursor, uint16_t(tag));
    if (element) flo->elements[tag] = DefineFromList(flo, uint16_t(tag), element);
  }
  FloElement *previousExport = nullptr;
  for (uint32_t tag = 1; tag <= count && !FloFailed(flo); tag++) {
    FloElement *element = flo->elements[tag];
    if (!(element->flags & ElementIsExport)) continue;
    element->chain = previousExport;
    previousExport = element;
    XieLinkElementInputs(flo, element);
  }
  return flo;
}

int XieModifyFloElements(Photoflo *flo, uint16_t first, uint16_t last, uint8_t *list, uint32_t bytes) {
  ElementCursor cursor = {list, bytes, flo->reqClient && flo->reqClient->swapped};
  for (uint32_t tag = first; tag <= last; tag++) {
    uint8_t *element = NextElement(flo, cursor, uint16_t(tag));
    if (!element) return 0;
    FloElement *old = flo->elements[tag];
    uint16_t type = XieProtocolElementType(element);
    if (type != XieElementTypeOf(old) || type > XieLastElementType) {
      XieSetFloError(flo, uint16_t(tag), type, FloErrorElement);
      return 0;
    }
    FloElement *replacement = XieElementDefines[type](flo, uint16_t(tag), element);
    // A Define may record an error and still return its element (a refused
    // technique): the old definition stays.
    if (!replacement || FloFailed(flo)) {
      XieFreeFloElement(replacement);
      return 0;
    }
    if (!XieSameElementInputs(old, replacement)) {
      XieFreeFloElement(replacement);
      XieSetElementFloError(flo, old, FloErrorSource);
      return 0;
    }
    ExchangeDefinitions(old, replacement);
    old->flags |= ElementChanged;
    flo->flags |= PhotofloChanged;
    XieFreeFloElement(replacement);
  }
  flo->flags |= PhotofloChanged;
  return 1;
}
