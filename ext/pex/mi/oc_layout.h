// What the output-command procedures share: bounded reading of a command,
// the byte sizes and type codes of vertices, facets and colours, the one
// block an element's form and lists are carved from, and the bounded
// writer that turns a form back into its command.
#pragma once
#include <cstdint>
#include <cstring>

#include "client_values.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_wire.h"

// A command as the store or a renderer hands it over: header and body,
// length x 4 bytes, all of which lie in the request.  Reads past the end
// give 0; parse procedures check with Holds before they rely on a field.
struct miCommand {
  const uint8_t *bytes;
  uint64_t size;

  static miCommand Of(const uint8_t *command) { return {command, uint64_t(PEXLoad16(command + 2)) * 4}; }
  bool Holds(uint64_t at, CheckedSize count, uint64_t itemSize) const {
    CheckedSize end = count * itemSize + at;
    return end.fits(size);
  }
  uint16_t U16(uint64_t at) const { return at + 2 <= size ? PEXLoad16(bytes + at) : 0; }
  int16_t I16(uint64_t at) const { return int16_t(U16(at)); }
  uint32_t U32(uint64_t at) const { return at + 4 <= size ? PEXLoad32(bytes + at) : 0; }
  float F(uint64_t at) const { return at + 4 <= size ? PEXLoadFloat(bytes + at) : 0.0f; }
  uint8_t U8(uint64_t at) const { return at < size ? bytes[at] : 0; }
};

// Colours, vertices and facets in their protocol (and element) layout.
bool miValidColourType(int16_t colourType);
uint32_t miColourBytes(int16_t colourType);  // 4, 12, 12, 12, 12, 4, 8; 0 outside 0-6
uint32_t miVertexBytes(int16_t colourType, uint16_t vertexMask);
uint32_t miFacetBytes(int16_t colourType, uint16_t facetMask);
CheckedSize miVertexDataBytes(int16_t colourType, CheckedSize n, uint16_t vertexMask);
CheckedSize miFacetDataBytes(int16_t colourType, CheckedSize n, uint16_t facetMask);
uint16_t miVertexTypeFor(int16_t colourType, uint16_t vertexMask);
uint32_t miFacetTypeFor(int16_t colourType, uint16_t facetMask);
// Bytes of one vertex or facet of a type code.
uint32_t miVertexTypeBytes(uint16_t vertexType);
uint32_t miFacetTypeBytes(uint32_t facetType);
// The protocol attribute mask a type code came from, and its colour type
// (-1 when it carries no colour).
uint16_t miVertexMaskOf(uint16_t vertexType);
uint16_t miFacetMaskOf(uint32_t facetType);
int16_t miVertexColourType(uint16_t vertexType);

// A mono-encoded text body: count encodings, each an 8-byte head and its
// characters of 1, 2 or 4 bytes padded to 4, inside bytes [at, end).
bool miValidEncodings(const miCommand &command, uint64_t at, uint32_t count);

// Sizes of what a form carves, each rounded to 8 bytes so that every
// record lands aligned.
constexpr uint64_t miBlockAlign = 8;
CheckedSize miAligned(CheckedSize bytes);
template <typename T>
CheckedSize miSizeOf(CheckedSize count = 1) {
  return miAligned(count * sizeof(T));
}

// Hands out the parts of a block in order; taking more than the block
// holds is a fault of the server (the size computed did not match).
class miBlockCarver {
 public:
  miBlockCarver(uint8_t *at = nullptr, uint64_t bytes = 0) : at_(at), left_(bytes) {}
  uint8_t *Bytes(uint64_t n);
  template <typename T>
  T *Take(uint64_t count = 1) {
    return reinterpret_cast<T *>(Bytes(count * sizeof(T)));
  }
  // Copies n bytes of the command and returns where they went (null for 0).
  uint8_t *Copy(const uint8_t *from, uint64_t n);

 private:
  uint8_t *at_;
  uint64_t left_;
};

// Gives *element a zeroed form area of formBytes: a new block when
// *element is null, else the given block if it is large enough.  0, or
// BadAlloc (no memory, too large, or the given block too small; nothing
// changed then).
int miStartElement(ddElement **element, CheckedSize formBytes, miBlockCarver *carver);

// A vertex list of n vertices taken from the command at `at`: the list
// record filled, its data copied to the carver.  Returns the bytes read.
uint64_t miParseVertexList(const miCommand &command, uint64_t at, uint32_t n, uint32_t vertexBytes, miVertexList *list,
                           miBlockCarver &carver);
// A facet list of n facets of the type's size, read the same way.
uint64_t miParseFacetList(const miCommand &command, uint64_t at, uint32_t n, uint32_t facetType, miFacetList *list,
                          miBlockCarver &carver);
// A set with one list record carved after it.
miVertexList *miOneListSet(miVertexListSet *set, uint16_t vertexType, miBlockCarver &carver);

// Writes a command of the element's type and size; writes past the size
// are dropped (the form came from a command of that size, so none occur).
class miWriter {
 public:
  miWriter(const ddElement *element, uint8_t *destination);
  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) { Put(&v, 2); }
  void U32(uint32_t v) { Put(&v, 4); }
  void F(float v) { Put(&v, 4); }
  void Floats(const float *v, uint32_t n) { Put(v, uint64_t(n) * 4); }
  void Put(const void *from, uint64_t n);
  void Skip(uint64_t n) { at_ += n < left() ? n : left(); }
  void PadTo4() { Skip(PEXPadded(uint64_t(at_ - start_)) - uint64_t(at_ - start_)); }

 private:
  uint64_t left() const { return uint64_t(end_ - at_); }
  uint8_t *start_, *at_, *end_;
};

// Writes the vertex data of each list, each list's count first when
// `counted`.
void miWriteLists(miWriter &out, const miVertexListSet &set, bool counted);
