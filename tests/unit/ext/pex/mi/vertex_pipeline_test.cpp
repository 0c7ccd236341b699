// The shared stages of the primitives on a bare rendering context: device
// conversion (rounding, truncation, the division by w, vertices left out
// or limited), the polyline and point clippers (runs cut and rejoined,
// edge flags of crossings, vertices on a plane, lists in the middle left
// empty), model clipping, attribute filtering, and the scratch ring that
// keeps a step's input intact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A context with nothing but what the stages use.
class Stages : public ::testing::Test {
 protected:
  // The half-space list starts empty, which is the state model clipping reads as nothing to clip
  // against.
  Stages() { context_.mcClipPlanes = PEXTypedListCreate(PEXListHalfSpaces); }
  // Frees what the stages allocated in the scratch ring and the device list. The input set is left
  // out because its points lie in data_ and its records in records_, both vectors that free
  // themselves.
  ~Stages() override {
    for (miVertexListSet &set : context_.scratchLists) miFreeScratchSet(&set);
    miFreeScratchSet(&context_.deviceList);
    PEXTypedListFree(context_.mcClipPlanes);
  }

  // A set of float lists of the type, each given as its floats.
  miVertexListSet *Lists(uint16_t type, std::vector<std::vector<float>> lists) {
    // The set points into these vectors, so each call invalidates the set of the call before,
    // along with any stage output that is that same set.
    data_ = std::move(lists);
    records_.clear();
    uint32_t size = miVertexLayout::Of(type).size;
    for (auto &l : data_) {
      auto bytes = uint32_t(l.size() * 4);
      // The point count is bytes over vertex size: six floats of DD_3D_POINT are 24 bytes at 12
      // each, so two points. An empty vector gives a list of zero points.
      records_.push_back({bytes / size, bytes, reinterpret_cast<uint8_t *>(l.data())});
    }
    // Taken only after the loop, since push_back may move the records while they are being added.
    set_ = {type, 0, uint32_t(records_.size()), uint32_t(records_.size()), records_.data()};
    return &set_;
  }

  // Reads two 16-bit values at the start of each vertex, so it suits only sets converted to
  // DD_2D_SHORT.
  static std::vector<std::pair<int, int>> Points(const miVertexListSet *set, uint32_t list) {
    std::vector<std::pair<int, int>> out;
    const miVertexList &l = set->lists[list];
    uint32_t size = miVertexLayout::Of(set->vertexType).size;
    for (uint32_t k = 0; k < l.numPoints; k++) {
      int16_t xy[2];
      std::memcpy(xy, l.points + uint64_t(k) * size, sizeof xy);
      out.push_back({xy[0], xy[1]});
    }
    return out;
  }
  // Here f counts floats from the start of the vertex, so 3 is the w of a homogeneous point.
  static float At(const miVertexListSet *set, uint32_t list, uint32_t vertex, uint32_t f) {
    float v;
    uint32_t size = miVertexLayout::Of(set->vertexType).size;
    std::memcpy(&v, set->lists[list].points + uint64_t(vertex) * size + 4 * f, 4);
    return v;
  }

  miDDContext context_{};
  std::vector<std::vector<float>> data_;
  std::vector<miVertexList> records_;
  miVertexListSet set_{};
};

TEST_F(Stages, DeviceConversionRoundsHomogeneousPointsAndTruncatesTwoDimensionalOnes) {
  miVertexListSet *out;
  ASSERT_EQ(miTransformVertices(&context_, Lists(DD_3D_POINT, {{2.5f, -2.5f, 0, 7.49f, -7.51f, 0}}), &out,
                                PEXIdentityMatrix, nullptr, DD_2D_SHORT),
            0);
  EXPECT_EQ(out, &context_.deviceList);
  // Halves go away from zero here: 2.5 to 3 and -2.5 to -3.
  EXPECT_EQ(Points(out, 0), (std::vector<std::pair<int, int>>{{3, -3}, {7, -8}}));
  ASSERT_EQ(miTransformVertices(&context_, Lists(DD_2D_FLOAT, {{2.5f, -2.5f, 7.9f, -7.9f}}), &out, PEXIdentityMatrix,
                                nullptr, DD_2D_SHORT),
            0);
  // Truncation is toward zero on both sides, so -7.9 gives -7 and not -8.
  EXPECT_EQ(Points(out, 0), (std::vector<std::pair<int, int>>{{2, -2}, {7, -7}}));
}

TEST_F(Stages, DeviceConversionDividesByWAndLeavesOutWhatHasNoDevicePoint) {
  miVertexListSet *out;
  // (x, y, z, w): w = 2 divides; w = 0, w < 0 and non-finite values go;
  // values beyond 16 bits are limited.
  ASSERT_EQ(miTransformVertices(&context_,
                                Lists(DD_HOMOGENOUS_POINT, {{9, 5, 0, 2, 1, 1, 0, 0, 1, 1, 0, -1, NaN, 1, 0, 1,
                                                             Inf, 1, 0, 1, 1e9f, -1e9f, 0, 1, 3e38f, 1, 0, 1e-30f}}),
                                &out, PEXIdentityMatrix, nullptr, DD_2D_SHORT),
            0);
  // Two of seven vertices remain. The first is 9/2 and 5/2, that is 4.5 and 2.5, rounded to 5 and
  // 3. The last has finite coordinates, but 3e38 over 1e-30 overflows a float, so it is left out
  // rather than limited as 1e9 is.
  EXPECT_EQ(Points(out, 0), (std::vector<std::pair<int, int>>{{5, 3}, {32767, -32768}}));
}

