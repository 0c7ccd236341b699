// Pipeline-attribute blocks: the item table (form and field of items 0 to
// 63), the defaults, the name-set reference a block holds, copying items
// between blocks with what they own, and freeing a block's lists.
#include <initializer_list>

#include "ext/pex/dd/pipeline_attributes.h"

#include <cstring>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "x_protocol.h"

namespace {

using F = ddItemForm;
// Pairs a form with the byte offset of a field. Nothing checks that the two agree, and
// ddPipelineField casts by the form alone, so a wrong pairing reads or writes the field as another
// type.
#define ITEM(form, field) {F::form, offsetof(ddPipelineAttributes, field)}

}  // namespace

// The position in the array is the item number, so a row cannot be inserted or moved without
// renumbering those after it. Offsets need not rise with the number: items 57 to 60 lie behind
// item 63 in the block.
const ddPipelineItem ddPipelineItems[PEXPipelineItemCount] = {
    /*  0 */ ITEM(Int16, markerType),
    /*  1 */ ITEM(Float, markerScale),
    /*  2 */ ITEM(Colour, markerColour),
    /*  3 */ ITEM(Card16, markerIndex),
    /*  4 */ ITEM(Card16, textFont),
    /*  5 */ ITEM(Card16, textPrecision),
    /*  6 */ ITEM(Float, charExpansion),
    /*  7 */ ITEM(Float, charSpacing),
    /*  8 */ ITEM(Colour, textColour),
    /*  9 */ ITEM(Float, charHeight),
    /* 10 */ ITEM(Floats2, charUpVector),
    /* 11 */ ITEM(Card16, textPath),
    /* 12 */ ITEM(Alignment, textAlignment),
    /* 13 */ ITEM(Float, atextHeight),
    /* 14 */ ITEM(Floats2, atextUpVector),
    /* 15 */ ITEM(Card16, atextPath),
    /* 16 */ ITEM(Alignment, atextAlignment),
    /* 17 */ ITEM(Int16, atextStyle),
    /* 18 */ ITEM(Card16, textIndex),
    /* 19 */ ITEM(Int16, lineType),
    /* 20 */ ITEM(Float, lineWidth),
    /* 21 */ ITEM(Colour, lineColour),
    /* 22 */ ITEM(CurveApprox, curveApprox),
    /* 23 */ ITEM(Int16, lineInterp),
    /* 24 */ ITEM(Card16, lineIndex),
    /* 25 */ ITEM(Int16, intStyle),
    /* 26 */ ITEM(Int16, intStyleIndex),
    /* 27 */ ITEM(Colour, surfaceColour),
    /* 28 */ ITEM(Reflection, reflAttr),
    /* 29 */ ITEM(Int16, reflModel),
    /* 30 */ ITEM(Int16, surfInterp),
    /* 31 */ ITEM(Int16, bfIntStyle),
    /* 32 */ ITEM(Int16, bfIntStyleIndex),
    /* 33 */ ITEM(Colour, bfSurfColour),
    /* 34 */ ITEM(Reflection, bfReflAttr),
    /* 35 */ ITEM(Int16, bfReflModel),
    /* 36 */ ITEM(Int16, bfSurfInterp),
    /* 37 */ ITEM(SurfaceApprox, surfApprox),
    /* 38 */ ITEM(Card16, cullMode),
    /* 39 */ ITEM(Card8, distFlag),
    /* 40 */ ITEM(Floats2, patternSize),
    /* 41 */ ITEM(Floats3, patternRefPt),
    /* 42 */ ITEM(Floats3, patternRefV1),
    /* 43 */ ITEM(Floats3, patternRefV2),
    /* 44 */ ITEM(Card16, intIndex),
    /* 45 */ ITEM(Card16, edges),
    /* 46 */ ITEM(Int16, edgeType),
    /* 47 */ ITEM(Float, edgeWidth),
    /* 48 */ ITEM(Colour, edgeColour),
    /* 49 */ ITEM(Card16, edgeIndex),
    /* 50 */ ITEM(Matrix, localMat),
    /* 51 */ ITEM(Matrix, globalMat),
    /* 52 */ ITEM(Card16, modelClip),
    /* 53 */ ITEM(HalfSpaces, modelClipVolume),
    /* 54 */ ITEM(Card16, viewIndex),
    /* 55 */ ITEM(LightIndices, lightState),
    /* 56 */ ITEM(Card16, depthCueIndex),
    /* 57 */ ITEM(Asf, asfs),
    /* 58 */ ITEM(Card32, pickId),
    /* 59 */ ITEM(Card32, hlhsrType),
    /* 60 */ ITEM(NameSet, pNameSet),
    /* 61 */ ITEM(Card16, colourApproxIndex),
    /* 62 */ ITEM(Int16, rdrColourModel),
    /* 63 */ ITEM(Psc, psc),
};
#undef ITEM

