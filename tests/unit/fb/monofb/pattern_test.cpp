// Patterns and shared screen procedures: padding to a word, rotation in x
// and y, duplication with reuse of the slot's pixmap, best sizes, and the
// shared private indices.
#include "generation.h"
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// Runs the bitmap pattern helpers on small hand-made pixmaps and compares the resulting 32-bit row
// words, where bit 0 is the leftmost pixel. Rows builds such a pixmap from one word per row, and
// Word reads or writes a row's first word through the stride. The rotation tests change a pixmap
// in place, while the duplication test goes through a slot pointer whose pixmap is reused or
// replaced. The last two tests check size rounding and the reservation of private indices on the
// fixture's screen.
class MonofbPatterns : public MonofbBench {
 protected:
  // Fills just the first word of a row, so w should be at most 32. The pixmap goes on the
  // fixture's list, so tests do not free it themselves.
  PixmapRecord *Rows(int w, std::vector<uint32_t> rows) {
    PixmapRecord *p = NewBitmap(w, int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) Word(p, int(i)) = rows[i];
    pixmaps.push_back(p);
    return p;
  }
  static uint32_t &Word(PixmapRecord *p, int row) {
    return *reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(p->pixels) + size_t(row) * p->stride);
  }
};

TEST_F(MonofbPatterns, PadTileToWordRepeatsNarrowPatterns) {
  PixmapRecord *p = Rows(8, {0x5A, 0x0F});
  // Width 8 divides 32, so the row byte is repeated four times and the width becomes 32.
  monofbPadTileToWord(p);
  EXPECT_EQ(p->drawable.width, 32);
  EXPECT_EQ(Word(p, 0), 0x5A5A5A5Au);
  EXPECT_EQ(Word(p, 1), 0x0F0F0F0Fu);
  PixmapRecord *one = Rows(1, {1});
  monofbPadTileToWord(one);
  EXPECT_EQ(Word(one, 0), ~0u);
  // 24 does not divide 32, so no whole number of copies fills a word and the pattern must stay as
  // it was.
  PixmapRecord *odd = Rows(24, {0xABCDEF});
  monofbPadTileToWord(odd);
  EXPECT_EQ(odd->drawable.width, 24);
  EXPECT_EQ(Word(odd, 0), 0xABCDEFu);
}

TEST_F(MonofbPatterns, XRotationMovesPixelsRightModuloThirtyTwo) {
  PixmapRecord *p = Rows(32, {0x80000001u});
  monofbXRotatePixmap(p, 33);
  EXPECT_EQ(Word(p, 0), 0x00000003u);  // pixel 31 to 0, pixel 0 to 1
  monofbXRotatePixmap(p, -1);
  EXPECT_EQ(Word(p, 0), 0x80000001u);
  // Null is accepted as "no pattern"; the test passes if the call returns.
  monofbXRotatePixmap(nullptr, 3);
  PixmapRecord *odd = Rows(24, {0x1});
  testing::internal::CaptureStderr();
  // A rotation by 0 still reports the odd width, and the row stays unchanged.
  monofbXRotatePixmap(odd, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "X internal error: trying to rotate odd-sized pixmap.\n");
  EXPECT_EQ(Word(odd, 0), 0x1u);
}

TEST_F(MonofbPatterns, YRotationMovesRowsDown) {
  PixmapRecord *p = Rows(32, {0xA, 0xB, 0xC, 0xD});
  monofbYRotatePixmap(p, 1);
  EXPECT_EQ(std::vector<uint32_t>({Word(p, 0), Word(p, 1), Word(p, 2), Word(p, 3)}),
            std::vector<uint32_t>({0xD, 0xA, 0xB, 0xC}));
  // -5 is -1 modulo 4 rows, so this undoes the rotation above and brings 0xA back to the top.
  monofbYRotatePixmap(p, -5);
  EXPECT_EQ(Word(p, 0), 0xAu);
  monofbYRotatePixmap(nullptr, 1);
}

