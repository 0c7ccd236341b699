// Banked solid fills against a per-pixel model at several bank sizes and
// strides: the box filler with every fill kind, rectangle fills under all
// sixteen raster ops and several plane masks, solid spans, and points.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

struct Geometry {
  size_t bank;
  int stride;
};

std::vector<Geometry> Geometries() {
  std::vector<Geometry> g;
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000, 1284}) g.push_back({bank, stride});
  return g;
}

constexpr int Rows = 120;

uint8_t KindByte(int kind, uint8_t d, uint8_t a, uint8_t b) {
  switch (kind) {
    case 1: return d & a;
    case 3: return a;
    case 6: return d ^ a;
    case 7: return d | a;
    case 15: return uint8_t((d & a) ^ b);
    default: return d;
  }
}

// Boxes that cross window ends at every bank size: tall, wide, narrow and
// single-pixel ones at every word offset.
std::vector<RegionBox> Boxes(int stride, std::mt19937 &rng) {
  std::vector<RegionBox> boxes = {{0, 0, 64, 100}, {3, 60, int16_t(stride - 1), 70}, {1, 10, 2, 118},
                                  {int16_t(stride - 3), 0, int16_t(stride), Rows}, {5, 5, 8, 6}};
  for (int i = 0; i < 12; ++i) {
    int x1 = int(rng() % stride), y1 = int(rng() % Rows);
    int x2 = std::min(stride, x1 + 1 + int(rng() % 300)), y2 = std::min(Rows, y1 + 1 + int(rng() % 40));
    boxes.push_back({int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)});
  }
  return boxes;
}

TEST(Vga256SolidFill, BoxFillerMatchesTheModelForEveryKind) {
  std::mt19937 rng(7);
  for (Geometry g : Geometries())
    for (int kind : {1, 3, 6, 7, 15, 4}) {
      BankedScreen s(g.bank, g.stride, Rows);
      std::vector<uint8_t> model = RandomBytes(size_t(g.stride) * Rows, rng);
      s.Load(model);
      const uint8_t a = uint8_t(rng()), b = uint8_t(rng());
      for (const RegionBox &box : Boxes(g.stride, rng)) {
        vga256FillBoxesRop(&s.root->drawable, 1, &box, 0xAB00u | a, 0xCD00u | b, kind);
        for (int y = box.y1; y < box.y2; ++y)
          for (int x = box.x1; x < box.x2; ++x) {
            uint8_t &p = model[size_t(y) * g.stride + x];
            p = KindByte(kind, p, a, b);
          }
      }
      ASSERT_EQ(s.Memory(), model) << "bank " << g.bank << " stride " << g.stride << " kind " << kind;
      EXPECT_TRUE(s.GuardsIntact());
    }
}

TEST(Vga256SolidFill, TallBoxSwitchesOnceAtA64KBankWithA1024Stride) {
  BankedScreen s(0x10000, 1024, 100);
  RegionBox box = {0, 0, 16, 100};
  vga256FillBoxesRop(&s.root->drawable, 1, &box, 0x11, 0, Vga256FillCopy);
  EXPECT_EQ(s.BankSwitches(), 1);
  EXPECT_EQ(s.Pixel(15, 63), 0x11);
  EXPECT_EQ(s.Pixel(15, 64), 0x11);
  EXPECT_EQ(s.Pixel(16, 99), 0);
}

// Many boxes in one call, in an order that visits the banks in turn (columns
// of small boxes down the screen, as a client filling a grid sends them),
// with boxes that cross bank ends inside a row, overlap one another, or end
// on a bank end: every bank is selected once, and the pixels are those of
// filling the boxes one after another.
TEST(Vga256SolidFill, ManyBoxesInOneCallSelectEachBankOnce) {
  std::mt19937 rng(13);
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000})
      for (int kind : {3, 6, 15}) {
        BankedScreen s(bank, stride, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
        s.Load(model);
        std::vector<RegionBox> boxes;
        for (int x = 0; x < 60; x += 3)
          for (int y = 0; y + 2 <= Rows; y += 3)
            boxes.push_back({int16_t(x), int16_t(y), int16_t(x + 1 + x % 5), int16_t(y + 2)});
        const int boundaryRow = int(bank / stride), boundaryX = int(bank % stride);
        boxes.push_back({int16_t(std::max(0, boundaryX - 7)), int16_t(boundaryRow),
                         int16_t(std::min(stride, boundaryX + 9)), int16_t(std::min(Rows, boundaryRow + 3))});
        boxes.push_back({0, 2, int16_t(stride), 50});
        boxes.push_back({10, int16_t(std::max(0, boundaryRow - 4)), 40, int16_t(std::max(1, boundaryRow))});
        const uint8_t a = uint8_t(rng()), b = uint8_t(rng());
        vga256FillBoxesRop(&s.root->drawable, int(boxes.size()), boxes.data(), a, b, kind);
        for (const RegionBox &box : boxes)
          for (int y = box.y1; y < box.y2; ++y)
            for (int x = box.x1; x < box.x2; ++x) {
              uint8_t &p = model[size_t(y) * stride + x];
              p = KindByte(kind, p, a, b);
            }
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " stride " << stride << " kind " << kind;
        EXPECT_TRUE(s.GuardsIntact());
        const int banks = int((size_t(stride) * Rows - 1) / bank) + 1;
        EXPECT_LE(s.BankSwitches(), banks) << "bank " << bank << " stride " << stride;
      }
}

