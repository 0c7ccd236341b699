// Banked stipple fills against a per-pixel model at 4, 16 and 64 KiB banks:
// boxes from rotated 32-pixel stipples by the default procedures and the
// speed-ups (which must agree), boxes and spans from stipples of any width,
// runs that cross bank ends (also on 1024-pixel rows that end at a window
// end), spans into pixmaps, and plane copies between window and pixmap.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "banked_screen.h"
#include "cfb.h"
#include "monofb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// A one-bit pixmap filled with random words, together with the lookup the model uses to read it
// back. The fill is by whole words, so the padding bits after the width are random as well. At
// never reads them, which means a fill that strays into the padding shows up as wrong pixels.
struct Stipple {
  TestPixmap bits;
  Stipple(ScreenRecord *screen, int w, int h, std::mt19937 &rng) : bits(screen, w, h, 1) {
    for (auto &word : bits.words) word = uint32_t(rng());
  }
  // The double remainder wraps negative coordinates into the pattern, as pixels left of or above
  // the pattern origin need: at width 13, x = -1 gives (-1 + 13) % 13 = 12. Bits run from the low
  // end of each word, so at width 33 column 32 is bit 0 of the row's second word.
  bool At(long x, long y) const {
    const PixmapRecord &p = bits.pixmap;
    const long w = p.drawable.width, h = p.drawable.height;
    const long sx = ((x % w) + w) % w, sy = ((y % h) + h) % h;
    return (bits.words[size_t(sy) * size_t(p.stride / 4) + size_t(sx / 32)] >> (sx % 32)) & 1;
  }
};

// Couples the banked screen and its GC with a model: Use sets the GC up for a stipple, Paint
// applies the same fill to the model one row at a time, and the test compares the two memories.
// Paint has to get the same style, rop, colours and origin as Use, since neither checks the other.
struct Fill : ModelScreen {
  PixmapRecord *rotated = nullptr;
  Fill(size_t bank, int stride, int rows, std::mt19937 &rng) : ModelScreen(bank, stride, rows, rng) {}
  // The rotated copy belongs to Fill. This body runs before the ModelScreen base is destroyed, so
  // the screen still exists while the pixmap is freed.
  ~Fill() {
    if (rotated) cfb8FreePixmap(rotated);
  }
  void Use(Stipple &stipple, unsigned style, unsigned rop, uint8_t fg, uint8_t bg, uint8_t pm, WirePoint origin) {
    t.SetRop(rop, fg, pm);
    t.gc.background = bg;
    t.gc.fillStyle = style;
    t.gc.stipple = &stipple.bits.pixmap;
    t.gc.patternOrigin = origin;
    const int w = stipple.bits.pixmap.drawable.width;
    // Holds for widths 1, 2, 4, 8, 16 and 32, whose pattern repeats evenly in a 32-bit word.
    // Widths such as 3, 13 or 33 get no rotated pixmap here and must be drawn by the procedures
    // for any width.
    if (w <= 32 && (w & (w - 1)) == 0) {
      // What validation keeps: the stipple widened to 32 and rotated.
      PixmapRecord *wide = cfb8DuplicatePixmap(&stipple.bits.pixmap);
      // Padding works on the duplicate, so the stipple that the model reads keeps its own width.
      // It has to come before the rotation, which then turns full 32-pixel rows.
      cfb8PadTileToWord(wide);
      monofbDuplicateRotated(wide, &rotated, origin.x, origin.y);
      cfb8FreePixmap(wide);
      t.priv.rotatedPixmap = rotated;
    }
  }
  // Works in screen coordinates without clipping, so the caller must keep the row inside the
  // stride. Set bits take the foreground through the raster op. Clear bits take the background
  // only in the opaque style, and otherwise leave the pixel alone. With origin x = 4, screen
  // column 5 reads stipple column 1.
  void Paint(const Stipple &stipple, int x, int y, int w, unsigned style, unsigned rop, uint8_t fg, uint8_t bg,
             uint8_t pm, WirePoint origin) {
    for (int k = 0; k < w; ++k) {
      uint8_t &p = model[size_t(y) * s.stride + x + k];
      if (stipple.At(long(x + k) - origin.x, long(y) - origin.y))
        p = RopByte(rop, fg, p, pm);
      else if (style == FillOpaqueStippled)
        p = RopByte(rop, bg, p, pm);
    }
  }
};

using BoxProc = void (*)(DrawableHeader *, GCRecord *, int, const RegionBox *);

