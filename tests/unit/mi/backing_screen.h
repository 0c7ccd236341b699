// A screen with backing store installed as a generation leaves it (scratch
// pixmap and GCs, default stipple, root window), clients that keep their
// events, and a model of what every window must show: the contents its
// client drew wherever backing store keeps them, its background where it
// was exposed.  BackingScreen brings up a colour frame buffer in memory;
// the display driver's tests bring up the emulated card on the same bench.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "backing_store.h"
#include "cfb.h"
#include "core/window_test_screen.h"
#include "gc.h"
#include "generation.h"
#include "mi_screen.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace backing_test {

using window_test::ExposedPixels;
using window_test::Minus;
using window_test::PixelSet;
using window_test::ScreenHeight;
using window_test::ScreenWidth;
using window_test::TestClient;

constexpr uint32_t RootBackground = 1;

// The pixels a region holds, in window coordinates of a window at (x, y).
inline PixelSet RegionPixels(BoxRegion *region, int x = 0, int y = 0) {
  PixelSet pixels;
  if (!miRegionHasArea(region)) return pixels;
  const RegionBox *b = miRegionBoxArray(region);
  for (int i = 0; i < miRegionBoxCount(region); i++)
    for (int py = b[i].y1; py < b[i].y2; py++)
      for (int px = b[i].x1; px < b[i].x2; px++) pixels.insert({px - x, py - y});
  return pixels;
}

// What one window must show, in window coordinates.
struct WindowModel {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void Set(int x, int y, uint32_t v) { pixels[size_t(y) * width + x] = v; }
};

// Generation numbers of the fixtures' own, one per screen set up, shared
// by every depth.
inline uint32_t FixtureGeneration = 0x50000000;

// The bench: a screen brought up on a client table of its own, the models
// of its windows, the scene (where top-level windows are placed and the
// screen is checked) and the reader of its pixels.
template <int PSZ>
class BackingBench {
 public:
  // Brings the screen up (bringUp returns its index) and gives it what a
  // generation gives every screen.
  template <typename BringUp>
  void Begin(BringUp bringUp) {
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedRoots = RootWindows;
    savedScreenTable = ScreenTable;
    savedGeneration = GenerationNumber;
    RootWindows = roots;
    ASSERT_NO_FATAL_FAILURE(window_test::InstallTestClients(server, table, clients, 2));
    ASSERT_EQ(bringUp(), 0);
    screen = ScreenTable.screens[0];
    ASSERT_TRUE(ResetScreenScratchPixmap(0));
    if (screen->MakeScreenResources) {
      ASSERT_TRUE(screen->MakeScreenResources(screen));
    }
    ASSERT_TRUE(MakeScreenScratchGCs(0));
    ASSERT_TRUE(MakeDefaultStipple(0));
    ASSERT_TRUE(MakeRootWindow(screen));
    StartRootWindow(root());
    // A plain background, so that the model of the root is one value.
    if (root()->backgroundKind == BackgroundPixmap) screen->FreePixmap(root()->background.pixmap);
    root()->backgroundKind = BackgroundPixel;
    root()->background.pixel = RootBackground;
    ClearRoot();
  }

  void End() {
    for (GCRecord *gc : gcs) ReleaseGC(gc, 0);
    gcs.clear();
    ReleaseAllResources();
    if (screen) {
      FreeScreenScratchPixmap(0);
      FreeScreenScratchGCs(0);
      DiscardDefaultStipple(0);
      screen->ScreenTeardown(0, screen);
      FreeScreenRecord(screen);
      screen = nullptr;
    }
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    RootWindows = savedRoots;
    ScreenTable = savedScreenTable;
    GenerationNumber = savedGeneration;
  }

  WindowRecord *root() { return roots[0]; }
  TestClient &client(int i = 0) { return clients[i]; }
  uint32_t Id(uint32_t n) const { return clients[0].Id(n); }
  WindowRecord *Window(uint32_t id) {
    return static_cast<WindowRecord *>(FindResourceByType(id, ResourceTypeWindow));
  }

  void ClearRoot() {
    BoxRegion *all = miRegionNew(nullptr, 1);
    miRegionAssign(all, &root()->clipList);
    screen->PaintBackground(root(), all, 0);
    miRegionFree(all);
  }

