// Creation and validation of depth-1 GCs: the prebuilt tables and their
// area painters, the private copy and the procedures validation writes into
// it, the reduced ops, and the rotated pattern.
#include "core_utilities.h"
#include "mi_drawing.h"
#include "monofb_fixture.h"
#include "window.h"

using namespace monofb_test;

namespace {

// Minimum and maximum bounds are equal, so the font looks as if all its glyphs had the same
// metrics. The terminal flag is passed separately because table selection depends on it.
BenchFont MakeFont(int leftBearing, int rightBearing, int width, bool terminal) {
  BenchFont f{};
  f.info.terminalFont = terminal;
  f.info.maxBounds = {static_cast<int16_t>(leftBearing), static_cast<int16_t>(rightBearing),
                      static_cast<int16_t>(width), 10, 2, 0};
  f.info.minBounds = {static_cast<int16_t>(leftBearing), static_cast<int16_t>(rightBearing),
                      static_cast<int16_t>(width), 10, 2, 0};
  f.info.fontAscent = 10;
  f.info.fontDescent = 2;
  return f;
}

template <typename Proc>
bool IsDoNothing(Proc proc) {
  // The assignment gives DoNothingHook the slot's own procedure type, so one helper can compare
  // slots with different signatures.
  Proc nothing = DoNothingHook;
  return proc == nothing;
}

class MonofbValidate : public MonofbBench {
 protected:
  void SetUp() override {
    MonofbBench::SetUp();
    bitmap = NewBitmap(64, 64);
    gc = NewGC();
  }
  // Patterns are freed before the base tears down, so a GC should not be left pointing at one. The
  // tests that install a pattern end by setting the stipple back to null or tileHoldsPixel back to
  // 1.
  void TearDown() override {
    BenchFreePixmap(bitmap);
    for (PixmapRecord *p : patterns) BenchFreePixmap(p);
    MonofbBench::TearDown();
  }
  PixmapRecord *Pattern(int w, int h) {
    patterns.push_back(NewBitmap(w, h));
    return patterns.back();
  }
  PixmapRecord *bitmap;
  GCRecord *gc;
  std::vector<PixmapRecord *> patterns;
  // The two fonts differ in the terminal flag alone, so a change of table between them can come
  // from nothing else. Both fit in a 32-bit word.
  BenchFont font8 = MakeFont(0, 8, 8, false);
  BenchFont terminal8 = MakeFont(0, 8, 8, true);
};

TEST_F(MonofbValidate, CreationInstallsTableFourAndTheTranslateFlag) {
  EXPECT_EQ(gc->funcs, &monofbFuncs);
  EXPECT_EQ(gc->ops, &monofbPrebuiltOps[4]);
  EXPECT_TRUE(gc->translate);
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  EXPECT_EQ(priv->rop, monofbRopSet);
  EXPECT_EQ(priv->flags, monofbGCExposures);
  // The painter does not yet agree with the op, which is already set. The first validation brings
  // them together: the next test finds the same table 4 but monofbFillAreaSet.
  EXPECT_EQ(priv->fillArea, monofbFillAreaInvert);
  EXPECT_EQ(priv->rotatedPixmap, nullptr);
}

TEST_F(MonofbValidate, FittingFontsPickPrebuiltTablesAndNoopGetsAPrivateCopy) {
  gc->font = AsFont(&font8);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(gc->ops, &monofbPrebuiltOps[4]);
  EXPECT_EQ(monofbPrivateOf(gc)->fillArea, monofbFillAreaSet);

  gc->font = AsFont(&terminal8);
  // Once a GC has been validated, Change names the altered fields before the next Validate. Later
  // steps in these tests follow the same order.
  Change(gc, GCFont);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(gc->ops, &monofbPrebuiltOps[0]);

  gc->function = GXnoop;
  Change(gc, GCFunction);
  Validate(gc, &bitmap->drawable);
  // The shared tables must not be written to, so a state that matches none of them gets its own
  // copy, marked by isCopy. The assertion stops the test here, since the checks below look at that
  // copy's slots.
  ASSERT_EQ(gc->ops->isCopy, 1u);
  EXPECT_TRUE(IsDoNothing(gc->ops->PaintSpans));
  EXPECT_TRUE(IsDoNothing(gc->ops->FillPoly));
  EXPECT_TRUE(IsDoNothing(gc->ops->DrawGlyphs));
  // The area painter lives in the GC's private record rather than in the op table, so it has to be
  // silenced separately.
  EXPECT_TRUE(IsDoNothing(monofbPrivateOf(gc)->fillArea));
  // The slots no step writes keep the prebuilt table's.
  EXPECT_EQ(gc->ops->CopyArea, monofbCopyArea);
  EXPECT_EQ(gc->ops->FillThroughBitmap, monofbFillThroughBitmapSolid);

  // Back to a matching state: the copy is freed for the shared table.
  gc->function = GXcopy;
  Change(gc, GCFunction);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(gc->ops, &monofbPrebuiltOps[0]);
}

TEST_F(MonofbValidate, MatchTableRowsGiveTheirTablesAndPainters) {
  struct Case {
    uint32_t fg, bg;
    unsigned function;
    bool terminal;
    int table;
    monofbFillAreaProc painter;
  };
  // The function and foreground reduce to set, clear or invert, and that picks the painter: GXor
  // with foreground 1 sets, GXand with 0 clears, GXequiv with 0 inverts. Tables 0 to 3 and 4 to 7
  // pair up by colours and reduced op, and differ in whether the font is a terminal font. With
  // equal colours, tables 8 to 10 follow the op alone in these rows.
  const Case cases[] = {
      {1, 0, GXcopy, true, 0, monofbFillAreaSet},    {0, 1, GXcopy, true, 1, monofbFillAreaClear},
      {1, 0, GXxor, true, 2, monofbFillAreaInvert},  {0, 1, GXinvert, true, 3, monofbFillAreaInvert},
      {1, 0, GXor, false, 4, monofbFillAreaSet},     {0, 1, GXand, false, 5, monofbFillAreaClear},
      {1, 0, GXinvert, false, 6, monofbFillAreaInvert}, {0, 1, GXequiv, false, 7, monofbFillAreaInvert},
      {1, 1, GXset, false, 8, monofbFillAreaSet},    {0, 0, GXclear, true, 9, monofbFillAreaClear},
      {1, 1, GXxor, false, 10, monofbFillAreaInvert}, {0, 0, GXinvert, false, 10, monofbFillAreaInvert},
  };
  for (const Case &c : cases) {
    gc->foreground = c.fg;
    gc->background = c.bg;
    gc->function = static_cast<uint8_t>(c.function);
    gc->font = AsFont(c.terminal ? &terminal8 : &font8);
    // One GC runs through all the rows, so each validation must also leave the previous row's
    // table and painter behind.
    Change(gc, GCFunction | GCForeground | GCBackground | GCFont);
    Validate(gc, &bitmap->drawable);
    EXPECT_EQ(gc->ops, &monofbPrebuiltOps[c.table]) << "table " << c.table;
    EXPECT_EQ(monofbPrivateOf(gc)->fillArea, c.painter) << "table " << c.table;
  }
  // Foreground 1, background 0, op clear: in no row.
  gc->foreground = 1;
  gc->background = 0;
  gc->function = GXclear;
  Change(gc, GCFunction);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(gc->ops->isCopy, 1u);
}

TEST_F(MonofbValidate, WithoutAFontImageGlyphsFollowTheForegroundAlone) {
  gc->font = nullptr;
  Validate(gc, &bitmap->drawable);
  // Without a font no prebuilt table is taken, so the glyph slots are filled one by one in a
  // private copy.
  ASSERT_EQ(gc->ops->isCopy, 1u);
  EXPECT_EQ(gc->ops->DrawImageGlyphs, monofbDrawImageGlyphs);
  EXPECT_EQ(gc->ops->DrawGlyphs, monofbDrawGlyphsSet);
  gc->foreground = 0;
  gc->background = 1;
  Change(gc, GCForeground | GCBackground);
  Validate(gc, &bitmap->drawable);
  // The foreground went from 1 to 0, so image glyphs are drawn inverted, while plain glyphs follow
  // the reduced op and clear.
  EXPECT_EQ(gc->ops->DrawImageGlyphs, monofbDrawImageGlyphsInverse);
  EXPECT_EQ(gc->ops->DrawGlyphs, monofbDrawGlyphsClear);
}

TEST_F(MonofbValidate, WideOrBackwardFontsGoToTheGenericGlyphCode) {
  // The ink runs from -2 to 31, which is 33 pixels, one more than a 32-bit word holds. The
  // terminal flag does not rescue such a font.
  BenchFont wide = MakeFont(-2, 31, 33, true);
  gc->font = AsFont(&wide);
  Validate(gc, &bitmap->drawable);
  ASSERT_EQ(gc->ops->isCopy, 1u);
  EXPECT_EQ(gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap);
  EXPECT_EQ(gc->ops->DrawImageGlyphs, miDrawImageGlyphsGeneric);
  // The bearings fit here; the negative advance width alone sends the font to the generic code.
  BenchFont backward = MakeFont(0, 8, -1, false);
  gc->font = AsFont(&backward);
  Change(gc, GCFont);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap);
}

