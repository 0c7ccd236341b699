// GC creation and validation: the reduced raster op with its and/xor words,
// and the procedures validation puts in the op table for each fill style,
// raster op, line style and drawable.
#include <gtest/gtest.h>

#include <cstring>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "mi_drawing.h"
#include "privates.h"
#include "window.h"

namespace cfb_test {
namespace {

// One row of the reduction table. A reduced op stands for new = (old & andWord) ^ xorWord, with
// both words holding the pixel repeated across 32 bits. The op column is the raster function's
// number, 0 to 15, and psz picks which of the three depth-specific reducers gets the row.
struct RopCase {
  int psz, op;
  uint32_t foreground, planeMask;
  int reduced;
  uint32_t andWord, xorWord;
};

// The reducers are separate functions for each depth, so the row's psz has to be dispatched by
// hand. Anything other than 8 or 16 goes to the 32-bit one.
int Reduce(const RopCase &c, uint32_t *a, uint32_t *x) {
  if (c.psz == 8) return cfb8RopToAndXor(c.op, c.foreground, c.planeMask, a, x);
  if (c.psz == 16) return cfb16RopToAndXor(c.op, c.foreground, c.planeMask, a, x);
  return cfb32RopToAndXor(c.op, c.foreground, c.planeMask, a, x);
}

TEST(CfbRopToAndXor, ReducesByTheAndAndXorWords) {
  // The and word is looked at before the xor word: 0 gives 3, all ones gives 6. Only then does xor
  // 0 give 1, xor equal to the complement of and give 7, and everything else 15. That is why op 0,
  // with both words 0, reduces to 3 and not 1. A plane mask puts its complement in the and word:
  // copying 0x05 under 0x0F gives and 0xF0, xor 0x05, so 15. At 16 bits the foreground 0xFFFF1234
  // loses its upper half before it is doubled.
  const RopCase cases[] = {
      {8, GXcopy, 0x00, 0x0F, 1, 0xF0F0F0F0u, 0},
      {8, GXcopy, 0x0F, 0x0F, 7, 0xF0F0F0F0u, 0x0F0F0F0Fu},
      {8, GXcopy, 0x05, 0x0F, 15, 0xF0F0F0F0u, 0x05050505u},
      {8, GXcopy, 0xAB, 0xFF, 3, 0, 0xABABABABu},
      {8, 6, 0x00, 0xFF, 6, 0xFFFFFFFFu, 0},
      {8, 5, 0x77, 0x3C, 6, 0xFFFFFFFFu, 0},
      {8, 0, 0x77, 0xFF, 3, 0, 0},
      {8, 15, 0x00, 0xFF, 3, 0, 0xFFFFFFFFu},
      {8, 10, 0x00, 0xFF, 6, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {8, 1, 0x0F, 0xFF, 1, 0x0F0F0F0Fu, 0},
      {8, 7, 0x0F, 0xFF, 7, 0xF0F0F0F0u, 0x0F0F0F0Fu},
      {16, GXcopy, 0xFFFF1234u, 0x0000FFFFu, 3, 0, 0x12341234u},
      {16, GXcopy, 0x0000, 0x00FFu, 1, 0xFF00FF00u, 0},
      {32, GXcopy, 0, 0x0000FFFFu, 1, 0xFFFF0000u, 0},
      {32, GXcopy, 0x89ABCDEFu, 0xFFFFFFFFu, 3, 0, 0x89ABCDEFu},
  };
  for (const RopCase &c : cases) {
    uint32_t a = 0, x = 0;
    SCOPED_TRACE(testing::Message() << c.psz << " bpp op " << c.op);
    EXPECT_EQ(Reduce(c, &a, &x), c.reduced);
    EXPECT_EQ(a, c.andWord);
    EXPECT_EQ(x, c.xorWord);
  }
}

// Fixture for one pixel size, taken from T::value. SetUp leaves the GC unvalidated so that a test
// can still see the table it was created with; a test validates it through Change or directly.
template <class T>
class Validate : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    target = s.screen.CreatePixmap(&s.screen, 16, 16, PSZ);
    gc = NewScratchGC(&s.screen, PSZ);
    ASSERT_TRUE(target && gc);
  }
  // The GC goes first, while the tiles and stipples it was given still exist.
  void TearDown() override {
    ReleaseGC(gc, 0);
    for (PixmapRecord *p : pixmaps) s.screen.FreePixmap(p);
    s.screen.FreePixmap(target);
  }
  // Values must be listed from the lowest mask bit up, whatever order the mask is written in. They
  // are uintptr_t so that a pixmap pointer fits beside plain numbers. The change bits are left for
  // validation to act on, and a failed ASSERT returns from this helper only, not from the test.
  void Change(uint32_t mask, std::vector<uintptr_t> values) {
    ASSERT_EQ(ApplyGCValueList(gc, mask, values.data(), true).error, 0);
    ValidateGCForDrawable(&target->drawable, gc);
  }
  // The fixture keeps the pixmap and frees it in TearDown, so a test must not free it itself.
  PixmapRecord *Pixmap(int w, int h, int depth) {
    PixmapRecord *p = s.screen.CreatePixmap(&s.screen, w, h, depth);
    pixmaps.push_back(p);
    return p;
  }
  cfbGCPrivate *Private() { return cfbGCPrivateOf(gc); }

  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
  std::vector<PixmapRecord *> pixmaps;
};

TYPED_TEST_SUITE(Validate, Builds);

TYPED_TEST(Validate, ANewGCGetsItsOwnCopyOfTheGeneralTable) {
  constexpr int PSZ = TestFixture::PSZ;
  // This has to be checked before the first validation, which replaces the pointer to the shared
  // table with one to the GC's own copy.
  EXPECT_EQ(this->gc->ops, &cfbOpsGeneral<PSZ>);
  EXPECT_TRUE(this->gc->translate);
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  GCOpTable *ops = this->gc->ops;
  ASSERT_NE(ops, &cfbOpsGeneral<PSZ>);
  EXPECT_EQ(ops->isCopy, 1u);
  // A fresh GC copies with every plane enabled, so its and word is 0 and the reduced op is 3.
  // Together with the pixmap's single clip box this selects the Copy and OneRect procedures below.
  EXPECT_EQ(this->Private()->rrop, 3);
  EXPECT_EQ(this->Private()->oneRect, 1);
  EXPECT_EQ(ops->PaintSpans, cfbPaintSpansSolidCopy<PSZ>);
  EXPECT_EQ(ops->PolyLine, cfbPolyLineOneRect<PSZ>);
  EXPECT_EQ(ops->PolySegment, cfbPolySegmentOneRect<PSZ>);
  EXPECT_EQ(ops->FillPoly, cfbFillPolyOneRectCopy<PSZ>);
  EXPECT_EQ(ops->PolyArc, cfbPolyArcZeroCopy<PSZ>);
  EXPECT_EQ(ops->PolyFillArc, cfbPolyFillArcCopy<PSZ>);
  EXPECT_EQ(ops->PolyFillRectangle, cfbPolyFillRectangle<PSZ>);
  EXPECT_EQ(ops->PutImage, cfbPutImage<PSZ>);
  EXPECT_EQ(ops->CopyArea, cfbCopyArea<PSZ>);
  EXPECT_EQ(ops->WriteSpans, cfbWriteSpans<PSZ>);
}

TYPED_TEST(Validate, SolidSpansFollowTheReducedRop) {
  constexpr int PSZ = TestFixture::PSZ;
  struct Case {
    uintptr_t op, fg, pm;
    decltype(&cfbPaintSpansSolidCopy<PSZ>) spans;
    decltype(&cfbPolyArcZeroCopy<PSZ>) arcs;
    decltype(&cfbFillPolyOneRectCopy<PSZ>) polygons;
  };
  // Op 6 leaves the and word all ones and gets the Xor procedures. Op 1 reduces to 1, and the copy
  // under plane mask 0x0F to 15 (xor 0x21 & 0x0F = 0x01); neither has procedures of its own, so
  // both take the General ones. Polygons have no Xor form either. The last row goes back to a
  // plain copy, so the table must also return from General to Copy.
  const Case cases[] = {
      {6, 0x21, ~0u, cfbPaintSpansSolidXor<PSZ>, cfbPolyArcZeroXor<PSZ>, cfbFillPolyOneRectGeneral<PSZ>},
      {1, 0x21, ~0u, cfbPaintSpansSolidGeneral<PSZ>, cfbPolyArcZeroGeneral<PSZ>, cfbFillPolyOneRectGeneral<PSZ>},
      {GXcopy, 0x21, 0x0F, cfbPaintSpansSolidGeneral<PSZ>, cfbPolyArcZeroGeneral<PSZ>,
       cfbFillPolyOneRectGeneral<PSZ>},
      {GXcopy, 0x21, ~0u, cfbPaintSpansSolidCopy<PSZ>, cfbPolyArcZeroCopy<PSZ>, cfbFillPolyOneRectCopy<PSZ>},
  };
  for (const Case &c : cases) {
    // The plane mask's bit lies below the foreground's, so it comes second here although the
    // struct lists it last.
    this->Change(GCFunction | GCPlaneMask | GCForeground, {c.op, c.pm, c.fg});
    EXPECT_EQ(this->gc->ops->PaintSpans, c.spans) << c.op;
    EXPECT_EQ(this->gc->ops->PolyArc, c.arcs) << c.op;
    EXPECT_EQ(this->gc->ops->FillPoly, c.polygons) << c.op;
    EXPECT_EQ(this->gc->ops->PolyFillArc,
              c.spans == cfbPaintSpansSolidCopy<PSZ> ? cfbPolyFillArcCopy<PSZ> : cfbPolyFillArcGeneral<PSZ>);
  }
}

TYPED_TEST(Validate, AForegroundChangeThatKeepsTheRopChangesOnlyTheWords) {
  this->Change(GCForeground, {0x11});
  GCOpTable before = *this->gc->ops;
  GCOpTable *table = this->gc->ops;
  this->Change(GCForeground, {0x22});
  EXPECT_EQ(this->gc->ops, table);
  EXPECT_EQ(std::memcmp(&before, this->gc->ops, sizeof before), 0);
  // The xor word is 0x22222222, 0x00220022 or 0x00000022 depending on the depth; the low byte is
  // the part they share.
  EXPECT_EQ(this->Private()->xorWord & 0xFF, 0x22u);
}

TYPED_TEST(Validate, NarrowTilesAreRotatedWideOnesAreNot) {
  constexpr int PSZ = TestFixture::PSZ;
  // 4, 2 or 1 pixels at 8, 16 and 32 bits.
  const int narrow = 32 / PSZ;  // one word per row
  PixmapRecord *tile = this->Pixmap(narrow, 4, PSZ);
  this->Change(GCFillStyle | GCTile, {FillTiled, reinterpret_cast<uintptr_t>(tile)});
  ASSERT_NE(this->Private()->rotatedPixmap, nullptr);
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbPaintSpansWordTileCopy<PSZ>);
  // 0x7F leaves out at least the top plane at every depth, so the tile can no longer be stored as
  // a plain copy.
  this->Change(GCPlaneMask, {0x7F});
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbPaintSpansWordTileGeneral<PSZ>);
  // A single pixel over the word, 5, 3 or 2 wide, is enough to lose the rotated pattern and the
  // word-at-a-time procedure.
  PixmapRecord *wide = this->Pixmap(narrow + 1, 4, PSZ);
  this->Change(GCTile, {reinterpret_cast<uintptr_t>(wide)});
  EXPECT_EQ(this->Private()->rotatedPixmap, nullptr);
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbPaintSpansAnyTile<PSZ>);
  EXPECT_EQ(this->gc->ops->PolyArc, miPolyArcZeroWidth);
  EXPECT_EQ(this->gc->ops->PolyLine, miPolyLineZeroWidth);
  EXPECT_EQ(this->gc->ops->PolyFillArc, miPolyFillArcGeneric);
  this->Change(GCFillStyle, {FillSolid});
  EXPECT_EQ(this->Private()->rotatedPixmap, nullptr);
}

