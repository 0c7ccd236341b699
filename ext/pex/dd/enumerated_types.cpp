// The enumerated types this implementation supports, the vocabulary of the
// whole extension, and GetEnumeratedTypeInfo, which reports them as
// indices, mnemonics or both.
#include <cstring>

#include "ext/pex/dd/extension_info.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Each row pairs the index a client uses on the wire with its mnemonic. The index is stored rather
// than taken from the row's position, so a table may have gaps, as InteriorStyles does with 1, 2,
// 5. Rows are reported in table order.
constexpr PEXEnumValue MarkerTypes[] = {{1, "Dot"}, {2, "Cross"}, {3, "Asterisk"}, {4, "Circle"}, {5, "X"}};
constexpr PEXEnumValue ATextStyles[] = {{1, "NotConnected"}, {2, "Connected"}};
constexpr PEXEnumValue InteriorStyles[] = {{1, "Hollow"}, {2, "Solid"}, {5, "Empty"}};
constexpr PEXEnumValue LineTypes[] = {{1, "Solid"}, {2, "Dashed"}, {3, "Dotted"}, {4, "DashDot"}};
constexpr PEXEnumValue PickDeviceTypes[] = {{1, "DC_HitBox"}, {2, "NPC_HitVolume"}};
constexpr PEXEnumValue NoneOnly[] = {{1, "None"}};
// Indices 1 and 2 share one mnemonic, so a reply with mnemonics alone shows it twice and only the
// index tells the two apart. Index 5 is absent.
constexpr PEXEnumValue CurveApproxMethods[] = {{1, "ConstantBetweenKnots"}, {2, "ConstantBetweenKnots"},
                                               {3, "WCS_ChordalSize"},      {4, "NPC_ChordalSize"},
                                               {6, "WCS_ChordalDev"},       {7, "NPC_ChordalDev"}};
constexpr PEXEnumValue ReflectionModels[] = {{1, "NoShading"}, {2, "Ambient"}, {3, "Diffuse"}, {4, "Specular"}};
constexpr PEXEnumValue SurfaceApproxMethods[] = {{1, "ConstantBetweenKnots"}, {2, "ConstantBetweenKnots"},
                                                 {3, "WCS_ChordalSize"},      {4, "NPC_ChordalSize"},
                                                 {6, "WCS_PlanarDev"},        {7, "NPC_PlanarDev"}};
constexpr PEXEnumValue ModelClipOperators[] = {{1, "Replace"}, {2, "Intersection"}};
constexpr PEXEnumValue LightTypes[] = {{1, "Ambient"}, {2, "WCS_Vector"}, {3, "WCS_Point"}, {4, "WCS_Spot"}};
// Indices here start at 0, so an index of 0 is a real value and cannot serve as a mark for "none".
constexpr PEXEnumValue ColorTypes[] = {{0, "Indexed"}, {1, "RGBFloat"}};
constexpr PEXEnumValue FloatFormats[] = {{1, "IEEE_754_32"}, {2, "DEC_F_Floating"}};
constexpr PEXEnumValue HlhsrModes[] = {{1, "Off"}};
constexpr PEXEnumValue PromptEchoTypes[] = {{1, "EchoPrimitive"}};
constexpr PEXEnumValue DisplayUpdateMethods[] = {{1, "VisualizeEach"}, {2, "VisualizeEasy"}, {3, "VisualizeNone"},
                                                 {4, "SimulateSome"},  {5, "VisualizeWhenever"}};
constexpr PEXEnumValue ColorApproxTypes[] = {{1, "ColorSpace"}, {2, "ColorRange"}};
constexpr PEXEnumValue RgbOnly[] = {{1, "RGB"}};
constexpr PEXEnumValue TrimCurveApproxMethods[] = {{1, "ConstantBetweenKnots"}, {2, "ConstantBetweenKnots"}};
constexpr PEXEnumValue ParaSurfCharacteristics[] = {{1, "None"}, {2, "None"}, {3, "IsoparametricCurves"}};
constexpr PEXEnumValue Escapes[] = {{1, "SetEchoColor"}};
constexpr PEXEnumValue PickOneMethods[] = {{1, "Last"}};
constexpr PEXEnumValue PickAllMethods[] = {{1, "All"}};

// Taking the array by reference lets N be deduced, so the count follows the table when rows are
// added or removed.
template <size_t N>
constexpr PEXEnumType Of(const PEXEnumValue (&values)[N]) {
  return {values, N};
}
// A type with no values still gets a list in the reply, holding just a count of 0. That differs
// from a type number outside 1-30, which gets no list.
constexpr PEXEnumType Unsupported = {nullptr, 0};

