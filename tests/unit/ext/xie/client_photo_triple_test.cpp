// ImportClientPhoto of UNCOMPRESSED-TRIPLE data through the real element
// and the real requests, in both byte orders: band-by-pixel and
// band-by-plane layouts unpacked into the three canonical output bands,
// checked against a bit-by-bit encoder of the layout, and read from the
// lines a test export collects of each band.
#include <random>

#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/xie_run_fixture.h"

namespace xie_test {
namespace {

// Each band's strips go on to the export's band of the same number.
int PassBands(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    while (XieStrip *strip = XieListFirst<XieStrip>(in.strips)) {
      if (!XiePassStrip(flo, ep, &ep->outputs[b], strip)) return 0;
      in.current = strip->last + 1;
      XieReleaseSrcLines(flo, ep, &in);
    }
  }
  return 0;
}
const ElementOps PassBandsOps = {CreateRun, InitRun, PassBands, ResetRun, DestroyRun};

// A stream written bit by bit under fill and pixel order LSFirst: stream
// bit k is bit k % 8 of byte k / 8, a field's low bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bit = 0;
  void Field(uint32_t value, uint32_t bits) {
    for (uint32_t j = 0; j < bits; j++, bit++) {
      if (bit / 8 >= bytes.size()) bytes.resize(bit / 8 + 1);
      if (value >> j & 1) bytes[bit / 8] |= uint8_t(1u << (bit % 8));
    }
  }
  void Skip(uint32_t bits) { Field(0, bits); }
  void PadTo(uint32_t padBytes) {
    if (padBytes) Skip(uint32_t((padBytes * 8 - bit % (padBytes * 8)) % (padBytes * 8)));
  }
};

struct TripleCase {
  const char *what;
  uint32_t width, height;
  uint32_t levels[3];  // of output bands 0, 1, 2
  uint8_t interleave;  // 1 band by pixel, 2 band by plane
  uint8_t bandOrder;   // 1 LSFirst, 2 MSFirst
  uint8_t strides[3];  // band by pixel: strides[0] is the pixel's
  uint8_t leftPads[3];
  uint8_t pads[3];  // scanline pads in bytes
};

uint32_t DepthOf(uint32_t levels) {
  uint32_t depth = 0;
  while ((uint64_t(1) << depth) < levels) depth++;
  return depth;
}

class XieTripleImportTest : public XieRunTest {
 protected:
  void SetUp() override {
    XieRunTest::SetUp();
    for (int type = 0; type <= XieLastElementType; type++) defines[type] = RunDefines[type];
    defines[ElementImportClientPhoto] = DefineImportClientPhoto;
    XieElementDefines = defines;
    selectors[ClientExport].vectors.vector[0] = &PassBandsOps;
  }

  // The element as the client writes it, in 16-bit fields of its byte
  // order.
  TestElement Import(const TripleCase &t) {
    std::vector<uint8_t> b = {0, 2, 0, 0};  // no notify, triple band
    auto card32 = [&](uint32_t v) {
      for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (GetParam() ? 24 - 8 * i : 8 * i)));
    };
    for (int i = 0; i < 3; i++) card32(t.width);
    for (int i = 0; i < 3; i++) card32(t.height);
    for (uint32_t levels : t.levels) card32(levels);
    auto card16 = [&](uint16_t v) {
      b.push_back(uint8_t(GetParam() ? v >> 8 : v));
      b.push_back(uint8_t(GetParam() ? v : v >> 8));
    };
    card16(3);  // UNCOMPRESSED-TRIPLE
    card16(4);  // parameter words
    b.insert(b.end(), t.leftPads, t.leftPads + 3);
    b.push_back(1);  // fill order
    b.insert(b.end(), t.strides, t.strides + 3);
    b.push_back(1);  // pixel order
    b.insert(b.end(), t.pads, t.pads + 3);
    b.push_back(t.bandOrder);
    b.push_back(t.interleave);
    b.insert(b.end(), 3, 0);
    TestElement e{ElementImportClientPhoto, {}};
    for (size_t i = 0; i < b.size(); i += 2)
      e.fields.push_back(uint16_t(GetParam() ? b[i] << 8 | b[i + 1] : b[i] | b[i + 1] << 8));
    return e;
  }

  // The client's streams (one, or one a band) of the image
  // values[output band][y][x]: stream band or field i carries output band
  // i, or 2 - i in MSFirst band order, at that band's depth.
  static std::vector<std::vector<uint8_t>> Encode(const TripleCase &t, const std::vector<uint32_t> (&values)[3]) {
    int band[3];
    uint32_t depth[3];
    for (int i = 0; i < 3; i++) {
      band[i] = t.bandOrder == 2 ? 2 - i : i;
      depth[i] = DepthOf(t.levels[band[i]]);
    }
    std::vector<std::vector<uint8_t>> streams;
    if (t.interleave == 1) {
      BitWriter w;
      for (uint32_t y = 0; y < t.height; y++) {
        w.Skip(t.leftPads[0]);
        for (uint32_t x = 0; x < t.width; x++) {
          for (int i = 0; i < 3; i++) w.Field(values[band[i]][y * t.width + x], depth[i]);
          w.Skip(t.strides[0] - depth[0] - depth[1] - depth[2]);
        }
        w.PadTo(t.pads[0]);
      }
      streams.push_back(w.bytes);
      return streams;
    }
    for (int i = 0; i < 3; i++) {
      BitWriter w;
      for (uint32_t y = 0; y < t.height; y++) {
        w.Skip(t.leftPads[i]);
        for (uint32_t x = 0; x < t.width; x++) {
          w.Field(values[band[i]][y * t.width + x], depth[i]);
          w.Skip(t.strides[i] - depth[i]);
        }
        w.PadTo(t.pads[i]);
      }
      streams.push_back(w.bytes);
    }
    return streams;
  }

  // The pixel values of a canonical band: bits (2 levels) or bytes, lines
  // padded to 32 bits.
  static std::vector<uint32_t> Canonical(const std::vector<uint8_t> &data, uint32_t levels, uint32_t width,
                                         uint32_t height) {
    bool bits = levels == 2;
    size_t pitch = (size_t(width) * (bits ? 1 : 8) + 31) / 32 * 4;
    std::vector<uint32_t> values;
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) {
        size_t at = y * pitch + (bits ? x / 8 : x);
        if (at >= data.size()) return values;
        values.push_back(bits ? data[at] >> (x % 8) & 1 : data[at]);
      }
    return values;
  }

  ElementDefineProc defines[XieLastElementType + 1];
};

