// Raster ops against a one-bit source, checked against the truth tables of
// all sixteen X functions.
#include "monofb_fixture.h"

using monofb_test::RopBit;

TEST(MonofbRops, SimplifyRopDoesWhatTheOpDoesWithThatSource) {
  for (unsigned f = 0; f < 16; ++f) {
    for (int s = 0; s < 2; ++s) {
      int over0 = RopBit(f, s, 0), over1 = RopBit(f, s, 1);
      int expected = over0 ? (over1 ? monofbRopSet : monofbRopInvert) : (over1 ? monofbRopLeave : monofbRopClear);
      EXPECT_EQ(monofbSimplifyRop(f, uint32_t(s) | 0xFFFFFFFEu * (s ^ 1)), expected) << "f " << f << " s " << s;
      // The reduced op is itself a function that ignores the source.
      EXPECT_EQ(RopBit(expected, 0, 0), over0);
      EXPECT_EQ(RopBit(expected, 1, 1), over1);
    }
  }
}

TEST(MonofbRops, NamedReductions) {
  EXPECT_EQ(monofbSimplifyRop(GXcopy, 0), monofbRopClear);
  EXPECT_EQ(monofbSimplifyRop(GXcopy, 1), monofbRopSet);
  EXPECT_EQ(monofbSimplifyRop(GXxor, 1), monofbRopInvert);
  EXPECT_EQ(monofbSimplifyRop(GXxor, 0), monofbRopLeave);
}

TEST(MonofbRops, InverseRopInvertsTheSource) {
  for (unsigned f = 0; f < 16; ++f)
    for (int s = 0; s < 2; ++s)
      for (int d = 0; d < 2; ++d) EXPECT_EQ(RopBit(monofbInverseRop[f], s, d), RopBit(f, 1 - s, d)) << f;
  EXPECT_EQ(monofbInverseRop[GXcopy], GXcopyInverted);
}
