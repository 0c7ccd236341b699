// Encode technique parameters on photo exports (their checks and the
// formats they set, the JPEG tables inside the parameters, swapped fields),
// the decode parameters a photomap stores for each encoding and the test
// for an unchanged encoding; the implementation choice by technique,
// encoding and consumers; the server's choice of a photomap encoding; and
// the scheduler's readiness rules as a table.
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// Stores in the host's byte order. memcpy lets the address be unaligned; a test that plays a
// client of the other byte order swaps the value before it calls this.
void Put16(uint8_t *at, uint16_t v) { std::memcpy(at, &v, 2); }
// Decode parameters of technique 2: byte 2 is the pixel stride in bits and byte 4 the scanline
// pad, here none. The encode form of the same technique keeps its pad in byte 3 instead.
std::vector<uint8_t> Single() { return {1, 1, 8, 0, 0, 0, 0, 0}; }

// Elements made by hand, freed with the test.
class XieCodingTest : public XieTest {
 protected:
  // Freeing here rather than in the tests also covers a test that an ASSERT ends early. The base
  // class is torn down only after the elements are gone.
  void TearDown() override {
    for (FloElement *e : made) XieFreeFloElement(e);
    XieTest::TearDown();
  }
  // Owns each element that Element() makes, once and in order. Its size also gives the next
  // phototag.
  std::vector<FloElement *> made;
  // Zeroed for each test, but shared by the rows within one: an error left by one row stays set
  // until XieClearFloError.
  Photoflo flo{};

  // Makes an element with a zeroed definition whose first two 16-bit fields are the type and the
  // length in 4-byte words, so 20 bytes are written as 5. The byte count must therefore be a
  // multiple of 4. The flags are ORed in, which keeps those the allocator set.
  FloElement *Element(uint16_t type, uint32_t definitionBytes, uint32_t paramSize, uint8_t flags) {
    FloElement *e = XieAllocFloElement(1, definitionBytes, paramSize);
    std::memset(e->definition, 0, definitionBytes);
    Put16(e->definition, type);
    Put16(e->definition + 2, uint16_t(definitionBytes / 4));
    e->flags |= flags;
    // Taken before the push_back, so the phototags count from 1.
    e->phototag = uint16_t(made.size() + 1);
    made.push_back(e);
    return e;
  }
  // An ImportClientPhoto with a decode technique and parameters, and its
  // output formats.
  FloElement *PhotoImport(uint16_t technique, std::vector<uint8_t> params, uint8_t bands = 1, uint32_t levels = 256) {
    // Pads with zeros to whole words, since the definition holds the length in words: 5 bytes
    // become 8, 4 stay 4, and an empty list stays empty.
    params.resize((params.size() + 3) / 4 * 4);
    FloElement *e =
        Element(ElementImportClientPhoto, uint32_t(48 + params.size()), 0, ElementIsImport | ElementIsClientImport);
    // The technique lies at byte 44, its parameter length in words at 46 and the parameters from
    // 48 on, which is why the definition is 48 bytes plus the parameters.
    Put16(e->definition + 44, technique);
    Put16(e->definition + 46, uint16_t(params.size() / 4));
    if (!params.empty()) std::memcpy(e->definition + 48, params.data(), params.size());
    e->bandCount = e->inputs[0].bandCount = bands;
    // The levels are set after Pixels so that a row can ask for a bitonal band with 2. The input
    // format is copied only then, and differs from the output in its class alone: encoded data
    // comes in, pixels go out.
    for (uint8_t b = 0; b < bands; b++) {
      RunningFlo::Pixels(e->outFormats[b], 8, 4);
      e->outFormats[b].levels = levels;
      e->inputs[0].formats[b] = e->outFormats[b];
      e->inputs[0].formats[b].dataClass = BandClassStream;
    }
    return e;
  }
  // A photo export reading `source`, with its encoding record.
  FloElement *PhotoExport(FloElement *source, uint16_t type = ElementExportPhotomap, uint16_t words = 0,
                          uint8_t preference = 0) {
    // The parameter room is sized for an ExportEncoding, which Encoding() reads back and the
    // checks and writers fill.
    FloElement *e = Element(type, 20, sizeof(ExportEncoding), ElementIsExport);
    // The parameter length in words is at byte 14 and the server-choice preference at byte 16.
    // With 0 words the preference counts as not given.
    Put16(e->definition + 14, words);
    e->definition[16] = preference;
    e->inputs[0].srcElement = source;
    e->inputs[0].bandCount = e->bandCount = source->bandCount;
    // Copies all three formats whatever the band count, so a test can go on to change any of them.
    for (int b = 0; b < 3; b++) e->inputs[0].formats[b] = e->outFormats[b] = source->outFormats[b];
    return e;
  }
  ExportEncoding *Encoding(FloElement *e) { return XieParams<ExportEncoding>(e); }
  // Gives the export an encoding as a request would. The record keeps only a pointer, so the bytes
  // are first stored in the fixture's encodeParams. When that outer vector grows, the inner
  // vectors are moved and their buffers stay put, so pointers handed out earlier remain valid. The
  // length is in bytes, not words.
  void Encode(FloElement *e, uint16_t technique, std::vector<uint8_t> params) {
    ExportEncoding *encoding = Encoding(e);
    encodeParams.push_back(params);
    encoding->encodeTechnique = technique;
    encoding->encodeParams = encodeParams.back().data();
    encoding->encodeParamsLength = uint16_t(params.size());
  }
  std::vector<std::vector<uint8_t>> encodeParams = std::vector<std::vector<uint8_t>>(0);
  // A copy of the stored decode parameters, or an empty vector when there are none, so that they
  // compare directly with a row's list.
  std::vector<uint8_t> DecodeParams(FloElement *e) {
    auto *bytes = static_cast<uint8_t *>(Encoding(e)->decodeParams);
    return bytes ? std::vector<uint8_t>(bytes, bytes + Encoding(e)->decodeParamsLength) : std::vector<uint8_t>{};
  }
  // Needed after each successful conversion or server choice, before the record is filled again.
  // Encode parameters are freed only when the record owns them: those set through Encode() belong
  // to the fixture's vectors and must not reach XieCountedFree.
  void FreeDecode(FloElement *e) {
    Encoding(e)->decodeParams = XieCountedFree(Encoding(e)->decodeParams);
    if (Encoding(e)->ownsEncodeParams) Encoding(e)->encodeParams = XieCountedFree(Encoding(e)->encodeParams);
  }
};

