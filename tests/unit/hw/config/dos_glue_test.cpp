// Keyword comparison and the fixed answers of the DOS platform routines.
#include <gtest/gtest.h>

#include "dos_glue.h"

namespace {

// Pins down the exact results of the case-folding comparison and of the console routines,
// including the sign and size of a difference.
TEST(DosGlueTest, CompareNoCaseFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareNoCase("VESA", "vesa"), 0);
  EXPECT_EQ(CompareNoCase("", ""), 0);
  EXPECT_EQ(CompareNoCase("", "vesa"), 1);
  EXPECT_NE(CompareNoCase("VESA", "VESA2"), 0);
  EXPECT_NE(CompareNoCase("VESA2", "VESA"), 0);
  EXPECT_EQ(CompareNoCase("Generic", "gENERIc"), 0);
  // The result is the difference of the folded bytes.
  EXPECT_EQ(CompareNoCase("a", "b"), 'a' - 'b');
  EXPECT_EQ(CompareNoCase("B", "a"), 'b' - 'a');
  EXPECT_NE(CompareNoCase("[", "{"), 0) << "only A-Z fold";
  EXPECT_NE(CompareNoCase("\xC4", "\xE4"), 0) << "no folding beyond ASCII";
  // As a signed byte 0xC4 is -60, which sorts below the terminating 0 of the shorter string.
  EXPECT_LT(CompareNoCase("a\xC4", "a"), 0) << "bytes compare as signed 8-bit values";
}

TEST(DosGlueTest, ConsoleAndPortRoutinesHaveTheirDosResults) {
  EXPECT_EQ(VtSwitchRequested(), 0);
  EXPECT_EQ(ReleaseConsole(), 0);
  EXPECT_NE(AcquireConsole(), 0);
  int saved = ConsoleDescriptor;
  EXPECT_EQ(KeyboardOnDescriptor(), -1) << "no console before the video start-up opens it";
  // Once a descriptor is set, both keyboard routines return it.
  ConsoleDescriptor = 1;
  EXPECT_EQ(KeyboardOnDescriptor(), 1);
  EXPECT_EQ(KeyboardOffDescriptor(), 1);
  ConsoleDescriptor = saved;
}

}  // namespace
