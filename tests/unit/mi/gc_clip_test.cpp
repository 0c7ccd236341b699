// The machine-independent GC procedures: client clips, their duplication,
// the composite clip for windows and pixmaps, op-table copies and the shared
// GC private index.
#include <gtest/gtest.h>

#include <cstring>

#include "allocator.h"
#include "cfb_gc_private.h"
#include "gc.h"
#include "generation.h"
#include "mi_gc.h"
#include "privates.h"
#include "region.h"
#include "region_model.h"
#include "screen.h"
#include "window.h"

using region_model::Box;

namespace {

// Bumped by CountFreedPixmap and zeroed in SetUp, so a test reads only the releases it caused
// itself.
int pixmapsFreed;

// Releases with delete, so a pixmap that reaches this hook must come from new. The pixmaps that
// tests keep on the stack serve as drawables only and must not be handed over for release.
bool CountFreedPixmap(PixmapRecord *pixmap) {
  ++pixmapsFreed;
  delete pixmap;
  return true;
}

// Ignores the bits and returns the bitmap's whole bounds as one box, so a 5 by 3 bitmap gives (0,
// 0, 5, 3) and a test needs no pixel data.
BoxRegion *WholeBitmap(PixmapRecord *bitmap) {
  RegionBox box = Box(0, 0, bitmap->drawable.width, bitmap->drawable.height);
  return miRegionNew(&box, 1);
}

// The initialisers are positional and must follow the member order of GCFuncTable. The first slot
// is null, so nothing in these tests may call through it; they call miRecomputeGCClip directly
// instead.
GCFuncTable miFuncs = {nullptr, miChangeGCNone, miCopyGCNone, miFreeGCState, miReplaceClip, miRemoveClip,
                       miDuplicateClip, 0};

bool SameBox(const RegionBox &a, const RegionBox &b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Two GCs on one screen and one window, built as plain records without the core. Each GC reaches
// its private record through words[i][0].
class MiGC : public ::testing::Test {
 protected:
  void SetUp() override {
    pixmapsFreed = 0;
    std::memset(&screen, 0, sizeof screen);
    screen.FreePixmap = CountFreedPixmap;
    screen.RegionFromBitmap = WholeBitmap;
    savedIndex = miFrameBufferGCIndex;
    // Index 0 is the only one that fits, because each GC's privates array has a single word.
    miSetGCPrivateIndex(0);
    for (int i = 0; i < 2; ++i) {
      std::memset(&gcs[i], 0, sizeof(GCRecord));
      std::memset(&privs[i], 0, sizeof(cfbGCPrivate));
      words[i][0] = &privs[i];
      gcs[i].privates = words[i];
      gcs[i].screen = &screen;
      gcs[i].funcs = &miFuncs;
    }
    // The cast to void pointer tells the compiler that clearing the record bytewise is meant. It
    // has to come before the regions are initialised, or it would wipe them.
    std::memset(static_cast<void *>(&window), 0, sizeof window);
    window.drawable.type = DrawableWindow;
    window.drawable.screen = &screen;
    // All four regions start empty but valid, since TearDown releases them even in tests that
    // never place the window.
    miRegionInitInPlace(&window.clipList, nullptr, 0);
    miRegionInitInPlace(&window.borderClip, nullptr, 0);
    miRegionInitInPlace(&window.insideRegion, nullptr, 0);
    miRegionInitInPlace(&window.borderRegion, nullptr, 0);
  }
  void TearDown() override {
    // Runs for both GCs whatever the test did. A test that frees a GC's state itself must
    // therefore clear what it freed, or it would be freed twice.
    for (GCRecord &gc : gcs) {
      miRemoveClip(&gc);
      miFreeGCState(&gc);
    }
    for (BoxRegion *r : {&window.clipList, &window.borderClip, &window.insideRegion, &window.borderRegion})
      miRegionRelease(r);
    // Put back last, so that the GCs are freed while index 0 still matches their one private slot.
    miSetGCPrivateIndex(savedIndex);
  }
  // A window whose inside is (x, y, w, h) on the screen, with a visible
  // part `clip` and children covering nothing of its border clip.
  void PlaceWindow(int x, int y, int w, int h, RegionBox clip) {
    window.drawable.x = static_cast<int16_t>(x);
    window.drawable.y = static_cast<int16_t>(y);
    window.drawable.width = static_cast<uint16_t>(w);
    window.drawable.height = static_cast<uint16_t>(h);
    // Boxes exclude their far corner: a window at 10 with width 20 covers x from 10 up to but not
    // including 30.
    RegionBox inside = Box(x, y, x + w, y + h);
    miRegionResetToBox(&window.insideRegion, &inside);
    miRegionResetToBox(&window.clipList, &clip);
    // The border clip gets the whole inside while the clip list gets only `clip`, so the extents
    // of a composite clip show which of the two it was built from.
    miRegionResetToBox(&window.borderClip, &inside);
  }
  void SetClip(GCRecord *gc, std::initializer_list<WireRectangle> rects) {
    // The rectangles are copied to the server heap because the block passes to miReplaceClip; this
    // helper neither keeps nor frees it.
    auto *copy = static_cast<WireRectangle *>(ServerAlloc(static_cast<long>(rects.size() * sizeof(WireRectangle))));
    std::copy(rects.begin(), rects.end(), copy);
    miReplaceClip(gc, RectanglesUnsorted, copy, static_cast<int>(rects.size()));
  }
  BoxRegion *ClientClip(GCRecord *gc) { return static_cast<BoxRegion *>(gc->clientClip); }
  // Tells a composite clip that belongs to the GC from one that merely points at the window's clip
  // list and must not be freed with the GC.
  bool Owned(int i) { return privs[i].flags & cfbGCCompositeClipOwned; }

  ScreenRecord screen;
  GCRecord gcs[2];
  cfbGCPrivate privs[2];
  void *words[2][1];
  WindowRecord window;
  int savedIndex = -1;
};

TEST_F(MiGC, ReplaceClipTurnsEveryKindIntoARegion) {
  GCRecord *gc = &gcs[0];
  // Allocated with new because replacing the clip hands it to CountFreedPixmap, which deletes it.
  // The test must not touch it after that.
  auto *bitmap = new PixmapRecord{};
  bitmap->drawable.width = 5;
  bitmap->drawable.height = 3;
  miReplaceClip(gc, ClipPixmap, bitmap, 0);
  EXPECT_EQ(gc->clipKind, ClipRegion);
  EXPECT_EQ(pixmapsFreed, 1) << "the bitmap is released";
  EXPECT_TRUE(SameBox(ClientClip(gc)->extents, Box(0, 0, 5, 3)));
  EXPECT_TRUE(gc->changedMask & GCClipMask);

  // Width 0 makes a region without area. It must stay ClipRegion, since a clip that lets nothing
  // through is the opposite of ClipNone, which restricts nothing.
  SetClip(gc, {{4, 4, 0, 9}});
  EXPECT_EQ(gc->clipKind, ClipRegion) << "an empty region is still a clip";
  EXPECT_FALSE(miRegionHasArea(ClientClip(gc)));

  // A null region counts as no clip, so the kind ends as ClipNone although ClipRegion was passed.
  miReplaceClip(gc, ClipRegion, nullptr, 0);
  EXPECT_EQ(gc->clipKind, ClipNone);
  // Sets a clip again so that the ClipNone call below has something to remove.
  SetClip(gc, {{0, 0, 2, 2}});
  miReplaceClip(gc, ClipNone, nullptr, 0);
  EXPECT_EQ(gc->clipKind, ClipNone);
  EXPECT_EQ(gc->clientClip, nullptr);
}

TEST_F(MiGC, DuplicateClipGivesAnOwnCopy) {
  // The gap between x 4 and 8 keeps the rectangles apart, so the region has two boxes for the copy
  // to preserve.
  SetClip(&gcs[0], {{0, 0, 4, 4}, {8, 0, 2, 4}});
  miDuplicateClip(&gcs[1], &gcs[0]);
  ASSERT_EQ(gcs[1].clipKind, ClipRegion);
  EXPECT_NE(gcs[1].clientClip, gcs[0].clientClip);
  // The source goes before the copy is read, so a copy that shared its storage would show up here.
  miRemoveClip(&gcs[0]);
  EXPECT_EQ(miRegionBoxCount(ClientClip(&gcs[1])), 2);
  miDuplicateClip(&gcs[1], &gcs[0]);
  EXPECT_EQ(gcs[1].clipKind, ClipNone) << "duplicating no clip removes the destination's";
}

TEST_F(MiGC, AWindowGCWithoutClientClipUsesTheClipListOrATemporaryRegion) {
  GCRecord *gc = &gcs[0];
  // The visible part ends at x 25 and the inside at 30, which lets the extents below tell the two
  // modes apart.
  PlaceWindow(10, 10, 20, 20, Box(10, 10, 25, 30));
  miRecomputeGCClip(gc, &window.drawable);
  EXPECT_EQ(privs[0].compositeClip, &window.clipList);
  EXPECT_FALSE(Owned(0));
  gc->subwindowMode = IncludeInferiors;
  miRecomputeGCClip(gc, &window.drawable);
  EXPECT_NE(privs[0].compositeClip, &window.clipList);
  EXPECT_TRUE(Owned(0));
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(10, 10, 30, 30)));
  gc->subwindowMode = ClipByChildren;
  miRecomputeGCClip(gc, &window.drawable);  // frees the temporary one
  EXPECT_EQ(privs[0].compositeClip, &window.clipList);
  EXPECT_FALSE(Owned(0));
  // Dropping the temporary region must leave the window's own clip list intact.
  EXPECT_TRUE(miRegionHasArea(&window.clipList));
}

