// FillPoly at 8, 16 and 32 bits per pixel against the per-pixel polygon
// model: the one-box walk (convex and y-monotone polygons inside the box)
// and the generic fill it hands the rest to (vertices outside the box, other
// shapes, relative points, a clip of several boxes), under any raster op.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "drawing_model/polygons.h"
#include "gc.h"
#include "mi_spans.h"

namespace cfb_test {
namespace {

// Each pixel size gets a 100 by 80 pixmap and a scratch GC, made anew for each test. The main test
// crosses clips, shapes, raster ops and fill rules: it fills the pixmap with random pixels, takes
// a snapshot, applies the polygon to that snapshot in software and then compares the pixmap with
// it after FillPoly. The GC must be validated after its last change and before its ops are used,
// because validation is what selects FillPoly.
template <class T>
class Polygons : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  void SetUp() override {
    target = s.screen.CreatePixmap(&s.screen, 100, 80, PSZ);
    gc = NewScratchGC(&s.screen, PSZ);
  }
  void TearDown() override {
    ReleaseGC(gc, 0);
    s.screen.FreePixmap(target);
  }
  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
};

TYPED_TEST_SUITE(Polygons, EveryPixelSize);

struct Case {
  std::vector<WirePoint> points;
  int shape;
};

// Coordinates are chosen against the 100 by 80 pixmap. Fills are half-open, so the rectangle from
// (5, 5) to (90, 70) covers columns 5 to 89 and rows 5 to 69.
const std::vector<Case> Cases = {
    {{{10, 10}, {60, 12}, {40, 50}}, ShapeConvex},                          // triangle inside the box
    {{{5, 5}, {90, 5}, {90, 70}, {5, 70}}, ShapeConvex},                    // rectangle, half-open
    {{{20, 5}, {50, 30}, {80, 5}, {70, 60}, {30, 60}}, ShapeNonconvex},     // an arrow: y-monotone
    {{{5, 5}, {25, 60}, {45, 10}, {65, 60}, {85, 5}, {50, 75}}, ShapeComplex},  // a W: general fill
    {{{50, 2}, {75, 70}, {8, 28}, {92, 28}, {25, 70}}, ShapeComplex},       // a star
    {{{10, 10}, {99, 40}, {10, 70}}, ShapeConvex},                           // a vertex on the box's last column
    {{{10, 10}, {100, 40}, {10, 70}}, ShapeConvex},                          // one pixel right of it
    {{{-30, 40}, {50, -20}, {130, 40}, {50, 100}}, ShapeConvex},             // reaching out of the pixmap
    {{{3, 20}, {97, 20}, {40, 20}}, ShapeConvex},                            // flat
};

TYPED_TEST(Polygons, OneBoxWalkAndGenericFillMatchTheModel) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(PSZ);
  // The empty list stands for no clip at all. The single box cuts off the last five rows, and the
  // pair leaves columns 40 to 44 uncovered, so a span crossing both boxes has to be split.
  const std::vector<std::vector<WireRectangle>> clips = {{}, {{0, 0, 100, 75}}, {{0, 0, 40, 80}, {45, 10, 55, 60}}};
  for (const auto &clip : clips) {
    for (const Case &c : Cases) {
      for (int op : {GXcopy, GXxor, GXandInverted}) {
        for (bool winding : {false, true}) {
          Randomize<PSZ>(this->target, uint32_t(rng()));
          auto model = Snapshot<PSZ>(this->target);
          // Copy gets a full plane mask, while the other ops get one that protects every fourth
          // bit, so a fill that ignores the mask shows up as a difference.
          const uint32_t fg = uint32_t(rng()), pm = op == GXcopy ? ~0u : 0x7777u;
          // ChangeGCValues reads the values in ascending order of their mask bits, so this order
          // must match the flags in the next call.
          uint32_t values[] = {uint32_t(op), pm, fg, winding ? WindingRule : EvenOddRule};
          ChangeGCValues(this->gc, GCFunction | GCPlaneMask | GCForeground | GCFillRule, values);
          if (clip.empty()) {
            uint32_t none = 0;
            // The GC is reused across iterations, so the clip left by an earlier one has to be
            // removed explicitly.
            ChangeGCValues(this->gc, GCClipMask, &none);
          } else {
            SetGCClipRectangles(this->gc, 0, 0, int(clip.size()), clip.data(), 0);
          }
          ValidateGCForDrawable(&this->target->drawable, this->gc);
          if (clip.size() <= 1) {
            EXPECT_TRUE(this->gc->ops->FillPoly == cfbFillPolyOneRectCopy<PSZ> ||
                        this->gc->ops->FillPoly == cfbFillPolyOneRectGeneral<PSZ>);
          }
          std::vector<drawing_model::IntPoint> poly;
          for (WirePoint p : c.points) poly.push_back({p.x, p.y});
          for (auto [x, y] : drawing_model::PolygonPixels(poly, winding, 0, 0, 100, 80)) {
            bool visible = clip.empty();
            for (const WireRectangle &r : clip) visible |= x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            // Merge depends on the old pixel, and each polygon pixel is merged once. Under xor, a
            // fill that touches a pixel twice would restore it and fail the comparison.
            if (visible) model[size_t(y) * 100 + x] = Merge<PSZ>(op, fg, model[size_t(y) * 100 + x], pm);
          }
          // FillPoly takes a mutable array, so it gets a copy and the shared Cases stay intact for
          // later rounds.
          std::vector<WirePoint> points = c.points;
          this->gc->ops->FillPoly(&this->target->drawable, this->gc, c.shape, 0, int(points.size()), points.data());
          ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0)
              << "case " << (&c - Cases.data()) << " clip " << clip.size() << " op " << op << " winding " << winding;
        }
      }
    }
  }
}

TYPED_TEST(Polygons, RelativePointsTakeTheGenericFill) {
  constexpr int PSZ = TestFixture::PSZ;
  uint32_t fg = 9;
  ChangeGCValues(this->gc, GCForeground, &fg);
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  std::memset(this->target->pixels, 0, size_t(this->target->stride) * 80);
  // After the first point these are offsets: the corners are (10, 10), (40, 10), (40, 30) and (10,
  // 30), a 30 by 20 rectangle of 600 pixels.
  std::vector<WirePoint> relative = {{10, 10}, {30, 0}, {0, 20}, {-30, 0}};
  this->gc->ops->FillPoly(&this->target->drawable, this->gc, ShapeConvex, 1, 4, relative.data());
  int lit = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) lit += Get<PSZ>(this->target, x, y) == 9;
  EXPECT_EQ(lit, 600);
}

}  // namespace
}  // namespace cfb_test
