// The GC validation the colour frame buffer and the banked screen share, run
// through each layer's own ValidateGC (the colour frame buffer at 8, 16 and
// 32 bits per pixel, the banked screen): what each changed value brings up
// to date, the clip's one-box flag, the rotated pattern, padded stipples
// and the table a GC gets.  A fault in the shared code fails every layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "mi_drawing.h"
#include "vga256.h"
#include "x_protocol.h"

namespace cfb_test {
namespace {

template <int N>
struct ColourLayer {
  static constexpr int PSZ = N;
  static bool Equip(GCRecord *) { return true; }
};
struct BankedLayer {
  static constexpr int PSZ = 8;
  static bool Equip(GCRecord *gc) { return vga256CreateGC(gc); }
};
using Layers = ::testing::Types<ColourLayer<8>, ColourLayer<16>, ColourLayer<32>, BankedLayer>;

constexpr uint32_t Marker = 0x5A5A5A5Au;

template <class L>
class SharedValidation : public ::testing::Test {
 protected:
  static constexpr int PSZ = L::PSZ;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    target = s.screen.CreatePixmap(&s.screen, 16, 16, PSZ);
    ASSERT_NE(target, nullptr);
    gc = Fresh();
    ASSERT_NE(gc, nullptr);
    ValidateGCForDrawable(&target->drawable, gc);
  }
  // A new GC of the layer, not validated yet.
  GCRecord *Fresh() {
    GCRecord *made = NewScratchGC(&s.screen, PSZ);
    if (made && !L::Equip(made)) {
      ReleaseGC(made, 0);
      return nullptr;
    }
    return made;
  }
  void TearDown() override {
    ReleaseGC(gc, 0);
    for (PixmapRecord *p : pixmaps) s.screen.FreePixmap(p);
    s.screen.FreePixmap(target);
  }
  // Values the next validation is not told of.
  void Set(uint32_t mask, std::vector<uintptr_t> values) {
    ASSERT_EQ(ApplyGCValueList(gc, mask, values.data(), true).error, 0);
    gc->changedMask = 0;
  }
  void Validate(uint32_t changes) {
    gc->changedMask = changes;
    ValidateGCForDrawable(&target->drawable, gc);
  }
  PixmapRecord *Pixmap(int w, int h, int depth) {
    PixmapRecord *p = s.screen.CreatePixmap(&s.screen, w, h, depth);
    pixmaps.push_back(p);
    return p;
  }
  // A tiled GC whose one-word tile has the marker in row 0 and nothing in
  // row 1, rotated to pattern origin (0, 0).
  void Tiled() {
    PixmapRecord *tile = Pixmap(32 / PSZ, 2, PSZ);
    static_cast<uint32_t *>(tile->pixels)[0] = Marker;
    std::memset(static_cast<uint8_t *>(tile->pixels) + tile->stride, 0, 4);
    Set(GCFillStyle | GCTile, {FillTiled, reinterpret_cast<uintptr_t>(tile)});
    Validate(GCFillStyle | GCTile);
  }
  cfbGCPrivate *Private() { return cfbGCPrivateOf(gc); }
  // Which row of the rotated pattern holds the tile's row 0.
  int RotatedMarkerRow() {
    PixmapRecord *r = Private()->rotatedPixmap;
    if (!r) return -1;
    for (int row = 0; row < r->drawable.height; row++)
      if (*reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(r->pixels) + row * r->stride) == Marker) return row;
    return -1;
  }
  // Empties one slot of each group a test can see, so that a validation
  // that chooses a group again shows.
  void Blank() {
    ASSERT_TRUE(gc->ops->isCopy);
    gc->ops->PolyLine = nullptr;
    gc->ops->PaintSpans = nullptr;
    gc->ops->PolyFillArc = nullptr;
  }

  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
  std::vector<PixmapRecord *> pixmaps;
};

TYPED_TEST_SUITE(SharedValidation, Layers);

TYPED_TEST(SharedValidation, EachChangedValueBringsItsOwnStateUpToDate) {
  struct Row {
    const char *name;
    uint32_t changes;
    bool rrop, lines, spans, area, rotation;
  };
  // The function (copy to xor) and the pattern's y origin (0 to 1) change
  // unannounced before each row; the row's bits alone are announced.
  const Row rows[] = {
      {"function", GCFunction, true, true, true, true, false},
      {"foreground", GCForeground, true, true, true, true, false},
      {"plane mask", GCPlaneMask, true, true, true, true, false},
      {"background", GCBackground, false, false, false, false, false},
      {"line width", GCLineWidth, false, true, false, false, false},
      {"line style", GCLineStyle, false, true, false, false, false},
      {"fill style", GCFillStyle, false, true, true, true, true},
      {"tile", GCTile, false, false, true, true, true},
      {"stipple", GCStipple, false, false, true, true, true},
      {"x origin", GCTileStipXOrigin, false, false, false, false, true},
      {"y origin", GCTileStipYOrigin, false, false, false, false, true},
      {"font", GCFont, false, false, false, false, false},
      {"cap style", GCCapStyle, false, false, false, false, false},
  };
  this->Tiled();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    this->Set(GCFunction | GCTileStipYOrigin, {GXcopy, 0});
    this->Validate(GCFunction | GCTileStipYOrigin);
    ASSERT_EQ(this->Private()->rrop, 3);
    ASSERT_EQ(this->RotatedMarkerRow(), 0);
    this->Set(GCFunction | GCTileStipYOrigin, {GXxor, 1});
    this->Blank();
    GCOpTable *table = this->gc->ops;
    this->Validate(row.changes);
    EXPECT_EQ(this->gc->ops, table) << "the GC keeps its own table";
    EXPECT_EQ(this->Private()->rrop == 6, row.rrop);
    EXPECT_EQ(this->gc->ops->PolyLine != nullptr, row.lines);
    EXPECT_EQ(this->gc->ops->PaintSpans != nullptr, row.spans);
    EXPECT_EQ(this->gc->ops->PolyFillArc != nullptr, row.area);
    EXPECT_EQ(this->RotatedMarkerRow(), row.rotation ? 1 : 0);
  }
}

