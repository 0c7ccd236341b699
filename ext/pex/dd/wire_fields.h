// The fields of lookup-table entries and attribute lists as requests carry
// them (server byte order, IEEE floats, once the front door has converted
// them) and as replies send them: a reader that never goes past the end of
// its request, and a writer that appends to the reply buffer.  16-bit
// values in a 4-byte slot travel as 32-bit words.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"

struct PEXReplyBuffer;
struct ddRendererViewport;

class ddWireReader {
 public:
  ddWireReader(const uint8_t *at, uint64_t size) : at_(at), left_(size) {}

  uint8_t Card8();
  uint16_t Card16();
  int16_t Int16() { return int16_t(Card16()); }
  uint32_t Card32();
  // A 16-bit value sent as a word: its low 16 bits.
  uint16_t Card16Word() { return uint16_t(Card32()); }
  int16_t Int16Word() { return int16_t(Card32()); }
  float Float();
  void Floats(float *values, int n);
  // A colour specifier; a type outside 0-6 keeps its type and takes no
  // value bytes.
  void Colour(ddColourSpecifier *colour);
  void Reflection(ddReflectionAttr *attributes);
  void Skip(uint64_t n);
  // Whether count items of size bytes lie ahead; false stops the reader.
  bool Holds(uint64_t count, uint64_t size);

  // False once a field went past the end; every later field reads 0.
  bool ok() const { return ok_; }
  const uint8_t *here() const { return at_; }
  uint64_t left() const { return left_; }

 private:
  const uint8_t *Take(uint64_t n);

  const uint8_t *at_;
  uint64_t left_;
  bool ok_ = true;
};

class ddWireWriter {
 public:
  explicit ddWireWriter(PEXReplyBuffer *reply) : reply_(reply) {}

  void Card8(uint8_t v);
  void Card16(uint16_t v);
  void Card32(uint32_t v);
  // 16-bit values in a word: zero- or sign-extended.
  void Card16Word(uint16_t v) { Card32(v); }
  void Int16Word(int16_t v) { Card32(uint32_t(int32_t(v))); }
  void Float(float v);
  void Floats(const float *values, int n);
  // Type, 2 unused bytes, the value of the type's size.
  void Colour(const ddColourSpecifier &colour);
  void Reflection(const ddReflectionAttr &attributes);
  void Pad(uint64_t n);
  // n zeroed bytes to fill in, or null (and ok() false) when the reply
  // cannot grow.
  uint8_t *Take(uint64_t n);

  // False once the reply could not grow (BadAlloc).
  bool ok() const { return ok_; }

 private:
  PEXReplyBuffer *reply_;
  bool ok_ = true;
};

// A viewport as renderer attributes, workstation replies and pick echo
// volumes carry it: x, y (16-bit), z (float) of each corner, the
// use-drawable flag and 3 unused bytes.
void ddReadViewport(ddWireReader &data, ddRendererViewport *v);
void ddWriteViewport(ddWireWriter &out, const ddRendererViewport &v);
