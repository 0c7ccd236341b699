// ConvertToIndex with real colormaps: the cells a grey or colour image gets
// (read back with the core's colour query), the ColorList that keeps them,
// a colormap that runs full (the fill pixel and the ColorAlloc event),
// colour keys wider than a byte, DirectColor's one cell per step of the
// primaries, and a colormap freed or a ColorList taken while a run goes on.
#include "cfb.h"
#include "colormap.h"
#include "ext/xie/spatial/spatial_fixture.h"

namespace xie_test {
namespace {

// Each test makes a colormap on one of the fixture's own visuals, fills SourceImage, runs an
// element built by ToIndex and then looks in three places: SinkImage for the cell numbers,
// ColourOf for what those cells hold, and List() for the cells the run recorded. SetUp points the
// global screen at these visuals and at colormap hooks that need no display, and creates the color
// list that ToIndex names; TearDown puts the screen back. A VisualIndex value is both a slot in
// the visuals array and the offset of that visual's id.
enum VisualIndex { Pseudo8, Pseudo6, Pseudo4, PseudoWide, Pseudo16Entries, Direct, Gray, VisualCount };

class ConvertToIndexTest : public SpatialTest {
 protected:
  void SetUp() override {
    SpatialTest::SetUp();
    // The copy is taken before the first change below, so TearDown can undo all of them at once.
    saved = screen;
    auto visual = [&](VisualIndex i, uint16_t visualClass, uint16_t bits, uint16_t entries) {
      // Clearing the record leaves the masks and offsets zero; values beyond the four arguments
      // must therefore be set after this call, as for Direct.
      visuals[i] = VisualRecord{};
      visuals[i].visualId = 0x40 + uint32_t(i);
      visuals[i].visualClass = visualClass;
      visuals[i].bitsPerRGBValue = bits;
      visuals[i].colormapEntries = entries;
      visuals[i].planeCount = 8;
    };
    visual(Pseudo8, VisualPseudoColor, 8, 256);
    visual(Pseudo6, VisualPseudoColor, 6, 256);
    visual(Pseudo4, VisualPseudoColor, 4, 256);
    visual(PseudoWide, VisualPseudoColor, 16, 256);
    visual(Pseudo16Entries, VisualPseudoColor, 8, 16);
    visual(Direct, VisualDirectColor, 8, 16);
    // Four bits for each primary match the 16 entries: pixel 0x3A5 selects red entry 5, green
    // entry 10 and blue entry 3. The plane count of 12 replaces the 8 that the lambda stored.
    visuals[Direct].redMask = 0x00F, visuals[Direct].greenMask = 0x0F0, visuals[Direct].blueMask = 0xF00;
    visuals[Direct].greenOffset = 4, visuals[Direct].blueOffset = 8, visuals[Direct].planeCount = 12;
    visual(Gray, VisualGrayScale, 8, 256);
    screen.visuals = visuals;
    screen.visualCount = VisualCount;
    screen.maxInstalledColormaps = 1;
    screen.CreateColormap = cfbFillStaticColormap;
    screen.FreeColormap = cfbFreeColormap;
    screen.InstallColormap = cfbInstallColormap;
    screen.UninstallColormap = cfbUninstallColormap;
    screen.ListInstalledColormaps = cfbListInstalledColormaps;
    // There is no hardware palette to load; ColourOf reads the colours back from the colormap
    // record.
    screen.StoreColors = [](ColormapRecord *, int, WireColorItem *) {};
    screen.RoundColour = cfbRoundColourToVisual;
    list = client(0).Id(60);
    ASSERT_EQ(XieRequest(client(0), CreateColorList, Body(client(0)).Card32(list)), 0);
  }
  void TearDown() override {
    // The base teardown runs first, so whatever it releases still finds the hooks and visuals set
    // up here. The screen must not keep pointing into this object's visuals array once the object
    // is gone.
    XieRunTest::TearDown();
    screen = saved;
  }

  // AllocNone leaves all cells free, so the run itself has to allocate the ones it uses. The low
  // part of the id must differ between colormaps that live in the same test, hence 50 and 51 or a
  // counter in the callers.
  uint32_t Colormap(VisualIndex v, uint32_t low) {
    uint32_t id = client(0).Id(low);
    ColormapRecord *cm = nullptr;
    EXPECT_EQ(MakeColormap(id, &screen, &visuals[v], &cm, AllocNone, client(0).record.index), ErrorSuccess);
    return id;
  }
  ColormapRecord *Record(uint32_t id) {
    return static_cast<ColormapRecord *>(FindResourceByType(id, ResourceTypeColormap));
  }
  ColorList *List() { return static_cast<ColorList *>(FindResourceByType(list, Xie.colorListType)); }

