// The VGA register image against the emulated card: what a mode computes
// and what saving and loading do to the hardware.
#include "vga_state_fixture.h"

namespace {

// Computes register images from mode timings and moves register states between memory and the
// emulated card. vgaInitRegisters fills NewVideoState and returns 1, or returns 0 when it refuses
// the mode, so its result is asserted before the image is read. The save and restore tests set one
// side, the ports or a state record, and check the other.
TEST_F(VgaStateTest, MiscOutputFollowsSyncFlagsOrTheVerticalSize) {
  // Bits 6 and 7 of misc are the sync polarities, bits 2 and 3 the clock: 480 lines give 0xE3, and
  // clock 2 adds 8 for 0xEB. The flags count only as a pair, so a lone ModeNegativeHSync leaves
  // the choice to the size; 200 double-scanned lines count as 400.
  struct Case {
    int lines, flags, clock;
    uint8_t misc;
  } cases[] = {
      {400, 0, 0, 0x63}, {399, 0, 0, 0xA3}, {480, 0, 0, 0xE3}, {768, 0, 0, 0x23},
      {200, ModeDoubleScan, 0, 0x63}, {400, 0, 1, 0x67}, {480, ModeNegativeHSync | ModePositiveVSync, 0, 0x63},
      {480, ModeNegativeHSync | ModeNegativeVSync, 2, 0xEB}, {480, ModeNegativeHSync, 0, 0xE3},
  };
  for (const Case &c : cases) {
    ModeLine m = Mode(640, 664, 760, 800, c.lines, c.lines + 10, c.lines + 12, c.lines + 40, c.flags, c.clock);
    ASSERT_EQ(vgaInitRegisters(&m, VgaRegisterStateSize), 1);
    EXPECT_EQ(NewVideoState->misc, c.misc) << c.lines << " " << c.flags << " " << c.clock;
    EXPECT_EQ(NewVideoState->clockIndex, c.clock);
  }
}

TEST_F(VgaStateTest, CrtcOf640x480) {
  ModeLine m = Mode(640, 656, 752, 800, 480, 490, 492, 525);
  ASSERT_EQ(vgaInitRegisters(&m, VgaRegisterStateSize), 1);
  // Horizontal values are in characters of 8 pixels: total 800 / 8 - 5 = 0x5F, display end 640 / 8
  // - 1 = 0x4F. The vertical total 525 - 2 = 0x20B leaves 0x0B in its register, and bit 9 goes to
  // the overflow register, 0x3E.
  const uint8_t expected[25] = {0x5F, 0x4F, 0x51, 0x9E, 0x52, 0x1E, 0x0B, 0x3E, 0x00, 0x40, 0, 0, 0,
                                0,    0,    0,    0xEA, 0x2C, 0xDF, 0x28, 0x00, 0xEA, 0xEB, 0xC3, 0xFF};
  for (int r = 0; r < 25; r++) EXPECT_EQ(NewVideoState->crtc[r], expected[r]) << "register " << r;
  EXPECT_EQ(NewVideoState->attribute[0x10], 0x41);
  EXPECT_EQ(NewVideoState->attribute[0x11], 0xFF);
  EXPECT_EQ(NewVideoState->attribute[5], 5);
  EXPECT_EQ(NewVideoState->sequencer[4], 0x0E);
  EXPECT_EQ(NewVideoState->graphics[5], 0x40);
}

TEST_F(VgaStateTest, InterlacedTimingsAreHalvedOnceWhenTheChipsetAsks) {
  ModeLine m = Mode(1024, 1032, 1208, 1264, 768, 768, 776, 817, ModeInterlace);
  InterlaceKind = 1;
  ASSERT_EQ(vgaInitRegisters(&m, VgaRegisterStateSize), 1);
  // The second call must leave 768 / 2 = 384 alone; halving again would give 192.
  ASSERT_EQ(vgaInitRegisters(&m, VgaRegisterStateSize), 1);
  EXPECT_EQ(m.crtcVDisplay, 384);
  EXPECT_EQ(m.crtcVTotal, 408);
  EXPECT_EQ(m.crtcVAdjusted, 1);
  EXPECT_EQ(NewVideoState->crtc[0x12], uint8_t(383));
}

TEST_F(VgaStateTest, ClockProgramRefusesTheMode) {
  ModeLine m = Mode(640, 656, 752, 800, 480, 490, 492, 525);
  char prog[] = "clockprog";
  SvgaScreenDriver.clockProg = prog;
  EXPECT_EQ(vgaInitRegisters(&m, VgaRegisterStateSize), 0);
}

TEST_F(VgaStateTest, SaveReadsTheMiscOutputAndLeavesTheDisplayOn) {
  outportb(VgaMiscWritePort, 0x6B);  // clock select 2, colour addressing
  VgaRegisterState *s = vgaSaveRegisters(nullptr, -VgaRegisterStateSize);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->misc, 0x6B);
  EXPECT_EQ(s->clockIndex, 2);
  EXPECT_EQ(VgaIOBase, 0x3D0);
  EXPECT_EQ(Display(card), "on");
  // 0x66 selects clock 1 and clears bit 0, which moves the CRTC ports to 0x3B0; the record still
  // keeps its clock index of 2.
  outportb(VgaMiscWritePort, 0x66);
  EXPECT_EQ(vgaSaveRegisters(s, VgaRegisterStateSize), s);
  EXPECT_EQ(s->clockIndex, 2);  // only the misc byte is refreshed
  EXPECT_EQ(VgaIOBase, 0x3B0);
  ServerFree(s);
}

TEST_F(VgaStateTest, RestoreLoadsTheDacAndTheLcdWorkaroundLowersFullIntensity) {
  VgaRegisterState s = {};
  for (int i = 0; i < 768; i++) s.dac[i] = static_cast<uint8_t>(i % 64);
  LcdDacWorkaround = 1;
  vgaRestoreRegisters(&s);
  ScanoutState out = card.Scanout();
  for (int i = 0; i < 768; i++) {
    uint8_t want = i % 64 == 0x3F ? 0x3E : i % 64;
    EXPECT_EQ(out.dac[i], want) << i;
    // The workaround changes the caller's record as well as the card: 63 becomes 62 in both.
    EXPECT_EQ(s.dac[i], want);
  }
  EXPECT_FALSE(out.blanked);
}

}  // namespace
