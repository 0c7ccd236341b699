// Backing store on the SVGA screen at 8 bits per pixel as the driver brings
// it up on the emulated card, through the banked window and the linear frame
// buffer: the same sequences and drawing operations as on the colour frame
// buffer, with the scene across a bank boundary and the pixels read from
// the card's memory.
#include "bringup_fixture.h"
#include "mi/backing_checks.h"

namespace {

using backing_test::BackingBench;

class BackingStoreScreenTest : public BringupFixture, public BackingBench<8>, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProbeFor({"640x480"}, GetParam()));
    // 640 bytes a row: the 64 KiB banks change at row 102, inside the scene.
    sceneY = 80;
    screenPixel = [this](int x, int y) { return uint32_t(card.Memory().Bytes()[size_t(y) * 640 + x]); };
    // The bench brings its own server client, whose resource table takes
    // the driver fixture's place.
    ReleaseAllResources();
    Begin([this] { return BringUp(); });
  }
  void TearDown() override { End(); }
};

TEST_P(BackingStoreScreenTest, CoverUncoverMoveUnmapAndDrawWithEachBackingStoreValue) {
  backing_test::CoverUncoverMoveUnmapAndDraw(*this);
}

TEST_P(BackingStoreScreenTest, EveryOperationDrawsTheSameIntoTheBackingPixmap) {
  backing_test::OperationBench<8> operations(*this);
  ASSERT_NO_FATAL_FAILURE(operations.SetUp());
  backing_test::CheckEveryOperation(operations);
  operations.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Screens, BackingStoreScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "linear" : "banked"; });

}  // namespace
