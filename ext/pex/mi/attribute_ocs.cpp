// The attribute output commands that set one value: plain attributes by a
// table of where each goes and which aspect source flag makes it
// effective, colours, bundle indices, the aspect source flags themselves
// and the surface reflection attributes; and the procedures that change
// nothing (ignored commands, attributes without effect on drawing).
#include "ext/pex/mi/attribute_ocs.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "diagnostics.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "x_protocol.h"

uint32_t miDiagnosticSwitch = 0;

namespace {

// How a plain attribute's value lies in the command body and in both
// records: bytes copied as they are (a 16-bit value, a 32-bit value or
// float, two 16-bit values, a method word and floats), except an 8-bit
// flag that the records keep as 16 bits.
enum class Width : uint8_t { Bytes2, Bytes4, Bytes8, Bytes12, Flag8 };
// Where a value goes besides the pipeline attributes: the effective
// attributes when its aspect source flag says Individual, every time, or
// nowhere.
enum class Reach : uint8_t { None, Individual, Always };

struct PlainRow {
  Width width = Width::Bytes2;
  uint32_t attrs = 0;   // offset in ddPipelineAttributes
  uint32_t render = 0;  // offset in miRenderAttrs
  Reach reach = Reach::None;
  uint8_t asf = 0;
  uint32_t stale = 0;  // set when the value reaches the effective attributes
};

#define PA(field) offsetof(ddPipelineAttributes, field)
#define RA(field) offsetof(miRenderAttrs, field)

constexpr std::array<PlainRow, miOCTypeCount> PlainRows = [] {
  using W = Width;
  using R = Reach;
  std::array<PlainRow, miOCTypeCount> t{};
  t[1] = {W::Bytes2, PA(markerType), RA(markerType), R::Individual, 0};
  t[2] = {W::Bytes4, PA(markerScale), RA(markerScale), R::Individual, 1};
  t[6] = {W::Bytes2, PA(textFont), RA(textFont), R::Individual, 3};
  t[7] = {W::Bytes2, PA(textPrecision), RA(textPrecision), R::Individual, 4};
  t[8] = {W::Bytes4, PA(charExpansion), RA(charExpansion), R::Individual, 5};
  t[9] = {W::Bytes4, PA(charSpacing), RA(charSpacing), R::Individual, 6};
  t[12] = {W::Bytes4, PA(charHeight), RA(charHeight), R::Always};
  t[13] = {W::Bytes8, PA(charUpVector), RA(charUpVector), R::Always};
  t[14] = {W::Bytes2, PA(textPath), RA(textPath), R::Always};
  t[15] = {W::Bytes4, PA(textAlignment), RA(textAlignment), R::Always};
  t[16] = {W::Bytes4, PA(atextHeight), RA(atextHeight), R::Always};
  t[17] = {W::Bytes8, PA(atextUpVector), RA(atextUpVector), R::Always};
  t[18] = {W::Bytes2, PA(atextPath), RA(atextPath), R::Always};
  t[19] = {W::Bytes4, PA(atextAlignment), RA(atextAlignment), R::Always};
  t[20] = {W::Bytes2, PA(atextStyle), RA(atextStyle), R::Always};
  t[22] = {W::Bytes2, PA(lineType), RA(lineType), R::Individual, 8, miLineGCStale};
  t[23] = {W::Bytes4, PA(lineWidth), RA(lineWidth), R::Individual, 9, miLineGCStale};
  t[26] = {W::Bytes8, PA(curveApprox), RA(curveApprox), R::Individual, 11};
  t[29] = {W::Bytes2, PA(intStyle), RA(intStyle), R::Individual, 13, miFillGCStale};
  t[34] = {W::Bytes2, PA(reflModel), RA(reflModel), R::Individual, 17};
  t[35] = {W::Bytes2, PA(surfInterp), RA(surfInterp), R::Individual, 16};
  t[43] = {W::Bytes12, PA(surfApprox), RA(surfApprox), R::Individual, 25};
  t[44] = {W::Bytes2, PA(cullMode)};
  t[50] = {W::Flag8, PA(edges), RA(edgeFlag), R::Individual, 26, miEdgeGCStale};
  t[51] = {W::Bytes2, PA(edgeType), RA(edgeType), R::Individual, 27, miEdgeGCStale};
  t[52] = {W::Bytes4, PA(edgeWidth), RA(edgeWidth), R::Individual, 28, miEdgeGCStale};
  t[61] = {W::Flag8, PA(modelClip)};
  t[68] = {W::Bytes4, PA(pickId)};
  t[70] = {W::Bytes2, PA(colourApproxIndex)};
  t[71] = {W::Bytes2, PA(rdrColourModel)};
  return t;
}();

// Colours: the attribute, its aspect source flag and its GC.
struct ColourRow {
  uint32_t attrs = 0, render = 0;
  uint8_t asf = 0;
  uint32_t stale = 0;
  bool indexForm = false;  // the colour-index command: an index in a word
};
constexpr std::array<ColourRow, miOCTypeCount> ColourRows = [] {
  std::array<ColourRow, miOCTypeCount> t{};
  auto both = [&](int indexType, ColourRow row) {
    t[indexType + 1] = row;
    row.indexForm = true;
    t[indexType] = row;
  };
  both(3, {PA(markerColour), RA(markerColour), 2, miMarkerGCStale});
  both(10, {PA(textColour), RA(textColour), 7, miTextGCStale});
  both(24, {PA(lineColour), RA(lineColour), 10, miLineGCStale});
  both(31, {PA(surfaceColour), RA(surfaceColour), 15, miFillGCStale});
  both(53, {PA(edgeColour), RA(edgeColour), 29, miEdgeGCStale});
  return t;
}();

// Bundle indices: the index attribute and the bundle revalidation mask.
struct BundleIndexRow {
  uint32_t attrs = 0;
  uint32_t bundle = 0;
};
constexpr std::array<BundleIndexRow, miOCTypeCount> BundleIndexRows = [] {
  std::array<BundleIndexRow, miOCTypeCount> t{};
  t[5] = {PA(markerIndex), PEXMarkerBundleChange};
  t[21] = {PA(textIndex), PEXTextBundleChange};
  t[28] = {PA(lineIndex), PEXLineBundleChange};
  t[49] = {PA(intIndex), PEXInteriorBundleChange};
  t[55] = {PA(edgeIndex), PEXEdgeBundleChange};
  return t;
}();

#undef PA
#undef RA

// The aspect source flags of SetAsfValues, by the bundle they belong to.
struct AsfGroup {
  uint32_t bits;
  uint32_t bundle;
};
constexpr AsfGroup AsfGroups[] = {
    {0x00000007, PEXMarkerBundleChange}, {0x000000F8, PEXTextBundleChange},
    {0x00001F00, PEXLineBundleChange},   {0x03FFE000, PEXInteriorBundleChange},
    {0x3C000000, PEXEdgeBundleChange},
};

constexpr uint64_t BodyAt = 4;

uint8_t *Field(void *record, uint32_t offset) { return static_cast<uint8_t *>(record) + offset; }

uint32_t WidthBytes(Width width) {
  switch (width) {
    case Width::Bytes2: return 2;
    case Width::Bytes4: return 4;
    case Width::Bytes8: return 8;
    case Width::Bytes12: return 12;
    case Width::Flag8: return 2;
  }
  return 0;
}

// The value of a plain row from the command body, in the field's layout.
void ReadValue(const miCommand &c, Width width, uint8_t (&value)[12]) {
  std::memset(value, 0, sizeof value);
  if (width == Width::Flag8) {
    uint16_t flag = c.U8(BodyAt);
    std::memcpy(value, &flag, sizeof flag);
    return;
  }
  uint32_t n = WidthBytes(width);
  if (c.size >= BodyAt + n) std::memcpy(value, c.bytes + BodyAt, n);
}

bool Individual(const ddPipelineAttributes *attrs, uint8_t asf) { return attrs->asfs >> asf & 1; }

miDDStateNode *Top(ddRenderer *renderer) { return renderer->ddContext->stateTop; }

// The colour of a colour command as a specifier.
ddColourSpecifier ColourOf(const ddElement *element, bool indexForm) {
  auto *form = miFormOf<miColourForm>(element);
  ddColourSpecifier colour = {};
  colour.colourType = form->colourType;
  if (indexForm)
    colour.value.index = uint16_t(PEXLoad32(form->value));
  else
    std::memcpy(&colour.value, form->value, miColourBytes(form->colourType));
  return colour;
}

}  // namespace

