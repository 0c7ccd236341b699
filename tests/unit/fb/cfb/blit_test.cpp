// CopyArea at 8, 16 and 32 bits per pixel against a per-pixel model: every
// raster op under full and partial plane masks at every pixel alignment,
// copies within one pixmap in every overlap direction under a clip of many
// boxes, the exposure region of a source that sticks out, rectangles at the
// ends of the 16-bit grid, and source rows read no further than they reach.
#include <gtest/gtest.h>

#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "privates.h"
#include "region.h"

namespace cfb_test {
namespace {

template <class T>
class Blit : public DrawingTest<T> {
 protected:
  static constexpr int PSZ = T::value;
  PixmapRecord *Make(int w, int h, uint32_t seed) { return DrawingTest<T>::Make(w, h, PSZ, seed); }
  void SetRop(int op, uint32_t planeMask) {
    uint32_t values[] = {uint32_t(op), planeMask};
    ASSERT_EQ(ChangeGCValues(this->gc, GCFunction | GCPlaneMask, values).error, 0);
  }
  BoxRegion *Copy(PixmapRecord *from, PixmapRecord *to, int sx, int sy, int w, int h, int dx, int dy) {
    GCRecord *gc = this->gc;
    ValidateGCForDrawable(&to->drawable, gc);
    return gc->ops->CopyArea(&from->drawable, &to->drawable, gc, sx, sy, w, h, dx, dy);
  }
  // What the copy must leave: every destination pixel inside the
  // destination (and the clip) whose source pixel lies in the source.
  template <class Inside>
  std::vector<uint32_t> Model(PixmapRecord *from, const std::vector<uint32_t> &source, PixmapRecord *to,
                              const std::vector<uint32_t> &before, int op, uint32_t pm, int sx, int sy, int w, int h,
                              int dx, int dy, Inside inside) {
    std::vector<uint32_t> model = before;
    const int sw = from->drawable.width, sh = from->drawable.height;
    const int tw = to->drawable.width, th = to->drawable.height;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const long fx = long(sx) + x, fy = long(sy) + y, tx = long(dx) + x, ty = long(dy) + y;
        if (fx < 0 || fy < 0 || fx >= sw || fy >= sh || tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
        if (!inside(int(tx), int(ty))) continue;
        uint32_t &d = model[size_t(ty) * tw + tx];
        d = Merge<PSZ>(op, source[size_t(fy) * sw + fx], before[size_t(ty) * tw + tx], pm);
      }
    return model;
  }
};

TYPED_TEST_SUITE(Blit, Builds);

const auto Everywhere = [](int, int) { return true; };

TYPED_TEST(Blit, EveryRopAndPlaneMaskAtEveryAlignment) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *from = this->Make(45, 7, 1), *to = this->Make(47, 9, 2);
  const auto source = Snapshot<PSZ>(from);
  int round = 0;
  for (uint32_t pm : {0xFFFFFFFFu, 0x5A5A5A5Au}) {
    for (int op = 0; op < 16; ++op) {
      this->SetRop(op, pm);
      for (int sx = 0; sx < 4; ++sx)
        for (int dx = 0; dx < 4; ++dx)
          for (int w : {1, 2, 3, 5, 9, 33}) {
            SCOPED_TRACE(testing::Message() << "op " << op << " pm " << pm << " sx " << sx << " dx " << dx << " w " << w);
            Randomize<PSZ>(to, ++round);
            const auto before = Snapshot<PSZ>(to);
            auto model = this->Model(from, source, to, before, op, pm, sx, 1, w, 5, dx, 2, Everywhere);
            EXPECT_EQ(this->Copy(from, to, sx, 1, w, 5, dx, 2), nullptr) << "nothing was cut";
            ASSERT_EQ(CountDifferences<PSZ>(to, model), 0);
          }
    }
  }
}

// Moving pixels within one pixmap, through a clip of several boxes in
// several bands: the copy must equal one through a temporary buffer.
TYPED_TEST(Blit, OverlappingCopiesInEveryDirectionUnderAClip) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *p = this->Make(41, 23, 3);
  const std::vector<WireRectangle> clip = {{0, 0, 41, 5}, {2, 5, 10, 7}, {20, 5, 15, 7}, {0, 12, 18, 11}, {25, 12, 16, 11}};
  ASSERT_EQ(SetGCClipRectangles(this->gc, 0, 0, int(clip.size()), clip.data(), OrderingUnsorted), 0);
  auto inside = [&](int x, int y) {
    for (const WireRectangle &r : clip)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  };
  int round = 0;
  for (auto [op, pm] : {std::pair{3, 0xFFFFFFFFu}, std::pair{6, 0xFFFFFFFFu}, std::pair{7, 0xFFFFFFFFu},
                        std::pair{3, 0x0F0F0F0Fu}, std::pair{11, 0xFFFFFFFFu}}) {
    this->SetRop(op, pm);
    for (int dx : {-9, -1, 0, 1, 5})
      for (int dy : {-7, -1, 0, 1, 6}) {
        SCOPED_TRACE(testing::Message() << "op " << op << " move " << dx << "," << dy);
        Randomize<PSZ>(p, ++round);
        const auto before = Snapshot<PSZ>(p);
        auto model = this->Model(p, before, p, before, op, pm, 3, 2, 33, 18, 3 + dx, 2 + dy, inside);
        this->Copy(p, p, 3, 2, 33, 18, 3 + dx, 2 + dy);
        ASSERT_EQ(CountDifferences<PSZ>(p, model), 0);
      }
  }
}