// A box whose last row ends on a bank end leaves that bank shown: the next
// box in the same bank needs no switch.
TEST(Vga256SolidFill, ABoxEndingOnABankEndDoesNotStepIntoTheNextBank) {
  BankedScreen s(0x10000, 1024, Rows);
  const RegionBox boxes[] = {{0, 60, 1024, 64}, {5, 10, 9, 12}};
  vga256FillBoxesRop(&s.root->drawable, 1, &boxes[0], 0x21, 0, Vga256FillCopy);
  vga256FillBoxesRop(&s.root->drawable, 1, &boxes[1], 0x42, 0, Vga256FillCopy);
  EXPECT_EQ(s.BankSwitches(), 0);
  EXPECT_EQ(s.Pixel(1023, 63), 0x21);
  EXPECT_EQ(s.Pixel(8, 11), 0x42);
  EXPECT_EQ(s.Pixel(0, 64), 0);
}

// A call starts in the bank the call before it ended in: the same two-bank
// fill twice switches twice, not three times.
TEST(Vga256SolidFill, ACallStartsInTheBankTheLastOneLeftShown) {
  BankedScreen s(0x10000, 1024, Rows);
  const RegionBox boxes[] = {{0, 10, 4, 11}, {0, 70, 4, 71}};
  vga256FillBoxesRop(&s.root->drawable, 2, boxes, 0x0F, 0, Vga256FillXor);
  vga256FillBoxesRop(&s.root->drawable, 2, boxes, 0xF0, 0, Vga256FillXor);
  EXPECT_EQ(s.BankSwitches(), 2);
  EXPECT_EQ(s.Pixel(3, 10), 0xFF);
  EXPECT_EQ(s.Pixel(3, 70), 0xFF);
  EXPECT_EQ(s.Pixel(4, 70), 0);
}

TEST(Vga256SolidFill, PixmapsNeverSwitchBanks) {
  BankedScreen s(0x1000, 1024, 16);
  TestPixmap pixmap(&s.screen, 1024, 64, 8);
  RegionBox box = {1, 1, 1000, 60};
  vga256FillBoxesRop(&pixmap.pixmap.drawable, 1, &box, 0x5A, 0, Vga256FillXor);
  EXPECT_EQ(s.BankSwitches(), 0);
  EXPECT_EQ(pixmap.Bytes()[1024 * 59 + 999], 0x5A);
  EXPECT_EQ(pixmap.Bytes()[1024 * 60 + 999], 0);
}

// Rectangles relative to a window at (wx, wy), clipped by `clip`, under a
// raster op, foreground and plane mask.
void ExpectRectangles(BankedScreen &s, std::vector<uint8_t> &model, const std::vector<RegionBox> &clip,
                      std::vector<WireRectangle> rects, unsigned rop, uint8_t fg, uint8_t pm) {
  TestGC t(&s.screen, clip);
  t.SetRop(rop, fg, pm);
  DrawableHeader window = s.root->drawable;
  window.x = 7;
  window.y = 3;
  const std::vector<WireRectangle> given = rects;
  vga256PolyFillRectangle(&window, &t.gc, int(rects.size()), rects.data());
  for (const WireRectangle &r : given)
    for (int y = r.y + window.y; y < r.y + window.y + r.height; ++y)
      for (int x = r.x + window.x; x < r.x + window.x + r.width; ++x)
        if (x >= 0 && y >= 0 && x < s.stride && y < s.height && InRegion(clip, x, y)) {
          uint8_t &p = model[size_t(y) * s.stride + x];
          p = RopByte(rop, fg, p, pm);
        }
}

