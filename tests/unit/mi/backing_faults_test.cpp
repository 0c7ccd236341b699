// The faults backing store must not have: reads of hidden parts that hand
// out memory nobody wrote or move the caller's points, walks as deep as
// the window nesting, boxes that wrap in 16 bits, a backing GC drawing into
// a pixmap the window no longer holds, and a diagnostic written per request.
#include <pthread.h>

#include <cstdlib>
#include <string>

#include "allocator.h"

#include "mi/backing_screen.h"

namespace backing_test {
namespace {

template <class T>
class BackingFaultsTest : public BackingScreen<T::value> {
 public:
  static constexpr int PSZ = T::value;
  static constexpr uint8_t Unwritten = 0xA5;

  struct Span {
    int x, y, width;  // screen coordinates
  };
  // GetSpans of a window; false when a byte of a span was left unwritten
  // or a point was moved.  The pixels read go to out.
  bool ReadSpans(WindowRecord *w, const std::vector<Span> &spans, std::vector<uint32_t> *out) {
    std::vector<WirePoint> points;
    std::vector<int> widths;
    size_t bytes = 0;
    for (const Span &s : spans) {
      points.push_back({int16_t(s.x), int16_t(s.y)});
      widths.push_back(s.width);
      bytes += size_t(PaddedLineBytes(s.width, PSZ));
    }
    const std::vector<WirePoint> given = points;
    std::vector<uint8_t> buffer(bytes, Unwritten);
    this->screen->GetSpans(&w->drawable, 64, points.data(), widths.data(), int(spans.size()), buffer.data());
    bool ok = true;
    for (size_t i = 0; i < points.size(); i++) ok &= points[i].x == given[i].x && points[i].y == given[i].y;
    size_t at = 0;
    for (const Span &s : spans) {
      for (int x = 0; x < s.width; x++) {
        uint32_t v = 0;
        bool unwritten = true;
        for (int b = 0; b < PSZ / 8; b++) unwritten &= buffer[at + size_t(x) * (PSZ / 8) + b] == Unwritten;
        ok &= !unwritten;
        std::memcpy(&v, buffer.data() + at + size_t(x) * (PSZ / 8), PSZ / 8);
        out->push_back(v);
      }
      at += size_t(PaddedLineBytes(s.width, PSZ));
    }
    return ok;
  }
  // What the spans must read: the models of the window and its inferiors.
  std::vector<uint32_t> Expected(WindowRecord *w, const std::vector<Span> &spans) {
    std::vector<uint32_t> pixels;
    for (const Span &s : spans)
      for (int x = 0; x < s.width; x++)
        pixels.push_back(this->ExpectedInside(w, s.x + x - w->drawable.x, s.y - w->drawable.y));
    return pixels;
  }
};
TYPED_TEST_SUITE(BackingFaultsTest, Builds);

TYPED_TEST(BackingFaultsTest, GetSpansReadsWhatIsHeldAndLeavesTheCallersPointsAlone) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, 0x21);
  for (int y = 0; y < 20; y += 2) this->Fill(w, uint32_t(0x30 + y), 0, y, 30, 1);
  WindowRecord *cover = this->Make(2, r, 20, 12, 30, 30, BackingStoreNotUseful, 0x41);
  this->Fill(w, 0x5C, 18, 9, 12, 6);
  using Span = typename TestFixture::Span;
  const std::vector<std::vector<Span>> cases = {
      {{5 + 16, 5 + 10, 12}},                          // one row wholly under the cover
      {{5 + 2, 5 + 10, 25}, {5, 5 + 3, 30}},           // partly shown, partly held
      {{5 + 16, 5 + 18, 1}},                           // one pixel
      {{5 + 20, 5 + 19, 10}, {5 + 3, 5 + 8, 27}, {5 + 14, 5 + 13, 3}},  // unsorted
  };
  for (const auto &spans : cases) {
    std::vector<uint32_t> read;
    EXPECT_TRUE(this->ReadSpans(w, spans, &read));
    EXPECT_EQ(read, this->Expected(w, spans));
  }
  // Moved partly off the screen, the held part still reads.
  this->Unmap(cover);
  ASSERT_EQ(this->Move(w, -10, 5), 0);
  const std::vector<Span> offScreen = {{-10, 5 + 4, 30}, {-10, 5 + 10, 14}};
  std::vector<uint32_t> read;
  EXPECT_TRUE(this->ReadSpans(w, offScreen, &read));
  EXPECT_EQ(read, this->Expected(w, offScreen));
}