TEST_F(MonofbPatterns, DuplicateRotatedReusesAMatchingPixmap) {
  PixmapRecord *pattern = Rows(8, {0x01, 0x02});
  PixmapRecord *slot = nullptr;
  monofbDuplicateRotated(pattern, &slot, 1, 1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->drawable.width, 32);
  EXPECT_EQ(Word(slot, 0), 0x04040404u);  // row 1 moved to the top, one pixel right
  EXPECT_EQ(Word(slot, 1), 0x02020202u);
  // Padding and rotation happen on the copy; the source keeps its 8-pixel row.
  EXPECT_EQ(Word(pattern, 0), 0x01u);
  PixmapRecord *held = slot;
  uint32_t serial = slot->drawable.serialNumber;
  monofbDuplicateRotated(pattern, &slot, 0, 0);
  EXPECT_EQ(slot, held);
  // The pixmap is the same but its contents are new, and the fresh serial number is what reveals
  // that.
  EXPECT_NE(slot->drawable.serialNumber, serial);
  EXPECT_EQ(Word(slot, 0), 0x01010101u);
  // Another height: a new pixmap replaces the old one.
  PixmapRecord *taller = Rows(16, {0x1, 0x2, 0x3});
  monofbDuplicateRotated(taller, &slot, 0, 0);
  EXPECT_EQ(slot->drawable.height, 3);
  EXPECT_EQ(Word(slot, 2), 0x00030003u);
  // The slot's pixmap is not on the fixture's list, so it is released here.
  BenchFreePixmap(slot);
}

TEST_F(MonofbPatterns, QueryBestSize) {
  struct Case {
    int sizeClass;
    uint16_t w, h, wantW, wantH;
  };
  // Tile and stipple widths round up to a power of two, 17 to 32, and heights stay. 40000 stops at
  // 32768, since 65536 would not fit in 16 bits. Cursors are cut to 800 x 600, and the unknown
  // class 7 changes nothing.
  const Case cases[] = {{BestSizeStipple, 17, 5, 32, 5},  {BestSizeTile, 32, 3, 32, 3},
                        {BestSizeStipple, 0, 9, 0, 9},    {BestSizeCursor, 2000, 2000, 800, 600},
                        {BestSizeCursor, 16, 16, 16, 16}, {BestSizeTile, 1, 1, 1, 1},
                        {BestSizeTile, 40000, 1, 32768, 1}, {7, 17, 5, 17, 5}};
  for (const Case &c : cases) {
    uint16_t w = c.w, h = c.h;
    monofbQueryBestSize(c.sizeClass, &w, &h, &screen);
    EXPECT_EQ(w, c.wantW) << c.sizeClass << " " << c.w;
    EXPECT_EQ(h, c.wantH) << c.sizeClass << " " << c.w;
  }
}

TEST_F(MonofbPatterns, ReservePrivatesOncePerGeneration) {
  // A new generation number makes the next call reserve indices afresh; the second call below
  // falls in the same generation and must return the same window index.
  ++GenerationNumber;
  int window = -2, gcIndex = -2;
  ASSERT_TRUE(monofbReservePrivates(&screen, &window, &gcIndex));
  EXPECT_EQ(gcIndex, miSharedGCPrivateIndex());
  EXPECT_EQ(miFrameBufferGCIndex, gcIndex);
  ASSERT_GT(screen.gcPrivateCount, gcIndex);
  EXPECT_GE(screen.gcPrivateSizes[gcIndex], sizeof(monofbGCPrivate));
  ASSERT_GT(screen.windowPrivateCount, window);
  EXPECT_GE(screen.windowPrivateSizes[window], 16u);
  uint32_t visual = monofbVisual.visualId;
  int again = -2;
  ASSERT_TRUE(monofbReservePrivates(&screen, &again, nullptr));
  EXPECT_EQ(again, window);
  EXPECT_EQ(monofbVisual.visualId, visual);
  ServerFree(screen.gcPrivateSizes);
  ServerFree(screen.windowPrivateSizes);
  screen.gcPrivateSizes = screen.windowPrivateSizes = nullptr;
}

}  // namespace