  // A window with a background pixel (or none), a border of pixel 0, a
  // backing-store value and Exposure selected, with more attributes when
  // asked; mapped unless asked not to be.  Its model starts as its
  // background.
  static constexpr uint32_t NoBackground = 0xFFFFFFFFu;
  WindowRecord *Make(uint32_t n, uint32_t parent, int x, int y, int w, int h, unsigned backingStore,
                     uint32_t background, int bw = 0, bool map = true, std::map<uint32_t, uint32_t> attributes = {}) {
    TestClient &c = clients[0];
    if (background == NoBackground)
      attributes[CWBackPixmap] = 0;
    else
      attributes[CWBackPixel] = background;
    attributes[CWBorderPixel] = 0;
    attributes[CWBackingStore] = backingStore;
    attributes[CWEventMask] = EventMaskExposure;
    uint32_t mask = 0;
    if (parent == root()->drawable.id) x += sceneX, y += sceneY;
    std::vector<uint32_t> words = {c.Id(n), parent, window_test::Pair(x, y), window_test::Pair(w, h),
                                   window_test::Pair(bw, WindowClassInputOutput), 0, 0};
    for (auto [bit, value] : attributes) {
      mask |= bit;
      words.push_back(value);
    }
    words[6] = mask;
    c.SetRequest(OpCreateWindow, 0, words);
    EXPECT_EQ(HandleCreateWindow(&c.record), 0);
    WindowRecord *window = Window(c.Id(n));
    WindowModel &m = models[c.Id(n)];
    m.width = w;
    m.height = h;
    m.pixels.assign(size_t(w) * h, background);
    if (map) Map(window);
    return window;
  }
  int Change(WindowRecord *w, uint32_t mask, uint32_t value) {
    clients[0].SetRequest(OpChangeWindowAttributes, 0, {w->drawable.id, mask, value});
    return HandleChangeWindowAttributes(&clients[0].record);
  }
  void Destroy(WindowRecord *w) {
    clients[0].SetRequest(OpDestroyWindow, 0, {w->drawable.id});
    EXPECT_EQ(HandleDestroyWindow(&clients[0].record), 0);
  }
  PixelSet Exposed(WindowRecord *w) { return ExposedPixels(clients[0], w->drawable.id); }
  // The pixels of a box of window coordinates.
  static PixelSet Box(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    for (int y = y1; y < y2; y++)
      for (int x = x1; x < x2; x++) pixels.insert({x, y});
    return pixels;
  }
  void Map(WindowRecord *w) { DoMapWindow(w, &clients[0].record); }
  void Unmap(WindowRecord *w) { DoUnmapWindow(w, false); }
  int Configure(WindowRecord *w, uint32_t mask, std::vector<uint32_t> values) {
    std::vector<uint32_t> words = {w->drawable.id, mask};
    words.insert(words.end(), values.begin(), values.end());
    clients[0].SetRequest(OpConfigureWindow, 0, words);
    return HandleConfigureWindow(&clients[0].record);
  }
  int Move(WindowRecord *w, int x, int y) {
    if (w->parent == root()) x += sceneX, y += sceneY;
    return Configure(w, CWX | CWY, {uint32_t(uint16_t(x)), uint32_t(uint16_t(y))});
  }
  int Raise(WindowRecord *w) { return Configure(w, CWStackMode, {StackAbove}); }

  // A GC of the window's depth with a foreground, kept until the test ends.
  GCRecord *MakeGC(DrawableHeader *d, uint32_t mask = 0, std::vector<uint32_t> values = {}) {
    ErrorReport error;
    GCRecord *gc = NewGC(d, mask, values.data(), &error);
    EXPECT_NE(gc, nullptr);
    gcs.push_back(gc);
    return gc;
  }
  static void Validate(DrawableHeader *d, GCRecord *gc) {
    if (gc->serialNumber != d->serialNumber) ValidateGCForDrawable(d, gc);
  }

