// The driver's VBE interface and bank entry points against the emulated
// card: the mode list it yields, scan-line lengths, the display start, and
// drawing through the banked window landing where the linear view shows it.
#include <gtest/gtest.h>

#include "address_model.h"
#include "bank.h"
#include "chipset_driver.h"
#include "platform/pc/emulated_svga_card.h"
#include "vbe.h"
#include "vesa_chipset.h"

namespace {

// Drives the VBE calls and bank routines against the emulated card and checks the outcome in the
// card's own state, through Scanout and Memory. Tests build the mode list first, since finding and
// setting a mode both work from that table. The fixture takes memory in bytes and granularity in
// KiB; derived fixtures exist to pass other values, as TEST_F constructs a fixture without
// arguments. CurrentChipset is saved because the bank test replaces its entry points.
struct VbeCardTest : ::testing::Test {
  explicit VbeCardTest(size_t memory = size_t(8) << 20, uint32_t granularity = 64)
      : card(EmulatedSvgaCard::Settings{memory, granularity}) {
    card.Install();
    vbeModeCount = 0;
    saved = CurrentChipset;
  }
  ~VbeCardTest() override { CurrentChipset = saved; }
  EmulatedSvgaCard card;
  ChipsetProcs saved;
};

TEST_F(VbeCardTest, EveryModeIsListedWithItsLinearFrameBuffer) {
  ASSERT_EQ(vbeBuildModeList(), 1);
  EXPECT_EQ(vbeModeCount, 12);
  for (int i = 0; i < vbeModeCount; i++) EXPECT_TRUE(vbeModeTable[i].number & VbeLinearModeBit);
  EXPECT_EQ(vbeLinearAvailable, 1);
  EXPECT_EQ(vbeLinearBase, EmulatedSvgaCard::LinearPhysical);
  EXPECT_EQ(vbeHas16BitModes, 1);
  EXPECT_EQ(vbeHasDeepModes, 1);
  // 128 units of 64 KiB make 8 MiB.
  EXPECT_EQ(vbeControllerInfo.TotalMemory64KiB(), 128);
  // Three quarters of the width gives 480, 600 and 768, but 1280 would give 960, so its height of
  // 1024 is spelled out. The 4 sizes at 3 depths account for the 12 modes.
  for (int w : {640, 800, 1024, 1280})
    for (int d : {8, 16, 32}) EXPECT_EQ(vbeFindMode(w, w == 1280 ? 1024 : w * 3 / 4, d), 1) << w << "x" << d;
}

struct SmallVbeCardTest : VbeCardTest {
  SmallVbeCardTest() : VbeCardTest(size_t(1) << 20) {}
};

TEST_F(SmallVbeCardTest, ModesThatDoNotFitAreLeftOut) {
  ASSERT_EQ(vbeBuildModeList(), 1);
  EXPECT_EQ(vbeFindMode(1024, 768, 8), 1);
  EXPECT_EQ(vbeFindMode(1280, 1024, 8), 0);
  EXPECT_EQ(vbeFindMode(640, 480, 32), 0);
  EXPECT_EQ(vbeFindMode(800, 600, 16), 1);
  // With 1048576 bytes, 640x480 and 800x600 fit at 8 and 16 bits and 1024x768 at 8. The largest
  // kept is 800x600x16 with 960000 bytes; 640x480x32 needs 1228800.
  EXPECT_EQ(vbeModeCount, 5);
}

TEST_F(VbeCardTest, ScanLineLengthAndDisplayStart) {
  ASSERT_EQ(vbeBuildModeList(), 1);
  ASSERT_EQ(vbeSetMode(800, 600, 16, 0x8000), 1);
  uint16_t bytes, pixels, lines;
  ASSERT_EQ(vbeSetScanLineLength(1001, &bytes, &pixels, &lines), 1);
  // 1001 pixels of 2 bytes need 2002 bytes, which is rounded up to 2008, or 1004 pixels.
  EXPECT_EQ(bytes, 2008);
  EXPECT_EQ(pixels, 1004);  // differs from the request: the caller rejects it
  EXPECT_EQ(lines, (8 << 20) / 2008);
  // A line of 100 pixels is shorter than the 800 that are visible.
  EXPECT_EQ(vbeSetScanLineLength(100, &bytes, &pixels, &lines), 0);
  ASSERT_EQ(vbeSetScanLineLength(1024, &bytes, &pixels, &lines), 1);
  EXPECT_EQ(vbeSetDisplayStart(8, 2, 1), 1);
  ScanoutState s = card.Scanout();
  EXPECT_EQ(s.stride, 2048u);
  EXPECT_EQ(s.displayStart, 2u * 2048 + 16);
  EXPECT_EQ(s.width, 800);
  // Starting at pixel 300, the 800 visible pixels would run to 1100, past the 1024 of the line.
  EXPECT_EQ(vbeSetDisplayStart(300, 0, 0), 0);
}

TEST_F(VbeCardTest, BankedWritesThroughTheVesaBankLandInTheLinearView) {
  ASSERT_EQ(vbeBuildModeList(), 1);
  // Without this bit the mode is set with its banked window, which the rest of the test writes
  // through.
  for (int i = 0; i < vbeModeCount; i++) vbeModeTable[i].number &= ~VbeLinearModeBit;
  ASSERT_EQ(vbeSetMode(1024, 768, 8, 0), 1);
  EXPECT_EQ(vbeBankRoutine, vbeSetWindowsRealMode);  // the card offers no protected-mode entry
  CurrentChipset.setRead = CurrentChipset.setWrite = CurrentChipset.setReadWrite = vesaSetBank;
  vgaBankForgetWindow();  // the mode set put the window at bank 0
  uint8_t *window = PhysicalToLinear(0, 0, EmulatedSvgaCard::WindowPhysical, 0x10000);
  ReadWindowBottom = WriteWindowBottom = window;
  // The tops are exclusive, one byte past the window.
  ReadWindowTop = WriteWindowTop = window + 0x10000;
  SegmentSize = 0x10000;
  BankMask = 0xFFFF;
  BankShift = 16;
  const uint8_t *linear = card.Memory().Bytes();
  // These offsets fall in bank 0, in bank 3 at 0x1234, and on the screen's last pixel, 0xBFFFF, in
  // bank 11.
  for (size_t offset : {size_t(5), size_t(0x10000 * 3 + 0x1234), size_t(1024 * 767 + 1023)}) {
    uint8_t *p = vgaBankSetWrite(BankTag() + offset);
    ASSERT_GE(p, WriteWindowBottom);
    ASSERT_LT(p, WriteWindowTop);
    *p = static_cast<uint8_t>(offset * 7 + 1);
    EXPECT_EQ(linear[offset], uint8_t(offset * 7 + 1)) << offset;
    EXPECT_EQ(*vgaBankSetRead(BankTag() + offset), uint8_t(offset * 7 + 1));
  }
  // A walk that leaves the window continues in the next bank.
  uint8_t *p = vgaBankSetReadWrite(BankTag() + 0x1FFFF);
  *p++ = 0x11;
  // 0x1FFFF is the last byte of bank 1, so the increment ends exactly on the window top. That
  // address must be mapped to the next bank before it is written.
  ASSERT_EQ(p, WriteWindowTop);
  p = vgaBankNextReadWrite(p);
  *p = 0x22;
  EXPECT_EQ(linear[0x1FFFF], 0x11);
  EXPECT_EQ(linear[0x20000], 0x22);
  EXPECT_EQ(WriteBank, 2);
}

struct FineGranularityTest : VbeCardTest {
  FineGranularityTest() : VbeCardTest(size_t(8) << 20, 4) {}
};

TEST_F(FineGranularityTest, BanksAreScaledToTheCardsWindowGranularity) {
  ASSERT_EQ(vbeBuildModeList(), 1);
  for (int i = 0; i < vbeModeCount; i++) vbeModeTable[i].number &= ~VbeLinearModeBit;
  ASSERT_EQ(vbeSetMode(640, 480, 8, 0), 1);
  // 64 / 4 is 16 window steps for each bank, a shift of 4. Bank 3 becomes step 48, and 48 * 4 KiB
  // is again 3 * 0x10000.
  EXPECT_EQ(vbeGranularityShift, 4);
  vesaSetBank(3);
  uint8_t *window = PhysicalToLinear(0, 0, EmulatedSvgaCard::WindowPhysical, 0x10000);
  window[9] = 0x99;
  EXPECT_EQ(card.Memory().Bytes()[3 * 0x10000 + 9], 0x99);
}

}  // namespace
