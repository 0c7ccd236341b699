// GC records: allocation with their private areas, the defaults of client
// and scratch GCs, release, and validation for a drawable.  Value lists,
// dashes and clip rectangles are in gc_values.cpp; the pool in gc_scratch.cpp.
#include "gc.h"

#include <algorithm>

#include "allocator.h"
#include "core/gc_internal.h"
#include "drawable.h"
#include "privates.h"
#include "screen.h"

uint8_t DefaultDashes[2] = {4, 4};

GCRecord *AllocGCRecord(ScreenRecord *screen) {
  int count = screen->gcPrivateCount;
  // The record size the private reservations arrived at, never less than
  // what the record, its words and its areas need.
  long needed = static_cast<long>(sizeof(GCRecord)) + count * static_cast<long>(sizeof(void *));
  for (int i = 0; i < count; ++i) needed += screen->gcPrivateSizes[i];
  auto *gc = static_cast<GCRecord *>(ServerAlloc(std::max<long>(needed, screen->gcRecordSize)));
  if (!gc) return nullptr;
  gc->privates = count ? SetUpPrivateWords(gc + 1, count, screen->gcPrivateSizes) : nullptr;
  return gc;
}

// The state every new GC starts from; the callers adjust the few fields in
// which client and scratch GCs differ.
static void SetGCDefaults(GCRecord *gc, ScreenRecord *screen, int depth) {
  gc->screen = screen;
  gc->depth = static_cast<uint8_t>(depth);
  gc->function = GXcopy;
  gc->lineWidth = 0;
  gc->dashOffset = 0;
  gc->dashCount = 2;
  gc->dashes = DefaultDashes;
  gc->lineStyle = LineSolid;
  gc->capStyle = CapButt;
  gc->joinStyle = JoinMiter;
  gc->fillStyle = FillSolid;
  gc->fillRule = EvenOddRule;
  gc->arcMode = ArcPieSlice;
  gc->subwindowMode = ClipByChildren;
  gc->graphicsExposures = 1;
  gc->clipKind = ClipNone;
  gc->translate = 0;
  gc->tileHoldsPixel = 1;
  gc->planeMask = ~0u;
  gc->foreground = 0;
  gc->background = 1;
  gc->tile.pixmap = nullptr;
  gc->tile.pixel = 0;
  gc->stipple = nullptr;
  gc->patternOrigin = {0, 0};
  gc->font = nullptr;
  gc->clipOrigin = {0, 0};
  gc->lastWindowOrigin = {0, 0};
  gc->clientClip = nullptr;
  gc->changedMask = GCAllBits;
  gc->serialNumber = GCSerialChanged;
  gc->funcs = nullptr;
  gc->ops = nullptr;
}

static void TakeDefaultFont(GCRecord *gc) {
  gc->font = CurrentDefaultFont();
  if (gc->font) TakeFontReference(gc->font);
}

GCRecord *NewGC(DrawableHeader *drawable, uint32_t mask, const uint32_t *values, ErrorReport *error) {
  ScreenRecord *screen = drawable->screen;
  GCRecord *gc = AllocGCRecord(screen);
  if (!gc) {
    *error = {ErrorBadAlloc};
    return nullptr;
  }
  SetGCDefaults(gc, screen, drawable->depth);
  if (mask & GCForeground) {
    // No tile yet, so that the foreground also becomes the tile pixel.
    gc->tileHoldsPixel = 0;
    gc->tile.pixmap = nullptr;
  }
  TakeDefaultFont(gc);
  gc->stipple = screen->defaultStipple;
  if (gc->stipple) gc->stipple->refCount += 1;

  *error = {};
  if (!screen->CreateGC(gc)) {
    *error = {ErrorBadAlloc};
  } else if (mask) {
    *error = ChangeGCValues(gc, mask, values);
  }
  if (error->error == ErrorSuccess) return gc;
  if (!gc->tileHoldsPixel && !gc->tile.pixmap) gc->tileHoldsPixel = 1;
  ReleaseGC(gc, 0);
  return nullptr;
}

GCRecord *NewScratchGC(ScreenRecord *screen, int depth) {
  GCRecord *gc = AllocGCRecord(screen);
  if (!gc) return nullptr;
  SetGCDefaults(gc, screen, depth);
  gc->serialNumber = 0;
  TakeDefaultFont(gc);
  if (screen->CreateGC(gc)) return gc;
  ReleaseGC(gc, 0);
  return nullptr;
}

int ReleaseGC(void *value, ResourceId) {
  auto *gc = static_cast<GCRecord *>(value);
  ScreenRecord *screen = gc->screen;
  ReleaseFontReference(gc->font);
  // A GC whose screen could not equip it has no tables to call.
  if (gc->funcs) gc->funcs->RemoveClip(gc);
  ReleasePixmapReference(screen, GCTilePixmap(gc));
  ReleasePixmapReference(screen, gc->stipple);
  if (gc->funcs) gc->funcs->FreeGC(gc);
  if (gc->dashes != DefaultDashes) ServerFree(gc->dashes);
  ServerFree(gc);
  return 0;
}

void ValidateGCForDrawable(DrawableHeader *drawable, GCRecord *gc) {
  gc->funcs->ValidateGC(gc, gc->changedMask, drawable);
  gc->changedMask = 0;
  gc->serialNumber = drawable->serialNumber;
}
