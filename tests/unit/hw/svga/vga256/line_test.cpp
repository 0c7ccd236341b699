// Banked zero-width lines against the reference walk at several bank sizes
// and strides: solid and dashed polylines and segments under every raster op
// and plane masks, lines that cross window ends in every direction, a window
// far off the screen, and pixmaps in ordinary memory, which the 8-bit frame
// buffer draws with the same pixels.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "banked_screen.h"
#include "screen_and_pixmap.h"
#include "drawing_model/wide_lines.h"
#include "drawing_model/zero_lines.h"
#include "mi_drawing.h"
#include "vga256.h"

using namespace vga256_test;
using drawing_model::Pixel;

namespace {

constexpr int Rows = 100;

struct Scene {
  std::vector<RegionBox> clip;
  std::vector<WirePoint> points;
  std::vector<uint8_t> dashes;
  unsigned function, lineStyle, capStyle;
  uint8_t fg, bg, pm;
  int dashOffset;
  bool segments;
};

Scene RandomScene(std::mt19937 &rng, int stride) {
  Scene s;
  if (rng() % 3 == 0) {
    s.clip = {{0, 0, int16_t(stride), Rows}};
  } else {
    for (int i = 0; i < 4; ++i) {
      int x = int(rng() % stride), y = int(rng() % Rows);
      s.clip.push_back({int16_t(x), int16_t(y), int16_t(std::min(stride, x + 1 + int(rng() % 500))),
                        int16_t(std::min(Rows, y + 1 + int(rng() % 60)))});
    }
  }
  for (int i = 0, n = 2 + int(rng() % 6); i < n; ++i) {
    int x = int(rng() % (stride + 200)) - 100, y = int(rng() % (Rows + 60)) - 30;
    if (rng() % 7 == 0) x = rng() % 2 ? 32767 : -32768;
    s.points.push_back({int16_t(x), int16_t(y)});
  }
  s.function = rng() % 2 ? GXcopy : unsigned(rng() % 16);
  s.lineStyle = unsigned(rng() % 3);
  s.capStyle = rng() % 2 ? CapNotLast : CapButt;
  s.fg = uint8_t(rng());
  s.bg = uint8_t(rng());
  s.pm = rng() % 3 ? 0xFF : uint8_t(rng());
  s.dashes = {uint8_t(1 + rng() % 9), uint8_t(1 + rng() % 9), uint8_t(1 + rng() % 9), uint8_t(1 + rng() % 9)};
  s.dashOffset = int(rng() % 30);
  s.segments = rng() % 3 == 0;
  return s;
}

std::vector<WireSegment> SegmentsOf(const std::vector<WirePoint> &p) {
  std::vector<WireSegment> segs;
  for (size_t i = 0; i + 1 < p.size(); i += 2) segs.push_back({p[i].x, p[i].y, p[i + 1].x, p[i + 1].y});
  return segs;
}

// Draws the scene through the GC ops the banked validator installs for
// zero-width lines.
void Draw(const Scene &sc, TestGC &t, DrawableHeader *drawable) {
  t.gc.lineStyle = sc.lineStyle;
  t.gc.capStyle = sc.capStyle;
  t.gc.background = sc.bg;
  t.gc.dashes = const_cast<uint8_t *>(sc.dashes.data());
  t.gc.dashCount = uint16_t(sc.dashes.size());
  t.gc.dashOffset = uint16_t(sc.dashOffset);
  t.SetRop(sc.function, sc.fg, sc.pm);
  const bool dashed = sc.lineStyle != LineSolid;
  std::vector<WirePoint> points = sc.points;
  std::vector<WireSegment> segs = SegmentsOf(sc.points);
  if (sc.segments)
    (dashed ? vga256PolySegmentDashed : vga256PolySegmentSolid)(drawable, &t.gc, int(segs.size()), segs.data());
  else
    (dashed ? vga256PolyLineDashed : vga256PolyLineSolid)(drawable, &t.gc, 0, int(points.size()), points.data());
}

void Model(const Scene &sc, std::vector<uint8_t> &model, int stride, int originX, int originY) {
  drawing_model::Dashes dash{{sc.dashes.begin(), sc.dashes.end()}, sc.dashOffset, sc.lineStyle == LineDoubleDash};
  const drawing_model::Dashes *d = sc.lineStyle == LineSolid ? nullptr : &dash;
  const bool capNotLast = sc.capStyle == CapNotLast;
  std::vector<Pixel> pixels = sc.segments ? drawing_model::PolySegment(SegmentsOf(sc.points), capNotLast, d, originX, originY)
                                          : drawing_model::PolyLine(sc.points, 0, capNotLast, d, originX, originY);
  for (const Pixel &p : drawing_model::Clipped(pixels, sc.clip)) {
    uint8_t &b = model[size_t(p.y) * stride + p.x];
    b = RopByte(sc.function, p.pair ? sc.bg : sc.fg, b, sc.pm);
  }
}

// A GXcopy double-dashed scene with butt caps and dash offset 1.
Scene DoubleDashScene(std::vector<RegionBox> clip, uint8_t fg, uint8_t bg, std::vector<uint8_t> dashes,
                      bool segments) {
  Scene sc;
  sc.clip = std::move(clip);
  sc.function = GXcopy;
  sc.lineStyle = LineDoubleDash;
  sc.capStyle = CapButt;
  sc.fg = fg;
  sc.bg = bg;
  sc.pm = 0xFF;
  sc.dashes = std::move(dashes);
  sc.dashOffset = 1;
  sc.segments = segments;
  return sc;
}

TEST(Vga256Lines, BankedLinesMatchTheWalkAtEveryBankSize) {
  std::mt19937 rng(23);
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000, 1284})
      for (int round = 0; round < 12; ++round) {
        BankedScreen s(bank, stride, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
        s.Load(model);
        Scene sc = RandomScene(rng, stride);
        TestGC t(&s.screen, sc.clip);
        DrawableHeader window = s.root->drawable;
        window.x = 5;
        window.y = -3;
        Draw(sc, t, &window);
        Model(sc, model, stride, 5, -3);
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " stride " << stride << " round " << round;
        ASSERT_TRUE(s.GuardsIntact());
      }
}