TEST_F(MonofbValidate, LineProceduresByStyleWidthAndFill) {
  struct Case {
    unsigned style, width, fill;
    void (*line)(DrawableHeader *, GCRecord *, int, int, WirePoint *);
    void (*segment)(DrawableHeader *, GCRecord *, int, WireSegment *);
    void (*arc)(DrawableHeader *, GCRecord *, int, WireArc *);
  };
  // The depth-1 procedures appear only with width 0 and a solid fill, and a dashed arc goes to the
  // generic code even then. A stippled fill or any positive width sends all three slots there.
  const Case cases[] = {
      {LineSolid, 0, FillSolid, monofbPolyLineSolid, monofbPolySegmentSolid, monofbPolyArcZero},
      {LineSolid, 0, FillStippled, miPolyLineZeroWidth, miPolySegmentByLines, miPolyArcZeroWidth},
      {LineSolid, 3, FillSolid, miPolyLineWide, miPolySegmentByLines, miPolyArcWide},
      {LineOnOffDash, 0, FillSolid, monofbPolyLineDashed, monofbPolySegmentDashed, miPolyArcZeroWidth},
      {LineDoubleDash, 2, FillSolid, miPolyLineWideDashed, miPolySegmentByLines, miPolyArcWide},
  };
  PixmapRecord *stipple = Pattern(8, 8);
  for (const Case &c : cases) {
    gc->lineStyle = c.style;
    gc->lineWidth = static_cast<uint16_t>(c.width);
    gc->fillStyle = c.fill;
    gc->stipple = stipple;
    Change(gc, GCLineStyle | GCLineWidth | GCFillStyle);
    Validate(gc, &bitmap->drawable);
    EXPECT_EQ(gc->ops->PolyLine, c.line);
    EXPECT_EQ(gc->ops->PolySegment, c.segment);
    EXPECT_EQ(gc->ops->PolyArc, c.arc);
  }
  gc->stipple = nullptr;
}

