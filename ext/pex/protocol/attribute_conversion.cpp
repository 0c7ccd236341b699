// The walks over colour specifiers, reflection attributes, pipeline-context
// value lists and lookup-table entries, shared by the request and reply
// converters: fields by width and kind, counts and types read in server
// form, cell counts sized in 64 bits.
#include "ext/pex/protocol/attribute_conversion.h"

#include "client_values.h"
#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/pipeline_attributes.h"
#include "ext/pex/protocol/pex_wire.h"

namespace {

uint16_t Steer16(PEXConvertCursor &cursor, PEXDirection direction) {
  return direction == PEXDirection::Request ? cursor.In16() : cursor.Out16();
}

uint32_t Steer32(PEXConvertCursor &cursor, PEXDirection direction) {
  return direction == PEXDirection::Request ? cursor.In32() : cursor.Out32();
}

// A colour type outside 0-6 has no value to step over: the rest of the
// list could only be misread, so the walk stops with the ColorType error.
void RefuseUnknownColourType(PEXConvertCursor &cursor, int16_t type) {
  if (!PEXColourValueSize(type)) cursor.Refuse(PEXErrorCode(PEXColorTypeError));
}

void Repeat(PEXConvertCursor &cursor, const char *layout, uint64_t n) {
  for (uint64_t i = 0; i < n && cursor.ok(); i++) cursor.Fields(layout);
}

// size must be the byte length of one item in layout, as 24 is for six floats and 8 for two words.
// Holds tests the whole list before the first item is touched, so an oversized count stops the
// walk with nothing of the list converted.
void Counted(PEXConvertCursor &cursor, PEXDirection direction, const char *layout, uint64_t size) {
  uint32_t count = Steer32(cursor, direction);
  if (cursor.Holds(count, size)) Repeat(cursor, layout, count);
}

void LightIndices(PEXConvertCursor &cursor, PEXDirection direction) {
  uint32_t count = Steer32(cursor, direction);
  if (!cursor.Holds(count, 2)) return;
  Repeat(cursor, "s", count);
  // The indices are 16-bit and the list is padded: 3 of them take 6 bytes and 2 more are stepped
  // over. The count is widened first so that doubling it cannot wrap in 32 bits.
  cursor.Skip(PEXPadded(2 * uint64_t(count)) - 2 * uint64_t(count));
}

void SurfaceCharacteristics(PEXConvertCursor &cursor, PEXDirection direction) {
  int16_t type = int16_t(Steer16(cursor, direction));
  cursor.Fields("s");  // the data length
  // The rest depends on the type, which is why the type is steered while the data length is merely
  // converted. The isocurve type takes 8 bytes, two of them unused; the two level-curve types take
  // six floats, a 16-bit level count, 2 unused bytes and one float per level.
  if (type == PEXPSCIsoCurves) cursor.Fields("sxxss");
  if (type != PEXPSCMcLevelCurves && type != PEXPSCWcLevelCurves) return;
  cursor.Fields("ffffff");
  uint16_t levels = Steer16(cursor, direction);
  cursor.Skip(2);
  if (cursor.Holds(levels, 4)) Repeat(cursor, "f", levels);
}

void PipelineItem(PEXConvertCursor &cursor, ddItemForm form, PEXDirection direction) {
  using F = ddItemForm;
  switch (form) {
    // Narrow values occupy a whole 32-bit word in the list, so they are converted as one; swapping
    // them at their own width would leave the value in the wrong half or byte of the word.
    case F::Card16: case F::Int16: case F::Card8: case F::Card32: case F::NameSet: cursor.Fields("l"); break;
    case F::Float: cursor.Fields("f"); break;
    case F::Floats2: cursor.Fields("ff"); break;
    case F::Floats3: cursor.Fields("fff"); break;
    case F::Matrix: Repeat(cursor, "ffff", 4); break;
    case F::Alignment: cursor.Fields("ss"); break;
    case F::Colour: PEXConvertColourSpecifier(cursor, direction); break;
    case F::Reflection: PEXConvertReflectionAttr(cursor, direction); break;
    case F::CurveApprox: cursor.Fields("lf"); break;
    case F::SurfaceApprox: cursor.Fields("lff"); break;
    case F::Asf: cursor.Fields("ll"); break;
    case F::HalfSpaces: Counted(cursor, direction, "ffffff", 24); break;
    case F::LightIndices: LightIndices(cursor, direction); break;
    case F::Psc: SurfaceCharacteristics(cursor, direction); break;
  }
}

constexpr int RendererAttributeBits = 30;
// The bits whose attribute is not a single 32-bit word; bits 0-29 without a name here are
// converted as one word by the default case of RendererItem.
enum RendererBit : int { CurrentPath = 1, NpcSubvolume = 20, Viewport = 21, ClipList = 22, PickStartPath = 25,
                          BackgroundColour = 26 };

void RendererItem(PEXConvertCursor &cursor, int bit, PEXDirection direction) {
  switch (bit) {
    case CurrentPath:
    case PickStartPath: Counted(cursor, direction, "ll", 8); break;
    case NpcSubvolume: PEXConvertNpcSubvolume(cursor); break;
    case Viewport: PEXConvertViewport(cursor); break;
    case ClipList: {
      uint32_t count = Steer32(cursor, direction);
      PEXConvertDeviceRects(cursor, count);
      break;
    }
    case BackgroundColour: PEXConvertColourSpecifier(cursor, direction); break;
    default: cursor.Fields("l"); break;
  }
}

void PatternEntry(PEXConvertCursor &cursor, PEXDirection direction) {
  int16_t type = int16_t(Steer16(cursor, direction));
  RefuseUnknownColourType(cursor, type);
  uint16_t numx = Steer16(cursor, direction), numy = Steer16(cursor, direction);
  cursor.Skip(2);
  // Two uint16_t factors would be multiplied as int, and 65535 * 65535 = 4294836225 exceeds a
  // 32-bit int, hence the widening. For a refused colour type the walk has already stopped, so
  // Holds below returns false.
  uint64_t cells = uint64_t(numx) * numy;
  if (!cursor.Holds(cells, PEXColourValueSize(type))) return;
  if (PEXColourValueSize(type))
    for (uint64_t i = 0; i < cells && cursor.ok(); i++) PEXConvertColourValue(cursor, type);
}

// Cases that return have converted their whole entry; cases that break continue with the colour
// specifier after the switch. A new table type must pick the right one of the two, or the next
// entry starts at the wrong byte.
void LutEntry(PEXConvertCursor &cursor, uint16_t tableType, PEXDirection direction) {
  switch (tableType) {
    case PEXLineBundleLUT: cursor.Fields("sssxxff"); break;
    case PEXMarkerBundleLUT: cursor.Fields("sxxf"); break;
    case PEXTextBundleLUT: cursor.Fields("ssff"); break;
    case PEXInteriorBundleLUT: cursor.Fields("sssssssssxxff"); break;
    case PEXEdgeBundleLUT: cursor.Fields("xxsf"); break;
    case PEXPatternLUT: PatternEntry(cursor, direction); return;
    case PEXTextFontLUT: Counted(cursor, direction, "l", 4); return;
    // A colour entry is nothing but the specifier.
    case PEXColourLUT: break;
    case PEXViewLUT: PEXConvertViewEntry(cursor); return;
    case PEXLightLUT: cursor.Fields("sxxffffffffff"); break;
    case PEXDepthCueLUT: cursor.Fields("xxxxffff"); break;
    case PEXColourApproxLUT: PEXConvertColourApproxEntry(cursor); return;
    default: return;
  }
  // Every other entry ends with a colour specifier; the interior bundle's
  // goes on with reflection attributes and the back face's pair.
  PEXConvertColourSpecifier(cursor, direction);
  if (tableType != PEXInteriorBundleLUT) return;
  PEXConvertReflectionAttr(cursor, direction);
  PEXConvertColourSpecifier(cursor, direction);
  PEXConvertReflectionAttr(cursor, direction);
}

}  // namespace

