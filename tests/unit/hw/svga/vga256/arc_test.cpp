// Banked zero-width and filled arcs at several bank sizes and strides: arcs
// crossing window ends drawn by the banked walks, arcs across the clip's
// edges handed to the generic code through the banked points and spans,
// both lighting what the generic code lights; pixmaps in ordinary memory
// drawn by the 8-bit frame buffer with the same pixels.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "screen_and_pixmap.h"
#include "drawing_model/generic_arcs.h"
#include "monofb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

constexpr int Rows = 100;

struct Scene {
  std::vector<RegionBox> clip;
  std::vector<WireArc> arcs;
  unsigned function, arcMode;
  uint8_t fg, pm;
  bool filled;
};

Scene RandomScene(std::mt19937 &rng, int stride) {
  Scene s;
  if (rng() % 2) {
    s.clip = {{0, 0, int16_t(stride), Rows}};
  } else {
    for (int i = 0; i < 3; ++i) {
      int x = int(rng() % stride), y = int(rng() % Rows);
      s.clip.push_back({int16_t(x), int16_t(y), int16_t(std::min(stride, x + 1 + int(rng() % 600))),
                        int16_t(std::min(Rows, y + 1 + int(rng() % 70)))});
    }
  }
  for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) {
    const bool circle = rng() % 3 == 0;
    const uint16_t w = uint16_t(rng() % (circle ? 98 : 900)), h = circle ? w : uint16_t(rng() % 98);
    const int16_t a2 = rng() % 4 == 0 ? int16_t(23040) : int16_t(int(rng() % 46079) - 23039);
    s.arcs.push_back({int16_t(int(rng() % (stride + 100)) - 50), int16_t(int(rng() % 40) - 10), w, h,
                      int16_t(int(rng() % 46080) - 23040), a2});
  }
  s.function = rng() % 2 ? GXcopy : unsigned(rng() % 16);
  s.arcMode = rng() % 2 ? ArcPieSlice : ArcChord;
  s.fg = uint8_t(rng());
  s.pm = rng() % 3 ? 0xFF : uint8_t(rng());
  s.filled = rng() % 2;
  return s;
}

// The banked operations for the scene's op, with the banked points and
// spans for the arcs they hand to the generic code.
void Draw(const Scene &sc, TestGC &t, GCOpTable &ops, DrawableHeader *drawable) {
  ops = vga256PlainOps;
  ops.PaintSpans = vga256PaintSpansSolidGeneral;
  ops.PolyPoint = vga256PolyPoint;
  t.gc.ops = &ops;
  t.gc.arcMode = sc.arcMode;
  t.gc.capStyle = CapButt;  // a new GC's; NotLast leaves each arc's final point out
  t.SetRop(sc.function, sc.fg, sc.pm);
  std::vector<WireArc> arcs = sc.arcs;
  const bool copy = t.priv.rrop == GXcopy, xorOp = t.priv.rrop == GXxor;
  if (sc.filled)
    (copy ? vga256PolyFillArcCopy : vga256PolyFillArcGeneral)(drawable, &t.gc, int(arcs.size()), arcs.data());
  else
    (copy ? vga256PolyArcZeroCopy : xorOp ? vga256PolyArcZeroXor : vga256PolyArcZeroGeneral)(
        drawable, &t.gc, int(arcs.size()), arcs.data());
}

void Model(const Scene &sc, std::vector<uint8_t> &model, int stride, int width, int originX, int originY) {
  for (const auto &p : drawing_model::Clipped(
           drawing_model::GenericArcPixels(sc.arcs, sc.filled, sc.arcMode, width, Rows, originX, originY), sc.clip)) {
    uint8_t &b = model[size_t(p.y) * stride + p.x];
    b = RopByte(sc.function, sc.fg, b, sc.pm);
  }
}

TEST(Vga256Arcs, BankedArcsMatchTheGenericCodeAtEveryBankSize) {
  std::mt19937 rng(43);
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000})
      for (int round = 0; round < 16; ++round) {
        BankedScreen s(bank, stride, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
        s.Load(model);
        Scene sc = RandomScene(rng, stride);
        TestGC t(&s.screen, sc.clip);
        GCOpTable ops;
        Draw(sc, t, ops, &s.root->drawable);
        Model(sc, model, stride, stride, 0, 0);
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " stride " << stride << " round " << round;
        ASSERT_TRUE(s.GuardsIntact());
      }
}