  // A negative fill sends technique 0 with no parameter words; otherwise technique 2 with one
  // word, the fill pixel, so fill 7 ends the element with 2, 1, 7. The target list comes from the
  // member `list`, which a test changes to name another one.
  std::vector<uint8_t> ToIndex(uint32_t colormap, bool notify = false, int fill = -1) {
    ElementBytes e = Element(ElementConvertToIndex);
    e.C16(1).C8(notify).C8(0).C32(colormap).C32(list).C16(fill >= 0 ? 2 : 0).C16(fill >= 0 ? 1 : 0);
    if (fill >= 0) e.C32(uint32_t(fill));
    return e.Done();
  }
  // The colour of a cell.
  WireRGBEntry ColourOf(uint32_t colormap, uint32_t pixel) {
    WireRGBEntry rgb{};
    EXPECT_EQ(ColormapQueryColors(Record(colormap), 1, &pixel, &rgb).error, ErrorSuccess);
    return rgb;
  }
  std::vector<Packet> ColorAllocEvents() {
    std::vector<Packet> events;
    // The mask drops the top bit of the type, which X sets on events that come from SendEvent.
    for (const Packet &p : Packets(client(0)))
      if ((p.type & 0x7F) == Xie.eventBase + XieEventColorAlloc) events.push_back(p);
    return events;
  }

  ScreenRecord saved{};
  VisualRecord visuals[VisualCount]{};
  uint32_t list = 0;
};

TEST_P(ConvertToIndexTest, AGreyImageGetsOneCellPerGrey) {
  uint32_t cm = Colormap(Pseudo8, 50);
  Plane grey = MakePlane(3, 1, 256);
  grey.pixels = {0, 255, 0};
  SourceImage = {grey};
  ASSERT_TRUE(Run(ToIndex(cm)).empty());
  const Plane &out = SinkImage[0];
  ASSERT_EQ(out.width, 3u);
  EXPECT_EQ(out.At(0, 0), out.At(2, 0));
  EXPECT_NE(out.At(0, 0), out.At(1, 0));
  EXPECT_EQ(ColourOf(cm, out.At(0, 0)).red, 0);
  EXPECT_EQ(ColourOf(cm, out.At(1, 0)).green, 65535);
  // This has to be an ASSERT, since two entries are read through the cells pointer below.
  ASSERT_EQ(List()->cellCount, 2u);
  EXPECT_EQ(List()->colormapId, cm);
  std::vector<uint32_t> cells(List()->cells, List()->cells + 2), want = {out.At(0, 0), out.At(1, 0)};
  // Both sides are sorted because the order in which the list records its cells is not part of the
  // check.
  std::sort(cells.begin(), cells.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cells, want);
}

TEST_P(ConvertToIndexTest, FewerBitsPerValueShareCells) {
  uint32_t cm = Colormap(Pseudo6, 50);
  Plane grey = MakePlane(6, 1, 256);
  grey.pixels = {0, 1, 2, 3, 4, 255};
  SourceImage = {grey};
  ASSERT_TRUE(Run(ToIndex(cm)).empty());
  const Plane &out = SinkImage[0];
  // Six bits of an eight-bit grey drop the low two: 0 to 3 become 0, 4 becomes 1 and 255 becomes
  // 63, which makes three cells.
  for (uint32_t x = 1; x < 4; x++) EXPECT_EQ(out.At(x, 0), out.At(0, 0));
  EXPECT_NE(out.At(4, 0), out.At(0, 0));
  EXPECT_EQ(List()->cellCount, 3u);
  EXPECT_EQ(ColourOf(cm, out.At(5, 0)).blue, 65535);
}

// Sixteen cells for twenty greys: the first sixteen get cells, the rest
// the fill pixel; with notify one ColorAlloc reports the sixteen.
TEST_P(ConvertToIndexTest, AFullColormapGivesTheFillPixelAndOneEvent) {
  // Both passes name the same list but a new colormap. The second still expects 16 cells, so a run
  // replaces what the list held and does not add to it.
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify);
    uint32_t cm = Colormap(Pseudo16Entries, notify ? 50 : 51);
    Plane grey = MakePlane(20, 2, 256);
    for (uint32_t i = 0; i < 40; i++) grey.pixels[i] = (i % 20) * 10;
    SourceImage = {grey};
    ASSERT_TRUE(Run(ToIndex(cm, notify, 7)).empty());
    const Plane &out = SinkImage[0];
    // Row 1 repeats the greys of row 0, so this also checks that a grey seen again finds its cell
    // after the map has filled up. Grey 150 at x 15 reads back as 150 * 257 = 38550.
    for (uint32_t x = 0; x < 16; x++) EXPECT_EQ(ColourOf(cm, out.At(x, 1)).red, uint16_t(x * 10 * 257)) << x;
    for (uint32_t x = 16; x < 20; x++) EXPECT_EQ(out.At(x, 0), 7u);
    EXPECT_EQ(List()->cellCount, 16u);
    std::vector<Packet> events = ColorAllocEvents();
    ASSERT_EQ(events.size(), notify ? 1u : 0u);
    if (notify) {
      WireReader r{events[0].bytes, Swapped()};
      EXPECT_EQ(r.Card16(18), ElementConvertToIndex);
      EXPECT_EQ(r.Card32(20), list);
      // The element number: the conversion stands second, between the source and the sink.
      EXPECT_EQ(r.Card16(24), 2);
      EXPECT_EQ(r.Card32(28), 16u);
    }
  }
}

