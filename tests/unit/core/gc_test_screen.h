// A small screen for GC tests: pixmaps in plain memory, a drawing layer that
// counts the calls made to it and fills rectangles with the foreground, and
// the machine-independent clip procedures.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "drawable.h"
#include "gc.h"
#include "mi_gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

namespace gc_test {

// The drawing layer writes here and the tests read it. It is shared by all tests in the program,
// so SetUp starts each one from zero; a test may also clear a single counter just before the step
// it measures.
struct Calls {
  int validate = 0, change = 0, copy = 0, free = 0, pixmapsFreed = 0, fills = 0;
  uint32_t lastChangeMask = 0, lastValidateMask = 0, lastCopyMask = 0;
};
inline Calls calls;
inline bool failCreateGC = false;
inline bool failCreatePixmap = false;
// Gives each pixmap its own serial number, starting well above 0, the number a reset scratch GC
// carries. It is not restarted between tests.
inline uint32_t nextSerial = 100;

// Each pixel takes 32 bits whatever the depth, so a row is exactly width * 4 bytes and drawing
// code can index by width. The extra element keeps the allocation from being empty when a side is
// 0. The caller owns the one reference.
inline PixmapRecord *CreatePixmap(ScreenRecord *screen, int width, int height, int depth) {
  if (failCreatePixmap) return nullptr;
  auto *p = static_cast<PixmapRecord *>(std::calloc(1, sizeof(PixmapRecord)));
  p->drawable.type = DrawablePixmap;
  p->drawable.depth = static_cast<uint8_t>(depth);
  p->drawable.bitsPerPixel = 32;
  p->drawable.width = static_cast<uint16_t>(width);
  p->drawable.height = static_cast<uint16_t>(height);
  p->drawable.screen = screen;
  p->drawable.serialNumber = nextSerial++;
  p->refCount = 1;
  p->stride = width * 4;
  p->pixels = std::calloc(width * height + 1, 4);
  return p;
}

// Drops one reference; the memory goes, and pixmapsFreed counts, only with the last one.
inline bool FreePixmap(PixmapRecord *p) {
  if (--p->refCount == 0) {
    std::free(p->pixels);
    std::free(p);
    ++calls.pixmapsFreed;
  }
  return true;
}

// Indexes by width, which holds because rows have no padding. The point must lie inside the
// pixmap.
inline uint32_t PixelAt(PixmapRecord *p, int x, int y) {
  return static_cast<uint32_t *>(p->pixels)[y * p->drawable.width + x];
}

// Leaves the sizes as the caller passed them, so any size counts as the best one.
inline void QueryBestSize(int, uint16_t *, uint16_t *, ScreenRecord *) {}

// A bitmap clip covers the whole bitmap.
inline BoxRegion *RegionFromBitmap(PixmapRecord *bitmap) {
  RegionBox box = {0, 0, static_cast<int16_t>(bitmap->drawable.width), static_cast<int16_t>(bitmap->drawable.height)};
  return miRegionNew(&box, 1);
}

inline void Validate(GCRecord *, uint32_t mask, DrawableHeader *) {
  ++calls.validate;
  calls.lastValidateMask = mask;
}
inline void Change(GCRecord *, uint32_t mask) {
  ++calls.change;
  calls.lastChangeMask = mask;
}
inline void Copy(GCRecord *, uint32_t mask, GCRecord *) {
  ++calls.copy;
  calls.lastCopyMask = mask;
}
// Only counts the call; the GC record itself is released by the code that calls this.
inline void Free(GCRecord *) { ++calls.free; }

// The cast needs a pixmap as drawable, with its header as the first member of PixmapRecord.
// Function, plane mask and clip are ignored and nothing is cut to the pixmap's size, so rectangles
// must lie within it.
inline void FillRectangles(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *r) {
  ++calls.fills;
  auto *p = reinterpret_cast<PixmapRecord *>(drawable);
  for (int i = 0; i < count; ++i)
    for (int y = r[i].y; y < r[i].y + r[i].height; ++y)
      for (int x = r[i].x; x < r[i].x + r[i].width; ++x)
        static_cast<uint32_t *>(p->pixels)[y * p->drawable.width + x] = gc->foreground;
}

// The clip entries are the real machine-independent procedures, so clips in these tests become
// actual regions; the other four entries just count.
inline GCFuncTable funcs = {Validate, Change, Copy, Free, miReplaceClip, miRemoveClip, miDuplicateClip, 0};
// Operations other than the rectangle fill stay null, so a test must not lead to them.
inline GCOpTable ops = [] {
  GCOpTable t{};
  t.PolyFillRectangle = FillRectangles;
  return t;
}();

// The tables are set only on success. After a refusal the GC has no layer functions from here to
// call.
inline bool CreateGC(GCRecord *gc) {
  if (failCreateGC) return false;
  gc->funcs = &funcs;
  gc->ops = &ops;
  return true;
}

// One screen of depths 8 and 24 (besides 1), registered as screen 0.
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = Calls{};
    // Must come before the target is made below: a failure switch left on by the previous test
    // would leave target null.
    failCreateGC = failCreatePixmap = false;
    std::memset(&screen, 0, sizeof screen);
    depths[0] = {8, 0, nullptr};
    depths[1] = {24, 0, nullptr};
    screen.depths = depths;
    screen.depthCount = 2;
    screen.rootDepth = 8;
    screen.gcRecordSize = sizeof(GCRecord);
    // No scratch GC is available until a test makes the pool.
    screen.freeScratchGCs = ~0u;
    screen.CreateGC = CreateGC;
    screen.CreatePixmap = CreatePixmap;
    screen.FreePixmap = FreePixmap;
    screen.QueryBestSize = QueryBestSize;
    screen.RegionFromBitmap = RegionFromBitmap;
    // The screen table is global, so its first entry and count are kept here and put back in
    // TearDown, before this fixture's screen goes out of existence.
    savedScreen = ScreenTable.screens[0];
    savedCount = ScreenTable.screenCount;
    ScreenTable.screens[0] = &screen;
    ScreenTable.screenCount = 1;
    target = CreatePixmap(&screen, 8, 8, 8);
  }
  void TearDown() override {
    FreePixmap(target);
    ScreenTable.screens[0] = savedScreen;
    ScreenTable.screenCount = savedCount;
  }
  // Makes a GC for the depth 8 target. On failure it returns null, and the code is passed on if
  // the caller gave a place for it.
  GCRecord *MakeGC(uint32_t mask = 0, const uint32_t *values = nullptr, int *error = nullptr) {
    ErrorReport e;
    GCRecord *gc = NewGC(&target->drawable, mask, values, &e);
    if (error) *error = e.error;
    return gc;
  }

  ScreenRecord screen;
  DepthRecord depths[2];
  PixmapRecord *target = nullptr;
  ScreenRecord *savedScreen = nullptr;
  int32_t savedCount = 0;
};

}  // namespace gc_test
