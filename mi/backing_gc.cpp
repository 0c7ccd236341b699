// The two states of a GC on a screen with backing store.  Cheap: only its
// GCFuncTable is wrapped and drawing costs nothing extra.  Full (once it is
// validated for a window whose backing store holds something): its
// operations are wrapped too, and a backing GC clipped to the saved area
// repeats them into the window's backing pixmap.  Validation moves a GC
// between the states and keeps the backing GC up to date.
#include "allocator.h"
#include "backing_store.h"
#include "diagnostics.h"
#include "gc.h"

namespace {

// The GC changes a backing GC takes over: all but the pattern origin, the
// subwindow mode, graphics exposures and the clip, which are its own.
constexpr uint32_t CopiedChanges = 0xFFF04FFF;
constexpr uint32_t ClipChanges = GCClipXOrigin | GCClipYOrigin | GCClipMask | GCSubwindowMode;

void **PrivateWord(GCRecord *gc) { return &gc->privates[miBackingStore.gcIndex]; }

GCFuncTable *CheapWrapped(GCRecord *gc) { return static_cast<GCFuncTable *>(*PrivateWord(gc)); }

void **RecordWord(GCRecord *gc) { return &gc->privates[miBackingStore.gcRecordIndex]; }
BackingStoreGCRecord *FullRecord(GCRecord *gc) { return static_cast<BackingStoreGCRecord *>(*RecordWord(gc)); }

int32_t GuaranteeOf(GCRecord *gc) {
  return int32_t(reinterpret_cast<intptr_t>(gc->privates[miBackingStore.gcGuaranteeIndex]));
}

// Cheap state: each procedure runs the layer below's with its table in
// place, then wraps again.
template <typename Call>
void ThroughCheap(GCRecord *gc, Call call) {
  gc->funcs = CheapWrapped(gc);
  call();
  *PrivateWord(gc) = gc->funcs;
  gc->funcs = &miBackingStoreCheapFuncs;
}

void CheapValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  gc->funcs = CheapWrapped(gc);
  if (miBackingStoreWindowOf(drawable) && miBackingStoreMakeGCPrivate(gc)) {
    gc->funcs->ValidateGC(gc, changes, drawable);
    return;
  }
  gc->funcs->ValidateGC(gc, changes, drawable);
  *PrivateWord(gc) = gc->funcs;
  gc->funcs = &miBackingStoreCheapFuncs;
}

void CheapChangeGC(GCRecord *gc, uint32_t mask) {
  ThroughCheap(gc, [&] { gc->funcs->ChangeGC(gc, mask); });
}
void CheapCopyGC(GCRecord *source, uint32_t mask, GCRecord *destination) {
  ThroughCheap(destination, [&] { destination->funcs->CopyGC(source, mask, destination); });
}
void CheapFreeGC(GCRecord *gc) {
  gc->funcs = CheapWrapped(gc);
  gc->funcs->FreeGC(gc);
}
void CheapReplaceClip(GCRecord *gc, int kind, void *value, int count) {
  ThroughCheap(gc, [&] { gc->funcs->ReplaceClip(gc, kind, value, count); });
}
void CheapRemoveClip(GCRecord *gc) {
  ThroughCheap(gc, [&] { gc->funcs->RemoveClip(gc); });
}
void CheapDuplicateClip(GCRecord *destination, GCRecord *source) {
  ThroughCheap(destination, [&] { destination->funcs->DuplicateClip(destination, source); });
}

// Full state: the layer below's tables for the call, backing store's after.
template <typename Call>
void ThroughFull(GCRecord *gc, Call call) {
  BackingStoreGCRecord *r = FullRecord(gc);
  gc->funcs = r->wrappedFuncs;
  gc->ops = r->wrappedOps;
  call();
  r->wrappedFuncs = gc->funcs;
  r->wrappedOps = gc->ops;
  gc->funcs = &miBackingStoreFullFuncs;
  gc->ops = &miBackingStoreWrapperOps;
}

