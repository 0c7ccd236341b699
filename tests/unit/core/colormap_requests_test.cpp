// The colormap requests: their errors and error values in check order, as
// a table, and the replies of the ones that answer.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "colormap_requests.h"
#include "colormap_test_screen.h"
#include "colour_database.h"

namespace colormap_test {
namespace {

class ColormapRequests : public ColormapScreen {
 protected:
  void SetUp() override {
    ColormapScreen::SetUp();
    ForgetColorDatabase();  // only the names these tests add, whatever ran before
    ASSERT_TRUE(AddResource(root.drawable.id, ResourceTypeWindow, &root));
    defaultMap = Make(VisualPseudoColor, 0, AllocNone, DefaultColormapId);
    screen.InstallColormap(defaultMap);
    pseudo = Make(VisualPseudoColor, 1, AllocNone, 0x100);
    all = Make(VisualPseudoColor, 1, AllocAll, 0x101);
    ColourEntry *red = FindColorName("red", 3, true);
    ASSERT_NE(red, nullptr);
    red->red = 0xFFFF;
    red->green = red->blue = 0;
  }
  void TearDown() override {
    ReleaseResourceOfType(root.drawable.id, ResourceTypeWindow, true);
    ColormapScreen::TearDown();
    ForgetColorDatabase();
  }
  CapturingClient &Capture() { return clients[0]; }
  // Runs a request of 32-bit words after the header; the error value is
  // cleared first.
  int Run(int (*handler)(ClientRecord *), uint8_t opcode, uint8_t data, const std::vector<uint32_t> &words) {
    std::vector<uint8_t> body(words.size() * 4);
    if (!body.empty()) std::memcpy(body.data(), words.data(), body.size());
    Capture().SetRequest(opcode, data, body);
    Capture().record.errorValue = 0;
    return handler(&Capture().record);
  }
  static uint32_t Pair(uint16_t low, uint16_t high) { return uint32_t(low) | uint32_t(high) << 16; }
  static std::vector<uint32_t> Named(std::vector<uint32_t> fixed, const char *name, int lengthFix = 0) {
    size_t n = std::strlen(name);
    std::vector<uint32_t> words = fixed;
    size_t at = words.size();
    words.resize(at + (n + 3) / 4 + size_t(lengthFix), 0);
    std::memcpy(words.data() + at, name, n);
    return words;
  }
  uint32_t Id(uint32_t low) const { return clients[0].record.idBase | low; }

