// The planes vertices are clipped against: the six of the homogeneous clip
// volume in their fixed order, or the model clipping half-spaces; each
// gives a signed distance, inside when not negative (a comparison with a
// NaN counts as inside), and the parameter of an edge's crossing.
#pragma once
#include <cstdint>

#include "ext/pex/dd/typed_list.h"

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
