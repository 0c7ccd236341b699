// Every drawing operation of a GC in the full state, at each depth and with
// several GC configurations: what it draws on a partly covered window with
// backing store must equal what the same operation draws on a plain
// pixmap, both where the window shows and in its backing pixmap.
#include <functional>
#include <random>
#include <string>

#include "core/test_fonts.h"
#include "font_library.h"
#include "mi/backing_screen.h"

namespace backing_test {
namespace {

constexpr int W = 40, H = 30;

// The values a GC of a case is made with.
struct GCValues {
  const char *name;
  uint32_t mask;
  std::vector<uint32_t> values;  // a tile or stipple value is filled in by the test
};

template <class T>
class BackingShadowTest : public BackingScreen<T::value> {
 public:
  static constexpr int PSZ = T::value;
  static inline test_fonts::Directory *fonts = nullptr;
  static void SetUpTestSuite() { fonts = new test_fonts::Directory; }
  static void TearDownTestSuite() {
    delete fonts;
    fonts = nullptr;
  }

  void SetUp() override {
    BackingScreen<PSZ>::SetUp();
    library = std::make_unique<test_fonts::LibraryBench>(fonts->path);
    font = library->Open(test_fonts::Proportional().name);
    ASSERT_NE(font, nullptr);
    const uint32_t r = this->root()->drawable.id;
    window = this->Make(1, r, 4, 4, W, H, BackingStoreAlways, 0x21);
    this->Fill(window, 0x35, 3, 3, 30, 10);
    this->Fill(window, 0x1C, 10, 16, 25, 12);
    this->Make(2, r, 22, 14, 30, 30, BackingStoreNotUseful, 0x41);
    reference = this->screen->CreatePixmap(this->screen, W, H, PSZ);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) SetPixel(reference, x, y, this->models[window->drawable.id].At(x, y));
    source = Random(W, H, PSZ, 7);
    bitmap = Random(W, H, 1, 11);
    tile = Random(5, 3, PSZ, 13);
    stipple = Random(7, 5, 1, 17);
  }
  void TearDown() override {
    for (PixmapRecord *p : {reference, source, bitmap, tile, stipple}) this->screen->FreePixmap(p);
    for (GCRecord *gc : this->gcs) ReleaseGC(gc, 0);
    this->gcs.clear();
    library.reset();
    BackingScreen<PSZ>::TearDown();
  }

  static void SetPixel(PixmapRecord *p, int x, int y, uint32_t v) {
    auto *row = static_cast<uint8_t *>(p->pixels) + long(y) * p->stride;
    if (p->drawable.bitsPerPixel == 1) {
      row[x >> 3] = uint8_t((row[x >> 3] & ~(1u << (x & 7))) | ((v & 1u) << (x & 7)));
      return;
    }
    std::memcpy(row + x * (PSZ / 8), &v, PSZ / 8);
  }
  PixmapRecord *Random(int w, int h, int depth, unsigned seed) {
    PixmapRecord *p = this->screen->CreatePixmap(this->screen, w, h, depth);
    std::mt19937 random(seed);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) SetPixel(p, x, y, random() & 0xFF);
    return p;
  }

  // The GC of a configuration for a drawable, validated for it.
  GCRecord *GCFor(DrawableHeader *d, const GCValues &c) {
    std::vector<uint32_t> values = c.values;
    GCRecord *gc = this->MakeGC(d, c.mask, values);
    const uintptr_t font_[] = {reinterpret_cast<uintptr_t>(font)};
    ApplyGCValueList(gc, GCFont, font_, true);
    if (c.mask & GCFillStyle) {
      const uintptr_t patterns[] = {reinterpret_cast<uintptr_t>(tile), reinterpret_cast<uintptr_t>(stipple)};
      ApplyGCValueList(gc, GCTile | GCStipple, patterns, true);
    }
    this->Validate(d, gc);
    return gc;
  }