void FullChangeGC(GCRecord *gc, uint32_t mask) {
  ThroughFull(gc, [&] { gc->funcs->ChangeGC(gc, mask); });
}
void FullCopyGC(GCRecord *source, uint32_t mask, GCRecord *destination) {
  ThroughFull(destination, [&] { destination->funcs->CopyGC(source, mask, destination); });
}
void FullReplaceClip(GCRecord *gc, int kind, void *value, int count) {
  ThroughFull(gc, [&] { gc->funcs->ReplaceClip(gc, kind, value, count); });
}
void FullRemoveClip(GCRecord *gc) {
  ThroughFull(gc, [&] { gc->funcs->RemoveClip(gc); });
}
void FullDuplicateClip(GCRecord *destination, GCRecord *source) {
  ThroughFull(destination, [&] { destination->funcs->DuplicateClip(destination, source); });
}
void FullFreeGC(GCRecord *gc) {
  BackingStoreGCRecord *r = FullRecord(gc);
  if (r->backingGC) ReleaseGC(r->backingGC, 0);
  r->backingGC = nullptr;
  *RecordWord(gc) = nullptr;
  gc->funcs = r->wrappedFuncs;
  gc->ops = r->wrappedOps;
  gc->funcs->FreeGC(gc);
  ServerFree(r);
}

// The part of the saved area that drawing through the GC reaches, in window
// coordinates; null when nothing.
OwnedRegion BackingClip(GCRecord *gc, WindowRecord *window, BackingStoreWindowRecord *bs) {
  if (!miRegionHasArea(&bs->savedRegion)) return nullptr;
  OwnedRegion owned = NewOwnedRegion();
  BoxRegion *clip = owned.get();
  if (gc->clipKind == ClipNone || !gc->clientClip) {
    miRegionAssign(clip, &bs->savedRegion);
  } else {
    miRegionAssign(clip, static_cast<BoxRegion *>(gc->clientClip));
    miRegionShift(clip, gc->clipOrigin.x, gc->clipOrigin.y);
    miRegionIntersect(clip, clip, &bs->savedRegion);
  }
  if (gc->subwindowMode == IncludeInferiors) {
    // Drawing through children reaches the screen, not this window's store.
    OwnedRegion visible(InteriorVisibleRegion(window));
    miRegionShift(visible.get(), -window->drawable.x, -window->drawable.y);
    miRegionSubtract(clip, clip, visible.get());
  }
  if (!miRegionHasArea(clip)) return nullptr;
  return owned;
}

void ReportMissingClip() {
  if (miBackingStore.clipListNilReported) return;
  miBackingStore.clipListNilReported = true;
  PrintError("backing store clip list nil\n");
}

// Brings the backing GC up to date with the GC and the window's saved area.
void UpdateBackingGC(GCRecord *gc, BackingStoreGCRecord *r, WindowRecord *window, BackingStoreWindowRecord *bs,
                     OwnedRegion clip) {
  GCRecord *backing = r->backingGC;
  if (uint32_t copy = r->pendingChanges & CopiedChanges) CopyGCValues(gc, backing, copy);
  const int16_t originX = int16_t(gc->patternOrigin.x - bs->pixmapX);
  const int16_t originY = int16_t(gc->patternOrigin.y - bs->pixmapY);
  if (backing->patternOrigin.x != originX || backing->patternOrigin.y != originY) {
    const uintptr_t values[] = {uintptr_t(uint16_t(originX)), uintptr_t(uint16_t(originY))};
    ApplyGCValueList(backing, GCTileStipXOrigin | GCTileStipYOrigin, values, false);
  }
  r->pendingChanges = 0;
  DrawableHeader *pixmap = &bs->backingPixmap->drawable;
  if (clip) {
    const uintptr_t origin[] = {uintptr_t(uint16_t(-bs->pixmapX)), uintptr_t(uint16_t(-bs->pixmapY))};
    ApplyGCValueList(backing, GCClipXOrigin | GCClipYOrigin, origin, false);
    backing->funcs->ReplaceClip(backing, ClipRegion, clip.release(), 0);
    // A new clip alone must also be validated.
    backing->serialNumber |= GCSerialChanged;
    r->clipSerial = window->drawable.serialNumber;
  }
  if (backing->serialNumber != pixmap->serialNumber) ValidateGCForDrawable(pixmap, backing);
  if (backing->clipKind == ClipNone) ReportMissingClip();
}

