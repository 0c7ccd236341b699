// The visual lists of a frame-buffer screen, the colour masks by depth, the
// rounding of colours to a visual, the fixed cells of static colormaps,
// DirectColor spreading and the installed-colormap table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "allocator.h"
#include "cfb.h"
#include "client.h"
#include "colormap.h"
#include "options.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace {

// Builds visual lists straight from cfbBuildVisualLists, without opening a screen, and checks
// their order, masks and default choice. The fixture owns the lists: Build frees the previous ones
// before making new ones, and Find turns the ids held by a depth into records. Global settings are
// saved in SetUp and put back in TearDown, since the builder depends on them. The later tests work
// on hand-made visuals and colormaps, and a derived fixture adds a minimal screen for the
// installed-colormap table.
class Visuals : public ::testing::Test {
 protected:
  void SetUp() override {
    server.index = 0;
    ASSERT_TRUE(InitClientResourceTable(&server));
    saved = ScreenTable;
    // Just depths 1 and 8 are declared, which is why the tests of Build(0x80, ...) expect two
    // depths, the first without visuals.
    ScreenTable.pixmapFormatCount = 2;
    ScreenTable.pixmapFormats[0] = {1, 1, 32};
    ScreenTable.pixmapFormats[1] = {8, 8, 32};
    savedClass = DefaultVisualClass;
  }
  void TearDown() override {
    Free();
    ReleaseClientResources(&server);
    ScreenTable = saved;
    DefaultVisualClass = savedClass;
  }
  // The wish goes in through rootDepth, which the builder overwrites with its choice: a wish of 0
  // comes back as 8 in these tests. Pointers obtained from Find before this call are dangling
  // after it.
  bool Build(uint32_t bitsPerPixelSet, int bitsPerRGB, int wish = 0) {
    Free();
    rootDepth = wish;
    return cfbBuildVisualLists(&visuals, &depths, &visualCount, &depthCount, &rootDepth, &defaultVisual,
                               bitsPerPixelSet, bitsPerRGB);
  }
  // The id array of each depth is a separate allocation and must go before the depth array that
  // points to it. Clearing the pointers and counts lets Build and TearDown both call this, even
  // when nothing has been built.
  void Free() {
    for (int i = 0; i < depthCount; ++i) ServerFree(depths[i].visualIds);
    ServerFree(depths);
    ServerFree(visuals);
    depths = nullptr;
    visuals = nullptr;
    depthCount = visualCount = 0;
  }
  const VisualRecord *Find(uint32_t id) const {
    for (int i = 0; i < visualCount; ++i)
      if (visuals[i].visualId == id) return &visuals[i];
    return nullptr;
  }

  ClientRecord server{};
  ScreenTableRecord saved;
  int32_t savedClass = -1;
  VisualRecord *visuals = nullptr;
  DepthRecord *depths = nullptr;
  int visualCount = 0, depthCount = 0, rootDepth = 0;
  uint32_t defaultVisual = 0;
};

TEST_F(Visuals, AnEightBitScreenListsSixVisualsInPreferenceOrder) {
  // With -1 no class is asked for, so the default visual comes from the builder's own preference.
  DefaultVisualClass = -1;
  // 0x80 has bit 7 set, which stands for 8 bits per pixel.
  ASSERT_TRUE(Build(0x80, 6));
  ASSERT_EQ(depthCount, 2);
  EXPECT_EQ(depths[0].depth, 1);
  EXPECT_EQ(depths[0].visualCount, 0);
  ASSERT_EQ(depths[1].depth, 8);
  ASSERT_EQ(depths[1].visualCount, 6);
  const int order[] = {VisualPseudoColor, VisualDirectColor, VisualGrayScale,
                       VisualStaticColor, VisualTrueColor,   VisualStaticGray};
  for (int i = 0; i < 6; ++i) {
    const VisualRecord *v = Find(depths[1].visualIds[i]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->visualClass, order[i]);
    EXPECT_EQ(v->bitsPerRGBValue, 6);
    EXPECT_EQ(v->planeCount, 8);
  }
  EXPECT_EQ(rootDepth, 8);
  EXPECT_EQ(Find(defaultVisual)->visualClass, VisualPseudoColor);
}