TEST_F(MiGC, AWindowClientClipIsPlacedAtTheWindowAndClipOrigin) {
  GCRecord *gc = &gcs[0];
  PlaceWindow(100, 50, 40, 40, Box(100, 50, 140, 90));
  SetClip(gc, {{0, 0, 10, 10}});
  // The client clip moves by window plus origin: x 0 + 100 + 5 = 105, y 0 + 50 - 5 = 45. That
  // gives (105, 45, 115, 55), and the window's top edge cuts it to y 50.
  gc->clipOrigin = {5, -5};
  for (int round = 0; round < 2; ++round) {  // a new region, then the owned one again
    miRecomputeGCClip(gc, &window.drawable);
    EXPECT_TRUE(Owned(0));
    EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(105, 50, 115, 55)));
  }
  EXPECT_TRUE(SameBox(ClientClip(gc)->extents, Box(0, 0, 10, 10))) << "the client clip is moved back";
  gc->subwindowMode = IncludeInferiors;
  miRecomputeGCClip(gc, &window.drawable);
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(105, 50, 115, 55)));
}

// A window far off screen must not see its client clip wrap round into the
// visible area, nor lose the part of it that lies beyond the range.
TEST_F(MiGC, AFarWindowNeitherWrapsNorDamagesItsClientClip) {
  GCRecord *gc = &gcs[0];
  PlaceWindow(30000, 0, 2000, 100, Box(30000, 0, 32000, 100));
  // Moved by 30000, the right edge would lie at 35000, past the 16-bit end of 32767; wrapped, it
  // would read -30536. The window's own edge at 32000 is what must cut it.
  SetClip(gc, {{0, 0, 5000, 100}});
  miRecomputeGCClip(gc, &window.drawable);
  RegionBox screenBox = Box(0, 0, 1024, 768);
  EXPECT_EQ(miRegionTestBox(privs[0].compositeClip, &screenBox), RegionTestOut);
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(30000, 0, 32000, 100)));
  // The move there and back must not shorten the stored clip. Had the cut at 32767 been kept, it
  // would be 2767 wide instead of 5000.
  EXPECT_TRUE(SameBox(ClientClip(gc)->extents, Box(0, 0, 5000, 100)));
  // Back on screen, the whole clip is still there.
  PlaceWindow(0, 0, 2000, 100, Box(0, 0, 2000, 100));
  miRecomputeGCClip(gc, &window.drawable);
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(0, 0, 2000, 100)));
}