namespace {

ddColourSpecifier Indexed1() {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourIndexed;
  colour.value.index = 1;
  return colour;
}

// Tells whether the union holds a levels pointer. Only then may data.level be read, as for type 3
// the same bytes hold the iso-curve counts.
bool HasLevels(const ddParaSurfCharacteristics &psc) {
  return psc.pscType == PEXPSCMcLevelCurves || psc.pscType == PEXPSCWcLevelCurves;
}

// Relies on pscType still describing what the union holds, so it has to run before a new type is
// stored. The type itself stays, now with no levels.
void FreeLevels(ddParaSurfCharacteristics *psc) {
  if (!HasLevels(*psc)) return;
  ServerFree(psc->data.level.levels);
  psc->data.level.levels = nullptr;
  psc->data.level.numLevels = 0;
}

// The bytes a plain item's field takes in the block.
uint32_t FieldSize(ddItemForm form) {
  // These sizes must match the fields in the block, as the default case of CopyItem copies this
  // many bytes. Both approximations count their unused 16 bits: 2 + 2 + 4 = 8 for a curve and 2 +
  // 2 + 4 + 4 = 12 for a surface.
  switch (form) {
    case F::Card16: case F::Int16: return 2;
    case F::Card8: return 1;
    case F::Card32: case F::Float: case F::Alignment: case F::Asf: return 4;
    case F::Floats2: case F::CurveApprox: return 8;
    case F::Floats3: case F::SurfaceApprox: return 12;
    case F::Matrix: return sizeof(ddMatrix);
    // Forms that CopyItem handles itself. A new plain form left out of this switch would end here
    // and have none of its bytes copied.
    default: return 0;
  }
}


// The struct copy alone would leave both blocks owning one level array, so the levels get an array
// of their own. It is allocated before anything of the destination is freed, which keeps the old
// characteristics whole when memory runs out.
int CopyPsc(const ddParaSurfCharacteristics &source, ddParaSurfCharacteristics *destination) {
  ddParaSurfCharacteristics copy = source;
  if (HasLevels(source) && source.data.level.numLevels) {
    uint64_t bytes = uint64_t(source.data.level.numLevels) * sizeof(float);
    copy.data.level.levels = static_cast<float *>(ServerAlloc(long(bytes)));
    if (!copy.data.level.levels) return ErrorBadAlloc;
    std::memcpy(copy.data.level.levels, source.data.level.levels, bytes);
  }
  FreeLevels(destination);
  *destination = copy;
  return ErrorSuccess;
}

// Colours, lists, the name set and the surface characteristics need more than a byte copy; the
// remaining forms are plain values and fall to the default case.
int CopyItem(const ddPipelineAttributes *source, ddPipelineAttributes *destination, int item) {
  switch (ddPipelineItems[item].form) {
    case F::Colour: {
      const auto &from = ddPipelineField<ddColourSpecifier>(source, item);
      PEXCopyColourSpecifier(from, &ddPipelineField<ddColourSpecifier>(destination, item));
      return ErrorSuccess;
    }
    case F::Reflection: {
      const auto &from = ddPipelineField<ddReflectionAttr>(source, item);
      auto &to = ddPipelineField<ddReflectionAttr>(destination, item);
      // The struct assignment also overwrites the destination's specular colour. Its old value is
      // saved and put back so that PEXCopyColourSpecifier works on the colour the destination
      // really had, as in the plain colour case.
      ddColourSpecifier specular = to.specularColour;
      to = from;
      to.specularColour = specular;
      PEXCopyColourSpecifier(from.specularColour, &to.specularColour);
      return ErrorSuccess;
    }
    case F::HalfSpaces:
    case F::LightIndices: {
      const PEXTypedList *from = ddPipelineField<PEXTypedList *>(source, item);
      // The contents are copied into the destination's existing list and its pointer is not
      // replaced, so each block goes on owning its own list.
      return PEXTypedListCopy(from, ddPipelineField<PEXTypedList *>(destination, item)) ? ErrorBadAlloc : ErrorSuccess;
    }
    // The set is shared, not duplicated: the destination takes its own counted reference, or ends
    // with none when the source names no set.
    case F::NameSet: ddSetPipelineNameSet(destination, source->pNameSet); return ErrorSuccess;
    case F::Psc: return CopyPsc(source->psc, &destination->psc);
    default:
      std::memcpy(&ddPipelineField<uint8_t>(destination, item), &ddPipelineField<uint8_t>(source, item),
                  FieldSize(ddPipelineItems[item].form));
      return ErrorSuccess;
  }
}

}  // namespace