TEST_F(Visuals, TheDefaultClassOptionPicksItsVisualOrFallsBack) {
  DefaultVisualClass = VisualTrueColor;
  ASSERT_TRUE(Build(0x80, 6));
  EXPECT_EQ(Find(defaultVisual)->visualClass, VisualTrueColor);
  // Only PseudoColor offered: the first depth's first visual.
  ASSERT_TRUE(cfbSetDepthVisualClasses(8, 1u << VisualPseudoColor, 8));
  // An empty pixel-size set leaves just the depth registered above. DefaultVisualClass still asks
  // for TrueColor, so getting PseudoColor here is the fallback at work.
  ASSERT_TRUE(Build(0, 8));
  ASSERT_EQ(depthCount, 1);
  EXPECT_EQ(Find(defaultVisual)->visualClass, VisualPseudoColor);
  EXPECT_EQ(rootDepth, 8);
}

TEST_F(Visuals, MasksOffsetsAndEntriesByClassAndDepth) {
  struct Case {
    int depth;
    uint32_t red, green, blue;
  };
  // Red takes a third of the bits rounded up, green half of the rest rounded up, and blue what
  // remains: depth 8 splits 3, 3, 2 and depth 16 splits 6, 5, 5, with red lowest.
  const Case cases[] = {{8, 0x07, 0x38, 0xC0}, {16, 0x003F, 0x07C0, 0xF800}, {24, 0xFF, 0xFF00, 0xFF0000}};
  for (const Case &c : cases) {
    uint32_t r, g, b;
    cfbVisualMasks(c.depth, &r, &g, &b);
    EXPECT_EQ(r, c.red) << c.depth;
    EXPECT_EQ(g, c.green) << c.depth;
    EXPECT_EQ(b, c.blue) << c.depth;
  }
  ASSERT_TRUE(Build(0x80, 8));
  for (int i = 0; i < visualCount; ++i) {
    const VisualRecord &v = visuals[i];
    bool masked = v.visualClass == VisualStaticColor || v.visualClass == VisualTrueColor ||
                  v.visualClass == VisualDirectColor;
    EXPECT_EQ(v.redMask, masked ? 0x07u : 0u) << v.visualClass;
    EXPECT_EQ(v.greenOffset, masked ? 3u : 0u) << v.visualClass;
    EXPECT_EQ(v.blueOffset, masked ? 6u : 0u) << v.visualClass;
    // StaticColor has masks but is still indexed by the whole pixel, so it keeps 256 entries. The
    // split classes index each channel separately and need 8, enough for the widest channel of 3
    // bits.
    bool split = v.visualClass == VisualTrueColor || v.visualClass == VisualDirectColor;
    EXPECT_EQ(v.colormapEntries, split ? 8 : 256) << v.visualClass;
  }
}

// Makes a visual without the list builder, so the colour tests need no screen table. At depth 8
// green starts at bit 3 and blue at 3 + (5 + 1) / 2 = 6. The red offset stays 0, and classes
// without masks keep zero masks and offsets.
VisualRecord MakeVisual(int visualClass, int depth, int bitsPerRGB) {
  VisualRecord v{};
  v.visualClass = uint16_t(visualClass);
  v.bitsPerRGBValue = uint16_t(bitsPerRGB);
  v.colormapEntries = uint16_t(1 << depth);
  if (visualClass == VisualTrueColor || visualClass == VisualDirectColor || visualClass == VisualStaticColor) {
    cfbVisualMasks(depth, &v.redMask, &v.greenMask, &v.blueMask);
    v.greenOffset = (depth + 2) / 3;
    v.blueOffset = v.greenOffset + (depth - v.greenOffset + 1) / 2;
    if (visualClass != VisualStaticColor) v.colormapEntries = uint16_t(1 << v.greenOffset);
  }
  return v;
}