TEST_F(MiGC, APixmapClipIsItsBoundsAndTheClientClipAtTheOriginWhereverItIs) {
  GCRecord *gc = &gcs[0];
  PixmapRecord pixmap{};
  pixmap.drawable.type = DrawablePixmap;
  pixmap.drawable.width = 20;
  pixmap.drawable.height = 10;
  pixmap.drawable.x = 300;  // never added
  pixmap.drawable.y = 300;
  miRecomputeGCClip(gc, &pixmap.drawable);
  EXPECT_TRUE(Owned(0));
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(0, 0, 20, 10)));
  SetClip(gc, {{0, 0, 5, 5}, {10, 0, 100, 2}});
  gc->clipOrigin = {-2, 3};
  miRecomputeGCClip(gc, &pixmap.drawable);
  // Moved by (-2, 3) and cut to the bounds, the rectangles become (0, 3, 3, 8) and (8, 3, 20, 5).
  // Rows 3 to 5 hold two boxes and rows 5 to 8 one, hence three.
  EXPECT_EQ(miRegionBoxCount(privs[0].compositeClip), 3);
  EXPECT_TRUE(SameBox(privs[0].compositeClip->extents, Box(0, 3, 20, 8)));
  // Widths beyond the range clip at its end instead of wrapping.
  pixmap.drawable.width = 40000;
  // Without the client clip, the extents checked next come from the pixmap's width alone.
  miReplaceClip(gc, ClipNone, nullptr, 0);
  miRecomputeGCClip(gc, &pixmap.drawable);
  EXPECT_EQ(privs[0].compositeClip->extents.x2, 32767);
}