const TripleCase Cases[] = {
    {"8/8/8 by pixel", 13, 5, {256, 256, 256}, 1, 1, {24, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"8/8/8 by pixel, band order MSFirst", 13, 5, {256, 256, 256}, 1, 2, {24, 0, 0}, {0, 0, 0}, {4, 0, 0}},
    {"3/3/2 in a byte", 11, 4, {8, 8, 4}, 1, 1, {8, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"5/6/5 in 16 bits after a left pad, pad 4", 9, 6, {32, 64, 32}, 1, 1, {16, 0, 0}, {8, 0, 0}, {4, 0, 0}},
    {"3/4/5 in 13 bits, no pad: lines begin inside bytes", 7, 5, {8, 16, 32}, 1, 2, {13, 0, 0}, {3, 0, 0}, {0, 0, 0}},
    {"1/8/8 by pixel: a bit line for band 0", 19, 3, {2, 256, 256}, 1, 1, {17, 0, 0}, {0, 0, 0}, {1, 0, 0}},
    {"by plane, each band its own stride and pad", 10, 4, {256, 16, 2}, 2, 1, {8, 4, 1}, {0, 4, 3}, {2, 1, 0}},
    {"by plane, band order MSFirst", 10, 4, {256, 256, 256}, 2, 2, {8, 16, 8}, {0, 0, 8}, {0, 2, 4}},
};

TEST_P(XieTripleImportTest, TripleLayoutsUnpackIntoTheirThreeBands) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(c, CreatePhotospace, c.Id(1)), 0);
  uint32_t space = c.Id(1), floId = 10;
  std::mt19937 rng(5);
  for (const TripleCase &t : Cases) {
    SCOPED_TRACE(t.what);
    std::vector<uint32_t> values[3];
    for (int b = 0; b < 3; b++)
      for (uint32_t i = 0; i < t.width * t.height; i++) values[b].push_back(rng() % t.levels[b]);
    uint32_t flo = c.Id(floId++);
    ASSERT_EQ(Immediate(c, space, flo, {Import(t), {ClientExport, {1}}}), 0);
    ASSERT_TRUE(FloErrorClasses(c).empty());
    std::vector<std::vector<uint8_t>> streams = Encode(t, values);
    for (size_t band = 0; band < streams.size(); band++) {
      const std::vector<uint8_t> &s = streams[band];
      // Split inside a line, so the rest is read after the first request is gone.
      size_t cut = s.size() / 3;
      ASSERT_EQ(Put(c, space, flo, 1, {s.begin(), s.begin() + long(cut)}, false, uint8_t(band)), 0);
      ASSERT_EQ(Put(c, space, flo, 1, {s.begin() + long(cut), s.end()}, true, uint8_t(band)), 0);
      ASSERT_TRUE(FloErrorClasses(c).empty());
    }
    Photoflo *run = ImmediateFlo(space, flo);
    ASSERT_NE(run, nullptr);
    const FloElement *exporter = run->elements[2];
    for (int b = 0; b < 3; b++) {
      uint32_t pitch = exporter->outFormats[b].pitch / 8;
      std::vector<uint8_t> data;
      const XieLink &strips = exporter->outStrips[b];
      for (const XieStrip *strip = XieListFirst<XieStrip>(strips); strip; strip = XieListNext(strips, strip)) {
        const uint8_t *lines = XieUnitAddress(strip, strip->first, pitch);
        data.insert(data.end(), lines, lines + size_t(strip->units) * pitch);
      }
      EXPECT_EQ(Canonical(data, t.levels[b], t.width, t.height), values[b]) << "output band " << b;
    }
    ASSERT_EQ(XieRequest(c, Abort, Body(c).Card32(space).Card32(flo)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieTripleImportTest, ::testing::Bool());

}  // namespace
}  // namespace xie_test