int miSetAttribute(ddRenderer *renderer, ddElement *element) {
  const PlainRow &row = PlainRows[element->elementType];
  miDDContext *context = renderer->ddContext;
  ddPipelineAttributes *attrs = context->stateTop->attrs;
  uint8_t value[12];
  ReadValue(miCommand::Of(ddElementForm(element)), row.width, value);
  uint32_t n = WidthBytes(row.width);
  std::memcpy(Field(attrs, row.attrs), value, n);
  bool effective = row.reach == Reach::Always || (row.reach == Reach::Individual && Individual(attrs, row.asf));
  if (!effective) return ErrorSuccess;
  std::memcpy(Field(context->renderAttrs, row.render), value, n);
  context->flags |= row.stale;
  return ErrorSuccess;
}

int miSetColour(ddRenderer *renderer, ddElement *element) {
  const ColourRow &row = ColourRows[element->elementType];
  miDDContext *context = renderer->ddContext;
  miDDStateNode *top = context->stateTop;
  ddColourSpecifier colour = ColourOf(element, row.indexForm);
  *reinterpret_cast<ddColourSpecifier *>(Field(top->attrs, row.attrs)) = colour;
  // While highlighted the effective colour stays the highlight colour.
  if ((top->filterFlags & PEXHighlighted) || !Individual(top->attrs, row.asf)) return ErrorSuccess;
  auto *effective = reinterpret_cast<ddColourSpecifier *>(Field(context->renderAttrs, row.render));
  miConvertColour(renderer, colour, top->attrs->rdrColourModel, effective);
  context->flags |= row.stale;
  return ErrorSuccess;
}

