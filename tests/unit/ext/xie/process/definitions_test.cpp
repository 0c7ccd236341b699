// The checks of ConvertFromIndex, Blend, PasteUp and Unconstrain through
// real photoflos in both byte orders: what each refuses, with its Flo
// error, before any of them runs; a colormap's masks are combined in 64
// bits, so that masks covering all 32 bits ask for 2^32 levels rather than
// wrapping to none.
#include <gtest/gtest.h>

#include <vector>

#include "colormap.h"
#include "process_run_fixture.h"
#include "resource.h"
#include "screen.h"

namespace xie_process_test {
namespace {

enum : uint16_t { PseudoColor = 3, DirectColor = 5 };

class DefinitionsTest : public ProcessRunTest {
 protected:
  void SetUp() override {
    ProcessRunTest::SetUp();
    TestColormapId = client(0).Id(50);
  }
  void TearDown() override {
    ReleaseResourceOfType(TestColormapId, ResourceTypeColormap, true);
    ProcessRunTest::TearDown();
  }
  // A colormap of the visual, known by the test ID until the test ends.
  void UseColormap(uint16_t visualClass, uint16_t entries, uint32_t red, uint32_t green, uint32_t blue) {
    ReleaseResourceOfType(TestColormapId, ResourceTypeColormap, true);
    visual = VisualRecord{.visualId = 0x5000002,
                          .visualClass = visualClass,
                          .bitsPerRGBValue = 8,
                          .colormapEntries = entries,
                          .planeCount = 8,
                          .redMask = red,
                          .greenMask = green,
                          .blueMask = blue,
                          .redOffset = 16,
                          .greenOffset = 8,
                          .blueOffset = 0};
    colormap = ColormapRecord{};
    colormap.visual = &visual;
    colormap.visualClass = visualClass;
    colormap.id = TestColormapId;
    // A run of the element reads the cells, as it would a real colormap's.
    for (auto *cells : {&redCells, &greenCells, &blueCells}) cells->assign(entries, ColormapCell{});
    colormap.red = redCells.data(), colormap.green = greenCells.data(), colormap.blue = blueCells.data();
    ASSERT_TRUE(AddResource(TestColormapId, ResourceTypeColormap, &colormap));
  }
  // The Flo error class a source of `levels` levels through the element
  // ends with.
  int Through(uint32_t levels, const Element &element, SeenError *error = nullptr) {
    uint16_t s = AddSource({Band(4, 2, levels, [](uint32_t, uint32_t) { return 1; })});
    return RunFlo({SourceOf(s), element, SinkOf(2)}, error);
  }
  Element ConvertFromIndex(uint8_t dataClass, uint8_t precision, uint32_t colormap = 0) {
    return Make(ElementConvertFromIndex).S(1).B(dataClass).B(precision).L(colormap ? colormap : TestColormapId);
  }
  // Passed every check: whatever the run then gives, it is none of the
  // validation's refusals.
  static bool Accepted(int floClass) {
    return floClass != FloErrorMatch && floClass != FloErrorValue && floClass != FloErrorColormap &&
           floClass != FloErrorDomain;
  }