TYPED_TEST(Validate, StipplesAreWidenedToAWordAndPaintedBySpans) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *stipple = this->Pixmap(16, 2, 1);
  // The 16 pixels of row 0 must appear twice in the widened row: 0xABCD becomes 0xABCDABCD.
  static_cast<uint32_t *>(stipple->pixels)[0] = 0x0000ABCDu;
  this->Change(GCFillStyle | GCStipple, {FillStippled, reinterpret_cast<uintptr_t>(stipple)});
  ASSERT_NE(this->gc->stipple, stipple);
  EXPECT_EQ(this->gc->stipple->drawable.width, 32);
  EXPECT_EQ(static_cast<uint32_t *>(this->gc->stipple->pixels)[0], 0xABCDABCDu);
  // Every build paints a rotated 32-pixel stipple a word at a time.
  EXPECT_NE(this->Private()->rotatedPixmap, nullptr);
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbPaintSpansWordStipple<PSZ>);
  this->Change(GCFillStyle, {FillOpaqueStippled});
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbPaintSpansWordOpaqueStipple<PSZ>);
  // 33 pixels cannot be padded to a 32-bit word, so the spans fall back to the procedure for other
  // widths.
  PixmapRecord *wide = this->Pixmap(33, 2, 1);
  this->Change(GCStipple, {reinterpret_cast<uintptr_t>(wide)});
  EXPECT_EQ(this->gc->ops->PaintSpans, cfbUnnaturalStippleFS<PSZ>);
}

