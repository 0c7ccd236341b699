// Zero-width and filled arcs at 8, 16 and 32 bits per pixel: arcs inside the
// clip drawn by the frame buffer's own walks, arcs across the clip's edges
// and large ellipses handed to the generic code, all lighting what the
// generic code lights, under any raster op and plane mask, pie slices and
// chords, and a window far off the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "drawing_model/generic_arcs.h"
#include "gc.h"
#include "window.h"

namespace cfb_test {
namespace {

using drawing_model::Pixel;

constexpr int Width = 130, Height = 100;

std::vector<WireArc> RandomArcs(std::mt19937 &rng) {
  std::vector<WireArc> arcs;
  for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) {
    const bool circle = rng() % 3 == 0;
    const uint16_t w = uint16_t(rng() % (rng() % 8 == 0 ? 300 : 70)), h = circle ? w : uint16_t(rng() % 70);
    const int16_t a1 = int16_t(int(rng() % 46080) - 23040);
    const int16_t a2 = rng() % 4 == 0 ? int16_t(23040) : int16_t(int(rng() % 46079) - 23039);
    arcs.push_back({int16_t(int(rng() % 150) - 20), int16_t(int(rng() % 120) - 20), w, h, a1, a2});
  }
  return arcs;
}

std::vector<WireRectangle> RandomClip(std::mt19937 &rng) {
  if (rng() % 2) return {{-10, -10, 200, 200}};
  std::vector<WireRectangle> r;
  for (int i = 0; i < 4; ++i)
    r.push_back({int16_t(rng() % 120), int16_t(rng() % 90), uint16_t(1 + rng() % 80), uint16_t(1 + rng() % 60)});
  return r;
}

template <class T>
class Arcs : public PixmapWithGC<T, Width, Height> {};

TYPED_TEST_SUITE(Arcs, EveryPixelSize);

TYPED_TEST(Arcs, ThinAndFilledArcsLightWhatTheGenericCodeLights) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(71 + PSZ);
  for (int round = 0; round < 90; ++round) {
    const int op = round % 3 == 0 ? GXcopy : round % 3 == 1 ? GXxor : int(rng() % 16);
    const uint32_t pm = round % 4 == 3 ? uint32_t(rng()) : ~0u, fg = uint32_t(rng());
    const bool filled = round % 2, pie = rng() % 2;
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << (filled ? " filled" : " thin"));
    Randomize<PSZ>(this->target, round);
    auto model = Snapshot<PSZ>(this->target);
    this->Set(GCFunction | GCPlaneMask | GCForeground | GCArcMode,
              {uint32_t(op), pm, fg, pie ? ArcPieSlice : ArcChord});
    this->ClipTo(RandomClip(rng));
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    std::vector<WireArc> arcs = RandomArcs(rng);
    for (const Pixel &p :
         drawing_model::Clipped(drawing_model::GenericArcPixels(arcs, filled, pie ? ArcPieSlice : ArcChord, Width, Height),
                                this->clip)) {
      uint32_t &d = model[size_t(p.y) * Width + p.x];
      d = Merge<PSZ>(op, fg, d, pm);
    }
    if (filled) this->gc->ops->PolyFillArc(&this->target->drawable, this->gc, int(arcs.size()), arcs.data());
    else this->gc->ops->PolyArc(&this->target->drawable, this->gc, int(arcs.size()), arcs.data());
    ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  }
}

// Wide arcs, one per request, under any raster op: each pixel of the
// outline and its caps changed once (ops other than the plain ones go
// through a bitmap).
TYPED_TEST(Arcs, WideArcsChangeEachPixelOnce) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(91 + PSZ);
  for (int round = 0; round < 40; ++round) {
    const int op = round % 3 == 0 ? GXcopy : round % 3 == 1 ? GXxor : int(rng() % 16);
    const uint32_t pm = round % 4 == 3 ? uint32_t(rng()) : ~0u, fg = uint32_t(rng());
    const unsigned cap = std::vector<unsigned>{CapButt, CapRound, CapProjecting}[rng() % 3];
    const int lw = 1 + int(rng() % 14);
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " lw " << lw << " cap " << cap);
    Randomize<PSZ>(this->target, round);
    auto model = Snapshot<PSZ>(this->target);
    this->Set(GCFunction | GCPlaneMask | GCForeground | GCLineWidth | GCCapStyle, {uint32_t(op), pm, fg, uint32_t(lw), cap});
    this->ClipTo(RandomClip(rng));
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    std::vector<WireArc> arcs = RandomArcs(rng);
    for (WireArc &arc : arcs) {
      for (const Pixel &p : drawing_model::Clipped(drawing_model::GenericWideArcPixels(arc, lw, cap, Width, Height),
                                                   this->clip)) {
        uint32_t &d = model[size_t(p.y) * Width + p.x];
        d = Merge<PSZ>(op, fg, d, pm);
      }
      this->gc->ops->PolyArc(&this->target->drawable, this->gc, 1, &arc);
    }
    ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  }
}