int miSetBundleIndex(ddRenderer *renderer, ddElement *element) {
  const BundleIndexRow &row = BundleIndexRows[element->elementType];
  miDDContext *context = renderer->ddContext;
  auto *index = reinterpret_cast<uint16_t *>(Field(context->stateTop->attrs, row.attrs));
  uint16_t next = miCommand::Of(ddElementForm(element)).U16(BodyAt);
  if (next == *index) return ErrorSuccess;
  *index = next;
  return miRevalidateAttributes(renderer, context, row.bundle, 0, 0);
}

int miSetAsfValues(ddRenderer *renderer, ddElement *element) {
  miCommand c = miCommand::Of(ddElementForm(element));
  uint32_t mask = c.U32(BodyAt);
  bool individual = c.U8(BodyAt + 4) != 0;
  ddPipelineAttributes *attrs = Top(renderer)->attrs;
  attrs->asfs = individual ? attrs->asfs | mask : attrs->asfs & ~mask;
  uint32_t bundles = 0;
  for (const AsfGroup &group : AsfGroups)
    if (mask & group.bits) bundles |= group.bundle;
  return miRevalidateAttributes(renderer, renderer->ddContext, bundles, 0, 0);
}

int miSetSurfaceReflAttr(ddRenderer *renderer, ddElement *element) {
  miCommand c = miCommand::Of(ddElementForm(element));
  ddWireReader data(c.bytes + BodyAt, c.size - BodyAt);
  ddReflectionAttr reflection;
  data.Reflection(&reflection);
  ddPipelineAttributes *attrs = Top(renderer)->attrs;
  attrs->reflAttr = reflection;
  // Kept as stored: lighting converts the specular colour where it uses it.
  if (Individual(attrs, 18)) renderer->ddContext->renderAttrs->reflAttr = reflection;
  return ErrorSuccess;
}

int miIgnoreOC(ddRenderer *, ddElement *) { return ErrorSuccess; }

int miTestSetAttribute(ddRenderer *, ddElement *) {
  if (miDiagnosticSwitch) PrintError("miTestSetAttribute\n");
  return ErrorSuccess;
}

int miTestColourOC(ddRenderer *, ddElement *) {
  if (miDiagnosticSwitch) PrintError("miTestColourOC\n");
  return ErrorSuccess;
}

int miTestGDP(ddRenderer *, ddElement *) {
  if (miDiagnosticSwitch) PrintError("miTestGDP\n");
  return ErrorSuccess;
}
