// Colour allocation in every visual class: shared read-only cells, nearest
// cells of static maps, writable cells and plane groups, FreeColors with
// plane masks, StoreColors and QueryColors, CopyColormapAndFree, the
// entries that free another client's cells, and ColormapNotify.
#include <gtest/gtest.h>

#include <bit>

#include "colormap_test_screen.h"
#include "gc.h"

namespace colormap_test {
namespace {

using ColormapAlloc = ColormapScreen;

TEST_F(ColormapAlloc, EqualColoursShareAPseudoColorCellUntilBothAreFreed) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t a = Alloc(cm, 0x1000, 0x2000, 0x3000), b = Alloc(cm, 0x1000, 0x2000, 0x3000);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cm->red[a].refCount, 2);
  EXPECT_EQ(cm->freeRed, 255);
  ASSERT_EQ(ColormapFreeColors(cm, 1, 1, &a, 0).error, ErrorSuccess);
  EXPECT_EQ(cm->red[a].refCount, 1);
  ASSERT_EQ(ColormapFreeColors(cm, 1, 1, &a, 0).error, ErrorSuccess);
  EXPECT_EQ(cm->red[a].refCount, 0);
  EXPECT_EQ(cm->freeRed, 256);
  EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &a, 0).error, ErrorBadAccess);
}

TEST_F(ColormapAlloc, AFullPseudoColorMapRefusesANewColour) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  for (int i = 0; i < 256; i++) Alloc(cm, uint16_t(i), 0, 0);
  int error = 0;
  Alloc(cm, 0xFFFF, 0xFFFF, 0xFFFF, 1, &error);
  EXPECT_EQ(error, ErrorBadAlloc);
  // An equal colour is still shared.
  EXPECT_EQ(Alloc(cm, 7, 0, 0), 7u);
}

struct ClassCase {
  uint16_t visualClass;
  uint16_t rgb[3];
  uint32_t pixel;
  uint16_t shown[3];
};

// Static classes answer with the nearest cell; TrueColor builds the pixel
// from the nearest value of each component.
TEST_F(ColormapAlloc, AllocColorInEveryClass) {
  const ClassCase cases[] = {
      {VisualStaticGray, {0xFFFF, 0xFFFF, 0xFFFF}, 255, {0xFFFF, 0xFFFF, 0xFFFF}},
      {VisualStaticGray, {0, 0, 0}, 0, {0, 0, 0}},
      {VisualStaticColor, {0xFFFF, 0, 0}, 0x07, {0xFFFF, 0, 0}},
      {VisualStaticColor, {0, 0, 0xFFFF}, 0xC0, {0, 0, 0xFFFF}},
      {VisualTrueColor, {0xFFFF, 0xFFFF, 0}, 0x3F, {0xFFFF, 0xFFFF, 0}},
      {VisualTrueColor, {0, 0, 0xFFFF}, 0xC0, {0, 0, 0xFFFF}},
      {VisualPseudoColor, {0x1234, 0x5678, 0x9ABC}, 0, {0x1234, 0x5678, 0x9ABC}},
      {VisualDirectColor, {0x1234, 0x5678, 0x9ABC}, 0, {0x1234, 0x5678, 0x9ABC}},
  };
  uint32_t low = 0x100;
  for (const ClassCase &c : cases) {
    SCOPED_TRACE(c.visualClass);
    ColormapRecord *cm = Make(c.visualClass, 1, AllocNone, low++);
    uint16_t r = c.rgb[0], g = c.rgb[1], b = c.rgb[2];
    uint32_t pixel = 0;
    ASSERT_EQ(ColormapAllocColor(cm, &r, &g, &b, &pixel, 1), ErrorSuccess);
    EXPECT_EQ(pixel, c.pixel);
    EXPECT_EQ(r, c.shown[0]);
    EXPECT_EQ(g, c.shown[1]);
    EXPECT_EQ(b, c.shown[2]);
    // The cell stays listed for the client: freeing it succeeds once.
    EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &pixel, 0).error, ErrorSuccess);
    EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &pixel, 0).error, ErrorBadAccess);
  }
}

