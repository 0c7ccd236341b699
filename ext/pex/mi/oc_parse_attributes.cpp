// Parsing of the attribute output commands: the generic form (the command
// kept as it came, once its fixed fields are known to be there), colours
// and colour indices, model clip volumes, light state, parametric surface
// characteristics and ExecuteStructure, whose structure id becomes a
// handle.
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/protocol/pex_protocol.h"

namespace {

// The length in 4-byte units each generic type needs at least: its header
// and fixed fields.  0 marks types with a parse procedure of their own.
constexpr uint8_t GenericMinimumLengths[miOCTypeCount] = {
    /*   0 */ 1,  2, 2, 0, 0, 2, 2, 2,  2,  2,
    /*  10 */ 0,  0, 2, 3, 2, 2, 2, 3,  2,  2,
    /*  20 */ 2,  2, 2, 2, 0, 0, 3, 2,  2,  2,
    /*  30 */ 2,  0, 0, 7, 2, 2, 2, 2,  0,  0,
    /*  40 */ 7,  2, 2, 4, 2, 2, 3, 3,  10, 2,
    /*  50 */ 2,  2, 2, 0, 0, 2, 3, 18, 11, 17,
    /*  60 */ 10, 2, 0, 0, 1, 2, 0, 2,  2,  2,
    /*  70 */ 2,  2, 0, 1, 1, 0, 2, 2,  3,  0,
    /*  80 */ 0,  0, 0, 0, 0, 0, 0, 0,  0,  0,
    /*  90 */ 0,  0, 0, 0, 0, 0, 0, 0,  0,  0,
    /* 100 */ 0,  0, 0, 0, 1,
};
// The two command types whose generic body ends in a colour, so that its length depends on a
// colour type inside the body.
constexpr uint16_t SurfaceReflAttr = 33, BfSurfaceReflAttr = 40;
// 4 header bytes and 5 floats of 4 bytes make 24. The 16-bit colour type sits here and the colour
// itself 4 bytes on, at 28.
constexpr uint64_t ReflectionColourAt = 24;  // behind the five floats

// The bytes behind the fixed fields that a counted body says it holds.
bool GenericBodyFits(const miCommand &c, uint16_t type) {
  // Called behind the minimum-length test of miParseOCGeneric. For types 33 and 40 that minimum is
  // 7 units, 28 bytes, so the colour type at 24 is known to be there.
  switch (type) {
    case SurfaceReflAttr:
    case BfSurfaceReflAttr: return c.Holds(ReflectionColourAt + 4, 1, miColourBytes(c.I16(ReflectionColourAt)));
    case miOCApplicationData: return c.Holds(8, 1, c.U16(4));
    case miOCGse: return c.Holds(12, 1, c.U16(8));
    default: return true;
  }
}

// Floats per half-space in the command: a point and a normal of 3 floats each, or of 2 each for
// the 2D type.
int16_t HalfSpaceFloats(uint16_t type) { return type == miOCModelClipVolume ? 6 : 4; }

// Serves both the 3D and the 2D command; the type in the command's own header picks the layout,
// not the entry point that was called.
int ParseModelClipVolume(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint16_t type = c.U16(0);
  uint16_t count = c.U16(6);
  uint32_t floats = uint32_t(HalfSpaceFloats(type));
  // Two 3D half-spaces need 8 + 2 x 24 = 56 bytes, two 2D ones 8 + 2 x 16 = 40. The count may be
  // read before this test because a read past the end gives 0.
  if (c.size < 8 || !c.Holds(8, count, 4 * floats)) return miMalformed;
  CheckedSize listBytes = miAligned(PEXTypedListSize(PEXListHalfSpaces, count));
  miBlockCarver carver;
  if (int error = miStartElement(element, miSizeOf<miModelClipVolumeForm>() + listBytes, &carver)) return error;
  auto *form = carver.Take<miModelClipVolumeForm>();
  form->clipOperator = c.I16(4);
  // The list lies inside the element's block and has no block of its own. It takes exactly the
  // listBytes that were added to the size above.
  form->halfSpaces = reinterpret_cast<PEXTypedList *>(carver.Bytes(listBytes.value()));
  PEXTypedListInitInPlace(form->halfSpaces, PEXListHalfSpaces, count);
  bool threeD = floats == 6;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t at = 8 + uint64_t(i) * 4 * floats;
    ddHalfSpace h = {};
    h.origPoint[0] = c.F(at), h.origPoint[1] = c.F(at + 4);
    h.origPoint[2] = threeD ? c.F(at + 8) : 0.0f;
    h.origPoint[3] = 1.0f;  // a point: the modelling translation moves the plane
    uint64_t normal = at + (threeD ? 12 : 8);
    h.origVector[0] = c.F(normal), h.origVector[1] = c.F(normal + 4);
    // A 2D normal gets z = 0, so its plane runs parallel to the z axis and clips the same way at
    // every depth.
    h.origVector[2] = threeD ? c.F(normal + 8) : 0.0f;
    // The working point and vector start out equal to the originals, which stay as the command
    // gave them.
    for (int k = 0; k < 4; k++) h.point[k] = h.origPoint[k];
    for (int k = 0; k < 3; k++) h.vector[k] = h.origVector[k];
    PEXTypedListAdd(&h, 1, form->halfSpaces);
  }
  return 0;
}

