// Stippled and opaque-stippled fills at 8, 16 and 32 bits per pixel against
// a per-pixel model: stipples of every width from 1 to 34 and wider, at
// pattern origins in and out of range, on a pixmap and on a window at every
// word offset, through PolyFillRectangle and PaintSpans; the shared stipple
// tables under GCs that take turns; and the 8-bit fill through a bitmap.
#include <gtest/gtest.h>

#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "window.h"

namespace cfb_test {
namespace {

template <class T>
class Stipple : public DrawingTest<T> {
 protected:
  static constexpr int PSZ = T::value;
  static constexpr int ScreenWidth = 140, ScreenHeight = 12;
  void SetUp() override {
    DrawingTest<T>::SetUp();
    ScreenRecord &screen = this->s.screen;
    screenPixmap = this->Make(ScreenWidth, ScreenHeight, PSZ, 0);
    if constexpr (PSZ == 8) {
      screen.layerPrivate = screenPixmap;
    } else {
      screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
    }
    std::memset(static_cast<void *>(&window), 0, sizeof window);
    window.drawable.type = DrawableWindow;
    window.drawable.depth = PSZ;
    window.drawable.bitsPerPixel = PSZ;
    window.drawable.screen = &screen;
    window.drawable.width = 120;
    window.drawable.height = 10;
    window.realized = 1;
  }
  void TearDown() override {
    miRegionRelease(&window.clipList);
    DrawingTest<T>::TearDown();
  }
  // The window at (x, 1) on the screen pixmap.
  void PlaceWindow(int x) {
    miRegionRelease(&window.clipList);
    window.drawable.x = int16_t(x);
    window.drawable.y = 1;
    window.drawable.serialNumber = NextSerialNumber();
    RegionBox box = {int16_t(x), 1, int16_t(x + 120), 11};
    miRegionInitInPlace(&window.clipList, &box, 1);
  }
  PixmapRecord *MakeStipple(int w, int h, uint32_t seed) { return this->Make(w, h, 1, seed); }
  void Set(GCRecord *g, uint32_t mask, std::initializer_list<uintptr_t> values) {
    ASSERT_EQ(ApplyGCValueList(g, mask, values.begin(), true).error, 0);
  }
  // Pixel (x, y) of the drawable after the fill, by the stipple bit of its
  // position relative to the pattern origin.
  uint32_t Expected(PixmapRecord *stipple, unsigned style, int op, uint32_t fg, uint32_t bg, uint32_t pm,
                    WirePoint origin, int x, int y, uint32_t d) {
    const bool on = BitmapBit(stipple, Modulo(x - origin.x, stipple->drawable.width),
                              Modulo(y - origin.y, stipple->drawable.height));
    if (on) return Merge<PSZ>(op, fg, d, pm);
    return style == FillOpaqueStippled ? Merge<PSZ>(op, bg, d, pm) : d;
  }

