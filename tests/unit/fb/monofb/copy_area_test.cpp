// Blits through CopyArea and CopyPlane of depth-1 GCs, against a per-pixel
// model: all sixteen raster ops, the plane mask, overlapping copies within
// one bitmap in every direction, clipping by the source's bounds and by the
// GC's clip, exposures, and the copy-plane registry.
#include <cstdlib>

#include "generation.h"
#include "monofb_fixture.h"
#include "window.h"

using namespace monofb_test;

namespace {

// Plain ints, so the model can add negative positions and large sizes without the wrapping that
// 16-bit wire rectangles would bring.
struct Rect {
  int x, y, w, h;
};

// What CopyArea must leave in the destination: every pixel of the
// rectangle whose source lies inside the source and whose destination lies
// inside the destination and the clip gets rop(source, destination), the
// source read before anything is written.
RefBits ModelCopy(const RefBits &source, RefBits destination, unsigned f, Rect s, int dx, int dy,
                  const std::vector<Rect> &clip = {}) {
  // The destination came in by value and the source is a separate picture, so the loop order
  // cannot matter, even when a caller passes the same picture for both.
  for (int j = 0; j < s.h; ++j) {
    for (int i = 0; i < s.w; ++i) {
      int sx = s.x + i, sy = s.y + j, tx = dx + i, ty = dy + j;
      if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
      if (tx < 0 || ty < 0 || tx >= destination.width || ty >= destination.height) continue;
      // An empty list means no clipping at all, not a clip that hides everything.
      bool inClip = clip.empty();
      for (const Rect &c : clip) inClip |= tx >= c.x && tx < c.x + c.w && ty >= c.y && ty < c.y + c.h;
      if (inClip) destination.Set(tx, ty, RopBit(f, source.Get(sx, sy), destination.Get(tx, ty)));
    }
  }
  return destination;
}

class MonofbCopy : public MonofbBench {};

TEST_F(MonofbCopy, EveryRopBetweenTwoBitmaps) {
  // Rows are stored in 32-bit words, and the rectangles are laid out around that: {5, 1, 26, 3}
  // stays inside one word, {31, 0, 2, 7} straddles the first boundary with two pixels, and {17, 3,
  // 61, 6} touches three words.
  const Rect rects[] = {{0, 0, 70, 9}, {3, 2, 1, 5}, {5, 1, 26, 3}, {31, 0, 2, 7}, {17, 3, 61, 6}, {40, 4, 33, 2}};
  // Column 32 starts a word and 63 ends one. The 70-wide rectangle placed at 63 would reach 133 in
  // a bitmap 100 wide, so the clipped right edge is covered too.
  const int targets[][2] = {{0, 0}, {9, 1}, {32, 0}, {63, 3}, {1, 2}};
  for (unsigned f = 0; f < 16; ++f) {
    for (const Rect &r : rects) {
      for (const auto &t : targets) {
        PixmapRecord *src = Random(80, 10), *dst = Random(100, 12);
        GCRecord *gc = NewGC();
        // Set before Validate, which chooses the procedures and reduced ops from the GC's fields.
        gc->function = static_cast<uint8_t>(f);
        Validate(gc, &dst->drawable);
        RefBits expected = ModelCopy(ReadBits(src), ReadBits(dst), f, r, t[0], t[1]);
        gc->ops->CopyArea(&src->drawable, &dst->drawable, gc, r.x, r.y, r.w, r.h, t[0], t[1]);
        ASSERT_TRUE(ReadBits(dst) == expected) << "f " << f << " rect " << r.x << "," << r.y << " " << r.w << "x"
                                               << r.h << " to " << t[0] << "," << t[1];
      }
    }
  }
}

TEST_F(MonofbCopy, OverlappingCopiesWithinOneBitmapInEveryDirection) {
  // Each shift is smaller than the 45 by 9 rectangle, so source and destination always overlap.
  // The shift of 37 also moves pixels by more than a 32-bit word, and to the right it pushes the
  // last two columns past the edge: 40 + 37 + 45 = 122 of 120.
  const int offsets[] = {-37, -5, -1, 0, 1, 5, 37};
  for (unsigned f : {unsigned(GXcopy), unsigned(GXxor), unsigned(GXor), unsigned(GXcopyInverted), unsigned(GXnand)}) {
    for (int ox : offsets) {
      for (int oy : {-3, 0, 3}) {
        if (ox == 0 && oy == 0) continue;
        PixmapRecord *p = Random(120, 20);
        GCRecord *gc = NewGC();
        gc->function = static_cast<uint8_t>(f);
        Validate(gc, &p->drawable);
        Rect r = {40, 8, 45, 9};
        // The snapshot serves as both source and destination of the model, which is what a copy
        // must look like when it reads everything before it writes.
        RefBits before = ReadBits(p);
        RefBits expected = ModelCopy(before, before, f, r, r.x + ox, r.y + oy);
        gc->ops->CopyArea(&p->drawable, &p->drawable, gc, r.x, r.y, r.w, r.h, r.x + ox, r.y + oy);
        ASSERT_TRUE(ReadBits(p) == expected) << "f " << f << " by " << ox << "," << oy;
      }
    }
  }
}

TEST_F(MonofbCopy, BlockShiftedDiagonallyIsNotSmeared) {
  for (int dir : {1, -1}) {
    PixmapRecord *p = Random(16, 16);
    GCRecord *gc = NewGC();
    Validate(gc, &p->drawable);
    // From 0 to 4, the 8 by 8 block shares the square 4..7 with its target. Copying from the top
    // left would overwrite those pixels before they were read as source; the opposite direction
    // has the same trouble starting from the bottom right.
    int from = dir > 0 ? 0 : 4, to = dir > 0 ? 4 : 0;
    RefBits before = ReadBits(p);
    gc->ops->CopyArea(&p->drawable, &p->drawable, gc, from, from, 8, 8, to, to);
    RefBits after = ReadBits(p);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(after.Get(to + x, to + y), before.Get(from + x, from + y));
  }
}

TEST_F(MonofbCopy, PlaneMaskWithoutBitZeroCopiesNothing) {
  PixmapRecord *src = Random(40, 4), *dst = Random(40, 4);
  GCRecord *gc = NewGC();
  gc->planeMask = 0xFE;
  Validate(gc, &dst->drawable);
  RefBits before = ReadBits(dst);
  gc->ops->CopyArea(&src->drawable, &dst->drawable, gc, 0, 0, 40, 4, 0, 0);
  EXPECT_TRUE(ReadBits(dst) == before);
}

TEST_F(MonofbCopy, SourceOutsideItsBitmapCopiesTheInsideAndReportsTheRest) {
  PixmapRecord *src = Random(16, 16), *dst = Random(16, 16);
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  // Source columns and rows -4..-1 do not exist, so just the 4 by 4 corner at 0..3 is copied, and
  // it lands at 6..9 because the offset of 4 is kept.
  RefBits expected = ModelCopy(ReadBits(src), ReadBits(dst), GXcopy, {-4, -4, 8, 8}, 2, 2);
  EXPECT_EQ(gc->ops->CopyArea(&src->drawable, &dst->drawable, gc, -4, -4, 8, 8, 2, 2), nullptr);
  EXPECT_TRUE(ReadBits(dst) == expected);
  ASSERT_EQ(ExposureCalls.size(), 1u);
  // The report carries the request as it was made: sourceX stays -4 and width stays 8, not the
  // clipped values.
  const ExposureCall &call = ExposureCalls[0];
  EXPECT_EQ(call.source, &src->drawable);
  EXPECT_EQ(call.destination, &dst->drawable);
  EXPECT_EQ(call.sourceX, -4);
  EXPECT_EQ(call.width, 8);
  EXPECT_EQ(call.destinationX, 2);
  EXPECT_EQ(call.plane, 0u);
  // Wholly inside: nothing to report.
  gc->ops->CopyArea(&src->drawable, &dst->drawable, gc, 1, 1, 8, 8, 2, 2);
  // The count is still the one from the first call.
  EXPECT_EQ(ExposureCalls.size(), 1u);
}

TEST_F(MonofbCopy, TheGCClipBoundsTheDestination) {
  // The first two boxes lie side by side in rows 0 to 2, the third lies in rows 5 to 8, and rows 3
  // and 4 are hidden altogether. The same list feeds the model and the GC.
  const std::vector<Rect> clip = {{0, 0, 10, 3}, {20, 0, 7, 3}, {5, 5, 50, 4}};
  for (unsigned f : {unsigned(GXcopy), unsigned(GXequiv)}) {
    PixmapRecord *src = Random(64, 12), *dst = Random(64, 12);
    GCRecord *gc = NewGC();
    gc->function = static_cast<uint8_t>(f);
    std::vector<WireRectangle> rects;
    for (const Rect &c : clip)
      rects.push_back({int16_t(c.x), int16_t(c.y), uint16_t(c.w), uint16_t(c.h)});
    ClipTo(gc, rects, RectanglesUnsorted);
    Validate(gc, &dst->drawable);
    RefBits expected = ModelCopy(ReadBits(src), ReadBits(dst), f, {3, 1, 60, 11}, 1, 0, clip);
    gc->ops->CopyArea(&src->drawable, &dst->drawable, gc, 3, 1, 60, 11, 1, 0);
    EXPECT_TRUE(ReadBits(dst) == expected) << f;
  }
}

TEST_F(MonofbCopy, CopyPlaneAppliesTheGCColours) {
  struct Case {
    uint32_t fg, bg;
    unsigned f, effective;
  };
  // A source bit of 1 stands for the foreground and 0 for the background, and that colour is then
  // combined by the function. With colours 0 and 1 the source is inverted, so GXxor acts as
  // GXequiv; with both colours 1 the source is constant, so GXcopy sets and GXxor inverts.
  const Case cases[] = {{1, 0, GXcopy, GXcopy}, {0, 1, GXcopy, GXcopyInverted}, {1, 1, GXcopy, GXset},
                        {0, 0, GXcopy, GXclear}, {0, 1, GXxor, GXequiv}, {1, 1, GXxor, GXinvert}};
  for (const Case &c : cases) {
    PixmapRecord *src = Random(40, 6), *dst = Random(40, 6);
    GCRecord *gc = NewGC();
    gc->foreground = c.fg;
    gc->background = c.bg;
    gc->function = static_cast<uint8_t>(c.f);
    Validate(gc, &dst->drawable);
    RefBits expected = ModelCopy(ReadBits(src), ReadBits(dst), c.effective, {2, 1, 33, 4}, 5, 2);
    gc->ops->CopyPlane(&src->drawable, &dst->drawable, gc, 2, 1, 33, 4, 5, 2, 1);
    EXPECT_TRUE(ReadBits(dst) == expected) << c.fg << c.bg << " f " << c.f;
    // The combined op must not be left behind in the GC, whose function belongs to the client.
    EXPECT_EQ(gc->function, c.f);
  }
}

TEST_F(MonofbCopy, CopyPlaneOfAnotherPlaneOfABitmapDrawsNothing) {
  PixmapRecord *src = Random(40, 6), *dst = Random(40, 6);
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  RefBits before = ReadBits(dst);
  // The last argument is a plane bit. A bitmap has plane 1 only, so plane 2 ends the call before
  // any drawing and before any exposure report.
  EXPECT_EQ(gc->ops->CopyPlane(&src->drawable, &dst->drawable, gc, 0, 0, 40, 6, 0, 0, 2), nullptr);
  EXPECT_TRUE(ReadBits(dst) == before);
  EXPECT_TRUE(ExposureCalls.empty());
}

// The registry takes a plain function pointer, so the procedure can leave its evidence only in
// variables outside the test. The test resets the count before the call it checks.
int registeredCalls;
uint32_t registeredPlane;
BoxRegion *RegisteredCopyPlane(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                               uint32_t plane) {
  ++registeredCalls;
  registeredPlane = plane;
  return nullptr;
}

TEST_F(MonofbCopy, ColourSourcesGoThroughTheirScreensProcedure) {
  PixmapRecord *dst = Random(8, 8);
  // Just the header is changed to depth 8. The pixels are still those of a bitmap, which is
  // harmless here because RegisteredCopyPlane ignores its drawables.
  PixmapRecord colour = *dst;
  colour.drawable.depth = 8;
  colour.drawable.bitsPerPixel = 8;
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  ++GenerationNumber;  // a registry of this generation
  // Must run before the registration below. The death test makes the call in a child process, so
  // this process carries on afterwards.
  EXPECT_DEATH(gc->ops->CopyPlane(&colour.drawable, &dst->drawable, gc, 0, 0, 8, 8, 0, 0, 4),
               "No copyPlane proc registered for depth 8");
  // The screen table is global. It lists the bench's screen during the registration alone, and
  // both changed fields are put back straight after it.
  int savedCount = ScreenTable.screenCount;
  ScreenRecord *savedScreen = ScreenTable.screens[0];
  ScreenTable.screenCount = 1;
  ScreenTable.screens[0] = &screen;
  ASSERT_TRUE(monofbRegisterCopyPlane(&screen, RegisteredCopyPlane));
  ScreenTable.screenCount = savedCount;
  ScreenTable.screens[0] = savedScreen;
  registeredCalls = 0;
  gc->ops->CopyPlane(&colour.drawable, &dst->drawable, gc, 0, 0, 8, 8, 0, 0, 4);
  EXPECT_EQ(registeredCalls, 1);
  EXPECT_EQ(registeredPlane, 4u);
  // The screen's private storage is freed by hand, and the pointer is cleared so that nothing
  // later follows it.
  ServerFree(screen.privates);
  screen.privates = nullptr;
}

}  // namespace

