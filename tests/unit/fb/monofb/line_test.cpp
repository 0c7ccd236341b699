// Points and zero-width lines of depth-1 GCs against the reference walk:
// solid and dashed polylines and segments over clips of one and several
// boxes, every function against both foregrounds, far-off end points, and
// plane 0 switched off.
#include <algorithm>
#include <random>

#include "drawing_model/wide_lines.h"
#include "drawing_model/zero_lines.h"
#include "monofb_fixture.h"

using namespace monofb_test;
using drawing_model::Pixel;

namespace {

// Draws points, thin lines and wide lines into bitmaps and compares them with pixels or outlines
// computed by the drawing model. In the random rounds the GC's clip and the member clip describe
// the same boxes, and Expect filters the model's pixels through the latter. The function and each
// colour are first folded into one raster op. Expect works from the bitmap's current bits, so it
// has to run before the drawing call. A GC given its own dash list goes through ForgetDashes
// before tear-down.
constexpr int Width = 100, Height = 70;

class MonofbLines : public MonofbBench {
 protected:
  // The bench frees GCs through their function table, which leaves the
  // dash list to the core.
  static void ForgetDashes(GCRecord *gc) {
    // DefaultDashes is the shared list that NewGC installs, so it is never freed here. Pointing
    // back at it afterwards leaves no pointer to freed memory.
    if (gc->dashes != DefaultDashes) ServerFree(gc->dashes);
    gc->dashes = DefaultDashes;
  }

  // The GC's clip boxes cut to the bitmap; the right and bottom edges are exclusive.
  std::vector<RegionBox> clip;

  void ClipRandomly(GCRecord *gc) {
    std::vector<WireRectangle> rects;
    if (rng() % 3 == 0) {
      rects.push_back({0, 0, Width, Height});
    } else {
      for (int i = 0; i < 4; ++i)
        rects.push_back({int16_t(rng() % 90), int16_t(rng() % 60), uint16_t(1 + rng() % 40), uint16_t(1 + rng() % 30)});
    }
    clip.clear();
    // A box can reach past the bitmap: x 89 with width 40 ends at 129 and is cut to 100. Without
    // the cut, Expect would index outside its rows.
    for (const WireRectangle &r : rects)
      clip.push_back({r.x, r.y, int16_t(std::min(r.x + r.width, Width)), int16_t(std::min(r.y + r.height, Height))});
    ClipTo(gc, rects, RectanglesUnsorted);
  }
  std::vector<WirePoint> Points(int n) {
    std::vector<WirePoint> p;
    for (int i = 0; i < n; ++i) {
      int x = int(rng() % 160) - 30, y = int(rng() % 120) - 25;
      // The extremes of a 16-bit coordinate: a line between them spans 65535 columns, more than 16
      // signed bits hold.
      if (rng() % 6 == 0) x = rng() % 2 ? 32767 : -32768;
      p.push_back({int16_t(x), int16_t(y)});
    }
    return p;
  }
  RefBits Expect(PixmapRecord *dst, const std::vector<Pixel> &pixels, uint8_t fgRop, uint8_t bgRop) {
    RefBits r = ReadBits(dst);
    // The ops passed in already contain the colour, so the source bit is a constant 0. Pixels are
    // applied in order to the running result, so one listed twice is combined twice, as where a
    // line crosses itself under invert.
    for (const Pixel &p : drawing_model::Clipped(pixels, clip)) r.Set(p.x, p.y, RopBit(p.pair ? bgRop : fgRop, 0, r.Get(p.x, p.y)));
    return r;
  }
};

TEST_F(MonofbLines, SolidAndDashedLinesMatchTheWalk) {
  for (int round = 0; round < 300; ++round) {
    PixmapRecord *dst = Random(Width, Height);
    GCRecord *gc = NewGC();
    gc->function = uint8_t(rng() % 16);
    gc->foreground = rng() % 2;
    gc->background = rng() % 2;
    gc->capStyle = rng() % 2 ? CapNotLast : CapButt;
    const int style = int(rng() % 3);
    gc->lineStyle = unsigned(style);
    // Dash lengths run from 1 to 6, never 0. The offset below goes up to 19, beyond the longest
    // on-off pair of 12, so it can wrap around the list.
    std::vector<uint8_t> list = {uint8_t(1 + rng() % 6), uint8_t(1 + rng() % 6)};
    if (style != LineSolid) SetGCDashes(gc, rng() % 20, 2, list.data());
    ClipRandomly(gc);
    Validate(gc, &dst->drawable);
    // The model's dashes take the offset from the GC itself; the last field says whether the gaps
    // are drawn in the background.
    drawing_model::Dashes dash{{list[0], list[1]}, gc->dashOffset, style == LineDoubleDash};
    const drawing_model::Dashes *d = style == LineSolid ? nullptr : &dash;
    const uint8_t fgRop = monofbSimplifyRop(gc->function, gc->foreground);
    const uint8_t bgRop = monofbSimplifyRop(gc->function, gc->background);
    std::vector<WirePoint> points = Points(2 + int(rng() % 6));
    RefBits want;
    if (round % 3 == 0) {
      std::vector<WireSegment> segs;
      // Points are paired into separate segments, and an odd last point is dropped: 5 points make
      // 2 segments.
      for (size_t i = 0; i + 1 < points.size(); i += 2) segs.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
      want = Expect(dst, drawing_model::PolySegment(segs, gc->capStyle == CapNotLast, d), fgRop, bgRop);
      gc->ops->PolySegment(&dst->drawable, gc, int(segs.size()), segs.data());
    } else {
      want = Expect(dst, drawing_model::PolyLine(points, 0, gc->capStyle == CapNotLast, d), fgRop, bgRop);
      gc->ops->PolyLine(&dst->drawable, gc, 0, int(points.size()), points.data());
    }
    ASSERT_TRUE(ReadBits(dst) == want) << "round " << round << " function " << int(gc->function) << " style " << style;
    ForgetDashes(gc);
  }
}

TEST_F(MonofbLines, PointsInBothModesAndNoDrawingWithoutPlaneZero) {
  PixmapRecord *dst = Keep(NewBitmap(Width, Height));
  GCRecord *gc = NewGC();
  gc->function = GXxor;
  ClipTo(gc, {{0, 0, 50, 50}});
  Validate(gc, &dst->drawable);
  // Mode 1 makes each point relative to the one before: (10,10), (11,10), (12,10), (57,10) and
  // (-43,13). The last two miss the 50 by 50 clip, which leaves three pixels.
  std::vector<WirePoint> points = {{10, 10}, {1, 0}, {1, 0}, {45, 0}, {-100, 3}};
  gc->ops->PolyPoint(&dst->drawable, gc, 1, int(points.size()), points.data());
  RefBits bits = ReadBits(dst);
  EXPECT_EQ(std::count(bits.px.begin(), bits.px.end(), 1), 3);
  EXPECT_EQ(bits.Get(12, 10), 1);

  // This GC has no client clip, so only its plane mask can keep the three calls below from
  // changing the bitmap.
  GCRecord *off = NewGC();
  off->planeMask = 0xFE;
  Validate(off, &dst->drawable);
  std::vector<WirePoint> line = {{0, 30}, {90, 35}, {20, 69}};
  WireSegment seg = {0, 0, 99, 69};
  off->ops->PolyLine(&dst->drawable, off, 0, 3, line.data());
  off->ops->PolySegment(&dst->drawable, off, 1, &seg);
  off->ops->PolyPoint(&dst->drawable, off, 0, 3, line.data());
  EXPECT_TRUE(ReadBits(dst) == bits);
}

TEST_F(MonofbLines, DashOffsetOneStartsWithOneOnPixel) {
  PixmapRecord *dst = Keep(NewBitmap(32, 1));
  GCRecord *gc = NewGC();
  gc->lineStyle = LineOnOffDash;
  uint8_t list[] = {2, 2};
  SetGCDashes(gc, 1, 2, list);
  Validate(gc, &dst->drawable);
  std::vector<WirePoint> line = {{0, 0}, {9, 0}};
  gc->ops->PolyLine(&dst->drawable, gc, 0, 2, line.data());
  // Column 0 is bit 0 of the word, so 0x199 has bits 0, 3, 4, 7 and 8 set.
  EXPECT_EQ(*static_cast<uint32_t *>(dst->pixels), 0x199u);  // on 0, off 1-2, on 3-4, off 5-6, on 7-8, 9 off
  // Xor with foreground 0 changes nothing, so a second pass must leave the pattern alone. The
  // fields are set directly, so Change and a new Validate are needed before drawing.
  gc->function = GXxor;
  gc->foreground = 0;
  Change(gc, GCFunction | GCForeground);
  Validate(gc, &dst->drawable);
  gc->ops->PolyLine(&dst->drawable, gc, 0, 2, line.data());
  EXPECT_EQ(*static_cast<uint32_t *>(dst->pixels), 0x199u);
  ForgetDashes(gc);
}

}  // namespace