// Two 16-bit indices fill 4 bytes, so an even count keeps what follows on a 4-byte boundary: 3
// gives 4, 4 stays 4. The 32-bit argument keeps 65535 + 1 from wrapping to 0.
uint32_t EvenCount(uint32_t n) { return (n + 1) & ~1u; }

// A 16-bit light-index list in place, with capacity for an even count.
PEXTypedList *LightList(const miCommand &c, uint64_t at, uint32_t count, miBlockCarver &carver) {
  // The size taken here must stay the same expression that miParseOCLightState adds up per list,
  // or the carver runs out.
  auto *list = reinterpret_cast<PEXTypedList *>(
      carver.Bytes(miAligned(PEXTypedListSize(PEXListLightIndices, EvenCount(count))).value()));
  PEXTypedListInitInPlace(list, PEXListLightIndices, EvenCount(count));
  // Only the real count is added; the padding index of an odd list is capacity and never becomes
  // an entry. The caller has checked that the indices lie in the command.
  PEXTypedListAdd(c.bytes + at, count, list);
  return list;
}

// Types run from 1 to 5. Type 3 has its own record, 4 and 5 share the level-curve record, and 1
// and 2 carry no data.
constexpr int16_t PSCNone = 1, PSCIsoCurves = 3, PSCLevelCurvesWorld = 5;

}  // namespace

int miParseOCGeneric(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint16_t type = c.U16(0);
  // Proprietary types and types beyond the table must not index it, so they need just the one
  // header unit.
  uint8_t minimum = type & miOCProprietaryBit || type >= miOCTypeCount ? 1 : GenericMinimumLengths[type];
  // A minimum of 0 refuses types that have their own parser. The length test comes before
  // GenericBodyFits, which relies on the fixed fields.
  if (minimum == 0 || c.size < uint64_t(minimum) * 4 || !GenericBodyFits(c, type)) return miMalformed;
  miBlockCarver carver;
  if (int error = miStartElement(element, miAligned(c.size), &carver)) return error;
  carver.Copy(command, c.size);
  return 0;
}

int miParseOCColour(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  int16_t colourType = c.I16(4);
  // In a command too short for its type field the type reads as 0, which is valid, but Holds then
  // fails because the value would start at 8.
  if (!miValidColourType(colourType) || !c.Holds(8, 1, miColourBytes(colourType))) return miMalformed;
  miBlockCarver carver;
  uint32_t bytes = miColourBytes(colourType);
  if (int error = miStartElement(element, miSizeOf<miColourForm>() + miAligned(bytes), &carver)) return error;
  auto *form = carver.Take<miColourForm>();
  form->colourType = colourType;
  form->value = carver.Copy(command + 8, bytes);
  return 0;
}

