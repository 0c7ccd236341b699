// The records of a photoflo's elements: allocation with their inputs,
// definition and parameter blocks, the common first steps of every Define
// procedure, the create table of Define procedures by element type, and
// freeing.
#include <cstring>

#include "byte_swap.h"
#include "client.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/technique_definitions.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// The copy goes through memcpy because a byte pointer into a request promises no 16-bit alignment.
// With swapped set, stored bytes 12 34 come back as if they had been 34 12.
uint16_t Read16(const uint8_t *at, bool swapped) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return swapped ? Swap16(v) : v;
}

}  // namespace

// No swap is asked for here: NextElement has already turned the four header bytes to host order
// before any Define procedure sees the element.
uint16_t XieProtocolElementType(const uint8_t *element) { return Read16(element, false); }
uint16_t XieProtocolElementLength(const uint8_t *element) { return Read16(element + 2, false); }

// Offsets count from the start of the element, header included, so the first field after the
// header is at 4. XieDefineElement has swapped the fields of the shape's layout in this copy,
// hence the plain read. The offset is not checked against definitionSize; the caller must stay
// inside it.
uint16_t XieField16(const FloElement *element, uint32_t offset) { return Read16(element->definition + offset, false); }

uint32_t XieField32(const FloElement *element, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, element->definition + offset, 4);
  return v;
}

// An element without a definition, or with one too short to hold a type, yields 0, the number the
// create table gives to unknown elements. Error recording relies on this to report such an element
// without reading its definition.
uint16_t XieElementTypeOf(const FloElement *element) {
  return element->definition && element->definitionSize >= 2 ? XieProtocolElementType(element->definition) : 0;
}

// Returning null leaves the element's slot empty, and the recorded error ends the building loop in
// XieBuildFlo.
FloElement *DefineBadElement(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  XieSetFloError(flo, phototag, XieProtocolElementType(element), FloErrorElement);
  return nullptr;
}

// The create table: each element type's Define procedure (type 0 is unknown:
// a FloElement error).
const ElementDefineProc XieStandardElementDefines[XieLastElementType + 1] = {
    DefineBadElement,             // 0
    DefineImportClientLUT,        // 1 ImportClientLUT
    DefineImportClientPhoto,      // 2 ImportClientPhoto
    DefineImportClientROI,        // 3 ImportClientROI
    DefineImportDrawable,         // 4 ImportDrawable
    DefineImportDrawablePlane,    // 5 ImportDrawablePlane
    DefineImportLUT,              // 6 ImportLUT
    DefineImportPhotomap,         // 7 ImportPhotomap
    DefineImportROI,              // 8 ImportROI
    DefineArithmetic,           // 9 Arithmetic
    DefineBandCombine,          // 10 BandCombine
    DefineBandExtract,          // 11 BandExtract
    DefineBandSelect,           // 12 BandSelect
    DefineBlend,                // 13 Blend
    DefineCompare,              // 14 Compare
    DefineConstrain,            // 15 Constrain
    DefineConvertFromIndex,     // 16 ConvertFromIndex
    DefineConvertFromRGB,       // 17 ConvertFromRGB
    DefineConvertToIndex,       // 18 ConvertToIndex
    DefineConvertToRGB,         // 19 ConvertToRGB
    DefineConvolve,             // 20 Convolve
    DefineDither,               // 21 Dither
    DefineGeometry,             // 22 Geometry
    DefineLogical,              // 23 Logical
    DefineMatchHistogram,       // 24 MatchHistogram
    DefineMath,                 // 25 Math
    DefinePasteUp,              // 26 PasteUp
    DefinePoint,                // 27 Point
    DefineUnconstrain,          // 28 Unconstrain
    DefineExportClientHistogram,  // 29 ExportClientHistogram
    DefineExportClientLUT,        // 30 ExportClientLUT
    DefineExportClientPhoto,      // 31 ExportClientPhoto
    DefineExportClientROI,        // 32 ExportClientROI
    DefineExportDrawable,         // 33 ExportDrawable
    DefineExportDrawablePlane,    // 34 ExportDrawablePlane
    DefineExportLUT,              // 35 ExportLUT
    DefineExportPhotomap,         // 36 ExportPhotomap
    DefineExportROI,              // 37 ExportROI
};
// Building and modifying both call through this pointer, not the array. They only refuse types
// above XieLastElementType, so a table put here needs a callable entry for every number from 0 up
// to it.
const ElementDefineProc *XieElementDefines = XieStandardElementDefines;