void FullValidateGC(GCRecord *gc, uint32_t changes, DrawableHeader *drawable) {
  BackingStoreGCRecord *r = FullRecord(gc);
  gc->funcs = r->wrappedFuncs;
  gc->ops = r->wrappedOps;
  gc->funcs->ValidateGC(gc, changes, drawable);
  r->wrappedFuncs = gc->funcs;
  r->wrappedOps = gc->ops;

  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(drawable);
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  bool lift = !bs || GuaranteeOf(gc) == DrawGuaranteeHandled || bs->status == BackingStatusNoPixmap ||
              bs->status == BackingStatusAllocFailed;
  OwnedRegion clip;
  if (!lift && (window->drawable.serialNumber != r->clipSerial || (changes & ClipChanges))) {
    clip = BackingClip(gc, window, bs);
    if (!clip) {
      lift = true;
      // The visible contents now differ from the recorded background.
      bool rootThroughChildren = !window->parent && gc->subwindowMode == IncludeInferiors;
      if (bs->status == BackingStatusVirtual && !rootThroughChildren) bs->status = BackingStatusVirtualDirty;
    }
  }
  if (!lift && !bs->backingPixmap) {
    miBackingStoreCreatePixmap(window, nullptr);
    lift = !bs->backingPixmap;
  }
  if (!lift && !r->backingGC) {
    const uint32_t noExposures = 0;
    ErrorReport error;
    r->backingGC = NewGC(&bs->backingPixmap->drawable, GCGraphicsExposures, &noExposures, &error);
    lift = !r->backingGC;
  }
  r->pendingChanges |= changes;
  if (lift) {
    miBackingStoreFreeGCPrivate(gc);
    return;
  }
  UpdateBackingGC(gc, r, window, bs, std::move(clip));
  gc->funcs = &miBackingStoreFullFuncs;
  gc->ops = &miBackingStoreWrapperOps;
}

}  // namespace

GCFuncTable miBackingStoreFullFuncs = {
    .ValidateGC = FullValidateGC,
    .ChangeGC = FullChangeGC,
    .CopyGC = FullCopyGC,
    .FreeGC = FullFreeGC,
    .ReplaceClip = FullReplaceClip,
    .RemoveClip = FullRemoveClip,
    .DuplicateClip = FullDuplicateClip,
    .layerWord = 0,
};

GCFuncTable miBackingStoreCheapFuncs = {
    .ValidateGC = CheapValidateGC,
    .ChangeGC = CheapChangeGC,
    .CopyGC = CheapCopyGC,
    .FreeGC = CheapFreeGC,
    .ReplaceClip = CheapReplaceClip,
    .RemoveClip = CheapRemoveClip,
    .DuplicateClip = CheapDuplicateClip,
    .layerWord = 0,
};

bool miBackingStoreGCIsFull(GCRecord *gc) { return FullRecord(gc) != nullptr; }

BackingStoreGCRecord *miBackingStoreGCRecordOf(GCRecord *gc) { return FullRecord(gc); }

void miBackingStoreGiveCheapState(GCRecord *gc) {
  *PrivateWord(gc) = gc->funcs;
  *RecordWord(gc) = nullptr;
  gc->funcs = &miBackingStoreCheapFuncs;
}

bool miBackingStoreMakeGCPrivate(GCRecord *gc) {
  auto *r = static_cast<BackingStoreGCRecord *>(ServerAlloc(sizeof(BackingStoreGCRecord)));
  if (!r) return false;
  r->backingGC = nullptr;
  r->clipSerial = 0;
  r->pendingChanges = GCAllBits;
  r->wrappedOps = gc->ops;
  r->wrappedFuncs = gc->funcs;
  gc->funcs = &miBackingStoreFullFuncs;
  gc->ops = &miBackingStoreWrapperOps;
  *RecordWord(gc) = r;
  return true;
}

void miBackingStoreFreeGCPrivate(GCRecord *gc) {
  BackingStoreGCRecord *r = FullRecord(gc);
  *PrivateWord(gc) = r->wrappedFuncs;
  *RecordWord(gc) = nullptr;
  gc->funcs = &miBackingStoreCheapFuncs;
  gc->ops = r->wrappedOps;
  if (r->backingGC) ReleaseGC(r->backingGC, 0);
  ServerFree(r);
}

// The guarantee is read at the GC's next validation, in either state, so
// it is kept beside the state rather than in the full record.
void miBackingStoreSetGuarantee(WindowRecord *window, GCRecord *gc, int guarantee) {
  if (!window->backingStoreData) return;
  void *&word = gc->privates[miBackingStore.gcGuaranteeIndex];
  if (GuaranteeOf(gc) == guarantee) return;
  word = reinterpret_cast<void *>(intptr_t(guarantee));
  // The change takes effect at the next validation, which it forces.
  gc->serialNumber |= GCSerialChanged;
}