void PEXConvertColourValue(PEXConvertCursor &cursor, int16_t colourType) {
  switch (colourType) {
    case PEXColourIndexed: cursor.Fields("sxx"); break;
    case PEXColourRgb8: cursor.Skip(4); break;
    case PEXColourRgb16: cursor.Fields("sssxx"); break;
    default:
      // The known types left over are three floats. For an unknown type nothing is converted and
      // the cursor stays put, so a caller that needs an error must refuse the type first, as
      // PEXConvertColourSpecifier does.
      if (PEXColourValueSize(colourType)) cursor.Fields("fff");
      break;
  }
}

void PEXConvertColourSpecifier(PEXConvertCursor &cursor, PEXDirection direction) {
  int16_t type = int16_t(Steer16(cursor, direction));
  RefuseUnknownColourType(cursor, type);
  cursor.Skip(2);
  PEXConvertColourValue(cursor, type);
}

void PEXConvertReflectionAttr(PEXConvertCursor &cursor, PEXDirection direction) {
  cursor.Fields("fffff");
  PEXConvertColourSpecifier(cursor, direction);
}

void PEXConvertPCAttributes(PEXConvertCursor &cursor, const uint32_t mask[2], PEXDirection direction) {
  ddItemMask items = {{mask[0], mask[1]}};
  // Values lie in the list in ascending item order without offsets, so an item's position follows
  // from the sizes of those before it; a wrong form for one item misplaces the rest.
  for (int item = 0; item < PEXPipelineItemCount && cursor.ok(); item++)
    if (items.has(item)) PipelineItem(cursor, ddPipelineItems[item].form, direction);
}

void PEXConvertRendererAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction) {
  for (int bit = 0; bit < RendererAttributeBits && cursor.ok(); bit++)
    if (mask >> bit & 1) RendererItem(cursor, bit, direction);
}

void PEXConvertLutEntries(PEXConvertCursor &cursor, uint16_t tableType, uint32_t count, PEXDirection direction) {
  if (!ddIsLutType(tableType)) return;
  for (uint32_t i = 0; i < count && cursor.ok(); i++) LutEntry(cursor, tableType, direction);
}

void PEXConvertViewEntry(PEXConvertCursor &cursor) {
  // An entry is 156 bytes: 4 for the 16-bit field and its padding, 24 for six floats and 128 for
  // the eight rows of four floats.
  cursor.Fields("sxxffffff");
  Repeat(cursor, "ffff", 8);  // orientation and mapping
}

void PEXConvertColourApproxEntry(PEXConvertCursor &cursor) { cursor.Fields("sssssxxlllfffl"); }

void PEXConvertViewport(PEXConvertCursor &cursor) { cursor.Fields("ssfssfxxxx"); }

void PEXConvertNpcSubvolume(PEXConvertCursor &cursor) { cursor.Fields("ffffff"); }

void PEXConvertDeviceRects(PEXConvertCursor &cursor, uint32_t count) {
  if (cursor.Holds(count, 8)) Repeat(cursor, "ssss", count);
}