int miParseOCColourIndex(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  if (c.size < 8) return miMalformed;
  miBlockCarver carver;
  if (int error = miStartElement(element, miSizeOf<miColourForm>() + miAligned(4), &carver)) return error;
  auto *form = carver.Take<miColourForm>();
  form->colourType = 0;
  form->value = carver.Bytes(4);
  // The 16-bit index is widened to the 4 bytes of a type 0 colour, so this form has the same shape
  // as the one miParseOCColour builds for that type.
  PEXStore32(form->value, c.U16(4));
  return 0;
}

int miParseOCModelClipVolume(const uint8_t *command, ddElement **element) {
  return ParseModelClipVolume(command, element);
}

int miParseOCModelClipVolume2D(const uint8_t *command, ddElement **element) {
  return ParseModelClipVolume(command, element);
}

int miParseOCLightState(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint16_t enable = c.U16(4), disable = c.U16(6);
  // The enable list is padded to an even count in the command too: with 3 enabled lights the
  // disable list starts at 8 + 2 x 4 = 16.
  uint64_t disableAt = 8 + 2 * uint64_t(EvenCount(enable));
  // Testing the end of the disable list covers the enable list in front of it, even when disable
  // is 0.
  if (c.size < 8 || !c.Holds(disableAt, disable, 2)) return miMalformed;
  CheckedSize bytes = miSizeOf<miLightStateForm>() +
                      miAligned(PEXTypedListSize(PEXListLightIndices, EvenCount(enable))) +
                      miAligned(PEXTypedListSize(PEXListLightIndices, EvenCount(disable)));
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miLightStateForm>();
  form->enable = LightList(c, 8, enable, carver);
  form->disable = LightList(c, disableAt, disable, carver);
  return 0;
}

int miParseOCParaSurfCharacteristics(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  int16_t type = c.I16(4);
  if (c.size < 8 || type < PSCNone || type > PSCLevelCurvesWorld) return miMalformed;
  // In a short command this reads as 0 levels; the 36-byte test below then refuses it.
  uint16_t levels = type > PSCIsoCurves ? c.U16(32) : 0;
  if (type == PSCIsoCurves && c.size < 16) return miMalformed;
  if (type > PSCIsoCurves && (c.size < 36 || !c.Holds(36, levels, 4))) return miMalformed;
  // These sums must match what is carved for the same type further down.
  CheckedSize bytes = miSizeOf<miPSCForm>();
  if (type == PSCIsoCurves) bytes = bytes + miSizeOf<miPSCIsoCurves>();
  if (type > PSCIsoCurves) bytes = bytes + miSizeOf<miPSCLevelCurves>() + miSizeOf<float>(levels);
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miPSCForm>();
  // For types 1 and 2 nothing more is filled in, and data stays null because the form area starts
  // zeroed.
  form->pscType = type;
  if (type == PSCIsoCurves) {
    auto *iso = carver.Take<miPSCIsoCurves>();
    *iso = {c.U16(8), c.U16(12), c.U16(14)};
    form->data = iso;
  } else if (type > PSCIsoCurves) {
    auto *level = carver.Take<miPSCLevelCurves>();
    // Origin at 8, 12 and 16, direction at 20, 24 and 28; the level count follows at 32 and the
    // levels at 36.
    for (int k = 0; k < 3; k++) level->origin[k] = c.F(8 + 4 * k), level->direction[k] = c.F(20 + 4 * k);
    level->numLevels = levels;
    // Null when there are no levels, since Copy returns null for 0 bytes.
    level->levels = reinterpret_cast<float *>(carver.Copy(command + 36, 4 * uint64_t(levels)));
    form->data = level;
  }
  return 0;
}

int miParseOCExecuteStructure(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  if (c.size != 8) return miMalformed;
  // The id is resolved before anything is allocated, so an unknown structure leaves *element
  // untouched. The form keeps the handle and not the id.
  auto *child = static_cast<ddStructureHandle *>(FindResourceByType(c.U32(4), PEX.structureType));
  if (!child) return miMalformed;
  miBlockCarver carver;
  if (int error = miStartElement(element, miSizeOf<miExecuteStructureForm>(), &carver)) return error;
  carver.Take<miExecuteStructureForm>()->structure = child;
  return 0;
}