// Each check gets bands 10 pixels wide and 8 bits deep, and on success rewrites the export's
// output formats to describe the encoded stream. Interleaving by pixel folds three bands into one;
// by plane keeps three.
TEST_F(XieCodingTest, EncodeChecksSetTheEncodedFormats) {
  struct Row {
    const char *what;
    uint8_t bands;
    TechniqueCheckProc check;
    std::vector<uint8_t> params;
    bool ok;
    uint8_t bandsAfter;
    uint32_t pitch0;
    uint8_t interleave0;
  };
  // Pitches are in bits. A single band takes 10 * 8 = 80, which a 4-byte pad rounds up to 96; the
  // triple by pixel takes 10 * 24 = 240 with no pad. In the triple's parameters bytes 0 to 2 are
  // strides, 4 to 6 pads, 8 the band order and 9 the interleave, 1 by pixel and 2 by plane.
  const Row rows[] = {
      {"single, 4-byte pad", 1, CheckEncodeUncompressedSingleParams, {1, 1, 8, 4}, true, 1, 96, 0},
      {"single, stride below the depth", 1, CheckEncodeUncompressedSingleParams, {1, 1, 4, 0}, false, 1, 0, 0},
      {"single, pad 3", 1, CheckEncodeUncompressedSingleParams, {1, 1, 8, 3}, false, 1, 0, 0},
      {"single of three bands", 3, CheckEncodeUncompressedSingleParams, {1, 1, 8, 0}, false, 3, 0, 0},
      {"triple by pixel", 3, CheckEncodeUncompressedTripleParams, {24, 0, 0, 1, 0, 0, 0, 1, 1, 1}, true, 1, 240, 1},
      {"triple by pixel, stride short",
       3,
       CheckEncodeUncompressedTripleParams,
       {16, 0, 0, 1, 0, 0, 0, 1, 1, 1},
       false,
       3,
       0,
       0},
      {"triple by plane", 3, CheckEncodeUncompressedTripleParams, {8, 8, 8, 1, 4, 4, 4, 1, 1, 2}, true, 3, 96, 0},
      {"triple of one band", 1, CheckEncodeUncompressedTripleParams, {8, 8, 8, 1, 0, 0, 0, 1, 1, 2}, false, 1, 0, 0},
      {"fax, order 2", 1, CheckEncodeFaxParams, {2, 0, 0, 0}, true, 1, 96, 0},
      {"fax, order 3", 1, CheckEncodeFaxParams, {3, 0, 0, 0}, false, 1, 0, 0},
      {"JPEG triple by pixel", 3, CheckEncodeJPEGBaselineParams, {1, 1, 0, 0}, true, 1, 96, 1},
      {"JPEG triple by plane", 3, CheckEncodeJPEGBaselineParams, {2, 1, 0, 0}, true, 3, 96, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *e = PhotoExport(PhotoImport(2, {}, row.bands), ElementExportClientPhoto);
    // Replaces the 8-pixel width that came from the source. All three formats are set even for a
    // one-band row.
    for (int b = 0; b < 3; b++) RunningFlo::Pixels(e->outFormats[b], 10, 4);
    std::vector<uint8_t> params = row.params;
    ASSERT_EQ(row.check(&flo, e, nullptr, params.data()), row.ok);
    // For a refused row only the return value counts; its last three columns are not looked at.
    if (!row.ok) continue;
    EXPECT_EQ(e->bandCount, row.bandsAfter);
    EXPECT_EQ(e->outFormats[0].dataClass, BandClassStream);
    EXPECT_EQ(e->outFormats[0].pitch, row.pitch0);
    EXPECT_EQ(e->outFormats[0].interleave, row.interleave0);
  }
}

// By plane, each client band's stride must hold the band it carries: band
// i, or band 2 - i in MSFirst band order.  Bands of depth 8, 8 and 4.
TEST_F(XieCodingTest, TripleByPlaneStridesHoldTheBandsTheyCarry) {
  struct Row {
    const char *what;
    uint8_t bandOrder, strides[3];
    bool ok;
  };
  // With strides 4, 8, 8 in MSFirst order, client band 0 carries band 2, whose 4 bits fit. With 8,
  // 8, 4 client band 2 carries band 0, and 8 bits do not fit in 4.
  const Row rows[] = {
      {"LSFirst, strides of the depths", 1, {8, 8, 4}, true},
      {"LSFirst, band 0 in 4 bits", 1, {4, 8, 8}, false},
      {"MSFirst, client band 0 carries the 4-bit band", 2, {4, 8, 8}, true},
      {"MSFirst, client band 2 carries an 8-bit band in 4 bits", 2, {8, 8, 4}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *e = PhotoExport(PhotoImport(2, {}, 3), ElementExportClientPhoto);
    for (int b = 0; b < 3; b++) RunningFlo::Pixels(e->outFormats[b], 10, 4);
    // Depth and levels change together: 16 levels are what 4 bits hold.
    e->outFormats[2].depth = 4;
    e->outFormats[2].levels = 16;
    std::vector<uint8_t> params = {row.strides[0], row.strides[1], row.strides[2], 1, 0, 0, 0, 1, row.bandOrder, 2};
    ASSERT_EQ(CheckEncodeUncompressedTripleParams(&flo, e, nullptr, params.data()), row.ok);
    if (!row.ok) continue;
    // The output formats follow the client's band order, so stride b is the one given for client
    // band b, not for the band it carries.
    for (int b = 0; b < 3; b++) EXPECT_EQ(e->outFormats[b].stride, row.strides[b]);
  }
}

TEST_F(XieCodingTest, JpegTablesMustLieInsideTheParametersInWholeWords) {
  ClientRecord swapped{};
  swapped.swapped = 1;
  struct Row {
    const char *what;
    uint16_t words, q, ac, dc;
    bool swap, ok;
  };
  // The fixed part takes 16 bytes, or 4 words, and the tables follow it: three of 4 bytes make 7
  // words. The 6-byte table would fit in 6 words, as 16 + 6 = 22 of 24 bytes, and is refused only
  // for not being whole words. 0xFFFC + 8 is 65540, which 16 bits would hold as 4.
  const Row rows[] = {
      {"no tables", 4, 0, 0, 0, false, true},
      {"three tables", 7, 4, 4, 4, false, true},
      {"swapped lengths", 7, 4, 4, 4, true, true},
      {"a quantisation table of 6 bytes", 6, 6, 0, 0, false, false},
      {"tables past the parameters", 4, 4, 4, 4, false, false},
      {"lengths that wrap 16 bits", 4, 0xFFFC, 8, 0, false, false},
      {"three words", 3, 0, 0, 0, false, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *e = PhotoExport(PhotoImport(2, {}), ElementExportClientPhoto);
    flo.reqClient = row.swap ? &swapped : nullptr;
    // The spare word keeps the length written at byte 12 inside the buffer for the row of three
    // words, which would otherwise end at that byte.
    std::vector<uint8_t> params(size_t(row.words) * 4 + 4, 0);
    // Writes a length as the client would send it; for a swapped client 4 goes out as 0x0400.
    auto length = [&](int at, uint16_t v) {
      if (row.swap) v = uint16_t(v >> 8 | v << 8);
      Put16(params.data() + at, v);
    };
    length(8, row.q), length(10, row.ac), length(12, row.dc);
    ASSERT_EQ(CopyEncodeJPEGBaselineParams(&flo, e, params.data(), row.words, false), row.ok);
    if (!row.ok) continue;
    auto *tables = static_cast<JpegEncodeTables *>(e->techParams);
    ASSERT_NE(tables, nullptr);
    // The addresses are compared because the tables are not copied: they point into the request's
    // parameters, in the order quantisation, AC, DC. With three tables of 4 bytes DC starts at 16
    // + 4 + 4 = 24. A length of 0 gives a null pointer.
    EXPECT_EQ(tables->quantisation, row.q ? params.data() + 16 : nullptr);
    EXPECT_EQ(tables->dc, row.dc ? params.data() + 16 + row.q + row.ac : nullptr);
    EXPECT_EQ(tables->acLength, row.ac) << "lengths in the server's order";
  }
  // Set again because the last row left no client. The k factor is a 32-bit field at byte 4 and is
  // swapped in place, so the 7 moves from byte 7 to byte 4.
  flo.reqClient = &swapped;
  std::vector<uint8_t> g32d = {1, 0, 0, 0, 0, 0, 0, 7};
  ASSERT_TRUE(CopyEncodeG32DParams(&flo, nullptr, g32d.data(), 2, false));
  EXPECT_EQ(g32d[4], 7) << "the k factor is swapped";
}

TEST_F(XieCodingTest, EncodingsBecomeTheDecodeParametersAPhotomapStores) {
  struct Row {
    uint16_t technique;
    std::vector<uint8_t> encode, decode;
  };
  // Technique 2 moves its pad from byte 3 to byte 4 and leaves byte 3 zero. Technique 3 starts
  // with three zeros, then encode byte 7, then bytes 0 to 6, then bytes 8 and 9. The bitonal
  // codings gain a 1 in byte 1, and the k factor of technique 6 is dropped. JPEG keeps its first
  // two bytes and adds a third, 1 by pixel and 0 by plane.
  const Row rows[] = {
      {2, {1, 2, 8, 4}, {1, 2, 8, 0, 4, 0, 0, 0}},
      {3, {8, 16, 8, 2, 4, 2, 1, 1, 2, 1, 0, 0}, {0, 0, 0, 1, 8, 16, 8, 2, 4, 2, 1, 2, 1, 0, 0, 0}},
      {4, {1, 0, 2, 0}, {1, 1, 2, 0}},
      {6, {2, 0, 1, 0, 5, 0, 0, 0}, {2, 1, 1, 0}},
      {8, {2, 1, 0, 0}, {2, 1, 1, 0}},
      {14, {1, 2, 0, 0}, {1, 1, 2, 0}},
      {10, {1, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 0}},
      {10, {2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0}},
      {16, {2, 0, 0, 0}, {2, 1, 0, 0}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.technique);
    FloElement *e = PhotoExport(PhotoImport(2, {}));
    Encode(e, row.technique, row.encode);
    ASSERT_TRUE(XieEncodeToDecodeParams(&flo, e));
    EXPECT_EQ(Encoding(e)->decodeTechnique, row.technique);
    EXPECT_EQ(DecodeParams(e), row.decode);
    FreeDecode(e);
  }
  FloElement *e = PhotoExport(PhotoImport(2, {}));
  // Server choice names no concrete coding, so there is nothing to derive decode parameters from
  // until the server has chosen one.
  Encode(e, TechniqueServerChoice, {});
  EXPECT_FALSE(XieEncodeToDecodeParams(&flo, e));
  EXPECT_EQ(flo.error.floErrorClass, FloErrorImplementation);
}

TEST_F(XieCodingTest, AnEncodingIsTheSameOnlyWhenItsParametersMatch) {
  struct Row {
    const char *what;
    uint16_t decode;
    std::vector<uint8_t> decodeParams;
    uint16_t encode;
    std::vector<uint8_t> encodeParams;
    bool same;
  };
  // The import's decode parameters are matched against those derived from the export's encode
  // parameters, not against the raw encode bytes. PackBits {2, 0, 0, 0} becomes {2, 1, 0, 0} and
  // matches; G4 {2, 1, 0, 0} becomes {2, 1, 1, 0} and differs from the import in byte 2.
  const Row rows[] = {
      {"the same uncompressed layout", 2, {1, 1, 8, 0, 0, 0, 0, 0}, 2, {1, 1, 8, 0}, true},
      {"a scanline pad on one side", 2, {1, 1, 8, 0, 4, 0, 0, 0}, 2, {1, 1, 8, 0}, false},
      {"another technique", 2, {1, 1, 8, 0, 0, 0, 0, 0}, 16, {1, 0, 0, 0}, false},
      {"PackBits of the same order", 16, {2, 1, 0, 0}, 16, {2, 0, 0, 0}, true},
      {"G4 with another radiometric byte", 8, {2, 1, 0, 0}, 8, {2, 1, 0, 0}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *e = PhotoExport(PhotoImport(row.decode, row.decodeParams));
    Encode(e, row.encode, row.encodeParams);
    // Comes before the comparison, which needs both sides in the decode layout.
    ASSERT_TRUE(XieEncodeToDecodeParams(&flo, e));
    EXPECT_EQ(XieSameEncoding(&flo, e), row.same);
    FreeDecode(e);
  }
}

// Distinct vectors, to tell which one a selector copied.
int CreateVector0(Photoflo *, FloElement *) { return 0; }
int CreateVector1(Photoflo *, FloElement *) { return 1; }
int CreateVector2(Photoflo *, FloElement *) { return 2; }
int CreateVector3(Photoflo *, FloElement *) { return 3; }
int CreateVector4(Photoflo *, FloElement *) { return 4; }
// Only create is filled in; the other slots stay null, so these operations serve to identify a
// vector and cannot run an element.
ElementOps VectorMaking(int (*create)(Photoflo *, FloElement *)) {
  ElementOps ops{};
  ops.create = create;
  return ops;
}
// The create procedure of entry i returns i, which is how Chosen() turns copied operations back
// into an index.
const ElementOps Vectors[5] = {VectorMaking(CreateVector0), VectorMaking(CreateVector1), VectorMaking(CreateVector2),
                               VectorMaking(CreateVector3), VectorMaking(CreateVector4)};

// The vector index a row's selector chose for the element, or -1 with the
// flo error class in *errorClass.
int Chosen(uint16_t type, FloElement *e, int *errorClass = nullptr) {
  Photoflo flo{};
  // A copy of the table row, so that swapping in the marker vectors leaves the server's own table
  // as it was for the other tests.
  ElementSelector row = XieStandardElementSelectors[type];
  for (int i = 0; i < 5; i++) row.vectors.vector[i] = &Vectors[i];
  // Cleared so that operations from an earlier choice cannot pass for this one's.
  e->ops = ElementOps{};
  if (!row.choose(&flo, e, row.vectors)) {
    if (errorClass) *errorClass = flo.error.floErrorClass;
    return -1;
  }
  // The null arguments are fine because the marker procedures use neither of them.
  return e->ops.create(nullptr, nullptr);
}

TEST_F(XieCodingTest, PhotoImportsAreChosenByTheirCodingAndTheirConsumers) {
  struct Row {
    const char *what;
    uint16_t technique;
    std::vector<uint8_t> params;
    uint8_t consumerClass;
    int vector;
  };
  // Byte 12 of the triple's decode parameters is the interleave: 1 by pixel, 2 by plane. By plane
  // each band is a layout of its own, so the single-band import serves it.
  std::vector<uint8_t> byPlane(16, 1), byPixel(16, 1);
  byPlane[12] = 2;
  // Technique 99 appears twice: with a consumer that takes the stream it needs no decoder and is
  // accepted, with one that wants pixels it is refused.
  const Row rows[] = {
      {"an encoded stream nobody decodes", 99, {}, BandClassStream, ImportStreamVector},
      {"uncompressed single", 2, Single(), BandClassByte, ImportSingleVector},
      {"uncompressed triple by plane", 3, byPlane, BandClassByte, ImportSingleVector},
      {"uncompressed triple by pixel", 3, byPixel, BandClassByte, ImportTripleVector},
      {"G3 2D", 6, {1, 0, 0, 0}, BandClassBit, ImportFaxVector},
      {"PackBits", 16, {1, 0, 0, 0}, BandClassBit, ImportFaxVector},
      {"JPEG", 10, {1, 1, 1, 0}, BandClassByte, ImportJpegVector},
      {"an unknown coding decoded", 99, {}, BandClassByte, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *import = PhotoImport(row.technique, row.params);
    // Lives on the stack, so it is unlinked again at the end of the row: the import outlives it
    // and is freed only in TearDown.
    ElementInput consumer{};
    consumer.bandCount = 1;
    consumer.formats[0].dataClass = row.consumerClass;
    import->consumers = &consumer;
    int errorClass = 0;
    EXPECT_EQ(Chosen(ElementImportClientPhoto, import, &errorClass), row.vector);
    if (row.vector < 0) {
      EXPECT_EQ(errorClass, FloErrorImplementation);
    }
    import->consumers = nullptr;
  }
}

// Each walk joins the bands of the whole consumer chain into a mask with bit b for band b.
// Consumer a wants pixels of band 0 and b of band 1, giving 0x3; a takes the stream of bands 1 and
// 2, giving 0x6. Band 1 is in both masks, as different consumers may want it in different forms.
TEST_F(XieCodingTest, ConsumerWalksTellPixelAndStreamBands) {
  FloElement *source = PhotoImport(2, Single(), 3);
  ElementInput a{}, b{};
  a.bandCount = 3;
  a.formats[0].dataClass = BandClassByte;
  a.formats[1].dataClass = a.formats[2].dataClass = BandClassStream;
  b.bandCount = 2;
  b.formats[1].dataClass = BandClassPair;
  b.formats[0].dataClass = BandClassLUT;
  source->consumers = &a;
  a.nextConsumer = &b;
  EXPECT_EQ(XieBandsNeedingPixels(&flo, source), 0x3);
  EXPECT_EQ(XieBandsTakingStream(&flo, source), 0x6);
  // Without b only band 0 of a is left, so the mask falls from 0x3 to 0x1.
  a.nextConsumer = nullptr;
  EXPECT_EQ(XieBandsNeedingPixels(&flo, source), 0x1);
  source->consumers = nullptr;
  EXPECT_EQ(XieBandsNeedingPixels(&flo, source), 0) << "no consumer";
}

TEST_F(XieCodingTest, TechniqueSelectorsAcceptOnlyTheirTechniques) {
  struct Row {
    uint16_t type;
    uint8_t group;
    uint16_t technique;
    int vector, errorClass;
  };
  // Vector and error class go together: a refused technique has vector -1 and the class it must
  // raise, an accepted one leaves the class 0.
  const Row rows[] = {
      {ElementConstrain, TechniqueConstrain, 2, 0, 0},
      {ElementConstrain, TechniqueConstrain, 4, 0, 0},
      {ElementDither, TechniqueDither, 2, 0, 0},
      {ElementDither, TechniqueDither, 4, 1, 0},
      {ElementGeometry, TechniqueGeometry, 2, 0, 0},
      {ElementGeometry, TechniqueGeometry, 10, 0, 0},
      {ElementGeometry, TechniqueGeometry, 8, 1, 0},
      {ElementGeometry, TechniqueGeometry, 12, 1, 0},
      {ElementConvolve, TechniqueConvolve, 2, 0, 0},
      {ElementConvertToIndex, TechniqueColorAlloc, 2, 0, 0},
      {ElementConstrain, TechniqueConstrain, 6, -1, FloErrorImplementation},
      {ElementConvertToIndex, TechniqueColorAlloc, 4, -1, FloErrorTechnique},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.technique);
    FloElement *e = Element(row.type, 8, 0, ElementIsProcess);
    TechniqueEntry entry = {};
    entry.number = row.technique;
    // A number with no registered technique gets a bare entry holding just that number, so the
    // selector is still reached and does the refusing itself.
    e->technique = XieFindTechnique(row.group, row.technique) ? XieFindTechnique(row.group, row.technique) : &entry;
    int errorClass = 0;
    EXPECT_EQ(Chosen(row.type, e, &errorClass), row.vector);
    EXPECT_EQ(errorClass, row.errorClass);
    // The entry may be the local one, which ends with this iteration while the element lives on
    // until TearDown.
    e->technique = nullptr;
  }
}

TEST_F(XieCodingTest, PhotoExportsAreChosenByTheirEncoding) {
  struct Row {
    const char *what;
    bool passThrough;
    uint16_t technique;
    std::vector<uint8_t> params;
    uint8_t depth;
    int vector, errorClass;
  };
  // Pass-through is decided ahead of the coding. For technique 3, encode byte 9 picks the vector:
  // 2, by plane, goes to the single-band export and 1, by pixel, to the triple. JPEG needs 8-bit
  // input bands, so 4 bits are refused as a technique error, unlike an unknown coding.
  const Row rows[] = {
      {"data that goes out unchanged", true, 16, {1, 0, 0, 0}, 8, ExportUnchangedVector, 0},
      {"uncompressed single", false, 2, {1, 1, 8, 0}, 8, ExportSingleVector, 0},
      {"uncompressed triple by plane", false, 3, {8, 8, 8, 1, 0, 0, 0, 1, 1, 2, 0, 0}, 8, ExportSingleVector, 0},
      {"uncompressed triple by pixel", false, 3, {24, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0}, 8, ExportTripleVector, 0},
      {"G4", false, 8, {1, 0, 0, 0}, 1, ExportFaxVector, 0},
      {"JPEG of 8-bit bands", false, 10, std::vector<uint8_t>(16), 8, ExportJpegVector, 0},
      {"JPEG of 4-bit bands", false, 10, std::vector<uint8_t>(16), 4, -1, FloErrorTechnique},
      {"a coding not offered", false, 99, {}, 8, -1, FloErrorImplementation},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *e = PhotoExport(PhotoImport(2, {}, 3), ElementExportClientPhoto);
    for (int b = 0; b < 3; b++) e->inputs[0].formats[b].depth = row.depth;
    Encode(e, row.technique, row.params);
    Encoding(e)->passThrough = row.passThrough;
    int errorClass = 0;
    EXPECT_EQ(Chosen(ElementExportClientPhoto, e, &errorClass), row.vector);
    EXPECT_EQ(errorClass, row.errorClass);
  }
}

TEST_F(XieCodingTest, ServerChoiceFollowsThePreferenceAndTheSource) {
  struct Row {
    const char *what;
    uint16_t words;
    uint8_t preference;
    uint16_t technique;  // of the source import, 0: a process element
    uint8_t bands;
    uint32_t levels;
    ServerEncodingWriter writer;
    uint16_t encodeAfter, decodeAfter;
  };
  // With 0 words the preference byte has no effect. Preference 2 asks for uncompressed data and 1
  // for keeping the source's coding, where a bitonal uncompressed band is stored as PackBits. The
  // rows with no writer stand last, because the flo is shared and an error they raise is not
  // cleared here.
  const Row rows[] = {
      {"no preference", 0, 0, 2, 1, 256, XieServerEncodeUncompressed, 1, 2},
      {"uncompressed asked for, three bands", 1, 2, 2, 3, 256, XieServerEncodeUncompressed, 1, 3},
      {"kept, bitonal uncompressed", 1, 1, 2, 1, 2, XieServerEncodePackBits, 16, 16},
      {"kept, uncompressed grey", 1, 1, 2, 1, 256, XieServerEncodeUncompressed, 1, 2},
      {"kept, uncompressed triple", 1, 1, 3, 3, 256, XieServerEncodeUncompressed, 1, 3},
      {"kept, G4", 1, 1, 8, 1, 2, XieServerEncodeAsSource, 1, 8},
      {"kept, a bitonal process element", 1, 1, 0, 1, 2, XieServerEncodePackBits, 16, 16},
      {"kept, a three-band process element", 1, 1, 0, 3, 2, XieServerEncodeUncompressed, 1, 3},
      {"kept, a coding not offered", 1, 1, 99, 1, 2, nullptr, 0, 0},
      {"preference 3", 1, 3, 2, 1, 256, nullptr, 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    FloElement *source = PhotoImport(row.technique ? row.technique : 2, {2, 1, 0, 0}, row.bands, row.levels);
    // Built as an import and then retyped, since the source only has to look like a process
    // element by its type.
    if (!row.technique) Put16(source->definition, ElementPoint);
    FloElement *e = PhotoExport(source, ElementExportPhotomap, row.words, row.preference);
    ServerEncodingWriter writer = XieChooseServerEncoding(&flo, e);
    EXPECT_EQ(writer, row.writer);
    if (!writer) continue;
    EXPECT_TRUE(Encoding(e)->serverChosen);
    // Choosing only returns the writer; the parameters and the decode technique are checked after
    // it has run.
    ASSERT_TRUE(writer(&flo, e));
    EXPECT_EQ(Encoding(e)->encodeTechnique, row.encodeAfter);
    EXPECT_EQ(Encoding(e)->decodeTechnique, row.decodeAfter);
    if (writer == XieServerEncodeAsSource) {
      EXPECT_EQ(e->inputs[0].formats[0].dataClass, BandClassStream) << "stored as the source holds it";
      EXPECT_EQ(DecodeParams(e), (std::vector<uint8_t>{2, 1, 0, 0}));
    }
    if (writer == XieServerEncodePackBits) {
      auto *params = static_cast<uint8_t *>(Encoding(e)->encodeParams);
      EXPECT_EQ(std::vector<uint8_t>(params, params + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
      EXPECT_EQ(e->outFormats[0].dataClass, BandClassStream);
      EXPECT_EQ(DecodeParams(e), (std::vector<uint8_t>{2, 1, 0, 0}));
    }
    if (row.decodeAfter == 2) {
      // One band of stride 8 with the scanline pad of 4 in byte 4.
      EXPECT_EQ(DecodeParams(e), (std::vector<uint8_t>{1, 1, 8, 0, 4, 0, 0, 0}));
    }
    if (row.decodeAfter == 3) {
      // Three zeros, fill order 1, strides of 8, pixel order 1, pads of 4, band order 1 and
      // interleave 2, by plane. The bitonal three-band row gets strides of 8 too, because only its
      // levels were lowered.
      EXPECT_EQ(DecodeParams(e), (std::vector<uint8_t>{0, 0, 0, 1, 8, 8, 8, 1, 4, 4, 4, 1, 2, 0, 0, 0}));
    }
    FreeDecode(e);
  }
}

TEST_F(XieCodingTest, ServerChoiceRefusesDataAPhotomapCannotHoldAndClearsG4Parameters) {
  FloElement *lut = PhotoImport(2, Single());
  lut->outFormats[0].dataClass = BandClassLUT;
  FloElement *e = PhotoExport(lut, ElementExportPhotomap, 0, 0);
  EXPECT_EQ(XieChooseServerEncoding(&flo, e), nullptr);
  EXPECT_EQ(flo.error.floErrorClass, FloErrorMatch) << "checked before the choice";
  // The refusal above left its error in the shared flo; the second half starts without one.
  XieClearFloError(&flo);
  FloElement *bitonal = PhotoExport(PhotoImport(2, Single(), 1, 2), ElementExportPhotomap, 0, 0);
  // Called directly, since no row of the preference table leads to this writer.
  ASSERT_TRUE(XieServerEncodeG42D(&flo, bitonal));
  auto *params = static_cast<uint8_t *>(Encoding(bitonal)->encodeParams);
  EXPECT_EQ(std::vector<uint8_t>(params, params + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(Encoding(bitonal)->encodeTechnique, TechniqueG42D);
  FreeDecode(bitonal);
}

TEST_F(XieCodingTest, TheImplementationChoiceRefusesATypeOutOfRange) {
  Photoflo choice{};
  XieListInit(choice.execList);
  // Type 40 lies outside the selector table, so the choice has to stop before it indexes by type.
  FloElement *e = Element(40, 8, 0, ElementIsProcess);
  XieListAppend(choice.execList, *e);
  EXPECT_EQ(XieChooseImplementations(&choice), 0);
  EXPECT_EQ(choice.error.floErrorClass, FloErrorElement);
  // The manager is set even though the choice of the elements fails.
  EXPECT_EQ(choice.managerOps, &XieFloManager);
  // The list head is a local, while the element is freed later in TearDown, so it must not stay
  // linked to it.
  XieListUnlink(*e);
}

TEST(XieScheduler, ReadinessFollowsTheElementsRule) {
  struct Input {
    uint8_t pending, ready;
  };
  struct Row {
    bool inputsAll, bandsAll;
    std::vector<Input> inputs;
    uint8_t ready;
  };
  // inputsAll intersects the inputs' ready bands, otherwise they are joined: 0x3 and 0x1 give 0x1,
  // while 0x3 and 0x4 give 0x7. bandsAll demands that each pending band of an input be ready, so
  // pending 0x3 with ready 0x1 gives 0; without it the ready part counts. An element with no
  // inputs is ready in every bit.
  const Row rows[] = {
      {true, true, {}, 0xFF},
      {true, true, {{0x3, 0x3}, {0x1, 0x1}}, 0x1},
      {true, true, {{0x3, 0x1}, {0x1, 0x1}}, 0},  // a band of input 0 not ready
      {true, true, {{0x2, 0x2}, {0x1, 0x1}}, 0},  // no band ready in both
      {true, false, {{0x3, 0x1}, {0x1, 0x1}}, 0x1},
      {true, false, {{0x3, 0x0}, {0x1, 0x1}}, 0},    // an input with data to come has none ready
      {true, false, {{0x0, 0x0}, {0x1, 0x1}}, 0},    // a first input with nothing pending
      {true, false, {{0x7, 0x7}, {0x0, 0x0}}, 0x7},  // an exhausted second input carries the first's
      {false, true, {{0x3, 0x3}, {0x1, 0x0}}, 0},
      {false, true, {{0x3, 0x3}, {0x4, 0x4}}, 0x7},
      {false, false, {{0x3, 0x1}, {0x4, 0x0}}, 0x1},
      {false, false, {{0x3, 0x0}, {0x4, 0x0}}, 0},
  };
  for (const Row &row : rows) {
    Photoflo flo{};
    FloElement element{};
    element.inputCount = uint16_t(row.inputs.size());
    // The element's private record only points at these states, so they must outlive both calls
    // below.
    std::vector<ElementInputState> inputs(row.inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
      inputs[i].pending = row.inputs[i].pending;
      inputs[i].ready = row.inputs[i].ready;
      inputs[i].enabled = 0x7;
    }
    ElementPrivate ep{};
    ep.element = &element;
    ep.inputs = inputs.data();
    ep.inputsAll = row.inputsAll;
    ep.bandsAll = row.bandsAll;
    EXPECT_EQ(XieElementIsReady(&flo, &ep), row.ready) << row.inputsAll << row.bandsAll << " " << row.inputs.size();
    // Nothing else changes between the two calls, so the 0 can come only from the error.
    flo.error.floErrorClass = FloErrorValue;
    EXPECT_EQ(XieElementIsReady(&flo, &ep), 0) << "a failed flo has nothing ready";
  }
}

// Every way a photo import or export can run has its implementation: the
// stream, the uncompressed layouts, the bitonal codings and JPEG.
TEST(XieImplementationRows, PhotoRowsHoldEveryCoding) {
  for (uint16_t type : {ElementImportClientPhoto, ElementImportPhotomap, ElementExportClientPhoto,
                        ElementExportPhotomap}) {
    const ElementVectors &row = XieStandardElementSelectors[type].vectors;
    for (int i = 0; i < 5; i++) {
      // Fatal, because the next check dereferences the vector.
      ASSERT_NE(row.vector[i], nullptr) << "type " << type << " vector " << i;
      // All five procedures must be there; a missing one would otherwise show only when a flo with
      // that coding ran.
      EXPECT_TRUE(row.vector[i]->create && row.vector[i]->initialize && row.vector[i]->activate &&
                  row.vector[i]->reset && row.vector[i]->destroy)
          << "type " << type << " vector " << i;
    }
  }
}

}  // namespace
}  // namespace xie_test
