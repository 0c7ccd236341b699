// The definitions of the elements that mix sources or change what pixel
// values mean: Blend (two sources or a constant, through an alpha plane or
// constant), PasteUp (tiles on a background), ConvertFromIndex (indices
// read through a colormap) and Unconstrain (pixels to single floats).
#include <initializer_list>

#include "byte_swap.h"
#include "colormap.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"
#include "resource.h"
#include "screen.h"

namespace {

// Turns client element bytes into flow elements, then checks them against the formats of their
// sources. Each Define function hands XieDefineElement or XieDefineOneSource a description holding
// the length in words, the field layout and a check table; Blend and PasteUp then fill their
// source tags and parameters. The Validate functions are reached through those tables and need a
// finished definition. They call XieTakeSources before reading input formats, then settle the
// output formats. What the Define step stores in the parameters, such as the index of Blend's
// alpha plane, steers the later checks.
enum IndexDataClass : uint8_t { IndexSingleBand = 1, IndexTripleBand = 2 };
// Pixels of these two classes are split by colour masks, so the index range comes from the masks
// and not from the entry count.
enum VisualClassNumber : uint16_t { VisualTrueColor = 4, VisualDirectColor = 5 };

int ValidateBlend(Photoflo *flo, FloElement *element) {
  const auto *params = XieParams<BlendParams>(element);
  uint8_t bandMask = element->definition[FieldBlendBandMask];
  double alpha = params->alphaConstant;
  // Index 0 can mean "no plane" because DefineBlend gives input 0 to source 1. With a plane the
  // constant need only be positive, so 255 passes; without one it must lie in 0 to 1. A NaN fails
  // either test.
  bool alphaOk = params->alphaInput ? alpha > 0 : alpha >= 0 && alpha <= 1;
  if (!alphaOk) return XieValueFailure(flo, element, XieField32(element, FieldBlendAlphaConstant));
  XieTakeSources(element);
  const ElementInput &src1 = element->inputs[0];
  for (uint8_t b = 0; b < src1.bandCount && b < 3; b++) {
    uint8_t dataClass = src1.formats[b].dataClass;
    // Every band must hold pixels, even one the mask leaves out, but a bit band is refused only
    // when selected: with mask 5, band 1 may be bits while bands 0 and 2 may not.
    if (!IsPixelClass(dataClass) || ((bandMask & (1u << b)) && dataClass == BandClassBit))
      return XieMatchFailure(flo, element);
  }
  if (XieField16(element, FieldSource2) && !XieCheckSecondSource(flo, element, bandMask)) return 0;
  if (params->alphaInput) {
    // The plane serves every band with its band 0, or band by band.
    const ElementInput &plane = element->inputs[params->alphaInput];
    // A three-band source 1 thus takes a plane of one or three bands, never two.
    if (plane.bandCount != 1 && plane.bandCount != src1.bandCount) return XieMatchFailure(flo, element);
    for (uint8_t b = 0; b < plane.bandCount && b < 3; b++)
      if (!IsPixelClass(plane.formats[b].dataClass)) return XieMatchFailure(flo, element);
  }
  if (!XieCheckDomain(flo, element, XieField16(element, FieldBlendDomainTag))) return 0;
  XieCopyOutputs(element);
  return 1;
}

// The output takes tile 0's formats at the element's size; every other
// tile must be of the same kind of pixels.
int ValidatePasteUp(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  const ElementInput &first = element->inputs[0];
  uint32_t width = XieField32(element, FieldPasteWidth), height = XieField32(element, FieldPasteHeight);
  element->bandCount = first.bandCount;
  for (uint8_t b = 0; b < first.bandCount && b < 3; b++) {
    if (!IsPixelClass(first.formats[b].dataClass)) return XieMatchFailure(flo, element);
    BandFormat &out = element->outFormats[b];
    // Class, depth, levels and stride stay as tile 0 has them; only the size and the pitch that
    // follows from it are replaced below.
    out = first.formats[b];
    CheckedSize pitch = XiePitchBits(width, out.stride);
    // The width is the client's, so the pitch has to pass this check before value() is narrowed to
    // 32 bits.
    if (!XieCheckDimension(flo, element, pitch, width)) return 0;
    out.width = width;
    out.height = height;
    out.pitch = uint32_t(pitch.value());
  }
  // Tile 0 is the reference and surely exists, since DefinePasteUp refuses a count of zero.
  for (uint16_t i = 1; i < element->inputCount; i++) {
    const ElementInput &tile = element->inputs[i];
    if (tile.bandCount != element->bandCount) return XieMatchFailure(flo, element);
    for (uint8_t b = 0; b < tile.bandCount && b < 3; b++) {
      const BandFormat &f = tile.formats[b], &out = element->outFormats[b];
      // Sizes may differ between tiles, but class and stride may not: PasteBand reads the tile and
      // writes the output line with one class index.
      if (f.dataClass != out.dataClass || f.depth != out.depth || f.levels != out.levels || f.stride != out.stride)
        return XieMatchFailure(flo, element);
    }
  }
  return 1;
}

// Bits needed for n values (at least 1), n up to 2^32.
uint32_t BitsFor(uint64_t n) {
  // Finds the smallest width whose power of two reaches n: 256 gives 8, 257 gives 9, and 0 or 1
  // still gives 1.
  uint32_t bits = 1;
  while (bits < 33 && (uint64_t(1) << bits) < n) bits++;
  return bits;
}

// Caps the offset where a plain cast would wrap: 256 becomes 255, not 0.
uint8_t ShiftOf(uint32_t offset) { return uint8_t(offset < 256 ? offset : 255); }

// A colormap without a visual leaves entries, masks and shifts at zero, so the caller needs no
// null test of its own.
void FillFromColormap(ConvertFromIndexParams *params, ColormapRecord *colormap, uint8_t precision) {
  const VisualRecord *visual = colormap->visual;
  params->colormap = colormap;
  params->visual = colormap->visual;
  params->visualClass = colormap->visualClass;
  params->entries = visual ? visual->colormapEntries : 0;
  params->redMask = visual ? visual->redMask : 0;
  params->greenMask = visual ? visual->greenMask : 0;
  params->blueMask = visual ? visual->blueMask : 0;
  params->redShift = ShiftOf(visual ? visual->redOffset : 0);
  params->greenShift = ShiftOf(visual ? visual->greenOffset : 0);
  params->blueShift = ShiftOf(visual ? visual->blueOffset : 0);
  // Needs precision in 1 to 16, which the caller has checked, and gives 15 to 0. Precision 8 gives
  // 8, the shift that brings a 16-bit value down to its top 8 bits.
  params->valueShift = uint8_t(16 - precision);
}

int ValidateConvertFromIndex(Photoflo *flo, FloElement *element) {
  uint8_t dataClass = element->definition[FieldIndexClass], precision = element->definition[FieldIndexPrecision];
  if ((dataClass != IndexSingleBand && dataClass != IndexTripleBand) || precision < 1 || precision > 16)
    return XieValueFailure(flo, element, precision);
  uint32_t id = XieField32(element, FieldIndexColormap);
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(id, ResourceTypeColormap));
  if (!colormap) {
    XieSetElementFloResourceError(flo, element, FloErrorColormap, id);
    return 0;
  }
  auto *params = XieParams<ConvertFromIndexParams>(element);
  // Must come before the class test and the count below, which read the visual's data from the
  // parameters.
  FillFromColormap(params, colormap, precision);
  bool decomposed = params->visualClass == VisualTrueColor || params->visualClass == VisualDirectColor;
  // Masks FF0000, FF00 and FF join to FFFFFF, so n is 2^24 and the index needs 24 bits. Widening
  // before the addition keeps a full 32-bit mask from wrapping to 0.
  uint64_t n = decomposed ? uint64_t(params->redMask | params->greenMask | params->blueMask) + 1 : params->entries;
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  const BandFormat &index = src.formats[0];
  // The levels must equal the rounded-up power of two exactly: a map of 200 entries needs an index
  // of 256 levels, and neither 200 nor 512 will do.
  if (index.dataClass >= BandClassUnconstrained || src.bandCount != 1 || index.levels != (uint64_t(1) << BitsFor(n)))
    return XieMatchFailure(flo, element);
  element->bandCount = dataClass == IndexSingleBand ? 1 : 3;
  for (uint8_t b = 0; b < element->bandCount; b++) {
    // The index band supplies the size; the band number and levels are then set per output band,
    // and XieFormatsFromLevels runs last because it needs those levels.
    element->outFormats[b] = index;
    element->outFormats[b].band = b;
    element->outFormats[b].levels = 1u << precision;
  }
  return XieFormatsFromLevels(flo, element);
}

