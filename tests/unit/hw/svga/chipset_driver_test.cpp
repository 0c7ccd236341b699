// The "VESA" and "generic" chipset drivers against the emulated card.
#include <gtest/gtest.h>

#include <cstring>

#include "chipset_driver.h"
#include "config_records.h"
#include "generic_chipset.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/emulated_svga_card.h"
#include "screen_driver.h"
#include "vbe.h"
#include "vesa_chipset.h"
#include "vga_state.h"

namespace {

// The probes and init calls below write into global driver records, so the fixture copies all
// three by value on entry and puts them back afterwards. Each test gets its own emulated card as a
// member. The load result is reset on construction, so the -1 of the UniVBE test does not reach a
// later test of this fixture.
struct ChipsetDriverTest : ::testing::Test {
  ChipsetDriverTest() : card(EmulatedSvgaCard::Settings{}) {
    card.Install();
    savedDriver = SvgaScreenDriver;
    savedVesa = VesaChipset;
    savedGeneric = GenericChipset;
    vbeDriverLoadResult = 0;
  }
  ~ChipsetDriverTest() override {
    SvgaScreenDriver = savedDriver;
    VesaChipset = savedVesa;
    GenericChipset = savedGeneric;
  }
  EmulatedSvgaCard card;
  ScreenDriver savedDriver;
  ChipsetDriver savedVesa, savedGeneric;
  // Writable storage, because a successful probe respells the name in place; a string literal
  // could not take that.
  char name[16] = {};
};

TEST_F(ChipsetDriverTest, VesaTakesItsNameInAnyCaseAndRefusesOthers) {
  std::strcpy(name, "vesa");
  SvgaScreenDriver.chipset = name;
  EXPECT_EQ(vesaProbe(), 1);
  // Respelt in the configured name's own storage, which the Screen section owns.
  EXPECT_EQ(SvgaScreenDriver.chipset, name);
  EXPECT_STREQ(SvgaScreenDriver.chipset, "VESA");
  std::strcpy(name, "s3");
  SvgaScreenDriver.chipset = name;
  EXPECT_EQ(vesaProbe(), 0);
  EXPECT_EQ(genericProbe(), 0);
}

TEST_F(ChipsetDriverTest, VesaVideoMemoryComesFromTheCardAndNeverExceedsIt) {
  // In KiB: 0 stands for nothing configured and gives the card's 8192, 4096 is kept, and 16384 is
  // cut to 8192.
  for (int configured : {0, 4096, 16384}) {
    SvgaScreenDriver.chipset = nullptr;
    SvgaScreenDriver.videoRam = configured;
    ASSERT_EQ(vesaProbe(), 1);
    EXPECT_EQ(SvgaScreenDriver.videoRam, configured == 4096 ? 4096 : 8192) << configured;
  }
}

TEST_F(ChipsetDriverTest, VesaUsesTheLinearBufferOnlyWhenAskedTo) {
  SvgaScreenDriver.chipset = nullptr;
  SvgaScreenDriver.videoRam = 0;
  ASSERT_EQ(vesaProbe(), 1);
  EXPECT_EQ(VesaChipset.useLinear, 0);
  EXPECT_EQ(vbeLinearAvailable, 0);
  for (int i = 0; i < vbeModeCount; i++) EXPECT_FALSE(vbeModeTable[i].number & VbeLinearModeBit);

  SvgaScreenDriver.chipset = nullptr;
  // Cleared so that the address checked below can only come from this second probe.
  SvgaScreenDriver.memBase = 0;
  OptionSetAdd(SvgaScreenDriver.options, OptionLinear);
  ASSERT_EQ(vesaProbe(), 1);
  EXPECT_EQ(VesaChipset.useLinear, 1);
  EXPECT_EQ(VesaChipset.linearBase, EmulatedSvgaCard::LinearPhysical);
  // 8 << 20 is 8388608 bytes, the same 8192 KiB the probe reports as video memory.
  EXPECT_EQ(VesaChipset.linearSize, 8u << 20);
  EXPECT_EQ(uint32_t(SvgaScreenDriver.memBase), EmulatedSvgaCard::LinearPhysical);
  EXPECT_EQ(VesaChipset.supports16bpp, 1);
  EXPECT_EQ(VesaChipset.supports32bpp, 1);
}

// Each crtc field repeats its plain counterpart, and the fields not named stay zero.
ModeLine Mode640x480() {
  ModeLine m = {};
  m.hDisplay = m.crtcHDisplay = 640;
  m.hSyncStart = m.crtcHSyncStart = 656;
  m.hSyncEnd = m.crtcHSyncEnd = 752;
  m.hTotal = m.crtcHTotal = 800;
  m.vDisplay = m.crtcVDisplay = 480;
  m.vSyncStart = m.crtcVSyncStart = 490;
  m.vSyncEnd = m.crtcVSyncEnd = 492;
  m.vTotal = m.crtcVTotal = 525;
  return m;
}

TEST_F(ChipsetDriverTest, VesaInitSetsTheModeAndTheVirtualWidth) {
  SvgaScreenDriver.chipset = nullptr;
  ASSERT_EQ(vesaProbe(), 1);
  SvgaScreenDriver.depth = 8;
  SvgaScreenDriver.virtualX = 1024;
  SvgaScreenDriver.virtualY = 768;
  ModeLine m = Mode640x480();
  EXPECT_EQ(vesaValidMode(&m), 1);
  ASSERT_EQ(vesaInit(&m), 1);
  ScanoutState s = card.Scanout();
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.stride, 1024u);
  vesaAdjust(16, 8);
  // The start counts whole virtual lines: 8 * 1024 + 16 = 8208. Counting by the visible 640 would
  // give 5136.
  EXPECT_EQ(card.Scanout().displayStart, 8u * 1024 + 16);
  SvgaScreenDriver.virtualX = 1001;  // the card rounds the line to 1008
  testing::internal::CaptureStderr();
  EXPECT_EQ(vesaInit(&m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SVGA: Virtual screen too big\n");
  // Narrower than the 640 pixels of the mode, which ends in a different message from the rounded
  // line above.
  SvgaScreenDriver.virtualX = 100;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vesaInit(&m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SVGA: PixelsPerLine initialisation failed\n");
}

TEST_F(ChipsetDriverTest, VesaInitWithoutTheUniVbeDriverEndsTheProgram) {
  vbeDriverLoadResult = -1;
  ModeLine m = Mode640x480();
  // The statement runs in a child process, so its exit with code 1 does not end the test run.
  EXPECT_EXIT(vesaInit(&m), ::testing::ExitedWithCode(1), "UniVBE driver file not found!\n");
}

TEST_F(ChipsetDriverTest, GenericFindsTheVgaAndTakesItsDefaults) {
  SvgaScreenDriver.chipset = nullptr;
  SvgaScreenDriver.videoRam = 0;
  SvgaScreenDriver.clockCount = 0;
  ASSERT_EQ(genericProbe(), 1);
  EXPECT_STREQ(SvgaScreenDriver.chipset, "generic");
  EXPECT_EQ(SvgaScreenDriver.videoRam, 64);
  EXPECT_EQ(SvgaScreenDriver.clockCount, 1);
  EXPECT_EQ(SvgaScreenDriver.clocks[0], 25180);
  EXPECT_EQ(SvgaScreenDriver.maxClock, 25200);
  EXPECT_EQ(VgaIOBase, 0x3D0);
  // Bit 7 of CRTC register 0x11 write-protects registers 0 to 7. The probe leaves it clear and
  // genericEnterLeave(0) sets it again; the index is selected anew before the second read because
  // the call may have moved it.
  outportb(0x3D4, 0x11);
  EXPECT_EQ(inportb(0x3D5) & 0x80, 0);  // registers 0-7 writable while entered
  genericEnterLeave(0);
  outportb(0x3D4, 0x11);
  EXPECT_EQ(inportb(0x3D5) & 0x80, 0x80);
}

TEST_F(ChipsetDriverTest, GenericVideoMemoryNeverExceedsItsOneWindow) {
  std::strcpy(name, "generic");
  // 2000000000 KiB is about 2.05e12 bytes, beyond a 32-bit int, so the limit has to hold without
  // such a product wrapping.
  for (int configured : {32, 64, 1024, 2000000000}) {
    SvgaScreenDriver.chipset = name;
    SvgaScreenDriver.videoRam = configured;
    ASSERT_EQ(genericProbe(), 1);
    EXPECT_EQ(SvgaScreenDriver.videoRam, configured == 32 ? 32 : 64) << configured;
  }
}

TEST_F(ChipsetDriverTest, GenericInitUsesTheBuiltinTimingsAndAdjustWritesTheStart) {
  ModeLine *m = GenericChipset.builtinModes;
  ASSERT_NE(m, nullptr);
  // A single built-in mode forms a ring that points to itself.
  EXPECT_EQ(m->next, m);
  EXPECT_STREQ(m->name, "320x200");
  // The line length behind the start address that genericAdjust writes further down.
  SvgaScreenDriver.displayWidth = 320;
  ASSERT_EQ(genericInit(m), 1);
  EXPECT_EQ(std::memcmp(NewVideoState->crtc, GenericMode13Crtc, 24), 0);
  EXPECT_EQ(NewVideoState->misc, 0x63);
  genericEnterLeave(1);
  genericAdjust(3, 2);
  // The start address is split over CRTC registers 0x0C (high) and 0x0D (low): 2 * 320 + 3 = 643 =
  // 0x283, so they read 0x02 and 0x83.
  outportb(0x3D4, 0x0C);
  EXPECT_EQ(inportb(0x3D5), (2 * 320 + 3) >> 8);
  outportb(0x3D4, 0x0D);
  EXPECT_EQ(inportb(0x3D5), (2 * 320 + 3) & 0xFF);
}

}  // namespace
