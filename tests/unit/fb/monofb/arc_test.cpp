// Zero-width, wide and filled arcs of depth-1 GCs: arcs inside the clip
// set, clear or invert their pixels through the 1-bit walks, the rest go to
// the generic code; both light what the generic code lights.  No plane 0,
// no drawing.
#include <random>

#include "drawing_model/generic_arcs.h"
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// The bench supplies bitmaps, GCs and validation. Each test reads the bitmap before drawing,
// applies the expected pixels to that picture, draws through the GC's op table and compares the
// whole bitmap, so a stray pixel fails as surely as a missing one.
class MonofbArcs : public MonofbBench {};

TEST_F(MonofbArcs, ArcsMatchTheGenericCode) {
  std::mt19937 rng(37);
  // Odd rounds clip to two boxes that leave columns 50 to 59 uncovered, so an arc crossing the gap
  // must be cut on both sides of it.
  const std::vector<std::vector<WireRectangle>> clips = {{{0, 0, 130, 90}}, {{0, 0, 50, 90}, {60, 10, 70, 60}}};
  for (int round = 0; round < 120; ++round) {
    const auto &clip = clips[round % 2];
    const unsigned f = std::vector<unsigned>{GXcopy, GXclear, GXinvert, GXset}[rng() % 4];
    const bool filled = rng() % 2, pie = rng() % 2;
    std::vector<WireArc> arcs;
    for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) {
      const bool circle = rng() % 3 == 0;
      const uint16_t w = uint16_t(rng() % (rng() % 6 == 0 ? 200 : 60)), h = circle ? w : uint16_t(rng() % 60);
      // Angles count 64ths of a degree, so 23040 is a full turn. About a quarter of the arcs are
      // full turns with a negative extent; the others run from -23039 to 23039, short of a full
      // turn and possibly empty.
      const int16_t a2 = rng() % 4 == 0 ? int16_t(-23040) : int16_t(int(rng() % 46079) - 23039);
      arcs.push_back({int16_t(int(rng() % 150) - 20), int16_t(int(rng() % 100) - 20), w, h,
                      int16_t(int(rng() % 46080) - 23040), a2});
    }
    PixmapRecord *dst = Random(130, 90);
    GCRecord *gc = NewGC();
    gc->function = uint8_t(f);
    gc->arcMode = pie ? ArcPieSlice : ArcChord;
    ClipTo(gc, clip);
    Validate(gc, &dst->drawable);
    RefBits want = ReadBits(dst);
    // The reduced op no longer depends on a source bit: for foreground 1, GXcopy becomes a plain
    // set. That is why RopBit can be given 0 as the source below.
    const uint8_t rop = monofbSimplifyRop(f, 1);
    // A pixel listed twice has the op applied twice, which matters for GXinvert, where the second
    // pass undoes the first.
    for (const auto &p : drawing_model::GenericArcPixels(arcs, filled, gc->arcMode, 130, 90)) {
      bool visible = false;
      for (const WireRectangle &r : clip) visible |= p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
      if (visible) want.Set(p.x, p.y, RopBit(rop, 0, want.Get(p.x, p.y)));
    }
    if (filled) gc->ops->PolyFillArc(&dst->drawable, gc, int(arcs.size()), arcs.data());
    else gc->ops->PolyArc(&dst->drawable, gc, int(arcs.size()), arcs.data());
    ASSERT_TRUE(ReadBits(dst) == want) << "round " << round << " f " << f << (filled ? " filled" : " thin");
  }
}

TEST_F(MonofbArcs, WideArcsChangeEachPixelOnce) {
  // The plain ops draw straight into the bitmap; the others go through a
  // scratch bitmap drawn by this code too, which the colour frame buffer's
  // and the banked screen's tests cover.
  std::mt19937 rng(41);
  for (int round = 0; round < 40; ++round) {
    const unsigned f = std::vector<unsigned>{GXcopy, GXclear, GXcopyInverted, GXset}[rng() % 4];
    const unsigned cap = std::vector<unsigned>{CapButt, CapRound, CapProjecting}[rng() % 3];
    // At least 1, because width 0 selects the zero-width arc code instead.
    const int lw = 1 + int(rng() % 12);
    const bool circle = rng() % 2;
    const uint16_t w = uint16_t(rng() % 80), h = circle ? w : uint16_t(rng() % 60);
    WireArc arc = {int16_t(int(rng() % 120) - 20), int16_t(int(rng() % 80) - 20), w, h,
                   int16_t(int(rng() % 46080) - 23040), int16_t(int(rng() % 46079) - 23039)};
    PixmapRecord *dst = Random(130, 90);
    GCRecord *gc = NewGC();
    gc->function = uint8_t(f);
    gc->lineWidth = uint16_t(lw);
    gc->capStyle = cap;
    ClipTo(gc, {{0, 0, 130, 90}});
    Validate(gc, &dst->drawable);
    RefBits want = ReadBits(dst);
    const uint8_t rop = monofbSimplifyRop(f, 1);
    for (const auto &p : drawing_model::GenericWideArcPixels(arc, lw, cap, 130, 90))
      want.Set(p.x, p.y, RopBit(rop, 0, want.Get(p.x, p.y)));
    gc->ops->PolyArc(&dst->drawable, gc, 1, &arc);
    ASSERT_TRUE(ReadBits(dst) == want) << "round " << round << " f " << f << " lw " << lw << " cap " << cap;
  }
}

TEST_F(MonofbArcs, NoPlaneZeroNoArcs) {
  PixmapRecord *dst = Random(60, 60);
  GCRecord *gc = NewGC();
  // Inverting changes a pixel whatever its old value, whereas a set could land unseen on a pixel
  // that is already 1.
  gc->function = GXinvert;
  // A depth-1 pixel consists of plane 0 alone, and 0xFE leaves out just that bit.
  gc->planeMask = 0xFE;
  ClipTo(gc, {{0, 0, 60, 60}});
  Validate(gc, &dst->drawable);
  const RefBits before = ReadBits(dst);
  std::vector<WireArc> arcs = {{5, 5, 40, 40, 0, 23040}, {10, 3, 30, 20, 100, 9000}};
  gc->ops->PolyArc(&dst->drawable, gc, 2, arcs.data());
  gc->ops->PolyFillArc(&dst->drawable, gc, 2, arcs.data());
  EXPECT_TRUE(ReadBits(dst) == before);
}

}  // namespace
