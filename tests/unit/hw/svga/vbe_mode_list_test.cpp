// Building, finding and setting VBE modes against a scripted BIOS: the mode
// filters, the table limit, the linear-buffer flags and the bank routine
// each kind of BIOS leads to.
#include <gtest/gtest.h>

#include "fake_vbe_bios.h"
#include "vbe.h"

namespace {

// Checks which BIOS modes enter the table and which calls reach the BIOS when a mode or bank is
// set. A test fills bios.modes, calls vbeBuildModeList to read them, then finds or sets modes and
// inspects the calls the fake recorded. The fake installs itself as a member before the
// constructor body runs and is still in place when the destructor body releases the protected-mode
// interface. That release at both ends keeps one test's bank routine choice out of the next.
struct VbeModeListTest : ::testing::Test {
  VbeModeListTest() {
    vbeModeCount = 0;
    vbeLinearAvailable = vbeHas16BitModes = vbeHasDeepModes = 0;
    vbeLinearBase = 0;
    vbeFreeProtectedModeInterface();
  }
  ~VbeModeListTest() override { vbeFreeProtectedModeInterface(); }
  FakeVbeBios bios;
};

TEST_F(VbeModeListTest, KeepsSupportedModesOfAtLeast640x400InListOrder) {
  // 0x13 and 0x102 are too small, 0x103 lacks the supported bit, and 0x105 has an impossible
  // width, which leaves 0x100, 0x101 and 0x104.
  bios.modes = {{0x13, 320, 200, 8, 0x01, 64, 0},     {0x100, 640, 400, 8, 0x01, 64, 0},
                {0x101, 640, 480, 8, 0x01, 64, 0},    {0x102, 320, 240, 8, 0x01, 64, 0},
                {0x103, 800, 600, 8, 0x00, 64, 0},    {0x104, 800, 600, 16, 0x01, 64, 0},
                {0x105, 0xFFFF, 480, 8, 0x01, 64, 0}};  // a negative width as a signed value
  ASSERT_EQ(vbeBuildModeList(), 1);
  ASSERT_EQ(vbeModeCount, 3);
  EXPECT_EQ(vbeModeTable[0].number, 0x100);
  EXPECT_EQ(vbeModeTable[1].number, 0x101);
  EXPECT_EQ(vbeModeTable[2].number, 0x104);
  EXPECT_EQ(vbeHas16BitModes, 1);
  // A 16-bit mode alone does not count as a deep one.
  EXPECT_EQ(vbeHasDeepModes, 0);
  EXPECT_EQ(vbeLinearAvailable, 0);
  EXPECT_STREQ(vbeControllerInfo.oemString, "FAKE");
  EXPECT_EQ(vbeControllerInfo.TotalMemory64KiB(), 16);
}

TEST_F(VbeModeListTest, TakesAtMostSixtyFourModes) {
  for (int i = 0; i < 70; i++) bios.modes.push_back({uint16_t(0x100 + i), 640, 480, 8, 0x01, 64, 0});
  ASSERT_EQ(vbeBuildModeList(), 1);
  EXPECT_EQ(vbeModeCount, 64);
  // Entry 63 holds 0x100 + 63, so the first 64 are kept in order and the surplus is dropped
  // without failing the build.
  EXPECT_EQ(vbeModeTable[63].number, 0x13F);
}

TEST_F(VbeModeListTest, LinearModesAreMarkedAndTheLastBaseWins) {
  bios.modes = {{0x101, 640, 480, 8, 0x81, 64, 0xD0000000}, {0x112, 640, 480, 32, 0x81, 64, 0xE8000000},
                {0x103, 800, 600, 8, 0x01, 64, 0}};
  ASSERT_EQ(vbeBuildModeList(), 1);
  // The linear flag 0x4000 is merged into the stored number: 0x101 becomes 0x4101.
  EXPECT_EQ(vbeModeTable[0].number, 0x4101);
  EXPECT_EQ(vbeModeTable[1].number, 0x4112);
  EXPECT_EQ(vbeModeTable[2].number, 0x103);
  EXPECT_EQ(vbeLinearAvailable, 1);
  // The third mode has no linear buffer, so its base of 0 must not replace the one found before
  // it.
  EXPECT_EQ(vbeLinearBase, 0xE8000000u);
  EXPECT_EQ(vbeHasDeepModes, 1);
}

TEST_F(VbeModeListTest, FailedControllerInfoFailsTheList) {
  // The fake then returns without putting the VBE success code 0x004F in EAX.
  bios.failControllerInfo = true;
  EXPECT_EQ(vbeBuildModeList(), 0);
}

TEST_F(VbeModeListTest, FindingAndSettingTakeTheFirstMatch) {
  bios.modes = {{0x102, 640, 480, 4, 0x01, 64, 0}, {0x101, 640, 480, 8, 0x01, 64, 0},
                {0x107, 640, 480, 8, 0x01, 64, 0}};
  ASSERT_EQ(vbeBuildModeList(), 1);
  EXPECT_EQ(vbeFindMode(640, 480, 1), 1);  // depth 1 is looked up as 4
  EXPECT_EQ(vbeFindMode(640, 480, 16), 0);
  ASSERT_EQ(vbeSetMode(640, 480, 8, 0x8000), 1);
  ASSERT_EQ(bios.setModes.size(), 1u);
  // The caller's 0x8000 is merged with 0x101, the first 8-bit match; 0x107 would have given
  // 0x8107.
  EXPECT_EQ(bios.setModes[0], 0x8101u);
  EXPECT_EQ(vbeSetMode(800, 600, 8, 0), 0);
  // The count is unchanged, so a mode missing from the table never reached the BIOS.
  EXPECT_EQ(bios.setModes.size(), 1u);
}

TEST_F(VbeModeListTest, EmptyTableMatchesNothing) {
  // A list holding only its 0xFFFF terminator is valid: the build succeeds with nothing in the
  // table.
  ASSERT_EQ(vbeBuildModeList(), 1);
  EXPECT_EQ(vbeFindMode(640, 480, 8), 0);
  EXPECT_EQ(vbeSetMode(640, 480, 8, 0), 0);
}

// Bank 3 lands at window position 3 * 64 / granularity, for window A and
// then window B, on whichever road the BIOS offers.
struct GranularityCase {
  uint16_t granularityKiB;
  uint32_t position;
};

TEST_F(VbeModeListTest, RealModeBanksScaleByTheGranularity) {
  for (GranularityCase c : {GranularityCase{64, 3}, {32, 6}, {16, 12}, {4, 48}, {1, 192}}) {
    bios.modes = {{0x101, 640, 480, 8, 0x01, c.granularityKiB, 0}};
    ASSERT_EQ(vbeBuildModeList(), 1);
    ASSERT_EQ(vbeSetMode(640, 480, 8, 0), 1);
    // Clearing after the mode set leaves only the calls made by the bank routine to be counted.
    bios.realModeWindowCalls.clear();
    vbeBankRoutine(0x0303);
    ASSERT_EQ(bios.realModeWindowCalls.size(), 2u);
    EXPECT_EQ(bios.realModeWindowCalls[0].bx, 0u);
    EXPECT_EQ(bios.realModeWindowCalls[0].dx, c.position) << c.granularityKiB;
    EXPECT_EQ(bios.realModeWindowCalls[1].bx, 1u);
    EXPECT_EQ(bios.realModeWindowCalls[1].dx, c.position);
  }
}

TEST_F(VbeModeListTest, ProtectedModeEntryScalesAndSetsBothWindows) {
  // This must be set before the driver asks for function 4F0A, or the fake declines and the
  // real-mode routine is used.
  bios.protectedModeInterface = true;
  bios.modes = {{0x101, 640, 480, 8, 0x01, 4, 0}};
  ASSERT_EQ(vbeBuildModeList(), 1);
  ASSERT_EQ(vbeSetMode(640, 480, 8, 0), 1);
  ASSERT_NE(vbeProtectedModeTable, nullptr);
  EXPECT_EQ(vbeBankRoutine, vbeSetWindowsProtectedMode);
  vbeBankRoutine(0x0303);
  // The list was not cleared after the mode set, so this shows that the mode set made no real-mode
  // window call either.
  EXPECT_TRUE(bios.realModeWindowCalls.empty());
  ASSERT_EQ(bios.protectedModeWindowCalls.size(), 2u);
  EXPECT_EQ(bios.protectedModeWindowCalls[0].bx, 0u);
  // At a granularity of 4 KiB, bank 3 is 3 * 64 / 4 = 48.
  EXPECT_EQ(bios.protectedModeWindowCalls[0].dx, 48u);
  EXPECT_EQ(bios.protectedModeWindowCalls[1].bx, 1u);
  EXPECT_EQ(bios.protectedModeWindowCalls[1].dx, 48u);
}

TEST_F(VbeModeListTest, GranularityThatFitsNoShiftRefusesBankedModesOnly) {
  // 0 gives no usable step, 3 is not a power of two, and 128 is larger than a 64 KiB bank.
  for (uint16_t g : {0, 3, 128}) {
    bios.modes = {{0x101, 640, 480, 8, 0x01, g, 0}, {0x112, 640, 480, 32, 0x81, g, 0xE8000000}};
    // The linear mode set at the end of a round is recorded too, and would spoil the emptiness
    // check of the next round.
    bios.setModes.clear();
    ASSERT_EQ(vbeBuildModeList(), 1);
    EXPECT_EQ(vbeSetMode(640, 480, 8, 0), 0) << g;
    // The refusal comes before the BIOS is called, so the current mode stays as it was.
    EXPECT_TRUE(bios.setModes.empty());
    // A mode with a linear buffer does not need the window, so its granularity does not matter.
    EXPECT_EQ(vbeSetMode(640, 480, 32, 0), 1) << g;
  }
}

}  // namespace
