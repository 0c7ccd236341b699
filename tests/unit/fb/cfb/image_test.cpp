// PutImage and GetImage round trips in ZPixmap, XYPixmap and XYBitmap format
// with left pads and plane masks, and WriteSpans and GetSpans, at 8, 16 and
// 32 bits per pixel, against per-pixel models of the image formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "privates.h"

namespace cfb_test {
namespace {

// Each test draws through the GC's PutImage or WriteSpans, or reads through the screen's GetImage
// or GetSpans, and compares the result with values computed one pixel at a time. The fixture owns
// a 37 by 9 pixmap of random pixels and one GC; SetRop changes that GC, and Put validates it again
// before drawing. Drawing tests take a Snapshot first, apply the expected change to that model in
// plain loops, then require that no pixel differs, so stray writes elsewhere in the pixmap are
// caught as well.
constexpr int XYBitmap = 0, XYPixmap = 1, ZPixmap = 2;

template <class T>
class Image : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  static constexpr uint32_t PixelMask = cfbPixelWord<PSZ>::PixelMask;
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    // At 8 and 16 bits per pixel a row of 37 pixels ends inside a 32-bit word, so the right edge
    // exercises partial-word writes and the padding after them.
    target = s.screen.CreatePixmap(&s.screen, 37, 9, PSZ);
    gc = NewScratchGC(&s.screen, PSZ);
    ASSERT_TRUE(target && gc);
    Randomize<PSZ>(target, 3);
  }
  void TearDown() override {
    ReleaseGC(gc, 0);
    s.screen.FreePixmap(target);
  }
  void SetRop(int op, uint32_t planeMask, uint32_t fg = 0, uint32_t bg = 0) {
    // The values must stand in ascending order of their mask bits: function, plane mask,
    // foreground, background.
    uint32_t values[] = {uint32_t(op), planeMask, fg, bg};
    ASSERT_EQ(ChangeGCValues(gc, GCFunction | GCPlaneMask | GCForeground | GCBackground, values).error, 0);
    // Validation follows the change because the GC's ops are chosen for its current state and for
    // the drawable.
    ValidateGCForDrawable(&target->drawable, gc);
  }
  // Rows of an image are padded to 32 bits. At 8 bits per pixel a width of 13 is 104 bits, which
  // rounds up to 4 words, or 16 bytes.
  static int ZStride(int width) { return ((width * PSZ + 31) / 32) * 4; }
  // The same rounding for one bit per pixel: a width of 15 takes one word, 4 bytes, and a width of
  // 33 takes 8.
  static int BitStride(int width) { return ((width + 31) / 32) * 4; }
  // A Z-format image of random pixels.
  static std::vector<uint8_t> ZImage(int w, int h, uint32_t seed) {
    std::vector<uint8_t> data(size_t(ZStride(w)) * h);
    std::mt19937 random(seed);
    // The padding bytes are random too, so code that took them for pixels would show up in a
    // comparison.
    for (auto &b : data) b = uint8_t(random());
    return data;
  }
  static uint32_t ZPixel(const std::vector<uint8_t> &data, int w, int x, int y) {
    const uint8_t *p = data.data() + size_t(y) * ZStride(w) + size_t(x) * (PSZ / 8);
    uint32_t v = 0;
    // Only PSZ / 8 bytes are copied into a zeroed word, so on a little-endian machine the value is
    // the pixel with its upper bits clear.
    std::memcpy(&v, p, PSZ / 8);
    return v;
  }
  void Put(int x, int y, int w, int h, int leftPad, int format, int depth, std::vector<uint8_t> &data) {
    // Put validates for itself, so a test may change the GC at any time before calling it.
    ValidateGCForDrawable(&target->drawable, gc);
    gc->ops->PutImage(&target->drawable, gc, depth, x, y, w, h, leftPad, format, data.data());
  }

  Screen<PSZ> s;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;
};

TYPED_TEST_SUITE(Image, Builds);

TYPED_TEST(Image, ZPixmapPutThenGetReturnsTheImage) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 13, h = 5;
  auto data = this->ZImage(w, h, 11);
  this->SetRop(GXcopy, ~0u);
  // Column 3 is not on a word boundary at 8 or 16 bits per pixel, so the put and the get both have
  // to shift or mask at the left edge.
  this->Put(3, 2, w, h, 0, ZPixmap, PSZ, data);
  std::vector<uint8_t> back(data.size(), 0);
  this->s.screen.GetImage(&this->target->drawable, 3, 2, w, h, ZPixmap, ~0u, back.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The pixmap is checked directly as well as through GetImage, since matching errors in the
      // put and the get would cancel in a round trip alone.
      ASSERT_EQ(Get<PSZ>(this->target, x + 3, y + 2), this->ZPixel(data, w, x, y)) << x << "," << y;
      ASSERT_EQ(this->ZPixel(back, w, x, y), this->ZPixel(data, w, x, y)) << x << "," << y;
    }
}

