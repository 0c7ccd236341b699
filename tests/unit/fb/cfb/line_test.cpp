// Points and zero-width lines at 8, 16 and 32 bits per pixel against the
// reference walk: solid and dashed polylines and segments in both coordinate
// modes, any raster op and plane mask, a clip of one box (the one-rectangle
// operations) or several, lines reaching far outside the pixmap, the
// cap-style end point rules, and a window far off the screen.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "drawing_model/zero_lines.h"
#include "gc.h"
#include "window.h"

namespace cfb_test {
namespace {

using drawing_model::Pixel;

// The tests draw zero-width lines, segments and points through the GC's ops and require the pixmap
// to equal a model built from the pixel lists of drawing_model. A typical round fills the pixmap
// with random pixels, takes a Snapshot, sets the GC and its clip, validates, merges the expected
// pixels into the snapshot with Expect, draws, and counts differences. The clip must be set before
// Expect, which reads it, and before validation, which picks the ops. The random rounds use fixed
// seeds, so a failing round can be repeated.
constexpr int Width = 120, Height = 90;

template <class T>
class Lines : public PixmapWithGC<T, Width, Height> {
 protected:
  static constexpr int PSZ = T::value;
  void SetDashes(const std::vector<uint8_t> &list, int offset) {
    SetGCDashes(this->gc, offset, unsigned(list.size()), list.data());
  }
  // The model: each visible pixel merged with the foreground or background.
  void Expect(std::vector<uint32_t> &model, const std::vector<Pixel> &pixels, int op, uint32_t fg, uint32_t bg,
              uint32_t pm) {
    for (const Pixel &p : drawing_model::Clipped(pixels, this->clip)) {
      uint32_t &d = model[size_t(p.y) * Width + p.x];
      // The pair flag marks a pixel of an odd dash, which takes the background; without double
      // dashing, callers pass only foreground pixels or a background of 0.
      d = Merge<PSZ>(op, p.pair ? bg : fg, d, pm);
    }
  }
};

TYPED_TEST_SUITE(Lines, EveryPixelSize);

std::vector<WirePoint> RandomPoints(std::mt19937 &rng, int n, bool far) {
  std::vector<WirePoint> p;
  for (int i = 0; i < n; ++i) {
    // x runs from -40 to 159 and y from -35 to 124, so on the 120 by 90 pixmap many lines cross an
    // edge and some miss it altogether.
    int x = int(rng() % 200) - 40, y = int(rng() % 160) - 35;
    // When far is set, about a quarter of the coordinates go to the 16-bit limits, where
    // differences between end points no longer fit 16 bits. y varies within 9 of the limit to give
    // different slopes.
    if (far && rng() % 4 == 0) x = rng() % 2 ? 32767 : -32768;
    if (far && rng() % 4 == 0) y = rng() % 2 ? 32767 - int(rng() % 9) : -32768 + int(rng() % 9);
    p.push_back({int16_t(x), int16_t(y)});
  }
  return p;
}

std::vector<WireRectangle> RandomClip(std::mt19937 &rng) {
  switch (rng() % 3) {
    // An empty list stands for no client clip, which leaves the whole pixmap as one box.
    case 0: return {};
    case 1: return {{int16_t(rng() % 30), int16_t(rng() % 30), uint16_t(20 + rng() % 80), uint16_t(20 + rng() % 60)}};
    default: {
      std::vector<WireRectangle> r;
      // The five boxes may overlap each other and run past the pixmap's edges.
      for (int i = 0; i < 5; ++i)
        r.push_back({int16_t(rng() % 110), int16_t(rng() % 80), uint16_t(1 + rng() % 40), uint16_t(1 + rng() % 30)});
      return r;
    }
  }
}

// Relative points: the same figure given point to point.
std::vector<WirePoint> Relative(const std::vector<WirePoint> &p) {
  std::vector<WirePoint> r = p;
  // The differences are cut to 16 bits. From -32768 to 32767 the step is 65535, stored as -1, and
  // the figure stays the same only if the running sum wraps in the same way: -32768 - 1 becomes
  // 32767.
  for (size_t i = p.size() - 1; i > 0; --i) r[i] = {int16_t(p[i].x - p[i - 1].x), int16_t(p[i].y - p[i - 1].y)};
  return r;
}

TYPED_TEST(Lines, PolylinesAndSegmentsMatchTheWalkUnderAnyClipAndRop) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(19 + PSZ);
  for (int round = 0; round < 60; ++round) {
    // Copy and xor each get a third of the rounds, and the remaining third picks among all 16
    // raster ops.
    const int op = round % 3 == 0 ? GXcopy : round % 3 == 1 ? GXxor : int(rng() % 16);
    const uint32_t pm = round % 4 == 3 ? uint32_t(rng()) : ~0u, fg = uint32_t(rng());
    const bool capNotLast = rng() % 2, segments = rng() % 3 == 0, relative = rng() % 2;
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op);
    Randomize<PSZ>(this->target, round);
    auto model = Snapshot<PSZ>(this->target);
    // The values are listed in ascending order of their mask bits, as ChangeGCValues expects them,
    // not in the order the mask is written.
    this->Set(GCFunction | GCPlaneMask | GCForeground | GCCapStyle,
              {uint32_t(op), pm, fg, capNotLast ? CapNotLast : CapButt});
    this->ClipTo(RandomClip(rng));
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    std::vector<WirePoint> points = RandomPoints(rng, 2 + int(rng() % 9), round % 5 == 4);
    // Repeating the first point closes the figure, which brings in the rule for a last point that
    // coincides with the first.
    if (rng() % 4 == 0) points.push_back(points.front());  // closed
    if (segments) {
      std::vector<WireSegment> segs;
      // Points are taken in pairs and an odd one left over is dropped: 5 points give 2 segments.
      for (size_t i = 0; i + 1 < points.size(); i += 2)
        segs.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
      this->Expect(model, drawing_model::PolySegment(segs, capNotLast, nullptr), op, fg, 0, pm);
      this->gc->ops->PolySegment(&this->target->drawable, this->gc, int(segs.size()), segs.data());
    } else {
      // The model always walks the absolute points; only the drawing call is given the relative
      // form.
      this->Expect(model, drawing_model::PolyLine(points, 0, capNotLast, nullptr), op, fg, 0, pm);
      std::vector<WirePoint> given = relative ? Relative(points) : points;
      this->gc->ops->PolyLine(&this->target->drawable, this->gc, relative, int(given.size()), given.data());
    }
    ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  }
}