// Overwrites the block without releasing anything, so it is meant for one that owns no lists,
// levels or name-set reference yet. Fields not set below keep the zero from the first line, among
// them the view index, the text paths and the null name set.
void ddDefaultPipelineAttributes(ddPipelineAttributes *block) {
  *block = {};
  block->markerType = 3;
  block->markerScale = 1.0f;
  block->markerIndex = block->textFont = block->textIndex = block->lineIndex = 1;
  block->intIndex = block->edgeIndex = 1;
  block->charExpansion = 1.0f;
  block->charHeight = block->atextHeight = 0.01f;
  // Both up vectors become (0, 1).
  block->charUpVector[1] = block->atextUpVector[1] = 1.0f;
  block->atextStyle = 1;
  block->lineType = block->lineInterp = block->intStyle = block->intStyleIndex = 1;
  block->lineWidth = block->edgeWidth = 1.0f;
  block->curveApprox = {2, 0, 1.0f};
  block->reflModel = block->surfInterp = block->bfIntStyle = block->bfIntStyleIndex = 1;
  block->bfReflModel = block->bfSurfInterp = block->edgeType = 1;
  block->surfApprox = {2, 0, 1.0f, 1.0f};
  for (ddColourSpecifier *colour : {&block->markerColour, &block->textColour, &block->lineColour,
                                    &block->surfaceColour, &block->bfSurfColour, &block->edgeColour})
    *colour = Indexed1();
  block->reflAttr = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, Indexed1()};
  block->bfReflAttr = block->reflAttr;
  block->patternSize[0] = block->patternSize[1] = 1.0f;
  // With the zeroed components the two pattern vectors become (1, 0, 0) and (0, 1, 0).
  block->patternRefV1[0] = block->patternRefV2[1] = 1.0f;
  PEXMatrixIdentity(block->localMat);
  PEXMatrixIdentity(block->globalMat);
  block->modelClip = 1;
  block->modelClipVolume = PEXTypedListCreate(PEXListHalfSpaces);
  block->lightState = PEXTypedListCreate(PEXListLightIndices);
  block->rdrColourModel = 1;
  block->psc.pscType = PEXPSCNone;
  // All 32 flags are set, though a value list written from the block enables only the low 30.
  block->asfs = 0xFFFFFFFF;
}

// Ends the block's ownership but not the block's own storage, which stays with the caller. The
// pointers are cleared so that none is left to freed memory.
void ddFreePipelineAttributes(ddPipelineAttributes *block) {
  PEXTypedListFree(block->modelClipVolume);
  PEXTypedListFree(block->lightState);
  block->modelClipVolume = block->lightState = nullptr;
  FreeLevels(&block->psc);
  ddSetPipelineNameSet(block, nullptr);
}

void ddSetPipelineNameSet(ddPipelineAttributes *block, ddNameSetHandle *set) {
  ddNameSetHandle *old = block->pNameSet;
  // The new reference is taken before the old one is dropped, for the case where both are the same
  // set: a count of 1 goes to 2 and back to 1, where the other order would pass through 0.
  if (set) ddUpdateNameSetRefs(set, block, PEXRefCounted, false);
  block->pNameSet = set;
  if (old) ddUpdateNameSetRefs(old, block, PEXRefCounted, true);
}

int ddCopyPipelineItems(const ddPipelineAttributes *source, ddPipelineAttributes *destination, ddItemMask mask) {
  // A block copied onto itself is already right, and returning here keeps the list copy from
  // having one list as both source and target.
  if (source == destination) return ErrorSuccess;
  int error = ErrorSuccess;
  // A failed item does not stop the loop: the remaining ones are still copied and the failure is
  // reported at the end, so after an error the destination can hold a mix of new and old items.
  for (int item = 0; item < PEXPipelineItemCount; item++)
    if (mask.has(item))
      if (int failed = CopyItem(source, destination, item)) error = failed;
  return error;
}
