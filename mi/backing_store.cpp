// Installing backing store on a screen, the screen procedures it wraps
// (each unwraps itself, calls through and wraps again), and attaching a
// backing-store record to a window when its attributes ask for one.
#include "backing_store.h"

#include <initializer_list>

#include "allocator.h"
#include "exposures.h"
#include "mi_screen.h"
#include "privates.h"

// One set of indices serves all screens, and it may be used only while IndicesCurrent holds.
BackingStoreGlobals miBackingStore;

namespace {

// Indices are handed out anew in every generation; a stale pair (the
// private counters were reset since) is never reused.
bool IndicesCurrent() {
  const BackingStoreGlobals &b = miBackingStore;
  auto gcCurrent = [](int index) { return index >= 0 && index < PrivateIndices.gcIndices; };
  // The generation alone is not enough: each index must also lie below its counter, and a negative
  // index from a failed request counts as not current.
  return b.generation == PrivateIndices.generation && b.screenIndex >= 0 && b.screenIndex < PrivateIndices.screenIndices &&
         gcCurrent(b.gcIndex) && gcCurrent(b.gcRecordIndex) && gcCurrent(b.gcGuaranteeIndex);
}

// Indices that are still current are kept, so a second screen in the same generation shares those
// taken for the first. The screen index is tested before anything is stored, so its failure leaves
// the globals untouched.
bool TakeIndices() {
  if (IndicesCurrent()) return true;
  int screenIndex = NextScreenPrivateIndex();
  if (screenIndex < 0) return false;
  miBackingStore.screenIndex = screenIndex;
  miBackingStore.gcIndex = NextGCPrivateIndex();
  miBackingStore.gcRecordIndex = NextGCPrivateIndex();
  miBackingStore.gcGuaranteeIndex = NextGCPrivateIndex();
  miBackingStore.generation = PrivateIndices.generation;
  return true;
}

// Calls a wrapped screen procedure with the slot unwrapped for the call,
// so that the layers on either side see a consistent screen record.
template <typename Proc, typename... Args>
auto CallThrough(ScreenRecord *screen, Proc ScreenRecord::*slot, Proc BackingStoreScreenRecord::*kept, Proc wrapper,
                 Args... args) {
  // The screen must have its record, as no null test is made. The result is held while the wrapper
  // goes back, so only procedures that return a value can be called this way.
  BackingStoreScreenRecord *bs = miBackingStoreScreenOf(screen);
  screen->*slot = bs->*kept;
  auto result = (screen->*slot)(args...);
  screen->*slot = wrapper;
  return result;
}

// Each old procedure has to be copied into the record before its slot is overwritten; otherwise
// the wrapper would end up calling itself.
void InstallWrappers(ScreenRecord *screen, BackingStoreScreenRecord *bs) {
  bs->ScreenTeardown = screen->ScreenTeardown;
  bs->GetImage = screen->GetImage;
  bs->GetSpans = screen->GetSpans;
  bs->ChangeWindowAttributes = screen->ChangeWindowAttributes;
  bs->CreateGC = screen->CreateGC;
  bs->DestroyWindow = screen->DestroyWindow;
  screen->ScreenTeardown = miBackingStoreScreenClose;
  screen->GetImage = miBackingStoreGetImage;
  screen->GetSpans = miBackingStoreGetSpans;
  screen->ChangeWindowAttributes = miBackingStoreChangeWindowAttributes;
  screen->CreateGC = miBackingStoreCreateGC;
  screen->DestroyWindow = miBackingStoreDestroyWindow;
  // From here on the slots are set outright: no earlier value is kept, and
  // miBackingStoreScreenClose puts back only the six above.
  screen->SaveObscured = miBackingStoreSaveObscured;
  screen->RestoreExposed = miBackingStoreRestoreExposed;
  screen->ExposeCopy = miBackingStoreExposeCopy;
  screen->ShiftBacking = miBackingStoreShift;
  screen->ClearBackingArea = miBackingStoreClearArea;
  screen->SetDrawGuarantee = miBackingStoreSetGuarantee;
}

}  // namespace

// Answers null when the indices are stale, and after miBackingStoreScreenClose has emptied the
// slot.
BackingStoreScreenRecord *miBackingStoreScreenOf(ScreenRecord *screen) {
  if (!IndicesCurrent() || !screen->privates) return nullptr;
  return static_cast<BackingStoreScreenRecord *>(screen->privates[miBackingStore.screenIndex]);
}

// Everything that can fail comes before InstallWrappers, so an early return leaves the screen's
// procedures as they were. The record must be in the screen's privates before a wrapped procedure
// runs, because the wrappers find it there.
void miBackingStoreInit(ScreenRecord *screen, BackingStoreSaveRestore *saveRestore) {
  if (!TakeIndices()) return;
  for (int index : {miBackingStore.gcIndex, miBackingStore.gcRecordIndex, miBackingStore.gcGuaranteeIndex})
    if (!ReserveGCPrivate(screen, index, 0)) return;
  auto *bs = static_cast<BackingStoreScreenRecord *>(ServerAlloc(sizeof(BackingStoreScreenRecord)));
  if (!bs) return;
  InstallWrappers(screen, bs);
  bs->saveRestore = saveRestore;
  screen->privates[miBackingStore.screenIndex] = bs;
}