TYPED_TEST(Lines, DashedLinesRunTheirPatternAcrossVerticesAndClipBoxes) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(41 + PSZ);
  for (int round = 0; round < 60; ++round) {
    const int op = round % 2 ? GXcopy : int(rng() % 16);
    const uint32_t pm = round % 3 == 2 ? uint32_t(rng()) : ~0u, fg = uint32_t(rng()), bg = uint32_t(rng());
    const bool doubleDash = rng() % 2, capNotLast = rng() % 2, segments = rng() % 3 == 0;
    std::vector<uint8_t> list;
    // The list has 2, 4 or 6 entries of 1 to 7 pixels, so dashes and gaps come in pairs and no
    // entry is zero.
    for (int i = 0, n = 2 * (1 + int(rng() % 3)); i < n; ++i) list.push_back(uint8_t(1 + rng() % 7));
    // The offset may exceed the length of the pattern and then has to wrap: with dashes 3 and 2,
    // an offset of 12 starts 2 pixels into the first dash.
    const int offset = int(rng() % 40);
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op);
    Randomize<PSZ>(this->target, round + 100);
    auto model = Snapshot<PSZ>(this->target);
    // The line style comes before the cap style because its mask bit is lower.
    this->Set(GCFunction | GCPlaneMask | GCForeground | GCBackground | GCLineStyle | GCCapStyle,
              {uint32_t(op), pm, fg, bg, doubleDash ? LineDoubleDash : LineOnOffDash,
               capNotLast ? CapNotLast : CapButt});
    this->SetDashes(list, offset);
    this->ClipTo(RandomClip(rng));
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    // The model gets the same list, offset and style as the GC, so both start at the same place in
    // the pattern.
    drawing_model::Dashes dash{{list.begin(), list.end()}, offset, doubleDash};
    std::vector<WirePoint> points = RandomPoints(rng, 2 + int(rng() % 7), round % 6 == 5);
    if (segments) {
      std::vector<WireSegment> segs;
      for (size_t i = 0; i + 1 < points.size(); i += 2)
        segs.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
      this->Expect(model, drawing_model::PolySegment(segs, capNotLast, &dash), op, fg, bg, pm);
      this->gc->ops->PolySegment(&this->target->drawable, this->gc, int(segs.size()), segs.data());
    } else {
      this->Expect(model, drawing_model::PolyLine(points, 0, capNotLast, &dash), op, fg, bg, pm);
      this->gc->ops->PolyLine(&this->target->drawable, this->gc, 0, int(points.size()), points.data());
    }
    ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  }
}