namespace {

// Wide lines on a bitmap: the generic wide-line code through the 1-bit span
// painters, against the protocol's outline; invert paints one coat.
TEST_F(MonofbLines, WideLinesFollowTheOutline) {
  const std::vector<std::vector<WirePoint>> figures = {{{5, 5}, {80, 20}, {20, 60}, {85, 65}},
                                                       {{10, 40}, {70, 38}, {12, 36}}};
  for (const auto &figure : figures) {
    // Both functions must give the same picture on an empty bitmap; a pixel painted twice under
    // invert would be 0 again and fail.
    for (unsigned f : {GXset, GXinvert}) {
      PixmapRecord *dst = Keep(NewBitmap(Width, Height));
      GCRecord *gc = NewGC();
      gc->function = uint8_t(f);
      gc->lineWidth = 6;
      gc->capStyle = CapRound;
      gc->joinStyle = JoinMiter;
      Validate(gc, &dst->drawable);
      std::vector<WirePoint> points = figure;
      gc->ops->PolyLine(&dst->drawable, gc, 0, int(points.size()), points.data());
      const drawing_model::Outline outline = drawing_model::WideLine(figure, 6, CapRound, JoinMiter);
      RefBits bits = ReadBits(dst);
      // The sample point is nudged slightly right and down, so a pixel exactly on an edge falls
      // clearly to one side; the smaller shift in y lets x decide on all but nearly level edges.
      for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) ASSERT_EQ(bits.Get(x, y), outline.Inside({x + 1e-7, y + 1e-11})) << x << "," << y;
    }
  }
}

}  // namespace