TYPED_TEST(Image, ZPixmapPutMergesWithRopAndPlaneMaskAndClips) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 11, h = 4, x0 = 30, y0 = 7;  // runs off the right and bottom edges
  auto data = this->ZImage(w, h, 12);
  auto model = Snapshot<PSZ>(this->target);
  // Raster op 6 is GXxor, which depends on the old pixel, so a pixel drawn twice or skipped gives
  // a wrong result.
  this->SetRop(6, 0xF0F0F0F0u);
  this->Put(x0, y0, w, h, 0, ZPixmap, PSZ, data);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int tx = x0 + x, ty = y0 + y;
      // Columns 30 to 36 and rows 7 and 8 remain, which is 14 of the 44 image pixels.
      if (tx >= 37 || ty >= 9) continue;
      uint32_t &d = model[size_t(ty) * 37 + tx];
      d = Merge<PSZ>(6, this->ZPixel(data, w, x, y), d, 0xF0F0F0F0u);
    }
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
}

TYPED_TEST(Image, ZPixmapGetWithPlaneMaskZeroesOtherPlanes) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 9, h = 3;
  // The buffer starts as 0xEE so that planes outside the mask must be written as zero; if they
  // were merely skipped, 0xE0 would be left in the low byte.
  std::vector<uint8_t> back(size_t(this->ZStride(w)) * h, 0xEE);
  this->s.screen.GetImage(&this->target->drawable, 1, 1, w, h, ZPixmap, 0x0F, back.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(this->ZPixel(back, w, x, y), Get<PSZ>(this->target, x + 1, y + 1) & 0x0F);
}

TYPED_TEST(Image, XYPixmapPutWithLeftPadAndPlaneMaskThenGetPlanes) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 10, h = 3, pad = 5, x0 = 4, y0 = 2;
  // The left pad is part of each scanline: 5 + 10 bits fit one word, so a plane takes 4 * 3 = 12
  // bytes.
  const int planeBytes = this->BitStride(w + pad) * h;
  std::vector<uint32_t> image;
  std::mt19937 random(7);
  for (int i = 0; i < w * h; ++i) image.push_back(random() & this->PixelMask);
  std::vector<uint8_t> data(size_t(planeBytes) * PSZ, 0);
  // Planes are stored one after another from the most significant down, so k = 0 holds bit PSZ -
  // 1.
  for (int p = PSZ - 1, k = 0; p >= 0; --p, ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((image[y * w + x] >> p) & 1) {
          int bit = x + pad;
          // Bits run from the least significant end of each byte. For x = 4 the bit index is 9,
          // which is byte 1, mask 0x02.
          data[size_t(k) * planeBytes + size_t(y) * this->BitStride(w + pad) + bit / 8] |= uint8_t(1u << (bit % 8));
        }
  const uint32_t planeMask = 0x0F0Fu, fg = 0x99, bg = 0x66;
  this->SetRop(GXcopy, planeMask, fg, bg);
  auto model = Snapshot<PSZ>(this->target);
  this->Put(x0, y0, w, h, pad, XYPixmap, PSZ, data);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t &d = model[size_t(y0 + y) * 37 + x0 + x];
      d = Merge<PSZ>(GXcopy, image[y * w + x], d, planeMask);
    }
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
  // Drawing plane by plane must leave the caller's GC values as they were, whatever it sets in the
  // GC meanwhile.
  EXPECT_EQ(this->gc->planeMask, planeMask);
  EXPECT_EQ(this->gc->foreground, fg);
  EXPECT_EQ(this->gc->background, bg);
  // Each plane read back on its own.
  for (int p = 0; p < PSZ; p += 3) {
    // The buffer starts with all bits set, so a clear pixel bit is seen only if GetImage writes
    // it.
    std::vector<uint8_t> plane(size_t(this->BitStride(w)) * h, 0xFF);
    this->s.screen.GetImage(&this->target->drawable, x0, y0, w, h, XYPixmap, 1u << p, plane.data());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool bit = (plane[size_t(y) * this->BitStride(w) + x / 8] >> (x % 8)) & 1;
        EXPECT_EQ(bit, bool((Get<PSZ>(this->target, x0 + x, y0 + y) >> p) & 1)) << "plane " << p;
      }
  }
}

