// Creation and validation of the banked screen's GCs: the depths it takes,
// the tables a new GC starts from, and the procedures validation picks by
// fill style, reduced raster op and rotated pattern.
#include <gtest/gtest.h>

#include <string>

#include "banked_screen.h"
#include "cfb.h"
#include "mi_gc.h"
#include "monofb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// Creates a GC with vga256CreateGC, changes its fields directly and checks which procedures and
// patterns validation leaves in it. The constructor first clears the clip and flags that TestGC
// had set, so creation starts from a bare private. Validate passes the mask of changed fields and
// then stores the drawable's serial number in the GC; raising the target's serial makes the next
// call look like one for another drawable. The target is an ordinary pixmap, so these tests check
// choices and draw nothing. The destructor frees the GC's state before the members go.
struct Vga256GC : ::testing::Test {
  BankedScreen s{0x10000, 64, 64};
  TestPixmap target{&s.screen, 64, 64, 8};
  TestGC t{&s.screen, {{0, 0, 64, 64}}};
  Vga256GC() {
    t.priv.compositeClip = nullptr;
    t.priv.flags = 0;
    EXPECT_TRUE(vga256CreateGC(&t.gc));
    target.pixmap.drawable.serialNumber = 5;
  }
  ~Vga256GC() override {
    miFreeGCState(&t.gc);
    t.priv.compositeClip = &t.clip;
  }
  void Validate(uint32_t changes) {
    vga256ValidateGC(&t.gc, changes, &target.pixmap.drawable);
    t.gc.serialNumber = target.pixmap.drawable.serialNumber;
  }
};

TEST_F(Vga256GC, NewGCsStartFromThePlainTable) {
  EXPECT_EQ(t.gc.ops, &vga256PlainOps);
  EXPECT_EQ(t.gc.funcs, &vga256GCFuncs);
  EXPECT_EQ(t.gc.translate, 1u);
  EXPECT_EQ(t.priv.rrop, GXcopy);
  EXPECT_TRUE(t.priv.flags & cfbGCExpose);
  EXPECT_FALSE(t.priv.flags & cfbGCCompositeClipOwned);
  EXPECT_EQ(vga256PlainOps.PolyFillRectangle, vga256PolyFillRectangle);
  EXPECT_EQ(vga256TerminalOpsOneRect.PolyFillRectangle, vga256PolyFillRectangle);
}

TEST_F(Vga256GC, OtherDepthsAreRefused) {
  testing::internal::CaptureStderr();
  // A shallow copy sharing the fixture's privates, which is enough for a call that must refuse the
  // depth.
  GCRecord other = t.gc;
  other.depth = 4;
  EXPECT_FALSE(vga256CreateGC(&other));
  // Reading the captured text also ends the capture. The comparison is exact, including the
  // newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vga256CreateGC: unsupported depth: 4\n");
}

// The reduced operation combines function, foreground and mask. Copying 0xFF under mask 0x7F
// amounts to destination or 0x7F, hence 7. Copying 1 under that mask sets bit 0, clears bits 1 to
// 6 and keeps bit 7, which no single simple operation does, hence 15.
TEST_F(Vga256GC, ReducedRasterOpPicksTheSpanFill) {
  struct Case {
    unsigned function;
    uint32_t foreground, planeMask;
    int rrop;
    decltype(GCOpTable::PaintSpans) spans;
  } cases[] = {
      {GXcopy, 1, 0x7F, 15, vga256PaintSpansSolidGeneral},
      {GXcopy, 0xFF, 0x7F, 7, vga256PaintSpansSolidGeneral},
      {GXxor, 0x12, 0xFF, 6, vga256PaintSpansSolidXor},
      {GXcopy, 0x12, 0xFF, 3, vga256PaintSpansSolidCopy},
  };
  // The cases share one GC, so each validation must also replace the choice made before it.
  for (const Case &c : cases) {
    t.gc.function = uint8_t(c.function);
    t.gc.foreground = c.foreground;
    t.gc.planeMask = c.planeMask;
    Validate(GCFunction | GCForeground | GCPlaneMask | GCFillStyle);
    EXPECT_EQ(t.priv.rrop, c.rrop);
    EXPECT_EQ(t.gc.ops->PaintSpans, c.spans) << c.function << " " << c.foreground;
    EXPECT_TRUE(t.gc.ops->isCopy) << "no font: no prebuilt table";
    EXPECT_EQ(t.gc.ops->PolyFillRectangle, vga256PolyFillRectangle);
  }
}

