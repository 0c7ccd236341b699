// A colour frame-buffer screen in plain memory for unit tests, built at one
// pixel size through the frame buffer's own first-half set-up, with a
// per-pixel reference model of the raster ops and pixel access.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "allocator.h"
#include "cfb.h"
#include "drawable.h"
#include "gc.h"
#include "generation.h"
#include "mi_screen.h"
#include "privates.h"
#include "screen.h"
#include "window.h"

namespace cfb_test {

// The three pixel sizes as the types of a typed test.
template <int N>
struct PixelSize {
  static constexpr int value = N;
};
using EveryPixelSize = ::testing::Types<PixelSize<8>, PixelSize<16>, PixelSize<32>>;

// Depth d of b bits per pixel, rows padded to 32 bits.
inline void SetPad(int depth, int bitsPerPixel) {
  int perUnit = 32 / bitsPerPixel, log = 0;
  while ((1 << log) < perUnit) ++log;
  PadInfo[depth] = {perUnit - 1, log, 2};
}

template <int PSZ>
constexpr int Depth() {
  return PSZ;
}

template <int PSZ>
class Screen {
 public:
  Screen() {
    SetPad(1, 1);
    SetPad(8, 8);
    SetPad(16, 16);
    SetPad(32, 32);
    std::memset(static_cast<void *>(&screen), 0, sizeof screen);
    screen.index = 0;
    screen.width = 640;
    screen.height = 480;
    screen.pixmapRecordSize = sizeof(PixmapRecord);
    screen.gcRecordSize = sizeof(GCRecord);
    screen.windowRecordSize = sizeof(WindowRecord);
    savedTable = ScreenTable;
    ScreenTable.screenCount = 1;
    ScreenTable.screens[0] = &screen;
    ScreenTable.bitmapScanlinePad = 32;
    // Private indices are handed out per generation; generation 0 is never run.
    if (GenerationNumber == 0) GenerationNumber = 1;
    // One word for every screen private index handed out so far, as a new
    // screen of this generation gets.
    screen.privates = static_cast<void **>(
        ServerAllocZeroed(long(PrivateIndices.screenIndices + 1) * long(sizeof(void *))));
    prepared = cfbPrepareScreen<PSZ>(&screen);
    screen.PixmapHeaderSet = miPixmapHeaderSet;
  }
  ~Screen() {
    if (screen.scratchPixmap) screen.FreePixmap(screen.scratchPixmap);
    ServerFree(screen.gcPrivateSizes);
    ServerFree(screen.windowPrivateSizes);
    ServerFree(screen.pixmapPrivateSizes);
    ServerFree(screen.privates);
    ScreenTable = savedTable;
  }
  Screen(const Screen &) = delete;
  Screen &operator=(const Screen &) = delete;

  ScreenRecord screen;
  ScreenTableRecord savedTable;
  bool prepared = false;
};

// Pixel access by coordinates, as a reference independent of the word code.
template <int PSZ>
uint32_t Get(PixmapRecord *p, int x, int y) {
  const auto *row = static_cast<const uint8_t *>(p->pixels) + long(y) * p->stride;
  if constexpr (PSZ == 8) return row[x];
  if constexpr (PSZ == 16) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  return v;
}

template <int PSZ>
void Set(PixmapRecord *p, int x, int y, uint32_t v) {
  auto *row = static_cast<uint8_t *>(p->pixels) + long(y) * p->stride;
  if constexpr (PSZ == 8) row[x] = uint8_t(v);
  if constexpr (PSZ == 16) {
    uint16_t h = uint16_t(v);
    std::memcpy(row + 2 * x, &h, 2);
  }
  if constexpr (PSZ == 32) std::memcpy(row + 4 * x, &v, 4);
}

inline bool BitmapBit(PixmapRecord *p, int x, int y) {
  const auto *row = static_cast<const uint8_t *>(p->pixels) + long(y) * p->stride;
  return (row[x >> 3] >> (x & 7)) & 1;
}
inline void SetBitmapBit(PixmapRecord *p, int x, int y, bool on) {
  auto *row = static_cast<uint8_t *>(p->pixels) + long(y) * p->stride;
  if (on) {
    row[x >> 3] |= uint8_t(1u << (x & 7));
  } else {
    row[x >> 3] &= uint8_t(~(1u << (x & 7)));
  }
}

// The X raster op on one source and one destination pixel.
inline uint32_t Rop(int op, uint32_t s, uint32_t d) {
  switch (op) {
    case 0: return 0;
    case 1: return s & d;
    case 2: return s & ~d;
    case 3: return s;
    case 4: return ~s & d;
    case 5: return d;
    case 6: return s ^ d;
    case 7: return s | d;
    case 8: return ~(s | d);
    case 9: return ~s ^ d;
    case 10: return ~d;
    case 11: return s | ~d;
    case 12: return ~s;
    case 13: return ~s | d;
    case 14: return ~(s & d);
    default: return ~0u;
  }
}

template <int PSZ>
uint32_t Merge(int op, uint32_t s, uint32_t d, uint32_t planeMask) {
  uint32_t pm = planeMask & cfbPixelWord<PSZ>::PixelMask;
  return ((d & ~pm) | (Rop(op, s, d) & pm)) & cfbPixelWord<PSZ>::PixelMask;
}

template <int PSZ>
void Randomize(PixmapRecord *p, uint32_t seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < p->drawable.height; ++y)
    for (int x = 0; x < p->drawable.width; ++x) Set<PSZ>(p, x, y, random());
}