  // Fills a rectangle of a window as a client's request would, and updates
  // the model where the window keeps what is drawn: what shows of it, and
  // what backing store holds.
  void Fill(WindowRecord *w, uint32_t pixel, int x, int y, int width, int height) {
    GCRecord *gc = MakeGC(&w->drawable, GCForeground, {pixel});
    Validate(&w->drawable, gc);
    WireRectangle r = {int16_t(x), int16_t(y), uint16_t(width), uint16_t(height)};
    gc->ops->PolyFillRectangle(&w->drawable, gc, 1, &r);
    WindowModel &m = models[w->drawable.id];
    BackingStoreWindowRecord *bs = miBackingStoreWindowOf(w);
    for (int py = std::max(y, 0); py < std::min(y + height, m.height); py++)
      for (int px = std::max(x, 0); px < std::min(x + width, m.width); px++) {
        const int sx = w->drawable.x + px, sy = w->drawable.y + py;
        bool shown = window_test::RegionHas(&w->clipList, sx, sy);
        bool kept = bs && window_test::RegionHas(&bs->savedRegion, px, py);
        if (shown || kept) m.Set(px, py, pixel);
      }
  }

  // Pixels as the screen holds them.
  uint32_t ScreenPixel(int x, int y) const { return screenPixel(x, y); }
  // The pixels of a window's clip list, in window coordinates.
  static PixelSet ClipPixels(WindowRecord *w) { return RegionPixels(&w->clipList, w->drawable.x, w->drawable.y); }
  static uint32_t PixmapPixel(PixmapRecord *p, int x, int y) {
    const auto *row = static_cast<const uint8_t *>(p->pixels) + long(y) * p->stride;
    uint32_t v = 0;
    std::memcpy(&v, row + x * (PSZ / 8), PSZ / 8);
    return v;
  }
  // A Z-format image of a window rectangle through the screen's GetImage.
  std::vector<uint32_t> Image(DrawableHeader *d, int x, int y, int w, int h) {
    const long line = PaddedLineBytes(w, d->depth);
    std::vector<uint8_t> bytes(size_t(line * h + 4), 0xA5);
    screen->GetImage(d, x, y, w, h, 2, ~0u, bytes.data());
    std::vector<uint32_t> pixels;
    for (int py = 0; py < h; py++)
      for (int px = 0; px < w; px++) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + py * line + px * (PSZ / 8), PSZ / 8);
        pixels.push_back(v);
      }
    return pixels;
  }

  // Every visible pixel of the screen shows its window's model (insides)
  // or border pixel 0 (borders); the root shows its background.
  void ExpectScreenMatchesModel() {
    for (int y = sceneY; y < sceneY + ScreenHeight; y++)
      for (int x = sceneX; x < sceneX + ScreenWidth; x++) {
        window_test::PixelOwner owner = window_test::OwnerAt(root(), x, y);
        uint32_t expected = 0;
        if (owner.window == root()) {
          expected = RootBackground;
        } else if (!owner.border) {
          auto it = models.find(owner.window->drawable.id);
          if (it == models.end()) continue;
          expected = it->second.At(x - owner.window->drawable.x, y - owner.window->drawable.y);
        }
        ASSERT_EQ(ScreenPixel(x, y), expected) << "at " << x << "," << y;
      }
  }
  // What a pixel of window w's inside (window coordinates) must read as:
  // the model of w or of the inferior on top there, or a border's pixel 0.
  uint32_t ExpectedInside(WindowRecord *w, int x, int y) {
    const int sx = w->drawable.x + x, sy = w->drawable.y + y;
    WindowRecord *owner = w;
    for (WindowRecord *level = w;;) {
      WindowRecord *hit = nullptr;
      for (WindowRecord *c = level->firstChild; c && !hit; c = c->nextSibling) {
        const DrawableHeader &d = c->drawable;
        const long bw = c->borderWidth;
        if (c->viewable && window_test::InBox(sx, sy, d.x - bw, d.y - bw, long(d.x) + d.width + bw,
                                              long(d.y) + d.height + bw))
          hit = c;
      }
      if (!hit) break;
      const DrawableHeader &d = hit->drawable;
      if (!window_test::InBox(sx, sy, d.x, d.y, long(d.x) + d.width, long(d.y) + d.height)) return 0;
      owner = level = hit;
    }
    // An inferior without backing store shows nothing defined where it is
    // hidden.
    if (owner != w && !owner->backingStoreData && !window_test::RegionHas(&owner->clipList, sx, sy))
      return DontCare;
    return models[owner->drawable.id].At(sx - owner->drawable.x, sy - owner->drawable.y);
  }
  static constexpr uint32_t DontCare = 0xFFFFFFFFu;
  // A window's whole inside read back through GetImage is its model, with
  // its inferiors' models where they lie.
  void ExpectImageMatchesModel(WindowRecord *w) {
    // A client may read only what lies on the screen.
    const int x0 = std::max(0, -w->drawable.x), y0 = std::max(0, -w->drawable.y);
    const int x1 = std::min<int>(w->drawable.width, screen->width - w->drawable.x);
    const int y1 = std::min<int>(w->drawable.height, screen->height - w->drawable.y);
    if (x1 <= x0 || y1 <= y0) return;
    const int width = x1 - x0, height = y1 - y0;
    std::vector<uint32_t> image = Image(&w->drawable, x0, y0, width, height);
    int wrong = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const uint32_t expected = ExpectedInside(w, x0 + x, y0 + y);
        if (expected != DontCare) wrong += image[size_t(y) * width + x] != expected;
      }
    EXPECT_EQ(wrong, 0) << "window " << std::hex << w->drawable.id;
  }
  // The window's model takes its background where it was exposed.
  void ApplyExposures(WindowRecord *w, uint32_t background) {
    WindowModel &m = models[w->drawable.id];
    for (auto [x, y] : ExposedPixels(clients[0], w->drawable.id))
      if (x >= 0 && y >= 0 && x < m.width && y < m.height) m.Set(x, y, background);
  }

  std::function<uint32_t(int, int)> screenPixel;
  int sceneX = 0, sceneY = 0;
  ScreenRecord *screen = nullptr;
  ClientRecord server{};
  ClientRecord *table[MaxClients]{};
  WindowRecord *roots[MaxScreens]{};
  TestClient clients[2];
  std::vector<GCRecord *> gcs;
  std::map<uint32_t, WindowModel> models;

  ClientRecord **savedTable = nullptr;
  ClientRecord *savedServer = nullptr;
  int32_t savedEnd = 0;
  WindowRecord **savedRoots = nullptr;
  ScreenTableRecord savedScreenTable{};
  uint32_t savedGeneration = 0;
};