  static inline uint32_t TestColormapId = 0;
  VisualRecord visual{};
  ColormapRecord colormap{};
  std::vector<ColormapCell> redCells, greenCells, blueCells;
};

TEST_P(DefinitionsTest, ConvertFromIndexNeedsTheLevelsOfTheColormap) {
  UseColormap(PseudoColor, 256, 0, 0, 0);
  EXPECT_TRUE(Accepted(Through(256, ConvertFromIndex(2, 8))));
  EXPECT_EQ(Through(16, ConvertFromIndex(2, 8)), FloErrorMatch);
  UseColormap(DirectColor, 256, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_TRUE(Accepted(Through(1u << 24, ConvertFromIndex(1, 16))));
  EXPECT_EQ(Through(1u << 23, ConvertFromIndex(1, 16)), FloErrorMatch);
  // Masks over all 32 bits: 2^32 index values, which no band holds (a
  // 32-bit sum would wrap to 0 and take a bit band).
  UseColormap(DirectColor, 256, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  for (uint32_t levels : {2u, 256u, 1u << 24}) EXPECT_EQ(Through(levels, ConvertFromIndex(1, 8)), FloErrorMatch);
  SeenError e{};
  EXPECT_EQ(Through(256, ConvertFromIndex(3, 8), &e), FloErrorValue);
  EXPECT_EQ(e.specific32, 8u) << "the precision is the value reported";
  EXPECT_EQ(Through(256, ConvertFromIndex(1, 17), &e), FloErrorValue);
  EXPECT_EQ(Through(256, ConvertFromIndex(1, 0), &e), FloErrorValue);
  EXPECT_EQ(Through(256, ConvertFromIndex(1, 8, client(0).Id(51)), &e), FloErrorColormap);
  EXPECT_EQ(e.specific32, client(0).Id(51));
}

TEST_P(DefinitionsTest, BlendChecksItsAlphaConstantAndSources) {
  auto blend = [](uint16_t src2, uint16_t alpha, float alphaConstant, uint8_t mask = 1) {
    return Make(ElementBlend).S(1).S(src2).S(alpha).S(0).L(0).L(0).S(0).B(mask).B(0).F(0).F(0).F(0).F(alphaConstant);
  };
  auto one = [](uint32_t, uint32_t) { return 1u; };
  uint16_t bytes = AddSource({Band(4, 2, 256, one)}), bits = AddSource({Band(4, 2, 2, one)});
  uint16_t lut = AddSource({LutBand({1, 2}, 256)});
  struct Case {
    const char *what;
    std::vector<Element> elements;
    int floClass;  // -1: accepted
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {"no alpha, 1.5", {SourceOf(bytes), blend(0, 0, 1.5f)}, FloErrorValue, BitsOf(1.5f)},
      {"no alpha, 0.5", {SourceOf(bytes), blend(0, 0, 0.5f)}, -1, 0},
      {"an alpha plane, 0", {SourceOf(bytes), SourceOf(bytes), blend(0, 2, 0.0f)}, FloErrorValue, 0},
      {"an alpha plane, 2", {SourceOf(bytes), SourceOf(bytes), blend(0, 2, 2.0f)}, -1, 0},
      {"a selected bit band", {SourceOf(bits), blend(0, 0, 0.5f)}, FloErrorMatch, 0},
      {"a LUT as alpha", {SourceOf(bytes), SourceOf(lut), blend(0, 2, 1.0f)}, FloErrorMatch, 0},
      {"src2 of bits", {SourceOf(bytes), SourceOf(bits), blend(2, 0, 0.5f)}, FloErrorMatch, 0},
  };
  for (const Case &k : cases) {
    std::vector<Element> all = k.elements;
    all.push_back(SinkOf(uint16_t(all.size())));
    SeenError e{};
    int got = RunFlo(all, &e);
    if (k.floClass < 0) {
      EXPECT_TRUE(Accepted(got)) << k.what << ": " << got;
      continue;
    }
    EXPECT_EQ(got, k.floClass) << k.what;
    if (k.floClass == FloErrorValue) {
      EXPECT_EQ(e.specific32, k.value) << k.what << ": the float's word as sent";
    }
  }
}

TEST_P(DefinitionsTest, PasteUpTilesMustMatchTheFirstAndUnconstrainTakesPixelBands) {
  auto paste = [](std::vector<uint16_t> tiles) {
    Element e = Make(ElementPasteUp).S(uint32_t(tiles.size())).S(0).L(16).L(8).F(0).F(0).F(0);
    for (size_t t = 0; t < tiles.size(); t++) e.S(tiles[t]).S(0).L(uint32_t(t * 4)).L(0);
    return e;
  };
  auto one = [](uint32_t, uint32_t) { return 1u; };
  uint16_t bytes = AddSource({Band(4, 2, 256, one)}), bytes16 = AddSource({Band(9, 3, 16, one)});
  uint16_t pairs = AddSource({Band(4, 2, 65536, one)}), lut = AddSource({LutBand({1, 2}, 256)});
  EXPECT_TRUE(Accepted(RunFlo({SourceOf(bytes), SourceOf(bytes), paste({1, 2}), SinkOf(3)})));
  EXPECT_EQ(RunFlo({SourceOf(bytes), SourceOf(pairs), paste({1, 2}), SinkOf(3)}), FloErrorMatch) << "another depth";
  EXPECT_EQ(RunFlo({SourceOf(bytes), SourceOf(bytes16), paste({1, 2}), SinkOf(3)}), FloErrorMatch)
      << "other levels";
  EXPECT_EQ(RunFlo({SourceOf(lut), SourceOf(lut), paste({1, 2}), SinkOf(3)}), FloErrorMatch) << "a LUT";
  Element unconstrain = Make(ElementUnconstrain).S(1).S(0);
  EXPECT_TRUE(Accepted(Through(2, unconstrain)));
  EXPECT_EQ(RunFlo({SourceOf(lut), unconstrain, SinkOf(2)}), FloErrorMatch);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DefinitionsTest, testing::Bool());

}  // namespace
}  // namespace xie_process_test