TEST(FindColorCell, TheNearestCellWinsAndTiesGoToTheLowestIndex) {
  ColormapCell cells[3] = {};
  cells[1].colour.plain = {256, 256, 256};
  cells[2].colour.plain = {0, 0, 0xFFFF};
  const uint16_t half[3] = {128, 128, 128}, above[3] = {129, 129, 129}, blue[3] = {0, 0, 0xF000};
  EXPECT_EQ(FindColorCell(cells, 3, half, ComponentAll), 0);
  EXPECT_EQ(FindColorCell(cells, 3, above, ComponentAll), 1);
  EXPECT_EQ(FindColorCell(cells, 3, blue, ComponentAll), 2);
  // One component alone: blue's distance ignores red and green.
  EXPECT_EQ(FindColorCell(cells, 2, blue, ComponentBlue), 1);
  EXPECT_EQ(FindColorCell(cells, 0, blue, ComponentAll), 0);
}

TEST_F(ColormapAlloc, GrayScaleAllocatesTheGreyOfTheColour) {
  ColormapRecord *cm = Make(VisualGrayScale);
  uint16_t r = 0xFFFF, g = 0, b = 0;
  uint32_t pixel = 0;
  ASSERT_EQ(ColormapAllocColor(cm, &r, &g, &b, &pixel, 1), ErrorSuccess);
  EXPECT_EQ(r, 19660);
  EXPECT_EQ(b, 19660);
}

TEST_F(ColormapAlloc, DirectColorAllocatesPerComponentAndSharesEqualValues) {
  ColormapRecord *cm = Make(VisualDirectColor);
  uint32_t a = Alloc(cm, 0x1000, 0x2000, 0x3000);
  uint32_t b = Alloc(cm, 0x1000, 0x9000, 0x3000);
  EXPECT_EQ(a, 0u);
  // Red and blue shared, green took the next cell.
  EXPECT_EQ(b, 1u << 3);
  EXPECT_EQ(cm->red[0].refCount, 2);
  EXPECT_EQ(cm->green[1].refCount, 1);
  EXPECT_EQ(cm->freeGreen, 6);
  EXPECT_EQ(cm->freeBlue, 3);
  // Fill the four blue cells: a fifth blue value fails and takes nothing.
  for (uint16_t v : {0x4000, 0x5000, 0x6000}) Alloc(cm, 0x1000, 0x2000, v);
  int error = 0;
  Alloc(cm, 0x7777, 0x7777, 0x7777, 1, &error);
  EXPECT_EQ(error, ErrorBadAlloc);
  EXPECT_EQ(cm->freeRed, 7);
  EXPECT_EQ(cm->freeGreen, 6);
}

TEST_F(ColormapAlloc, ContiguousCellsWithTwoPlanesTakeTheLowestGroup) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixels[2], masks[2];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 2, true, pixels, masks), ErrorSuccess);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(masks[0] | masks[1], 3u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(cm->red[i].refCount, CellWritable);
  // The next two groups: cell 4 is taken first, so they start at 8 and 12.
  Alloc(cm, 1, 2, 3);
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 2, 2, true, pixels, masks), ErrorSuccess);
  EXPECT_EQ(pixels[0], 8u);
  EXPECT_EQ(pixels[1], 12u);
  EXPECT_EQ(cm->freeRed, 256 - 4 - 1 - 8);
}

TEST_F(ColormapAlloc, PlaneCountsThatCannotFitAreRefused) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixels[4], masks[40];
  EXPECT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 9, false, pixels, masks), ErrorBadAlloc);
  EXPECT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 32, false, pixels, masks), ErrorBadAlloc);
  EXPECT_EQ(ColormapAllocColorCells(&Client(1), cm, 2, 8, false, pixels, masks), ErrorBadAlloc);
  EXPECT_EQ(cm->freeRed, 256);
  EXPECT_EQ(cm->pixelCountsRed[1], 0);
  ColormapRecord *fixed = Make(VisualStaticColor, 1, AllocNone, 0x200);
  EXPECT_EQ(ColormapAllocColorCells(&Client(1), fixed, 1, 0, false, pixels, masks), ErrorBadAlloc);
}

TEST_F(ColormapAlloc, NonContiguousPlanesAreFoundWhenNoContiguousGroupIsFree) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  // Every window of three contiguous bits holds bit 2 or bit 5: holding
  // the cells with either set leaves only split masks.
  for (int i = 0; i < 256; i++)
    if (i & 0x24) cm->red[i].refCount = CellServerHeld;
  uint32_t pixels[1], masks[3];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 3, false, pixels, masks), ErrorSuccess);
  uint32_t mask = masks[0] | masks[1] | masks[2];
  EXPECT_EQ(mask, 0x0Bu);
  EXPECT_EQ(std::popcount(mask), 3);
  EXPECT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 3, true, pixels, masks), ErrorBadAlloc);
}

