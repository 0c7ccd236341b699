// The surface clippers and the span arithmetic on a bare rendering context:
// strips keep one facet per output triangle whatever their triangles'
// outside pattern, a clipped boundary stays closed with its cut edge hidden,
// long strips crossing two planes fit, and the B-spline basis of a span.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/nurb_spans.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"

namespace {

constexpr uint16_t Homogeneous = DD_HOMOGENOUS_POINT;

class SurfaceClip : public ::testing::Test {
 protected:
  SurfaceClip() {
    context_.mcClipPlanes = PEXTypedListCreate(PEXListHalfSpaces);
    context_.renderAttrs = &attrs_;
  }
  ~SurfaceClip() override {
    for (miVertexListSet &set : context_.scratchLists) miFreeScratchSet(&set);
    for (miFacetList &facets : context_.scratchFacets) ServerFree(facets.facets);
    miFreeScratchSet(&set_);
    PEXTypedListFree(context_.mcClipPlanes);
  }

  // One list of 4D points (x, y, 0, 1) in storage of the server's heap, as
  // the stages hand each other (the fill-area clipper closes it in place).
  miVertexListSet *Strip(const std::vector<std::pair<float, float>> &points) {
    std::vector<float> data;
    for (auto [x, y] : points) data.insert(data.end(), {x, y, 0, 1});
    set_.vertexType = Homogeneous;
    EXPECT_EQ(miReserveLists(&set_, 1), 0);
    EXPECT_EQ(miReservePoints(&set_.lists[0], CheckedSize(data.size()) * 4), 0);
    std::memcpy(set_.lists[0].points, data.data(), data.size() * 4);
    set_.lists[0].numPoints = uint32_t(points.size());
    set_.numLists = 1;
    return &set_;
  }
  // One RGB float facet per triangle, its red the triangle's number.
  miFacetList *Facets(uint32_t count) {
    facetData_.assign(size_t(count) * 3, 0);
    for (uint32_t t = 0; t < count; t++) facetData_[3 * t] = float(t);
    facets_ = {DD_FACET_RGBFLOAT, count, count * 12, reinterpret_cast<uint8_t *>(facetData_.data())};
    return &facets_;
  }
  static uint64_t Triangles(const miVertexListSet *set) {
    uint64_t t = 0;
    for (uint32_t i = 0; i < set->numLists; i++) t += set->lists[i].numPoints - 2;
    return t;
  }

  miRenderAttrs attrs_{};
  miDDContext context_{};
  std::vector<float> facetData_;
  miVertexListSet set_{};
  miFacetList facets_{};
};

// A zigzag strip of six points whose triangle ending at point k has the
// outside pattern (bit 0 its first point), outside meaning x beyond w.
std::vector<std::pair<float, float>> PatternStrip(uint32_t k, int pattern) {
  std::vector<std::pair<float, float>> points;
  for (uint32_t i = 0; i < 6; i++) {
    bool out = i + 2 >= k && i <= k && (pattern >> (i + 2 - k) & 1);
    float x = out ? (i % 2 ? 2.1f : 1.6f) : (i % 2 ? 0.4f : -0.5f);
    points.push_back({x + 0.01f * float(i), -0.9f + 0.3f * float(i)});
  }
  return points;
}

TEST_F(SurfaceClip, EveryOutsidePatternKeepsOneFacetPerOutputTriangleInOrder) {
  for (uint16_t edges : {0, 1}) {
    attrs_.edgeFlag = edges;
    for (uint32_t k : {2u, 3u, 4u})
      for (int pattern = 0; pattern < 8; pattern++) {
        miVertexListSet *out;
        miFacetList *outFacets;
        ASSERT_EQ(miClipTriangleStrips(&context_, Strip(PatternStrip(k, pattern)), Facets(4), &out, &outFacets,
                                       miClipMode::View),
                  0);
        ASSERT_EQ(outFacets->numFacets, Triangles(out)) << k << " " << pattern;
        float previous = -1;
        for (uint32_t t = 0; t < outFacets->numFacets; t++) {
          float red;
          std::memcpy(&red, outFacets->facets + uint64_t(t) * 12, 4);
          EXPECT_GE(red, previous) << k << " " << pattern;
          previous = red;
        }
        EXPECT_EQ(bool(out->vertexType & DD_VERT_EDGE), edges != 0);
      }
  }
}

TEST_F(SurfaceClip, AThreePointStripWithItsFirstPointOutsideBecomesFiveVerticesAndThreeFacets) {
  miVertexListSet *out;
  miFacetList *outFacets;
  ASSERT_EQ(miClipTriangleStrips(&context_, Strip({{1.5f, -0.5f}, {0.2f, -0.4f}, {0.3f, 0.6f}}), Facets(1), &out,
                                 &outFacets, miClipMode::View),
            0);
  ASSERT_EQ(out->numLists, 1u);
  EXPECT_EQ(out->lists[0].numPoints, 5u);
  EXPECT_EQ(outFacets->numFacets, 3u);
}

TEST_F(SurfaceClip, AStripOfTrianglesCrossingTwoPlanesFitsItsGrowingOutput) {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 3000; i++) points.push_back({i % 2 ? 1.7f : -1.6f, i % 3 ? -1.5f + 0.001f * i : 1.8f});
  miVertexListSet *out;
  miFacetList *outFacets;
  ASSERT_EQ(miClipTriangleStrips(&context_, Strip(points), Facets(2998), &out, &outFacets, miClipMode::View), 0);
  EXPECT_EQ(outFacets->numFacets, Triangles(out));
  EXPECT_GT(outFacets->numFacets, 2998u);
}