TYPED_TEST(BackingFaultsTest, GetSpansOfBackgroundHeldVirtuallyMakesNoPixmap) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreWhenMapped, 0x21, 0, false);
  this->Make(2, r, 20, 12, 30, 30, BackingStoreNotUseful, 0x41);
  this->Map(w);
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(w);
  ASSERT_EQ(bs->backingPixmap, nullptr);
  const std::vector<typename TestFixture::Span> spans = {{5 + 16, 5 + 10, 12}, {5 + 2, 5 + 14, 20}};
  std::vector<uint32_t> read;
  EXPECT_TRUE(this->ReadSpans(w, spans, &read));
  EXPECT_EQ(read, this->Expected(w, spans));
  EXPECT_EQ(bs->backingPixmap, nullptr);
}

TYPED_TEST(BackingFaultsTest, GetImageLaysHiddenInferiorsInStackingOrder) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 40, 30, BackingStoreAlways, 0x21);
  WindowRecord *lower = this->Make(2, w->drawable.id, 2, 2, 20, 15, BackingStoreAlways, 0x51, 1);
  WindowRecord *upper = this->Make(3, w->drawable.id, 12, 9, 20, 15, BackingStoreAlways, 0x52, 2);
  this->Fill(lower, 0x61, 0, 0, 20, 15);
  this->Fill(upper, 0x62, 3, 3, 10, 10);
  // A child reaching out of its parent shows only inside it.
  WindowRecord *outside = this->Make(4, lower->drawable.id, 12, 10, 20, 20, BackingStoreAlways, 0x53);
  this->Make(5, r, 0, 0, 64, 48, BackingStoreNotUseful, 0x41);
  EXPECT_EQ(w->visibility, VisibilityFullyObscured);
  this->ExpectImageMatchesModel(w);
  this->ExpectImageMatchesModel(lower);
  this->ExpectImageMatchesModel(outside);
  // Every byte of the image is written.
  const long line = PaddedLineBytes(37, TypeParam::value);
  std::vector<uint8_t> bytes(size_t(line * 29), TestFixture::Unwritten);
  this->screen->GetImage(&w->drawable, 1, 1, 37, 29, 2, ~0u, bytes.data());
  size_t unwritten = 0;
  for (int y = 0; y < 29; y++)
    for (int b = 0; b < 37 * TypeParam::value / 8; b++)
      unwritten += bytes[size_t(y * line + b)] == TestFixture::Unwritten;
  EXPECT_EQ(unwritten, 0u);
}

// Runs a call on a thread whose stack is far too small for one frame per
// level of a deep window tree.
void OnSmallStack(void (*call)(void *), void *data) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 32 * 1024);
  struct Job {
    void (*call)(void *);
    void *data;
  } job{call, data};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void *j) -> void * {
                  auto *job = static_cast<Job *>(j);
                  job->call(job->data);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TYPED_TEST(BackingFaultsTest, GetImageWalksWindowsNestedThousandsDeepWithoutRecursion) {
  constexpr int Depth = 999;  // as deep as windows may nest
  uint32_t parent = this->root()->drawable.id;
  WindowRecord *top = nullptr, *innermost = nullptr;
  for (int i = 1; i <= Depth; i++) {
    const unsigned store = i == Depth ? BackingStoreAlways : BackingStoreNotUseful;
    WindowRecord *w = this->Make(uint32_t(i), parent, i == 1 ? 5 : 0, 0, 30, 20, store, 0x21);
    if (i == 1) top = w;
    innermost = w;
    parent = w->drawable.id;
  }
  this->Fill(innermost, 0x77, 4, 4, 22, 12);
  this->Make(Depth + 1, this->root()->drawable.id, 20, 0, 40, 48, BackingStoreNotUseful, 0x41);
  struct Read {
    TestFixture *f;
    WindowRecord *w;
    std::vector<uint32_t> image;
  } read{this, top, {}};
  OnSmallStack(
      [](void *data) {
        auto *r = static_cast<Read *>(data);
        r->image = r->f->Image(&r->w->drawable, 0, 0, 30, 20);
      },
      &read);
  ASSERT_EQ(read.image.size(), 600u);
  int wrong = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 30; x++)
      wrong += read.image[size_t(y) * 30 + x] != this->models[innermost->drawable.id].At(x, y);
  EXPECT_EQ(wrong, 0);
}