TEST_F(MonofbValidate, OpaqueStippleOps) {
  PixmapRecord *stipple = Pattern(8, 8);
  gc->stipple = stipple;
  gc->fillStyle = FillOpaqueStippled;
  struct Case {
    uint32_t fg, bg;
    uint8_t rop;
  };
  // An opaque stipple paints ones in the foreground and zeros in the background. Colours 1 and 0
  // therefore copy the pattern, 0 and 1 copy it inverted, and 1 and 1 set every pixel whatever the
  // pattern holds.
  for (Case c : {Case{1, 0, GXcopy}, Case{0, 1, GXcopyInverted}, Case{1, 1, monofbRopSet}}) {
    gc->foreground = c.fg;
    gc->background = c.bg;
    Change(gc, GCForeground | GCBackground | GCFillStyle | GCStipple);
    Validate(gc, &bitmap->drawable);
    monofbGCPrivate *priv = monofbPrivateOf(gc);
    EXPECT_EQ(priv->ropOpaqueStipple, c.rop);
    EXPECT_EQ(priv->ropFillArea, c.rop);
    // The rotated pattern is kept even when equal colours make it invisible.
    ASSERT_NE(priv->rotatedPixmap, nullptr);
    if (c.fg == c.bg) {
      // Fills as if solid.
      EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansSet);
      EXPECT_EQ(gc->ops->PolyFillRectangle, monofbPolyFillRectangle);
      EXPECT_EQ(priv->fillArea, monofbFillAreaSet);
      EXPECT_EQ(gc->ops->FillThroughBitmap, monofbFillThroughBitmapSolid);
    } else {
      EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansTile);
      EXPECT_EQ(gc->ops->PolyFillRectangle, miPolyFillRectangleBySpans);
      EXPECT_EQ(gc->ops->FillThroughBitmap, monofbFillThroughBitmap);
    }
    // Filled arcs stay with the generic code in all three cases, including the one that otherwise
    // fills as if solid.
    EXPECT_EQ(gc->ops->PolyFillArc, miPolyFillArcGeneric);
  }
  gc->stipple = nullptr;
}