TYPED_TEST(Blit, TheUnreadablePartOfAPixmapSourceIsExposed) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *from = this->Make(20, 10, 4), *to = this->Make(30, 30, 5);
  BoxRegion *exposed = this->Copy(from, to, 15, 5, 10, 10, 2, 3);
  ASSERT_NE(exposed, nullptr);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      RegionBox found;
      const bool inCopy = x >= 2 && x < 12 && y >= 3 && y < 13;
      const bool readable = x < 7 && y < 8;
      EXPECT_EQ(miRegionHasPoint(exposed, x, y, &found), inCopy && !readable) << x << "," << y;
    }
  miRegionFree(exposed);
  // A copy of nothing still works out its exposures: an empty report when
  // its (empty) rectangle lies beyond the source, none inside it.
  exposed = this->Copy(from, to, 25, 0, 0, 4, 0, 0);
  ASSERT_NE(exposed, nullptr);
  EXPECT_FALSE(miRegionHasArea(exposed));
  miRegionFree(exposed);
  EXPECT_EQ(this->Copy(from, to, 18, 0, 0, 4, 0, 0), nullptr);
  (void)PSZ;
}

// Rectangles reaching the ends of the 16-bit grid are worked out in 32
// bits: nothing wraps to the far side and nothing beyond a row is read.
TYPED_TEST(Blit, CopiesNearTheEndsOfTheCoordinateRange) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *wide = this->Make(40000, 2, 6), *small = this->Make(300, 2, 7);
  const auto source = Snapshot<PSZ>(wide);
  this->SetRop(3, ~0u);
  struct Case {
    int sx, w, dx;
  };
  for (Case c : {Case{32700, 200, 0}, Case{32767, 100, 5}, Case{-32768, 65535, 10}, Case{0, 65535, -32768},
                 Case{10, 65535, 32767}}) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.w << " " << c.dx);
    Randomize<PSZ>(small, c.sx + c.dx);
    const auto before = Snapshot<PSZ>(small);
    // Columns at 32767 and beyond cannot be reached by 16-bit boxes.
    auto model = this->Model(wide, source, small, before, 3, ~0u, c.sx, 0, c.w, 2, c.dx, 0,
                             [&](int x, int) { return long(x) - c.dx + c.sx < 32767; });
    BoxRegion *exposed = this->Copy(wide, small, c.sx, 0, c.w, 2, c.dx, 0);
    if (exposed) miRegionFree(exposed);
    ASSERT_EQ(CountDifferences<PSZ>(small, model), 0);
  }
  // Into the far columns: only those below 32767 take pixels.
  const auto pixels = Snapshot<PSZ>(small);
  const auto before = Snapshot<PSZ>(wide);
  auto model = this->Model(small, pixels, wide, before, 3, ~0u, 0, 0, 200, 2, 32700, 0,
                           [](int x, int) { return x < 32767; });
  BoxRegion *exposed = this->Copy(small, wide, 0, 0, 200, 2, 32700, 0);
  if (exposed) miRegionFree(exposed);
  ASSERT_EQ(CountDifferences<PSZ>(wide, model), 0);
}

// A one-row source allocated to the byte: every alignment of source and
// destination reads nothing past the row (the sanitizer build watches).
TYPED_TEST(Blit, SourceRowsAreReadNoFurtherThanTheyReach) {
  constexpr int PSZ = TestFixture::PSZ;
  for (int width = 1; width <= 9; ++width) {
    PixmapRecord *from = this->Make(width, 1, width);
    const auto source = Snapshot<PSZ>(from);
    PixmapRecord *to = this->Make(12, 1, width + 50);
    for (int sx = 0; sx < width; ++sx)
      for (int w = 1; sx + w <= width; ++w)
        for (int dx = 0; dx < 3; ++dx) {
          for (int op : {3, 6, 12}) {
            this->SetRop(op, ~0u);
            const auto before = Snapshot<PSZ>(to);
            auto model = this->Model(from, source, to, before, op, ~0u, sx, 0, w, 1, dx, 0, Everywhere);
            this->Copy(from, to, sx, 0, w, 1, dx, 0);
            ASSERT_EQ(CountDifferences<PSZ>(to, model), 0) << width << " " << sx << " " << w << " " << dx;
          }
        }
  }
}

}  // namespace
}  // namespace cfb_test