TEST(Vga256SolidFill, RectanglesMatchTheModelUnderEveryRasterOpAndPlaneMask) {
  std::mt19937 rng(11);
  const std::vector<RegionBox> oneBox = {{0, 0, 700, 110}};
  const std::vector<RegionBox> bands = {{0, 0, 300, 40}, {400, 0, 1000, 40}, {10, 50, 990, 115}};
  for (size_t bank : BankSizes)
    for (unsigned rop = 0; rop < 16; ++rop)
      for (uint8_t pm : {uint8_t(0xFF), uint8_t(0x0F), uint8_t(0xA5)}) {
        BankedScreen s(bank, 1000, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(1000) * Rows, rng);
        s.Load(model);
        const uint8_t fg = uint8_t(rng());
        std::vector<WireRectangle> rects = {{-7, -3, 60, 130}, {100, 20, 800, 50}, {5, 5, 0, 9}, {3, 70, 1, 1},
                                            {-50, 90, 40, 10}, {900, 100, 300, 300}};
        ExpectRectangles(s, model, (rop & 1) ? oneBox : bands, rects, rop, fg, pm);
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " rop " << rop << " pm " << int(pm);
        EXPECT_TRUE(s.GuardsIntact());
      }
}

// One rectangle a call (the path a small fill takes under a one-box clip),
// across window ends at every bank size, against one box and bands.
TEST(Vga256SolidFill, SingleRectanglesMatchTheModel) {
  std::mt19937 rng(13);
  const std::vector<RegionBox> oneBox = {{0, 0, 700, 110}};
  const std::vector<RegionBox> bands = {{0, 0, 300, 40}, {400, 0, 1000, 40}, {10, 50, 990, 115}};
  for (size_t bank : BankSizes)
    for (unsigned rop : {3u, 6u, 1u, 12u}) {
      BankedScreen s(bank, 1000, Rows);
      std::vector<uint8_t> model = RandomBytes(size_t(1000) * Rows, rng);
      s.Load(model);
      for (const auto *clip : {&oneBox, &bands})
        for (WireRectangle r : std::vector<WireRectangle>{{-7, -3, 60, 130}, {100, 20, 800, 50}, {5, 5, 0, 9},
                                                          {3, 70, 1, 1}, {650, 60, 200, 40}, {-50, 90, 40, 10},
                                                          {900, 100, 300, 300}})
          ExpectRectangles(s, model, *clip, {r}, rop, uint8_t(rng()), 0xFF);
      ASSERT_EQ(s.Memory(), model) << "bank " << bank << " rop " << rop;
      EXPECT_TRUE(s.GuardsIntact());
    }
}

// A window away from the origin (x = 30, y = 5) and rectangles at the ends
// of the coordinate range: the origin is added in 32 bits, so a rectangle
// wholly right of or below the window paints nothing, at every bank size.
TEST(Vga256SolidFill, FarRectanglesOnAWindowAwayFromTheOriginPaintOnlyWhatTheyCover) {
  const std::vector<WireRectangle> far = {{32767, 0, 65535, 40}, {0, 32767, 100, 65535}, {-32768, 2, 65535, 3},
                                          {32000, 8, 65535, 2},  {-2000, 12, 65535, 1},  {-32768, -32768, 32800, 32790},
                                          {32767, 32767, 65535, 65535}};
  for (size_t bank : BankSizes) {
    BankedScreen s(bank, 1024, Rows);
    std::vector<uint8_t> model(size_t(1024) * Rows, 0);
    const RegionBox window = {30, 5, 130, 45};
    TestGC t(&s.screen, {window});
    t.SetRop(GXxor, 0x5C, 0xFF);
    DrawableHeader drawable = s.root->drawable;
    drawable.x = window.x1;
    drawable.y = window.y1;
    std::vector<WireRectangle> rects = far;
    vga256PolyFillRectangle(&drawable, &t.gc, int(rects.size()), rects.data());
    for (const WireRectangle &r : far) {
      const int64_t x1 = std::max<int64_t>(r.x + int64_t(window.x1), window.x1);
      const int64_t x2 = std::min<int64_t>(r.x + int64_t(window.x1) + r.width, window.x2);
      const int64_t y1 = std::max<int64_t>(r.y + int64_t(window.y1), window.y1);
      const int64_t y2 = std::min<int64_t>(r.y + int64_t(window.y1) + r.height, window.y2);
      for (int64_t y = y1; y < y2; ++y)
        for (int64_t x = x1; x < x2; ++x) model[size_t(y) * 1024 + size_t(x)] ^= 0x5C;
    }
    ASSERT_EQ(s.Memory(), model) << "bank " << bank;
    EXPECT_TRUE(s.GuardsIntact());
  }
}