// By type number; entry 0 unused.
constexpr PEXEnumType EnumeratedTypes[PEXEnumTypeCount + 1] = {
    Unsupported,
    /*  1 MarkerType */ Of(MarkerTypes),
    /*  2 ATextStyle */ Of(ATextStyles),
    /*  3 InteriorStyle */ Of(InteriorStyles),
    /*  4 HatchStyle */ Unsupported,
    /*  5 LineType */ Of(LineTypes),
    /*  6 SurfaceEdgeType */ Of(LineTypes),
    /*  7 PickDeviceType */ Of(PickDeviceTypes),
    /*  8 PolylineInterpMethod */ Of(NoneOnly),
    /*  9 CurveApproxMethod */ Of(CurveApproxMethods),
    /* 10 ReflectionModel */ Of(ReflectionModels),
    /* 11 SurfaceInterpMethod */ Of(NoneOnly),
    /* 12 SurfaceApproxMethod */ Of(SurfaceApproxMethods),
    /* 13 ModelClipOperator */ Of(ModelClipOperators),
    /* 14 LightType */ Of(LightTypes),
    /* 15 ColorType */ Of(ColorTypes),
    /* 16 FloatFormat */ Of(FloatFormats),
    /* 17 HlhsrMode */ Of(HlhsrModes),
    /* 18 PromptEchoType */ Of(PromptEchoTypes),
    /* 19 DisplayUpdateMethod */ Of(DisplayUpdateMethods),
    /* 20 ColorApproxType */ Of(ColorApproxTypes),
    /* 21 ColorApproxModel */ Of(RgbOnly),
    /* 22 GDP */ Unsupported,
    /* 23 GDP3 */ Unsupported,
    /* 24 GSE */ Unsupported,
    /* 25 TrimCurveApproxMethod */ Of(TrimCurveApproxMethods),
    /* 26 RenderingColorModel */ Of(RgbOnly),
    /* 27 ParaSurfCharacteristics */ Of(ParaSurfCharacteristics),
    /* 28 Escape */ Of(Escapes),
    /* 29 PickOneMethod */ Of(PickOneMethods),
    /* 30 PickAllMethod */ Of(PickAllMethods),
};

// The mask is compared as a whole, not bit by bit. With a value other than these three, ListSize
// and WriteList both reduce a list to its count.
enum ItemMask : uint32_t { ItemIndices = 1, ItemMnemonics = 2, ItemBoth = 3 };

// The terminating null is neither counted nor sent; the 16-bit length written before the
// characters marks their end.
uint64_t MnemonicSize(const char *mnemonic) { return std::strlen(mnemonic); }

// Bytes of one type's list in the reply, by item mask.
uint64_t ListSize(const PEXEnumType &type, uint32_t itemMask) {
  // The 32-bit count that opens each list, present for every mask.
  uint64_t size = 4;
  // Indices are packed two bytes apart and padded once at the end: the three InteriorStyles take 4
  // + 6 padded to 8, so 12 bytes.
  if (itemMask == ItemIndices) return size + PEXPadded(2 * uint64_t(type.count));
  // Entries with a mnemonic are padded one by one. "Dot" takes 2 + 3 = 5, padded to 8, as a
  // mnemonic alone, and 4 + 3 = 7, also padded to 8, with its index.
  for (uint32_t i = 0; i < type.count && (itemMask == ItemMnemonics || itemMask == ItemBoth); i++)
    size += PEXPadded((itemMask == ItemBoth ? 4 : 2) + MnemonicSize(type.values[i].mnemonic));
  return size;
}

// Must fill exactly the bytes ListSize counts for the same type and mask, because the caller
// reserves and advances by that size. A change to either layout has to be made in both.
void WriteList(const PEXEnumType &type, uint32_t itemMask, uint8_t *at) {
  PEXStore32(at, type.count);
  at += 4;
  for (uint32_t i = 0; i < type.count; i++) {
    const PEXEnumValue &value = type.values[i];
    uint16_t length = uint16_t(MnemonicSize(value.mnemonic));
    if (itemMask == ItemIndices) {
      // In this form the write position stays at the start of the list and i gives the offset; the
      // other two forms move the position past each padded entry instead.
      PEXStore16(at + 2 * i, value.index);
    } else if (itemMask == ItemMnemonics) {
      PEXStore16(at, length);
      std::memcpy(at + 2, value.mnemonic, length);
      at += PEXPadded(2 + length);
    } else if (itemMask == ItemBoth) {
      // With both items asked for, the index comes first, then the length, then the characters
      // from byte 4.
      PEXStore16(at, value.index);
      PEXStore16(at + 2, length);
      std::memcpy(at + 4, value.mnemonic, length);
      at += PEXPadded(4 + length);
    }
  }
}

}  // namespace

// Entry 0 exists in the table only to let type numbers index it directly, so 0 is refused here
// along with numbers above 30.
const PEXEnumType *PEXEnumeratedType(uint16_t type) {
  return type >= 1 && type <= PEXEnumTypeCount ? &EnumeratedTypes[type] : nullptr;
}

// Works in two passes over the same type numbers: the first adds up the sizes, the second writes
// the lists into one block reserved between them.
int ddGetEnumeratedTypeInfo(DrawableHeader *, uint32_t itemMask, uint32_t count, const uint8_t *types,
                            uint32_t *numLists, PEXReplyBuffer *reply) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < count; i++)
    if (const PEXEnumType *type = PEXEnumeratedType(PEXLoad16(types + 2 * i))) size += ListSize(*type, itemMask);
  // Reserving everything at once keeps this pointer good for the whole second pass, since nothing
  // more is appended while it is in use.
  uint8_t *at = PEXReplyAppend(reply, size);
  if (!at) return ErrorBadAlloc;
  *numLists = 0;
  for (uint32_t i = 0; i < count; i++) {
    const PEXEnumType *type = PEXEnumeratedType(PEXLoad16(types + 2 * i));
    // Unknown types are left out here just as the sizing pass left them out; the two tests must
    // agree or the lists would not match the reserved block. A type asked for twice gets two
    // lists.
    if (!type) continue;
    WriteList(*type, itemMask, at);
    // WriteList moves only its own copy of the pointer, so the step to the next list is taken
    // here.
    at += ListSize(*type, itemMask);
    ++*numLists;
  }
  return ErrorSuccess;
}