// The record and its inputs share one zeroed block, while the definition and the parameters are
// blocks of their own, which lets XieModifyFloElements exchange them between two elements.
FloElement *XieAllocFloElement(uint16_t inputCount, uint32_t definitionSize, uint32_t paramSize) {
  CheckedSize recordSize = CheckedSize(sizeof(FloElement)) + CheckedSize(inputCount) * sizeof(ElementInput);
  auto *element = static_cast<FloElement *>(XieCountedZeroAlloc(recordSize));
  if (!element) return nullptr;
  element->inputs = reinterpret_cast<ElementInput *>(element + 1);
  element->inputCount = inputCount;
  // This block is not zeroed; XieDefineElement overwrites all of it with the client's element.
  element->definition = static_cast<uint8_t *>(XieCountedAlloc(definitionSize));
  element->definitionSize = definitionSize;
  // A paramSize of 0 leaves params null. Any other block must begin with an XieParamHeader and be
  // at least that large, since its size is written there.
  if (paramSize) {
    element->params = XieCountedZeroAlloc(paramSize);
    if (element->params) static_cast<XieParamHeader *>(element->params)->size = paramSize;
  }
  // A null block counts as a failure only when its size was not 0. The zeroed record makes a
  // half-built element fit for the ordinary freeing path.
  if ((definitionSize && !element->definition) || (paramSize && !element->params)) return XieFreeFloElement(element);
  element->flags = ElementChanged;
  for (uint8_t b = 0; b < 3; b++) element->outFormats[b].band = b;
  for (uint16_t i = 0; i < inputCount; i++) {
    element->inputs[i].index = uint8_t(i);
    for (uint8_t b = 0; b < 3; b++) element->inputs[i].formats[b].band = b;
  }
  return element;
}

// Strips and blocks go before the record, because the record holds the pointers to them; the
// inputs go with the record. Null is accepted, as XieModifyFloElements needs when a Define made
// nothing. The null result lets a caller free and clear a pointer in one statement.
std::nullptr_t XieFreeFloElement(FloElement *element) {
  if (!element) return nullptr;
  for (XieLink &strips : element->outStrips) XieFreeStripList(&strips);
  XieCountedFree(element->definition);
  XieCountedFree(element->params);
  XieCountedFree(element->techParams);
  return XieCountedFree(element);
}

void XieFreeFloElements(Photoflo *flo) {
  if (!flo) return;
  // Tags start at 1 and slot 0 stays unused. The 32-bit counter matters: with 65535 elements a
  // 16-bit one would wrap to 0 and never pass the count. Slots left empty by a failed build are
  // null and pass through.
  for (uint32_t tag = 1; tag <= flo->elementCount; tag++) flo->elements[tag] = XieFreeFloElement(flo->elements[tag]);
  XieCountedFree(flo);
}

// For the element as it lies in the request, where only the header is in host order yet; fields
// after it still have the client's byte order. A flo without a run client is read unswapped.
uint16_t XieClientField16(const Photoflo *flo, const uint8_t *element, uint32_t offset) {
  return Read16(element + offset, flo->reqClient && flo->reqClient->swapped);
}

// The inputs come back with srcTag 0, which linking takes as no source, so the calling Define has
// to fill them in.
FloElement *XieDefineElement(Photoflo *flo, uint16_t phototag, const uint8_t *element, const ElementShape &shape) {
  uint16_t type = XieProtocolElementType(element), length = XieProtocolElementLength(element);
  // The length comes first because the source fields read below lie at offsets that only a long
  // enough element has.
  if (!XieElementLengthOk(length, shape.words, shape.exact)) {
    XieSetFloError(flo, phototag, type, FloErrorLength);
    return nullptr;
  }
  // An offset of 0 marks an unused entry of the shape; no source can be there, as the header is.
  for (uint8_t offset : shape.required) {
    if (offset && XieClientField16(flo, element, offset) == 0) {
      XieSetFloError(flo, phototag, type, FloErrorSource);
      return nullptr;
    }
  }
  // Only optional sources that are named get an input. A shape with inputCount 1 and one optional
  // offset makes 2 inputs when that field is nonzero, 1 when it is 0.
  uint32_t inputCount = shape.inputCount;
  for (uint8_t offset : shape.optional)
    if (offset && XieClientField16(flo, element, offset) != 0) inputCount++;
  uint32_t bytes = uint32_t(length) * 4;
  FloElement *made = XieAllocFloElement(uint16_t(inputCount), bytes, shape.paramSize);
  if (!made) {
    XieSetFloError(flo, phototag, type, FloErrorAlloc);
    return nullptr;
  }
  made->phototag = phototag;
  // Added to the flags, not assigned, so that ElementChanged from the allocation stays set.
  made->flags |= shape.flags;
  made->checkOps = shape.checkOps;
  std::memcpy(made->definition, element, bytes);
  bool swapped = flo->reqClient && flo->reqClient->swapped;
  // The layout describes what follows the 4-byte header; swapping the header again would undo
  // NextElement's work. A 12-byte layout thus needs an element of at least 4 words.
  if (swapped && shape.layout && uint32_t(LayoutBytes(shape.layout)) + 4 <= bytes)
    SwapFieldsInPlace(made->definition + 4, shape.layout);
  return made;
}