TYPED_TEST(Lines, PointsInBothModesOnlyInsideTheClip) {
  constexpr int PSZ = TestFixture::PSZ;
  this->Set(GCFunction | GCForeground, {GXxor, 0x5Au});
  this->ClipTo({{0, 0, 50, 50}, {60, 0, 60, 90}});
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  // Summed up, these are (10,10), (11,10), (12,10) and (57,10), which falls in the gap between the
  // boxes at x = 50 to 59, and then two points outside the pixmap.
  std::vector<WirePoint> points = {{10, 10}, {1, 0}, {1, 0}, {45, 0}, {-200, 5}, {32767, 32767}};
  auto model = Snapshot<PSZ>(this->target);
  this->Expect(model, {{10, 10, 0}, {11, 10, 0}, {12, 10, 0}}, GXxor, 0x5A, 0, ~0u);
  this->gc->ops->PolyPoint(&this->target->drawable, this->gc, 1, int(points.size()), points.data());
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  EXPECT_EQ(points[2].x, 12);  // made absolute in place
}

// The end point rules that the protocol leaves to the server, the same with
// one clip box as with several.
TYPED_TEST(Lines, EndPointsAndCoincidentPoints) {
  constexpr int PSZ = TestFixture::PSZ;
  struct Case {
    std::vector<WirePoint> points;
    unsigned cap;
    // A pixel xored twice returns to its old value and drops out of the count, so the number also
    // proves that no pixel is drawn twice.
    int lit;  // pixels set by xor, each once
  };
  // Two equal points light one pixel, or none with CapNotLast, and a lone point lights none. The
  // closed triangle gives 5 + 5 + 5 = 15, because each line leaves its last pixel to the next and
  // the shared corner is drawn once.
  const std::vector<Case> cases = {
      {{{10, 5}, {10, 5}}, CapButt, 1},   {{{10, 5}, {10, 5}}, CapNotLast, 0},
      {{{10, 5}}, CapButt, 0},            {{{0, 0}, {5, 0}, {5, 5}, {0, 0}}, CapButt, 15},
      {{{0, 0}, {5, 0}}, CapNotLast, 5},  {{{0, 0}, {5, 0}}, CapButt, 6},
  };
  for (bool oneBox : {true, false}) {
    for (const Case &c : cases) {
      Randomize<PSZ>(this->target, 3);
      auto before = Snapshot<PSZ>(this->target);
      this->Set(GCFunction | GCForeground | GCCapStyle, {GXxor, 0xFF, c.cap});
      // The two boxes meet at x = 3 and together cover the whole pixmap, so the expected counts
      // stay the same while the lines starting at x = 0 cross from one box to the other.
      if (oneBox) this->ClipTo({});
      else this->ClipTo({{0, 0, 3, 90}, {3, 0, 117, 90}});
      ValidateGCForDrawable(&this->target->drawable, this->gc);
      std::vector<WirePoint> p = c.points;
      this->gc->ops->PolyLine(&this->target->drawable, this->gc, 0, int(p.size()), p.data());
      EXPECT_EQ(CountDifferences<PSZ>(this->target, before), c.lit) << "points " << c.points.size() << " cap " << c.cap;
    }
  }
  // A horizontal segment drawn leftward with NotLast leaves out its end.
  this->Set(GCFunction | GCForeground | GCCapStyle, {GXcopy, 1, CapNotLast});
  this->ClipTo({});
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  Randomize<PSZ>(this->target, 4);
  auto model = Snapshot<PSZ>(this->target);
  // The segment runs from x = 10 to x = 5, so the pixel left out is the one at 5, the leftmost.
  for (int x = 6; x <= 10; ++x) model[size_t(2) * Width + x] = 1;
  WireSegment seg = {10, 2, 5, 2};
  this->gc->ops->PolySegment(&this->target->drawable, this->gc, 1, &seg);
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
}

// Lines drawn from either end light the same pixels, clipped or not.
TYPED_TEST(Lines, EitherDirectionLightsTheSamePixels) {
  constexpr int PSZ = TestFixture::PSZ;
  std::mt19937 rng(5);
  this->Set(GCFunction | GCForeground, {GXcopy, 1});
  for (int i = 0; i < 200; ++i) {
    // Odd rounds use two separate boxes, so a clipped line has to resume with the same error term
    // it would have had unclipped.
    this->ClipTo(i % 2 ? std::vector<WireRectangle>{{13, 7, 50, 40}, {70, 50, 30, 30}} : std::vector<WireRectangle>{});
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    std::vector<WirePoint> p = RandomPoints(rng, 2, i % 3 == 0);
    WireSegment forward = {p[0].x, p[0].y, p[1].x, p[1].y}, backward = {p[1].x, p[1].y, p[0].x, p[0].y};
    // The pixmap is cleared before each direction, so the second drawing cannot hide pixels it
    // misses behind those of the first.
    std::memset(this->target->pixels, 0, size_t(this->target->stride) * Height);
    this->gc->ops->PolySegment(&this->target->drawable, this->gc, 1, &forward);
    auto one = Snapshot<PSZ>(this->target);
    std::memset(this->target->pixels, 0, size_t(this->target->stride) * Height);
    this->gc->ops->PolySegment(&this->target->drawable, this->gc, 1, &backward);
    ASSERT_EQ(CountDifferences<PSZ>(this->target, one), 0) << i;
  }
}