TYPED_TEST(Image, XYBitmapDrawsForegroundAndBackgroundPastTheLeftPad) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 20, h = 4, pad = 3, x0 = 9, y0 = 1;
  std::vector<uint8_t> data(size_t(this->BitStride(w + pad)) * h);
  std::mt19937 random(9);
  // The three pad bits of each row are random as well, so starting at the wrong bit would shift
  // the pattern visibly.
  for (auto &b : data) b = uint8_t(random());
  const uint32_t fg = 0x11223344u & this->PixelMask, bg = 0xAABBCCDDu & this->PixelMask;
  this->SetRop(GXcopy, ~0u, fg, bg);
  this->Put(x0, y0, w, h, pad, XYBitmap, 1, data);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bit = x + pad;
      bool set = (data[size_t(y) * this->BitStride(w + pad) + bit / 8] >> (bit % 8)) & 1;
      ASSERT_EQ(Get<PSZ>(this->target, x0 + x, y0 + y), set ? fg : bg) << x << "," << y;
    }
  // The expose flag is back after the internal copy.
  EXPECT_TRUE(cfbGCPrivateOf(this->gc)->flags & cfbGCExpose);
}

TYPED_TEST(Image, ImagesStartingFarOutsideDrawOnlyTheirOverlap) {
  constexpr int PSZ = TestFixture::PSZ;
  this->SetRop(GXcopy, ~0u, 0x5A & this->PixelMask, 0xA5 & this->PixelMask);
  // The model is carried through all the cases and the bitmap below, because each put draws over
  // the result of the one before.
  auto model = Snapshot<PSZ>(this->target);
  // A Z image whose source columns reach beyond 16 bits, and one whose rows do.
  struct Case { int x, y, w, h; };
  // The first case shows columns 0 to 31 from source column 32768 on, the second shows rows 0 to 2
  // from source row 32768 on, and the third shows 7 pixels of row 8.
  for (Case c : {Case{-32768, 1, 32800, 2}, Case{3, -32768, 5, 32771}, Case{30, 8, 40, 3}}) {
    auto data = this->ZImage(c.w, c.h, 21);
    this->Put(c.x, c.y, c.w, c.h, 0, ZPixmap, PSZ, data);
    for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, 9); ++y)
      for (int x = std::max(c.x, 0); x < std::min(c.x + c.w, 37); ++x)
        model[size_t(y) * 37 + x] = this->ZPixel(data, c.w, x - c.x, y - c.y);
    ASSERT_EQ(CountDifferences<PSZ>(this->target, model), 0) << c.x << "," << c.y;
  }
  // A bitmap with a left pad, 32790 columns to the left of the pixmap.
  const int w = 32800, pad = 7, x0 = -32790;
  std::vector<uint8_t> bits(size_t(this->BitStride(w + pad)) * 2);
  std::mt19937 random(5);
  for (auto &b : bits) b = uint8_t(random());
  this->Put(x0, 6, w, 2, pad, XYBitmap, 1, bits);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) {
      // For x = 0 the bit index is 32790 + 7 = 32797, which is bit 5 of byte 4099 in the row.
      int bit = x - x0 + pad;
      bool set = (bits[size_t(y) * this->BitStride(w + pad) + bit / 8] >> (bit % 8)) & 1;
      model[size_t(6 + y) * 37 + x] = set ? this->gc->foreground : this->gc->background;
    }
  EXPECT_EQ(CountDifferences<PSZ>(this->target, model), 0);
}

