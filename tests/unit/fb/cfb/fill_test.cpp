// Solid, tiled and stippled fills at 8, 16 and 32 bits per pixel, through
// PolyFillRectangle and PaintSpans, against a per-pixel reference model at
// all sixteen raster ops and several plane masks.
#include <gtest/gtest.h>

#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "privates.h"
#include "window.h"

namespace cfb_test {
namespace {

// A mask is cut to the pixel size by Merge, so 0x5A5A5A5A acts as 0x5A at 8 bits. With op 6 and
// source byte 0x0F, an old byte 0x35 becomes 0x3F there: 0x25 is kept from outside the mask and
// 0x1A comes from the xor.
constexpr uint32_t PlaneMasks[] = {0xFFFFFFFFu, 0x0000000Fu, 0x5A5A5A5Au};

// Some rectangles overlap on purpose of the model: pixels 5 to 7 of row 4 lie in both {5, 2, 30,
// 3} and {4, 4, 4, 1}, so an xor hits them twice and must restore them. Keep that in mind when
// adding entries.
const std::vector<WireRectangle> Rectangles = {
    {0, 0, 1, 9},     // one pixel wide
    {3, 1, 2, 1},     // inside one word at 8 bits per pixel
    {5, 2, 30, 3},    // across words
    {-4, 6, 10, 2},   // starts left of the pixmap
    {30, 7, 100, 5},  // runs off the right and bottom
    {36, 0, 1, 1},    // the last column
    {4, 4, 4, 1},     // a whole word at 8 bits per pixel
    {1, 3, 0, 4},     // empty
};

struct Span {
  int16_t x, y;
  int32_t width;
};
// No two spans share a row, so the order of drawing cannot change the result and one model serves
// both the sorted and the reversed list.
const std::vector<Span> Spans = {{0, 0, 4}, {2, 1, 4}, {-3, 2, 9}, {33, 3, 40}, {7, 5, 1}, {6, 8, 25}, {1, 4, 0}};

// A round randomizes the target, takes a snapshot as the model, draws through the GC, then applies
// the same shapes to the model pixel by pixel. The snapshot has to come before the drawing.
template <class T>
class Fill : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    // 37 pixels leave a partly used last word in each row at 8 and 16 bits per pixel: nine full
    // words and one pixel at 8 bits, eighteen and one at 16.
    target = s.screen.CreatePixmap(&s.screen, 37, 9, PSZ);
    ASSERT_NE(target, nullptr);
    gc = NewScratchGC(&s.screen, PSZ);
    ASSERT_NE(gc, nullptr);
  }
  void TearDown() override {
    // The GC goes first because it may still refer to a tile or stipple of the test, and all of
    // them need the screen, which outlives this call as a member.
    ReleaseGC(gc, 0);
    for (PixmapRecord *p : pixmaps) s.screen.FreePixmap(p);
    s.screen.FreePixmap(target);
  }
  void SetRop(int op, uint32_t planeMask, uint32_t foreground, uint32_t background = 0) {
    // The values must stand in the order of their mask bits, lowest bit first, not in the order
    // the flags happen to be written.
    uint32_t values[] = {uint32_t(op), planeMask, foreground, background};
    ASSERT_EQ(ChangeGCValues(gc, GCFunction | GCPlaneMask | GCForeground | GCBackground, values).error, 0);
  }
  void FillRectangles() {
    // Validation has to follow the GC changes and precede the use of gc->ops, since it may install
    // other drawing routines for the new state.
    ValidateGCForDrawable(&target->drawable, gc);
    // The fill gets its own copy, so nothing it does to the list can reach the one the model
    // reads.
    std::vector<WireRectangle> r = Rectangles;
    gc->ops->PolyFillRectangle(&target->drawable, gc, int(r.size()), r.data());
  }
  void FillSpans(bool sorted) {
    ValidateGCForDrawable(&target->drawable, gc);
    std::vector<ScreenPoint> points;
    std::vector<int32_t> widths;
    for (const Span &sp : Spans) {
      points.push_back({sp.x, sp.y});
      widths.push_back(sp.width);
    }
    // Both arrays are reversed together, so each width stays with its starting point.
    if (!sorted) {
      std::reverse(points.begin(), points.end());
      std::reverse(widths.begin(), widths.end());
    }
    gc->ops->PaintSpans(&target->drawable, gc, int(points.size()), points.data(), widths.data(), sorted);
  }
  // The model: f(x, y, old) for every pixel the rectangles or spans cover.
  template <class F>
  void ModelRectangles(std::vector<uint32_t> &model, F f) {
    for (const WireRectangle &r : Rectangles)
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) Apply(model, x, y, f);
  }
  template <class F>
  void ModelSpans(std::vector<uint32_t> &model, F f) {
    for (const Span &sp : Spans)
      for (int x = sp.x; x < sp.x + sp.width; ++x) Apply(model, x, sp.y, f);
  }
  template <class F>
  void Apply(std::vector<uint32_t> &model, int x, int y, F f) {
    if (x < 0 || y < 0 || x >= target->drawable.width || y >= target->drawable.height) return;
    // The result is written back to the model at once, so a pixel covered twice is combined twice,
    // as successive rectangles do on the real target.
    uint32_t &d = model[size_t(y) * target->drawable.width + x];
    d = f(x, y, d);
  }
  PixmapRecord *MakeTile(int w, int h, uint32_t seed) {
    PixmapRecord *tile = s.screen.CreatePixmap(&s.screen, w, h, PSZ);
    Randomize<PSZ>(tile, seed);
    pixmaps.push_back(tile);
    return tile;
  }
  PixmapRecord *MakeStipple(int w, int h, uint32_t seed) {
    PixmapRecord *stipple = s.screen.CreatePixmap(&s.screen, w, h, 1);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetBitmapBit(stipple, x, y, random() & 1);
    pixmaps.push_back(stipple);
    return stipple;
  }

  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
  std::vector<PixmapRecord *> pixmaps;
};

