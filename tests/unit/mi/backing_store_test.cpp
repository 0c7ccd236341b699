// Backing store on a colour frame-buffer screen at each depth: sequences of
// covering, uncovering, moving, resizing, unmapping and drawing on windows
// with each backing-store value, checked against the model of what every
// window must show and of which Expose events must arrive.
#include <functional>
#include <string>

#include "allocator.h"
#include "mi/backing_checks.h"

namespace backing_test {
namespace {

// The window tests run once per type in Builds: they create windows through the fixture's Make,
// change them, and compare the screen pixels with the arrays of expected pixels in models. After a
// resize or a scroll the test computes the expected array itself, since it must not come from the
// code being checked. Exposed reads events from the client's accumulated output, so that output is
// cleared just before the step whose events matter. The last test uses no windows: it wraps and
// unwraps the procedures of a bare screen record.
template <class T>
class BackingStoreTest : public BackingScreen<T::value> {};
TYPED_TEST_SUITE(BackingStoreTest, Builds);

// The whole sequence lives in the shared helper, which takes the fixture itself so that it can
// reach the screen, client and models of this depth.
TYPED_TEST(BackingStoreTest, CoverUncoverMoveUnmapAndDrawWithEachBackingStoreValue) {
  CoverUncoverMoveUnmapAndDraw(*this);
}

TYPED_TEST(BackingStoreTest, ResizingKeepsTheContentsTheBitGravityKeepsAndExposesTheRest) {
  const uint32_t r = this->root()->drawable.id;
  // From 20x15, the first case grows the window, so 30 * 25 - 20 * 15 = 450 pixels are new. The
  // second shrinks it, so none are. The third forgets the contents, so all 26 * 18 pixels count as
  // new.
  struct Case {
    unsigned gravity;
    int width, height;
    bool keeps;
  } cases[] = {{GravityNorthWest, 30, 25, true}, {GravityNorthWest, 14, 10, true}, {GravityForget, 26, 18, false}};
  uint32_t n = 1;
  for (const Case &k : cases) {
    SCOPED_TRACE("gravity " + std::to_string(k.gravity) + " to " + std::to_string(k.width));
    // The cover starts 9 pixels right of this window's origin, so columns 9 to 19 are hidden and
    // their contents can survive the resize only in the backing store.
    WindowRecord *w = this->Make(n, r, 5, 5, 20, 15, BackingStoreAlways, 0x21, 1, true, {{CWBitGravity, k.gravity}});
    WindowRecord *cover = this->Make(n + 1, r, 14, 3, 30, 30, BackingStoreNotUseful, 0x41);
    this->Fill(w, 0x31, 0, 0, 20, 6);
    // This second fill runs from column 12 on, wholly under the cover, so its pixels exist only in
    // the store.
    this->Fill(w, 0x32, 12, 4, 8, 11);
    this->client().output.clear();
    ASSERT_EQ(this->Configure(w, CWWidth | CWHeight, {uint32_t(k.width), uint32_t(k.height)}), 0);
    WindowModel &m = this->models[w->drawable.id];
    // The expected contents start as background everywhere; the loop then carries over the old
    // pixels that gravity keeps and collects the others as the area to be exposed.
    WindowModel resized{k.width, k.height, std::vector<uint32_t>(size_t(k.width) * k.height, 0x21)};
    PixelSet fresh;
    for (int y = 0; y < k.height; y++)
      for (int x = 0; x < k.width; x++) {
        if (k.keeps && x < 20 && y < 15)
          resized.Set(x, y, m.At(x, y));
        else
          fresh.insert({x, y});
      }
    m = resized;
    // Hidden pixels are expected here too: with backing store the new area is reported whole, not
    // just where it shows.
    EXPECT_EQ(this->Exposed(w), fresh);
    ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
    // Without gravity nothing was kept: the hidden part is the client's to
    // redraw, and is reported again if it is still unknown when uncovered.
    if (k.keeps) this->ExpectImageMatchesModel(w);
    this->client().output.clear();
    this->Unmap(cover);
    this->ApplyExposures(w, 0x21);
    ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
    // Once the contents are kept, the store can refill the uncovered part by itself, so an event
    // here would mean that it had lost something.
    if (k.keeps) {
      EXPECT_TRUE(this->Exposed(w).empty());
    }
    this->Destroy(cover);
    this->Destroy(w);
    // The next case starts from an empty root and new window ids, so neither old models nor
    // leftover pixels can affect its comparison.
    this->models.clear();
    this->ClearRoot();
    n += 2;
  }
}

TYPED_TEST(BackingStoreTest, AWhenMappedWindowMappedUnderACoverIsExposedWholeAndHeldAsBackground) {
  const uint32_t r = this->root()->drawable.id;
  // Created unmapped, so that the cover is already in place when the window first appears and no
  // drawing has reached the hidden part.
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreWhenMapped, 0x21, 0, false);
  WindowRecord *cover = this->Make(2, r, 20, 10, 30, 30, BackingStoreNotUseful, 0x41);
  this->client().output.clear();
  this->Map(w);
  EXPECT_EQ(this->Exposed(w), this->Box(0, 0, 30, 20));
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(w);
  ASSERT_NE(bs, nullptr);
  EXPECT_TRUE(bs->status == BackingStatusVirtual || bs->status == BackingStatusVirtualDirty);
  EXPECT_EQ(bs->backingPixmap, nullptr);
  // The saved region is relative to the window: the cover at 20,10 over a window at 5,5 hides it
  // from 15,5 to its far corner 30,20.
  EXPECT_EQ(RegionPixels(&bs->savedRegion), this->Box(15, 5, 30, 20));
  // The covered part is only background: repainting restores it quietly.
  this->client().output.clear();
  this->Unmap(cover);
  EXPECT_TRUE(this->Exposed(w).empty());
  EXPECT_EQ(bs->backingPixmap, nullptr);
  ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
  // After a change of background the held area is no longer what it was:
  // all of it is reported when uncovered.
  this->Map(cover);
  // The hidden area was held as the old background without any pixmap, so a new background leaves
  // nothing from which the old pixels could be restored.
  ASSERT_EQ(this->Change(w, CWBackPixel, 0x22), 0);
  this->client().output.clear();
  this->Unmap(cover);
  EXPECT_EQ(this->Exposed(w), this->Box(15, 5, 30, 20));
}

// A virtual store holds no pixels and relies on repainting the background. With none to repaint,
// uncovering must report the covered corner, even with BackingStoreAlways.
TYPED_TEST(BackingStoreTest, AVirtualWindowWithoutBackgroundKeepsNothing) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, TestFixture::NoBackground, 0, false);
  this->Map(w);
  WindowRecord *cover = this->Make(2, r, 20, 10, 30, 30, BackingStoreNotUseful, 0x41);
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(w);
  EXPECT_EQ(bs->status, BackingStatusVirtual);
  EXPECT_EQ(bs->backingPixmap, nullptr);
  this->client().output.clear();
  this->Unmap(cover);
  EXPECT_EQ(this->Exposed(w), this->Box(15, 5, 30, 20));
}