TEST_F(Vga256GC, NarrowTilesAreRotatedAndWideOnesTakeTheAnyTileFill) {
  // Widths 1, 2 and 4 divide a 32-bit word of four pixels and can be repeated to fill it; 3 does
  // not divide it and 8 is wider.
  for (int width : {1, 2, 4, 3, 8}) {
    PixmapRecord *tile = cfb8CreatePixmap(&s.screen, width, 2, 8);
    ASSERT_NE(tile, nullptr);
    t.gc.fillStyle = FillTiled;
    t.gc.tileHoldsPixel = 0;
    t.gc.tile.pixmap = tile;
    target.pixmap.drawable.serialNumber++;
    Validate(GCFillStyle | GCTile);
    const bool narrow = width == 1 || width == 2 || width == 4;
    EXPECT_EQ(t.priv.rotatedPixmap != nullptr, narrow) << width;
    EXPECT_EQ(t.gc.ops->PaintSpans, narrow ? vga256PaintSpansWordTileCopy : vga256PaintSpansAnyTile) << width;
    cfb8FreePixmap(tile);
  }
  t.gc.fillStyle = FillSolid;
}

TEST_F(Vga256GC, OnlyPowerOfTwoStipplesArePaddedAndRotated) {
  // 16 is a power of two and is repeated to fill 32 bits; 24 is below 32 too, but does not divide
  // it.
  for (int width : {16, 24}) {
    PixmapRecord *stipple = cfb8CreatePixmap(&s.screen, width, 2, 1);
    ASSERT_NE(stipple, nullptr);
    t.gc.stipple = stipple;
    t.gc.fillStyle = FillStippled;
    Validate(GCStipple | GCFillStyle);
    EXPECT_EQ(t.gc.stipple != stipple, width == 16) << "a padded copy replaces the stipple";
    EXPECT_EQ(t.gc.stipple->drawable.width, width == 16 ? 32 : 24);
    EXPECT_EQ(t.priv.rotatedPixmap != nullptr, width == 16);
    // Frees whichever pixmap the GC holds now, the padded copy at width 16 or the original at 24.
    // The pointer is cleared before the next validation.
    cfb8FreePixmap(t.gc.stipple);
    t.gc.stipple = nullptr;
    t.gc.fillStyle = FillSolid;
    target.pixmap.drawable.serialNumber++;
    Validate(GCFillStyle);
    EXPECT_EQ(t.priv.rotatedPixmap, nullptr) << "a solid fill keeps no rotated pattern";
  }
}

TEST_F(Vga256GC, ANewDrawableOriginRotatesTheTileAgain) {
  PixmapRecord *tile = cfb8CreatePixmap(&s.screen, 4, 1, 8);
  ASSERT_NE(tile, nullptr);
  static_cast<uint8_t *>(tile->pixels)[0] = 0xAA;
  t.gc.fillStyle = FillTiled;
  t.gc.tileHoldsPixel = 0;
  t.gc.tile.pixmap = tile;
  Validate(GCFillStyle | GCTile);
  ASSERT_NE(t.priv.rotatedPixmap, nullptr);
  EXPECT_EQ(static_cast<uint8_t *>(t.priv.rotatedPixmap->pixels)[0], 0xAA);
  // Neither a change bit nor a new serial number goes with the move, so validation has to notice
  // the origin itself. Shifting by one pixel takes 0xAA from byte 0 to byte 1.
  target.pixmap.drawable.x = 1;  // as a window would move
  Validate(0);
  EXPECT_EQ(static_cast<uint8_t *>(t.priv.rotatedPixmap->pixels)[1], 0xAA);
  t.gc.fillStyle = FillSolid;
  cfb8FreePixmap(tile);
}

TEST_F(Vga256GC, BackgroundChangesAloneChangeNothing) {
  Validate(GCFunction);
  GCOpTable *before = t.gc.ops;
  // The table is saved by value, since an entry rewritten in place would leave the pointer the
  // same.
  GCOpTable copy = *before;
  Validate(GCBackground);
  EXPECT_EQ(t.gc.ops, before);
  EXPECT_EQ(t.gc.ops->PaintSpans, copy.PaintSpans);
}

}  // namespace
