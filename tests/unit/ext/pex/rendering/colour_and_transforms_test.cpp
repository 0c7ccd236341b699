// Colours into the rendering colour model and into pixels (converters by
// model and type, indexed chains through a colour table that loop,
// components outside 0..1), the NPC-to-device matrix of a drawable and the view
// matrices of a view entry, the clip list as X rectangles, and the two
// edge-flag steps of surface edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/transforms.h"
#include "ext/pex/mi/vertex_lists.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"

namespace pex_test {
namespace {

ddColourSpecifier Rgb(float r, float g, float b) {
  ddColourSpecifier c = {};
  c.colourType = PEXColourRgbFloat;
  c.value.components[0] = r, c.value.components[1] = g, c.value.components[2] = b;
  return c;
}
ddColourSpecifier Indexed(uint16_t index) {
  ddColourSpecifier c = {};
  c.colourType = PEXColourIndexed;
  c.value.index = index;
  return c;
}

class PexColourAndTransforms : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    renderer = ddAllocRenderer(0x7200, &root()->drawable, &client(0).record);
    ASSERT_NE(renderer, nullptr);
    renderer->drawable = nullptr;
    ASSERT_EQ(ddInitRenderer(renderer), 0);
  }
  void TearDown() override {
    ddFreeRenderer(renderer);
    for (ddLutHandle *table : tables) ddDeleteLookupTableResource(table, table->id);
    PexTestScreen::TearDown();
  }

  // A table outside the resource system, in the renderer's slot of its type.
  ddLutHandle *Table(uint16_t type) {
    auto *handle = static_cast<ddLutHandle *>(ServerAllocZeroed(sizeof(ddLutHandle)));
    *handle = {0x7300 + uint32_t(tables.size()), type, nullptr};
    EXPECT_EQ(ddCreateLookupTable(&root()->drawable, handle), 0);
    tables.push_back(handle);
    EXPECT_EQ(ddSetRendererTable(renderer, type, handle), 0);
    return handle;
  }
  // Colour-table entries: an indexed colour each.
  static void SetIndexed(ddLutHandle *table, uint16_t at, uint16_t index) {
    std::vector<uint8_t> bytes(8);
    PEXStore16(bytes.data(), uint16_t(PEXColourIndexed));
    PEXStore16(bytes.data() + 4, index);
    ASSERT_EQ(ddSetTableEntries(table, at, 1, bytes.data(), bytes.size()), 0);
  }

  ddColourSpecifier Converted(const ddColourSpecifier &colour, int16_t model = miModelRgb, int *result = nullptr) {
    ddColourSpecifier out = Rgb(-7, -7, -7);
    int r = miConvertColour(renderer, colour, model, &out);
    if (result) *result = r;
    return out;
  }
  uint32_t Pixel(const ddColourSpecifier &colour) {
    uint32_t pixel = 0xDEAD;
    EXPECT_EQ(miColourToPixel(renderer, 0, colour, &pixel), 0);
    return pixel;
  }

  ddRenderer *renderer = nullptr;
  std::vector<ddLutHandle *> tables;
};

void ExpectRgb(const ddColourSpecifier &c, float r, float g, float b) {
  EXPECT_EQ(c.colourType, PEXColourRgbFloat);
  EXPECT_FLOAT_EQ(c.value.components[0], r);
  EXPECT_FLOAT_EQ(c.value.components[1], g);
  EXPECT_FLOAT_EQ(c.value.components[2], b);
}

TEST_F(PexColourAndTransforms, ColoursConvertByModelAndTypeAndIndexedChainsEnd) {
  ddLutHandle *colours = Table(PEXColourLUT);
  // Predefined entries: 0 black, 1 white, 2 red.
  ExpectRgb(Converted(Indexed(2)), 1, 0, 0);
  // 5 -> 6 -> 5 loops; 7 -> 2 ends in red.
  SetIndexed(colours, 5, 6);
  SetIndexed(colours, 6, 5);
  SetIndexed(colours, 7, 2);
  ExpectRgb(Converted(Indexed(5)), 1, 1, 1);
  ExpectRgb(Converted(Indexed(7)), 1, 0, 0);
  // Rgb8 and Rgb16 are scaled into 0..1.
  ddColourSpecifier rgb8 = {};
  rgb8.colourType = PEXColourRgb8;
  rgb8.value.rgb8[0] = 255, rgb8.value.rgb8[1] = 51;
  ExpectRgb(Converted(rgb8), 1, 0.2f, 0);
  ddColourSpecifier rgb16 = {};
  rgb16.colourType = PEXColourRgb16;
  rgb16.value.rgb16[0] = 65535, rgb16.value.rgb16[2] = 13107;
  ExpectRgb(Converted(rgb16), 1, 0, 0.2f);
  // A model outside 0-4 takes the RGB row; HSV has none; a type outside
  // 0-6 has no converter; an RGB float colour is copied.
  ExpectRgb(Converted(Indexed(2), 9), 1, 0, 0);
  ExpectRgb(Converted(Indexed(2), 0), 1, 0, 0);
  for (auto [model, type] : {std::pair<int16_t, int16_t>{miModelHsv, PEXColourIndexed}, {miModelRgb, 7},
                             {miModelRgb, -1}, {miModelRgb, PEXColourHsvFloat}, {-3, PEXColourCieFloat}}) {
    ddColourSpecifier source = Indexed(2);
    source.colourType = type;
    int result = 0;
    ExpectRgb(Converted(source, model, &result), -7, -7, -7);
    EXPECT_EQ(result, 1) << model << " " << type;
  }
  ExpectRgb(Converted(Rgb(0.1f, 0.2f, 0.3f)), 0.1f, 0.2f, 0.3f);
}