TYPED_TEST(BackingFaultsTest, SaveUnderWalkReachesWindowsNestedThousandsDeepWithoutRecursion) {
  constexpr int Depth = 999;
  uint32_t parent = this->root()->drawable.id;
  std::vector<WindowRecord *> nested;
  for (int i = 1; i <= Depth; i++) {
    nested.push_back(this->Make(uint32_t(i), parent, i == 1 ? 5 : 0, 0, 30, 20, BackingStoreNotUseful, 0x21));
    parent = nested.back()->drawable.id;
  }
  WindowRecord *popup = this->Make(Depth + 1, this->root()->drawable.id, 20, 0, 40, 48, BackingStoreNotUseful, 0x41, 0,
                                   true, {{CWOverrideRedirect, 1}, {CWSaveUnder, 1}});
  auto saving = [&] {
    int count = 0;
    for (WindowRecord *w : nested) count += w->saveUnderInEffect;
    return count;
  };
  ASSERT_EQ(saving(), Depth);
  // Turning the popup's save-under off walks every level again.
  struct Change {
    TestFixture *f;
    WindowRecord *w;
    int result;
  } change{this, popup, -1};
  OnSmallStack(
      [](void *data) {
        auto *c = static_cast<Change *>(data);
        c->result = c->f->Change(c->w, CWSaveUnder, 0);
      },
      &change);
  EXPECT_EQ(change.result, 0);
  EXPECT_EQ(saving(), 0);
  EXPECT_EQ(miBackingStoreWindowOf(nested.back()), nullptr);
}

TYPED_TEST(BackingFaultsTest, BoxesNearTheCoordinateLimitsAreComputedIn32Bits) {
  const uint32_t r = this->root()->drawable.id;
  // The window runs 30000 pixels off the screen to the left and 2936 off to
  // the right: clearing its saved part to the far edge must not wrap.
  WindowRecord *far = this->Make(1, r, -30000, 20, 33000, 10, BackingStoreAlways, 0x21);
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(far);
  this->Fill(far, 0x31, 0, 0, 33000, 10);
  ASSERT_EQ(bs->status, BackingStatusContents);
  BoxRegion *cleared = miBackingStoreClearArea(far, 20000, 0, 0, 0, true);
  ASSERT_NE(cleared, nullptr);
  const RegionBox e = *miRegionBounds(cleared);
  EXPECT_EQ(e.x1, -10000);
  EXPECT_EQ(e.x2, 2767);
  EXPECT_TRUE(window_test::RegionHas(cleared, -1, 25));
  EXPECT_FALSE(window_test::RegionHas(cleared, 10, 25));
  EXPECT_TRUE(window_test::RegionHas(cleared, 64, 25));
  EXPECT_EQ(e.y1, 20);
  EXPECT_EQ(e.y2, 30);
  miRegionFree(cleared);
  // A saved area whose pixmap cannot be had: the window is served without
  // backing store (its hidden parts are reported when they show).
  WindowRecord *wide = this->Make(2, r, -100, 35, 40000, 10, BackingStoreAlways, 0x22);
  const RuntimeHeap heap = ServerRuntimeHeap;
  ServerRuntimeHeap.allocate = [](size_t n) { return n > 200000 ? nullptr : std::malloc(n); };
  this->Fill(wide, 0x32, 0, 0, 40000, 10);
  ServerRuntimeHeap = heap;
  BackingStoreWindowRecord *wideStore = miBackingStoreWindowOf(wide);
  EXPECT_EQ(wideStore->status, BackingStatusAllocFailed);
  this->client().output.clear();
  ASSERT_EQ(this->Move(wide, -90, 35), 0);
  EXPECT_EQ(this->Exposed(wide), this->Box(90, 0, 100, 10));
  this->ApplyExposures(wide, 0x22);
  ASSERT_NO_FATAL_FAILURE(this->ExpectScreenMatchesModel());
  // Its spans read without leaving anything unwritten.
  std::vector<uint32_t> read;
  EXPECT_TRUE(this->ReadSpans(wide, {{-20, 36, 40}}, &read));
}

