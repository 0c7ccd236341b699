// The scratch GC pool and the default stipple.
#include <gtest/gtest.h>

#include "gc.h"
#include "gc_test_screen.h"

namespace gc_test {
namespace {

using GCScratch = ScreenFixture;

// Slot 0 holds depth 1, and the screen's own depths, 8 and 24, follow. In freeScratchGCs a set bit
// marks a GC that cannot be borrowed: 0 means the whole pool is available and ~0u that there is no
// pool.
TEST_F(GCScratch, ThePoolHasOneGCPerDepthAndLendsEachOnce) {
  ASSERT_TRUE(MakeScreenScratchGCs(0));
  EXPECT_EQ(screen.freeScratchGCs, 0u);
  EXPECT_EQ(screen.scratchGCs[0]->depth, 1);
  EXPECT_EQ(screen.scratchGCs[1]->depth, 8);
  EXPECT_EQ(screen.scratchGCs[2]->depth, 24);
  EXPECT_EQ(screen.scratchGCs[1]->arcMode, ArcPieSlice) << "a fresh scratch GC";
  EXPECT_EQ(screen.scratchGCs[1]->graphicsExposures, 0u);

  GCRecord *first = BorrowScratchGC(8, &screen);
  EXPECT_EQ(first, screen.scratchGCs[1]);
  // The GC in slot 1 is tracked by bit 2, one above its slot number.
  EXPECT_EQ(screen.freeScratchGCs, 1u << 2);
  EXPECT_EQ(first->arcMode, ArcChord) << "a borrowed scratch GC";
  EXPECT_EQ(first->changedMask, GCAllBits);
  // The pool's only GC of depth 8 is out, so this one is created for the borrower and destroyed
  // when returned.
  GCRecord *second = BorrowScratchGC(8, &screen);
  EXPECT_NE(second, first) << "a lent GC is not lent again";
  ReturnScratchGC(second);
  EXPECT_EQ(calls.free, 1) << "a GC from outside the pool is freed on return";
  ReturnScratchGC(first);
  EXPECT_EQ(screen.freeScratchGCs, 0u);
  FreeScreenScratchGCs(0);
  EXPECT_EQ(screen.freeScratchGCs, ~0u);
  EXPECT_EQ(screen.scratchGCs[1], nullptr);
}

// Every kind of state is dirtied before the return: plain values, dashes, a clip and its origin.
// Getting the same GC back shows that the values below were reset and do not come from a new GC.
TEST_F(GCScratch, ABorrowedGCIsResetButKeepsItsDashes) {
  ASSERT_TRUE(MakeScreenScratchGCs(0));
  GCRecord *gc = BorrowScratchGC(1, &screen);
  // In mask order: function 6, foreground 0x55, line width 3.
  uint32_t values[] = {6, 0x55, 3};
  ChangeGCValues(gc, GCFunction | GCForeground | GCLineWidth, values);
  uint8_t dashes[] = {3, 1};
  SetGCDashes(gc, 0, 2, dashes);
  WireRectangle r = {0, 0, 2, 2};
  SetGCClipRectangles(gc, 1, 1, 1, &r, OrderingUnsorted);
  ReturnScratchGC(gc);
  GCRecord *again = BorrowScratchGC(1, &screen);
  ASSERT_EQ(again, gc);
  EXPECT_EQ(again->function, GXcopy);
  EXPECT_EQ(again->foreground, 0u);
  EXPECT_EQ(again->lineWidth, 0);
  EXPECT_EQ(again->clipKind, ClipNone);
  EXPECT_EQ(again->clipOrigin.x, 0);
  EXPECT_EQ(again->serialNumber, 0u);
  EXPECT_EQ(again->dashes[0], 3) << "dashes are not reset";
  ReturnScratchGC(again);
  FreeScreenScratchGCs(0);
}

TEST_F(GCScratch, AFailedPoolLeavesNoScratchGC) {
  // The layer refuses the first GC, so the pool is never begun and the mask keeps the ~0u that
  // SetUp gave it.
  failCreateGC = true;
  EXPECT_FALSE(MakeScreenScratchGCs(0));
  EXPECT_EQ(screen.scratchGCs[0], nullptr);
  EXPECT_EQ(screen.freeScratchGCs, ~0u);
}

TEST_F(GCScratch, TheDefaultStippleIsAllOnes) {
  // The pool has to exist first, because the stipple is painted with a GC borrowed from it.
  ASSERT_TRUE(MakeScreenScratchGCs(0));
  ASSERT_TRUE(MakeDefaultStipple(0));
  PixmapRecord *stipple = screen.defaultStipple;
  ASSERT_NE(stipple, nullptr);
  EXPECT_EQ(stipple->drawable.depth, 1);
  EXPECT_EQ(stipple->drawable.width, 16);
  // Pixmaps start zeroed, so the ones can only come from drawing, and a row or column left out
  // would show.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(PixelAt(stipple, x, y), 1u);
  EXPECT_EQ(screen.freeScratchGCs, 0u) << "the GC went back to the pool";
  int freed = calls.pixmapsFreed;
  DiscardDefaultStipple(0);
  EXPECT_EQ(calls.pixmapsFreed, freed + 1);
  EXPECT_EQ(screen.defaultStipple, nullptr);
  FreeScreenScratchGCs(0);
}

}  // namespace
}  // namespace gc_test
