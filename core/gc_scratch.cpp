// The per-screen pool of scratch GCs that server code draws with (one of
// depth 1 and one per screen depth), and the screen's default stipple, an
// all-ones bitmap that new GCs take as their stipple.
#include "core/gc_internal.h"
#include "gc.h"
#include "screen.h"

namespace {

// With all bits set each slot counts as lent, so BorrowScratchGC passes over the pool.
constexpr uint32_t NoneLendable = ~0u;

int PoolSize(const ScreenRecord *screen) {
  // One slot more than the screen has depths, for the depth 1 GC in slot 0. Depths past the cap
  // have no slot and get a new GC at each borrowing.
  int slots = screen->depthCount + 1;
  return slots < ScratchGCCount ? slots : ScratchGCCount;
}

// Takes the number of filled slots, so that a pool abandoned halfway is released only as far as it
// was built.
void EmptyPool(ScreenRecord *screen, int upTo) {
  for (int i = 0; i < upTo; ++i) {
    if (screen->scratchGCs[i]) ReleaseGC(screen->scratchGCs[i], 0);
    screen->scratchGCs[i] = nullptr;
  }
  screen->freeScratchGCs = NoneLendable;
}

// A borrowed GC comes back to the defaults of a scratch GC, except that it
// keeps its tile, stipple, font and dashes, and draws arcs as chords.
void ResetBorrowedGC(GCRecord *gc) {
  gc->function = GXcopy;
  gc->planeMask = ~0u;
  gc->serialNumber = 0;
  gc->foreground = 0;
  gc->background = 1;
  gc->lineWidth = 0;
  gc->lineStyle = LineSolid;
  gc->capStyle = CapButt;
  gc->joinStyle = JoinMiter;
  gc->fillStyle = FillSolid;
  gc->fillRule = EvenOddRule;
  gc->arcMode = ArcChord;
  gc->patternOrigin = {0, 0};
  gc->subwindowMode = ClipByChildren;
  gc->graphicsExposures = 0;
  gc->clipOrigin = {0, 0};
  // Goes through the GC's own table, so that the old clip is replaced by the code that manages it.
  if (gc->clipKind != ClipNone) gc->funcs->ReplaceClip(gc, ClipNone, nullptr, 0);
  // The fields above were set directly, without ChangeGCValues, so all are marked changed for the
  // next validation.
  gc->changedMask = GCAllBits;
}

}  // namespace

bool MakeScreenScratchGCs(int screenIndex) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  // Despite the name, a set bit means that the GC is lent; zero makes the whole pool available.
  screen->freeScratchGCs = 0;
  int slots = PoolSize(screen);
  for (int i = 0; i < slots; ++i) {
    int depth = i == 0 ? 1 : screen->depths[i - 1].depth;
    GCRecord *gc = NewScratchGC(screen, depth);
    if (!gc) {
      // Slot i itself is still empty; only those before it hold GCs.
      EmptyPool(screen, i);
      return false;
    }
    gc->graphicsExposures = 0;
    screen->scratchGCs[i] = gc;
  }
  return true;
}

void FreeScreenScratchGCs(int screenIndex) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  // A GC still on loan is freed with the rest, so borrowers must have returned theirs by now.
  EmptyPool(screen, PoolSize(screen));
}

GCRecord *BorrowScratchGC(int depth, ScreenRecord *screen) {
  int slots = PoolSize(screen);
  for (int i = 0; i < slots; ++i) {
    GCRecord *gc = screen->scratchGCs[i];
    // Slot 0 has bit 1, slot 1 bit 2 and so on; bit 0 stands for no slot.
    uint32_t lent = 1u << (i + 1);
    if (!gc || gc->depth != depth || (screen->freeScratchGCs & lent)) continue;
    screen->freeScratchGCs |= lent;
    // Reset when lent and not when returned, so a borrower may hand its GC back in any state.
    ResetBorrowedGC(gc);
    return gc;
  }
  // No slot of this depth is free. The new GC belongs to no slot, and may be null.
  GCRecord *gc = NewScratchGC(screen, depth);
  if (gc) gc->graphicsExposures = 0;
  return gc;
}

void ReturnScratchGC(GCRecord *gc) {
  ScreenRecord *screen = gc->screen;
  int slots = PoolSize(screen);
  for (int i = 0; i < slots; ++i) {
    if (screen->scratchGCs[i] == gc) {
      screen->freeScratchGCs &= ~(1u << (i + 1));
      return;
    }
  }
  // Found in no slot, so it was made for this one loan and goes now.
  ReleaseGC(gc, 0);
}

void FillPixmapSolid(GCRecord *scratch, PixmapRecord *pixmap, uint32_t pixel, uint16_t width, uint16_t height) {
  // The values must stand in the order of their mask bits, lowest first.
  uint32_t values[3] = {GXcopy, pixel, FillSolid};
  ChangeGCValues(scratch, GCFunction | GCForeground | GCFillStyle, values);
  // Validation has to come between the changes and the drawing, as it lets the screen's code act
  // on the changed fields for this drawable.
  ValidateGCForDrawable(&pixmap->drawable, scratch);
  WireRectangle whole = {0, 0, width, height};
  scratch->ops->PolyFillRectangle(&pixmap->drawable, scratch, 1, &whole);
}

bool MakeDefaultStipple(int screenIndex) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  uint16_t width = 16, height = 16;
  // The 16 x 16 is a proposal that the screen may alter through the pointers.
  screen->QueryBestSize(BestSizeStipple, &width, &height, screen);
  PixmapRecord *stipple = screen->CreatePixmap(screen, width, height, 1);
  if (!stipple) return false;
  GCRecord *gc = BorrowScratchGC(1, screen);
  if (!gc) {
    screen->FreePixmap(stipple);
    return false;
  }
  // Stored only once the GC is in hand, so a failure leaves no freed pixmap behind in the screen
  // record.
  screen->defaultStipple = stipple;
  FillPixmapSolid(gc, stipple, 1, width, height);
  ReturnScratchGC(gc);
  return true;
}

void DiscardDefaultStipple(int screenIndex) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  // Gives back the screen's own reference; NewGC counted one more for each GC that took the
  // stipple.
  ReleasePixmapReference(screen, screen->defaultStipple);
  screen->defaultStipple = nullptr;
}