int ValidateUnconstrain(Photoflo *flo, FloElement *element) {
  XieTakeSources(element);
  const ElementInput &src = element->inputs[0];
  element->bandCount = src.bandCount;
  for (uint8_t b = 0; b < src.bandCount && b < 3; b++) {
    if (!IsPixelClass(src.formats[b].dataClass)) return XieMatchFailure(flo, element);
    BandFormat &out = element->outFormats[b];
    out = src.formats[b];
    // Pitch is in bits, and 32 a pixel needs no padding: 100 pixels give 3200 bits, or 400 bytes.
    CheckedSize pitch = CheckedSize(out.width) * 32;
    if (!XieCheckDimension(flo, element, pitch, out.width)) return 0;
    out.dataClass = BandClassUnconstrained;
    out.depth = 32;
    // Floats have no level count; the zero also lets unconstrained tiles compare equal in
    // ValidatePasteUp.
    out.levels = 0;
    out.stride = 32;
    out.pitch = uint32_t(pitch.value());
  }
  return 1;
}

const ElementCheckOps BlendChecks = {ValidateBlend, nullptr};
const ElementCheckOps PasteUpChecks = {ValidatePasteUp, nullptr};
const ElementCheckOps ConvertFromIndexChecks = {ValidateConvertFromIndex, nullptr};
const ElementCheckOps UnconstrainChecks = {ValidateUnconstrain, nullptr};