namespace {

// Windows are drawn through their screen's pixmap, in screen coordinates.
class MonofbCopyWindows : public MonofbCopy {
 protected:
  // The base comes first, since Random and the screen depend on it. Window a covers 10..39 by
  // 2..11 and b covers 20..49 by 4..13, so they share 20..39 by 4..11.
  void SetUp() override {
    MonofbCopy::SetUp();
    screenBits = Random(80, 20);
    screen.layerPrivate = screenBits;
    Place(&a, 10, 2, 30, 10);
    Place(&b, 20, 4, 30, 10);
  }
  // The clip regions belong to this fixture and are released before the base tears down the rest.
  void TearDown() override {
    miRegionRelease(&a.clipList);
    miRegionRelease(&b.clipList);
    MonofbCopy::TearDown();
  }
  // The clip list is the window's full box in screen coordinates, not reduced where the other
  // window overlaps it, so either window may draw in the shared area. Fields not set here stay
  // zero.
  void Place(WindowRecord *w, int x, int y, int width, int height) {
    std::memset(static_cast<void *>(w), 0, sizeof *w);
    w->drawable = {DrawableWindow, WindowClassInputOutput, 1, 1, 0, int16_t(x), int16_t(y), uint16_t(width),
                   uint16_t(height), &screen, NextSerialNumber()};
    RegionBox box = {int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height)};
    miRegionInitInPlace(&w->clipList, &box, 1);
    w->parent = w;  // not a root
    w->realized = 1;
  }
  PixmapRecord *screenBits;
  WindowRecord a, b;
};

