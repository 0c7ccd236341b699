// The sizes and type codes of output-command data, the element block and
// its carver, the vertex and facet list readers, and the bounded writer
// the inquire procedures share.
#include "ext/pex/mi/oc_layout.h"

#include "allocator.h"
#include "diagnostics.h"
#include "ext/pex/dd/colour_specifier.h"
#include "x_protocol.h"

namespace {

// Protocol colour type -> the colour field of vertex and facet types.
constexpr uint16_t ColourFields[7] = {1, 4, 7, 5, 6, 2, 3};
// Colour field -> protocol colour type (field 0: no colour).
constexpr int16_t ColourTypesOfFields[8] = {-1, 0, 5, 6, 1, 3, 4, 2};
// Bytes of a colour of each colour field.
constexpr uint32_t FieldBytes[8] = {0, 4, 4, 8, 12, 12, 12, 12};
// Indexed by the low three bits of a vertex type: 4 (DD_3D_POINT) gives 12 bytes and 6
// (DD_HOMOGENOUS_POINT) gives 16.
constexpr uint32_t CoordinateBytes[8] = {0, 0, 8, 4, 12, 6, 16, 0};
// The width is a shift count, so 0, 1 and 2 stand for characters of 1, 2 and 4 bytes.
constexpr uint8_t MaxEncodingWidth = 2;

}  // namespace

// The type builders below index ColourFields without a check, so a colour type from a command has
// to pass this test before it reaches them.
bool miValidColourType(int16_t colourType) { return colourType >= 0 && colourType <= PEXColourRgb16; }

uint32_t miColourBytes(int16_t colourType) { return PEXColourValueSize(colourType); }

// The 12 is for three float coordinates. A mask of normal and edge gives 12 + 12 + 4 = 28 bytes.
uint32_t miVertexBytes(int16_t colourType, uint16_t vertexMask) {
  return 12 + (vertexMask & miAttrColour ? miColourBytes(colourType) : 0) + (vertexMask & miAttrNormal ? 12 : 0) +
         (vertexMask & miAttrEdge ? 4 : 0);
}

uint32_t miFacetBytes(int16_t colourType, uint16_t facetMask) {
  return (facetMask & miAttrColour ? miColourBytes(colourType) : 0) + (facetMask & miAttrNormal ? 12 : 0);
}

// The count stays a CheckedSize through the product, so the caller can still test the result with
// fits before using it.
CheckedSize miVertexDataBytes(int16_t colourType, CheckedSize n, uint16_t vertexMask) {
  return n * miVertexBytes(colourType, vertexMask);
}

CheckedSize miFacetDataBytes(int16_t colourType, CheckedSize n, uint16_t facetMask) {
  return n * miFacetBytes(colourType, facetMask);
}

// Colour type 0 has field 1, which shifted by 5 is 32; with DD_3D_POINT that makes 36,
// DD_INDEX_POINT. A normal raises it to 44. Without the colour bit the colour type is not looked
// at.
uint16_t miVertexTypeFor(int16_t colourType, uint16_t vertexMask) {
  uint16_t type = DD_3D_POINT;
  if (vertexMask & miAttrColour) type |= uint16_t(ColourFields[colourType] << DD_VERT_COLOUR_SHIFT);
  if (vertexMask & miAttrNormal) type |= DD_VERT_NORMAL;
  if (vertexMask & miAttrEdge) type |= DD_VERT_EDGE;
  return type;
}

uint32_t miFacetTypeFor(int16_t colourType, uint16_t facetMask) {
  uint32_t type = facetMask & miAttrColour ? ColourFields[colourType] : 0;
  return facetMask & miAttrNormal ? type + DD_FACET_NORM : type;
}

// The shift binds tighter than the mask, so the colour field is taken from bits 5-7.
// DD_RGBFLOAT_POINT (132) has coordinate code 4 and colour field 4, giving 12 + 12 = 24 bytes.
uint32_t miVertexTypeBytes(uint16_t vertexType) {
  return CoordinateBytes[vertexType & DD_VERT_COORDINATES] + FieldBytes[vertexType >> DD_VERT_COLOUR_SHIFT & 7] +
         (vertexType & DD_VERT_NORMAL ? 12 : 0) + (vertexType & DD_VERT_EDGE ? 4 : 0);
}

uint32_t miFacetTypeBytes(uint32_t facetType) {
  // A facet type is a colour code up to 7 plus 8 for a normal, so 15 is the highest; larger values
  // count as having no data.
  if (facetType > 15) return 0;
  return FieldBytes[facetType & 7] + (facetType & DD_FACET_NORM ? 12 : 0);
}

// Recovers the mask given to miVertexTypeFor, though not the colour type, which miVertexColourType
// finds.
uint16_t miVertexMaskOf(uint16_t vertexType) {
  return uint16_t((vertexType >> DD_VERT_COLOUR_SHIFT & 7 ? miAttrColour : 0) |
                  (vertexType & DD_VERT_NORMAL ? miAttrNormal : 0) | (vertexType & DD_VERT_EDGE ? miAttrEdge : 0));
}

uint16_t miFacetMaskOf(uint32_t facetType) {
  return uint16_t((facetType & 7 ? miAttrColour : 0) | (facetType & DD_FACET_NORM ? miAttrNormal : 0));
}

