// ColorLists over real colormaps: cells go back to the colormap they were
// allocated in, a list whose colormap was freed (or whose colormap ID now
// names another colormap) is only emptied, and a list forgets the client
// it allocated for when that client goes (through the core's client-state
// callbacks).
#include "callback_list.h"
#include "colormap.h"
#include "connection_setup.h"
#include "core/colormap_test_screen.h"
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

class XieColorListTest : public colormap_test::ColormapScreen {
 protected:
  void SetUp() override {
    ColormapScreen::SetUp();
    savedXie = Xie;
    Xie.colorListType = AllocResourceType(XieDeleteColorList);
  }
  void TearDown() override {
    ColormapScreen::TearDown();
    Xie = savedXie;
  }

  // A list of the cells, owned by client 1, under an ID of client 1.
  ColorList *ListOf(ColormapRecord *cm, std::vector<uint32_t> pixels, uint32_t id = 0x200001) {
    auto *list = XieAllocZeroed<ColorList>();
    list->id = id;
    list->refCount = 1;
    list->owner = &Client(1);
    list->colormapId = cm->id;
    list->colormap = cm;
    list->cellCount = uint32_t(pixels.size());
    list->cells = XieAllocZeroed<uint32_t>(pixels.size());
    std::copy(pixels.begin(), pixels.end(), list->cells);
    EXPECT_TRUE(AddResource(id, Xie.colorListType, list));
    return list;
  }
  // Whether client 1 still holds the cell (freeing it succeeds).
  bool Holds(ColormapRecord *cm, uint32_t pixel) { return ColormapFreeColors(cm, 1, 1, &pixel, 0).error == ErrorSuccess; }

  XieState savedXie{};
};

TEST_F(XieColorListTest, PurgingGivesTheCellsBackToTheirColormap) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixel = Alloc(cm, 100, 200, 300);
  ColorList *list = ListOf(cm, {pixel});
  EXPECT_EQ(XieLookupColorList(list->id), list);
  EXPECT_EQ(list->cellCount, 1u) << "its colormap is still there";
  XiePurgeColorListCells(list, list->colormap);
  EXPECT_EQ(list->cellCount, 0u);
  EXPECT_EQ(list->colormapId, 0u);
  EXPECT_FALSE(Holds(cm, pixel));
}

TEST_F(XieColorListTest, DestroyingTheListGivesTheCellsBack) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixel = Alloc(cm, 1, 2, 3);
  ColorList *list = ListOf(cm, {pixel});
  ReleaseResourceOfType(list->id, Xie.colorListType, false);
  EXPECT_FALSE(Holds(cm, pixel));
}

TEST_F(XieColorListTest, AListWhoseColormapWasFreedComesBackEmpty) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  ColorList *list = ListOf(cm, {Alloc(cm, 1, 2, 3)});
  ReleaseResource(cm->id, ResourceTypeNone);
  EXPECT_EQ(XieLookupColorList(list->id), list);
  EXPECT_EQ(list->cellCount, 0u);
  EXPECT_EQ(list->colormap, nullptr);
}

TEST_F(XieColorListTest, ACellOfAnotherColormapUnderTheSameIdIsNeverFreed) {
  ColormapRecord *first = Make(VisualPseudoColor);
  ColormapRecord *second = Make(VisualPseudoColor, 1, AllocNone, 0x101);
  uint32_t pixel = Alloc(first, 1, 2, 3);
  ASSERT_EQ(Alloc(second, 1, 2, 3), pixel);
  ColorList *list = ListOf(first, {pixel});
  // The list's colormap ID comes to name another colormap.
  ASSERT_TRUE(ReplaceResourceValue(first->id, ResourceTypeColormap, second));
  XieLookupColorList(list->id);
  EXPECT_EQ(list->cellCount, 0u);
  ReleaseResourceOfType(list->id, Xie.colorListType, false);
  EXPECT_TRUE(Holds(second, pixel)) << "the other colormap keeps its own client's cell";
  ASSERT_TRUE(ReplaceResourceValue(first->id, ResourceTypeColormap, first));
}

TEST_F(XieColorListTest, AListWhoseOwnerIsGoneOnlyDropsItsCells) {
  ColormapRecord *cm = Make(VisualPseudoColor);
  uint32_t pixel = Alloc(cm, 1, 2, 3);
  ColorList *list = ListOf(cm, {pixel});
  XieColorListsForgetClient(&Client(1));
  EXPECT_EQ(list->owner, nullptr);
  XiePurgeColorListCells(list, cm);
  EXPECT_TRUE(Holds(cm, pixel));
}

class XieClientGoneTest : public XieTest {};

TEST_F(XieClientGoneTest, TheCoreTellsTheExtensionWhenAClientGoes) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(c, CreateColorList, c.Id(1)), 0);
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, c.Id(2), {{ElementImportClientLUT, {}}})), 0);
  auto *list = static_cast<ColorList *>(FindResourceByType(c.Id(1), Xie.colorListType));
  list->owner = &client(1).record;
  Photoflo *flo = Stored(c.Id(2));
  flo->runClient = flo->reqClient = &client(1).record;
  client(1).record.state = ClientStateGone;
  InvokeCallbacks(&ClientStateListeners, &client(1).record);
  client(1).record.state = ClientStateRunning;
  EXPECT_EQ(list->owner, nullptr);
  EXPECT_EQ(flo->runClient, nullptr);
  EXPECT_EQ(flo->reqClient, nullptr);
}

}  // namespace
}  // namespace xie_test
