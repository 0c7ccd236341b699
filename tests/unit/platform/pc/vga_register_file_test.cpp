// The emulated VGA registers as the port bus decodes them.
#include <gtest/gtest.h>

#include "platform/pc/vga_register_file.h"

namespace {

// Drives the VGA registers through port reads and writes alone, then checks the decoded state
// through accessors or by reading ports back. Each test builds a fresh VgaRegisterFile, so
// expected values rest on its initial state plus the writes shown. Index ports select the register
// that the following data access reaches, which makes the order of writes matter.
TEST(VgaRegisterFileTest, AttributeFlipFlopAlternatesAndStatusReadResetsIt) {
  VgaRegisterFile vga;
  vga.Read(0x3DA);
  vga.Write(0x3C0, 0x34);  // index 0x14 with the palette-source bit
  EXPECT_TRUE(vga.VideoEnabled());
  vga.Write(0x3C0, 0x0A);  // data
  EXPECT_EQ(vga.Attribute(0x14), 0x0A);
  EXPECT_EQ(vga.Read(0x3C1), 0x0A);
  vga.Write(0x3C0, 0x00);  // an index again: the display goes off
  EXPECT_FALSE(vga.VideoEnabled());
  EXPECT_FALSE(vga.AttributeExpectsIndex());
  // Drops the pending data phase. Without it the 0x20 below would be stored as data for register 0
  // and the display would stay off.
  vga.Read(0x3DA);
  EXPECT_TRUE(vga.AttributeExpectsIndex());
  vga.Write(0x3C0, 0x20);
  EXPECT_TRUE(vga.VideoEnabled());
}

TEST(VgaRegisterFileTest, InputStatusRetraceBitsChangeBetweenReads) {
  VgaRegisterFile vga;
  uint8_t a = vga.Read(0x3DA), b = vga.Read(0x3DA);
  EXPECT_NE(a & 0x08, b & 0x08);
}

TEST(VgaRegisterFileTest, DacAutoIncrementsAndKeepsSixBits) {
  VgaRegisterFile vga;
  vga.Write(0x3C8, 254);
  for (uint8_t v : {0x3F, 0xFF, 0x01, 0x02, 0x03, 0x04}) vga.Write(0x3C9, v);
  // Six writes fill entries 254 and 255, three components each; 0xFF is cut to 0x3F.
  EXPECT_EQ(vga.Dac()[254 * 3 + 0], 0x3F);
  EXPECT_EQ(vga.Dac()[254 * 3 + 1], 0x3F);
  EXPECT_EQ(vga.Dac()[255 * 3 + 2], 0x04);
  vga.Write(0x3C7, 255);
  EXPECT_EQ(vga.Read(0x3C9), 0x02);
  EXPECT_EQ(vga.Read(0x3C9), 0x03);
  EXPECT_EQ(vga.Read(0x3C9), 0x04);
  vga.Write(0x3C6, 0x0F);
  EXPECT_EQ(vga.DacMask(), 0x0F);
}

TEST(VgaRegisterFileTest, CrtcFollowsTheIoAddressBitAndItsWriteProtection) {
  VgaRegisterFile vga;  // text mode: colour addressing, registers 0-7 protected
  vga.Write(0x3D4, 0x00);
  vga.Write(0x3D5, 0x12);
  EXPECT_EQ(vga.Crtc(0), 0x5F);
  vga.Write(0x3D4, 0x11);
  // Bit 7 of register 0x11 is the write protection; clearing it alone keeps the register's other
  // bits.
  vga.Write(0x3D5, vga.Read(0x3D5) & 0x7F);
  vga.Write(0x3D4, 0x00);
  vga.Write(0x3D5, 0x12);
  EXPECT_EQ(vga.Crtc(0), 0x12);
  vga.Write(0x3C2, vga.Read(0x3CC) & ~1);  // monochrome addressing
  // With bit 0 of the miscellaneous output clear, the CRTC answers at 0x3B4 and 0x3B5, and the
  // colour port reads 0xFF.
  EXPECT_EQ(vga.Read(0x3D5), 0xFF);
  vga.Write(0x3B4, 0x17);
  EXPECT_EQ(vga.Read(0x3B5), 0xA3);
}

TEST(VgaRegisterFileTest, SequencerIsIndexed) {
  VgaRegisterFile vga;
  vga.Write(0x3C4, 0x01);
  vga.Write(0x3C5, 0x21);
  EXPECT_EQ(vga.Sequencer(1), 0x21);
  EXPECT_EQ(vga.Read(0x3C4), 0x01);
}

}  // namespace