TEST_F(ColormapAlloc, OneRedPlaneMakesGreenAndBlueSharedByTwoCells) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixel, r, g, b;
  ASSERT_EQ(ColormapAllocColorPlanes(&Client(1), cm, 1, 1, 0, 0, false, &pixel, &r, &g, &b), ErrorSuccess);
  EXPECT_EQ(pixel, 0u);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(g | b, 0u);
  ASSERT_TRUE(cm->red[0].shared && cm->red[1].shared);
  EXPECT_EQ(cm->red[0].colour.shared.green, cm->red[1].colour.shared.green);
  EXPECT_EQ(cm->red[0].colour.shared.green->refCount, 2);
  EXPECT_EQ(cm->red[0].colour.shared.blue->refCount, 2);
  EXPECT_NE(cm->red[0].colour.shared.red, cm->red[1].colour.shared.red);
  EXPECT_EQ(cm->red[0].colour.shared.red->refCount, 1);
  // Storing green into one cell changes both, and the screen hears of the other.
  stored.clear();
  WireColorItem item = {0, 0x1111, 0x2222, 0x3333, DoGreen, 0};
  ASSERT_EQ(ColormapStoreColors(cm, 1, &item).error, ErrorSuccess);
  EXPECT_EQ(CellGreen(cm->red[1]), 0x2222);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].pixel, 1u);
  EXPECT_EQ(stored[0].flags, DoGreen);
  EXPECT_EQ(stored[1].pixel, 0u);
  // Freeing the group frees both cells and their shared colours.
  ASSERT_EQ(ColormapFreeColors(cm, 1, 1, &pixel, r).error, ErrorSuccess);
  EXPECT_EQ(cm->red[0].refCount, 0);
  EXPECT_EQ(cm->red[1].refCount, 0);
  EXPECT_EQ(cm->freeRed, 256);
}

TEST_F(ColormapAlloc, DirectColorCellsGiveOnePlanePerComponentBit) {
  ColormapRecord *cm = Make(VisualDirectColor);
  uint32_t pixels[1], masks[1];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 1, true, pixels, masks), ErrorSuccess);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(masks[0], 0x01u | 0x08u | 0x40u);
  uint32_t r, g, b;
  ASSERT_EQ(ColormapAllocColorPlanes(&Client(1), cm, 1, 1, 1, 0, true, pixels, &r, &g, &b), ErrorSuccess);
  // Red and green groups {2, 3} under their lowest bit; blue one free cell.
  EXPECT_EQ(pixels[0], 2u | (2u << 3) | (2u << 6));
  EXPECT_EQ(r, 0x01u);
  EXPECT_EQ(g, 0x08u);
  EXPECT_EQ(b, 0u);
  // Blue has only four cells, so no third blue plane exists.
  EXPECT_EQ(ColormapAllocColorPlanes(&Client(1), cm, 1, 0, 0, 3, true, pixels, &r, &g, &b), ErrorBadAlloc);
}

TEST_F(ColormapAlloc, FreeColorsChecksPixelsAndMasks) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixel = Alloc(cm, 1, 1, 1);
  uint32_t never = 200, outside = 256;
  EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &never, 0).error, ErrorBadAccess);
  EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &outside, 0), (ErrorReport{ErrorBadValue, 256u}));
  // A mask bit above the visual's planes: the error value is pixel OR mask,
  // and the pixel is still freed.
  EXPECT_EQ(ColormapFreeColors(cm, 1, 1, &pixel, 0x100), (ErrorReport{ErrorBadValue, pixel | 0x100}));
  EXPECT_EQ(cm->red[pixel].refCount, 0);
  ColormapRecord *all = Make(VisualPseudoColor, 1, AllocAll, 0x200);
  EXPECT_EQ(ColormapFreeColors(all, 1, 1, &pixel, 0).error, ErrorBadAccess);
}