// Colour images: a direct table for few index bits, a hash table for
// more; components wider than a byte keep distinct cells.
TEST_P(ConvertToIndexTest, ColourImagesGetACellPerColour) {
  struct Case {
    VisualIndex visual;
    uint32_t levels[3];
    uint32_t cells;
  } cases[] = {{Pseudo4, {256, 256, 256}, 3}, {Pseudo8, {256, 256, 256}, 4}, {PseudoWide, {4096, 4096, 128}, 5}};
  uint32_t low = 50;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.visual << " " << c.levels[0]);
    uint32_t cm = Colormap(c.visual, low++);
    const uint32_t colours[][3] = {{0, 0, 0}, {0x100, 0, 0}, {1, 2, 3}, {17, 34, 51}, {0x100, 0, 0}, {64, 0, 127}};
    SourceImage.clear();
    for (int b = 0; b < 3; b++) {
      Plane p = MakePlane(6, 1, c.levels[b]);
      for (uint32_t x = 0; x < 6; x++) p.pixels[x] = colours[x][b] % c.levels[b];
      SourceImage.push_back(p);
    }
    ASSERT_TRUE(Run(ToIndex(cm)).empty());
    const Plane &out = SinkImage[0];
    uint32_t bits = visuals[c.visual].bitsPerRGBValue;
    for (uint32_t x = 0; x < 6; x++) {
      WireRGBEntry rgb = ColourOf(cm, out.At(x, 0));
      const uint16_t got[3] = {rgb.red, rgb.green, rgb.blue};
      for (int b = 0; b < 3; b++) {
        // The expected colour drops the bits the visual cannot hold and stretches the rest over 16
        // bits. For Pseudo4, blue 51 becomes 51 >> 4 = 3 of 15, or 13107. The tolerance is one
        // step of the visual's precision plus one.
        uint32_t depth = XieDepthOfLevels(c.levels[b]), shift = depth > bits ? depth - bits : 0;
        uint32_t r = (SourceImage[size_t(b)].At(x, 0) >> shift), top = (c.levels[b] >> shift) - 1;
        EXPECT_NEAR(got[b], uint32_t(r * (65535.0 / top)), 65535.0 / double(1u << bits) + 1)
            << "pixel " << x << " band " << b;
      }
    }
    // 0x100 has a zero low byte, so only a key that holds the whole component tells pixel 1 from
    // black.
    if (c.levels[0] == 4096) {
      EXPECT_NE(out.At(0, 0), out.At(1, 0)) << "a key of the low bytes only";
    }
    EXPECT_EQ(out.At(1, 0), out.At(4, 0));
    EXPECT_EQ(List()->cellCount, c.cells);
  }
}