TEST(Vga256SolidFill, ManyRectanglesUseAnAllocatedBoxBuffer) {
  std::mt19937 rng(3);
  for (int count : {1024, 1025, 3000}) {
    BankedScreen s(0x4000, 1024, Rows);
    std::vector<uint8_t> model(size_t(1024) * Rows, 0);
    std::vector<WireRectangle> rects;
    for (int i = 0; i < count; ++i)
      rects.push_back({int16_t(rng() % 1024), int16_t(rng() % Rows), uint16_t(1 + rng() % 9), uint16_t(1 + rng() % 5)});
    ExpectRectangles(s, model, {{0, 0, 1024, Rows}}, rects, 6, 0x3C, 0xFF);
    ASSERT_EQ(s.Memory(), model) << count;
  }
}

TEST(Vga256SolidFill, NothingIsDrawnOutsideTheClipOrForEmptyRectangles) {
  BankedScreen s(0x1000, 1024, 32);
  TestGC t(&s.screen, {{10, 10, 20, 20}});
  t.SetRop(GXcopy, 0x77, 0xFF);
  std::vector<WireRectangle> rects = {{30, 30, 5, 5}, {12, 12, 0, 4}, {12, 12, 4, 0}};
  vga256PolyFillRectangle(&s.root->drawable, &t.gc, 3, rects.data());
  EXPECT_EQ(s.Memory(), std::vector<uint8_t>(size_t(1024) * 32, 0));
}

void ModelSpans(std::vector<uint8_t> &model, int stride, const std::vector<RegionBox> &clip,
                const std::vector<WirePoint> &points, const std::vector<int32_t> &widths, unsigned rop, uint8_t fg,
                uint8_t pm) {
  for (size_t i = 0; i < points.size(); ++i)
    for (int x = points[i].x; x < points[i].x + widths[i]; ++x)
      if (InRegion(clip, x, points[i].y)) {
        uint8_t &p = model[size_t(points[i].y) * stride + x];
        p = RopByte(rop, fg, p, pm);
      }
}

TEST(Vga256SolidFill, SpansMatchTheModelForCopyXorAndGeneral) {
  std::mt19937 rng(5);
  const std::vector<RegionBox> clip = {{0, 0, 500, 60}, {600, 0, 1000, 60}, {0, 60, 1000, 120}};
  for (size_t bank : BankSizes)
    for (unsigned rop = 0; rop < 16; ++rop)
      for (uint8_t pm : {uint8_t(0xFF), uint8_t(0x3C)}) {
        BankedScreen s(bank, 1000, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(1000) * Rows, rng);
        s.Load(model);
        TestGC t(&s.screen, clip);
        const uint8_t fg = uint8_t(rng());
        t.SetRop(rop, fg, pm);
        std::vector<WirePoint> points;
        std::vector<int32_t> widths;
        for (int y = 0; y < Rows; ++y) {
          points.push_back({int16_t(rng() % 1000), int16_t(y)});
          widths.push_back(int32_t(rng() % (y % 3 ? 9 : 700)));
        }
        ModelSpans(model, 1000, clip, points, widths, rop, fg, pm);
        auto paint = t.priv.rrop == Vga256FillCopy  ? vga256PaintSpansSolidCopy
                     : t.priv.rrop == Vga256FillXor ? vga256PaintSpansSolidXor
                                                    : vga256PaintSpansSolidGeneral;
        paint(&s.root->drawable, &t.gc, int(points.size()), points.data(), widths.data(), true);
        // Then spans top and bottom in turn, as a wide circle's rows come,
        // through a clip of one box (which leaves them in their order):
        // still each bank once.
        const std::vector<RegionBox> all = {{0, 0, 1000, Rows}};
        TestGC whole(&s.screen, all);
        whole.SetRop(rop, fg, pm);
        const int before = s.BankSwitches();
        std::vector<WirePoint> jumping;
        std::vector<int32_t> jumpingWidths;
        for (int i = 0; i < Rows; ++i) {
          jumping.push_back({int16_t(400 + rng() % 200), int16_t(i % 2 ? i / 2 : Rows - 1 - i / 2)});
          jumpingWidths.push_back(int32_t(1 + rng() % 300));
        }
        ModelSpans(model, 1000, all, jumping, jumpingWidths, rop, fg, pm);
        paint(&s.root->drawable, &whole.gc, int(jumping.size()), jumping.data(), jumpingWidths.data(), false);
        EXPECT_LE(s.BankSwitches() - before, int((size_t(1000) * Rows - 1) / bank) + 1) << "bank " << bank;
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " rop " << rop;
        EXPECT_TRUE(s.GuardsIntact());
      }
}