  // Runs the operation on the window and on the reference pixmap and
  // compares: the window's visible pixels on the screen and its saved
  // pixels in the backing pixmap must be the reference's.
  void Check(const std::string &name, const GCValues &c, const std::function<void(DrawableHeader *, GCRecord *)> &op) {
    SCOPED_TRACE(name + " with " + c.name);
    GCRecord *onWindow = GCFor(&window->drawable, c);
    ASSERT_TRUE(miBackingStoreGCIsFull(onWindow));
    GCRecord *onPixmap = GCFor(&reference->drawable, c);
    op(&window->drawable, onWindow);
    op(&reference->drawable, onPixmap);
    BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
    ASSERT_NE(bs->backingPixmap, nullptr);
    int wrongShown = 0, wrongSaved = 0, saved = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint32_t expected = this->PixmapPixel(reference, x, y);
        const int sx = window->drawable.x + x, sy = window->drawable.y + y;
        if (window_test::RegionHas(&window->clipList, sx, sy)) wrongShown += this->ScreenPixel(sx, sy) != expected;
        if (window_test::RegionHas(&bs->savedRegion, x, y)) {
          saved++;
          wrongSaved += this->PixmapPixel(bs->backingPixmap, x - bs->pixmapX, y - bs->pixmapY) != expected;
        }
      }
    EXPECT_GT(saved, 0);
    EXPECT_EQ(wrongShown, 0);
    EXPECT_EQ(wrongSaved, 0);
  }

  // Span starts for a drawable: a GC that translates takes a window's in
  // screen coordinates.
  static std::vector<ScreenPoint> SpanStarts(DrawableHeader *d, GCRecord *gc) {
    std::vector<ScreenPoint> points;
    const int ox = gc->translate ? d->x : 0, oy = gc->translate ? d->y : 0;
    for (int y = 2; y < H - 1; y += 3) points.push_back({int16_t(ox + (y * 7) % 15), int16_t(oy + y)});
    return points;
  }
  std::vector<CharInfo *> Glyphs(const char *text) {
    std::vector<CharInfo *> glyphs(std::strlen(text));
    glyphs.resize(FontGlyphsOf(font, glyphs.size(), reinterpret_cast<const uint8_t *>(text), GlyphEncoding::Linear8,
                               glyphs.data()));
    return glyphs;
  }

  std::unique_ptr<test_fonts::LibraryBench> library;
  FontRecord *font = nullptr;
  WindowRecord *window = nullptr;
  PixmapRecord *reference = nullptr, *source = nullptr, *bitmap = nullptr, *tile = nullptr, *stipple = nullptr;
};
TYPED_TEST_SUITE(BackingShadowTest, Builds);

const std::vector<GCValues> Configurations = {
    {"solid copy", GCForeground | GCBackground, {0x5A, 0x17}},
    {"xor under a plane mask", GCFunction | GCPlaneMask | GCForeground | GCBackground, {GXxor, 0x3C, 0x66, 0x09}},
    {"tiles", GCForeground | GCFillStyle | GCTileStipXOrigin | GCTileStipYOrigin, {0x44, FillTiled, 3, 1}},
    {"opaque stipples", GCForeground | GCBackground | GCFillStyle | GCTileStipXOrigin, {0x71, 0x12, FillOpaqueStippled, 2}},
    {"wide dashed lines", GCForeground | GCLineWidth | GCLineStyle | GCCapStyle, {0x2B, 3, LineDoubleDash, CapRound}},
};