// DirectColor: as many cells as the primary with the most distinct values
// has values; each pixel's parts come from its own primary.
TEST_P(ConvertToIndexTest, DirectColorAllocatesPerPrimaryStep) {
  uint32_t cm = Colormap(Direct, 50);
  SourceImage.clear();
  // Red has the most values, so ten cells serve all three primaries; separate cells for each
  // combination of values would not fit the 16 entries.
  const uint32_t distinct[3] = {10, 3, 7};
  for (int b = 0; b < 3; b++) {
    Plane p = MakePlane(30, 2, 256);
    for (uint32_t i = 0; i < 60; i++) p.pixels[i] = (i % distinct[b]) * 20 + uint32_t(b);
    SourceImage.push_back(p);
  }
  ASSERT_TRUE(Run(ToIndex(cm)).empty());
  EXPECT_EQ(List()->cellCount, 10u);
  const Plane &out = SinkImage[0];
  for (uint32_t x = 0; x < 30; x++) {
    // Row 1 starts at i = 30, where blue is at step 30 % 7 = 2 while red and green are back at 0,
    // so the primaries are out of step with each other here.
    WireRGBEntry rgb = ColourOf(cm, out.At(x, 1));
    EXPECT_NEAR(rgb.red, SourceImage[0].At(x, 1) * 257.0, 257) << x;
    EXPECT_NEAR(rgb.green, SourceImage[1].At(x, 1) * 257.0, 257) << x;
    EXPECT_NEAR(rgb.blue, SourceImage[2].At(x, 1) * 257.0, 257) << x;
  }
}

TEST_P(ConvertToIndexTest, ValidationRefusals) {
  uint32_t gray = Colormap(Gray, 50), pseudo = Colormap(Pseudo8, 51);
  SourceImage = {PatternPlane(4, 4, 256), PatternPlane(4, 4, 256), PatternPlane(4, 4, 256)};
  // Three bands do not go with a GrayScale visual.
  EXPECT_EQ(Run(ToIndex(gray)), std::vector<int>{FloErrorMatch});
  EXPECT_EQ(Run(ToIndex(client(0).Id(70))), std::vector<int>{FloErrorColormap});
  SourceImage = {PatternPlane(4, 4, 256)};
  EXPECT_EQ(Run(ToIndex(pseudo, false, 9) /* fill given */).size(), 0u);
  uint32_t saveList = list;
  // Id 71 has no resource behind it. ToIndex reads the member, so it is swapped for this one run.
  list = client(0).Id(71);
  EXPECT_EQ(Run(ToIndex(pseudo)), std::vector<int>{FloErrorColorList});
  list = saveList;
}

// A run that goes on from the work queue holds its ColorList: another flo
// cannot take it; freeing the colormap meanwhile ends the run with a
// colormap error, and the list is left empty.
TEST_P(ConvertToIndexTest, AColormapFreedDuringTheRunEndsIt) {
  uint32_t cm = Colormap(Pseudo8, 50);
  // The budget is far too small for 512 by 200 pixels, so Run returns with the flo still active;
  // its empty result means only that no error has come yet.
  Xie.runBudget = 2;
  SourceImage = {PatternPlane(512, 200, 256)};
  ASSERT_TRUE(Run(ToIndex(cm)).empty());
  Photoflo *flo = ImmediateFlo(space, client(0).Id(100));
  ASSERT_NE(flo, nullptr);
  // Another client's flo cannot take the list while this run holds it.
  TestClient &other = client(1);
  uint32_t otherSpace = other.Id(1);
  ASSERT_EQ(Create(other, CreatePhotospace, otherSpace), 0);
  Wire w = Body(other).Card32(otherSpace).Card32(other.Id(2)).Card16(3).Card8(0).Card8(0);
  for (const auto &e : {Source(), ToIndex(cm), Sink(2)}) w.Append(e.data(), e.size());
  // The request itself succeeds; the refusal arrives as a flo error, which the next line reads.
  ASSERT_EQ(XieRequest(other, ExecuteImmediate, w), 0);
  EXPECT_EQ(FloErrorClasses(other), std::vector<int>{FloErrorAccess});
  // The colormap has to go before Continue, while the flo is still waiting for its next pass.
  ReleaseResource(cm, 0);
  Continue();
  EXPECT_EQ(ImmediateFlo(space, client(0).Id(100)), nullptr);
  EXPECT_EQ(FloErrorClasses(client(0)), std::vector<int>{FloErrorColormap});
  // The list resource outlives the failed run; only its cells are gone.
  EXPECT_EQ(List()->cellCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ConvertToIndexTest, testing::Bool());

}  // namespace
}  // namespace xie_test
