// The planes vertices are clipped against: the six of the homogeneous clip
// volume in their fixed order, or the model clipping half-spaces; each
// gives a signed distance, inside when not negative (a comparison with a
// NaN counts as inside), and the parameter of an edge's crossing.
#pragma once
#include <cstdint>
#include <cstring>

#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/render_pipeline.h"

struct miClipPlane {
  // The clip volume's plane number (0-5), or -1 for a half-space.
  int volumePlane;
  const ddHalfSpace *halfSpace;

  // The signed distance of a 4D point: w ± coordinate, or n.p - q.
  float Distance(const float *p) const {
    if (volumePlane < 0) {
      const float *n = halfSpace->vector;
      return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - halfSpace->d;
    }
    int axis = volumePlane / 2;
    static constexpr float Sign[6] = {1, -1, -1, 1, 1, -1};
    return p[3] + Sign[volumePlane] * p[axis];
  }
  static bool Outside(float distance) { return distance < 0; }
};

constexpr int miClipVolumePlanes = 6;

inline miClipPlane miVolumePlane(int i) { return {i, nullptr}; }
inline miClipPlane miHalfSpacePlane(const ddHalfSpace *h) { return {-1, h}; }

// The planes of a clipping mode, in order: the clip volume's six, or the
// current model clipping half-spaces.
struct miClipPlaneSet {
  miDDContext *context;
  miClipMode mode;
  uint32_t Count() const { return mode == miClipMode::View ? miClipVolumePlanes : context->mcClipPlanes->count; }
  miClipPlane operator[](uint32_t i) const {
    if (mode == miClipMode::View) return miVolumePlane(int(i));
    return miHalfSpacePlane(&PEXTypedListItems<ddHalfSpace>(context->mcClipPlanes)[i]);
  }
};

// The crossing on the edge from a to b at the parameter of their
// distances: every float part interpolated from a, with a's edge flag.
inline void miWriteCrossing(const uint8_t *a, const uint8_t *b, float da, float db, const miVertexLayout &layout,
                            uint8_t *to) {
  std::memcpy(to, a, layout.size);
  float t = da / (da - db);
  uint32_t floats = layout.edge / 4;  // coordinates, colour, normal
  for (uint32_t i = 0; i < floats; i++) {
    float fa, fb;
    std::memcpy(&fa, a + 4 * i, 4);
    std::memcpy(&fb, b + 4 * i, 4);
    float f = fa + t * (fb - fa);
    std::memcpy(to + 4 * i, &f, 4);
  }
}