TYPED_TEST(Image, PixmapsWiderThanSixteenBitsReadWholeAndDrawTheirReach) {
  constexpr int PSZ = TestFixture::PSZ;
  const int w = 40000;
  PixmapRecord *wide = this->s.screen.CreatePixmap(&this->s.screen, w, 2, PSZ);
  ASSERT_NE(wide, nullptr);
  Randomize<PSZ>(wide, 8);
  // Read back whole, with and without a plane mask.
  for (uint32_t planeMask : {~0u, 0x0F0Fu}) {
    std::vector<uint8_t> back(size_t(this->ZStride(w)) * 2, 0);
    this->s.screen.GetImage(&wide->drawable, 0, 0, w, 2, ZPixmap, planeMask, back.data());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(this->ZPixel(back, w, x, y), Get<PSZ>(wide, x, y) & planeMask & this->PixelMask) << x << "," << y;
  }
  // An image as wide as the pixmap draws every column 16-bit coordinates reach.
  auto data = this->ZImage(w, 2, 23);
  auto before = Snapshot<PSZ>(wide);
  this->SetRop(GXcopy, ~0u);
  ValidateGCForDrawable(&wide->drawable, this->gc);
  // This calls the op directly because Put draws only to the fixture's own pixmap.
  this->gc->ops->PutImage(&wide->drawable, this->gc, PSZ, 0, 0, w, 2, 0, ZPixmap, data.data());
  // Columns 0 to 32766 take the image, and from 32767 on the old pixels must survive.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(Get<PSZ>(wide, x, y), x < 32767 ? this->ZPixel(data, w, x, y) : before[size_t(y) * w + x]) << x;
  this->s.screen.FreePixmap(wide);
}

TYPED_TEST(Image, SpansReadAndWriteWithClipping) {
  constexpr int PSZ = TestFixture::PSZ;
  WirePoint points[] = {{1, 0}, {5, 2}, {30, 3}, {0, 8}};
  int widths[] = {9, 1, 20, 37};  // the third reaches past the row's end
  std::vector<uint32_t> buffer(64, 0);
  this->s.screen.GetSpans(&this->target->drawable, 37, points, widths, 4, reinterpret_cast<uint8_t *>(buffer.data()));
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  const long rowPixels = (this->target->stride / 4) * PPW;
  size_t word = 0;
  std::vector<std::vector<uint32_t>> spans;
  for (int i = 0; i < 4; ++i) {
    // GetSpans cuts a span at the end of the padded row, not at the pixmap's width. At 8 bits per
    // pixel a row holds 40 pixels, so the third span yields 10 pixels, three of them padding.
    long end = std::min<long>(points[i].x + widths[i], rowPixels);
    std::vector<uint32_t> span;
    for (long x = points[i].x; x < end; ++x) {
      long k = x - points[i].x;
      // Pixels are packed from the low end of each word. At 8 bits per pixel, k = 5 is in the
      // span's second word, shifted by 8.
      uint32_t v = (buffer[word + k / PPW] >> ((k % PPW) * PSZ)) & this->PixelMask;
      if (x < 37) {
        EXPECT_EQ(v, Get<PSZ>(this->target, int(x), points[i].y)) << "span " << i << " x " << x;
      }
      span.push_back(v);
    }
    spans.push_back(span);
    // Each span starts on a new word, so its length is rounded up: 9 pixels at 8 bits take 3
    // words.
    word += (end - points[i].x + PPW - 1) / PPW;
  }
  // Written back with xor into a fresh pixmap through a clip of the pixmap.
  PixmapRecord *other = this->s.screen.CreatePixmap(&this->s.screen, 37, 9, PSZ);
  Randomize<PSZ>(other, 44);
  auto model = Snapshot<PSZ>(other);
  uint32_t values[] = {6};
  ChangeGCValues(this->gc, GCFunction, values);
  ValidateGCForDrawable(&other->drawable, this->gc);
  ScreenPoint sp[] = {{1, 0}, {5, 2}, {30, 3}};
  // The third width is now 7, up to the pixmap's edge. It may differ from the width that was read
  // only because this span is the last one: a following span would be looked for at another word
  // offset.
  int32_t sw[] = {9, 1, 7};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < sw[i]; ++k) {
      uint32_t &d = model[size_t(sp[i].y) * 37 + sp[i].x + k];
      d ^= spans[i][k];
    }
  this->gc->ops->WriteSpans(&other->drawable, this->gc, reinterpret_cast<uint8_t *>(buffer.data()), sp, sw, 3, true);
  EXPECT_EQ(CountDifferences<PSZ>(other, model), 0);
  this->s.screen.FreePixmap(other);
}

TYPED_TEST(Image, OnePixelSpanFillsAWholeWord) {
  constexpr int PSZ = TestFixture::PSZ;
  WirePoint point = {6, 4};
  int width = 1;
  // The word starts with all bits set and is compared whole, so the bits above the single pixel
  // must come back as zero.
  uint32_t word = 0xFFFFFFFFu;
  this->s.screen.GetSpans(&this->target->drawable, 1, &point, &width, 1, reinterpret_cast<uint8_t *>(&word));
  EXPECT_EQ(word, Get<PSZ>(this->target, 6, 4));
}

}  // namespace
}  // namespace cfb_test
