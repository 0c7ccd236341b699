// Bounded reading of entry and attribute fields from a request and their
// writing into the reply buffer.
#include "ext/pex/dd/wire_fields.h"

#include "client_values.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

// Moves fields between wire bytes and structures, each direction advancing through its own Take,
// which holds the end-of-data or growth check. Once a Take fails, the failure sticks: later reads
// give 0 and later writes append nothing, so callers can run through a whole record and test ok()
// at the end. They do have to test it, because a 0 from a failed read looks like a real one.
const uint8_t *ddWireReader::Take(uint64_t n) {
  if (!ok_ || n > left_) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t *field = at_;
  at_ += n;
  left_ -= n;
  return field;
}

uint8_t ddWireReader::Card8() {
  const uint8_t *field = Take(1);
  return field ? *field : 0;
}

uint16_t ddWireReader::Card16() {
  const uint8_t *field = Take(2);
  return field ? PEXLoad16(field) : 0;
}

uint32_t ddWireReader::Card32() {
  const uint8_t *field = Take(4);
  return field ? PEXLoad32(field) : 0;
}

float ddWireReader::Float() {
  const uint8_t *field = Take(4);
  return field ? PEXLoadFloat(field) : 0.0f;
}

// After a failure the rest of the array is filled with 0, so no element is left unset.
void ddWireReader::Floats(float *values, int n) {
  for (int i = 0; i < n; i++) values[i] = Float();
}

void ddWireReader::Colour(ddColourSpecifier *colour) {
  // The parser is given the bytes left and reports how many it used; 0 means failure, which stops
  // the reader and clears the colour.
  uint32_t taken = ok_ ? PEXReadColourSpecifier(at_, left_, PEXIeee754_32, colour) : 0;
  if (!taken) {
    ok_ = false;
    *colour = {};
    return;
  }
  Take(taken);
}

void ddWireReader::Reflection(ddReflectionAttr *attributes) {
  attributes->ambient = Float();
  attributes->diffuse = Float();
  attributes->specular = Float();
  attributes->specularConc = Float();
  attributes->transmission = Float();
  Colour(&attributes->specularColour);
}

void ddWireReader::Skip(uint64_t n) { Take(n); }

// Lets a caller test a count before looping over it, and takes no bytes. A plain 64-bit product
// could wrap: 2^61 items of 8 bytes would come to 0 and seem to fit.
bool ddWireReader::Holds(uint64_t count, uint64_t size) {
  CheckedSize bytes = CheckedSize(count) * size;
  if (ok_ && !bytes.fits(left_)) ok_ = false;
  return ok_;
}

uint8_t *ddWireWriter::Take(uint64_t n) {
  uint8_t *at = ok_ ? PEXReplyAppend(reply_, n) : nullptr;
  if (!at) ok_ = false;
  return at;
}

void ddWireWriter::Card8(uint8_t v) {
  if (uint8_t *at = Take(1)) *at = v;
}

void ddWireWriter::Card16(uint16_t v) {
  if (uint8_t *at = Take(2)) PEXStore16(at, v);
}

void ddWireWriter::Card32(uint32_t v) {
  if (uint8_t *at = Take(4)) PEXStore32(at, v);
}

void ddWireWriter::Float(float v) {
  if (uint8_t *at = Take(4)) PEXStoreFloat(at, v);
}

void ddWireWriter::Floats(const float *values, int n) {
  for (int i = 0; i < n; i++) Float(values[i]);
}

void ddWireWriter::Colour(const ddColourSpecifier &colour) {
  Card16(uint16_t(colour.colourType));
  Pad(2);
  switch (colour.colourType) {
    case PEXColourIndexed:
      Card16(colour.value.index);
      Pad(2);
      break;
    case PEXColourRgb8:
      for (uint8_t c : colour.value.rgb8) Card8(c);
      Pad(1);
      break;
    case PEXColourRgb16:
      for (uint16_t c : colour.value.rgb16) Card16(c);
      Pad(2);
      break;
    default:
      // A type without a value size gets only its 4-byte head.
      if (PEXColourValueSize(colour.colourType)) Floats(colour.value.components, 3);
      break;
  }
}

void ddWireWriter::Reflection(const ddReflectionAttr &attributes) {
  Float(attributes.ambient);
  Float(attributes.diffuse);
  Float(attributes.specular);
  Float(attributes.specularConc);
  Float(attributes.transmission);
  Colour(attributes.specularColour);
}

void ddWireWriter::Pad(uint64_t n) { Take(n); }

// Takes 20 bytes in the order ddWriteViewport sends them: 8 for each corner, then the flag and 3
// unused. On a short request the remaining fields become 0.
void ddReadViewport(ddWireReader &data, ddRendererViewport *v) {
  v->minX = data.Int16();
  v->minY = data.Int16();
  v->minZ = data.Float();
  v->maxX = data.Int16();
  v->maxY = data.Int16();
  v->maxZ = data.Float();
  v->useDrawable = data.Card8();
  data.Skip(3);
}

void ddWriteViewport(ddWireWriter &out, const ddRendererViewport &v) {
  out.Card16(uint16_t(v.minX));
  out.Card16(uint16_t(v.minY));
  out.Float(v.minZ);
  out.Card16(uint16_t(v.maxX));
  out.Card16(uint16_t(v.maxY));
  out.Float(v.maxZ);
  out.Card8(v.useDrawable);
  out.Pad(3);
}