// Both procedures are held to the same model, which is how their agreement is shown. Raster ops 3,
// 6 and 11 are copy, xor and or-reverse, the last under a partial plane mask, so destination bits
// matter as well as source bits.
TEST(Vga256StippleFill, WordStippleBoxesByDefaultAndFastProceduresAgreeWithTheModel) {
  std::mt19937 rng(71);
  for (size_t bank : BankSizes)
    for (int stride : {1000, 1024})
      for (unsigned style : {FillStippled, FillOpaqueStippled})
        for (auto [rop, pm] : {std::pair{3u, uint8_t(0xFF)}, std::pair{6u, uint8_t(0xFF)}, std::pair{11u, uint8_t(0x3C)}})
          for (bool fast : {false, true}) {
            Fill f(bank, stride, 80, rng);
            // Widths of 8, 16 or 32 only, so Use leaves a rotated pixmap in place for the word
            // procedures.
            Stipple stipple(&f.s.screen, 8 << (rng() % 3), 5, rng);
            const WirePoint origin = {int16_t(int(rng() % 64) - 32), int16_t(int(rng() % 10) - 5)};
            f.Use(stipple, style, rop, 0xC3, 0x5A, pm, origin);
            // Left edges at 0, 1, 3, 5 and 13 start at different bits of a word, and the two-pixel
            // box begins and ends inside one. The last box overlaps several others, so under xor a
            // pixel painted too often or too rarely shows.
            const std::vector<RegionBox> boxes = {
                {0, 0, 63, 4},   {1, 4, 65, 9},   {3, 9, 67, 12}, {int16_t(stride - 200), 12, int16_t(stride), 70},
                {13, 70, 15, 71}, {5, 71, 300, 80}, {2, 1, 40, 78}};
            for (const RegionBox &b : boxes)
              for (int y = b.y1; y < b.y2; ++y) f.Paint(stipple, b.x1, y, b.x2 - b.x1, style, rop, 0xC3, 0x5A, pm, origin);
            BoxProc proc = style == FillStippled ? (fast ? vga256FillBoxesWordStippleFast : vga256FillBoxesWordStipple)
                                                 : (fast ? vga256FillBoxesWordOpaqueStippleFast
                                                         : vga256FillBoxesWordOpaqueStipple);
            // All boxes go in one call, because the bound below is for a whole call: at stride
            // 1024 and 4 KiB banks the 81920 bytes make 81919 / 4096 + 1 = 20 banks.
            proc(&f.s.root->drawable, &f.t.gc, int(boxes.size()), boxes.data());
            // The last box goes back up over the banks the others filled.
            EXPECT_LE(f.s.BankSwitches(), int((size_t(stride) * 80 - 1) / bank) + 1) << "bank " << bank;
            ASSERT_EQ(f.s.Memory(), f.model) << "bank " << bank << " stride " << stride << " style " << style
                                             << " rop " << rop << (fast ? " fast" : "");
            ASSERT_TRUE(f.s.GuardsIntact());
          }
}

// Odd widths are drawn with copy and even ones with xor. The origin moves with the width, from -35
// at width 1 to 460 at width 100, so the pattern phase is tried on both sides of zero.
TEST(Vga256StippleFill, AnyWidthBoxesAndSpansAndWordSpans) {
  std::mt19937 rng(72);
  for (size_t bank : BankSizes)
    for (int width : {1, 3, 7, 13, 16, 32, 33, 100})
      for (unsigned style : {FillStippled, FillOpaqueStippled}) {
        Fill f(bank, 1000, 60, rng);
        Stipple stipple(&f.s.screen, width, 1 + width % 4, rng);
        const unsigned rop = width % 2 ? 3u : 6u;
        const WirePoint origin = {int16_t(width * 5 - 40), -3};
        f.Use(stipple, style, rop, 0x81, 0x7E, 0xFF, origin);
        const std::vector<RegionBox> boxes = {{0, 0, 4, 3}, {1, 3, 3, 5}, {990, 5, 1000, 20}, {2, 20, 900, 30}};
        for (const RegionBox &b : boxes)
          for (int y = b.y1; y < b.y2; ++y) f.Paint(stipple, b.x1, y, b.x2 - b.x1, style, rop, 0x81, 0x7E, 0xFF, origin);
        // These boxes stay in rows 0 to 29 and the spans below start at row 30, so a mismatch
        // comes from one of the two and not from their overlap.
        vga256FillBoxesAnyStipple(&f.s.root->drawable, &f.t.gc, int(boxes.size()), boxes.data());
        // Spans, each crossing bank ends at the small banks.
        std::vector<WirePoint> points;
        std::vector<int32_t> widths;
        for (int y = 30; y < 60; y += 2) {
          // The start is at most 299 and the width at most 700, so a span ends at 999 or before
          // and the unclipped model stays within its 1000-pixel row.
          points.push_back({int16_t(rng() % 300), int16_t(y)});
          widths.push_back(int32_t(1 + rng() % 700));
        }
        for (size_t i = 0; i < points.size(); ++i)
          f.Paint(stipple, points[i].x, points[i].y, widths[i], style, rop, 0x81, 0x7E, 0xFF, origin);
        // Widths 1, 16 and 32 have the rotated pixmap from Use and take the word span procedures.
        // The other widths take the general one.
        if (f.t.priv.rotatedPixmap)
          (style == FillStippled ? vga256PaintSpansWordStipple : vga256PaintSpansWordOpaqueStipple)(
              &f.s.root->drawable, &f.t.gc, int(points.size()), points.data(), widths.data(), true);
        else
          vga256UnnaturalStippleFS(&f.s.root->drawable, &f.t.gc, int(points.size()), points.data(), widths.data(),
                                   true);
        ASSERT_EQ(f.s.Memory(), f.model) << "bank " << bank << " width " << width << " style " << style;
        ASSERT_TRUE(f.s.GuardsIntact());
      }
}

