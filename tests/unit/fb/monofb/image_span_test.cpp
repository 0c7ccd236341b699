// Images and spans of depth-1 drawables against a per-pixel model: PutImage
// with left pads in every format and from far outside the drawable,
// GetImage, GetSpans, and WriteSpans with every raster op, sorted and
// unsorted, against a clip of several bands.
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// Runs the 1-bit image and span operations on small bitmaps and checks them pixel by pixel. For
// writes, a test snapshots the bitmap, applies the expected result to the snapshot, makes the call
// and compares whole padded rows, so writes outside the area fail too. For reads, the output
// buffer starts with a nonzero pattern, so bits left unwritten where zeros are due show up. GCs
// are validated before their operations are called, and bitmaps and GCs go back to the bench at
// tear-down.
class MonofbImages : public MonofbBench {
 protected:
  std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v) b = static_cast<uint8_t>(rng());
    return v;
  }
};

// The lowest bit of a byte is the leftmost pixel: x 10 is bit 2 of byte 1. The stride is in bytes,
// and x counts from the start of the row, so callers add the left pad themselves.
int ImageBit(const std::vector<uint8_t> &image, int stride, int x, int y) {
  return (image[size_t(y) * stride + (x >> 3)] >> (x & 7)) & 1;
}

TEST_F(MonofbImages, PutImageWithLeftPadInBothFormats) {
  // f goes into the GC; effective is the function that gives the same result when applied to the
  // raw image bit.
  struct Case {
    int format;
    uint32_t fg, bg;
    unsigned f, effective;
  };
  // Format 0 maps 1 bits to the foreground and 0 bits to the background. With foreground 0 and
  // background 1 a copy therefore becomes an inverted copy, and with both 1 an xor inverts
  // whatever the image holds. Formats 1 and 2 use the bits as they are, so their colours must have
  // no effect.
  const Case cases[] = {{0, 1, 0, GXcopy, GXcopy}, {0, 0, 1, GXcopy, GXcopyInverted}, {0, 1, 1, GXxor, GXinvert},
                        {2, 0, 1, GXcopy, GXcopy}, {1, 1, 0, GXor, GXor}};
  for (const Case &c : cases) {
    for (int leftPad : {0, 5, 31}) {
      PixmapRecord *dst = Random(70, 9);
      GCRecord *gc = NewGC();
      gc->foreground = c.fg;
      gc->background = c.bg;
      gc->function = static_cast<uint8_t>(c.f);
      Validate(gc, &dst->drawable);
      // Rows are padded to 32 bits with the left pad counted in: 41 pixels take 8 bytes with pad 0
      // or 5, but 12 with pad 31.
      int w = 41, h = 6, x = 13, y = 2, stride = ((w + leftPad + 31) / 32) * 4;
      std::vector<uint8_t> image = RandomBytes(size_t(stride) * h);
      RefBits expected = ReadBits(dst);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
          expected.Set(x + i, y + j,
                       RopBit(c.effective, ImageBit(image, stride, leftPad + i, j), expected.Get(x + i, y + j)));
      gc->ops->PutImage(&dst->drawable, gc, 1, x, y, w, h, leftPad, c.format, image.data());
      EXPECT_TRUE(ReadBits(dst) == expected) << "format " << c.format << " pad " << leftPad;
      // The GC asks for graphics exposures, and validation must note that, yet putting an image
      // must not reach the exposure stage.
      EXPECT_TRUE(monofbPrivateOf(gc)->flags & monofbGCExposures);
      EXPECT_TRUE(ExposureCalls.empty());
    }
  }
}

