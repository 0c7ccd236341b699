// The SVGA screen probe against the emulated card: the chipset choice, the
// pixel size and visual checks, mode removal and the virtual size.
#include <gtest/gtest.h>

#include "bank.h"
#include "display_flags.h"
#include "probe_fixture.h"
#include "svga_probe.h"
#include "vga_state.h"

namespace {

// Runs svgaProbeHardware against four monitor definitions and checks the globals and the log it
// leaves. A test names the modes it wants, presets requests in SvgaScreenDriver or the Requested
// globals, then calls Probe, which returns the probe's result and hands over the captured text.
// Where the log is compared whole, the test also proves that nothing else was printed; elsewhere
// single lines are searched for.
struct SvgaProbeTest : ProbeFixture {
  SvgaProbeTest() {
    AddMonitorMode(MonitorMode("640x480", 25175, 640, 800, 480, 525));
    AddMonitorMode(MonitorMode("800x600", 40000, 800, 1056, 600, 628));
    AddMonitorMode(MonitorMode("1024x768", 65000, 1024, 1344, 768, 806));
    // The clock of 65000 is below the maxClock of 90000, so this mode is not lost to the clock
    // limit when a test expects its removal.
    AddMonitorMode(MonitorMode("1600x1200", 65000, 1600, 2160, 1200, 1250));
    OptionSetAdd(SvgaScreenDriver.clockOptions, ClockOptionProgrammable);
    SvgaScreenDriver.maxClock = 90000;
  }
  int Probe(std::string *log = nullptr) {
    // Capturing happens even when no log is asked for, which keeps the probe's messages out of the
    // test output.
    testing::internal::CaptureStderr();
    int result = svgaProbeHardware();
    std::string out = testing::internal::GetCapturedStderr();
    if (log) *log = out;
    return result;
  }
};

TEST_F(SvgaProbeTest, VesaIsTakenAndTheModesSettleTheVirtualSize) {
  VerbosityLevel = 2;
  Wanted("800x600");
  Wanted("640x480");
  std::string log;
  ASSERT_EQ(Probe(&log), 1);
  EXPECT_EQ(NoChipsetDetected, 0);
  EXPECT_STREQ(SvgaScreenDriver.chipset, "VESA");
  // The count is in KiB: 8192 stands for the card's 8 MiB.
  EXPECT_EQ(SvgaScreenDriver.videoRam, 8192);
  // No virtual size was requested, so the larger of the two wanted modes settles it.
  EXPECT_EQ(SvgaScreenDriver.virtualX, 800);
  EXPECT_EQ(SvgaScreenDriver.virtualY, 600);
  EXPECT_EQ(SvgaScreenDriver.displayWidth, 800);
  EXPECT_EQ(RingLength(), 2);
  // Equal function pointers show that the VESA entry points were copied into the active chipset
  // record.
  EXPECT_EQ(CurrentChipset.setRead, VesaChipset.setRead);
  EXPECT_EQ(SegmentSize, 0x10000u);
  EXPECT_EQ(UseLinearFrameBuffer, 0);
  EXPECT_NE(log.find("(--) SVGA: chipset:  VESA\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(--) SVGA: videoram: 8192k"), std::string::npos);
  EXPECT_NE(log.find("(--) SVGA: Virtual resolution set to 800x600\n"), std::string::npos);
  EXPECT_NE(log.find("(**) SVGA: Mode \"800x600\": mode clock =  40.000\n"), std::string::npos);
}

TEST_F(SvgaProbeTest, ModesTheCardOrTheVirtualSizeCannotTakeAreRemoved) {
  Wanted("1600x1200");  // no such VBE mode
  Wanted("640x480");
  Wanted("1024x768");
  Wanted("nonesuch");
  // The card can show 1024x768, so it is this preset size alone that rules that mode out.
  SvgaScreenDriver.virtualX = 800;
  SvgaScreenDriver.virtualY = 600;
  std::string log;
  ASSERT_EQ(Probe(&log), 1);
  EXPECT_EQ(RingLength(), 1);
  // The first mode in the ring was among those removed, so the modes pointer must have moved on to
  // the survivor.
  EXPECT_STREQ(SvgaScreenDriver.modes->name, "640x480");
  EXPECT_NE(log.find("(**) SVGA: Unable to support mode \"1600x1200\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(--) SVGA: Resolution 1024x768 too large for virtual 800x600\n"), std::string::npos);
  EXPECT_NE(log.find("(--) SVGA: There is no mode definition named \"nonesuch\"\n"), std::string::npos);
  EXPECT_EQ(SvgaScreenDriver.virtualX, 800);
}

TEST_F(SvgaProbeTest, UnsupportedPixelSizesAreRefused) {
  for (int bpp : {24, 15}) {
    RequestedBitsPerPixel = bpp;
    Wanted("640x480");
    std::string log;
    EXPECT_EQ(Probe(&log), 0);
    // The comparison covers the whole log, so the refusal must come before the chipset or memory
    // lines are printed.
    EXPECT_EQ(log, "\n(**) SVGA: Unsupported bpp for SVGA server (" + std::to_string(bpp) + ")\n");
  }
}

TEST_F(SvgaProbeTest, DeepModesNeedTheLinearBuffer) {
  // OptionLinear is not set here, and that is what the refusal rests on; the 32-bit test below
  // sets it and succeeds.
  RequestedBitsPerPixel = 16;
  Wanted("640x480");
  std::string log;
  EXPECT_EQ(Probe(&log), 0);
  EXPECT_NE(log.find("16bpp not supported for this chipset"), std::string::npos) << log;
}

TEST_F(SvgaProbeTest, ThirtyTwoBitsTakeTheLinearBufferAndEightBitWeights) {
  RequestedBitsPerPixel = 32;
  // A 5-6-5 weight does not suit 32 bits per pixel; the probe is expected to override it with 8
  // rather than fail.
  RequestedWeight[0] = 5;
  RequestedWeight[1] = 6;
  RequestedWeight[2] = 5;
  OptionSetAdd(SvgaScreenDriver.options, OptionLinear);
  Wanted("640x480");
  ASSERT_EQ(Probe(), 1);
  EXPECT_EQ(SvgaScreenDriver.depth, 32);
  EXPECT_EQ(SvgaScreenDriver.weight[1], 8);
  EXPECT_EQ(SvgaScreenDriver.whiteColour[0], 0xFF);
  EXPECT_EQ(UseLinearFrameBuffer, 1);
  EXPECT_EQ(LinearPhysicalBase, EmulatedSvgaCard::LinearPhysical);
  // This size is in bytes, unlike videoRam: 8 << 20 is the same 8 MiB.
  EXPECT_EQ(LinearFrameBufferSize, 8u << 20);
  // The fixture left the class at -1, so the probe itself chose 4, which is TrueColor in the X
  // protocol.
  EXPECT_EQ(DefaultVisualClass, 4);
}

TEST_F(SvgaProbeTest, DeepModesRefuseAVisualOtherThanTrueColor) {
  RequestedBitsPerPixel = 16;
  DefaultVisualClass = 3;
  Wanted("640x480");
  std::string log;
  EXPECT_EQ(Probe(&log), 0);
  EXPECT_EQ(log, "Invalid default visual type: 3 (PseudoColor)\n");
}

TEST_F(SvgaProbeTest, AnUnknownChipsetIsNamed) {
  char name[] = "s3";
  SvgaScreenDriver.chipset = name;
  Wanted("640x480");
  std::string log;
  EXPECT_EQ(Probe(&log), 0);
  EXPECT_EQ(log, "SVGA: 's3' is an invalid chipset");
  // Even a refused probe leaves the plain VGA sequencer reset in the active record.
  EXPECT_EQ(CurrentChipset.sequencerReset, vgaSequencerReset);
}

TEST_F(SvgaProbeTest, GenericTakesItsBuiltinMode) {
  char name[] = "generic";
  SvgaScreenDriver.chipset = name;
  SvgaScreenDriver.clockCount = 0;
  Wanted("640x480");  // given way to the builtin mode and freed
  std::string log;
  ASSERT_EQ(Probe(&log), 1);
  // The ring now belongs to the generic driver, the case in which the fixture's destructor must
  // skip freeing it.
  EXPECT_STREQ(SvgaScreenDriver.modes->name, "320x200");
  EXPECT_EQ(SvgaScreenDriver.virtualX, 320);
  EXPECT_EQ(TwoBankWindows, 1);
  EXPECT_NE(log.find("(--) SVGA: Using builtin driver modes\n(--) SVGA: Builtin Mode: 320x200\n"), std::string::npos);
}

TEST_F(SvgaProbeTest, VirtualWidthIsRoundedDownToTheChipsetsMultiple) {
  Wanted("640x480");
  SvgaScreenDriver.virtualX = 1001;
  SvgaScreenDriver.virtualY = 700;
  std::string log;
  ASSERT_EQ(Probe(&log), 1);
  // 1001 / 8 is 125 with a remainder, and 125 * 8 gives 1000. Rounding up to 1008 would exceed
  // what was asked for.
  EXPECT_EQ(SvgaScreenDriver.virtualX, 1000);
  EXPECT_NE(log.find("(--) SVGA: Virtual width rounded down to a multiple of 8 (1000)\n"), std::string::npos);
}

TEST_F(SvgaProbeTest, SpeedUpsNeedAVirtualWidthOf1024) {
  Wanted("800x600");
  SvgaScreenDriver.speedUp = 0x33;
  std::string log;
  ASSERT_EQ(Probe(&log), 1);
  // The virtual width is 800 here, so the bits of 0x30 are dropped from 0x33 and 0x3 stays in the
  // record, while the active SpeedUpFlags end up 0.
  EXPECT_EQ(SvgaScreenDriver.speedUp, 0x3);
  EXPECT_EQ(SpeedUpFlags, 0);
  EXPECT_NE(log.find("SpeedUp code selection modified because virtualX != 1024"), std::string::npos);
}

TEST_F(SvgaProbeTest, PowerSaverAndLcdOptionsAreTaken) {
  OptionSetAdd(SvgaScreenDriver.options, 93);
  OptionSetAdd(SvgaScreenDriver.options, 12);
  OptionSetAdd(SvgaScreenDriver.options, 40);  // noaccel: no chipset here knows it
  Wanted("640x480");
  // Both flags are cleared first so that a 1 afterwards can only come from the probe. The fixture
  // does not save them, hence the second clearing at the end.
  PowerSaverEnabled = LcdDacWorkaround = 0;
  std::string log;
  // An option the driver does not know is only logged; the probe still succeeds.
  ASSERT_EQ(Probe(&log), 1);
  EXPECT_EQ(PowerSaverEnabled, 1);
  EXPECT_EQ(LcdDacWorkaround, 1);
  EXPECT_NE(log.find("(**) SVGA: Option flag \"noaccel\" is not defined for this driver\n"), std::string::npos);
  PowerSaverEnabled = LcdDacWorkaround = 0;
}

TEST_F(SvgaProbeTest, IdentListsTheChipsets) {
  testing::internal::CaptureStderr();
  svgaPrintIdent();
  // The exact text also pins the order in which the chipsets are listed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  SVGA: server for 8-bit colour SVGA (Patchlevel 0):\n      VESA, generic\n");
}

}  // namespace