TEST_F(MonofbValidate, PatternFillsByRotationAndRop) {
  // Only widths that divide 32 can be repeated to fill a word exactly. 8 and 16 do; 24 does not,
  // so that tile gets no rotated copy and is painted by the procedure for any tile.
  PixmapRecord *tile24 = Pattern(24, 4), *tile8 = Pattern(8, 2), *stipple16 = Pattern(16, 3);
  // Tells validation that the tile field holds a pixmap and not a plain pixel value.
  gc->tileHoldsPixel = 0;
  gc->tile.pixmap = tile24;
  gc->fillStyle = FillTiled;
  Change(gc, GCTile | GCFillStyle);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(monofbPrivateOf(gc)->rotatedPixmap, nullptr);
  EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansAnyTile);
  EXPECT_EQ(gc->ops->PolyFillRectangle, miPolyFillRectangleBySpans);
  EXPECT_EQ(monofbPrivateOf(gc)->ropFillArea, GXcopy);

  // A tile 8 wide becomes a 32-bit word holding the pattern four times.
  WriteBits(tile8, [] {
    RefBits r;
    // The picture has 32 bits per row, so px needs 2 * 32 = 64 entries although just 8 columns are
    // used.
    r.width = 8, r.height = 2, r.rowBits = 32;
    r.px.assign(64, 0);
    // Pixel x is bit x of the byte, lowest bit first, so 0x5A lights columns 1, 3, 4 and 6.
    for (int x = 0; x < 8; ++x) r.Set(x, 0, (0x5A >> x) & 1), r.Set(x, 1, (0x0F >> x) & 1);
    return r;
  }());
  gc->tile.pixmap = tile8;
  gc->function = GXxor;
  Change(gc, GCTile | GCFunction);
  Validate(gc, &bitmap->drawable);
  PixmapRecord *rotated = monofbPrivateOf(gc)->rotatedPixmap;
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->drawable.width, 32);
  EXPECT_EQ(static_cast<uint32_t *>(rotated->pixels)[0], 0x5A5A5A5Au);
  EXPECT_EQ(static_cast<uint32_t *>(rotated->pixels)[1], 0x0F0F0F0Fu);
  EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansTile);
  EXPECT_EQ(gc->ops->PolyFillRectangle, monofbPolyFillRectangle);
  EXPECT_EQ(monofbPrivateOf(gc)->fillArea, monofbFillAreaTileGeneral);
  // With a tile the source bits come from the pattern, so the function cannot be reduced by the
  // foreground and stays GXxor.
  EXPECT_EQ(monofbPrivateOf(gc)->ropFillArea, GXxor);

  // The tile stays in place; the fill style alone decides which pattern is used.
  gc->stipple = stipple16;
  gc->fillStyle = FillStippled;
  struct Case {
    unsigned function;
    uint32_t fg;
    void (*spans)(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
    monofbFillAreaProc area;
  };
  // A stipple paints the foreground through its ones, so here the function does reduce: each
  // result sets, clears or inverts under the pattern, with its own span and area procedure.
  const Case cases[] = {
      {GXcopy, 1, monofbPaintSpansStippleSet, monofbFillAreaStippleSet},
      {GXcopy, 0, monofbPaintSpansStippleClear, monofbFillAreaStippleClear},
      {GXxor, 1, monofbPaintSpansStippleInvert, monofbFillAreaStippleInvert},
  };
  for (const Case &c : cases) {
    gc->function = static_cast<uint8_t>(c.function);
    gc->foreground = c.fg;
    Change(gc, GCStipple | GCFillStyle | GCFunction | GCForeground);
    Validate(gc, &bitmap->drawable);
    EXPECT_EQ(gc->ops->PaintSpans, c.spans);
    EXPECT_EQ(monofbPrivateOf(gc)->fillArea, c.area);
    // Glyphs need the pattern too, so they go through a bitmap in the generic code whichever op
    // applies.
    EXPECT_EQ(gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap);
  }
  gc->function = GXnoop;
  Change(gc, GCFunction);
  Validate(gc, &bitmap->drawable);
  EXPECT_TRUE(IsDoNothing(gc->ops->PaintSpans));
  EXPECT_TRUE(IsDoNothing(monofbPrivateOf(gc)->fillArea));

  // A stipple 3 wide has no rotated copy.
  gc->stipple = Pattern(3, 3);
  Change(gc, GCStipple);
  Validate(gc, &bitmap->drawable);
  EXPECT_EQ(monofbPrivateOf(gc)->rotatedPixmap, nullptr);
  // The function is still GXnoop at this point, yet the slot holds the procedure for any stipple
  // and not the empty one used with the rotated stipple.
  EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansAnyStipple);
  EXPECT_EQ(gc->ops->PolyFillRectangle, miPolyFillRectangleBySpans);
  gc->stipple = nullptr;
  gc->tileHoldsPixel = 1;
}

