// Multi-Buffering's records and resources on the window test screen, whose
// pixmaps are counted: buffers made and given up in every order their
// window, their IDs and their clients can go in, with nothing left behind
// or touched after it went; the requests that need no drawing, in both
// byte orders.
#include <vector>

#include "ext/extension_test_screen.h"
#include "ext/multibuffer.h"
#include "privates.h"

namespace extension_test {
namespace {

constexpr uint8_t CreateImageBuffers = 1, DestroyImageBuffers = 2, GetMBufferAttributes = 5,
                  SetBufferAttributes = 6, GetBufferAttributes = 7;
constexpr uint32_t UpdateMask = 0x04000000;

int livePixmaps;

PixmapRecord *CountedPixmap(ScreenRecord *screen, int width, int height, int depth) {
  auto *pixmap = static_cast<PixmapRecord *>(ServerAllocZeroed(sizeof(PixmapRecord)));
  pixmap->drawable = {DrawablePixmap, 0, uint8_t(depth), uint8_t(depth), 0, 0, 0, uint16_t(width), uint16_t(height),
                      screen, 0};
  pixmap->refCount = 1;
  livePixmaps += 1;
  return pixmap;
}

bool FreeCountedPixmap(PixmapRecord *pixmap) {
  livePixmaps -= 1;
  ServerFree(pixmap);
  return true;
}

class MultibufferTest : public ExtensionTestScreen, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    livePixmaps = 0;
    ExtensionTestScreen::SetUp();
    screen.CreatePixmap = CountedPixmap;
    screen.FreePixmap = FreeCountedPixmap;
    for (auto &c : clients) c.record.swapped = GetParam();
    // A window without a background: nothing is drawn into the buffers.
    window = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 2, 3, 10, 6);
    window->backgroundKind = BackgroundNone;
  }
  void TearDown() override {
    ExtensionTestScreen::TearDown();
    EXPECT_EQ(livePixmaps, 0);
  }

  int Create(TestClient &c, WindowRecord *w, const std::vector<uint32_t> &ids, int action = 0) {
    Wire body = Body(c).Card32(w->drawable.id).Card8(uint8_t(action)).Card8(0).Pad(2);
    for (uint32_t id : ids) body.Card32(id);
    return Run(c, "Multi-Buffering", CreateImageBuffers, body);
  }
  static MultibufferSet *SetOf(WindowRecord *w) { return mbufSetOf(w); }
  static void *DrawableOf(uint32_t id) { return FindResourceByClass(id, ResourceClassDrawable); }

  WindowRecord *window = nullptr;
};
INSTANTIATE_TEST_SUITE_P(ByteOrders, MultibufferTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Swapped" : "Native"; });

TEST_P(MultibufferTest, BuffersAreMadeShownThroughTheirIdsAndDestroyed) {
  TestClient &c = client(0);
  std::vector<uint32_t> ids = {c.Id(10), c.Id(11), c.Id(12)};
  ASSERT_EQ(Create(c, window, ids), 0);
  WireReader r = Output(c);
  EXPECT_EQ(r.Card16(8), 3);
  EXPECT_EQ(livePixmaps, 3);
  // The first buffer's ID names the window; the others their pixmaps.
  EXPECT_EQ(DrawableOf(ids[0]), window);
  EXPECT_EQ(DrawableOf(ids[1]), mbufBufferPixmap(window, 1));
  EXPECT_EQ(mbufBufferPixmap(window, 3), nullptr);

  ASSERT_EQ(Run(c, "Multi-Buffering", GetMBufferAttributes, Body(c).Card32(window->drawable.id)), 0);
  WireReader attributes = Output(c);
  EXPECT_EQ(attributes.Card32(4), 3u);
  EXPECT_EQ(attributes.Card16(8), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(attributes.Card32(32 + 4 * i), ids[size_t(i)]);

  // Another client's selection, seen by that client alone.
  ASSERT_EQ(Run(client(1), "Multi-Buffering", SetBufferAttributes, Body(client(1)).Card32(ids[2]).Card32(1).Card32(UpdateMask)), 0);
  ASSERT_EQ(Run(client(1), "Multi-Buffering", GetBufferAttributes, Body(client(1)).Card32(ids[2])), 0);
  WireReader buffer = Output(client(1));
  EXPECT_EQ(buffer.Card32(8), window->drawable.id);
  EXPECT_EQ(buffer.Card32(12), UpdateMask);
  EXPECT_EQ(buffer.Card16(16), 2);
  ASSERT_EQ(Run(c, "Multi-Buffering", GetBufferAttributes, Body(c).Card32(ids[2])), 0);
  EXPECT_EQ(Output(c).Card32(12), 0u);

  // A new set replaces the old one.
  ASSERT_EQ(Create(c, window, {c.Id(20)}), 0);
  EXPECT_EQ(livePixmaps, 1);
  EXPECT_EQ(FindResourceByType(ids[1], Mbuf.bufferType), nullptr);
  ASSERT_EQ(Run(c, "Multi-Buffering", DestroyImageBuffers, Body(c).Card32(window->drawable.id)), 0);
  EXPECT_EQ(SetOf(window), nullptr);
  EXPECT_EQ(livePixmaps, 0);
  EXPECT_EQ(DrawableOf(c.Id(20)), nullptr);
}

TEST_P(MultibufferTest, AListNamingAnIdTwiceMakesNothing) {
  TestClient &c = client(0);
  EXPECT_EQ(Create(c, window, {c.Id(10), c.Id(11), c.Id(10)}), ErrorBadIDChoice);
  EXPECT_EQ(c.record.errorValue, c.Id(10));
  EXPECT_EQ(SetOf(window), nullptr);
  EXPECT_EQ(livePixmaps, 0);
}

TEST_P(MultibufferTest, TheWindowGoingFreesItsBuffers) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(client(1), window, {client(1).Id(10), client(1).Id(11)}), 0);
  ReleaseResource(window->drawable.id, ResourceTypeNone);
  EXPECT_EQ(livePixmaps, 0);
  EXPECT_EQ(FindResourceByType(client(1).Id(10), Mbuf.bufferType), nullptr);
  (void)c;
}