// The first four copies take all their source from inside the window and lose nothing. The fifth
// reads rows 6 to 25 of a window 20 high, so destination rows 14 to 19 are lost. The last starts
// at column -4, so destination columns 0 to 3 are lost.
TYPED_TEST(BackingStoreTest, ScrollingAPartlyCoveredWindowCopiesTheSavedContentsAlong) {
  const uint32_t r = this->root()->drawable.id;
  struct Case {
    int srcX, srcY, dstX, dstY, width, height;
  } cases[] = {{0, 4, 0, 0, 30, 16}, {0, 0, 0, 5, 30, 15}, {6, 0, 0, 0, 24, 20},
               {0, 0, 7, 3, 23, 17}, {0, 6, 0, 0, 30, 20}, {-4, 2, 0, 0, 30, 18}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.srcX) + "," + std::to_string(k.srcY) + " to " + std::to_string(k.dstX) + "," +
                 std::to_string(k.dstY));
    WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, 0x21);
    // Row y gets its own pixel value from column y onwards, so a vertical shift changes the values
    // and a horizontal one moves the diagonal edge.
    for (int y = 0; y < 20; y++) this->Fill(w, uint32_t(0x30 + y), y, y, 30 - y, 1);
    WindowRecord *cover = this->Make(2, r, 20, 12, 30, 30, BackingStoreNotUseful, 0x41);
    // Without graphics exposures the copy would have no reason to return the lost region that is
    // compared below.
    GCRecord *gc = this->MakeGC(&w->drawable, GCGraphicsExposures, {1});
    this->Validate(&w->drawable, gc);
    ASSERT_TRUE(miBackingStoreGCIsFull(gc));
    BoxRegion *lost = gc->ops->CopyArea(&w->drawable, &w->drawable, gc, k.srcX, k.srcY, k.width, k.height, k.dstX,
                                        k.dstY);
    // The model: every source pixel inside the window was kept, on the
    // screen or in the pixmap; the rest is lost, painted and reported.
    WindowModel &m = this->models[w->drawable.id];
    // Source and destination overlap, so the model reads from a snapshot. Moving down by 5, row 10
    // needs the old row 5, which the loop has already overwritten in m.
    WindowModel before = m;
    PixelSet expectedLost;
    for (int y = 0; y < k.height; y++)
      for (int x = 0; x < k.width; x++) {
        const int sx = k.srcX + x, sy = k.srcY + y, dx = k.dstX + x, dy = k.dstY + y;
        if (dx < 0 || dy < 0 || dx >= 30 || dy >= 20) continue;
        if (sx >= 0 && sy >= 0 && sx < 30 && sy < 20) {
          m.Set(dx, dy, before.At(sx, sy));
        } else {
          m.Set(dx, dy, 0x21);
          expectedLost.insert({dx, dy});
        }
      }
    // A null result means that nothing was lost, and a returned region belongs to the caller,
    // which frees it.
    EXPECT_EQ(lost ? RegionPixels(lost) : PixelSet{}, expectedLost);
    if (lost) miRegionFree(lost);
    ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
    this->ExpectImageMatchesModel(w);
    this->Unmap(cover);
    ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
    this->Destroy(cover);
    this->Destroy(w);
    this->models.clear();
    this->ClearRoot();
  }
}