TYPED_TEST(SharedValidation, AForegroundThatKeepsTheReducedOpChangesOnlyItsWords) {
  this->Validate(GCForeground);
  this->Set(GCForeground, {0x22});
  this->Blank();
  GCOpTable before = *this->gc->ops;
  this->Validate(GCForeground);
  EXPECT_EQ(this->Private()->xorWord & 0xFF, 0x22u);
  EXPECT_EQ(std::memcmp(&before, this->gc->ops, sizeof before), 0) << "no group is chosen again";
}

TYPED_TEST(SharedValidation, TiledSpansFollowAFunctionThatKeepsTheReducedOp) {
  // GXcopy and GXorInverted of foreground 0 both reduce to a copy of all
  // ones; a tile is drawn by the function itself.
  this->Tiled();
  this->Set(GCForeground, {0});
  this->Validate(GCForeground);
  this->Set(GCFunction, {GXorInverted});
  this->Blank();
  this->Validate(GCFunction);
  EXPECT_EQ(this->Private()->rrop, 3);
  EXPECT_NE(this->gc->ops->PaintSpans, nullptr);
}

TYPED_TEST(SharedValidation, TheOneBoxFlagFollowsTheClipAndItsChangeRefreshesTheLines) {
  this->Validate(GCClipMask);
  EXPECT_EQ(this->Private()->oneRect, 1);
  WireRectangle two[] = {{0, 0, 4, 4}, {8, 8, 4, 4}};
  ASSERT_EQ(SetGCClipRectangles(this->gc, 0, 0, 2, two, 0), 0);
  this->Blank();
  this->Validate(GCClipMask);
  EXPECT_EQ(this->Private()->oneRect, 0);
  EXPECT_NE(this->gc->ops->PolyLine, nullptr);
  EXPECT_EQ(this->gc->ops->PaintSpans, nullptr);
  this->Blank();
  this->Validate(GCClipXOrigin);
  EXPECT_EQ(this->gc->ops->PolyLine, nullptr) << "the flag stayed: the lines stay";
  // A drawable whose clip changed (a new serial number) is clipped afresh
  // and its spans chosen again.
  this->target->drawable.serialNumber = NextSerialNumber();
  this->Blank();
  this->Validate(0);
  EXPECT_EQ(this->Private()->oneRect, 0);
  EXPECT_NE(this->gc->ops->PaintSpans, nullptr);
}

TYPED_TEST(SharedValidation, ANewDrawableOriginRotatesThePatternAgain) {
  this->Tiled();
  ASSERT_EQ(this->RotatedMarkerRow(), 0);
  this->Blank();
  this->target->drawable.y = 1;
  this->Validate(0);
  EXPECT_EQ(this->RotatedMarkerRow(), 1);
  EXPECT_EQ(this->gc->ops->PaintSpans, nullptr) << "rotation alone chooses nothing";
  this->target->drawable.y = 0;
  this->Set(GCFillStyle, {FillSolid});
  this->Validate(GCFillStyle);
  EXPECT_EQ(this->Private()->rotatedPixmap, nullptr) << "a solid GC keeps no pattern";
}

TYPED_TEST(SharedValidation, NarrowStipplesArePaddedToAWordWhenTheStippleChanges) {
  for (int width : {1, 16, 24, 32, 33}) {
    SCOPED_TRACE(width);
    PixmapRecord *stipple = this->Pixmap(width, 2, 1);
    this->Set(GCStipple, {reinterpret_cast<uintptr_t>(stipple)});
    this->Validate(GCForeground);
    EXPECT_EQ(this->gc->stipple, stipple) << "not told of the stipple yet";
    this->Validate(GCStipple);
    const bool narrow = width == 1 || width == 16 || width == 32;
    EXPECT_EQ(this->gc->stipple != stipple, narrow);
    EXPECT_EQ(this->gc->stipple->drawable.width, narrow ? 32 : width);
  }
}

TYPED_TEST(SharedValidation, AGCLeavesTheSharedTableForItsOwnCopy) {
  GCRecord *gc = this->Fresh();
  ASSERT_NE(gc, nullptr);
  GCOpTable *shared = gc->ops;
  GCOpTable before = *shared;
  EXPECT_FALSE(shared->isCopy);
  uintptr_t width = 3;
  ASSERT_EQ(ApplyGCValueList(gc, GCLineWidth, &width, true).error, 0);
  ValidateGCForDrawable(&this->target->drawable, gc);
  EXPECT_NE(gc->ops, shared);
  EXPECT_TRUE(gc->ops->isCopy);
  EXPECT_EQ(gc->ops->PolyLine, miPolyLineWide);
  EXPECT_EQ(std::memcmp(&before, shared, sizeof before), 0) << "the shared table is untouched";
  ReleaseGC(gc, 0);
}

}  // namespace
}  // namespace cfb_test
