// Private indices and areas, the pixmap record's allocation, and the screen's
// scratch pixmap header.
#include <gtest/gtest.h>

#include <vector>

#include "allocator.h"
#include "privates.h"
#include "screen.h"

namespace {

// Holds the addresses FreePixmap was given, in call order. The records are already freed, so tests
// may compare these pointers but must not follow them.
std::vector<PixmapRecord *> freedPixmaps;
// SetHeader returns this. A test clears it to make the header step fail, and SetUp turns it on
// again.
bool headerSetSucceeds = true;

// Ignores the width and height, because the borrower fills those in afterwards through SetHeader.
// The extra size of 0 leaves a record of exactly the screen's pixmapRecordSize.
PixmapRecord *MakePixmap(ScreenRecord *screen, int, int, int depth) {
  PixmapRecord *p = AllocPixmapRecord(screen, 0);
  if (!p) return nullptr;
  // Resets the drawable header alone. Clearing the whole record would wipe the privates pointer
  // that AllocPixmapRecord has set up.
  p->drawable = DrawableHeader{};
  p->drawable.type = DrawablePixmap;
  p->drawable.depth = uint8_t(depth);
  p->drawable.screen = screen;
  return p;
}
bool FreePixmap(PixmapRecord *pixmap) {
  freedPixmaps.push_back(pixmap);
  ServerFree(pixmap);
  return true;
}
// Stores every field even when it is about to report failure, so a pixmap kept after a failed call
// carries the rejected values.
bool SetHeader(PixmapRecord *pixmap, int width, int height, int depth, int bitsPerPixel, int stride, void *data) {
  pixmap->drawable.width = uint16_t(width);
  pixmap->drawable.height = uint16_t(height);
  pixmap->drawable.depth = uint8_t(depth);
  pixmap->drawable.bitsPerPixel = uint8_t(bitsPerPixel);
  pixmap->stride = stride;
  pixmap->pixels = data;
  return headerSetSucceeds;
}

class PrivatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ScreenTable;
    screen = ScreenRecord{};
    // The size of a record without any privates. Each reservation adds to it, so the size checks
    // below count from here.
    screen.pixmapRecordSize = sizeof(PixmapRecord);
    screen.CreatePixmap = MakePixmap;
    screen.FreePixmap = FreePixmap;
    screen.PixmapHeaderSet = SetHeader;
    ScreenTable.screenCount = 1;
    ScreenTable.screens[0] = &screen;
    // The index counters and client sizes are global. Without these three resets, a test that
    // expects index 0 would depend on which tests ran before it.
    ForgetClientPrivates();
    ForgetScreenPrivates();
    ForgetPixmapPrivates();
    freedPixmaps.clear();
    headerSetSucceeds = true;
  }
  void TearDown() override {
    // Takes a screen index, so it has to run while ScreenTable still points at this fixture's
    // screen and its procedures.
    FreeScreenScratchPixmap(0);
    ServerFree(screen.pixmapPrivateSizes);
    ServerFree(screen.privates);
    ForgetClientPrivates();
    ScreenTable = saved;
  }
  ScreenRecord screen;
  ScreenTableRecord saved;
};

TEST_F(PrivatesTest, IndicesCountFromZeroEachGeneration) {
  EXPECT_EQ(NextPixmapPrivateIndex(), 0);
  EXPECT_EQ(NextPixmapPrivateIndex(), 1);
  ForgetPixmapPrivates();
  EXPECT_EQ(NextPixmapPrivateIndex(), 0);
  // Client indices have a counter of their own: two pixmap indices were handed out above, and the
  // first client index is still 0.
  EXPECT_EQ(NextClientPrivateIndex(), 0);
}

// Reserving index 3 makes four pointer words, one for each of 0 to 3, plus the 16 bytes asked for.
// With 8-byte pointers the record grows by 32 + 16 = 48 bytes.
TEST_F(PrivatesTest, ReservingAHighIndexAddsWordsForTheLowerOnesToo) {
  uint32_t bare = screen.pixmapRecordSize;
  ASSERT_TRUE(ReservePixmapPrivate(&screen, 3, 16));
  EXPECT_EQ(screen.pixmapPrivateCount, 4);
  EXPECT_EQ(screen.pixmapRecordSize, bare + 4 * sizeof(void *) + 16);
  PixmapRecord *p = AllocPixmapRecord(&screen, 0);
  ASSERT_NE(p, nullptr);
  auto *words = reinterpret_cast<void **>(p + 1);
  EXPECT_EQ(p->privates, words);
  // Nothing was reserved for indices 0 to 2, so their words stay null. Index 3 points just past
  // the fourth word.
  for (int i = 0; i < 3; i++) EXPECT_EQ(p->privates[i], nullptr);
  EXPECT_EQ(p->privates[3], reinterpret_cast<char *>(words + 4));
  ServerFree(p);
}

