// FillPoly and PolyFillRectangle of depth-1 GCs against the per-pixel
// models: Convex polygons inside a one-box clip set, clear or invert their
// rows directly, every other polygon takes the generic fill with the same
// pixels; rectangles far outside the 16-bit grid, clipped to several boxes.
#include <algorithm>

#include "drawing_model/polygons.h"
#include "mi_spans.h"
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// Draws polygons and rectangles through the validated GC's ops and compares the whole bitmap with
// a model computed pixel by pixel. Each case reads the random destination first, applies the
// raster op to the model where a clip box covers the pixel, then draws and compares. Pixels
// outside the shape or the clip are therefore checked too. The ops are fetched after Validate,
// because validation depends on the clip, function and fill state set before it.
class MonofbPolygons : public MonofbBench {};

TEST_F(MonofbPolygons, FastAndGenericFillsMatchTheModel) {
  const std::vector<std::vector<WirePoint>> polygons = {
      {{0, 0}, {8, 0}, {0, 8}},                          // rows 0 to 7
      {{10, 3}, {60, 12}, {40, 50}},                     // inside
      {{20, 5}, {50, 30}, {80, 5}, {70, 60}, {30, 60}},  // concave
      {{-20, 10}, {50, -5}, {120, 40}, {40, 70}},        // reaching out
      {{3, 20}, {97, 20}, {40, 20}},                     // flat
  };
  // The second clip leaves columns 40 to 49 uncovered between its two boxes, so a polygon crossing
  // them must be interrupted there.
  for (const auto &clip : std::vector<std::vector<WireRectangle>>{{{0, 0, 90, 60}}, {{0, 0, 40, 60}, {50, 0, 40, 60}}}) {
    for (const auto &poly : polygons) {
      for (unsigned f : {GXcopy, GXclear, GXinvert}) {
        for (int shape : {ShapeConvex, ShapeComplex}) {
          // The shape is a promise by the caller, so the concave polygon may not be passed as
          // Convex. It is recognised by its five points and the x of its second point.
          if (shape == ShapeConvex && poly.size() == 5 && poly[1].x == 50) continue;  // concave: not Convex
          PixmapRecord *dst = Random(100, 70);
          GCRecord *gc = NewGC();
          gc->function = uint8_t(f);
          ClipTo(gc, clip);
          Validate(gc, &dst->drawable);
          RefBits want = ReadBits(dst);
          std::vector<drawing_model::IntPoint> model;
          for (WirePoint p : poly) model.push_back({p.x, p.y});
          // Reduces the function for a source bit of 1. The reduced op ignores its source, which
          // is why RopBit below can be given 0.
          const uint8_t rop = monofbSimplifyRop(f, 1);
          for (auto [x, y] : drawing_model::PolygonPixels(model, false, 0, 0, 100, 70)) {
            bool visible = false;
            for (const WireRectangle &r : clip) visible |= x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            if (visible) want.Set(x, y, RopBit(rop, 0, want.Get(x, y)));
          }
          // FillPoly takes a mutable pointer, so it gets a copy and the table stays intact for the
          // next round.
          std::vector<WirePoint> points = poly;
          gc->ops->FillPoly(&dst->drawable, gc, shape, 0, int(points.size()), points.data());
          ASSERT_TRUE(ReadBits(dst) == want) << "polygon " << (&poly - polygons.data()) << " f " << f << " clip "
                                             << clip.size() << " shape " << shape;
        }
      }
    }
  }
}

TEST_F(MonofbPolygons, RectanglesAreCutToEveryClipBoxIn32Bits) {
  // One wide box above two boxes separated by columns 30 to 34, so a rectangle such as the second
  // one is cut into three pieces.
  const std::vector<WireRectangle> clip = {{0, 0, 60, 20}, {10, 20, 20, 30}, {35, 20, 25, 30}};
  // The third rectangle ends at x = 98235, which would wrap in 16 bits; it lies right of the clip
  // and draws nothing. The fourth spans the full width on rows 30 and 31, and the last is empty.
  const std::vector<WireRectangle> rects = {{-5, -5, 20, 10}, {25, 15, 40, 30}, {32700, 0, 65535, 60},
                                            {-32768, 30, 65535, 2}, {5, 5, 0, 9}};
  PixmapRecord *dst = Random(70, 60);
  GCRecord *gc = NewGC();
  // Inverting shows a pixel painted twice by mistake. The second and fourth rectangles overlap on
  // rows 30 and 31, where the two inversions must cancel, so painting their union once would fail.
  gc->function = GXinvert;
  ClipTo(gc, clip);
  Validate(gc, &dst->drawable);
  RefBits want = ReadBits(dst);
  for (const WireRectangle &r : rects)
    for (int64_t y = r.y; y < int64_t(r.y) + r.height; ++y)
      for (int64_t x = r.x; x < int64_t(r.x) + r.width; ++x) {
        bool visible = false;
        for (const WireRectangle &c : clip) visible |= x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        if (visible) want.Set(int(x), int(y), 1 - want.Get(int(x), int(y)));
      }
  std::vector<WireRectangle> given = rects;
  gc->ops->PolyFillRectangle(&dst->drawable, gc, int(given.size()), given.data());
  EXPECT_TRUE(ReadBits(dst) == want);
}

}  // namespace
