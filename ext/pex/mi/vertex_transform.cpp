// Vertex transformation: every vertex of a list set through a 4x4 matrix,
// either to homogeneous clip-space points (no division) or to the 16-bit
// device points level 1 draws; colours, normals and edge flags travel with
// their vertices.  Device conversion never lets a value it cannot represent
// reach a 16-bit point: such vertices are left out or limited.
#include <cmath>
#include <cstring>

#include "client_values.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t Coordinates(uint16_t type) { return type & DD_VERT_COORDINATES; }
constexpr uint16_t ColourCode(uint16_t type) { return uint16_t(type >> DD_VERT_COLOUR_SHIFT) & 7; }
constexpr uint16_t Attributes(uint16_t type) { return type & ~DD_VERT_COORDINATES; }
constexpr uint32_t NormalBytes = 12, EdgeBytes = 4;

// Only float colours travel through the pipeline: the integer colour
// codes are converted before the first transformation.
bool FloatOrNoColour(uint16_t type) { return ColourCode(type) == 0 || ColourCode(type) >= 4; }

bool Accepted(uint16_t inType, uint16_t outType) {
  uint16_t outCoordinates = Coordinates(outType);
  if ((outCoordinates != DD_2D_SHORT && outCoordinates != DD_HOMOGENOUS_POINT) || !FloatOrNoColour(outType))
    return false;
  if (inType == DD_2D_FLOAT) return Attributes(outType) == 0;
  uint16_t inCoordinates = Coordinates(inType);
  if ((inCoordinates != DD_3D_POINT && inCoordinates != DD_HOMOGENOUS_POINT) || !FloatOrNoColour(inType))
    return false;
  // Every part the output carries must come from the input.
  return (Attributes(outType) & ~Attributes(inType)) == 0;
}

ddPoint4 ReadPoint(const uint8_t *v, uint16_t inType) {
  float f[4] = {0, 0, 0, 1};
  std::memcpy(f, v, miPointBytes(inType));
  return {f[0], f[1], f[2], f[3]};
}

float Row(const ddMatrix m, int i, const ddPoint4 &p) {
  return m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3] * p.w;
}

// A device coordinate: limited to the 16-bit range, then rounded half
// away from zero (3D and 4D input) or truncated (2D input).
int16_t DeviceValue(float v, bool round) {
  if (round) v = v >= 0 ? v + 0.5f : v - 0.5f;
  return SaturateToInt<int16_t>(v);
}

// The device point of p; false when it has none.
bool DevicePoint(const ddMatrix m, const ddPoint4 &p, bool round, int16_t out[2]) {
  float x = Row(m, 0, p), y = Row(m, 1, p), w = Row(m, 3, p);
  if (w != 1.0f) {
    if (!(w > 0) || !std::isfinite(w)) return false;
    x /= w, y /= w;
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out[0] = DeviceValue(x, round);
  out[1] = DeviceValue(y, round);
  return true;
}

void TransformNormal(const ddMatrix normals, const uint8_t *from, uint8_t *to) {
  ddVector3 n, turned;
  std::memcpy(&n, from, NormalBytes);
  PEXTransformVector3(n, normals, &turned);
  float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
  if (length != 0) turned = {turned.x / length, turned.y / length, turned.z / length};
  std::memcpy(to, &turned, NormalBytes);
}

// One vertex; false when device conversion leaves it out.
bool TransformVertex(const uint8_t *v, uint16_t inType, const miVertexLayout &inLayout, uint8_t *o,
                     uint16_t outType, const miVertexLayout &outLayout, const ddMatrix m, const ddMatrix normals) {
  ddPoint4 p = ReadPoint(v, inType);
  if (Coordinates(outType) == DD_2D_SHORT) {
    int16_t xy[2];
    if (!DevicePoint(m, p, inType != DD_2D_FLOAT, xy)) return false;
    std::memcpy(o, xy, sizeof xy);
  } else {
    const float xyzw[4] = {Row(m, 0, p), Row(m, 1, p), Row(m, 2, p), Row(m, 3, p)};
    std::memcpy(o, xyzw, sizeof xyzw);
  }
  if (ColourCode(outType)) std::memcpy(o + outLayout.colour, v + inLayout.colour, 12);
  if (outType & DD_VERT_NORMAL) TransformNormal(normals, v + inLayout.normal, o + outLayout.normal);
  if (outType & DD_VERT_EDGE) std::memcpy(o + outLayout.edge, v + inLayout.edge, EdgeBytes);
  return true;
}

}  // namespace

miVertexLayout miVertexLayout::Of(uint16_t vertexType) {
  miVertexLayout layout{};
  layout.colour = miPointBytes(vertexType);
  layout.normal = layout.colour + miVertexColourBytes(vertexType);
  layout.edge = layout.normal + (vertexType & DD_VERT_NORMAL ? NormalBytes : 0);
  layout.size = layout.edge + (vertexType & DD_VERT_EDGE ? EdgeBytes : 0);
  return layout;
}

int miTransformVertices(miDDContext *context, const miVertexListSet *in, miVertexListSet **out, const ddMatrix matrix,
                        const ddMatrix normals, uint16_t outType) {
  *out = nullptr;
  if (!normals) outType &= uint16_t(~DD_VERT_NORMAL);
  if (!Accepted(in->vertexType, outType)) return miMalformed;
  bool device = Coordinates(outType) == DD_2D_SHORT;
  miVertexListSet *o = device ? &context->deviceList : miNextScratchList(context);
  const miVertexLayout inLayout = miVertexLayout::Of(in->vertexType), outLayout = miVertexLayout::Of(outType);
  o->vertexType = outType;
  o->flags = in->flags;
  if (int error = miReserveLists(o, in->numLists)) return error;
  o->numLists = in->numLists;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    miVertexList &to = o->lists[i];
    to.numPoints = 0;
    if (from.numPoints == 0) continue;
    // One vertex of room is always kept beyond the list.
    if (int error = miReservePoints(&to, (CheckedSize(from.numPoints) + 1) * outLayout.size)) return error;
    uint8_t *write = to.points;
    for (uint32_t k = 0; k < from.numPoints; k++) {
      const uint8_t *v = from.points + uint64_t(k) * inLayout.size;
      if (!TransformVertex(v, in->vertexType, inLayout, write, outType, outLayout, matrix, normals)) continue;
      write += outLayout.size;
      to.numPoints++;
    }
  }
  *out = o;
  return ErrorSuccess;
}