TEST_F(MonofbImages, PutImageFarOutsideDrawsItsOverlapInEveryFormat) {
  // Source columns past 16 bits must not lose the part that lands.
  for (int format : {0, 1, 2})
    for (int leftPad : {0, 7}) {
      PixmapRecord *dst = Random(40, 3);
      GCRecord *gc = NewGC();
      // Foreground 1 and background 0 under GXcopy make format 0 copy the bits unchanged, so one
      // expectation serves all three formats.
      gc->foreground = 1;
      gc->background = 0;
      Validate(gc, &dst->drawable);
      // 32800 - 32768 leaves 32 columns and 5 - 3 leaves 2 rows on the bitmap. They come from
      // source columns 32768 and up, plus the pad, and source rows 3 and 4. Columns 32 to 39 and
      // row 2 must stay as they were.
      const int w = 32800, h = 5, x = -32768, y = -3, stride = ((w + leftPad + 31) / 32) * 4;
      std::vector<uint8_t> image = RandomBytes(size_t(stride) * h);
      RefBits expected = ReadBits(dst);
      for (int j = 0; j < h + y; ++j)
        for (int i = 0; i < w + x; ++i) expected.Set(i, j, ImageBit(image, stride, leftPad - x + i, j - y));
      gc->ops->PutImage(&dst->drawable, gc, 1, x, y, w, h, leftPad, format, image.data());
      EXPECT_TRUE(ReadBits(dst) == expected) << "format " << format << " pad " << leftPad;
    }
}

TEST_F(MonofbImages, PutImageWithoutPlaneZeroOrAreaDrawsNothing) {
  PixmapRecord *dst = Random(40, 4);
  GCRecord *gc = NewGC();
  gc->planeMask = 0xFE;
  Validate(gc, &dst->drawable);
  RefBits before = ReadBits(dst);
  // An image of all ones would show as a change wherever the random bitmap holds a 0.
  std::vector<uint8_t> image(64, 0xFF);
  gc->ops->PutImage(&dst->drawable, gc, 1, 0, 0, 32, 4, 0, 2, image.data());
  gc->planeMask = 1;
  gc->ops->PutImage(&dst->drawable, gc, 1, 0, 0, 0, 4, 0, 2, image.data());
  EXPECT_TRUE(ReadBits(dst) == before);
}

TEST_F(MonofbImages, GetImageRowsAndPlaneMask) {
  PixmapRecord *src = Random(100, 7);
  RefBits bits = ReadBits(src);
  for (int w : {1, 32, 33, 70}) {
    int stride = ((w + 31) / 32) * 4;
    // The 0xAA fill reveals padding that was not cleared: for w 33 a row has 64 bits, and bits 33
    // to 63 must read 0. Starting at column 29 makes the wider reads cross source words.
    std::vector<uint8_t> out(size_t(stride) * 5, 0xAA);
    monofbGetImage(&src->drawable, 29, 1, w, 5, 2, ~0u, out.data());
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < stride * 8; ++i)
        ASSERT_EQ(ImageBit(out, stride, i, j), i < w ? bits.Get(29 + i, 1 + j) : 0) << w << " " << i << "," << j;
  }
  // Without plane 0 the call must still write its output: three rows of 8 zero bytes, not the old
  // fill.
  std::vector<uint8_t> out(8 * 3, 0xAA);
  monofbGetImage(&src->drawable, 0, 0, 33, 3, 1, 0xFE, out.data());
  EXPECT_EQ(out, std::vector<uint8_t>(24, 0));
}

TEST_F(MonofbImages, GetSpansStartEachSpanOnANewWord) {
  PixmapRecord *src = Random(64, 4);
  RefBits bits = ReadBits(src);
  // The spans take words 0 and 1, word 2, and word 3. The second reads columns 30 to 32, across a
  // word boundary of the source.
  WirePoint points[] = {{5, 1}, {30, 2}, {60, 3}};
  int widths[] = {40, 3, 20};
  std::vector<uint32_t> out(4, 0xDEADBEEF);
  monofbGetSpans(&src->drawable, 64, points, widths, 3, reinterpret_cast<uint8_t *>(out.data()));
  auto bit = [&](int word, int b) { return int((out[word] >> b) & 1); };
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bit(i / 32, i % 32), bits.Get(5 + i, 1));
  // The unused rest of a span's last word must be cleared.
  for (int i = 40; i < 64; ++i) EXPECT_EQ(bit(1, i - 32), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bit(2, i), bits.Get(30 + i, 2));
  // Cut at the end of the row's padded data: 4 pixels from x 60.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bit(3, i), bits.Get(60 + i, 3));
  EXPECT_EQ(out[3] >> 4, 0u);
}