// A tile's fields in host order (the header and fixed part are swapped by
// the layout).
void SwapTiles(uint8_t *tiles, uint16_t count) {
  // Two 16-bit and two 32-bit fields make up the 12 bytes of one tile.
  for (uint16_t t = 0; t < count; t++) SwapFieldsInPlace(tiles + size_t(t) * PasteUpTileBytes, "ssll");
}

}  // namespace

// src1 at 4, src2 at 6, alpha at 8, the domain at 12 to 20, the band mask
// at 22, constants at 24 to 32, the alpha constant at 36.
FloElement *DefineBlend(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // The layout string starts after the 4-byte header: its 36 bytes and the header make the 10
  // words.
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 10,
                                       .exact = true,
                                       .inputCount = 1,
                                       .paramSize = sizeof(BlendParams),
                                       .flags = ElementIsProcess,
                                       .layout = "ssssllsbbllll",
                                       .checkOps = &BlendChecks,
                                       .required = {FieldSource1},
                                       .optional = {FieldSource2, FieldBlendAlpha, FieldBlendDomainTag}});
  if (!made) return nullptr;
  auto *params = XieParams<BlendParams>(made);
  // Inputs are numbered without gaps: with no source 2, alpha gets index 1 and the domain 2; with
  // all four they get 2 and 3. The domain must stay last, as XieSkipUnwalkedDomainLines takes the
  // last input for it.
  uint16_t i = 0;
  for (uint32_t field :
       {uint32_t(FieldSource1), uint32_t(FieldSource2), uint32_t(FieldBlendAlpha), uint32_t(FieldBlendDomainTag)}) {
    uint16_t tag = XieField16(made, field);
    if (!tag) continue;
    if (field == FieldBlendAlpha) params->alphaInput = i;
    if (field == FieldBlendDomainTag) params->domainInput = i;
    made->inputs[i++].srcTag = tag;
  }
  // The constants stand in for a missing source 2 and are left undecoded when there is one.
  if (!XieField16(made, FieldSource2))
    for (int b = 0; b < 3; b++) params->constant[b] = XieDecodeIeeeFloat(XieField32(made, FieldBlendConstants + 4 * b));
  params->alphaConstant = XieDecodeIeeeFloat(XieField32(made, FieldBlendAlphaConstant));
  return made;
}

// The tile count at 4 (above 0), the size at 8 and 12, the constants at
// 16 to 24, then 12 bytes a tile, all inside the element.
FloElement *DefinePasteUp(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  uint16_t type = XieProtocolElementType(element), length = XieProtocolElementLength(element);
  // The fixed 7 words must be there before the tile count is read from the client's bytes.
  if (!XieElementLengthOk(length, 7, false)) {
    XieSetFloError(flo, phototag, type, FloErrorLength);
    return nullptr;
  }
  uint16_t count = XieClientField16(flo, element, FieldTileCount);
  if (count == 0) {
    XieSetFloError(flo, phototag, type, FloErrorSource);
    return nullptr;
  }
  // The count becomes the number of inputs and bounds every later tile read, so it is tested
  // first: 10 tiles need 28 + 120 bytes, or 37 words.
  if (!FitsWithin(FieldTiles, count, PasteUpTileBytes, uint64_t(length) * 4)) {
    XieSetFloError(flo, phototag, type, FloErrorLength);
    return nullptr;
  }
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 7,
                                       .exact = false,
                                       .inputCount = count,
                                       .paramSize = sizeof(PasteUpParams),
                                       .flags = ElementIsProcess,
                                       .layout = "sslllll",
                                       .checkOps = &PasteUpChecks,
                                       .required = {}});
  if (!made) return nullptr;
  // Has to precede the tag reads below, which expect host order.
  if (flo->reqClient && flo->reqClient->swapped) SwapTiles(made->definition + FieldTiles, count);
  // A tile's input index is its place in the list, even when tiles share a source; SetUpBand finds
  // input and entry by the same index.
  for (uint16_t t = 0; t < count; t++) made->inputs[t].srcTag = XieField16(made, FieldTiles + PasteUpTileBytes * t);
  auto *params = XieParams<PasteUpParams>(made);
  for (int b = 0; b < 3; b++)
    params->constant[b] = XieConstantToSingle(XieDecodeIeeeFloat(XieField32(made, FieldPasteConstants + 4 * b)));
  return made;
}

// Source at 4, data class at 6, precision at 7, the colormap at 8.
FloElement *DefineConvertFromIndex(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // Class, precision and colormap are not examined here; ValidateConvertFromIndex does that once
  // the source is known.
  return XieDefineOneSource(flo, phototag, element,
                            {.words = 3,
                             .exact = false,
                             .paramSize = sizeof(ConvertFromIndexParams),
                             .layout = "sbbl",
                             .checkOps = &ConvertFromIndexChecks});
}

FloElement *DefineUnconstrain(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // With no parameters to store, the source tag is all this element carries.
  return XieDefineOneSource(
      flo, phototag, element,
      {.words = 2, .exact = true, .paramSize = 0, .layout = "ss", .checkOps = &UnconstrainChecks});
}
