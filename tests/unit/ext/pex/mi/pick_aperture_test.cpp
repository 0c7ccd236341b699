// The pick aperture against a view: the box met with the volume the view
// clips to (its limits where its flags clip, NPC 0..1 elsewhere; a miss
// when nothing of the box is left), the matrix that maps it onto the clip
// cube staying finite for a box without extent, and the outcode of an NPC
// point.
#include <gtest/gtest.h>

#include <cmath>

#include "ext/pex/mi/pick_primitives.h"

namespace {

struct Box {
  float v[6];
};

TEST(PickAperture, TheBoxMeetsTheClipLimitsAsTheFlagsSay) {
  const float limits[6] = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f};
  struct Case {
    uint16_t flags;
    Box box;
    int result;
    Box clipped;
  } cases[] = {
      // No clipping: the box within NPC 0..1, the limits not looked at.
      {0, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}, 0, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}},
      // xy clipping: x and y clamped to the limits, z as it is.
      {1, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}, 0, {0.2f, 0.2f, 0.1f, 0.5f, 0.5f, 0.9f}},
      // back clipping too: zmax clamped; front clipping alone: zmin.
      {3, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}, 0, {0.2f, 0.2f, 0.1f, 0.5f, 0.5f, 0.8f}},
      {4, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}, 0, {0.1f, 0.1f, 0.2f, 0.5f, 0.5f, 0.9f}},
      // every plane: clamped in every axis.
      {7, {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.9f}, 0, {0.2f, 0.2f, 0.2f, 0.5f, 0.5f, 0.8f}},
      // Outside the limits on a clipped axis: no hit possible.
      {7, {0.85f, 0.3f, 0.3f, 0.9f, 0.4f, 0.4f}, 1, {}},
      {2, {0.3f, 0.3f, 0.85f, 0.4f, 0.4f, 0.9f}, 1, {}},
      // Outside them on an axis the view does not clip: the box as it is.
      {1, {0.3f, 0.3f, 0.0f, 0.4f, 0.4f, 0.1f}, 0, {0.3f, 0.3f, 0.0f, 0.4f, 0.4f, 0.1f}},
      {0, {0.85f, 0.3f, 0.3f, 0.9f, 0.4f, 0.4f}, 0, {0.85f, 0.3f, 0.3f, 0.9f, 0.4f, 0.4f}},
      // Beyond NPC 0..1, where nothing is drawn.
      {0, {1.1f, 0.3f, 0.3f, 1.2f, 0.4f, 0.4f}, 1, {}},
  };
  for (const Case &k : cases) {
    float result[6] = {};
    ASSERT_EQ(miClipAperture(k.box.v, {k.flags, {limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]}},
                             result),
              k.result)
        << &k - cases;
    if (k.result) continue;
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(result[i], k.clipped.v[i]) << &k - cases << " " << i;
  }
}

TEST(PickAperture, TheMatrixMapsTheBoxOntoTheClipCubeAndStaysFinite) {
  const Box boxes[] = {
      {{0.2f, 0.4f, 0.0f, 0.6f, 0.5f, 1.0f}},
      {{0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f}},          // no extent at all (a DC box of distance 0)
      {{3000.0f, -1.0f, 0.3f, 3000.0f, 1.0f, 0.3f}},  // far from the origin
  };
  for (const Box &b : boxes) {
    ddMatrix m;
    miApertureMatrix(b.v, m);
    for (int r = 0; r < 4; r++)
      for (int col = 0; col < 4; col++) ASSERT_TRUE(std::isfinite(m[r][col])) << &b - boxes;
    for (int i = 0; i < 3; i++) {
      const float centre = b.v[i] / 2 + b.v[i + 3] / 2;
      EXPECT_NEAR(m[i][i] * centre + m[i][3], 0.0f, 1e-3f) << &b - boxes << " " << i;
      if (b.v[i + 3] > b.v[i]) {
        EXPECT_NEAR(m[i][i] * b.v[i] + m[i][3], -1.0f, 1e-4f);
        EXPECT_NEAR(m[i][i] * b.v[i + 3] + m[i][3], 1.0f, 1e-4f);
      } else {
        EXPECT_GT(m[i][i], 0.0f);
      }
    }
  }
}

TEST(PickAperture, AnNpcPointIsCodedByTheLimitsItPasses) {
  const miViewClipPart view = {7, {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f}};
  struct Case {
    ddPoint4 point;
    uint32_t code;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, 0},   {{0.1f, 0.5f, 0.5f, 1}, 1},  {{0.9f, 0.5f, 0.5f, 1}, 2},
      {{0.5f, 0.9f, 0.5f, 1}, 4},   {{0.5f, 0.1f, 0.5f, 1}, 8},  {{0.5f, 0.5f, 0.1f, 1}, 16},
      {{0.5f, 0.5f, 0.9f, 1}, 32},  {{1.8f, 1.0f, 1.0f, 2}, 2},  {{0.1f, 0.9f, 0.9f, 1}, 1 | 4 | 32},
      {{0.5f, 0.5f, 0.5f, 0}, 63},  // no point of NPC
  };
  for (const Case &k : cases) EXPECT_EQ(miNpcOutcode(view, k.point), k.code) << &k - cases;
}

}  // namespace