// Gives -1 for a vertex without colour, which must not be used as an index into ColourFields.
int16_t miVertexColourType(uint16_t vertexType) { return ColourTypesOfFields[vertexType >> DD_VERT_COLOUR_SHIFT & 7]; }

bool miValidEncodings(const miCommand &command, uint64_t at, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    // The 8 fixed bytes must be present before the width and character count are read from them.
    if (!command.Holds(at, 1, 8)) return false;
    uint8_t width = command.U8(at + 2);
    uint16_t characters = command.U16(at + 6);
    if (width > MaxEncodingWidth) return false;
    // The width was bounded just above, so the shift stays small. Three characters of width 1 take
    // 6 bytes, padded to 8, and the next encoding starts 16 bytes on.
    uint64_t bytes = PEXPadded(uint64_t(characters) << width);
    if (!command.Holds(at + 8, 1, bytes)) return false;
    at += 8 + bytes;
  }
  return true;
}

// A form's size must count each part as miBlockCarver::Bytes will take it, so this rounding and
// the one there have to agree.
CheckedSize miAligned(CheckedSize bytes) { return PaddedBits(bytes, miBlockAlign); }

uint8_t *miBlockCarver::Bytes(uint64_t n) {
  // Rounding up with a mask needs miBlockAlign to be a power of two. Each part therefore starts
  // aligned if the area does.
  uint64_t taken = (n + miBlockAlign - 1) & ~(miBlockAlign - 1);
  if (taken > left_) FatalServerError("PEX element block too small by %llu bytes", (unsigned long long)(taken - left_));
  uint8_t *part = at_;
  at_ += taken;
  left_ -= taken;
  return part;
}

uint8_t *miBlockCarver::Copy(const uint8_t *from, uint64_t n) {
  // Empty data takes no room and yields null, which is why lists without content have null
  // pointers.
  if (n == 0) return nullptr;
  uint8_t *to = Bytes(n);
  std::memcpy(to, from, n);
  return to;
}

int miStartElement(ddElement **element, CheckedSize formBytes, miBlockCarver *carver) {
  CheckedSize blockBytes = formBytes + sizeof(ddElement);
  if (!blockBytes.fits(UINT32_MAX)) return ErrorBadAlloc;
  ddElement *block = *element;
  if (block) {
    // A rebuild is refused before anything is written, so the old element stays intact. Past this
    // test its form is wiped, so a parser must have finished checking the command before it calls
    // here.
    if (blockBytes.value() > block->blockBytes) return ErrorBadAlloc;
  } else {
    block = static_cast<ddElement *>(ServerAlloc(long(blockBytes.value())));
    if (!block) return ErrorBadAlloc;
    *block = {};
    block->blockBytes = uint32_t(blockBytes.value());
    *element = block;
  }
  // Uses the block's full size, not the new form's. A 200-byte block rebuilt with a smaller form
  // keeps blockBytes at 200, and no remains of the old form survive behind the new one.
  uint64_t formArea = block->blockBytes - sizeof(ddElement);
  std::memset(ddElementForm(block), 0, formArea);
  *carver = miBlockCarver(ddElementForm(block), formArea);
  return ErrorSuccess;
}

// The range is not checked here: the caller must know that n vertices lie within the command. The
// returned byte count lets it step to the next part.
uint64_t miParseVertexList(const miCommand &command, uint64_t at, uint32_t n, uint32_t vertexBytes, miVertexList *list,
                           miBlockCarver &carver) {
  uint64_t bytes = uint64_t(n) * vertexBytes;
  list->numPoints = n;
  list->bytesAllocated = uint32_t(bytes);
  list->points = carver.Copy(command.bytes + at, bytes);
  return bytes;
}

uint64_t miParseFacetList(const miCommand &command, uint64_t at, uint32_t n, uint32_t facetType, miFacetList *list,
                          miBlockCarver &carver) {
  uint64_t bytes = uint64_t(n) * miFacetTypeBytes(facetType);
  list->facetType = facetType;
  // A facet type without data leaves no facets, whatever count the command gave: 5 facets of
  // DD_FACET_NONE are stored as 0.
  list->numFacets = bytes ? n : 0;
  list->bytesAllocated = uint32_t(bytes);
  list->facets = carver.Copy(command.bytes + at, bytes);
  return bytes;
}

// The list comes back without points; the caller fills it, for instance through miParseVertexList.
miVertexList *miOneListSet(miVertexListSet *set, uint16_t vertexType, miBlockCarver &carver) {
  set->vertexType = vertexType;
  set->numLists = set->maxLists = 1;
  set->lists = carver.Take<miVertexList>();
  return set->lists;
}

miWriter::miWriter(const ddElement *element, uint8_t *destination)
    : start_(destination), at_(destination), end_(destination + uint64_t(element->elementSize) * 4) {
  // The header goes through the same bounded path as the body, so at_ and end_ must be set first.
  U16(element->elementType);
  U16(element->elementSize);
}

void miWriter::Put(const void *from, uint64_t n) {
  // Output is cut at the element's size: with 6 bytes left, a request for 10 writes 6. at_ moves
  // by the shortened amount and so cannot pass end_.
  if (n > left()) n = left();
  if (n) std::memcpy(at_, from, n);
  at_ += n;
}