// A window at x = -32600 (beyond the origin rule of the one-rectangle
// operations) on a 100-pixel screen: lines and points land only in the
// visible part, and exactly where the walk puts them.
TYPED_TEST(Lines, WindowFarOffScreenWritesOnlyItsVisiblePart) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *screenPixmap = this->s.screen.CreatePixmap(&this->s.screen, 100, 30, PSZ);
  // The frame buffer finds its screen pixmap through a different slot at 8 bits per pixel than at
  // the other sizes.
  if constexpr (PSZ == 8) this->s.screen.layerPrivate = screenPixmap;
  else this->s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  WindowRecord window;
  std::memset(static_cast<void *>(&window), 0, sizeof window);
  // With the origin at -32600, window column 32600 is screen column 0, and the window's right edge
  // at 32700 is the screen's right edge at 100.
  window.drawable = {DrawableWindow, 1, uint8_t(PSZ), uint8_t(PSZ), 0, -32600, 0, 32700, 30, &this->s.screen,
                     NextSerialNumber()};
  // The clip list is in screen coordinates, unlike the client clip set below, which is relative to
  // the window.
  RegionBox box = {0, 0, 100, 30};
  miRegionInitInPlace(&window.clipList, &box, 1);
  this->Set(GCForeground | GCCapStyle | GCClipMask, {0x77, CapButt, 0});
  for (int pass = 0; pass < 2; ++pass) {
    // In screen columns the first box is -40 to -1, wholly off the screen, and the second is 20 to
    // 99.
    if (pass == 1) this->ClipTo({{32560, 0, 40, 30}, {32620, 10, 80, 20}});
    ValidateGCForDrawable(&window.drawable, this->gc);
    std::memset(screenPixmap->pixels, 0, size_t(screenPixmap->stride) * 30);
    std::vector<WirePoint> line = {{-5000, 3}, {32650, 20}, {32700, -4}, {0, 29}, {32599, 7}};
    // Both segments start left of the screen and end right of it. The second starts at screen x =
    // -65368, which does not fit 16 bits once the origin is added.
    std::vector<WireSegment> segs = {{32599, 0, 32700, 29}, {-32768, 15, 32767, 16}};
    std::vector<WirePoint> points = {{32600, 1}, {32699, 29}, {-32768, 2}, {100, 100}};
    this->gc->ops->PolyLine(&window.drawable, this->gc, 0, int(line.size()), line.data());
    this->gc->ops->PolySegment(&window.drawable, this->gc, int(segs.size()), segs.data());
    this->gc->ops->PolyPoint(&window.drawable, this->gc, 0, int(points.size()), points.data());
    std::vector<Pixel> want = drawing_model::PolyLine(line, 0, false, nullptr, -32600, 0);
    for (const Pixel &p : drawing_model::PolySegment(segs, false, nullptr, -32600, 0)) want.push_back(p);
    // Only two of the four points are visible: 32600 - 32600 = 0 and 32699 - 32600 = 99.
    want.push_back({0, 1, 0});
    want.push_back({99, 29, 0});
    std::vector<RegionBox> visible = {box};
    // The box off the screen has become empty and adds no pixels; it is kept so that the list
    // matches the client clip.
    if (pass == 1) visible = {{0, 0, 0, 30}, {20, 10, 100, 30}};
    std::vector<uint32_t> model(size_t(100) * 30, 0);
    // The op is a plain copy of one colour, so neither the order of the pixels nor repeats among
    // the three figures matter.
    for (const Pixel &p : drawing_model::Clipped(want, visible)) model[size_t(p.y) * 100 + p.x] = 0x77;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(Get<PSZ>(screenPixmap, x, y), model[size_t(y) * 100 + x]) << x << "," << y;
  }
  miRegionRelease(&window.clipList);
  this->s.screen.FreePixmap(screenPixmap);
}

}  // namespace
}  // namespace cfb_test