TEST_F(MonofbCopyWindows, OverlappingWindowsCopyCarefully) {
  for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    GCRecord *gc = NewGC();
    Validate(gc, &to->drawable);
    RefBits before = ReadBits(screenBits);
    // In screen coordinates, both clips are the windows' whole insides.
    RefBits expected = before;
    // Both windows resolve to the same pixmap. From a to b, the source 10..29 by 2..7 meets the
    // target 23..42 by 5..10, so the overlap shows only once window origins are added.
    int sx = from->drawable.x, sy = from->drawable.y, tx = to->drawable.x + 3, ty = to->drawable.y + 1;
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 20; ++i) {
        int x = tx + i, y = ty + j;
        if (x < to->drawable.x + 30 && y < to->drawable.y + 10) expected.Set(x, y, before.Get(sx + i, sy + j));
      }
    gc->ops->CopyArea(&from->drawable, &to->drawable, gc, 0, 0, 20, 6, 3, 1);
    ASSERT_TRUE(ReadBits(screenBits) == expected);
  }
}

TEST_F(MonofbCopyWindows, AnUnrealizedDestinationGetsNothing) {
  b.realized = 0;
  GCRecord *gc = NewGC();
  Validate(gc, &b.drawable);
  RefBits before = ReadBits(screenBits);
  // The source also starts 5 pixels left of its window, yet an unrealized destination yields
  // neither a region nor an exposure report.
  EXPECT_EQ(gc->ops->CopyArea(&a.drawable, &b.drawable, gc, -5, 0, 20, 6, 0, 0), nullptr);
  EXPECT_TRUE(ReadBits(screenBits) == before);
  EXPECT_TRUE(ExposureCalls.empty());
}

}  // namespace