  ColormapRecord *defaultMap = nullptr, *pseudo = nullptr, *all = nullptr;
};

struct ErrorCase {
  const char *what;
  int (*handler)(ClientRecord *);
  uint8_t opcode, data;
  std::vector<uint32_t> words;
  int error;
  uint32_t errorValue;
};

TEST_F(ColormapRequests, ErrorsComeInCheckOrderWithTheirValues) {
  const uint32_t me = Client(1).idBase, window = root.drawable.id, visual = visuals[0].visualId;
  const uint32_t cm = pseudo->id, full = all->id, other = Client(2).idBase | 5;
  const ErrorCase cases[] = {
      {"create: length", HandleCreateColormap, OpCreateColormap, 0, {me | 0x21, window}, ErrorBadLength, 0},
      {"create: mode", HandleCreateColormap, OpCreateColormap, 2, {other, 0, 0}, ErrorBadValue, 2},
      {"create: id", HandleCreateColormap, OpCreateColormap, 0, {other, window, visual}, ErrorBadIDChoice, other},
      {"create: window", HandleCreateColormap, OpCreateColormap, 0, {me | 0x21, me | 77, visual}, ErrorBadWindow,
       me | 77},
      {"create: visual", HandleCreateColormap, OpCreateColormap, 0, {me | 0x21, window, 0x99}, ErrorBadMatch, 0x99},
      {"create: static all", HandleCreateColormap, OpCreateColormap, 1, {me | 0x21, window, visuals[3].visualId},
       ErrorBadMatch, window},
      {"free: colormap", HandleFreeColormap, OpFreeColormap, 0, {window}, ErrorBadColor, window},
      {"copy: id", HandleCopyColormapAndFree, OpCopyColormapAndFree, 0, {cm, cm}, ErrorBadIDChoice, cm},
      {"copy: source", HandleCopyColormapAndFree, OpCopyColormapAndFree, 0, {me | 2, me | 3}, ErrorBadColor, me | 3},
      {"install: length", HandleInstallColormap, OpInstallColormap, 0, {cm, 0}, ErrorBadLength, 0},
      {"uninstall: colormap", HandleUninstallColormap, OpUninstallColormap, 0, {0}, ErrorBadColor, 0},
      {"list: window", HandleListInstalledColormaps, OpListInstalledColormaps, 0, {cm}, ErrorBadWindow, cm},
      {"alloc: colormap", HandleAllocColor, OpAllocColor, 0, {me | 9, 0, 0}, ErrorBadColor, me | 9},
      {"named: length", HandleAllocNamedColor, OpAllocNamedColor, 0, Named({cm, 3}, "red", 1), ErrorBadLength, 0},
      {"named: name", HandleAllocNamedColor, OpAllocNamedColor, 0, Named({cm, 4}, "plum"), ErrorBadName, 0},
      {"cells: colours 0 before contiguous", HandleAllocColorCells, OpAllocColorCells, 2, {cm, Pair(0, 1)},
       ErrorBadValue, 0},
      {"cells: contiguous", HandleAllocColorCells, OpAllocColorCells, 2, {cm, Pair(1, 1)}, ErrorBadValue, 2},
      {"cells: none left", HandleAllocColorCells, OpAllocColorCells, 0, {full, Pair(1, 0)}, ErrorBadAlloc, 0},
      {"planes: colours 0", HandleAllocColorPlanes, OpAllocColorPlanes, 0, {cm, Pair(0, 1), 0}, ErrorBadValue, 0},
      {"planes: too many", HandleAllocColorPlanes, OpAllocColorPlanes, 0, {cm, Pair(1, 0xFFFF), Pair(1, 1)},
       ErrorBadAlloc, 0},
      {"free colors: all allocated", HandleFreeColors, OpFreeColors, 0, {full, 0, 1}, ErrorBadAccess, 0},
      {"free colors: never held", HandleFreeColors, OpFreeColors, 0, {cm, 0, 7}, ErrorBadAccess, 7},
      {"free colors: mask", HandleFreeColors, OpFreeColors, 0, {cm, 0x200, 7}, ErrorBadValue, 0x207},
      {"store: length", HandleStoreColors, OpStoreColors, 0, {cm, 1}, ErrorBadLength, 0},
      {"store: value", HandleStoreColors, OpStoreColors, 0, {cm, 256, 0, 0x00070000}, ErrorBadValue, 256},
      {"store: read only", HandleStoreColors, OpStoreColors, 0, {cm, 3, 0, 0x00070000},
       ErrorBadAccess, 3},
      {"store named: name", HandleStoreNamedColor, OpStoreNamedColor, 7, Named({cm, 3, 4}, "plum"), ErrorBadName,
       0},
      {"store named: length", HandleStoreNamedColor, OpStoreNamedColor, 7, {cm, 3, 4}, ErrorBadLength, 0},
      {"query: colormap", HandleQueryColors, OpQueryColors, 0, {0x5}, ErrorBadColor, 5},
      {"query: pixel", HandleQueryColors, OpQueryColors, 0, {cm, 1, 300}, ErrorBadValue, 300},
      {"lookup: name", HandleLookupColor, OpLookupColor, 0, Named({cm, 4}, "plum"), ErrorBadName, 0},
      {"lookup: colormap", HandleLookupColor, OpLookupColor, 0, Named({window, 3}, "red"), ErrorBadColor, window},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.handler, c.opcode, c.data, c.words), c.error);
    EXPECT_EQ(Capture().record.errorValue, c.errorValue);
    EXPECT_TRUE(Capture().output.empty());
  }
}