// The pixels of a pixmap, row by row, for a model copy.
template <int PSZ>
std::vector<uint32_t> Snapshot(PixmapRecord *p) {
  std::vector<uint32_t> v;
  for (int y = 0; y < p->drawable.height; ++y)
    for (int x = 0; x < p->drawable.width; ++x) v.push_back(Get<PSZ>(p, x, y));
  return v;
}

template <int PSZ>
int CountDifferences(PixmapRecord *p, const std::vector<uint32_t> &model) {
  int bad = 0;
  for (int y = 0; y < p->drawable.height; ++y)
    for (int x = 0; x < p->drawable.width; ++x) bad += Get<PSZ>(p, x, y) != model[size_t(y) * p->drawable.width + x];
  return bad;
}

inline int Modulo(int a, int b) { return ((a % b) + b) % b; }

// The three builds as test type parameters.
template <int N>
struct Bpp {
  static constexpr int value = N;
};
using Builds = ::testing::Types<Bpp<8>, Bpp<16>, Bpp<32>>;

// A screen of one build with a scratch GC of its depth; the pixmaps a test
// makes are freed when it ends.
template <class T>
class DrawingTest : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    gc = NewScratchGC(&s.screen, PSZ);
    ASSERT_NE(gc, nullptr);
  }
  void TearDown() override {
    if (gc) ReleaseGC(gc, 0);
    for (PixmapRecord *p : pixmaps) s.screen.FreePixmap(p);
  }
  // A pixmap of the build's depth with random pixels, or of depth 1 with
  // random bits.
  PixmapRecord *Make(int w, int h, int depth, uint32_t seed) {
    PixmapRecord *p = s.screen.CreatePixmap(&s.screen, w, h, depth);
    if (depth == 1) {
      std::mt19937 random(seed);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetBitmapBit(p, x, y, random() & 1);
    } else {
      Randomize<PSZ>(p, seed);
    }
    pixmaps.push_back(p);
    return p;
  }

  Screen<PSZ> s;
  GCRecord *gc = nullptr;
  std::vector<PixmapRecord *> pixmaps;
};

// The drawing tests' bench: a W x H pixmap of the pixel size of T with a
// scratch GC on it.
template <class T, int W, int H>
class PixmapWithGC : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    target = s.screen.CreatePixmap(&s.screen, W, H, PSZ);
    gc = NewScratchGC(&s.screen, PSZ);
  }
  void TearDown() override {
    ReleaseGC(gc, 0);
    s.screen.FreePixmap(target);
  }
  void Set(uint32_t mask, std::vector<uint32_t> values) { ASSERT_EQ(ChangeGCValues(gc, mask, values.data()).error, 0); }
  // Clips to the rectangles (none: the whole pixmap, one box), keeping in
  // `clip` the boxes they leave of the pixmap.
  void ClipTo(const std::vector<WireRectangle> &rects) {
    clip.clear();
    if (rects.empty()) {
      SetGCClipRectangles(gc, 0, 0, 1, std::vector<WireRectangle>{{-100, -100, 1000, 1000}}.data(), 0);
      clip.push_back({0, 0, W, H});
      return;
    }
    SetGCClipRectangles(gc, 0, 0, int(rects.size()), rects.data(), 0);
    for (const WireRectangle &r : rects)
      clip.push_back({int16_t(std::max<int>(r.x, 0)), int16_t(std::max<int>(r.y, 0)),
                      int16_t(std::min<int>(r.x + r.width, W)), int16_t(std::min<int>(r.y + r.height, H))});
  }

  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
  std::vector<RegionBox> clip;
};

}  // namespace cfb_test