namespace {

// Fails the n-th runtime allocation of one size.
struct FailingHeap {
  static inline size_t size = 0;
  static inline int countdown = 0;
  static void *Allocate(size_t bytes) {
    // Requests of other sizes leave the countdown alone. Once it has passed zero, further requests
    // of this size succeed again.
    if (bytes == size && --countdown == 0) return nullptr;
    return std::malloc(bytes);
  }
};

TEST_F(MonofbCopy, AFailedPointOrReorderAllocationCopiesNothing) {
  for (int which : {1, 2}) {
    PixmapRecord *p = Random(64, 16);
    GCRecord *gc = NewGC();
    // Five bands of one box each: five points of 4 bytes per list.
    ClipTo(gc, {{0, 0, 64, 2}, {1, 3, 60, 2}, {2, 6, 50, 2}, {3, 9, 40, 2}, {4, 12, 30, 2}});
    Validate(gc, &p->drawable);
    RefBits before = ReadBits(p);
    // The whole heap table is saved and then restored right after the copy, before the checks run.
    // The failure is armed after Validate, so allocations made there are not counted.
    RuntimeHeap saved = ServerRuntimeHeap;
    FailingHeap::size = 5 * sizeof(ScreenPoint);
    FailingHeap::countdown = which;  // CopyArea's points, then the careful copy's reordered points
    ServerRuntimeHeap.allocate = FailingHeap::Allocate;
    gc->ops->CopyArea(&p->drawable, &p->drawable, gc, 0, 0, 64, 13, 1, 1);
    ServerRuntimeHeap = saved;
    // Zero shows that the intended allocation was reached and refused and that no other of that
    // size followed; a further one would leave -1.
    EXPECT_EQ(FailingHeap::countdown, 0) << which;
    EXPECT_TRUE(ReadBits(p) == before) << which;
  }
}

}  // namespace

