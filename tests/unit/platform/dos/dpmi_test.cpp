// The real-mode interrupt vector table and conventional memory bounds.
#include <gtest/gtest.h>

#include "platform/dos/dpmi.h"

namespace {

// A vector is set, read back and then checked byte by byte in memory. Entries take four bytes,
// offset first and low byte first, and the linear address is 0x1234 * 16 + 8 = 0x12348.
TEST(DpmiTest, VectorsLiveInTheTableAtAddressZero) {
  SetRealModeVector(0x60, {0x1234, 0x0008});
  RealModeAddress a = GetRealModeVector(0x60);
  EXPECT_EQ(a.segment, 0x1234);
  EXPECT_EQ(a.offset, 0x0008);
  EXPECT_EQ(LinearAddress(a), 0x12348u);
  const uint8_t *entry = ConventionalMemory() + 0x60 * 4;
  EXPECT_EQ(entry[0], 0x08);
  EXPECT_EQ(entry[2], 0x34);
  EXPECT_EQ(entry[3], 0x12);
  SetRealModeVector(0x60, {0, 0});
}

TEST(DpmiTest, CopiesOutsideConventionalMemoryFail) {
  uint8_t b[4] = {};
  EXPECT_FALSE(DosMemoryGet(ConventionalMemorySize - 2, b, 4));
  // Even a copy of no bytes fails when its address lies past the end.
  EXPECT_FALSE(DosMemoryPut(ConventionalMemorySize + 1, b, 0));
  EXPECT_TRUE(DosMemoryPut(ConventionalMemorySize - 4, b, 4));
}

}  // namespace