// Copy with a full plane mask makes each result either foreground or background, so the expected
// bytes are read straight from the stipple. With origin (4, 1), pixel (5, 2) shows stipple bit (1,
// 1).
TEST(Vga256StippleFill, SpansIntoPixmapsAreTheFrameBuffersWork) {
  std::mt19937 rng(73);
  Fill f(0x1000, 1000, 10, rng);
  Stipple stipple(&f.s.screen, 13, 3, rng);
  f.Use(stipple, FillOpaqueStippled, GXcopy, 0x11, 0xEE, 0xFF, {4, 1});
  TestPixmap p(&f.s.screen, 90, 4, 8);
  WirePoint points[] = {{0, 0}, {5, 2}};
  int32_t widths[] = {90, 40};
  BoxRegion *clip = RegionOf({{0, 0, 90, 4}});
  BoxRegion *saved = f.t.priv.compositeClip;
  // The GC was set up for the screen, so a clip of the pixmap's 90x4 size stands in during the
  // call. The old clip goes back before this region is freed, leaving the GC no dangling pointer.
  f.t.priv.compositeClip = clip;
  vga256UnnaturalStippleFS(&p.pixmap.drawable, &f.t.gc, 2, points, widths, true);
  for (int i = 0; i < 2; ++i)
    for (int x = points[i].x; x < points[i].x + widths[i]; ++x)
      ASSERT_EQ(p.Bytes()[size_t(points[i].y) * p.pixmap.stride + x], stipple.At(x - 4, points[i].y - 1) ? 0x11 : 0xEE)
          << x;
  f.t.priv.compositeClip = saved;
  miRegionFree(clip);
}

// One plane between the window and a pixmap, both ways, through a bitmap of
// the part that can be read.
TEST(Vga256StippleFill, PlaneCopiesBetweenWindowAndPixmap) {
  std::mt19937 rng(74);
  for (size_t bank : BankSizes) {
    Fill f(bank, 1000, 100, rng);
    f.t.SetRop(GXcopy, 0xA0, 0xFF);
    f.t.gc.background = 0x0A;
    TestPixmap p(&f.s.screen, 300, 40, 8);
    std::vector<uint8_t> pixels = RandomBytes(size_t(p.pixmap.stride) * 40, rng);
    std::memcpy(p.Bytes(), pixels.data(), pixels.size());
    // The copy fills columns 700 to 999, up to the right edge of the screen. A set plane bit
    // becomes the foreground 0xA0 and a clear one the background 0x0A. The caller owns the
    // returned region, which may be null.
    BoxRegion *exposed = vga256CopyPlane(&p.pixmap.drawable, &f.s.root->drawable, &f.t.gc, 0, 0, 300, 40, 700, 50, 0x2);
    if (exposed) miRegionFree(exposed);
    // The model has to take this copy in, since the way back reads its expected plane from the
    // model.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x)
        f.model[size_t(50 + y) * 1000 + 700 + x] = (pixels[size_t(y) * p.pixmap.stride + x] & 0x2) ? 0xA0 : 0x0A;
    ASSERT_EQ(f.s.Memory(), f.model) << "pixmap to window, bank " << bank;
    TestPixmap back(&f.s.screen, 300, 40, 8);
    // Clipping applies to the destination, which is now a 300x40 pixmap instead of the window.
    BoxRegion *clip = RegionOf({{0, 0, 300, 40}});
    BoxRegion *saved = f.t.priv.compositeClip;
    f.t.priv.compositeClip = clip;
    // The source starts 50 columns left of and 5 rows above the area just written, so it mixes
    // random pixels with copied ones. In the copied part plane 0x80 is set in 0xA0 and clear in
    // 0x0A.
    exposed = vga256CopyPlane(&f.s.root->drawable, &back.pixmap.drawable, &f.t.gc, 650, 45, 300, 40, 0, 0, 0x80);
    if (exposed) miRegionFree(exposed);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x)
        ASSERT_EQ(back.Bytes()[size_t(y) * back.pixmap.stride + x],
                  (f.model[size_t(45 + y) * 1000 + 650 + x] & 0x80) ? 0xA0 : 0x0A)
            << "window to pixmap, bank " << bank << " at " << x << "," << y;
    f.t.priv.compositeClip = saved;
    miRegionFree(clip);
  }
}

}  // namespace