bool miBackingStoreScreenClose(int index, ScreenRecord *screen) {
  BackingStoreScreenRecord *bs = miBackingStoreScreenOf(screen);
  screen->ScreenTeardown = bs->ScreenTeardown;
  screen->GetImage = bs->GetImage;
  screen->GetSpans = bs->GetSpans;
  screen->ChangeWindowAttributes = bs->ChangeWindowAttributes;
  screen->CreateGC = bs->CreateGC;
  screen->DestroyWindow = bs->DestroyWindow;
  screen->privates[miBackingStore.screenIndex] = nullptr;
  ServerFree(bs);
  // The record is already freed, so the layer below is reached through the slot restored above.
  return screen->ScreenTeardown(index, screen);
}

// The layer below goes first, and a refused change touches no backing store. A window whose
// save-under is in effect keeps a record even when its own setting is BackingStoreNotUseful.
bool miBackingStoreChangeWindowAttributes(WindowRecord *window, uint32_t mask) {
  ScreenRecord *screen = window->drawable.screen;
  bool done = CallThrough(screen, &ScreenRecord::ChangeWindowAttributes,
                          &BackingStoreScreenRecord::ChangeWindowAttributes, miBackingStoreChangeWindowAttributes,
                          window, mask);
  if (done && (mask & CWBackingStore)) {
    if (window->backingStore != BackingStoreNotUseful || window->saveUnderInEffect)
      miBackingStoreAttachWindow(window);
    else
      miBackingStoreDetachWindow(window);
  }
  return done;
}

bool miBackingStoreCreateGC(GCRecord *gc) {
  bool made = CallThrough(gc->screen, &ScreenRecord::CreateGC, &BackingStoreScreenRecord::CreateGC,
                          miBackingStoreCreateGC, gc);
  // A GC the layer below could not make is left alone.
  if (made) miBackingStoreGiveCheapState(gc);
  return made;
}

bool miBackingStoreDestroyWindow(WindowRecord *window) {
  bool done = CallThrough(window->drawable.screen, &ScreenRecord::DestroyWindow,
                          &BackingStoreScreenRecord::DestroyWindow, miBackingStoreDestroyWindow, window);
  // Runs whatever the layer below answered, and does nothing for a window without a record. The
  // window's memory must therefore outlive the wrapped call.
  miBackingStoreDetachWindow(window);
  return done;
}

// The window's area minus its clip list, in window coordinates; the caller owns the result. A
// window at x 100, 200 wide, whose clip list covers screen x 100 to 250 over its full height,
// leaves 250 to 300, which becomes 150 to 200.
BoxRegion *miBackingStoreObscuredInside(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  RegionBox inside = ClampedBox(d.x, d.y, long(d.x) + d.width, long(d.y) + d.height);
  BoxRegion *region = miRegionNew(&inside, 1);
  miRegionSubtract(region, region, &window->clipList);
  miRegionShift(region, -d.x, -d.y);
  // The shapes are in window coordinates, so they are applied only after the shift.
  if (BoxRegion *shape = WindowBoundingShape(window)) miRegionIntersect(region, region, shape);
  if (BoxRegion *shape = WindowClipShape(window)) miRegionIntersect(region, region, shape);
  return region;
}

// May be called again for a window that has a record: it then only starts or drops the saved
// contents. Without memory the window simply stays without backing store.
void miBackingStoreAttachWindow(WindowRecord *window) {
  if (!window->drawable.screen->backingStoreSupport) return;
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (!bs) {
    bs = static_cast<BackingStoreWindowRecord *>(ServerAlloc(sizeof(BackingStoreWindowRecord)));
    if (!bs) return;
    bs->backingPixmap = nullptr;
    bs->pixmapX = bs->pixmapY = 0;
    miRegionInitInPlace(&bs->savedRegion, nullptr, 1);
    bs->wasViewable = window->viewable;
    bs->status = BackingStatusNoPixmap;
    bs->savedBackgroundState = BackgroundNone;
    bs->savedBackground.pixmap = nullptr;
    window->backingStoreData = bs;
  }
  // BackingStoreAlways applies to an unmapped window too. A window attached for its save-under
  // alone gets a record here but no contents.
  bool wanted = (window->backingStore == BackingStoreWhenMapped && window->viewable) ||
                window->backingStore == BackingStoreAlways;
  if (bs->status == BackingStatusNoPixmap && wanted) {
    OwnedRegion obscured(miBackingStoreObscuredInside(window));
    // The region has to be in place before miBackingStoreTileVirtual, which for a parent-relative
    // background makes a pixmap the size of its extents.
    miRegionAssign(&bs->savedRegion, obscured.get());
    // The visible contents count as drawn on.
    if (window->viewable) bs->status = BackingStatusVirtualDirty;
    miBackingStoreTileVirtual(window);
    // Nothing was ever drawn in the saved areas.
    miSendExposeEvents(window, &bs->savedRegion, 0, 0);
  } else if (!window->viewable && bs->status != BackingStatusNoPixmap) {
    // A window that is no longer viewable gives up its contents, but its record stays attached for
    // later use.
    miRegionClear(&bs->savedRegion);
    miBackingStoreFreePixmap(window);
  }
}

// The order matters: miBackingStoreFreePixmap finds the record through the window, and the saved
// region lies inside the record, so the record's memory goes after both.
void miBackingStoreDetachWindow(WindowRecord *window) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (!bs) return;
  miBackingStoreFreePixmap(window);
  miRegionRelease(&bs->savedRegion);
  ServerFree(bs);
  window->backingStoreData = nullptr;
}