// Lines across window ends: vertical through a boundary inside a row,
// diagonals up-left (the previous bank) and down-right, a horizontal run
// ending two bytes into the next window.
TEST(Vga256Lines, RunsCrossWindowEndsBothWays) {
  for (size_t bank : BankSizes) {
    const int stride = 1000;
    BankedScreen s(bank, stride, Rows);
    std::vector<uint8_t> model(size_t(stride) * Rows, 0);
    Scene sc;
    sc.clip = {{0, 0, int16_t(stride), Rows}};
    sc.function = GXxor;
    sc.lineStyle = LineSolid;
    sc.capStyle = CapButt;
    sc.fg = 0x3C;
    sc.pm = 0xFF;
    sc.segments = true;
    const int boundaryRow = int(bank / stride), boundaryX = int(bank % stride);
    sc.points = {{int16_t(boundaryX), 0},   {int16_t(boundaryX), Rows - 1}, {999, 99}, {0, 0},
                 {int16_t(boundaryX - 2), int16_t(boundaryRow)}, {int16_t(boundaryX), int16_t(boundaryRow)},
                 {900, 99}, {999, 0}, {3, 98}, {990, 1}};
    TestGC t(&s.screen, sc.clip);
    Draw(sc, t, &s.root->drawable);
    Model(sc, model, stride, 0, 0);
    ASSERT_EQ(s.Memory(), model) << "bank " << bank;
    EXPECT_TRUE(s.GuardsIntact());
  }
}