TEST_F(MiGC, FreeGCStateReleasesWhatTheGCOwns) {
  GCRecord *gc = &gcs[0];
  GCOpTable table{};
  gc->ops = miCopyOpTable(&table);
  EXPECT_EQ(gc->ops->isCopy, 1u);
  EXPECT_EQ(table.isCopy, 0u);
  // Hung on the private record so that freeing the state has a pixmap to release; it accounts for
  // the single release expected below, as the stack pixmap is only drawn to.
  privs[0].rotatedPixmap = new PixmapRecord{};
  PixmapRecord pixmap{};
  pixmap.drawable.type = DrawablePixmap;
  pixmap.drawable.width = 4;
  pixmap.drawable.height = 4;
  miRecomputeGCClip(gc, &pixmap.drawable);
  miFreeGCState(gc);  // the sanitizer build catches what it would leak
  EXPECT_EQ(pixmapsFreed, 1);
  // TearDown calls miFreeGCState again, and a cleared record leaves it nothing to free a second
  // time.
  std::memset(&privs[0], 0, sizeof privs[0]);
  // This table lives on the stack with isCopy 0, so freeing it would be an error. The pointer is
  // cleared afterwards to keep TearDown away from it.
  gc->ops = &table;
  miFreeOpTable(gc->ops);  // a static table is left alone
  gc->ops = nullptr;
}

TEST_F(MiGC, TheSharedPrivateIndexIsTakenOncePerGeneration) {
  // A generation hands the indices out anew; another layer takes one first.
  ForgetGCPrivates();
  // Takes index 0, so the shared index has to come out as 1 and cannot pass by being 0 by default.
  NextGCPrivateIndex();
  EXPECT_EQ(miSharedGCPrivateIndex(), 1);
  EXPECT_EQ(miSharedGCPrivateIndex(), 1) << "taken once";
  // One index for the other layer and one shared: the second call above allocated nothing.
  EXPECT_EQ(PrivateIndices.gcIndices, 2);
  // No other layer goes first this time, so a remembered 1 from the generation before would be
  // caught.
  ForgetGCPrivates();
  EXPECT_EQ(miSharedGCPrivateIndex(), 0) << "taken anew in the next generation";
}

}  // namespace