TEST(CfbRoundColour, RoundsToWhatTheVisualCanShow) {
  struct Case {
    int visualClass, depth, bits;
    uint16_t in[3], out[3];
  };
  // PseudoColor and DirectColor round by the bits per RGB value: with 6 bits 0x8000 becomes step
  // 32 of 63, and 32 * 65535 / 63 truncates to 33287. TrueColor rounds by channel width instead,
  // so 0x8000 is step 4 of 7 in red and green but step 2 of 3 in blue, and a grey input comes out
  // uneven.
  const Case cases[] = {
      {VisualPseudoColor, 8, 6, {0xFFFF, 0x8000, 0}, {0xFFFF, 33287, 0}},
      {VisualDirectColor, 8, 6, {0x8000, 0xFFFF, 0x0400}, {33287, 0xFFFF, 1040}},
      // 30% of full red is a grey of 19660 before the 6-bit scaling.
      {VisualGrayScale, 8, 6, {0xFFFF, 0, 0}, {19764, 19764, 19764}},
      {VisualTrueColor, 8, 8, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0, 0xFFFF}},
      {VisualTrueColor, 8, 8, {0x8000, 0x8000, 0x8000}, {37522, 37522, 43690}},
      {VisualStaticGray, 1, 8, {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF}},
      {VisualStaticGray, 1, 8, {0x4000, 0x4000, 0x4000}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    VisualRecord v = MakeVisual(c.visualClass, c.depth, c.bits);
    // The rounding works in place through pointers, so the inputs are copied out of the constant
    // table first.
    uint16_t r = c.in[0], g = c.in[1], b = c.in[2];
    cfbRoundColourToVisual(&r, &g, &b, &v);
    EXPECT_EQ(r, c.out[0]) << c.visualClass;
    EXPECT_EQ(g, c.out[1]) << c.visualClass;
    EXPECT_EQ(b, c.out[2]) << c.visualClass;
  }
}

// Gives the fill and spread functions a colormap with 256 cells per channel laid end to end in one
// vector. The record points into this object's own visual and cells, so a copy would still refer
// to the original.
struct TestColormap {
  explicit TestColormap(const VisualRecord &v) : visual(v), cells(3 * 256) {
    record.visual = &visual;
    record.visualClass = visual.visualClass;
    record.red = cells.data();
    record.green = cells.data() + 256;
    record.blue = cells.data() + 512;
  }
  VisualRecord visual;
  std::vector<ColormapCell> cells;
  ColormapRecord record{};
};

TEST(CfbStaticColormap, FillsTrueColorStaticColorAndStaticGrayCells) {
  TestColormap tc(MakeVisual(VisualTrueColor, 8, 8));
  cfbFillStaticColormap(&tc.record);
  EXPECT_EQ(tc.record.red[7].colour.plain.red, 0xFFFF);
  EXPECT_EQ(tc.record.red[0].colour.plain.red, 0);
  EXPECT_EQ(tc.record.blue[3].colour.plain.blue, 0xFFFF);  // blue has 2 bits
  // Step 1 of 3 in a 2-bit channel is 65535 / 3 = 21845.
  EXPECT_EQ(tc.record.blue[1].colour.plain.blue, 21845);
  TestColormap sc(MakeVisual(VisualStaticColor, 8, 8));
  cfbFillStaticColormap(&sc.record);
  // StaticColor keeps the whole colour in the red table, indexed by the full pixel: 0xC7 is 11 000
  // 111 in binary, read as blue, green, red.
  const ColormapCell &c = sc.record.red[0xC7];  // red 7, green 0, blue 3
  EXPECT_EQ(c.colour.plain.red, 0xFFFF);
  EXPECT_EQ(c.colour.plain.green, 0);
  EXPECT_EQ(c.colour.plain.blue, 0xFFFF);
  VisualRecord grey = MakeVisual(VisualStaticGray, 2, 8);
  TestColormap sg(grey);
  cfbFillStaticColormap(&sg.record);
  // Depth 2 gives four greys, so cell 1 is a third of full intensity. Green and blue are read from
  // the red table because a grey map also uses a single table.
  EXPECT_EQ(sg.record.red[1].colour.plain.green, 21845);
  EXPECT_EQ(sg.record.red[3].colour.plain.blue, 0xFFFF);
}