TYPED_TEST(Validate, LineStylesAndWidths) {
  constexpr int PSZ = TestFixture::PSZ;
  this->Change(GCLineWidth, {3});
  EXPECT_EQ(this->gc->ops->PolyLine, miPolyLineWide);
  EXPECT_EQ(this->gc->ops->PolyArc, miPolyArcWide);
  EXPECT_EQ(this->gc->ops->PolySegment, miPolySegmentByLines);
  this->Change(GCLineWidth | GCLineStyle, {0, LineOnOffDash});
  EXPECT_EQ(this->gc->ops->PolyLine, cfbPolyLineDashed<PSZ>);
  EXPECT_EQ(this->gc->ops->PolySegment, cfbPolySegmentDashed<PSZ>);
  // Only the width is changed; the dash style stays from the step before, which makes this a wide
  // dashed line.
  this->Change(GCLineWidth, {2});
  EXPECT_EQ(this->gc->ops->PolyLine, miPolyLineWideDashed);
  // A stippled zero-width double dash is drawn one pixel wide, through
  // colours of two reduced ops: the zero width is chosen again after it.
  this->Change(GCPlaneMask | GCForeground | GCBackground | GCLineWidth | GCLineStyle | GCFillStyle | GCStipple,
               {0x45, 0xFF, 0x01, 0, LineDoubleDash, FillStippled,
                reinterpret_cast<uintptr_t>(this->Pixmap(4, 4, 1))});
  WirePoint line[] = {{1, 1}, {12, 9}};
  // Under plane mask 0x45 foreground 0xFF gives xor 0x45, the complement of the and word, hence
  // reduced op 7; background 0x01 gives xor 0x01, hence 15. Drawing both dash colours therefore
  // passes through two reduced ops.
  this->gc->ops->PolyLine(&this->target->drawable, this->gc, 0, 2, line);
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  // The arc procedure shows which width the table was chosen for: width 3 gave miPolyArcWide
  // above, zero width with a patterned fill gives this one.
  EXPECT_EQ(this->gc->ops->PolyArc, miPolyArcZeroWidth);
}