TEST_F(Stages, TheTransformerRefusesIntegerColoursAndKeepsOneVertexOfRoom) {
  // Starts non-null so that the null check below shows the refused call cleared it.
  miVertexListSet *out = &set_;
  EXPECT_EQ(miTransformVertices(&context_, Lists(DD_RGB8_POINT, {{0, 0, 0, 0}}), &out, PEXIdentityMatrix, nullptr,
                                DD_HOMOGENOUS_POINT),
            1);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(miTransformVertices(&context_, Lists(DD_3D_POINT, {{1, 2, 3}, {}, {4, 5, 6}}), &out, PEXIdentityMatrix,
                                nullptr, DD_HOMOGENOUS_POINT),
            0);
  ASSERT_EQ(out->numLists, 3u);
  // The empty list keeps its place, so list 2 of the output is still the third list of the input.
  EXPECT_EQ(out->lists[1].numPoints, 0u);
  EXPECT_EQ(At(out, 2, 0, 2), 6.0f);
  EXPECT_EQ(At(out, 2, 0, 3), 1.0f);
  // A homogeneous point takes 16 bytes and the list holds one, so there must be space for a
  // second, such as the copy of the first point that closes a boundary in place.
  EXPECT_GE(out->lists[2].bytesAllocated, 2 * 16u);
}

TEST_F(Stages, APolylineThatLeavesAndComesBackBecomesTwoListsWithTheRightEdgeFlags) {
  constexpr uint16_t Type = DD_HOMOGENOUS_POINT | DD_VERT_EDGE;
  // Carries the bits of an integer flag inside a float list; flag(2) is not 2.0f, so flags are
  // read back as uint32_t.
  auto flag = [](uint32_t f) {
    float v;
    std::memcpy(&v, &f, 4);
    return v;
  };
  // x runs 0 -> 2 -> 0 at w = 1: out through x = w and back.
  miVertexListSet *in = Lists(Type, {{0, 0, 0, 1, flag(1), 2, 0, 0, 1, flag(2), 0, 0.5f, 0, 1, flag(3)}});
  miVertexListSet *out;
  ASSERT_EQ(miClipPolylines(&context_, in, &out, miClipMode::View), 0);
  ASSERT_EQ(out->numLists, 2u);
  ASSERT_EQ(out->lists[0].numPoints, 2u);
  ASSERT_EQ(out->lists[1].numPoints, 2u);
  EXPECT_EQ(At(out, 0, 1, 0), 1.0f);  // the exit on x = w
  uint32_t exitFlag, entryFlag;
  // A vertex here is 20 bytes, four coordinates and then the flag at byte 16, so this is the flag
  // of the second vertex.
  std::memcpy(&exitFlag, out->lists[0].points + 20 + 16, 4);
  std::memcpy(&entryFlag, out->lists[1].points + 16, 4);
  EXPECT_EQ(exitFlag, 2u);   // the outside vertex's
  EXPECT_EQ(entryFlag, 2u);  // the vertex before the entry
  EXPECT_EQ(At(out, 1, 0, 0), 1.0f);
  // The way back from (2, 0) to (0, 0.5) meets x = 1 halfway, so y is 0.25.
  EXPECT_FLOAT_EQ(At(out, 1, 0, 1), 0.25f);
}

TEST_F(Stages, VerticesOnAPlaneStayAndSinglePointsGoFromPolylinesButNotFromPoints) {
  miVertexListSet *out;
  // The second vertex lies on x = w and the third on y = w. Both count as inside, so the run is
  // not cut.
  ASSERT_EQ(miClipPolylines(&context_, Lists(DD_HOMOGENOUS_POINT, {{0, 0, 0, 1, 1, 0, 0, 1, 0.5f, 1, 0, 1}}), &out,
                            miClipMode::View),
            0);
  ASSERT_EQ(out->numLists, 1u);
  EXPECT_EQ(out->lists[0].numPoints, 3u);
  // The first list is inside but has a single point, which makes no line; the second is wholly
  // outside.
  ASSERT_EQ(miClipPolylines(&context_, Lists(DD_HOMOGENOUS_POINT, {{0, 0, 0, 1}, {3, 0, 0, 1, 4, 0, 0, 1}}), &out,
                            miClipMode::View),
            0);
  EXPECT_EQ(out->numLists, 0u);
  ASSERT_EQ(miClipPointLists(&context_, Lists(DD_HOMOGENOUS_POINT, {{0, 0, 0, 1}, {3, 0, 0, 1}, {NaN, 0, 0, 1}}),
                             &out, miClipMode::View),
            0);
  EXPECT_EQ(out->numLists, 2u);  // a NaN counts as inside
  // The clippers compare coordinates with w, so a type without w is refused.
  EXPECT_EQ(miClipPointLists(&context_, Lists(DD_3D_POINT, {{0, 0, 0}}), &out, miClipMode::View), 1);
}

