// The machine-independent GC maintenance procedures that stand in slots 1
// to 6 of every frame buffer's GCFuncTable (client clips become regions at
// once), the private op-table copies, and the shared GC private index.
#include "mi_gc.h"

#include "allocator.h"
#include "cfb_gc_private.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

// Keeps a GC's client clip in one of two states, a region it owns or none, and hands out op tables
// whose isCopy mark decides whether they are freed. The per-GC private is found through
// miFrameBufferGCIndex, so miSetGCPrivateIndex must run before miGCPrivateOf is used.
int miFrameBufferGCIndex = -1;

namespace {

// The index handed out for one generation.
struct SharedIndexCache {
  int index;
  uint32_t generation;
};
SharedIndexCache miSharedGCIndexCache = {-1, 0};

}  // namespace

cfbGCPrivate *miGCPrivateOf(GCRecord *gc) { return static_cast<cfbGCPrivate *>(gc->privates[miFrameBufferGCIndex]); }

void miChangeGCNone(GCRecord *, uint32_t) {}

void miCopyGCNone(GCRecord *, uint32_t, GCRecord *) {}

// Frees the composite clip only when the flag says this GC owns it. The client clip is not
// released here.
void miFreeGCState(GCRecord *gc) {
  cfbGCPrivate *priv = miGCPrivateOf(gc);
  if (priv->rotatedPixmap) gc->screen->FreePixmap(priv->rotatedPixmap);
  if (priv->flags & cfbGCCompositeClipOwned) miRegionFree(priv->compositeClip);
  miFreeOpTable(gc->ops);
}

// Takes ownership of value: a bitmap or rectangle array is released once converted, while a region
// is stored as it is. The old clip goes first, so value must not be the region already installed.
void miReplaceClip(GCRecord *gc, int kind, void *value, int count) {
  gc->funcs->RemoveClip(gc);
  BoxRegion *clip = nullptr;
  if (kind == ClipPixmap) {
    auto *bitmap = static_cast<PixmapRecord *>(value);
    clip = gc->screen->RegionFromBitmap(bitmap);
    gc->screen->FreePixmap(bitmap);
  } else if (kind == ClipRegion) {
    clip = static_cast<BoxRegion *>(value);
  } else if (kind != ClipNone) {
    clip = miRegionFromRectangles(count, static_cast<WireRectangle *>(value), kind);
    ServerFree(value);
  }
  gc->clientClip = clip;
  // A conversion that yields null is recorded as ClipNone, so ClipRegion implies a non-null
  // clientClip.
  gc->clipKind = kind != ClipNone && clip ? ClipRegion : ClipNone;
  gc->changedMask |= GCClipMask;
}

void miRemoveClip(GCRecord *gc) {
  if (gc->clipKind == ClipNone) return;
  miRegionFree(static_cast<BoxRegion *>(gc->clientClip));
  gc->clientClip = nullptr;
  gc->clipKind = ClipNone;
}

void miDuplicateClip(GCRecord *destination, GCRecord *source) {
  if (source->clipKind == ClipRegion) {
    // ReplaceClip keeps the region it is given, so the destination needs its own copy.
    BoxRegion *copy = miRegionNew(nullptr, 1);
    miRegionAssign(copy, static_cast<BoxRegion *>(source->clientClip));
    destination->funcs->ReplaceClip(destination, ClipRegion, copy, 0);
  } else {
    destination->funcs->ReplaceClip(destination, ClipNone, nullptr, 0);
  }
}

GCOpTable *miCopyOpTable(const GCOpTable *table) {
  auto *copy = static_cast<GCOpTable *>(ServerAllocOrDie(sizeof(GCOpTable)));
  *copy = *table;
  // Set after the assignment, which would otherwise carry over the source's mark.
  copy->isCopy = 1;
  return copy;
}

void miFreeOpTable(GCOpTable *table) {
  if (table && table->isCopy) ServerFree(table);
}

int miSharedGCPrivateIndex() {
  // Later calls in the same generation return the same index; a new generation allocates again.
  if (miSharedGCIndexCache.generation != PrivateIndices.generation) {
    miSharedGCIndexCache.index = NextGCPrivateIndex();
    miSharedGCIndexCache.generation = PrivateIndices.generation;
  }
  return miSharedGCIndexCache.index;
}

void miSetGCPrivateIndex(int index) { miFrameBufferGCIndex = index; }