// Segments and a polyline that jump between the top and the bottom of the
// screen, overlapping one another in the two colours of a double dash (so
// the order in which they reach a pixel shows): each bank is selected once
// per call, and every pixel is what drawing them in turn gives.
TEST(Vga256Lines, LinesSpreadOverBanksSelectEachBankOnce) {
  std::mt19937 rng(31);
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000})
      for (bool segments : {true, false}) {
        BankedScreen s(bank, stride, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
        s.Load(model);
        Scene sc = DoubleDashScene({{0, 0, 400, 50}, {500, 0, int16_t(stride), 50}, {0, 50, int16_t(stride), Rows}},
                                   0x5A, 0xA5, {2, 3}, segments);
        for (int i = 0; i < 40; ++i) {
          const int x = 380 + int(rng() % 150), y = i % 2 ? int(rng() % 10) : Rows - 1 - int(rng() % 10);
          sc.points.push_back({int16_t(x), int16_t(y)});
          sc.points.push_back({int16_t(x + int(rng() % 21) - 10), int16_t(y + (i % 2 ? 6 : -6))});
        }
        TestGC t(&s.screen, sc.clip);
        Draw(sc, t, &s.root->drawable);
        Model(sc, model, stride, 0, 0);
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " stride " << stride << " segments " << segments;
        EXPECT_TRUE(s.GuardsIntact());
        EXPECT_LE(s.BankSwitches(), int((size_t(stride) * Rows - 1) / bank) + 1) << "bank " << bank;
      }
}

TEST(Vga256Lines, WindowFarOffTheScreenDrawsOnlyItsVisiblePart) {
  BankedScreen s(0x1000, 1024, Rows);
  std::vector<uint8_t> model(size_t(1024) * Rows, 0);
  Scene sc = DoubleDashScene({{0, 0, 200, Rows}}, 0x11, 0x22, {3, 5}, false);
  sc.points = {{-32768, 5}, {32767, 90}, {32600, -20}, {32650, 40}};
  TestGC t(&s.screen, sc.clip);
  DrawableHeader window = s.root->drawable;
  window.x = -32600;
  Draw(sc, t, &window);
  Model(sc, model, 1024, -32600, 0);
  ASSERT_EQ(s.Memory(), model);
  EXPECT_TRUE(s.GuardsIntact());
}

// Pixmaps go to the 8-bit frame buffer, which lights the same pixels as the
// banked code does on the screen; neither switches a bank for a pixmap.
TEST(Vga256Lines, PixmapsDrawLikeTheScreenWithoutBankSwitches) {
  std::mt19937 rng(29);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const Scene sc = RandomScene(rng, 1024);
    ExpectPixmapLikeScreen(rng, 1024, Rows, [&sc](DrawableHeader *drawable, ScreenRecord *screen) {
      TestGC t(screen, sc.clip);
      Draw(sc, t, drawable);
    });
  }
}

}  // namespace

namespace {

// Wide lines on the banked screen: the generic wide-line code through the
// banked span and rectangle painters, across window ends, against the
// protocol's outline.
TEST(Vga256Lines, WideLinesFollowTheOutlineAcrossWindowEnds) {
  for (size_t bank : BankSizes) {
    BankedScreen s(bank, 1024, Rows);
    std::vector<uint8_t> model(size_t(1024) * Rows, 0);
    const std::vector<RegionBox> clip = {{0, 0, 1024, Rows}};
    TestGC t(&s.screen, clip);
    GCOpTable ops{};
    ops.PaintSpans = vga256PaintSpansSolidGeneral;
    ops.PolyFillRectangle = vga256PolyFillRectangle;
    ops.PolyPoint = vga256PolyPoint;
    t.gc.ops = &ops;
    t.gc.lineWidth = 9;
    t.gc.capStyle = CapRound;
    t.gc.joinStyle = JoinRound;
    t.gc.translate = 1;
    t.SetRop(GXxor, 0x3C, 0xFF);
    std::vector<WirePoint> points = {{5, 5}, {1000, 90}, {600, 10}, {30, 80}};
    miPolyLineWide(&s.root->drawable, &t.gc, 0, int(points.size()), points.data());
    const drawing_model::Outline outline = drawing_model::WideLine({{5, 5}, {1000, 90}, {600, 10}, {30, 80}}, 9,
                                                                   CapRound, JoinRound);
    for (auto [x, y] : outline.Pixels(0, 0, 1024, Rows)) model[size_t(y) * 1024 + x] = 0x3C;
    ASSERT_EQ(s.Memory(), model) << "bank " << bank;
    EXPECT_TRUE(s.GuardsIntact());
  }
}

}  // namespace