TYPED_TEST(Validate, OneRectangleLinesNeedTheOriginWithin32768OfTheFarEdge) {
  constexpr int PSZ = TestFixture::PSZ;
  // Offset 0 puts the origin exactly 32768 left of the screen's right edge, the last distance at
  // which the one-box lines are chosen; -1 makes it 32769. For a screen 100 wide the origins would
  // be -32668 and -32669.
  for (int offset : {0, -1}) {
    WindowRecord window;
    // The window is built by hand, so whatever is not set below stays zero or null.
    std::memset(static_cast<void *>(&window), 0, sizeof window);
    window.drawable.type = DrawableWindow;
    window.drawable.depth = PSZ;
    window.drawable.screen = &this->s.screen;
    window.drawable.x = static_cast<int16_t>(this->s.screen.width - 32768 + offset);
    window.drawable.serialNumber = NextSerialNumber();
    RegionBox box = {0, 0, 10, 10};
    // One clip box in both rounds, so the origin alone decides between the two line procedures.
    miRegionInitInPlace(&window.clipList, &box, 1);
    // A new GC for each round, so the second choice cannot be left over from the first.
    GCRecord *gc = NewScratchGC(&this->s.screen, PSZ);
    ValidateGCForDrawable(&window.drawable, gc);
    EXPECT_EQ(gc->ops->PolyLine, offset == 0 ? cfbPolyLineOneRect<PSZ> : cfbPolyLineSolid<PSZ>) << offset;
    ReleaseGC(gc, 0);
  }
}

}  // namespace
}  // namespace cfb_test
