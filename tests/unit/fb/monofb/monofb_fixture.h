// The test bench of the 1-bit frame buffer: a screen whose pixmap
// procedures make plain depth-1 pixmaps, depth-1 GCs on it, and a plain
// per-pixel reference model of bitmaps and raster ops to compare with.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "allocator.h"
#include "font_info.h"
#include "gc.h"
#include "mi_gc.h"
#include "mi_screen.h"
#include "monofb.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

namespace monofb_test {

// The result of X function f for one source and one destination bit.
inline int RopBit(unsigned f, int s, int d) { return (f >> (((1 - s) << 1) | (1 - d))) & 1; }

// A bitmap as one byte per pixel, covering the padded row (stride × 8).
struct RefBits {
  int width = 0, height = 0, rowBits = 0;
  std::vector<uint8_t> px;
  int Get(int x, int y) const { return px[size_t(y) * rowBits + x]; }
  void Set(int x, int y, int v) { px[size_t(y) * rowBits + x] = static_cast<uint8_t>(v & 1); }
  bool operator==(const RefBits &o) const { return rowBits == o.rowBits && height == o.height && px == o.px; }
};

inline RefBits ReadBits(const PixmapRecord *p) {
  RefBits r;
  r.width = p->drawable.width;
  r.height = p->drawable.height;
  r.rowBits = p->stride * 8;
  r.px.resize(size_t(r.rowBits) * r.height);
  for (int y = 0; y < r.height; ++y) {
    auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(p->pixels) + size_t(y) * p->stride);
    for (int x = 0; x < r.rowBits; ++x) r.Set(x, y, (row[x >> 5] >> (x & 31)) & 1);
  }
  return r;
}

inline void WriteBits(PixmapRecord *p, const RefBits &r) {
  for (int y = 0; y < r.height; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(p->pixels) + size_t(y) * p->stride);
    for (int x = 0; x < r.rowBits; ++x) {
      uint32_t bit = 1u << (x & 31);
      row[x >> 5] = r.Get(x, y) ? row[x >> 5] | bit : row[x >> 5] & ~bit;
    }
  }
}

inline void Randomize(PixmapRecord *p, std::mt19937 &rng) {
  auto *bytes = static_cast<uint8_t *>(p->pixels);
  for (size_t i = 0; i < size_t(p->stride) * p->drawable.height; ++i) bytes[i] = static_cast<uint8_t>(rng());
}

// Pixmaps made by the bench's screen; counted so that tests see leaks.
extern int LivePixmaps;
PixmapRecord *BenchCreatePixmap(ScreenRecord *screen, int width, int height, int depth);
bool BenchFreePixmap(PixmapRecord *pixmap);

class MonofbBench : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  PixmapRecord *NewBitmap(int width, int height) { return BenchCreatePixmap(&screen, width, height, 1); }
  // Pixmaps the bench frees at tear-down.
  PixmapRecord *Keep(PixmapRecord *pixmap) {
    pixmaps.push_back(pixmap);
    return pixmap;
  }
  PixmapRecord *Random(int width, int height) {
    PixmapRecord *pixmap = Keep(NewBitmap(width, height));
    Randomize(pixmap, rng);
    return pixmap;
  }

  // A depth-1 GC as the core makes it (all changes pending), created by
  // monofbCreateGC.
  GCRecord *NewGC();
  // Validates the GC for the drawable with the pending changes.
  void Validate(GCRecord *gc, DrawableHeader *drawable) { ValidateGCForDrawable(drawable, gc); }
  void Change(GCRecord *gc, uint32_t mask) {
    gc->changedMask |= mask;
    gc->serialNumber |= GCSerialChanged;
  }
  // Sets a client clip of rectangles (clip origin 0, 0).
  void ClipTo(GCRecord *gc, std::vector<WireRectangle> rects, int ordering = RectanglesYXBanded);

  ScreenRecord screen;
  std::mt19937 rng{12345};
  std::vector<PixmapRecord *> pixmaps;

 private:
  struct BenchGC {
    GCRecord gc;
    monofbGCPrivate priv;
    void *words[1];
  };
  std::vector<BenchGC *> gcs_;
  int savedIndex_ = -1;
};

}  // namespace monofb_test

namespace monofb_test {

// A font given by its drawing info, handed to GCs as a font library record
// with those bounds.
struct BenchFont {
  int32_t references;
  FontDrawingInfo info;
  alignas(16) unsigned char record[256];
};
FontRecord *AsFont(BenchFont *font);

// The calls of the exposure stage after copies.
struct ExposureCall {
  DrawableHeader *source, *destination;
  int sourceX, sourceY, width, height, destinationX, destinationY;
  uint32_t plane;
};
extern std::vector<ExposureCall> ExposureCalls;

}  // namespace monofb_test