// Arcs whose box reaches the last column and row of the clip take the
// frame buffer's walk; one pixel further they take the generic code; both
// light the same pixels.
TYPED_TEST(Arcs, BoxesAtTheClipEdge) {
  constexpr int PSZ = TestFixture::PSZ;
  for (int grow = 0; grow < 2; ++grow)
    for (int filled = 0; filled < 2; ++filled) {
      Randomize<PSZ>(this->target, grow + 2 * filled);
      auto model = Snapshot<PSZ>(this->target);
      this->Set(GCFunction | GCForeground, {GXxor, 0x5A5A5A5A});
      this->ClipTo({{10, 10, 61, 41}});
      ValidateGCForDrawable(&this->target->drawable, this->gc);
      std::vector<WireArc> arcs = {{10, 10, uint16_t(60 + grow), uint16_t(40 + grow), 0, 23040},
                                   {10, 10, uint16_t(60 + grow), uint16_t(40 + grow), 1000, 7000}};
      for (const Pixel &p : drawing_model::Clipped(
               drawing_model::GenericArcPixels(arcs, filled, ArcPieSlice, Width, Height), this->clip))
        model[size_t(p.y) * Width + p.x] = Merge<PSZ>(GXxor, 0x5A5A5A5A, model[size_t(p.y) * Width + p.x], ~0u);
      if (filled) this->gc->ops->PolyFillArc(&this->target->drawable, this->gc, 2, arcs.data());
      else this->gc->ops->PolyArc(&this->target->drawable, this->gc, 2, arcs.data());
      ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0) << grow << filled;
    }
}

// Huge arcs on a small pixmap, and arcs in a window far off the screen whose
// boxes would pass a 16-bit test: nothing outside the drawable.
TYPED_TEST(Arcs, FarArcsStayInsideTheDrawable) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *small = this->s.screen.CreatePixmap(&this->s.screen, 100, 100, PSZ);
  this->Set(GCForeground | GCClipMask, {0x33, 0});
  ValidateGCForDrawable(&small->drawable, this->gc);
  std::vector<WireArc> arcs = {{0, 0, 65535, 65535, 0, 23040}, {-32768, -32768, 65535, 65535, 0, 23040},
                               {-100, -20, 65535, 300, 0, 23040}};
  for (int filled = 0; filled < 2; ++filled) {
    std::memset(small->pixels, 0, size_t(small->stride) * 100);
    std::vector<WireArc> given = arcs;
    if (filled) this->gc->ops->PolyFillArc(&small->drawable, this->gc, int(given.size()), given.data());
    else this->gc->ops->PolyArc(&small->drawable, this->gc, int(given.size()), given.data());
    std::vector<uint32_t> model(size_t(100) * 100, 0);
    for (const Pixel &p : drawing_model::GenericArcPixels(arcs, filled, ArcPieSlice, 100, 100))
      model[size_t(p.y) * 100 + p.x] = 0x33;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(Get<PSZ>(small, x, y), model[size_t(y) * 100 + x]) << x << "," << y;
  }
  this->s.screen.FreePixmap(small);

  PixmapRecord *screenPixmap = this->s.screen.CreatePixmap(&this->s.screen, 100, 30, PSZ);
  if constexpr (PSZ == 8) this->s.screen.layerPrivate = screenPixmap;
  else this->s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  WindowRecord window;
  std::memset(static_cast<void *>(&window), 0, sizeof window);
  window.drawable = {DrawableWindow, 1, uint8_t(PSZ), uint8_t(PSZ), 0, -32400, 0, 32500, 30, &this->s.screen,
                     NextSerialNumber()};
  RegionBox box = {0, 0, 100, 30};
  miRegionInitInPlace(&window.clipList, &box, 1);
  this->Set(GCForeground | GCClipMask, {0x77, 0});
  ValidateGCForDrawable(&window.drawable, this->gc);
  for (int filled = 0; filled < 2; ++filled) {
    std::memset(screenPixmap->pixels, 0, size_t(screenPixmap->stride) * 30);
    // Absolute x = -65000: a 16-bit sum would put it at 536, on the screen.
    std::vector<WireArc> far = {{-32600, 0, 300, 25, 0, 23040}, {32420, 2, 100, 20, 0, 23040}};
    std::vector<WireArc> given = far;
    if (filled) this->gc->ops->PolyFillArc(&window.drawable, this->gc, 2, given.data());
    else this->gc->ops->PolyArc(&window.drawable, this->gc, 2, given.data());
    std::vector<uint32_t> model(size_t(100) * 30, 0);
    for (const Pixel &p : drawing_model::Clipped(
             drawing_model::GenericArcPixels(far, filled, ArcPieSlice, 32500, 30, -32400, 0), {box}))
      model[size_t(p.y) * 100 + p.x] = 0x77;
    int lit = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 100; ++x) {
        ASSERT_EQ(Get<PSZ>(screenPixmap, x, y), model[size_t(y) * 100 + x]) << x << "," << y;
        lit += model[size_t(y) * 100 + x] != 0;
      }
    EXPECT_GT(lit, 0);  // the second arc reaches the screen's left columns
  }
  miRegionRelease(&window.clipList);
  this->s.screen.FreePixmap(screenPixmap);
}

}  // namespace
}  // namespace cfb_test