TYPED_TEST(BackingFaultsTest, AGCNotValidatedSinceThePixmapChangedNeverDrawsIntoTheOldOne) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, 0x21);
  WindowRecord *cover = this->Make(2, r, 12, 8, 30, 30, BackingStoreNotUseful, 0x41);
  GCRecord *gc = this->MakeGC(&w->drawable, GCForeground, {0x66});
  this->Validate(&w->drawable, gc);
  ASSERT_TRUE(miBackingStoreGCIsFull(gc));
  PixmapRecord *first = miBackingStoreWindowOf(w)->backingPixmap;
  ASSERT_NE(first, nullptr);
  // A request that slept: the window's saved area shrinks meanwhile, so
  // its pixmap is replaced by a smaller one, and the GC draws unvalidated.
  ASSERT_EQ(this->Move(cover, 25, 15), 0);
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(w);
  ASSERT_NE(bs->backingPixmap, nullptr);
  EXPECT_NE(bs->backingPixmap, first);
  WireRectangle all = {0, 0, 30, 20};
  gc->ops->PolyFillRectangle(&w->drawable, gc, 1, &all);
  this->Unmap(cover);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 30; x++) ASSERT_EQ(this->ScreenPixel(5 + x, 5 + y), 0x66u) << x << "," << y;
  // Everything restored, the pixmap is gone; drawing again still works.
  EXPECT_EQ(bs->backingPixmap, nullptr);
  this->Map(cover);
  WireRectangle part = {0, 0, 10, 10};
  this->ClearRoot();
  gc->ops->PolyFillRectangle(&w->drawable, gc, 1, &part);
  EXPECT_EQ(this->ScreenPixel(6, 6), 0x66u);
}

TYPED_TEST(BackingFaultsTest, AMissingBackingClipIsReportedOnce) {
  const uint32_t r = this->root()->drawable.id;
  WindowRecord *w = this->Make(1, r, 5, 5, 30, 20, BackingStoreAlways, 0x21);
  this->Make(2, r, 12, 8, 30, 30, BackingStoreNotUseful, 0x41);
  GCRecord *gc = this->MakeGC(&w->drawable, GCForeground, {0x66});
  this->Validate(&w->drawable, gc);
  BackingStoreGCRecord *record = miBackingStoreGCRecordOf(gc);
  ASSERT_NE(record, nullptr);
  miBackingStore.clipListNilReported = false;
  testing::internal::CaptureStderr();
  for (uint32_t pixel = 1; pixel <= 5; pixel++) {
    record->backingGC->funcs->ReplaceClip(record->backingGC, ClipNone, nullptr, 0);
    ASSERT_EQ(ChangeGCValues(gc, GCForeground, &pixel).error, 0);
    this->Validate(&w->drawable, gc);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  size_t count = 0;
  for (size_t at = log.find("backing store clip list nil"); at != std::string::npos;
       at = log.find("backing store clip list nil", at + 1))
    count++;
  EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace backing_test
