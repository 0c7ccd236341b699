// Wide lines at 8, 16 and 32 bits per pixel: the generic wide-line code
// through this build's span painters, against the protocol's outline, by
// copy and by xor (one coat), under a clip of several boxes.
#include <gtest/gtest.h>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "drawing_model/wide_lines.h"
#include "gc.h"

namespace cfb_test {
namespace {

// Draws three polylines on a cleared 90 by 70 pixmap and compares each pixel with a geometric
// outline computed from the same points. The fixture is empty: the test makes its own screen,
// pixmap and GC, and sets the clip once for all figures.
template <class T>
class WideLines : public ::testing::Test {};
TYPED_TEST_SUITE(WideLines, EveryPixelSize);

TYPED_TEST(WideLines, TheOutlineInEveryBuild) {
  constexpr int PSZ = TypeParam::value;
  Screen<PSZ> s;
  PixmapRecord *target = s.screen.CreatePixmap(&s.screen, 90, 70, PSZ);
  GCRecord *gc = NewScratchGC(&s.screen, PSZ);
  const std::vector<WireRectangle> clip = {{0, 0, 90, 30}, {0, 30, 40, 40}, {45, 30, 45, 40}};
  SetGCClipRectangles(gc, 0, 0, int(clip.size()), clip.data(), 0);
  struct Figure {
    std::vector<WirePoint> points;
    int lw;
    unsigned cap, join;
  };
  // The second figure doubles back at about 4 degrees, below the protocol's 11-degree miter limit,
  // so its join is drawn as a bevel. The third ends where it starts, so its ends are joined
  // instead of capped.
  const std::vector<Figure> figures = {
      {{{5, 5}, {80, 20}, {20, 60}, {85, 65}}, 6, CapRound, JoinRound},
      {{{10, 40}, {70, 38}, {12, 36}}, 5, CapProjecting, JoinMiter},
      {{{30, 10}, {60, 10}, {60, 50}, {30, 50}, {30, 10}}, 7, CapButt, JoinBevel},
  };
  for (const Figure &f : figures) {
    // On a zero background xor leaves 0x5A after one coat and 0 after two, which exposes overlaps
    // between segments and joins that copy would hide.
    for (unsigned function : {GXcopy, GXxor}) {
      std::memset(target->pixels, 0, size_t(target->stride) * 70);
      uint32_t values[] = {function, 0x5A, uint32_t(f.lw), f.cap, f.join};
      ChangeGCValues(gc, GCFunction | GCForeground | GCLineWidth | GCCapStyle | GCJoinStyle, values);
      ValidateGCForDrawable(&target->drawable, gc);
      std::vector<WirePoint> points = f.points;
      gc->ops->PolyLine(&target->drawable, gc, 0, int(points.size()), points.data());
      const drawing_model::Outline outline = drawing_model::WideLine(f.points, f.lw, f.cap, f.join);
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
          bool visible = false;
          for (const WireRectangle &r : clip) visible |= x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          // The tiny offsets settle pixels exactly on an edge: they count as inside when the
          // interior lies to their right, or below them on a horizontal edge.
          const bool inside = visible && outline.Inside({x + 1e-7, y + 1e-11});
          // Pixels close to a bevel's edge are left out of the comparison, so either result is
          // accepted there.
          if (outline.NearBevelEdge(x, y)) continue;
          ASSERT_EQ(Get<PSZ>(target, x, y), inside ? 0x5Au : 0u) << x << "," << y << " function " << function;
        }
    }
  }
  ReleaseGC(gc, 0);
  s.screen.FreePixmap(target);
}

}  // namespace
}  // namespace cfb_test
