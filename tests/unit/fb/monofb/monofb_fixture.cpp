// The bench's screen, pixmaps and GCs, fonts built from drawing info, and
// the stand-in for the exposure stage that the 1-bit code calls.
#include "monofb_fixture.h"

#include <new>

extern "C" {
// Supplies the screen, pixmaps, GCs, clips and font records the 1-bit tests run on, and records
// exposure calls. SetUp prepares the screen before any pixmap or GC is made; TearDown releases
// what the bench holds and then checks that no pixmap is left. Pixmap creation and freeing share
// one live count. The X font header uses the C++ keyword private as a plain name, so it is renamed
// while that header is read.
#define private private_
#include <X11/fonts/fontstruct.h>
#undef private
}

#include "exposures.h"

namespace monofb_test {

int LivePixmaps = 0;
std::vector<ExposureCall> ExposureCalls;

PixmapRecord *BenchCreatePixmap(ScreenRecord *screen, int width, int height, int depth) {
  int32_t stride = ((width + 31) / 32) * 4;
  // Record and pixels share one allocation, so a single free releases both.
  PixmapRecord *p = AllocPixmapRecord(screen, uint32_t(stride) * uint32_t(height));
  if (!p) return nullptr;
  p->drawable = {DrawablePixmap, 0, static_cast<uint8_t>(depth), 1, 0, 0, 0, static_cast<uint16_t>(width),
                 static_cast<uint16_t>(height), screen, NextSerialNumber()};
  p->refCount = 1;
  p->stride = stride;
  // The pixels start right behind the record, at the size the screen states, so SetUp must have
  // set that size first.
  p->pixels = reinterpret_cast<uint8_t *>(p) + screen->pixmapRecordSize;
  std::memset(p->pixels, 0, size_t(stride) * height);
  ++LivePixmaps;
  return p;
}

bool BenchFreePixmap(PixmapRecord *pixmap) {
  // Only the last reference frees the pixmap and lowers the count.
  if (--pixmap->refCount == 0) {
    --LivePixmaps;
    ServerFree(pixmap);
  }
  return true;
}

void MonofbBench::SetUp() {
  // Zeroing leaves unset pointers null, which the scratch pixmap test in TearDown relies on.
  std::memset(static_cast<void *>(&screen), 0, sizeof screen);
  screen.width = 800;
  screen.height = 600;
  screen.pixmapRecordSize = sizeof(PixmapRecord);
  screen.CreatePixmap = BenchCreatePixmap;
  screen.FreePixmap = BenchFreePixmap;
  screen.PixmapHeaderSet = miPixmapHeaderSet;
  screen.RegionFromBitmap = monofbRegionFromBitmap;
  // The index is global, so it is saved here and restored in TearDown. Index 0 fits the single
  // private slot of a bench GC.
  savedIndex_ = miFrameBufferGCIndex;
  miSetGCPrivateIndex(0);
  LivePixmaps = 0;
  ExposureCalls.clear();
}

void MonofbBench::TearDown() {
  for (PixmapRecord *p : pixmaps) BenchFreePixmap(p);
  pixmaps.clear();
  for (BenchGC *b : gcs_) {
    // Clip and GC are released through the function table first, since the GC, its private data
    // and the slot array all live inside the block deleted next.
    b->gc.funcs->RemoveClip(&b->gc);
    b->gc.funcs->FreeGC(&b->gc);
    delete b;
  }
  gcs_.clear();
  // A scratch pixmap left on the screen counts as live, so it must go before the leak check.
  if (screen.scratchPixmap) BenchFreePixmap(screen.scratchPixmap);
  miSetGCPrivateIndex(savedIndex_);
  EXPECT_EQ(LivePixmaps, 0);
}

GCRecord *MonofbBench::NewGC() {
  auto *b = new BenchGC;
  std::memset(static_cast<void *>(b), 0, sizeof *b);
  GCRecord &gc = b->gc;
  gc.screen = &screen;
  gc.depth = 1;
  gc.function = GXcopy;
  gc.planeMask = ~0u;
  gc.foreground = 1;
  gc.background = 0;
  gc.capStyle = CapButt;
  gc.graphicsExposures = 1;
  gc.tileHoldsPixel = 1;
  gc.dashes = DefaultDashes;
  gc.dashCount = 2;
  // With all changes marked pending, the first Validate works out the complete state.
  gc.changedMask = GCAllBits;
  gc.serialNumber = GCSerialChanged;
  // The slot must point at the private data before monofbCreateGC runs.
  b->words[0] = &b->priv;
  gc.privates = b->words;
  monofbCreateGC(&gc);
  gcs_.push_back(b);
  return &gc;
}

void MonofbBench::ClipTo(GCRecord *gc, std::vector<WireRectangle> rects, int ordering) {
  // ReplaceClip is given a server-allocated copy that is not freed here; the vector keeps its own
  // storage.
  auto *copy = static_cast<WireRectangle *>(ServerAlloc(long(rects.size() * sizeof(WireRectangle))));
  std::copy(rects.begin(), rects.end(), copy);
  gc->funcs->ReplaceClip(gc, ordering, copy, static_cast<int>(rects.size()));
  Change(gc, GCClipMask);
}

FontRecord *AsFont(BenchFont *font) {
  static_assert(sizeof(FontRec) <= sizeof font->record);
  // The record is built inside the BenchFont's own buffer, so that font must outlive any GC using
  // it. The values are copied: later changes to the drawing info need another call.
  auto *record = new (font->record) FontRec{};
  auto bounds = [](const FontCharMetrics &m) {
    return xCharInfo{m.leftSideBearing, m.rightSideBearing, m.characterWidth, m.ascent, m.descent, 0};
  };
  record->refcnt = font->references;
  record->info.terminalFont = font->info.terminalFont;
  record->info.maxbounds = record->info.ink_maxbounds = bounds(font->info.maxBounds);
  record->info.minbounds = record->info.ink_minbounds = bounds(font->info.minBounds);
  record->info.fontAscent = font->info.fontAscent;
  record->info.fontDescent = font->info.fontDescent;
  return reinterpret_cast<FontRecord *>(record);
}

}  // namespace monofb_test


BoxRegion *miHandleCopyExposures(DrawableHeader *source, DrawableHeader *destination, GCRecord *, int sourceX,
                                 int sourceY, int width, int height, int destinationX, int destinationY,
                                 uint32_t plane) {
  // Only records the call, for tests to inspect, and returns null instead of a region.
  monofb_test::ExposureCalls.push_back(
      {source, destination, sourceX, sourceY, width, height, destinationX, destinationY, plane});
  return nullptr;
}