// Components outside 0..1 count as they are (32-bit sums wrap); NaN reads
// as 0 and infinities saturate the 64-bit truncation.
TEST_F(PexColourAndTransforms, PixelsComeFromTheColourCubeWithComponentsAsTheyAre) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Row {
    ddColourSpecifier colour;
    uint32_t pixel;
  } rows[] = {
      {Rgb(1, 1, 1), 231},       {Rgb(0, 0, 0), 16},        {Rgb(0.5f, 0.5f, 0.5f), 102},
      {Rgb(nan, 0, 0), 16},      {Rgb(1.2f, 0, 0), 6 + 16}, {Rgb(2, -1, 0.5f), 10 - 30 + 72 + 16},
      {Rgb(2, -1, inf), uint32_t(10 - 30 - 36 + 16)}, {Rgb(-inf, nan, 1e30f), uint32_t(-36 + 16)},
  };
  for (const Row &row : rows) EXPECT_EQ(Pixel(row.colour), row.pixel);
  // The highlight colour without a colour table.
  ddColourSpecifier highlight;
  miHighestEntryColour(nullptr, &highlight);
  ExpectRgb(highlight, 1.0f, 0.41f, 0.71f);
  // With one: the highest defined index.
  ddLutHandle *colours = Table(PEXColourLUT);
  SetIndexed(colours, 40, 2);
  miHighestEntryColour(colours, &highlight);
  EXPECT_EQ(highlight.colourType, PEXColourIndexed);
  EXPECT_EQ(highlight.value.index, 2);
}

void Apply(const ddMatrix m, float x, float y, float z, float out[3]) {
  const float in[4] = {x, y, z, 1};
  for (int r = 0; r < 3; r++) {
    out[r] = 0;
    for (int c = 0; c < 4; c++) out[r] += m[r][c] * in[c];
  }
}

TEST_F(PexColourAndTransforms, NpcToDeviceScalesUniformlyAndTurnsYDownWhileRendering) {
  DrawableHeader drawable = root()->drawable;
  drawable.width = 400, drawable.height = 300;
  ddMatrix m;
  float p[3];
  ASSERT_EQ(miComputeNpcToDcTransform(renderer, &drawable, m, renderer->ddContext), 0);
  Apply(m, 1, 1, 1, p);
  EXPECT_FLOAT_EQ(p[0], 300); EXPECT_FLOAT_EQ(p[1], 0); EXPECT_FLOAT_EQ(p[2], 1);
  Apply(m, 0, 0, 0, p);
  EXPECT_FLOAT_EQ(p[0], 0); EXPECT_FLOAT_EQ(p[1], 300);
  // Picking keeps y upwards.
  renderer->traversalPurpose = PEXTraversePick;
  ASSERT_EQ(miComputeNpcToDcTransform(renderer, &drawable, m, renderer->ddContext), 0);
  Apply(m, 1, 1, 0, p);
  EXPECT_FLOAT_EQ(p[1], 300);
  // A subvolume without extent (refused where it is set) maps without
  // dividing by zero.
  renderer->traversalPurpose = PEXTraverseRender;
  renderer->npcSubvolume = {{0.5f, 0, 0}, {0.5f, 1, 1}};
  ASSERT_EQ(miComputeNpcToDcTransform(renderer, &drawable, m, renderer->ddContext), 0);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_TRUE(std::isfinite(m[r][c])) << r << c;
}