TEST(CfbSpreadDirectColours, ARedStoreSpreadsOverEveryGreenAndBlue) {
  TestColormap dc(MakeVisual(VisualDirectColor, 8, 8));
  // The value is stored in the colormap and not in the request, whose red stays 0. Finding 0x1234
  // in the output proves that the colours are read from the cells.
  dc.record.red[5].colour.plain.red = 0x1234;
  WireColorItem in{};
  in.pixel = 5;
  in.flags = 1;
  std::vector<WireColorItem> out(256);
  // Red fixes 3 of the 8 pixel bits, and the other 5 run through 2^5 = 32 combinations.
  ASSERT_EQ(cfbSpreadDirectColours(&dc.record, 1, &in, out.data()), 32);
  // The set catches repeated pixels, which the returned count alone would not reveal.
  std::set<uint32_t> pixels;
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(out[i].flags, 1);
    EXPECT_EQ(out[i].pixel & 0x07, 5u);
    EXPECT_EQ(out[i].red, 0x1234);
    pixels.insert(out[i].pixel);
  }
  EXPECT_EQ(pixels.size(), 32u);
  // Green and blue of the same pixel add their flags to the same items.
  in.flags = 2 | 4;
  // 32 pixels for green, 64 for blue, 8 of them the same.
  EXPECT_EQ(cfbSpreadDirectColours(&dc.record, 1, &in, out.data()), 32 + 64 - 8);
}

// Adds one screen with a root window and two colormaps that are fixture members. Only the default
// one is registered as a resource, so it can be found from the id in the screen record.
class Installed : public Visuals {
 protected:
  void SetUp() override {
    Visuals::SetUp();
    // The screen and root records have no initialiser, so they are cleared before the few fields
    // needed here are set.
    std::memset(static_cast<void *>(&screen), 0, sizeof screen);
    std::memset(static_cast<void *>(&root), 0, sizeof root);
    screen.index = 0;
    screen.InstallColormap = cfbInstallColormap;
    screen.defaultColormap = FakeClientID(0);
    root.drawable.screen = &screen;
    root.optional = &rootOptional;
    savedRoots = RootWindows;
    RootWindows = roots;
    roots[0] = &root;
    InstalledColormaps[0] = nullptr;
    for (ColormapRecord *c : {&defaultMap, &other}) c->screen = &screen;
    defaultMap.id = screen.defaultColormap;
    other.id = FakeClientID(0);
    ASSERT_TRUE(AddResource(defaultMap.id, ResourceTypeColormap, &defaultMap));
  }
  void TearDown() override {
    // This entry must go before the base TearDown releases the client's resources, because
    // defaultMap is a member of the fixture and not an allocated record.
    ReleaseResourceOfType(defaultMap.id, ResourceTypeColormap, true);
    RootWindows = savedRoots;
    InstalledColormaps[0] = nullptr;
    Visuals::TearDown();
  }
  ScreenRecord screen;
  WindowRecord root;
  WindowOptionalRecord rootOptional{};
  WindowRecord *roots[1] = {};
  WindowRecord **savedRoots = nullptr;
  ColormapRecord defaultMap{}, other{};
};

TEST_F(Installed, InstallUninstallAndFree) {
  uint32_t ids[1] = {};
  cfbInstallColormap(&other);
  EXPECT_EQ(InstalledColormaps[0], &other);
  EXPECT_EQ(cfbListInstalledColormaps(&screen, ids), 1);
  EXPECT_EQ(ids[0], other.id);
  // Uninstalling the installed colormap brings back the default one.
  cfbUninstallColormap(&other);
  EXPECT_EQ(InstalledColormaps[0], &defaultMap);
  // The default colormap stays installed; a colormap not installed changes nothing.
  cfbUninstallColormap(&defaultMap);
  cfbUninstallColormap(&other);
  EXPECT_EQ(InstalledColormaps[0], &defaultMap);
  // A freed colormap is not left in the table.
  cfbFreeColormap(&other);
  EXPECT_EQ(InstalledColormaps[0], &defaultMap);
  // Freeing the default while it is installed leaves nothing to fall back on, so the slot becomes
  // null. This has to be the last step, as the earlier ones rely on the default.
  cfbFreeColormap(&defaultMap);
  EXPECT_EQ(InstalledColormaps[0], nullptr);
}

}  // namespace
