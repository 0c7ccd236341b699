// Vertex lists of the 3-D extension's device layer: a set of lists that
// share one vertex type, each list holding its own block of vertices.
// Output-command elements, the rendering stages and the stroke glyphs of
// the PEX fonts all carry their points this way.
#pragma once
#include <cstdint>

// Vertex type of 2D float points (x, y), as stroke glyphs hold them.
constexpr uint16_t DD_2D_POINT = 2;

struct ddCoord2D {
  float x, y;
};

struct miVertexList {
  uint32_t numPoints;
  uint32_t bytesAllocated;  // byte size of the vertex data
  uint8_t *points;          // numPoints vertices of the set's type
};

struct miVertexListSet {
  uint16_t vertexType;
  uint16_t flags;  // 0
  uint32_t numLists;
  uint32_t maxLists;  // entries of the lists array
  miVertexList *lists;
};