TYPED_TEST_SUITE(Fill, Builds);

TYPED_TEST(Fill, SolidRectanglesAtEveryRopAndPlaneMask) {
  constexpr int PSZ = TestFixture::PSZ;
  const uint32_t fg = 0xC3A5F00Fu;
  for (uint32_t pm : PlaneMasks) {
    for (int op = 0; op < 16; ++op) {
      SCOPED_TRACE(testing::Message() << "op " << op << " plane mask " << std::hex << pm);
      Randomize<PSZ>(this->target, op * 7 + 1);
      auto model = Snapshot<PSZ>(this->target);
      this->SetRop(op, pm, fg);
      this->FillRectangles();
      this->ModelRectangles(model, [&](int, int, uint32_t d) { return Merge<PSZ>(op, fg, d, pm); });
      EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
    }
  }
}

TYPED_TEST(Fill, SolidSpansSortedAndUnsorted) {
  constexpr int PSZ = TestFixture::PSZ;
  const uint32_t fg = 0x12345678u;
  for (bool sorted : {true, false}) {
    for (int op = 0; op < 16; ++op) {
      SCOPED_TRACE(testing::Message() << "op " << op << " sorted " << sorted);
      Randomize<PSZ>(this->target, op + 100);
      auto model = Snapshot<PSZ>(this->target);
      // This mask is partial at every pixel size: it is cut to 0xF3 at 8 bits and 0x00F3 at 16,
      // and at 32 bits it shields most of the second byte.
      this->SetRop(op, 0xFFFF00F3u, fg);
      this->FillSpans(sorted);
      this->ModelSpans(model, [&](int, int, uint32_t d) { return Merge<PSZ>(op, fg, d, 0xFFFF00F3u); });
      EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
    }
  }
}

