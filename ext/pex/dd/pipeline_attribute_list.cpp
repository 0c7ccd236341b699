// Pipeline-context value lists: applying one to a block in item order once
// the whole list is known to lie in the request, and writing the selected
// items of a block in the same protocol form.
#include <cstring>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_attributes.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

using F = ddItemForm;

constexpr uint32_t HalfSpaceWireSize = 24;
// Bits 0 to 29. Sent as the enables word ahead of the flags, so applying a written item sets those
// 30 flags and leaves bits 30 and 31 of the target block alone.
constexpr uint32_t EnabledAsfs = 0x3FFFFFFF;


// A value size of 0 marks a colour type with no known layout. Only the type is tested here, not
// the colour's value.
int ColourError(const ddColourSpecifier &colour) {
  return PEXColourValueSize(colour.colourType) ? ErrorSuccess : PEXErrorCode(PEXColorTypeError);
}

// Replaces a list's elements with n new ones; the old ones stay when there
// is no room for the new.
int ReplaceList(PEXTypedList *list, const void *elements, uint32_t n) {
  // The add starts at the current count, so a count of 0 makes it fill the list from the front.
  // The saved count brings the old elements back into view on failure: a list of 5 replaced by 2
  // ends with 2, or with its 5 when the add fails.
  uint32_t old = list->count;
  list->count = 0;
  if (PEXTypedListAdd(elements, n, list)) {
    list->count = old;
    return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

int ApplyHalfSpaces(ddWireReader &data, PEXTypedList *list) {
  uint32_t count = data.Card32();
  // Tested before the loop because planes has room for just PEXMaxModelClipPlanes entries. The
  // block's list has not been touched yet, so a bad count leaves it as it was.
  if (count > PEXMaxModelClipPlanes) return ErrorBadValue;
  ddHalfSpace planes[PEXMaxModelClipPlanes] = {};
  for (uint32_t i = 0; i < count; i++) {
    ddHalfSpace &plane = planes[i];
    data.Floats(plane.origPoint, 3);
    data.Floats(plane.origVector, 3);
    // A point, moved by the modelling transform's translation; the
    // traversal makes the transformed fields.
    plane.origPoint[3] = 1.0f;
    // Copied only after the fourth coordinate is set, so that point carries the 1 as well.
    std::memcpy(plane.point, plane.origPoint, sizeof plane.point);
    std::memcpy(plane.vector, plane.origVector, sizeof plane.vector);
  }
  return ReplaceList(list, planes, count);
}

int ApplyLightState(ddWireReader &data, PEXTypedList *list) {
  uint32_t count = data.Card32();
  if (count > PEXMaxLightStateIndices) return ErrorBadValue;
  uint16_t indices[PEXMaxLightStateIndices] = {};
  for (uint32_t i = 0; i < count; i++) indices[i] = data.Card16();
  // The indices are padded to a multiple of 4 bytes: 3 indices take 6 bytes, so 2 are skipped,
  // while 4 take 8 and none are. Without this the next item would be read from the wrong place.
  data.Skip(PEXPadded(2 * uint64_t(count)) - 2 * uint64_t(count));
  return ReplaceList(list, indices, count);
}

// The characteristics replace the old ones only once the new level list
// exists.
int ApplyPsc(ddWireReader &data, ddParaSurfCharacteristics *psc) {
  // Built aside and zeroed: an early return leaves the block's characteristics alone, and a
  // level-curve type with no levels ends up with a null levels pointer.
  ddParaSurfCharacteristics next = {};
  next.pscType = data.Int16();
  data.Skip(2);  // the data length: the type decides
  if (next.pscType == PEXPSCIsoCurves) {
    next.data.iso.placement = data.Card16();
    data.Skip(2);
    next.data.iso.uCount = data.Card16();
    next.data.iso.vCount = data.Card16();
  } else if (next.pscType == PEXPSCMcLevelCurves || next.pscType == PEXPSCWcLevelCurves) {
    ddPSCLevelCurves &level = next.data.level;
    data.Floats(level.origin, 3);
    data.Floats(level.direction, 3);
    level.numLevels = data.Card16();
    data.Skip(2);
    // The bound is (65535 - 28) / 4 = 16376 levels, which makes 28 + 4 * 16376 = 65532 bytes when
    // written back, still within the 16-bit length. It also comes before the allocation, so there
    // is nothing to free on this return.
    if (level.numLevels > PEXMaxPscLevels) return ErrorBadValue;
    if (level.numLevels) {
      level.levels = static_cast<float *>(ServerAlloc(long(level.numLevels * sizeof(float))));
      if (!level.levels) return ErrorBadAlloc;
      data.Floats(level.levels, level.numLevels);
    }
  }
  // This tests the old type, so it must run before the assignment below. For the other types the
  // union holds no levels pointer, and its bytes must not be freed as one.
  if (psc->pscType == PEXPSCMcLevelCurves || psc->pscType == PEXPSCWcLevelCurves) ServerFree(psc->data.level.levels);
  *psc = next;
  return ErrorSuccess;
}

// The form in the item table decides both what is read and the type the field is written through.
// Each case has to consume just the bytes that the item takes in the list, as the next item is
// read from wherever this one stops.
int ApplyItem(ddWireReader &data, ddPipelineAttributes *block, int item) {
  switch (ddPipelineItems[item].form) {
    case F::Card16: ddPipelineField<uint16_t>(block, item) = data.Card16Word(); break;
    case F::Int16: ddPipelineField<int16_t>(block, item) = data.Int16Word(); break;
    // The value travels as a whole word, of which the low 8 bits are kept: 0x101 is stored as 1.
    case F::Card8: ddPipelineField<uint8_t>(block, item) = uint8_t(data.Card32()); break;
    case F::Card32: ddPipelineField<uint32_t>(block, item) = data.Card32(); break;
    case F::Float: ddPipelineField<float>(block, item) = data.Float(); break;
    case F::Floats2: data.Floats(&ddPipelineField<float>(block, item), 2); break;
    case F::Floats3: data.Floats(&ddPipelineField<float>(block, item), 3); break;
    case F::Matrix: data.Floats(&ddPipelineField<float>(block, item), 16); break;
    case F::Alignment: {
      auto &alignment = ddPipelineField<ddTextAlignment>(block, item);
      alignment.vertical = data.Card16();
      alignment.horizontal = data.Card16();
      break;
    }
    case F::Colour: {
      // Read into a local and checked first, so a bad colour type leaves the field with its old
      // value. The reflection case below does the same.
      ddColourSpecifier colour;
      data.Colour(&colour);
      if (int error = ColourError(colour)) return error;
      ddPipelineField<ddColourSpecifier>(block, item) = colour;
      break;
    }
    case F::Reflection: {
      ddReflectionAttr reflection;
      data.Reflection(&reflection);
      if (int error = ColourError(reflection.specularColour)) return error;
      ddPipelineField<ddReflectionAttr>(block, item) = reflection;
      break;
    }
    case F::CurveApprox: {
      auto &approx = ddPipelineField<ddCurveApprox>(block, item);
      approx.method = data.Int16Word();
      approx.tolerance = data.Float();
      break;
    }
    case F::SurfaceApprox: {
      auto &approx = ddPipelineField<ddSurfaceApprox>(block, item);
      approx.method = data.Int16Word();
      approx.uTolerance = data.Float();
      approx.vTolerance = data.Float();
      break;
    }
    case F::HalfSpaces: return ApplyHalfSpaces(data, block->modelClipVolume);
    case F::LightIndices: return ApplyLightState(data, block->lightState);
    case F::Asf: {
      uint32_t enables = data.Card32(), values = data.Card32();
      // Flags outside enables keep their value and those inside take it from values: with asfs
      // 1111, enables 0101 and values 0100 (binary), 1010 is kept and 0100 added, giving 1110.
      block->asfs = (block->asfs & ~enables) | (values & enables);
      break;
    }
    case F::NameSet: {
      auto *set = static_cast<ddNameSetHandle *>(FindResourceByType(data.Card32(), PEX.nameSetType));
      // An unknown id returns before the block's reference changes, so the old set stays in use.
      if (!set) return PEXErrorCode(PEXNameSetError);
      ddSetPipelineNameSet(block, set);
      break;
    }
    case F::Psc: return ApplyPsc(data, &block->psc);
  }
  return ErrorSuccess;
}

// The 16-bit length after the type counts only the bytes that follow it. ApplyPsc skips that field
// and goes by the type, so the layouts in both functions have to agree.
void WritePsc(ddWireWriter &reply, const ddParaSurfCharacteristics &psc) {
  reply.Card16(uint16_t(psc.pscType));
  if (psc.pscType == PEXPSCIsoCurves) {
    // Placement, padding and the two counts, 2 bytes each.
    reply.Card16(8);
    reply.Card16(psc.data.iso.placement);
    reply.Pad(2);
    reply.Card16(psc.data.iso.uCount);
    reply.Card16(psc.data.iso.vCount);
  } else if (psc.pscType == PEXPSCMcLevelCurves || psc.pscType == PEXPSCWcLevelCurves) {
    const ddPSCLevelCurves &level = psc.data.level;
    // Origin and direction take 12 bytes each and the count with its padding 4, making 28; three
    // levels give 28 + 12 = 40.
    reply.Card16(uint16_t(28 + 4 * level.numLevels));
    reply.Floats(level.origin, 3);
    reply.Floats(level.direction, 3);
    reply.Card16(level.numLevels);
    reply.Pad(2);
    reply.Floats(level.levels, level.numLevels);
  } else {
    reply.Card16(0);
  }
}

// The counterpart of ApplyItem, form by form: a change to the layout of one form has to be made in
// both, or a written list no longer reads back as the same items.
void WriteItem(ddWireWriter &reply, const ddPipelineAttributes *block, int item) {
  switch (ddPipelineItems[item].form) {
    case F::Card16: reply.Card16Word(ddPipelineField<uint16_t>(block, item)); break;
    case F::Int16: reply.Int16Word(ddPipelineField<int16_t>(block, item)); break;
    case F::Card8: reply.Card32(ddPipelineField<uint8_t>(block, item)); break;
    case F::Card32: reply.Card32(ddPipelineField<uint32_t>(block, item)); break;
    case F::Float: reply.Float(ddPipelineField<float>(block, item)); break;
    case F::Floats2: reply.Floats(&ddPipelineField<float>(block, item), 2); break;
    case F::Floats3: reply.Floats(&ddPipelineField<float>(block, item), 3); break;
    case F::Matrix: reply.Floats(&ddPipelineField<float>(block, item), 16); break;
    case F::Alignment:
      reply.Card16(ddPipelineField<ddTextAlignment>(block, item).vertical);
      reply.Card16(ddPipelineField<ddTextAlignment>(block, item).horizontal);
      break;
    case F::Colour: reply.Colour(ddPipelineField<ddColourSpecifier>(block, item)); break;
    case F::Reflection: reply.Reflection(ddPipelineField<ddReflectionAttr>(block, item)); break;
    case F::CurveApprox:
      reply.Int16Word(ddPipelineField<ddCurveApprox>(block, item).method);
      reply.Float(ddPipelineField<ddCurveApprox>(block, item).tolerance);
      break;
    case F::SurfaceApprox: {
      const auto &approx = ddPipelineField<ddSurfaceApprox>(block, item);
      reply.Int16Word(approx.method);
      reply.Float(approx.uTolerance);
      reply.Float(approx.vTolerance);
      break;
    }
    case F::HalfSpaces: {
      const PEXTypedList *list = block->modelClipVolume;
      reply.Card32(list->count);
      for (uint32_t i = 0; i < list->count; i++) {
        const ddHalfSpace &plane = PEXTypedListItems<ddHalfSpace>(list)[i];
        // The values as the client gave them are sent, not point and vector, which the traversal
        // transforms.
        reply.Floats(plane.origPoint, 3);
        reply.Floats(plane.origVector, 3);
      }
      break;
    }
    case F::LightIndices: {
      const PEXTypedList *list = block->lightState;
      reply.Card32(list->count);
      for (uint32_t i = 0; i < list->count; i++) reply.Card16(PEXTypedListItems<uint16_t>(list)[i]);
      // Five indices take 10 bytes and get 2 of padding; an even count, zero included, gets none.
      reply.Pad(PEXPadded(2 * uint64_t(list->count)) - 2 * uint64_t(list->count));
      break;
    }
    case F::Asf:
      reply.Card32(EnabledAsfs);
      reply.Card32(block->asfs);
      break;
    case F::NameSet: reply.Card32(block->pNameSet ? block->pNameSet->id : 0); break;
    case F::Psc: WritePsc(reply, block->psc); break;
  }
}

}  // namespace

int PEXParsePipelineContextAttributes(PEXClientContext *, ddPipelineAttributes *block, ddItemMask mask,
                                      uint8_t *values, uint64_t size) {
  // The list's extent by the same walk its conversion takes, in server
  // form already: nothing is applied from a list the request cannot hold.
  const PEXConvertProcs asTheyAre = {};
  // With an empty procedure table the walk converts nothing and only measures the selected items
  // against size.
  PEXConvertCursor extent(asTheyAre, values, size);
  PEXConvertRequestPCAttributes(extent, mask.words);
  if (!extent.ok()) return extent.error();
  // A second reader starts again at the first value, now that the whole list is known to fit.
  ddWireReader data(values, size);
  // The values carry no item numbers, so the ascending order of the mask bits is what pairs them
  // with fields. With bits 0 and 3 set, the first word is the marker type and the second the
  // marker index.
  for (int item = 0; item < PEXPipelineItemCount; item++)
    if (mask.has(item))
      if (int error = ApplyItem(data, block, item)) return error;
  return ErrorSuccess;
}

int ddWritePipelineItems(const ddPipelineAttributes *block, ddItemMask mask, PEXReplyBuffer *reply) {
  ddWireWriter writer(reply);
  // The writer is tested before each item, so writing stops after a failure; a failure in the last
  // item shows only in the test after the loop.
  for (int item = 0; item < PEXPipelineItemCount && writer.ok(); item++)
    if (mask.has(item)) WriteItem(writer, block, item);
  return writer.ok() ? ErrorSuccess : ErrorBadAlloc;
}