TEST_F(PexColourAndTransforms, AViewEntryClipsTheAxesItsFlagsName) {
  ddLutHandle *views = Table(PEXViewLUT);
  struct Row {
    uint16_t flags;
    float zmin, zmax;
    float z, cc;  // NPC z and the clipping coordinate it becomes
  } rows[] = {
      {PEXClipFront, 0.5f, 0.75f, 0.5f, -1},  {PEXClipFront, 0.5f, 0.75f, 1, 1},
      {PEXClipBack, 0.5f, 0.75f, 0, -1},      {PEXClipBack, 0.5f, 0.75f, 0.75f, 1},
      {PEXClipBack | PEXClipFront, 0.5f, 0.75f, 0.75f, 1}, {0, 0.5f, 0.75f, 0.25f, -0.5f},
      {PEXClipBack | PEXClipFront, 0.5f, 0.5f, 1, 1},  // a flat range maps as 0..1
  };
  for (const Row &row : rows) {
    std::vector<uint8_t> entry(4 + 24 + 128);
    PEXStore16(entry.data(), row.flags);
    const float limits[6] = {0, 0, row.zmin, 1, 1, row.zmax};
    for (int i = 0; i < 6; i++) PEXStore32(entry.data() + 4 + 4 * i, std::bit_cast<uint32_t>(limits[i]));
    for (int m = 0; m < 2; m++)
      for (int i = 0; i < 4; i++) PEXStore32(entry.data() + 28 + 64 * m + 20 * i, std::bit_cast<uint32_t>(1.0f));
    ASSERT_EQ(ddSetTableEntries(views, 3, 1, entry.data(), entry.size()), 0);
    renderer->ddContext->stateTop->attrs->viewIndex = 3;
    miComputeViewTransform(renderer, renderer->ddContext);
    float p[3];
    Apply(renderer->ddContext->stateTop->npcToCc, 0.5f, 0.5f, row.z, p);
    EXPECT_FLOAT_EQ(p[2], row.cc) << row.flags << " " << row.z;
    EXPECT_EQ(renderer->ddContext->stateTop->viewClipFlags, row.flags);
  }
}

TEST_F(PexColourAndTransforms, ClipListRectanglesAreComputedWideAndKeptInRange) {
  PEXTypedList *list = PEXTypedListCreate(PEXListDeviceRects);
  const ddDeviceRect rects[] = {{2, 1, 5, 3}, {9, 5, 8, 6}, {-32768, -32768, 32767, 32767}, {0, 7, 0, 6}};
  ASSERT_EQ(PEXTypedListAdd(rects, 4, list), 0);
  WireRectangle *out = nullptr;
  int count = 0;
  ASSERT_EQ(miClipListRectangles(list, 12, &out, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[0].x, 2); EXPECT_EQ(out[0].y, 12 - 3); EXPECT_EQ(out[0].width, 4); EXPECT_EQ(out[0].height, 3);
  // The whole device range, cut to what an X rectangle holds.
  EXPECT_LE(out[1].x, -32767);
  EXPECT_GE(int(out[1].y), -32768);
  EXPECT_LE(int(out[1].x) + out[1].width, 32768);
  EXPECT_LE(int(out[1].y) + out[1].height, 32768);
  EXPECT_GT(out[1].width, 60000);
  ServerFree(out);
  PEXTypedListFree(list);
}

// 2-D float points with an edge flag: 12 bytes a vertex.
constexpr uint16_t EdgedType = 2 | DD_VERT_EDGE;

TEST_F(PexColourAndTransforms, SurfaceEdgesSplitAtHiddenEdgesAndShortListsGo) {
  miDDContext *context = renderer->ddContext;
  uint8_t points[2][4 * 12] = {};
  const uint32_t flags[] = {1, 0, 1, 1};
  for (int v = 0; v < 4; v++) {
    const float xy[2] = {float(v), float(10 * v)};
    std::memcpy(points[0] + 12 * v, xy, 8);
    std::memcpy(points[0] + 12 * v + 8, &flags[v], 4);
  }
  miVertexList lists[2] = {{4, sizeof points[0], points[0]}, {1, sizeof points[1], points[1]}};
  miVertexListSet in = {};
  in.vertexType = EdgedType, in.numLists = 2, in.maxLists = 2, in.lists = lists;
  miVertexListSet *out = nullptr;
  ASSERT_EQ(miSplitAtInvisibleEdges(context, &in, &out), 0);
  ASSERT_EQ(out->numLists, 2u);
  for (uint32_t i = 0; i < 2; i++) {
    ASSERT_EQ(out->lists[i].numPoints, 2u);
    float x;
    std::memcpy(&x, out->lists[i].points, 4);
    EXPECT_EQ(x, 2.0f * i);
  }
  // Lists without flags get every edge visible; one of a single vertex goes.
  in.vertexType = 2;
  ASSERT_EQ(miAddEdgeFlags(context, &in, &out), 0);
  ASSERT_EQ(out->numLists, 1u);
  EXPECT_EQ(out->vertexType, EdgedType);
  uint32_t flag;
  std::memcpy(&flag, out->lists[0].points + 12 * 3 + 8, 4);
  EXPECT_EQ(flag, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pex_test