// The child covers the parent from 2,2 and the cover hides it from 20,5. The sample points are 3,3
// under the child, 28,15 under the cover, and 12,3 in the open.
TYPED_TEST(BackingStoreTest, DrawingThroughChildrenLeavesTheStoreUnderThemAlone) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, 0x21);
  WindowRecord *child = this->Make(2, w->drawable.id, 2, 2, 8, 6, BackingStoreNotUseful, 0x51);
  WindowRecord *cover = this->Make(3, r, 25, 10, 30, 30, BackingStoreNotUseful, 0x41);
  GCRecord *gc = this->MakeGC(&w->drawable, GCForeground | GCSubwindowMode, {0x66, IncludeInferiors});
  this->Validate(&w->drawable, gc);
  WireRectangle all = {0, 0, 30, 20};
  gc->ops->PolyFillRectangle(&w->drawable, gc, 1, &all);
  // On the screen the child was drawn over; in the store the area under
  // the child keeps the parent's background, the covered part the fill.
  EXPECT_EQ(this->ScreenPixel(5 + 3, 5 + 3), 0x66u);
  // Unmapping reveals what the parent holds there, which must not be the fill that went over the
  // child on the screen.
  this->Unmap(child);
  EXPECT_EQ(this->ScreenPixel(5 + 3, 5 + 3), 0x21u);
  this->Unmap(cover);
  EXPECT_EQ(this->ScreenPixel(5 + 28, 5 + 15), 0x66u);
  EXPECT_EQ(this->ScreenPixel(5 + 12, 5 + 3), 0x66u);
}

// One GC is validated against several drawables in turn, because the choice between cheap and full
// is made at validation and must be able to go both ways.
TYPED_TEST(BackingStoreTest, GCsStayCheapUnlessAWindowsBackingStoreHoldsSomething) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *plain = this->Make(1, r, 5, 5, 20, 20, BackingStoreNotUseful, 0x21);
  WindowRecord *kept = this->Make(2, r, 30, 5, 20, 20, BackingStoreAlways, 0x22);
  GCRecord *gc = this->MakeGC(&plain->drawable);
  EXPECT_EQ(gc->funcs, &miBackingStoreCheapFuncs);
  this->Validate(&plain->drawable, gc);
  EXPECT_EQ(gc->funcs, &miBackingStoreCheapFuncs);
  // Wholly visible: nothing held, so nothing to shadow.
  this->Validate(&kept->drawable, gc);
  EXPECT_EQ(gc->funcs, &miBackingStoreCheapFuncs);
  // Columns 40 to 49 of the second window are now hidden, so its store holds something and the
  // next validation must switch the GC to full.
  this->Make(3, r, 40, 0, 20, 40, BackingStoreNotUseful, 0x41);
  this->Validate(&kept->drawable, gc);
  EXPECT_EQ(gc->funcs, &miBackingStoreFullFuncs);
  ASSERT_NE(miBackingStoreGCRecordOf(gc)->backingGC, nullptr);
  // A pixmap has no backing store, so validating the same GC for it must undo the full state.
  PixmapRecord *pixmap = this->screen->CreatePixmap(this->screen, 8, 8, TypeParam::value);
  this->Validate(&pixmap->drawable, gc);
  EXPECT_EQ(gc->funcs, &miBackingStoreCheapFuncs);
  this->screen->FreePixmap(pixmap);
}