namespace {

// Coordinates at the ends of the 16-bit range and sizes up to 65535: the
// sums are made in 32 bits and cut to the region range, never wrapped.
TEST_F(MonofbCopy, ExtremeCoordinatesStayInsideTheBitmaps) {
  PixmapRecord *wide = Random(40000, 2), *small = Random(64, 4);
  GCRecord *gc = NewGC();
  Validate(gc, &small->drawable);
  RefBits before = ReadBits(small);
  // The source columns 32000..39999 exist, but they land at -32768..-24769, far left of the small
  // bitmap. A wrapped sum could bring them back into view.
  gc->ops->CopyArea(&wide->drawable, &small->drawable, gc, 32000, 0, 65535, 2, -32768, 0);
  gc->ops->CopyArea(&wide->drawable, &small->drawable, gc, -32768, -32768, 65535, 65535, 32767, 32767);
  EXPECT_TRUE(ReadBits(small) == before);
  // Within reach: the first 64 pixels of the wide bitmap's second half.
  RefBits expected = ModelCopy(ReadBits(wide), before, GXcopy, {20000, 0, 64, 2}, 0, 1);
  gc->ops->CopyArea(&wide->drawable, &small->drawable, gc, 20000, 0, 64, 2, 0, 1);
  EXPECT_TRUE(ReadBits(small) == expected);

  GCRecord *wideGC = NewGC();
  Validate(wideGC, &wide->drawable);
  // Each row holds 65535 pixels plus 31 bits of left padding, rounded up to whole 32-bit words:
  // 2049 words, or 8196 bytes.
  std::vector<uint8_t> image(size_t(((65535 + 31 + 31) / 32) * 4) * 2, 0xFF);
  // The right edge falls at -32768 + 65535 = 32767, so this image covers columns 0 to 32766 of the
  // bitmap.
  wideGC->ops->PutImage(&wide->drawable, wideGC, 1, -32768, 0, 65535, 2, 31, 0, image.data());
  wideGC->ops->PutImage(&wide->drawable, wideGC, 1, 32767, 1, 65535, 2, 31, 2, image.data());
  std::vector<uint8_t> out(size_t(((65535 + 31) / 32) * 4) * 2);
  // The requested width runs far beyond column 39999, so the loop below samples just columns that
  // exist.
  monofbGetImage(&wide->drawable, 30000, 0, 65535, 2, 2, 1, out.data());
  RefBits bits = ReadBits(wide);
  // Pixels are packed with the lowest bit first: column 30997 is offset 997, which is byte 124,
  // bit 5.
  for (int x = 30000; x < 32767; x += 997) EXPECT_EQ((out[size_t(x - 30000) >> 3] >> ((x - 30000) & 7)) & 1, bits.Get(x, 0));
}

}  // namespace