TYPED_TEST(Fill, TilesOfEveryWidthAtEveryRop) {
  constexpr int PSZ = TestFixture::PSZ;
  // The pair xo, yo is the tile origin. Values such as -9 and 40 lie outside the target, so the
  // tile's phase has to be reduced in both directions.
  struct Case {
    int w, h, xo, yo;
  };
  // The last tile is tall enough that its rows are laid one at a time
  // rather than all kept for the request.
  const Case cases[] = {{1, 3, 0, 0}, {2, 2, -1, 5}, {3, 2, 0, 0}, {4, 4, 7, -3}, {5, 3, -9, 1}, {8, 1, 40, 2},
                        {7, 5, 3, 3}, {3, 6000, -2, 5}};
  for (const Case &c : cases) {
    PixmapRecord *tile = this->MakeTile(c.w, c.h, c.w * 31 + c.h);
    for (int op = 0; op < 16; ++op) {
      for (uint32_t pm : {0xFFFFFFFFu, 0x3Cu}) {
        SCOPED_TRACE(testing::Message() << "tile " << c.w << "x" << c.h << " op " << op << " pm " << pm);
        Randomize<PSZ>(this->target, op + c.w);
        auto model = Snapshot<PSZ>(this->target);
        this->SetRop(op, pm, 0);
        // The tile travels as a pointer, which needs the wider value type. Origins are cut to 16
        // bits, so -1 is passed as 65535 and must act as -1 again.
        uintptr_t values[] = {FillTiled, reinterpret_cast<uintptr_t>(tile), uint16_t(c.xo), uint16_t(c.yo)};
        ASSERT_EQ(ApplyGCValueList(this->gc, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, values,
                                   true).error,
                  0);
        auto tiled = [&](int x, int y, uint32_t d) {
          // Modulo keeps the index positive left of the origin: at x = 0 with xo = 7 and width 4,
          // -7 gives column 1.
          return Merge<PSZ>(op, Get<PSZ>(tile, Modulo(x - c.xo, c.w), Modulo(y - c.yo, c.h)), d, pm);
        };
        this->FillRectangles();
        this->ModelRectangles(model, tiled);
        EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0) << "rectangles";
        // The spans are drawn over the rectangles without a new start, and the model carries on
        // likewise, so a mismatch in the first check can show up in the second too.
        this->FillSpans(true);
        this->ModelSpans(model, tiled);
        EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0) << "spans";
      }
    }
  }
}

TYPED_TEST(Fill, StippledAndOpaqueStippled) {
  constexpr int PSZ = TestFixture::PSZ;
  const uint32_t fg = 0xA1B2C3D4u, bg = 0x55667788u;
  // These widths are below half a 32-bit word, exactly half, and one bit more than a whole word.
  for (int w : {7, 16, 33}) {
    PixmapRecord *stipple = this->MakeStipple(w, 3, w);
    for (unsigned style : {FillStippled, FillOpaqueStippled}) {
      for (int op : {3, 6, 11}) {
        SCOPED_TRACE(testing::Message() << "stipple " << w << " style " << style << " op " << op);
        Randomize<PSZ>(this->target, op + w);
        auto model = Snapshot<PSZ>(this->target);
        this->SetRop(op, 0xFFFFFFFFu, fg, bg);
        uintptr_t values[] = {style, reinterpret_cast<uintptr_t>(stipple), 2, uint16_t(-1)};
        ASSERT_EQ(ApplyGCValueList(this->gc, GCFillStyle | GCStipple | GCTileStipXOrigin | GCTileStipYOrigin,
                                   values, true).error,
                  0);
        this->FillRectangles();
        this->ModelRectangles(model, [&](int x, int y, uint32_t d) {
          // The origin is (2, -1), hence x - 2 and y + 1: pixel (0, 0) reads bit 5 of row 1 when
          // the stipple is 7 wide.
          bool set = BitmapBit(stipple, Modulo(x - 2, w), Modulo(y + 1, 3));
          if (set) return Merge<PSZ>(op, fg, d, ~0u);
          // A clear bit paints the background only in the opaque style; otherwise the old pixel
          // stays.
          return style == FillOpaqueStippled ? Merge<PSZ>(op, bg, d, ~0u) : d;
        });
        EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
      }
    }
  }
}

