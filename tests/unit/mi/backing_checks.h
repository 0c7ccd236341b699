// The checks that every screen layer with backing store must pass, on the
// bench of backing_screen.h: sequences of cover, uncover, move, unmap and
// draw with each backing-store value against the model of what windows
// show and which Expose events arrive, and every drawing operation of a
// shadowed GC against the same operation on a pixmap.
#pragma once
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/test_fonts.h"
#include "font_library.h"
#include "mi/backing_screen.h"

namespace backing_test {

// One step of a sequence, and whether it maps the watched window anew.
struct Step {
  std::string name;
  std::function<void()> run;
  bool mapsAgain = false;
};

// Runs the steps on the watched window w (background bg) and checks after
// each: a NotUseful window is told exactly what became visible; a window
// whose backing store serves it is told nothing (a WhenMapped one all of
// itself when mapped again) and keeps its contents, on the screen and
// through GetImage.
template <class Fixture>
void RunSteps(Fixture *f, WindowRecord *w, uint32_t bg, const std::vector<Step> &steps) {
  const uint32_t id = w->drawable.id;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    PixelSet before = w->viewable ? f->ClipPixels(w) : PixelSet{};
    f->client().output.clear();
    step.run();
    PixelSet exposed = ExposedPixels(f->client(), id);
    if (w->backingStore == BackingStoreNotUseful) {
      PixelSet after = w->viewable ? f->ClipPixels(w) : PixelSet{};
      EXPECT_EQ(exposed, Minus(after, before));
    } else if (w->backingStore == BackingStoreWhenMapped && step.mapsAgain) {
      EXPECT_EQ(exposed.size(), size_t(w->drawable.width) * w->drawable.height);
    } else {
      EXPECT_TRUE(exposed.empty()) << exposed.size() << " pixels exposed";
    }
    f->ApplyExposures(w, bg);
    ASSERT_NO_FATAL_FAILURE(f->ExpectScreenMatchesModel());
    if (w->viewable && w->backingStore != BackingStoreNotUseful) f->ExpectImageMatchesModel(w);
  }
}

// Cover, uncover, move off the screen and back, restack, unmap and map a
// window with each backing-store value, drawing on it between the steps.
template <class F>
void CoverUncoverMoveUnmapAndDraw(F &f) {
  for (unsigned value : {unsigned(BackingStoreNotUseful), unsigned(BackingStoreWhenMapped), BackingStoreAlways}) {
    SCOPED_TRACE("backing store " + std::to_string(value));
    const uint32_t r = f.root()->drawable.id;
    WindowRecord *w = f.Make(1, r, 6, 5, 30, 22, value, 0x21, 1);
    f.Fill(w, 0x31, 2, 2, 26, 5);
    f.Fill(w, 0x32, 0, 12, 30, 4);
    WindowRecord *cover = f.Make(2, r, 20, 10, 25, 20, BackingStoreNotUseful, 0x41, 1, false);
    WindowRecord *child = f.Make(3, w->drawable.id, 3, 8, 8, 6, BackingStoreNotUseful, 0x51);
    std::vector<Step> steps = {
        {"cover", [&] { f.Map(cover); }},
        {"draw under the cover", [&] { f.Fill(w, 0x33, 14, 3, 16, 16); }},
        {"move the cover", [&] { f.Move(cover, 3, 2); }},
        {"draw again", [&] { f.Fill(w, 0x34, 0, 0, 10, 30); }},
        {"uncover", [&] { f.Unmap(cover); }},
        {"move off screen", [&] { f.Move(w, -12, 30); }},
        {"draw off screen", [&] { f.Fill(w, 0x35, 0, 18, 30, 4); }},
        {"move back", [&] { f.Move(w, 6, 5); }},
        {"cover again", [&] { f.Map(cover); }},
        {"raise over the cover", [&] { f.Raise(w); }},
        {"lower under the cover", [&] { f.Raise(cover); }},
        {"unmap the child", [&] { f.Unmap(child); }},
        {"unmap", [&] { f.Unmap(w); }},
        {"draw while unmapped", [&] { f.Fill(w, 0x36, 4, 4, 6, 6); }},
        {"map", [&] { f.Map(w); }, true},
        {"uncover once more", [&] { f.Unmap(cover); }},
    };
    // Drawing while unmapped reaches only an Always window's store.
    RunSteps(&f, w, 0x21, steps);
    f.Destroy(cover);
    f.Destroy(w);
    f.models.clear();
    f.ClearRoot();
  }
}

constexpr int W = 40, H = 30;

// The values a GC of a configuration is made with.
struct GCValues {
  const char *name;
  uint32_t mask;
  std::vector<uint32_t> values;  // the tile and stipple are the bench's
};