// Thin and filled arcs that jump between the top and the bottom of the
// screen in one call, overlapping one another under xor (so a pixel drawn
// twice, or missed, shows): each bank is selected once per call, and every
// pixel is what the generic code gives.
TEST(Vga256Arcs, ArcsSpreadOverBanksSelectEachBankOnce) {
  std::mt19937 rng(59);
  for (size_t bank : BankSizes)
    for (int stride : {1024, 1000})
      for (bool filled : {false, true})
        for (unsigned function : {GXcopy, GXxor}) {
          BankedScreen s(bank, stride, Rows);
          std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
          s.Load(model);
          Scene sc;
          sc.clip = {{0, 0, int16_t(stride), Rows}};
          sc.function = function;
          sc.arcMode = ArcPieSlice;
          sc.fg = 0x6B;
          sc.pm = 0xFF;
          sc.filled = filled;
          for (int i = 0; i < 24; ++i) {
            const uint16_t d = uint16_t(4 + rng() % 40);
            const int y = i % 2 ? int(rng() % 10) : Rows - 1 - d - int(rng() % 10);
            const int16_t a2 = i % 3 ? int16_t(23040) : int16_t(5000 + rng() % 10000);
            sc.arcs.push_back({int16_t(300 + rng() % 200), int16_t(y), d, i % 4 ? d : uint16_t(d / 2),
                               int16_t(rng() % 23040), a2});
          }
          TestGC t(&s.screen, sc.clip);
          GCOpTable ops;
          Draw(sc, t, ops, &s.root->drawable);
          Model(sc, model, stride, stride, 0, 0);
          ASSERT_EQ(s.Memory(), model) << "bank " << bank << " stride " << stride << " filled " << filled;
          EXPECT_TRUE(s.GuardsIntact());
          EXPECT_LE(s.BankSwitches(), int((size_t(stride) * Rows - 1) / bank) + 1) << "bank " << bank;
        }
}

TEST(Vga256Arcs, PixmapsDrawLikeTheScreenWithoutBankSwitches) {
  std::mt19937 rng(47);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const Scene sc = RandomScene(rng, 1024);
    ExpectPixmapLikeScreen(rng, 1024, Rows, [&sc](DrawableHeader *drawable, ScreenRecord *screen) {
      TestGC t(screen, sc.clip);
      GCOpTable ops;
      Draw(sc, t, ops, drawable);
    });
  }
}

// Wide arcs across window ends, one per request, under any raster op: the
// plain ops straight through the banked spans, the others through a bitmap
// and the banked fill through it; each pixel changed once.
TEST(Vga256Arcs, WideArcsAcrossWindowEnds) {
  std::mt19937 rng(53);
  for (size_t bank : BankSizes)
    for (int round = 0; round < 8; ++round) {
      const int stride = 1000;
      BankedScreen s(bank, stride, Rows);
      std::vector<uint8_t> model = RandomBytes(size_t(stride) * Rows, rng);
      s.Load(model);
      TestGC t(&s.screen, {{0, 0, int16_t(stride), Rows}});
      GCOpTable ops = vga256PlainOps;
      ops.PaintSpans = vga256PaintSpansSolidGeneral;
      ops.PolyFillRectangle = vga256PolyFillRectangle;
      t.gc.ops = &ops;
      const unsigned f = round % 2 ? GXxor : unsigned(rng() % 16);
      const uint8_t fg = uint8_t(rng()), pm = rng() % 3 ? 0xFF : uint8_t(rng());
      t.SetRop(f, fg, pm);
      // As validation chooses: the banked copy through a bitmap for GXcopy.
      ops.FillThroughBitmap = t.priv.rrop == GXcopy ? vga256FillThroughBitmapSolid : monofbFillThroughBitmap;
      t.gc.lineWidth = uint16_t(1 + rng() % 20);
      t.gc.capStyle = std::vector<unsigned>{CapButt, CapRound, CapProjecting}[rng() % 3];
      t.gc.serialNumber = s.root->drawable.serialNumber;
      const uint16_t w = uint16_t(100 + rng() % 700), h = uint16_t(20 + rng() % 70);
      WireArc arc = {int16_t(rng() % 200), int16_t(rng() % 10), w, h, int16_t(rng() % 23040),
                     int16_t(int(rng() % 46079) - 23039)};
      for (const auto &p : drawing_model::GenericWideArcPixels(arc, t.gc.lineWidth, t.gc.capStyle, stride, Rows)) {
        uint8_t &b = model[size_t(p.y) * stride + p.x];
        b = RopByte(f, fg, b, pm);
      }
      miPolyArcWide(&s.root->drawable, &t.gc, 1, &arc);
      ASSERT_EQ(s.Memory(), model) << "bank " << bank << " round " << round << " f " << f;
      ASSERT_TRUE(s.GuardsIntact());
    }
}

}  // namespace