TEST_F(Stages, SixteenListsThatEachCrossOutAndBackGiveThirtyTwo) {
  // The middle vertex has y = 3 beyond w = 1, so each list splits in two and the output needs more
  // lists than the input had.
  std::vector<std::vector<float>> lists(16, {-0.5f, 0, 0, 1, 0.5f, 3, 0, 1, 0.5f, -0.5f, 0, 1});
  miVertexListSet *out;
  ASSERT_EQ(miClipPolylines(&context_, Lists(DD_HOMOGENOUS_POINT, lists), &out, miClipMode::View), 0);
  EXPECT_EQ(out->numLists, 32u);
  EXPECT_GE(out->maxLists, 32u);
}

TEST_F(Stages, ModelClippingUsesTheHalfSpacesAndNoHalfSpaceLeavesTheListsAsTheyAre) {
  miVertexListSet *in = Lists(DD_HOMOGENOUS_POINT, {{-2, 0, 0, 1, 2, 0, 0, 1}});
  miVertexListSet *out;
  ASSERT_EQ(miClipPolylines(&context_, in, &out, miClipMode::Model), 0);
  // The input itself comes back, not a copy, so a caller must not take the output for separate
  // storage.
  EXPECT_EQ(out, in);
  ddHalfSpace h = {};
  h.vector[0] = 1, h.d = 0.5f;  // x >= 0.5
  ASSERT_EQ(PEXTypedListAdd(&h, 1, context_.mcClipPlanes), 0);
  ASSERT_EQ(miClipPolylines(&context_, in, &out, miClipMode::Model), 0);
  ASSERT_EQ(out->numLists, 1u);
  EXPECT_FLOAT_EQ(At(out, 0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(At(out, 0, 1, 0), 2.0f);  // beyond the clip volume: model mode keeps it
}

TEST_F(Stages, TheRingNeverHandsAStepItsOwnInput) {
  miVertexListSet *a, *b, *c;
  ASSERT_EQ(miTransformVertices(&context_, Lists(DD_3D_POINT, {{0.5f, 0, 0, 0.25f, 0, 0}}), &a, PEXIdentityMatrix,
                                nullptr, DD_HOMOGENOUS_POINT),
            0);
  ASSERT_EQ(miClipPolylines(&context_, a, &b, miClipMode::View), 0);
  ASSERT_EQ(miFilterVertexAttributes(&context_, b, &c, miKeepCoordinates), 0);
  // Neighbouring steps are compared because a step writes its output while still reading its
  // input.
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(At(a, 0, 1, 0), 0.25f);
  EXPECT_EQ(At(c, 0, 1, 0), 0.25f);
}

// NaN and negative infinity become 0 and large values the maximum. The limits must apply before
// the conversion, because converting a float that does not fit an integer type is undefined in
// C++.
TEST(Level1Widths, WidthsBecomeGCLineWidthsInsideTheirLimit) {
  EXPECT_EQ(miGCLineWidth(1.0f), 0);
  EXPECT_EQ(miGCLineWidth(2.9f), 2);
  EXPECT_EQ(miGCLineWidth(NaN), 0);
  EXPECT_EQ(miGCLineWidth(-Inf), 0);
  EXPECT_EQ(miGCLineWidth(Inf), miMaxLineWidth);
  EXPECT_EQ(miGCLineWidth(1e9f), miMaxLineWidth);
}

TEST(Level1Picks, AFillAreaIsPickedWhenAnythingOfItIsLeftInsideTheAperture) {
  // Clipped to the aperture, device points are the clip cube's -1..1: a
  // boundary around the centre, one beside it, and nothing left.
  std::vector<int16_t> around = {-1, -1, 1, -1, 1, 1, -1, 1, -1, -1}, beside = {1, 1, 1, 1, 1, 1};
  miVertexList aroundList = {5, 20, reinterpret_cast<uint8_t *>(around.data())};
  // All three points sit on the corner (1, 1), with no area and away from the centre, yet this
  // counts as a hit: what matters is that something survived clipping.
  miVertexList besideList = {3, 12, reinterpret_cast<uint8_t *>(beside.data())};
  miVertexListSet sets[] = {{DD_2D_SHORT, 0, 1, 1, &aroundList}, {DD_2D_SHORT, 0, 1, 1, &besideList},
                            {DD_2D_SHORT, 0, 0, 0, nullptr}};
  const uint16_t hits[] = {1, 1, 0};
  for (int i = 0; i < 3; i++) {
    // A fresh context for each case, so that a hit from one cannot show up in the next.
    miDDContext context{};
    // The return value is 0 with or without a hit; the hit is reported only through pickHit.
    ASSERT_EQ(miPickTestFillAreas(nullptr, &context, &sets[i], nullptr, 0, 0), 0);
    EXPECT_EQ(context.pickHit, hits[i]) << i;
  }
}

}  // namespace