// A colour frame-buffer screen of one pixel size in memory, set up as the
// display driver would, in a generation of its own so that every
// per-generation cache takes fresh indices.
template <int PSZ>
class BackingScreen : public ::testing::Test, public BackingBench<PSZ> {
 public:
  void SetUp() override {
    frame.assign(size_t(ScreenWidth) * ScreenHeight * PSZ / 32, 0);
    this->screenPixel = [this](int x, int y) {
      uint32_t v = 0;
      std::memcpy(&v, reinterpret_cast<const uint8_t *>(frame.data()) + (size_t(y) * ScreenWidth + x) * (PSZ / 8),
                  PSZ / 8);
      return v;
    };
    this->Begin([this] {
      GenerationNumber = ++FixtureGeneration;
      ForgetScreenPrivates();
      ForgetWindowPrivates();
      ForgetGCPrivates();
      ForgetPixmapPrivates();
      ScreenTable = {};
      ScreenTable.arraySize = MaxScreens;
      ScreenTable.bitmapScanlinePad = 32;
      ScreenTable.bitmapScanlineUnit = 32;
      ScreenTable.pixmapFormatCount = 2;
      ScreenTable.pixmapFormats[0] = {1, 1, 32};
      ScreenTable.pixmapFormats[1] = {uint8_t(PSZ), uint8_t(PSZ), 32};
      current = this;
      int index = NewScreen(
          [](int, ScreenRecord *s, int, char **) {
            if (!cfbOpenScreen<PSZ>(s, current->frame.data(), ScreenWidth, ScreenHeight, 75, 75, ScreenWidth))
              return false;
            s->whitePixel = RootBackground;
            s->blackPixel = 0;
            return true;
          },
          0, nullptr);
      current = nullptr;
      return index;
    });
  }
  void TearDown() override { this->End(); }

  static inline BackingScreen *current = nullptr;
  std::vector<uint32_t> frame;
};

// The three builds as test type parameters.
template <int N>
struct Bpp {
  static constexpr int value = N;
};
using Builds = ::testing::Types<Bpp<8>, Bpp<16>, Bpp<32>>;

}  // namespace backing_test