TEST_F(ColormapRequests, TheDefaultColormapOutlivesFreeAndUninstall) {
  ASSERT_EQ(Run(HandleFreeColormap, OpFreeColormap, 0, {DefaultColormapId}), ErrorSuccess);
  EXPECT_NE(FindResourceByType(DefaultColormapId, ResourceTypeColormap), nullptr);
  ASSERT_EQ(Run(HandleUninstallColormap, OpUninstallColormap, 0, {DefaultColormapId}), ErrorSuccess);
  EXPECT_EQ(InstalledColormaps[0], defaultMap);
  ASSERT_EQ(Run(HandleInstallColormap, OpInstallColormap, 0, {pseudo->id}), ErrorSuccess);
  ASSERT_EQ(Run(HandleListInstalledColormaps, OpListInstalledColormaps, 0, {root.drawable.id}), ErrorSuccess);
  ASSERT_EQ(Capture().output.size(), 36u);
  EXPECT_EQ(Capture().OutputCard32(4), 1u);
  EXPECT_EQ(Capture().OutputCard16(8), 1);
  EXPECT_EQ(Capture().OutputCard32(32), pseudo->id);
  // Freeing the installed colormap puts the default one back.
  ASSERT_EQ(Run(HandleFreeColormap, OpFreeColormap, 0, {pseudo->id}), ErrorSuccess);
  EXPECT_EQ(InstalledColormaps[0], defaultMap);
}

TEST_F(ColormapRequests, ColourRepliesCarryTheColoursFound) {
  const uint32_t cm = pseudo->id;
  ASSERT_EQ(Run(HandleAllocColor, OpAllocColor, 0, {cm, Pair(0x1000, 0x2000), Pair(0x3000, 0)}), ErrorSuccess);
  ASSERT_EQ(Capture().output.size(), 32u);
  EXPECT_EQ(Capture().OutputCard16(8), 0x1000);
  EXPECT_EQ(Capture().OutputCard16(12), 0x3000);
  EXPECT_EQ(Capture().OutputCard32(16), 0u);
  ASSERT_EQ(Run(HandleAllocNamedColor, OpAllocNamedColor, 0, Named({cm, 3}, "RED")), ErrorSuccess);
  EXPECT_EQ(Capture().OutputCard32(8), 1u);
  EXPECT_EQ(Capture().OutputCard16(12), 0xFFFF);
  EXPECT_EQ(Capture().OutputCard16(18), 0xFFFF);
  ASSERT_EQ(Run(HandleLookupColor, OpLookupColor, 0, Named({cm, 3}, "red")), ErrorSuccess);
  EXPECT_EQ(Capture().OutputCard16(8), 0xFFFF);
  EXPECT_EQ(Capture().OutputCard16(14), 0xFFFF);
  ASSERT_EQ(Run(HandleAllocColorCells, OpAllocColorCells, 1, {cm, Pair(1, 2)}), ErrorSuccess);
  ASSERT_EQ(Capture().output.size(), 32u + 12);
  EXPECT_EQ(Capture().OutputCard32(4), 3u);
  EXPECT_EQ(Capture().OutputCard32(32), 4u);
  EXPECT_EQ(Capture().OutputCard32(36) | Capture().OutputCard32(40), 3u);
  ASSERT_EQ(Run(HandleStoreNamedColor, OpStoreNamedColor, DoAllComponents, Named({cm, 4, 3}, "red")),
            ErrorSuccess);
  ASSERT_EQ(Run(HandleQueryColors, OpQueryColors, 0, {cm, 0, 4}), ErrorSuccess);
  ASSERT_EQ(Capture().output.size(), 32u + 16);
  EXPECT_EQ(Capture().OutputCard16(8), 2);
  EXPECT_EQ(Capture().OutputCard16(34), 0x2000);
  EXPECT_EQ(Capture().OutputCard16(40), 0xFFFF);
  EXPECT_EQ(Capture().OutputCard16(42), 0);
  ASSERT_EQ(Run(HandleAllocColorPlanes, OpAllocColorPlanes, 0, {cm, Pair(1, 1), Pair(1, 0)}), ErrorSuccess);
  EXPECT_EQ(Capture().OutputCard32(4), 1u);
  EXPECT_EQ(std::popcount(Capture().OutputCard32(12)), 1);
  EXPECT_EQ(std::popcount(Capture().OutputCard32(16)), 1);
  ASSERT_EQ(Run(HandleFreeColors, OpFreeColors, 0, {cm, 0, 0, 1}), ErrorSuccess);
  uint32_t copy = Id(0x400);
  ASSERT_EQ(Run(HandleCopyColormapAndFree, OpCopyColormapAndFree, 0, {copy, cm}), ErrorSuccess);
  EXPECT_NE(FindResourceByType(copy, ResourceTypeColormap), nullptr);
  ASSERT_EQ(Run(HandleCreateColormap, OpCreateColormap, 1, {Id(0x401), root.drawable.id, visuals[1].visualId}),
            ErrorSuccess);
}

}  // namespace
}  // namespace colormap_test