struct Span {
  int x, y, w;
};

TEST_F(MonofbImages, WriteSpansEveryRopSortedAndUnsorted) {
  // Two bands: rows 0-3 with two boxes, rows 6-9 with one.
  const std::vector<WireRectangle> clip = {{2, 0, 20, 4}, {40, 0, 30, 4}, {10, 6, 50, 4}};
  // Row 1 crosses both boxes. The span at 21 shows only column 21 and stops at 39, just short of
  // the second box; the one at 35 shows only its last pixel, column 40. Row 4 lies between the
  // bands and draws nothing, and the last span is a single pixel in the clip's bottom row.
  const std::vector<Span> spans = {{0, 1, 80}, {21, 2, 19}, {35, 3, 6}, {5, 4, 30}, {0, 7, 64}, {22, 9, 1}};
  for (bool sorted : {true, false}) {
    for (unsigned f = 0; f < 16; ++f) {
      PixmapRecord *dst = Random(80, 10);
      GCRecord *gc = NewGC();
      gc->function = static_cast<uint8_t>(f);
      ClipTo(gc, clip);
      Validate(gc, &dst->drawable);
      std::vector<Span> order = spans;
      // The list runs down the rows, so its reverse is a truly unsorted order for the sorted flag
      // set to false.
      if (!sorted) std::reverse(order.begin(), order.end());
      std::vector<ScreenPoint> points;
      std::vector<int32_t> widths;
      std::vector<uint32_t> source;
      RefBits expected = ReadBits(dst);
      for (const Span &s : order) {
        points.push_back({int16_t(s.x), int16_t(s.y)});
        widths.push_back(s.w);
        // Each span's bits start on a new word, so the 80-pixel span takes three words and the
        // next begins at the fourth.
        size_t first = source.size();
        for (int k = 0; k < (s.w + 31) / 32; ++k) source.push_back(static_cast<uint32_t>(rng()));
        for (int i = 0; i < s.w; ++i) {
          int x = s.x + i;
          bool visible = false;
          for (const WireRectangle &r : clip)
            visible |= x >= r.x && x < r.x + r.width && s.y >= r.y && s.y < r.y + r.height;
          int bit = (source[first + i / 32] >> (i % 32)) & 1;
          if (visible) expected.Set(x, s.y, RopBit(f, bit, expected.Get(x, s.y)));
        }
      }
      gc->ops->WriteSpans(&dst->drawable, gc, reinterpret_cast<uint8_t *>(source.data()), points.data(),
                          widths.data(), int(points.size()), sorted);
      ASSERT_TRUE(ReadBits(dst) == expected) << "f " << f << " sorted " << sorted;
    }
  }
}

TEST_F(MonofbImages, WriteSpansStopAtTheBottomAndWriteNothingAtABoxsLeftEdge) {
  PixmapRecord *dst = NewBitmap(64, 4);
  pixmaps.push_back(dst);
  GCRecord *gc = NewGC();
  ClipTo(gc, {{10, 0, 20, 4}});
  Validate(gc, &dst->drawable);
  // The first span covers columns 0 to 9 and ends right before the box at 10; the second lies on
  // row 4 of a bitmap with rows 0 to 3. With source bits of all ones on an empty bitmap, a single
  // written pixel makes the count nonzero.
  ScreenPoint points[] = {{0, 1}, {12, 4}};
  int32_t widths[] = {10, 5};
  uint32_t source[] = {~0u, ~0u};
  gc->ops->WriteSpans(&dst->drawable, gc, reinterpret_cast<uint8_t *>(source), points, widths, 2, true);
  RefBits bits = ReadBits(dst);
  EXPECT_EQ(std::count(bits.px.begin(), bits.px.end(), 1), 0);
}

}  // namespace
