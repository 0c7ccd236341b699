// ConvertFromIndex and PasteUp through real photoflos: indices read
// through colormaps of the grey, indexed and decomposed classes (filled by
// StoreColors), masked to the colour table so that no pixel reads past
// it; tiles pasted on a background against a model that paints them in
// list order, with offsets that clip, miss or overflow 32 bits.
#include <gtest/gtest.h>

#include <climits>

#include "ext/xie/mixing/mixing_fixture.h"

namespace xie_mixing {
namespace {

class IndexTest : public MixingTest {
 protected:
  void AddFromIndex(Wire &list, uint16_t source, uint8_t dataClass, uint8_t precision, uint32_t colormap) {
    Add(list, ElementConvertFromIndex, Fields().Card16(source).Card8(dataClass).Card8(precision).Card32(colormap));
  }
  int FromIndex(const TestImage &image, uint8_t dataClass, uint8_t precision, uint32_t colormap) {
    Images.clear();
    Wire list;
    AddSource(list, AddImage(image));
    AddFromIndex(list, 1, dataClass, precision, colormap);
    AddSink(list, 2);
    return Execute(list, 3);
  }
  static VisualRecord Visual(uint16_t visualClass, uint16_t entries) {
    return VisualRecord{0x77, visualClass, 8, entries, 8, 0, 0, 0, 0, 0, 0};
  }
};

void Ramp(uint32_t i, WireColorItem &item) {
  item.red = uint16_t(i * 257);
  item.green = uint16_t((255 - i) * 257);
  item.blue = uint16_t(((i * 7) % 256) << 8);
}

TEST_P(IndexTest, IndexedAndGreyColormapsGiveTheirCells) {
  VisualRecord pseudo = Visual(3, 256), grey = Visual(1, 256);
  ColormapRecord *colour = MakeMap(pseudo, Ramp), *greys = MakeMap(grey, Ramp);
  ASSERT_TRUE(colour && greys);
  TestImage image = TestImage::Of(1, BandClassByte, 4, 2, 256);
  const uint32_t indices[4] = {5, 0, 255, 130};
  for (uint32_t x = 0; x < 4; x++) image.Set(0, x, 1, indices[x]);
  ASSERT_EQ(FromIndex(image, 2, 8, colour->id), 0);
  for (uint32_t x = 0; x < 4; x++) {
    uint32_t i = indices[x];
    EXPECT_EQ(SinkPixel(0, x, 1), i);
    EXPECT_EQ(SinkPixel(1, x, 1), 255 - i);
    EXPECT_EQ(SinkPixel(2, x, 1), (i * 7) % 256);
  }
  ASSERT_EQ(FromIndex(image, 2, 4, greys->id), 0);  // grey: red everywhere, 4 bits
  for (uint32_t x = 0; x < 4; x++)
    for (uint8_t b = 0; b < 3; b++) EXPECT_EQ(SinkPixel(b, x, 1), indices[x] * 257 >> 12);
  ASSERT_EQ(FromIndex(image, 1, 16, colour->id), 0);  // one band of 16 bits
  EXPECT_EQ(SinkFormats[0].dataClass, BandClassPair);
  EXPECT_EQ(SinkPixel(0, 0, 1), 5u * 257);
}

// Bits in, bits out; and indices past the table in a wider class are
// masked to it.
TEST_P(IndexTest, BitsAndMaskedIndices) {
  VisualRecord two = Visual(3, 2), pseudo = Visual(3, 256);
  ColormapRecord *pair = MakeMap(two, [](uint32_t i, WireColorItem &item) { item.red = i ? 0xFFFF : 0; });
  ColormapRecord *colour = MakeMap(pseudo, Ramp);
  TestImage bits = TestImage::Of(1, BandClassBit, 3, 1, 2);
  bits.Set(0, 1, 0, 1);
  ASSERT_EQ(FromIndex(bits, 1, 1, pair->id), 0);
  EXPECT_EQ(SinkFormats[0].dataClass, BandClassBit);
  EXPECT_EQ(SinkPixel(0, 0, 0), 0u);
  EXPECT_EQ(SinkPixel(0, 1, 0), 1u);
  TestImage wide = TestImage::Of(1, BandClassPair, 2, 1, 256);
  wide.formats[0].levels = 256;  // a source whose pixels run past its levels
  wide.Set(0, 0, 0, 60000), wide.Set(0, 1, 0, 0xFFFF);
  ASSERT_EQ(FromIndex(wide, 2, 8, colour->id), 0);
  EXPECT_EQ(SinkPixel(0, 0, 0), 60000u & 255);
  EXPECT_EQ(SinkPixel(0, 1, 0), 255u);
}

TEST_P(IndexTest, DecomposedColormapsReadEveryPrimarysCell) {
  VisualRecord direct = {0x78, 5, 8, 256, 24, 0xFF0000, 0xFF00, 0xFF, 16, 8, 0};
  ColormapRecord *cm = MakeMap(direct, Ramp);
  ASSERT_TRUE(cm);
  TestImage image = TestImage::Of(1, BandClassQuad, 2, 1, 1u << 24);
  image.Set(0, 0, 0, 18u << 16 | 52u << 8 | 86u);
  image.Set(0, 1, 0, 0xFF000000u | 1u << 16 | 2u << 8 | 3u);
  ASSERT_EQ(FromIndex(image, 2, 8, cm->id), 0);
  EXPECT_EQ(SinkPixel(0, 0, 0), 18u);
  EXPECT_EQ(SinkPixel(1, 0, 0), 255u - 52);
  EXPECT_EQ(SinkPixel(2, 0, 0), (86u * 7) % 256);
  EXPECT_EQ(SinkPixel(0, 1, 0), 1u);
  EXPECT_EQ(SinkPixel(1, 1, 0), 253u);
}

TEST_P(IndexTest, AColormapWithoutEveryIndexIsAColormapError) {
  VisualRecord odd = Visual(3, 200);
  ColormapRecord *cm = MakeMap(odd, Ramp);
  ASSERT_EQ(FromIndex(TestImage::Of(1, BandClassByte, 2, 1, 256), 2, 8, cm->id), FloErrorColormap);
  EXPECT_EQ(LastFloError().specific32, cm->id);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, IndexTest, ::testing::Bool());

struct Tile {
  uint16_t image;
  int32_t x, y;
};

class PasteUpTest : public MixingTest {
 protected:
  // Sources for every image, PasteUp of the tiles, the sink; the run's
  // result.
  int Paste(uint32_t width, uint32_t height, float constant, const std::vector<Tile> &tiles) {
    Wire list;
    for (size_t i = 0; i < Images.size(); i++) AddSource(list, uint16_t(i));
    Wire f = Fields().Card16(unsigned(tiles.size())).Card16(0).Card32(width).Card32(height);
    for (int b = 0; b < 3; b++) f.Card32(FloatBits(constant));
    for (const Tile &t : tiles) f.Card16(t.image + 1u).Card16(0).Card32(uint32_t(t.x)).Card32(uint32_t(t.y));
    Add(list, ElementPasteUp, f);
    uint16_t paste = uint16_t(Images.size() + 1);
    AddSink(list, paste);
    return Execute(list, uint16_t(paste + 1));
  }
  // The model: the constant, then each tile painted in order.
  void Expect(uint32_t width, uint32_t height, uint32_t constant, const std::vector<Tile> &tiles) {
    ASSERT_EQ(SinkLines[0].size(), height);
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) {
        uint32_t v = constant;
        for (const Tile &t : tiles) {
          const TestImage &image = Images[t.image];
          int64_t sx = int64_t(x) - t.x, sy = int64_t(y) - t.y;
          if (sx >= 0 && sy >= 0 && sx < image.formats[0].width && sy < image.formats[0].height)
            v = XiePixelAt(const_cast<TestImage &>(image).Line(0, uint32_t(sy)),
                           XieClassIndex(image.formats[0].dataClass), uint32_t(sx));
        }
        ASSERT_EQ(SinkPixel(0, x, y), v) << x << "," << y;
      }
  }
  uint16_t Numbered(uint32_t width, uint32_t height, uint32_t base) {
    TestImage image = TestImage::Of(1, BandClassByte, width, height, 256);
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) image.Set(0, x, y, (base + 16 * y + x) & 0xFF);
    return AddImage(image);
  }
};