  PixmapRecord *screenPixmap = nullptr;
  WindowRecord window;
};

TYPED_TEST_SUITE(Stipple, Builds);

// Rectangles and spans cut from one list of runs (x, y, width), the widths
// taking in one word, 63, 64 and 65 pixels and the window's right edge.
struct Run {
  int16_t x, y;
  uint16_t w;
};
const std::vector<Run> Runs = {{0, 0, 1}, {1, 1, 2}, {3, 2, 5}, {2, 3, 63}, {5, 4, 64}, {7, 5, 65},
                               {50, 6, 70}, {-3, 7, 11}, {30, 8, 31}, {117, 9, 3}};

TYPED_TEST(Stipple, EveryWidthBothStylesAtEveryWordOffset) {
  constexpr int PSZ = TestFixture::PSZ;
  std::vector<int> widths;
  for (int w = 1; w <= 34; ++w) widths.push_back(w);
  widths.push_back(64);
  widths.push_back(100);
  const uint32_t fg = 0xA1B2C3D4u, bg = 0x55667788u;
  const WirePoint origins[] = {{0, 0}, {-7, 3}, {32, -1}, {-32768, 32767}};
  int round = 0;
  for (int w : widths) {
    PixmapRecord *stipple = this->MakeStipple(w, 1 + w % 5, w);
    for (unsigned style : {FillStippled, FillOpaqueStippled}) {
      const int op = (round % 3 == 0) ? 3 : (round % 3 == 1 ? 6 : 11);
      const uint32_t pm = round % 4 == 3 ? 0x0F0F0F0Fu : ~0u;
      const WirePoint origin = origins[round % 4];
      const int windowX = 1 + round % 4;
      const bool spans = round % 2;
      ++round;
      SCOPED_TRACE(testing::Message() << "width " << w << " style " << style << " op " << op << " window x "
                                      << windowX << (spans ? " spans" : " rectangles"));
      this->PlaceWindow(windowX);
      Randomize<PSZ>(this->screenPixmap, round);
      auto model = Snapshot<PSZ>(this->screenPixmap);
      this->Set(this->gc, GCFunction | GCPlaneMask | GCForeground | GCBackground | GCFillStyle | GCStipple |
                              GCTileStipXOrigin | GCTileStipYOrigin,
                {uintptr_t(op), pm, fg, bg, style, reinterpret_cast<uintptr_t>(stipple), uint16_t(origin.x),
                 uint16_t(origin.y)});
      ValidateGCForDrawable(&this->window.drawable, this->gc);
      std::vector<WireRectangle> rectangles;
      std::vector<ScreenPoint> points;
      std::vector<int32_t> spanWidths;
      for (const Run &r : Runs) {
        rectangles.push_back({r.x, r.y, r.w, 1});
        points.push_back({int16_t(r.x + windowX), int16_t(r.y + 1)});
        spanWidths.push_back(r.w);
        for (int x = std::max<int>(r.x, 0); x < std::min(r.x + r.w, 120); ++x) {
          uint32_t &d = model[size_t(r.y + 1) * TestFixture::ScreenWidth + x + windowX];
          d = this->Expected(stipple, style, op, fg, bg, pm, origin, x, r.y, d);
        }
      }
      if (spans) {
        // Spans come in screen coordinates, cut to the window's clip.
        this->gc->ops->PaintSpans(&this->window.drawable, this->gc, int(points.size()), points.data(),
                                  spanWidths.data(), true);
      } else {
        this->gc->ops->PolyFillRectangle(&this->window.drawable, this->gc, int(rectangles.size()),
                                         rectangles.data());
      }
      ASSERT_EQ(CountDifferences<PSZ>(this->screenPixmap, model), 0);
    }
  }
}

// Two GCs of different colours filling in turn each get their own colours,
// whether or not the tables they share must be rebuilt for them; an opaque
// stipple whose colours reduce to different ops still draws both.
TYPED_TEST(Stipple, GCsTakingTurnsDrawTheirOwnColours) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *target = this->Make(40, 6, PSZ, 0);
  GCRecord *other = NewScratchGC(&this->s.screen, PSZ);
  PixmapRecord *narrow = this->MakeStipple(8, 2, 1), *odd = this->MakeStipple(13, 3, 2);
  struct Setting {
    GCRecord *gc;
    PixmapRecord *stipple;
    int op;
    uint32_t fg, bg;
  };
  // GXand with foreground all ones leaves the set pixels and clears the others.
  const Setting settings[] = {{this->gc, narrow, GXand, ~0u, 0}, {other, odd, GXcopy, 0x12345678u, 0x9ABCDEF0u}};
  for (const Setting &g : settings)
    this->Set(g.gc, GCFunction | GCForeground | GCBackground | GCFillStyle | GCStipple,
              {uintptr_t(g.op), g.fg, g.bg, FillOpaqueStippled, reinterpret_cast<uintptr_t>(g.stipple)});
  Randomize<PSZ>(target, 9);
  auto model = Snapshot<PSZ>(target);
  for (int round = 0; round < 4; ++round) {
    const Setting &g = settings[round % 2];
    WireRectangle r = {int16_t(round * 9), 0, 9, 6};
    ValidateGCForDrawable(&target->drawable, g.gc);
    g.gc->ops->PolyFillRectangle(&target->drawable, g.gc, 1, &r);
    if (PSZ == 8 && round == 0) {
      EXPECT_EQ(cfbStippleCache.rrop, 15) << "the two colours reduce differently";
    }
    for (int y = 0; y < 6; ++y)
      for (int x = r.x; x < r.x + 9; ++x) {
        uint32_t &d = model[size_t(y) * 40 + x];
        d = this->Expected(g.stipple, FillOpaqueStippled, g.op, g.fg, g.bg, ~0u, {0, 0}, x, y, d);
      }
    ASSERT_EQ(CountDifferences<PSZ>(target, model), 0) << "round " << round;
  }
  ReleaseGC(other, 0);
}

TEST(CfbFillThroughBitmap, PaintsTheForegroundWhereTheBitmapIsSet) {
  Screen<8> s;
  PixmapRecord *target = s.screen.CreatePixmap(&s.screen, 90, 8, 8);
  PixmapRecord *bitmap = s.screen.CreatePixmap(&s.screen, 40, 6, 1);
  GCRecord *gc = NewScratchGC(&s.screen, 8);
  std::mt19937 random(3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 40; ++x) SetBitmapBit(bitmap, x, y, random() & 1);
  SetBitmapBit(bitmap, 0, 0, true);
  uint32_t fg[] = {0x5C};
  ChangeGCValues(gc, GCForeground, fg);
  for (bool clipped : {false, true}) {
    if (clipped) {
      const WireRectangle part = {3, 1, 60, 4};
      SetGCClipRectangles(gc, 0, 0, 1, &part, OrderingUnsorted);
    }
    ValidateGCForDrawable(&target->drawable, gc);
    ASSERT_EQ(gc->ops->FillThroughBitmap, cfbFillThroughBitmapSolid);
    // (width + x mod 4) mod 32 from 28 to 31, and a width beyond the bitmap.
    for (auto [x, w] : {std::pair{0, 28}, std::pair{1, 29}, std::pair{2, 29}, std::pair{3, 28}, std::pair{5, 100},
                        std::pair{49, 33}}) {
      SCOPED_TRACE(testing::Message() << "x " << x << " width " << w << (clipped ? " clipped" : ""));
      Randomize<8>(target, x + w);
      auto model = Snapshot<8>(target);
      for (int y = 0; y < 6; ++y)
        for (int j = 0; j < std::min(w, 40); ++j) {
          const bool visible = !clipped || (x + j >= 3 && x + j < 63 && y + 2 >= 1 && y + 2 < 5);
          if (BitmapBit(bitmap, j, y) && visible && x + j < 90) model[size_t(y + 2) * 90 + x + j] = 0x5C;
        }
      gc->ops->FillThroughBitmap(gc, bitmap, &target->drawable, w, 6, x, 2);
      ASSERT_EQ(CountDifferences<8>(target, model), 0);
    }
  }
  ReleaseGC(gc, 0);
  s.screen.FreePixmap(bitmap);
  s.screen.FreePixmap(target);
}

}  // namespace
}  // namespace cfb_test