TYPED_TEST(Fill, ManyClippedBoxesFillAsAShortListDoes) {
  constexpr int PSZ = TestFixture::PSZ;
  // 1100 one-pixel rectangles need more boxes than the local buffer holds.
  std::vector<WireRectangle> many;
  // The rectangles run over the 333 pixels three times, then over the first 101 once more. Under
  // xor those 101 end unchanged and the others flipped in their low byte, so a box lost or drawn
  // twice shows.
  for (int i = 0; i < 1100; ++i) many.push_back({int16_t(i % 37), int16_t((i / 37) % 9), 1, 1});
  Randomize<PSZ>(this->target, 5);
  this->SetRop(6, ~0u, 0xFF);
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  auto model = Snapshot<PSZ>(this->target);
  for (const WireRectangle &r : many) this->Apply(model, r.x, r.y, [](int, int, uint32_t d) { return Merge<PSZ>(6, 0xFF, d, ~0u); });
  this->gc->ops->PolyFillRectangle(&this->target->drawable, this->gc, int(many.size()), many.data());
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
}

}  // namespace
}  // namespace cfb_test

namespace cfb_test {
namespace {

template <class T>
class WindowFill : public ::testing::Test {};
TYPED_TEST_SUITE(WindowFill, Builds);

// A window at x = 1000 on a screen pixmap 1100 pixels wide: adding the
// origin to a rectangle must not wrap in 16 bits.
TYPED_TEST(WindowFill, TheDrawableOriginIsAddedIn32Bits) {
  constexpr int PSZ = TypeParam::value;
  Screen<PSZ> s;
  ASSERT_TRUE(s.prepared);
  PixmapRecord *screenPixmap = s.screen.CreatePixmap(&s.screen, 1100, 4, PSZ);
  // The window's pixels are those of the screen pixmap, and the 8-bit build looks for it in a
  // different place from the other two.
  if constexpr (PSZ == 8) {
    s.screen.layerPrivate = screenPixmap;
  } else {
    s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  }
  WindowRecord window;
  std::memset(static_cast<void *>(&window), 0, sizeof window);
  window.drawable.type = DrawableWindow;
  window.drawable.depth = PSZ;
  window.drawable.screen = &s.screen;
  window.drawable.x = 1000;
  window.drawable.width = 100;
  window.drawable.height = 4;
  window.drawable.serialNumber = NextSerialNumber();
  // The clip list is in screen coordinates, with the right and bottom edges exclusive, so it
  // covers columns 1000 to 1099.
  RegionBox box = {1000, 0, 1100, 4};
  miRegionInitInPlace(&window.clipList, &box, 1);
  GCRecord *gc = NewScratchGC(&s.screen, PSZ);
  uint32_t fg[] = {0x7F};
  ChangeGCValues(gc, GCForeground, fg);
  ValidateGCForDrawable(&window.drawable, gc);
  // The first rectangle starts at 33000 on the screen and must draw nothing; wrapped to -32536 it
  // would cover the window. The second runs from -1000 to 64535 and must fill its row; an end
  // wrapped to -1001 would leave it empty.
  WireRectangle rectangles[] = {{32000, 0, 65535, 2}, {-2000, 2, 65535, 1}};
  gc->ops->PolyFillRectangle(&window.drawable, gc, 2, rectangles);
  for (int x = 0; x < 1100; ++x) {
    ASSERT_EQ(Get<PSZ>(screenPixmap, x, 0), 0u) << x;
    ASSERT_EQ(Get<PSZ>(screenPixmap, x, 1), 0u) << x;
    ASSERT_EQ(Get<PSZ>(screenPixmap, x, 2), x >= 1000 ? 0x7Fu : 0u) << x;
  }
  ReleaseGC(gc, 0);
  s.screen.FreePixmap(screenPixmap);
}

}  // namespace
}  // namespace cfb_test