TEST_P(PasteUpTest, TilesArePaintedInListOrderOverTheConstant) {
  const std::vector<std::vector<Tile>> layouts = {
      {{0, 2, 1}, {1, 4, 2}},                                     // overlapping: the later shows
      {{0, -5, -3}, {1, 9, 5}},                                   // clipped at the top left, and a tile further down
      {{1, 6, 6}, {0, 0, 0}},                                     // the first tile lower than the second
      {{0, 40, 0}, {1, 0, -50}, {0, 1, 1}},                       // two that miss the output
      {{0, INT_MIN, 0}, {1, INT_MAX, INT_MAX}, {0, 3, INT_MIN}},  // offsets that overflow 32 bits
  };
  for (const auto &tiles : layouts) {
    Images.clear();
    Numbered(8, 6, 0);
    Numbered(5, 7, 100);
    ASSERT_EQ(Paste(12, 9, 255.7f, tiles), 0);
    Expect(12, 9, 255, tiles);
  }
  Images.clear();
  Numbered(3, 3, 0);
  ASSERT_EQ(Paste(4, 2, -3, {{0, 2, 1}}), 0);
  Expect(4, 2, 0, {{0, 2, 1}});
}

TEST_P(PasteUpTest, BitsAndFloats) {
  TestImage bits = TestImage::Of(1, BandClassBit, 3, 2, 2);
  bits.Set(0, 1, 0, 1);
  AddImage(bits);
  ASSERT_EQ(Paste(40, 3, 1, {{0, 33, 1}}), 0);
  Expect(40, 3, 1, {{0, 33, 1}});
  Images.clear();
  TestImage floats = TestImage::Of(1, BandClassUnconstrained, 2, 1, 0);
  floats.SetFloat(0, 0, 0, -2.5f);
  floats.SetFloat(0, 1, 0, 1e30f);
  AddImage(floats);
  ASSERT_EQ(Paste(3, 2, 0.125f, {{0, 1, 1}}), 0);
  EXPECT_EQ(SinkFloat(0, 0, 0), 0.125f);
  EXPECT_EQ(SinkFloat(0, 1, 1), -2.5f);
  EXPECT_EQ(SinkFloat(0, 2, 1), 1e30f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PasteUpTest, ::testing::Bool());

}  // namespace
}  // namespace xie_mixing