TYPED_TEST(BackingShadowTest, EveryOperationDrawsTheSameIntoTheBackingPixmap) {
  using F = TestFixture;
  F &f = *this;
  for (const GCValues &c : Configurations) {
    f.Check("PaintSpans", c, [](DrawableHeader *d, GCRecord *gc) {
      auto points = F::SpanStarts(d, gc);
      std::vector<int32_t> widths(points.size());
      for (size_t i = 0; i < widths.size(); i++) widths[i] = int32_t(12 + 3 * i);
      gc->ops->PaintSpans(d, gc, int(points.size()), points.data(), widths.data(), true);
    });
    f.Check("WriteSpans", c, [](DrawableHeader *d, GCRecord *gc) {
      auto points = F::SpanStarts(d, gc);
      std::vector<int32_t> widths(points.size(), 30);
      std::vector<uint8_t> pixels(points.size() * PaddedLineBytes(30, d->depth));
      for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 37);
      gc->ops->WriteSpans(d, gc, pixels.data(), points.data(), widths.data(), int(points.size()), true);
    });
    f.Check("PutImage ZPixmap", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<uint8_t> image(size_t(PaddedLineBytes(14, d->depth)) * 11);
      for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 13 + 5);
      gc->ops->PutImage(d, gc, d->depth, 20, 10, 14, 11, 0, 2, image.data());
    });
    f.Check("PutImage XYBitmap", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<uint8_t> bits(4 * 9);
      for (size_t i = 0; i < bits.size(); i++) bits[i] = uint8_t(0xA5 ^ (i * 29));
      gc->ops->PutImage(d, gc, 1, 15, 17, 20, 9, 3, 0, bits.data());
    });
    f.Check("CopyArea", c, [&f](DrawableHeader *d, GCRecord *gc) {
      BoxRegion *r = gc->ops->CopyArea(&f.source->drawable, d, gc, 3, 2, 25, 17, 12, 9);
      if (r) miRegionFree(r);
    });
    f.Check("CopyPlane", c, [&f](DrawableHeader *d, GCRecord *gc) {
      BoxRegion *r = gc->ops->CopyPlane(&f.bitmap->drawable, d, gc, 1, 4, 30, 20, 9, 8, 1);
      if (r) miRegionFree(r);
    });
    for (int mode : {0, 1}) {
      const std::string m = mode ? " Previous" : " Origin";
      f.Check("PolyPoint" + m, c, [mode](DrawableHeader *d, GCRecord *gc) {
        std::vector<WirePoint> p = {{30, 20}, {2, 3}, {1, 1}, {5, -2}, {-3, 4}};
        gc->ops->PolyPoint(d, gc, mode, int(p.size()), p.data());
      });
      f.Check("PolyLine" + m, c, [mode](DrawableHeader *d, GCRecord *gc) {
        std::vector<WirePoint> p = {{2, 2}, {36, 25}, {20, 28}, {28, 12}};
        if (mode) p = {{2, 2}, {34, 23}, {-16, 3}, {8, -16}};
        gc->ops->PolyLine(d, gc, mode, int(p.size()), p.data());
      });
      f.Check("FillPoly" + m, c, [mode](DrawableHeader *d, GCRecord *gc) {
        std::vector<WirePoint> p = {{5, 4}, {38, 18}, {15, 29}, {25, 10}};
        if (mode) p = {{5, 4}, {33, 14}, {-23, 11}, {10, -19}};
        gc->ops->FillPoly(d, gc, 0, mode, int(p.size()), p.data());
      });
    }
    f.Check("PolySegment", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<WireSegment> s = {{1, 1, 38, 28}, {30, 2, 18, 27}, {0, 20, 39, 20}};
      gc->ops->PolySegment(d, gc, int(s.size()), s.data());
    });
    f.Check("PolyRectangle", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<WireRectangle> r = {{3, 3, 30, 20}, {18, 12, 15, 12}};
      gc->ops->PolyRectangle(d, gc, int(r.size()), r.data());
    });
    f.Check("PolyFillRectangle", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<WireRectangle> r = {{3, 3, 30, 20}, {18, 12, 15, 12}, {-5, 25, 60, 3}};
      gc->ops->PolyFillRectangle(d, gc, int(r.size()), r.data());
    });
    f.Check("PolyArc", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<WireArc> a = {{6, 4, 30, 22, 0, 360 * 64}, {16, 10, 20, 16, 45 * 64, 200 * 64}};
      gc->ops->PolyArc(d, gc, int(a.size()), a.data());
    });
    f.Check("PolyFillArc", c, [](DrawableHeader *d, GCRecord *gc) {
      std::vector<WireArc> a = {{6, 4, 30, 22, 0, 360 * 64}, {16, 10, 20, 16, 45 * 64, 200 * 64}};
      gc->ops->PolyFillArc(d, gc, int(a.size()), a.data());
    });
    f.Check("PolyText8", c, [](DrawableHeader *d, GCRecord *gc) {
      uint8_t text[] = "Backing";
      EXPECT_GT(gc->ops->PolyText8(d, gc, 14, 22, 7, text), 14);
    });
    f.Check("PolyText16", c, [](DrawableHeader *d, GCRecord *gc) {
      uint8_t text[] = {0, 'S', 0, 't', 0, 'o', 0, 'r', 0, 'e'};
      gc->ops->PolyText16(d, gc, 16, 25, 5, reinterpret_cast<uint16_t *>(text));
    });
    f.Check("ImageText8", c, [](DrawableHeader *d, GCRecord *gc) {
      uint8_t text[] = "shadow";
      gc->ops->ImageText8(d, gc, 12, 18, 6, text);
    });
    f.Check("ImageText16", c, [](DrawableHeader *d, GCRecord *gc) {
      uint8_t text[] = {0, 'G', 0, 'C', 0, 's'};
      gc->ops->ImageText16(d, gc, 20, 27, 3, reinterpret_cast<uint16_t *>(text));
    });
    f.Check("DrawGlyphs", c, [&f](DrawableHeader *d, GCRecord *gc) {
      auto glyphs = f.Glyphs("glyphs");
      gc->ops->DrawGlyphs(d, gc, 15, 20, unsigned(glyphs.size()), glyphs.data(), nullptr);
    });
    f.Check("DrawImageGlyphs", c, [&f](DrawableHeader *d, GCRecord *gc) {
      auto glyphs = f.Glyphs("images");
      gc->ops->DrawImageGlyphs(d, gc, 18, 24, unsigned(glyphs.size()), glyphs.data(), nullptr);
    });
    f.Check("FillThroughBitmap", c, [&f](DrawableHeader *d, GCRecord *gc) {
      const int ox = gc->translate ? d->x : 0, oy = gc->translate ? d->y : 0;
      gc->ops->FillThroughBitmap(gc, f.bitmap, d, 26, 17, ox + 12, oy + 10);
    });
  }
}

}  // namespace
}  // namespace backing_test