TYPED_TEST(BackingStoreTest, SaveUndersSpareTheWindowsUnderAPopupTheirExposures) {
  const uint32_t r = this->root()->drawable.id;
  ASSERT_EQ(this->screen->saveUnderSupport, SaveUnderByCore);
  WindowRecord *a = this->Make(1, r, 2, 2, 30, 25, BackingStoreNotUseful, 0x21);
  WindowRecord *b = this->Make(2, r, 25, 15, 30, 25, BackingStoreNotUseful, 0x22);
  this->Fill(a, 0x31, 0, 0, 30, 10);
  this->Fill(b, 0x32, 0, 5, 30, 10);
  // The popup spans 15,8 to 39,28 and so overlaps both windows. Neither asked for backing store;
  // the save-under attribute alone must give it to them.
  WindowRecord *popup = this->Make(3, r, 15, 8, 24, 20, BackingStoreNotUseful, 0x44, 1, false,
                                   {{CWOverrideRedirect, 1}, {CWSaveUnder, 1}});
  this->client().output.clear();
  this->Map(popup);
  EXPECT_TRUE(a->saveUnderInEffect);
  EXPECT_TRUE(b->saveUnderInEffect);
  this->Move(popup, 10, 12);
  this->Unmap(popup);
  // The output was last cleared before the popup was mapped, so this covers mapping, moving and
  // unmapping together.
  EXPECT_TRUE(this->Exposed(a).empty());
  EXPECT_TRUE(this->Exposed(b).empty());
  ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
  // Once nothing needs them the windows lose their backing store again.
  EXPECT_FALSE(a->saveUnderInEffect);
  EXPECT_EQ(a->backingStoreData, nullptr);
  EXPECT_EQ(b->backingStoreData, nullptr);
}

TYPED_TEST(BackingStoreTest, ClosingTheScreenPutsBackEveryWrappedProcedure) {
  ScreenRecord s{};
  // The record's private slots point into this vector, so it must outlive every use of the screen
  // and have room for each screen index handed out so far.
  std::vector<void *> words(size_t(PrivateIndices.screenIndices), nullptr);
  s.privates = words.data();
  s.ScreenTeardown = [](int, ScreenRecord *) { return true; };
  s.GetImage = [](DrawableHeader *, int, int, int, int, unsigned, uint32_t, uint8_t *) {};
  s.GetSpans = [](DrawableHeader *, int, WirePoint *, int *, int, uint8_t *) {};
  s.ChangeWindowAttributes = [](WindowRecord *, uint32_t) { return true; };
  s.CreateGC = [](GCRecord *) { return true; };
  s.DestroyWindow = [](WindowRecord *) { return true; };
  // Taken before the wrapping, this copy holds the stub pointers against which the unwrapped
  // record is compared.
  const ScreenRecord before = s;
  BackingStoreSaveRestore pair{};
  miBackingStoreInit(&s, &pair);
  EXPECT_EQ(s.GetImage, miBackingStoreGetImage);
  EXPECT_EQ(s.SaveObscured, miBackingStoreSaveObscured);
  EXPECT_EQ(s.SetDrawGuarantee, miBackingStoreSetGuarantee);
  // Teardown is called through the record, as the server would, so the wrapper runs first and can
  // restore the procedures.
  EXPECT_TRUE(s.ScreenTeardown(0, &s));
  EXPECT_EQ(s.ScreenTeardown, before.ScreenTeardown);
  EXPECT_EQ(s.GetImage, before.GetImage);
  EXPECT_EQ(s.GetSpans, before.GetSpans);
  EXPECT_EQ(s.ChangeWindowAttributes, before.ChangeWindowAttributes);
  EXPECT_EQ(s.CreateGC, before.CreateGC);
  EXPECT_EQ(s.DestroyWindow, before.DestroyWindow);
  // The record started zeroed, so this array was attached during the test and nothing else here
  // frees it.
  ServerFree(s.gcPrivateSizes);
}

}  // namespace
}  // namespace backing_test