TEST_F(ColormapAlloc, StoreColorsStoresWritableCellsAndReportsTheRest) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t readOnly = Alloc(cm, 5, 5, 5);
  uint32_t pixels[2], masks[1];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 2, 0, false, pixels, masks), ErrorSuccess);
  WireColorItem items[4] = {{pixels[0], 0xAAAA, 0xBBBB, 0xCCCC, DoAllComponents, 0},
                            {readOnly, 1, 2, 3, DoAllComponents, 0},
                            {300, 1, 2, 3, DoAllComponents, 0},
                            {pixels[1], 0x1111, 0x2222, 0x3333, DoRed, 0}};
  stored.clear();
  EXPECT_EQ(ColormapStoreColors(cm, 4, items), (ErrorReport{ErrorBadValue, 300u}));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].pixel, pixels[0]);
  EXPECT_EQ(stored[1].pixel, pixels[1]);
  EXPECT_EQ(CellBlue(cm->red[pixels[0]]), 0xCCCC);
  EXPECT_EQ(CellRed(cm->red[pixels[1]]), 0x1111);
  EXPECT_EQ(CellRed(cm->red[readOnly]), 5);
  uint32_t query[3] = {pixels[0], readOnly, 256};
  WireRGBEntry rgb[3] = {};
  EXPECT_EQ(ColormapQueryColors(cm, 3, query, rgb), (ErrorReport{ErrorBadValue, 256u}));
  EXPECT_EQ(rgb[0].green, 0xBBBB);
  EXPECT_EQ(rgb[1].red, 5);
  items[0] = {readOnly, 1, 2, 3, DoAllComponents, 0};
  EXPECT_EQ(ColormapStoreColors(cm, 1, items).error, ErrorBadAccess);
  ColormapRecord *fixed = Make(VisualStaticColor, 1, AllocNone, 0x200);
  EXPECT_EQ(ColormapStoreColors(fixed, 1, items).error, ErrorBadAccess);
}

TEST_F(ColormapAlloc, DirectColorStoresNeedEveryComponentWritable) {
  ColormapRecord *cm = Make(VisualDirectColor);
  uint32_t readOnly = Alloc(cm, 1, 2, 3);
  uint32_t pixels[1], masks[1];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), cm, 1, 0, false, pixels, masks), ErrorSuccess);
  EXPECT_EQ(pixels[0], 1u | (1u << 3) | (1u << 6));
  WireColorItem items[3] = {{pixels[0], 0x4444, 0x5555, 0x6666, DoRed | DoBlue, 0},
                            {(pixels[0] & 0x3F) | (readOnly & 0xC0), 9, 9, 9, DoRed, 0},
                            {0x100, 9, 9, 9, DoRed, 0}};
  stored.clear();
  EXPECT_EQ(ColormapStoreColors(cm, 3, items).error, ErrorBadValue);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].green, CellGreen(cm->green[1]));
  EXPECT_EQ(CellRed(cm->red[1]), 0x4444);
  EXPECT_EQ(CellBlue(cm->blue[1]), 0x6666);
  WireRGBEntry rgb;
  ASSERT_EQ(ColormapQueryColors(cm, 1, pixels, &rgb).error, ErrorSuccess);
  EXPECT_EQ(rgb.red, 0x4444);
}