// Two windows on a screen pixmap, at different origins.
class MonofbValidateWindows : public MonofbValidate {
 protected:
  // The windows are 20 by 20 with left edges at 3 and 8. Both draw into the fixture's bitmap,
  // which is installed as the screen's pixmap.
  void SetUp() override {
    MonofbValidate::SetUp();
    for (int i = 0; i < 2; ++i) {
      WindowRecord &w = windows[i];
      std::memset(static_cast<void *>(&w), 0, sizeof w);
      w.drawable = {DrawableWindow, WindowClassInputOutput, 1, 1, 0, static_cast<int16_t>(3 + 5 * i), 1, 20, 20,
                    &screen, NextSerialNumber()};
      RegionBox box = {w.drawable.x, w.drawable.y, static_cast<int16_t>(w.drawable.x + 20), 21};
      miRegionInitInPlace(&w.clipList, &box, 1);
      w.realized = 1;
    }
    screen.layerPrivate = bitmap;
  }
  // The regions are released first; the base then frees the bitmap the windows drew into.
  void TearDown() override {
    for (WindowRecord &w : windows) miRegionRelease(&w.clipList);
    MonofbValidate::TearDown();
  }
  WindowRecord windows[2];
};

TEST_F(MonofbValidateWindows, MovingBetweenOriginsRotatesThePatternAgain) {
  PixmapRecord *tile = Pattern(32, 1);
  static_cast<uint32_t *>(tile->pixels)[0] = 1;  // pixel 0 only
  gc->tileHoldsPixel = 0;
  gc->tile.pixmap = tile;
  gc->fillStyle = FillTiled;
  Change(gc, GCTile | GCFillStyle);
  Validate(gc, &windows[0].drawable);
  PixmapRecord *rotated = monofbPrivateOf(gc)->rotatedPixmap;
  ASSERT_NE(rotated, nullptr);
  // The pattern is aligned to the window's origin but stored in screen columns, so tile pixel 0
  // moves to column 3. The tile is one row high, so the window's y of 1 makes no difference.
  EXPECT_EQ(static_cast<uint32_t *>(rotated->pixels)[0], 1u << 3);
  // Kept to show below that the second validation does not choose or copy a table again.
  GCOpTable *ops = gc->ops;
  // Nothing changed but the window: a new rotation, and nothing else.
  Validate(gc, &windows[1].drawable);
  EXPECT_EQ(monofbPrivateOf(gc)->rotatedPixmap, rotated);
  // The same pixmap is reused with new contents: the second window starts at 3 + 5 = 8, so the
  // pixel now sits at bit 8.
  EXPECT_EQ(static_cast<uint32_t *>(rotated->pixels)[0], 1u << 8);
  EXPECT_EQ(gc->ops, ops);
  // The clip must follow the window even though no GC field changed, or drawing would be cut to
  // the first window.
  EXPECT_EQ(monofbPrivateOf(gc)->compositeClip, &windows[1].clipList);
  gc->tileHoldsPixel = 1;
}

}  // namespace