TEST(Vga256SolidFill, SpanEndingAtTheWindowEndSwitchesBeforeItsEndWord) {
  // Row 4 of a 1024-byte stride ends the first 4 KiB bank; a span from
  // x = 1018 of width 9 ends in the next bank.
  BankedScreen s(0x1000, 1024, 16);
  TestGC t(&s.screen, {{0, 0, 1024, 16}});
  t.SetRop(GXxor, 0x81, 0xFF);
  WirePoint p[] = {{1014, 3}, {2, 1}, {3, 2}};
  int32_t w[] = {13, 4, 5};
  std::vector<uint8_t> model(size_t(1024) * 16, 0);
  ModelSpans(model, 1024, {{0, 0, 1024, 16}}, {p[0], p[1], p[2]}, {13, 4, 5}, GXxor, 0x81, 0xFF);
  vga256PaintSpansSolidXor(&s.root->drawable, &t.gc, 3, p, w, false);
  EXPECT_EQ(s.Memory(), model);
}

TEST(Vga256SolidFill, PointsInBothCoordinateModes) {
  for (size_t bank : BankSizes) {
    BankedScreen s(bank, 1024, 80);
    TestGC t(&s.screen, {{0, 0, 1024, 40}, {0, 40, 20, 80}});
    t.SetRop(GXxor, 0xF0, 0xFF);
    DrawableHeader window = s.root->drawable;
    window.x = 10;
    window.y = 10;
    WirePoint absolute[] = {{0, 0}, {5, 0}, {1013, 50}, {-10, -10}, {3, 60}, {-11, 0}};
    vga256PolyPoint(&window, &t.gc, 0, 6, absolute);
    WirePoint relative[] = {{100, 20}, {5, 0}, {0, 1}};
    vga256PolyPoint(&window, &t.gc, 1, 3, relative);
    WirePoint single[] = {{200, 25}};
    vga256PolyPoint(&window, &t.gc, 1, 1, single);
    std::vector<uint8_t> m = s.Memory();
    auto at = [&](int x, int y) { return m[size_t(y) * 1024 + x]; };
    EXPECT_EQ(at(10, 10), 0xF0);
    EXPECT_EQ(at(15, 10), 0xF0);
    EXPECT_EQ(at(0, 0), 0xF0);
    EXPECT_EQ(at(13, 70), 0xF0);
    EXPECT_EQ(at(110, 30), 0xF0);
    EXPECT_EQ(at(115, 30), 0xF0);
    EXPECT_EQ(at(115, 31), 0xF0);
    EXPECT_EQ(at(210, 35), 0xF0);
    int set = 0;
    for (uint8_t b : m) set += b != 0;
    EXPECT_EQ(set, 8) << "the point at (1023, 60) lies outside the clip";
  }
}

}  // namespace

namespace {

// A clip of many boxes in one band: 4000 one-pixel columns.
BoxRegion *Comb() {
  std::vector<WireRectangle> teeth;
  for (int i = 0; i < 4000; ++i) teeth.push_back({int16_t(2 * i), 0, 1, 8});
  return miRegionFromRectangles(int(teeth.size()), teeth.data(), OrderingYXBanded);
}

// The box and span buffers are sized count x clip boxes; such products
// beyond what a buffer can hold are refused instead of wrapping around
// to a small allocation that the clipping would then overrun.
TEST(Vga256SolidFill, BufferSizesBeyondRangeAreRefusedNotWrapped) {
  BankedScreen s(0x10000, 8000, 8);
  TestGC t(&s.screen, {{0, 0, 8000, 8}});
  BoxRegion *comb = Comb();
  ASSERT_EQ(miRegionWidestBand(comb), 4000);
  t.priv.compositeClip = comb;
  t.SetRop(GXcopy, 0x55, 0xFF);
  std::vector<WireRectangle> rects(70000, WireRectangle{0, 0, 1, 1});
  vga256PolyFillRectangle(&s.root->drawable, &t.gc, int(rects.size()), rects.data());
  std::vector<WirePoint> points(140000, WirePoint{0, 0});
  std::vector<int32_t> widths(points.size(), 1);
  vga256PaintSpansSolidCopy(&s.root->drawable, &t.gc, int(points.size()), points.data(), widths.data(), true);
  EXPECT_EQ(s.Pixel(0, 0), 0);
  // A smaller request against the same clip is drawn.
  rects.resize(2);
  vga256PolyFillRectangle(&s.root->drawable, &t.gc, 2, rects.data());
  EXPECT_EQ(s.Pixel(0, 0), 0x55);
  t.priv.compositeClip = &t.clip;
  miRegionFree(comb);
}

}  // namespace