inline const std::vector<GCValues> Configurations = {
    {"solid copy", GCForeground | GCBackground, {0x5A, 0x17}},
    {"xor under a plane mask", GCFunction | GCPlaneMask | GCForeground | GCBackground, {GXxor, 0x3C, 0x66, 0x09}},
    {"tiles", GCForeground | GCFillStyle | GCTileStipXOrigin | GCTileStipYOrigin, {0x44, FillTiled, 3, 1}},
    {"opaque stipples", GCForeground | GCBackground | GCFillStyle | GCTileStipXOrigin,
     {0x71, 0x12, FillOpaqueStippled, 2}},
    {"wide dashed lines", GCForeground | GCLineWidth | GCLineStyle | GCCapStyle, {0x2B, 3, LineDoubleDash, CapRound}},
};

// A partly covered window with backing store Always and a reference pixmap
// of its size holding the same contents, the patterns, source drawables
// and font the operations use, on a bench of one pixel size.
template <int PSZ>
class OperationBench {
 public:
  explicit OperationBench(BackingBench<PSZ> &bench) : b(bench) {}
  // Made once per test program: the fonts' directory.
  static test_fonts::Directory &Fonts() {
    static test_fonts::Directory directory;
    return directory;
  }

  void SetUp() {
    library = std::make_unique<test_fonts::LibraryBench>(Fonts().path);
    font = library->Open(test_fonts::Proportional().name);
    ASSERT_NE(font, nullptr);
    const uint32_t r = b.root()->drawable.id;
    window = b.Make(1, r, 4, 4, W, H, BackingStoreAlways, 0x21);
    b.Fill(window, 0x35, 3, 3, 30, 10);
    b.Fill(window, 0x1C, 10, 16, 25, 12);
    b.Make(2, r, 22, 14, 30, 30, BackingStoreNotUseful, 0x41);
    reference = b.screen->CreatePixmap(b.screen, W, H, PSZ);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) SetPixel(reference, x, y, b.models[window->drawable.id].At(x, y));
    source = Random(W, H, PSZ, 7);
    bitmap = Random(W, H, 1, 11);
    tile = Random(5, 3, PSZ, 13);
    stipple = Random(7, 5, 1, 17);
  }
  void TearDown() {
    for (PixmapRecord *p : {reference, source, bitmap, tile, stipple})
      if (p) b.screen->FreePixmap(p);
    for (GCRecord *gc : b.gcs) ReleaseGC(gc, 0);
    b.gcs.clear();
    library.reset();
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
    PixmapRecord *p = b.screen->CreatePixmap(b.screen, w, h, depth);
    std::mt19937 random(seed);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) SetPixel(p, x, y, random() & 0xFF);
    return p;
  }

  // The GC of a configuration for a drawable, validated for it.
  GCRecord *GCFor(DrawableHeader *d, const GCValues &c) {
    std::vector<uint32_t> values = c.values;
    GCRecord *gc = b.MakeGC(d, c.mask, values);
    const uintptr_t font_[] = {reinterpret_cast<uintptr_t>(font)};
    ApplyGCValueList(gc, GCFont, font_, true);
    if (c.mask & GCFillStyle) {
      const uintptr_t patterns[] = {reinterpret_cast<uintptr_t>(tile), reinterpret_cast<uintptr_t>(stipple)};
      ApplyGCValueList(gc, GCTile | GCStipple, patterns, true);
    }
    BackingBench<PSZ>::Validate(d, gc);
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
        const uint32_t expected = BackingBench<PSZ>::PixmapPixel(reference, x, y);
        const int sx = window->drawable.x + x, sy = window->drawable.y + y;
        if (window_test::RegionHas(&window->clipList, sx, sy)) wrongShown += b.ScreenPixel(sx, sy) != expected;
        if (window_test::RegionHas(&bs->savedRegion, x, y)) {
          saved++;
          wrongSaved += BackingBench<PSZ>::PixmapPixel(bs->backingPixmap, x - bs->pixmapX, y - bs->pixmapY) != expected;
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
  BackingBench<PSZ> &b;
};

// Every drawing operation of a GC in the full state under every
// configuration: what it draws on the window must equal what it draws on
// the reference pixmap, where the window shows and in its backing pixmap.
template <int PSZ>
void CheckEveryOperation(OperationBench<PSZ> &f) {
  for (const GCValues &c : Configurations) {
    f.Check("PaintSpans", c, [](DrawableHeader *d, GCRecord *gc) {
      auto points = OperationBench<PSZ>::SpanStarts(d, gc);
      std::vector<int32_t> widths(points.size());
      for (size_t i = 0; i < widths.size(); i++) widths[i] = int32_t(12 + 3 * i);
      gc->ops->PaintSpans(d, gc, int(points.size()), points.data(), widths.data(), true);
    });
    f.Check("WriteSpans", c, [](DrawableHeader *d, GCRecord *gc) {
      auto points = OperationBench<PSZ>::SpanStarts(d, gc);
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

}  // namespace backing_test