TEST_P(MultibufferTest, ACreatorThatGoesLeavesNothingStale) {
  std::vector<uint32_t> ids = {client(1).Id(10), client(1).Id(11)};
  ASSERT_EQ(Create(client(1), window, ids), 0);
  ReleaseClientResources(&client(1).record);
  EXPECT_EQ(SetOf(window), nullptr);
  EXPECT_EQ(livePixmaps, 0);
  // The window's own ID holds nothing of the set any more.
  EXPECT_EQ(FindResourceByType(window->drawable.id, Mbuf.setType), nullptr);
  ReleaseResource(window->drawable.id, ResourceTypeNone);
}

TEST_P(MultibufferTest, TheWindowGoingAfterSomeOfItsBuffers) {
  // Some buffers go first (as a closing client frees its resources in any
  // order), then the window: the rest no longer point at it.
  std::vector<uint32_t> ids = {client(1).Id(10), client(1).Id(11), client(1).Id(12)};
  ASSERT_EQ(Create(client(1), window, ids), 0);
  ReleaseResource(ids[1], ResourceTypeNone);
  MultibufferSet *set = SetOf(window);
  ReleaseResource(window->drawable.id, ResourceTypeNone);
  EXPECT_EQ(set->window, nullptr);
  EXPECT_EQ(set->displayed, -1);
  EXPECT_EQ(DrawableOf(ids[0]), set->Buffers()[0].pixmap);
  ReleaseResource(ids[0], ResourceTypeNone);
  ReleaseResource(ids[2], ResourceTypeNone);
  EXPECT_EQ(livePixmaps, 0);
}

}  // namespace
}  // namespace extension_test