TEST_F(ColormapAlloc, CopyOfAnAllAllocatedMapByItsCreatorTakesEveryCell) {
  ColormapRecord *source = Make(VisualPseudoColor, 1, AllocAll);
  ASSERT_EQ(source->flags & ColormapAllAllocated, ColormapAllAllocated);
  WireColorItem item = {9, 0x1234, 0x5678, 0x9ABC, DoAllComponents, 0};
  ASSERT_EQ(ColormapStoreColors(source, 1, &item).error, ErrorSuccess);
  uint32_t copyId = Client(1).idBase | 0x300;
  stored.clear();
  ASSERT_EQ(CopyColormapAndFreeCells(copyId, source, 1), ErrorSuccess);
  auto *copy = static_cast<ColormapRecord *>(FindResourceByType(copyId, ResourceTypeColormap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(source->pixelCountsRed[1], 0);
  EXPECT_EQ(source->freeRed, 256);
  EXPECT_EQ(source->flags & ColormapAllAllocated, 0);
  EXPECT_EQ(copy->pixelCountsRed[1], 256);
  EXPECT_EQ(CellGreen(copy->red[9]), 0x5678);
  EXPECT_EQ(stored.size(), 256u);
}

TEST_F(ColormapAlloc, CopyMovesOnlyTheClientsCells) {
  ColormapRecord *source = Make(VisualPseudoColor, 2);
  uint32_t theirs = Alloc(source, 1, 1, 1, 2);
  uint32_t mine = Alloc(source, 2, 2, 2, 1);
  Alloc(source, 2, 2, 2, 1);
  uint32_t pixels[1], masks[1];
  ASSERT_EQ(ColormapAllocColorCells(&Client(1), source, 1, 0, false, pixels, masks), ErrorSuccess);
  uint32_t copyId = Client(1).idBase | 0x300;
  ASSERT_EQ(CopyColormapAndFreeCells(copyId, source, 1), ErrorSuccess);
  auto *copy = static_cast<ColormapRecord *>(FindResourceByType(copyId, ResourceTypeColormap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(source->red[mine].refCount, 0);
  EXPECT_EQ(source->red[pixels[0]].refCount, 0);
  EXPECT_EQ(source->red[theirs].refCount, 1);
  EXPECT_EQ(source->freeRed, 255);
  EXPECT_EQ(copy->red[mine].refCount, 2);
  EXPECT_EQ(copy->red[pixels[0]].refCount, CellWritable);
  EXPECT_EQ(copy->red[theirs].refCount, 0);
  EXPECT_EQ(copy->freeRed, 254);
  EXPECT_EQ(copy->pixelCountsRed[1], 3);
  EXPECT_EQ(source->pixelCountsRed[1], 0);
}

TEST_F(ColormapAlloc, AnotherClientsCellsGoWhenItsEntryIsFreed) {
  ColormapRecord *cm = Make(VisualPseudoColor, 1);
  uint32_t pixel = Alloc(cm, 3, 3, 3, 2);
  Alloc(cm, 3, 3, 3, 2);
  EXPECT_EQ(cm->red[pixel].refCount, 2);
  ReleaseClientResources(&Client(2));
  EXPECT_EQ(cm->red[pixel].refCount, 0);
  EXPECT_EQ(cm->pixelCountsRed[2], 0);
  ASSERT_TRUE(InitClientResourceTable(&Client(2)));
  // The creator's own cells need no entry, and go with the colormap.
  Alloc(cm, 4, 4, 4, 1);
  ReleaseClientResources(&Client(1));
  ASSERT_TRUE(InitClientResourceTable(&Client(1)));
}

TEST_F(ColormapAlloc, TheServerHoldsCellsOfItsOwnWithoutListingThem) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  WireColorItem item = {0, 0x8000, 0x8000, 0x8000, 0, 0};
  ColormapFakeAlloc(cm, &item);
  EXPECT_EQ(cm->red[item.pixel].refCount, CellServerHeld);
  EXPECT_EQ(cm->freeRed, 256);
  ColormapFakeFree(cm, item.pixel);
  EXPECT_EQ(cm->red[item.pixel].refCount, 0);
}

TEST_F(ColormapAlloc, InstallingAndFreeingTellTheWindowsThatUseTheMap) {
  ColormapRecord *defaultMap = Make(VisualPseudoColor, 0, AllocNone, DefaultColormapId);
  screen.InstallColormap(defaultMap);
  ColormapRecord *cm = Make(VisualPseudoColor);
  rootOptional.colormap = cm->id;
  clients[0].output.clear();
  EXPECT_FALSE(IsColormapInstalled(cm->id));
  screen.InstallColormap(cm);
  EXPECT_TRUE(IsColormapInstalled(cm->id));
  auto events = ColormapEvents(1);
  ASSERT_EQ(events.size(), 1u);
  ColormapNotifyEvent e;
  std::memcpy(&e, &events[0], sizeof e);
  EXPECT_EQ(e.colormap, cm->id);
  EXPECT_EQ(e.state, 1);
  EXPECT_EQ(e.isNew, 0);
  clients[0].output.clear();
  const uint32_t id = cm->id;
  ReleaseResourceOfType(id, ResourceTypeColormap, false);
  // The default colormap comes back; the root names no colormap now.
  EXPECT_EQ(InstalledColormaps[0], defaultMap);
  EXPECT_EQ(rootOptional.colormap, 0u);
  events = ColormapEvents(1);
  ASSERT_EQ(events.size(), 2u);
  std::memcpy(&e, &events[0], sizeof e);
  EXPECT_EQ(e.colormap, id);
  EXPECT_EQ(e.state, 0);
  EXPECT_EQ(e.isNew, 0);
  std::memcpy(&e, &events[1], sizeof e);
  EXPECT_EQ(e.colormap, 0u);
  EXPECT_EQ(e.isNew, 1);
}

}  // namespace
}  // namespace colormap_test
