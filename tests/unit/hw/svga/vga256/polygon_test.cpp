// Banked FillPoly with a one-box clip against the per-pixel polygon model at
// several bank sizes: polygons whose rows cross window ends, the y-monotone
// test, and the polygons handed to the generic fill, which paints them
// through the banked spans with the same pixels.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "drawing_model/polygons.h"
#include "mi_spans.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

constexpr int Rows = 90;

TEST(Vga256Polygons, OneBoxFillMatchesTheModelAcrossWindowEnds) {
  const std::vector<std::vector<WirePoint>> polygons = {
      {{10, 3}, {1010, 40}, {300, 88}},                             // wide rows crossing every window end
      {{500, 0}, {1020, 45}, {500, 89}, {3, 45}},                   // a diamond
      {{20, 5}, {500, 60}, {990, 5}, {900, 85}, {100, 85}},         // an arrow: y-monotone
      {{5, 5}, {250, 80}, {500, 10}, {750, 80}, {1000, 5}, {500, 89}},  // a W: generic fill
      {{-5, 10}, {400, 20}, {300, 60}},                             // a vertex outside the box: generic
  };
  std::mt19937 rng(31);
  for (size_t bank : BankSizes) {
    for (const auto &poly : polygons) {
      for (unsigned f : {GXcopy, GXxor, GXorReverse}) {
        BankedScreen s(bank, 1024, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(1024) * Rows, rng);
        s.Load(model);
        const std::vector<RegionBox> clip = {{0, 0, 1021, Rows}};
        TestGC t(&s.screen, clip);
        GCOpTable ops{};
        ops.PaintSpans = vga256PaintSpansSolidGeneral;
        t.gc.ops = &ops;
        const uint8_t fg = uint8_t(rng()), pm = f == GXcopy ? 0xFF : 0x5F;
        t.SetRop(f, fg, pm);
        std::vector<drawing_model::IntPoint> m;
        for (WirePoint p : poly) m.push_back({p.x, p.y});
        for (auto [x, y] : drawing_model::PolygonPixels(m, false, 0, 0, 1021, Rows))
          model[size_t(y) * 1024 + x] = RopByte(f, fg, model[size_t(y) * 1024 + x], pm);
        std::vector<WirePoint> points = poly;
        const int shape = poly.size() == 6 ? ShapeComplex : poly.size() == 5 && poly[0].x == 20 ? ShapeNonconvex
                                                                                                : ShapeConvex;
        (f == GXcopy ? vga256FillPolyOneRectCopy : vga256FillPolyOneRectGeneral)(&s.root->drawable, &t.gc, shape, 0,
                                                                                 int(points.size()), points.data());
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " polygon " << (&poly - polygons.data()) << " f " << f;
        EXPECT_TRUE(s.GuardsIntact());
      }
    }
  }
}

}  // namespace