TEST_F(SurfaceClip, ASquareCutByOnePlaneStaysClosedWithItsCutEdgeHidden) {
  attrs_.edgeFlag = 1;
  miVertexListSet *out;
  miFacetList *outFacets;
  ASSERT_EQ(miClipFillAreas(&context_, Strip({{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {-0.5f, 0.5f}}), nullptr,
                            &out, &outFacets, miClipMode::View),
            0);
  ASSERT_EQ(out->numLists, 1u);
  const miVertexList &b = out->lists[0];
  ASSERT_EQ(b.numPoints, 5u);  // four corners and the closing copy
  const uint32_t size = 20;
  EXPECT_EQ(std::memcmp(b.points, b.points + 4 * size, 16), 0);
  int hidden = 0;
  for (uint32_t k = 0; k + 1 < b.numPoints; k++) {
    uint32_t flag;
    float x, nextX;
    std::memcpy(&flag, b.points + k * size + 16, 4);
    std::memcpy(&x, b.points + k * size, 4);
    std::memcpy(&nextX, b.points + (k + 1) * size, 4);
    if (!flag) {
      hidden++;
      EXPECT_EQ(x, 1.0f);
      EXPECT_EQ(nextX, 1.0f);
    }
  }
  EXPECT_EQ(hidden, 1);
}

TEST(NurbSpans, OrderTwoAndUniformCubicBasesAreTheKnownMatrices) {
  double basis[miMaxNurbOrder][miMaxNurbOrder];
  miNurbControl line{3, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}};
  miNurbSpanBasis(line, 2, 1, basis);
  EXPECT_EQ(basis[0][0], 1);
  EXPECT_EQ(basis[0][1], -1);
  EXPECT_EQ(basis[1][0], 0);
  EXPECT_EQ(basis[1][1], 1);
  miNurbControl cubic{3, {0, 1, 2, 3, 4, 5, 6, 7}, std::vector<double>(12, 0)};
  miNurbSpanBasis(cubic, 4, 3, basis);
  const double expected[4][4] = {{1, -3, 3, -1}, {4, 0, -6, 3}, {1, 3, 3, -3}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; r++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(basis[r][j], expected[r][j] / 6, 1e-12) << r << " " << j;
}

TEST(NurbSpans, KnotInsertionKeepsTheCurve) {
  miNurbControl curve{3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0}};
  float before[3 * 5], after[3 * 3];
  miNurbStepSpan(curve, 3, 2, 4, before);  // s = 0, .25, .5, .75, 1
  miNurbInsertKnot(curve, 3, 0.5);
  ASSERT_EQ(curve.Count(), 4u);
  miNurbStepSpan(curve, 3, 3, 2, after);  // the second half: s = .5, .75, 1 of the old span
  for (int i = 0; i < 3; i++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(after[3 * i + c], before[3 * (i + 2) + c], 1e-6);
}

}  // namespace