// A second reservation of an index sets a minimum and is not added to the first. After 8 bytes,
// asking for 4 changes nothing, and asking for 12 adds only the missing 4.
TEST_F(PrivatesTest, AReservationOnlyEverGrows) {
  ASSERT_TRUE(ReserveClientPrivate(0, 8));
  uint32_t size = PrivateIndices.clientRecordSize;
  ASSERT_TRUE(ReserveClientPrivate(0, 4));
  EXPECT_EQ(PrivateIndices.clientSizes[0], 8u);
  EXPECT_EQ(PrivateIndices.clientRecordSize, size);
  ASSERT_TRUE(ReserveClientPrivate(0, 12));
  EXPECT_EQ(PrivateIndices.clientRecordSize, size + 4);
}

// Sizes 8, 0 and 4 give areas at offsets 0, none and 8 after the three words. The 100 extra bytes
// passed to the allocation neither move these areas nor count in pixmapRecordSize.
TEST_F(PrivatesTest, AreasFollowTheWordsInIndexOrder) {
  ASSERT_TRUE(ReservePixmapPrivate(&screen, 0, 8));
  ASSERT_TRUE(ReservePixmapPrivate(&screen, 1, 0));
  ASSERT_TRUE(ReservePixmapPrivate(&screen, 2, 4));
  PixmapRecord *p = AllocPixmapRecord(&screen, 100);
  ASSERT_NE(p, nullptr);
  auto *areas = reinterpret_cast<char *>(p->privates + 3);
  EXPECT_EQ(p->privates[0], areas);
  EXPECT_EQ(p->privates[1], nullptr);
  EXPECT_EQ(p->privates[2], areas + 8);
  EXPECT_EQ(screen.pixmapRecordSize, sizeof(PixmapRecord) + 3 * sizeof(void *) + 12);
  ServerFree(p);
}

TEST_F(PrivatesTest, ScreenIndicesGrowEveryScreensArray) {
  EXPECT_EQ(NextScreenPrivateIndex(), 0);
  EXPECT_EQ(NextScreenPrivateIndex(), 1);
  ASSERT_NE(screen.privates, nullptr);
  EXPECT_EQ(screen.privates[1], nullptr);
  RuntimeHeap heap = ServerRuntimeHeap;
  // Makes growing the array fail. The real heap is put back before the checks, since TearDown
  // still has to free through it.
  ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
  int failed = NextScreenPrivateIndex();
  ServerRuntimeHeap = heap;
  EXPECT_EQ(failed, -1);
  // A failed call must not use up an index, or the counter would run ahead of the arrays.
  EXPECT_EQ(PrivateIndices.screenIndices, 2);
}

TEST_F(PrivatesTest, ScratchHeadersAreReusedAndASecondReturnIsFreed) {
  char pixels[64];
  PixmapRecord *first = BorrowScratchPixmapHeader(&screen, 0, 0, 8, 8, 0, pixels);
  ASSERT_NE(first, nullptr);  // width and height 0 are valid
  // The first header is still lent out, so the scratch slot is empty and a new pixmap has to be
  // made.
  PixmapRecord *second = BorrowScratchPixmapHeader(&screen, 4, 4, 8, 8, 4, pixels);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->stride, 4);
  ReturnScratchPixmapHeader(first);
  ReturnScratchPixmapHeader(second);
  // The slot holds one pixmap. The first return fills it, and the second finds it taken and frees
  // its own pixmap.
  EXPECT_EQ(screen.scratchPixmap, first);
  EXPECT_EQ(freedPixmaps, std::vector<PixmapRecord *>{second});
  EXPECT_EQ(BorrowScratchPixmapHeader(&screen, 2, 2, 8, 8, 2, pixels), first);
  ReturnScratchPixmapHeader(first);
  ReturnScratchPixmapHeader(nullptr);
}

TEST_F(PrivatesTest, AFailedHeaderSetKeepsThePixmapForLater) {
  headerSetSucceeds = false;
  EXPECT_EQ(BorrowScratchPixmapHeader(&screen, 2, 2, 8, 8, 2, nullptr), nullptr);
  // Remembered here because the reset below drops the screen's pointer without freeing the pixmap,
  // which leaves the test to free it.
  PixmapRecord *kept = screen.scratchPixmap;
  EXPECT_NE(kept, nullptr);
  EXPECT_TRUE(freedPixmaps.empty());
  // A new generation forgets the slot (the pixmap went with the old one).
  EXPECT_TRUE(ResetScreenScratchPixmap(0));
  EXPECT_EQ(screen.scratchPixmap, nullptr);
  ServerFree(kept);
}

}  // namespace
