// GC state: defaults, value lists and their errors, the default tile, copying,
// dashes, clip rectangles, validation and release.
#include <gtest/gtest.h>

#include <vector>

#include "gc.h"
#include "gc_test_screen.h"

namespace gc_test {
namespace {

using GCValues = ScreenFixture;

TEST_F(GCValues, ANewGCHasTheProtocolDefaults) {
  // The fixture's screen has no default stipple, so the test supplies one to see the GC take a
  // reference to it and give it back on release.
  PixmapRecord *stipple = CreatePixmap(&screen, 16, 16, 1);
  screen.defaultStipple = stipple;
  GCRecord *gc = MakeGC();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->function, GXcopy);
  EXPECT_EQ(gc->planeMask, ~0u);
  EXPECT_EQ(gc->foreground, 0u);
  EXPECT_EQ(gc->background, 1u);
  EXPECT_EQ(gc->arcMode, ArcPieSlice);
  EXPECT_EQ(gc->capStyle, CapButt);
  EXPECT_EQ(gc->graphicsExposures, 1u);
  EXPECT_EQ(gc->dashes, DefaultDashes);
  EXPECT_EQ(gc->dashCount, 2);
  // A new GC counts as changed in every component, so its first validation gets the full mask.
  EXPECT_EQ(gc->changedMask, GCAllBits);
  EXPECT_TRUE(gc->serialNumber & GCSerialChanged);
  // Until a tile is set, the tile field holds a pixel value and not a pixmap pointer; this flag
  // tells which of the two to read.
  EXPECT_TRUE(gc->tileHoldsPixel);
  EXPECT_EQ(gc->stipple, stipple);
  EXPECT_EQ(stipple->refCount, 2u);
  ReleaseGC(gc, 0);
  EXPECT_EQ(stipple->refCount, 1u);
  EXPECT_EQ(calls.free, 1);
  // The screen's pointer is cleared before the last reference goes, so it never points at freed
  // memory.
  screen.defaultStipple = nullptr;
  FreePixmap(stipple);
}

TEST_F(GCValues, CreateGCFailureFreesWithoutCallingTheLayer) {
  failCreateGC = true;
  int error = 0;
  EXPECT_EQ(MakeGC(0, nullptr, &error), nullptr);
  EXPECT_EQ(error, ErrorBadAlloc);
  // The layer never accepted the GC, so it must not be asked to free it.
  EXPECT_EQ(calls.free, 0);
}

TEST_F(GCValues, ValueErrorsNameTheOffendingValueAndKeepEarlierBits) {
  // Each case but the first puts a good foreground of 7 ahead of the bad value. Values go in mask
  // order and the foreground's bit is the lower one, so it is applied before the error. An unknown
  // bit is reported as the whole mask, other errors as the refused value.
  struct Case {
    const char *what;
    uint32_t mask;
    std::vector<uint32_t> values;
    int error;
    uint32_t errorValue;
  } cases[] = {
      {"function 16", GCFunction, {16}, ErrorBadValue, 16},
      {"line style 3", GCForeground | GCLineStyle, {7, 3}, ErrorBadValue, 3},
      {"cap style 4", GCForeground | GCCapStyle, {7, 4}, ErrorBadValue, 4},
      {"join style 3", GCForeground | GCJoinStyle, {7, 3}, ErrorBadValue, 3},
      {"fill style 4", GCForeground | GCFillStyle, {7, 4}, ErrorBadValue, 4},
      {"fill rule 2", GCForeground | GCFillRule, {7, 2}, ErrorBadValue, 2},
      {"subwindow mode 2", GCForeground | GCSubwindowMode, {7, 2}, ErrorBadValue, 2},
      {"exposures 2", GCForeground | GCGraphicsExposures, {7, 2}, ErrorBadValue, 2},
      {"arc mode 2", GCForeground | GCArcMode, {7, 2}, ErrorBadValue, 2},
      {"dash byte 0", GCForeground | GCDashList, {7, 0}, ErrorBadValue, 0},
      {"unknown bit", GCForeground | 0x800000, {7, 1}, ErrorBadValue, GCForeground | 0x800000},
      {"missing tile", GCForeground | GCTile, {7, 0x123}, ErrorBadPixmap, 0x123},
      {"missing stipple", GCForeground | GCStipple, {7, 0x124}, ErrorBadPixmap, 0x124},
      {"missing font", GCForeground | GCFont, {7, 0x125}, ErrorBadFont, 0x125},
      {"missing clip mask", GCForeground | GCClipMask, {7, 0x126}, ErrorBadPixmap, 0x126},
  };
  for (const Case &c : cases) {
    GCRecord *gc = MakeGC();
    // A new GC has all bits set, which would make the check of the failing bit below pass by
    // itself.
    gc->changedMask = 0;
    calls.change = 0;
    ErrorReport refused = ChangeGCValues(gc, c.mask, c.values.data());
    EXPECT_EQ(refused.error, c.error) << c.what;
    EXPECT_EQ(refused.value, c.errorValue) << c.what;
    if (c.mask & GCForeground) {
      EXPECT_EQ(gc->foreground, 7u) << c.what << ": the bit before the error stays applied";
    }
    EXPECT_EQ(calls.change, 1) << c.what << ": the layer is told even after an error";
    EXPECT_EQ(calls.lastChangeMask, c.mask) << c.what;
    // In each case the failing component is the highest bit of the mask. For a mask with 0x800000
    // on top, 8 leading zeros give 31 - 8 = 23, and 1 << 23 is that bit again. The mask must not
    // be 0, for which __builtin_clz has no defined result.
    uint32_t highest = 1u << (31 - __builtin_clz(c.mask));
    EXPECT_TRUE(gc->changedMask & highest) << c.what << ": the failing bit counts as changed";
    ReleaseGC(gc, 0);
  }
}

// Plain and checked components interleaved: every value lands in its own
// field, whether the list starts with a checked component (the function)
// or with plain ones (from the plane mask on).
TEST_F(GCValues, EveryNonResourceComponentLandsInItsField) {
  // Tile, stipple, font, clip mask and dash list are left out; other tests cover them.
  const uint32_t rest = GCPlaneMask | GCForeground | GCBackground | GCLineWidth | GCLineStyle | GCCapStyle |
                        GCJoinStyle | GCFillStyle | GCFillRule | GCTileStipXOrigin | GCTileStipYOrigin |
                        GCSubwindowMode | GCGraphicsExposures | GCClipXOrigin | GCClipYOrigin | GCDashOffset |
                        GCArcMode;
  // One value per component, in mask order with the function first. The origins are signed 16-bit
  // numbers: 0xFFFB is -5 and 0xFFF9 is -7. A reader that slipped by one place would put a
  // neighbour's value in a field and fail the checks below.
  const uint32_t values[] = {GXxor, 0xF0, 7, 9, 3, 2, 3, 1, 2, 1, 0xFFFB, 6, 1, 0, 0xFFF9, 8, 11, 0};
  for (bool withFunction : {true, false}) {
    GCRecord *gc = MakeGC();
    gc->changedMask = 0;
    const uint32_t mask = withFunction ? GCFunction | rest : rest;
    // Without the function bit the list has to start at the plane mask, one value further on; the
    // function must then keep its default.
    ASSERT_EQ(ChangeGCValues(gc, mask, withFunction ? values : values + 1).error, ErrorSuccess);
    EXPECT_EQ(gc->changedMask, mask);
    EXPECT_EQ(gc->function, withFunction ? GXxor : GXcopy);
    EXPECT_EQ(gc->planeMask, 0xF0u);
    EXPECT_EQ(gc->foreground, 7u);
    EXPECT_EQ(gc->background, 9u);
    EXPECT_EQ(gc->lineWidth, 3);
    EXPECT_EQ(gc->lineStyle, 2u);
    EXPECT_EQ(gc->capStyle, 3u);
    EXPECT_EQ(gc->joinStyle, 1u);
    EXPECT_EQ(gc->fillStyle, 2u);
    EXPECT_EQ(gc->fillRule, 1u);
    EXPECT_EQ(gc->patternOrigin.x, -5);
    EXPECT_EQ(gc->patternOrigin.y, 6);
    EXPECT_EQ(gc->subwindowMode, 1u);
    EXPECT_EQ(gc->graphicsExposures, 0u);
    EXPECT_EQ(gc->clipOrigin.x, -7);
    EXPECT_EQ(gc->clipOrigin.y, 8);
    EXPECT_EQ(gc->dashOffset, 11);
    EXPECT_EQ(gc->arcMode, 0u);
    ReleaseGC(gc, 0);
  }
}

TEST_F(GCValues, PixmapsOfTheWrongDepthOrScreenAreRefused) {
  // In this test deep has depth 8, that of the GC, so it is good as a tile and wrong as a stipple
  // or clip mask.
  PixmapRecord *deep = CreatePixmap(&screen, 4, 4, 8);
  PixmapRecord *flat = CreatePixmap(&screen, 4, 4, 1);
  // A copy at another address is enough to be another screen. The foreign pixmap has the right
  // depth, so the screen alone is the reason for its refusal.
  ScreenRecord other = screen;
  PixmapRecord *foreign = CreatePixmap(&other, 4, 4, 8);
  struct Case {
    const char *what;
    uint32_t bit;
    PixmapRecord *pixmap;
    int error;
  } cases[] = {
      {"tile of depth 1", GCTile, flat, ErrorBadMatch},
      {"tile of another screen", GCTile, foreign, ErrorBadMatch},
      {"stipple of depth 8", GCStipple, deep, ErrorBadMatch},
      {"clip mask of depth 8", GCClipMask, deep, ErrorBadMatch},
      {"null tile", GCTile, nullptr, ErrorBadPixmap},
      {"tile", GCTile, deep, ErrorSuccess},
      {"stipple", GCStipple, flat, ErrorSuccess},
      {"clip mask", GCClipMask, flat, ErrorSuccess},
  };
  for (const Case &c : cases) {
    GCRecord *gc = MakeGC();
    // ApplyGCValueList is given pointer-sized values here, and with true as its last argument it
    // takes them as pixmap pointers. That lets the test hand over pixmaps that have no resource
    // ID, and a null one.
    uintptr_t value = reinterpret_cast<uintptr_t>(c.pixmap);
    uint32_t before = c.pixmap ? c.pixmap->refCount : 0;
    EXPECT_EQ(ApplyGCValueList(gc, c.bit, &value, true).error, c.error) << c.what;
    if (c.pixmap && c.error == ErrorSuccess) {
      // The clip mask's reference goes into the clip region, which lets it go.
      EXPECT_EQ(c.pixmap->refCount, c.bit == GCClipMask ? before : before + 1) << c.what;
    }
    if (c.bit == GCClipMask && c.error == ErrorSuccess) {
      EXPECT_EQ(gc->clipKind, ClipRegion);
    }
    ReleaseGC(gc, 0);
    // Holds for refused pixmaps too: no case may leave a reference behind after the GC is gone.
    if (c.pixmap) {
      EXPECT_EQ(c.pixmap->refCount, before) << c.what << ": released with the GC";
    }
  }
  FreePixmap(deep);
  FreePixmap(flat);
  FreePixmap(foreign);
}

TEST_F(GCValues, TiledFillWithoutATileGetsOneOfTheForeground) {
  // The foreground has the lower mask bit, so it is already 5 when the fill style asks for a tile.
  uint32_t values[] = {5, FillTiled};
  GCRecord *gc = MakeGC(GCForeground | GCFillStyle, values);
  ASSERT_NE(gc, nullptr);
  // The tile field has changed from a pixel to a pixmap, 1x1 and of the GC's depth, which repeats
  // as a solid colour.
  EXPECT_FALSE(gc->tileHoldsPixel);
  ASSERT_NE(gc->tile.pixmap, nullptr);
  EXPECT_EQ(gc->tile.pixmap->drawable.width, 1);
  EXPECT_EQ(gc->tile.pixmap->drawable.depth, 8);
  EXPECT_EQ(PixelAt(gc->tile.pixmap, 0, 0), 5u);
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, ADefaultTileThatCannotBeMadeFallsBackToSolid) {
  GCRecord *gc = MakeGC();
  // Switched on only after the GC exists, so the default tile is the one thing that fails.
  failCreatePixmap = true;
  uint32_t fill = FillTiled;
  EXPECT_EQ(ChangeGCValues(gc, GCFillStyle, &fill).error, ErrorBadAlloc);
  // The request for tiled fill is undone, so the GC is never left tiled without a tile pixmap.
  EXPECT_EQ(gc->fillStyle, FillSolid);
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, DashByteFourRestoresTheSharedList) {
  GCRecord *gc = MakeGC();
  uint32_t seven = 7, four = 4;
  // A single dash byte n stands for the list n, n.
  ASSERT_EQ(ChangeGCValues(gc, GCDashList, &seven).error, ErrorSuccess);
  EXPECT_NE(gc->dashes, DefaultDashes);
  EXPECT_EQ(gc->dashes[0], 7);
  EXPECT_EQ(gc->dashes[1], 7);
  // 4 is the default dash length, so the GC goes back to the shared DefaultDashes. The comparison
  // is of pointers: a private list of equal content would fail it.
  ASSERT_EQ(ChangeGCValues(gc, GCDashList, &four).error, ErrorSuccess);
  EXPECT_EQ(gc->dashes, DefaultDashes);
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, SetDashesStoresOddListsTwice) {
  GCRecord *gc = MakeGC();
  uint8_t list[] = {1, 2, 3};
  calls.change = 0;
  // With three dashes, on and off lengths would swap on each pass, so the list is written out
  // twice to make a full cycle of six.
  ASSERT_EQ(SetGCDashes(gc, 5, 3, list).error, ErrorSuccess);
  ASSERT_EQ(gc->dashCount, 6);
  EXPECT_EQ(std::vector<uint8_t>(gc->dashes, gc->dashes + 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(gc->dashOffset, 5);
  EXPECT_EQ(calls.lastChangeMask, GCDashList | GCDashOffset);
  // The offset is already 5 from the call before, so the layer hears of the list alone.
  ASSERT_EQ(SetGCDashes(gc, 5, 2, list).error, ErrorSuccess);
  EXPECT_EQ(calls.lastChangeMask, GCDashList) << "an unchanged offset is not reported";
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, SetDashesRefusesZerosAndListsTooLongToDouble) {
  GCRecord *gc = MakeGC();
  // The zero sits in the middle, so the first dash is good. The shared list must still be in place
  // afterwards, which shows that nothing was stored before the refusal.
  uint8_t withZero[] = {3, 0, 3};
  ErrorReport refused = SetGCDashes(gc, 0, 3, withZero);
  EXPECT_EQ(refused.error, ErrorBadValue);
  EXPECT_EQ(refused.value, 0u);
  EXPECT_EQ(gc->dashes, DefaultDashes);
  // 65535 is odd and would double to 131070, more than 16 bits hold. 65534 is even, is stored once
  // and still fits.
  std::vector<uint8_t> longest(65535, 2);
  EXPECT_EQ(SetGCDashes(gc, 0, 65535, longest.data()).error, ErrorBadValue);
  EXPECT_EQ(gc->dashes, DefaultDashes);
  EXPECT_EQ(SetGCDashes(gc, 0, 65534, longest.data()).error, ErrorSuccess);
  EXPECT_EQ(gc->dashCount, 65534);
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, RectangleOrderings) {
  using R = WireRectangle;
  // kind is the classification expected for an accepted list, or -1 for a refused one. Rectangles
  // are written x, y, width, height.
  struct Case {
    const char *what;
    std::vector<R> rects;
    int ordering, kind;
  } cases[] = {
      {"unsorted anything", {{5, 5, 1, 1}, {0, 0, 1, 1}}, OrderingUnsorted, RectanglesUnsorted},
      {"y sorted", {{5, 0, 1, 1}, {0, 0, 1, 1}, {0, 3, 1, 1}}, OrderingYSorted, RectanglesYSorted},
      {"y not sorted", {{0, 3, 1, 1}, {0, 0, 1, 1}}, OrderingYSorted, -1},
      {"yx sorted", {{0, 0, 1, 1}, {5, 0, 1, 1}, {0, 3, 1, 1}}, OrderingYXSorted, RectanglesYXSorted},
      {"x not sorted in a row", {{5, 0, 1, 1}, {0, 0, 1, 1}}, OrderingYXSorted, -1},
      {"banded", {{0, 0, 2, 2}, {4, 0, 2, 2}, {0, 2, 9, 3}}, OrderingYXBanded, RectanglesYXBanded},
      {"band of different heights", {{0, 0, 2, 2}, {4, 0, 2, 3}}, OrderingYXBanded, -1},
      {"band overlapping in x", {{0, 0, 5, 2}, {4, 0, 2, 2}}, OrderingYXBanded, -1},
      {"bands overlapping in y", {{0, 0, 2, 4}, {0, 2, 2, 4}}, OrderingYXBanded, -1},
      {"no such ordering", {}, 4, -1},
  };
  // In the banded case the first band covers rows 0 and 1, with a gap between x 2 and 4, and the
  // next starts at row 2, just where it ends. In the last overlapping case the second band starts
  // at row 2 while the first runs to row 4. The final case has no rectangles and fails on its
  // ordering alone.
  for (Case &c : cases) {
    EXPECT_EQ(CheckRectangleOrder(static_cast<int>(c.rects.size()), c.rects.data(), c.ordering), c.kind) << c.what;
  }
}

TEST_F(GCValues, ClipRectanglesBecomeARegionAtTheOrigin) {
  GCRecord *gc = MakeGC();
  // Both start at y 0 with heights 2 and 3, which breaks the banded promise. The refusal must
  // leave the GC without a clip.
  WireRectangle bad[] = {{0, 0, 2, 2}, {4, 0, 2, 3}};
  EXPECT_EQ(SetGCClipRectangles(gc, 1, 1, 2, bad, OrderingYXBanded), ErrorBadMatch);
  EXPECT_EQ(gc->clipKind, ClipNone);
  // The two squares overlap at (1, 1) and are joined into one region, which spans 0 to 3 both ways
  // but lacks two corners.
  WireRectangle good[] = {{0, 0, 2, 2}, {1, 1, 2, 2}};
  gc->changedMask = 0;
  ASSERT_EQ(SetGCClipRectangles(gc, 3, -4, 2, good, OrderingUnsorted), ErrorSuccess);
  EXPECT_EQ(gc->clipKind, ClipRegion);
  EXPECT_EQ(gc->clipOrigin.x, 3);
  EXPECT_EQ(gc->clipOrigin.y, -4);
  EXPECT_EQ(gc->changedMask, GCClipXOrigin | GCClipYOrigin | GCClipMask);
  EXPECT_EQ(calls.lastChangeMask, GCClipXOrigin | GCClipYOrigin | GCClipMask);
  auto *clip = static_cast<BoxRegion *>(gc->clientClip);
  // Boxes are x1, y1, x2, y2 with the far edges excluded. gap is the single pixel (2, 0), inside
  // the region's extents but in neither square. Both boxes are given without the origin (3, -4),
  // since the region is kept in the rectangles' own coordinates.
  RegionBox inside = {0, 0, 2, 2}, gap = {2, 0, 3, 1};
  EXPECT_EQ(miRegionTestBox(clip, &inside), RegionTestIn);
  EXPECT_EQ(miRegionTestBox(clip, &gap), RegionTestOut);
  // No rectangles at all: a clip that lets nothing through.
  ASSERT_EQ(SetGCClipRectangles(gc, 0, 0, 0, nullptr, OrderingYXBanded), ErrorSuccess);
  // An empty region is different from ClipNone: the one blocks all drawing, the other does not
  // clip.
  EXPECT_EQ(gc->clipKind, ClipRegion);
  EXPECT_FALSE(miRegionHasArea(static_cast<BoxRegion *>(gc->clientClip)));
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, ValidationClearsTheMaskAndAnyChangeBreaksTheSerialMatch) {
  GCRecord *gc = MakeGC();
  // Validation passes the changed bits to the layer, clears them and gives the GC the drawable's
  // serial number. Equal serials then mean that the GC is ready for that drawable.
  ValidateGCForDrawable(&target->drawable, gc);
  EXPECT_EQ(calls.validate, 1);
  EXPECT_EQ(calls.lastValidateMask, GCAllBits);
  EXPECT_EQ(gc->changedMask, 0u);
  EXPECT_EQ(gc->serialNumber, target->drawable.serialNumber);
  uint32_t width = 3;
  ChangeGCValues(gc, GCLineWidth, &width);
  EXPECT_NE(gc->serialNumber, target->drawable.serialNumber);
  // Only the line width, because the validation before it had emptied the mask.
  EXPECT_EQ(gc->changedMask, GCLineWidth);
  // Brings the serials together again; without it the check after SetGCDashes would pass on the
  // mismatch left by the line width.
  ValidateGCForDrawable(&target->drawable, gc);
  uint8_t dashes[] = {1};
  SetGCDashes(gc, 0, 1, dashes);
  EXPECT_NE(gc->serialNumber, target->drawable.serialNumber);
  ReleaseGC(gc, 0);
}

TEST_F(GCValues, CopyingTakesReferencesAndOwnDashes) {
  PixmapRecord *tile = CreatePixmap(&screen, 2, 2, 8);
  GCRecord *source = MakeGC();
  GCRecord *destination = MakeGC();
  uintptr_t tileValue = reinterpret_cast<uintptr_t>(tile);
  ASSERT_EQ(ApplyGCValueList(source, GCTile, &tileValue, true).error, ErrorSuccess);
  uint8_t dashes[] = {2, 5};
  SetGCDashes(source, 0, 2, dashes);
  // The function goes to 6 and the line width to 9, but only the function is in the copy mask, so
  // the width must not reach the destination.
  uint32_t values[] = {6, 9};
  ChangeGCValues(source, GCFunction | GCLineWidth, values);
  calls.copy = 0;
  destination->changedMask = 0;
  uint32_t mask = GCFunction | GCTile | GCDashList;
  ASSERT_EQ(CopyGCValues(source, destination, mask).error, ErrorSuccess);
  EXPECT_EQ(destination->function, 6);
  EXPECT_EQ(destination->lineWidth, 0) << "bits not asked for are not copied";
  EXPECT_EQ(destination->tile.pixmap, tile);
  // One reference each for the test, the source and the destination.
  EXPECT_EQ(tile->refCount, 3u);
  EXPECT_NE(destination->dashes, source->dashes);
  EXPECT_EQ(destination->dashes[1], 5);
  EXPECT_EQ(destination->changedMask, mask);
  EXPECT_EQ(calls.copy, 1);
  // The error value is the whole mask, the valid function bit included, not just the bit that is
  // unknown.
  ErrorReport refused = CopyGCValues(source, destination, GCFunction | 0x1000000);
  EXPECT_EQ(refused.error, ErrorBadValue);
  EXPECT_EQ(refused.value, GCFunction | 0x1000000u);
  // The source goes first, so a dash list shared between the two would now be gone under the
  // destination.
  ReleaseGC(source, 0);
  EXPECT_EQ(destination->dashes[0], 2) << "the copy does not share the source's list";
  ReleaseGC(destination, 0);
  EXPECT_EQ(tile->refCount, 1u);
  FreePixmap(tile);
}

TEST_F(GCValues, DuplicatedClipsAreIndependent) {
  GCRecord *source = MakeGC();
  GCRecord *destination = MakeGC();
  WireRectangle r = {0, 0, 4, 4};
  SetGCClipRectangles(source, 0, 0, 1, &r, OrderingUnsorted);
  // The clip is copied by the layer's miDuplicateClip, which must make a second region and not
  // pass on the pointer.
  ASSERT_EQ(CopyGCValues(source, destination, GCClipMask).error, ErrorSuccess);
  ASSERT_EQ(destination->clipKind, ClipRegion);
  EXPECT_NE(destination->clientClip, source->clientClip);
  // With the source gone, the box test below reads a region that only the destination holds.
  ReleaseGC(source, 0);
  RegionBox box = {1, 1, 2, 2};
  EXPECT_EQ(miRegionTestBox(static_cast<BoxRegion *>(destination->clientClip), &box), RegionTestIn);
  ReleaseGC(destination, 0);
}

}  // namespace
}  // namespace gc_test
