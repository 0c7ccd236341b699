// The fax and PackBits encoders: their streams decoded by fax2tiff (with
// the switches that match the technique's parameters), g3topbm and
// tifftopnm give back the page that was sent, whatever the number of lines
// per call and the size of the output buffers; and the codes of the cases
// the codings single out.
#include <gtest/gtest.h>

#include <cstring>

#include "ext/xie/codecs/fax_encode_output.h"
#include "fax_test_tools.h"

using namespace fax_test;

namespace {

Bytes G32DParams(uint8_t order, uint8_t align, uint8_t radiometric, uint32_t k) {
  Bytes p = {order, align, radiometric, 0, 0, 0, 0, 0};
  std::memcpy(p.data() + 4, &k, 4);
  return p;
}

struct Case {
  const char *name;
  uint16_t technique;
  Bytes params;
  bool radiometric;
  // fax2tiff switches (without -X), or the TIFF compression to wrap in.
  std::string fax2tiff, wrap;
  std::string g3topbm;  // g3topbm switches when it reads the stream
};

std::vector<Case> Cases() {
  return {
      {"G31D", FaxTechniqueG31D, {2, 0, 0}, false, "-3 -1 -P -M", "", " "},
      {"G31D aligned", FaxTechniqueG31D, {2, 1, 0}, false, "-3 -1 -A -M", "", " "},
      {"G31D LSFirst radiometric", FaxTechniqueG31D, {1, 0, 1}, true, "-3 -1 -P -L", "", "-reversebits"},
      {"G32D K1", FaxTechniqueG32D, G32DParams(2, 0, 0, 1), false, "-3 -2 -P -M", "", ""},
      {"G32D K4 aligned", FaxTechniqueG32D, G32DParams(2, 1, 0, 4), false, "-3 -2 -A -M", "", ""},
      {"G32D K2 LSFirst", FaxTechniqueG32D, G32DParams(1, 0, 1, 2), true, "-3 -2 -P -L", "", ""},
      {"G42D", FaxTechniqueG42D, {2, 0, 0}, false, "-4 -M", "", ""},
      {"G42D LSFirst radiometric", FaxTechniqueG42D, {1, 1, 0}, true, "-4 -L", "", ""},
      {"TIFF-2", FaxTechniqueTIFF2, {2, 0}, false, "", "tiff2", ""},
      {"TIFF-2 radiometric", FaxTechniqueTIFF2, {2, 1}, true, "", "tiff2", ""},
      {"PackBits", FaxTechniquePackBits, {2}, false, "", "packbits", ""},
  };
}

// The encoder's input: server lines, except PackBits, which codes the
// bytes as they are, here the page's own rows.
ServerLines InputOf(const Bitmap &page, const Case &c) {
  if (c.technique != FaxTechniquePackBits) return ToServer(page, c.radiometric);
  ServerLines s{page.width, page.height, (page.width + 31) / 32 * 4, {}};
  s.data.assign(size_t(s.pitch) * page.height, 0);
  for (int y = 0; y < page.height; y++)
    std::memcpy(s.Line(y), &page.rows[size_t(y) * page.RowBytes()], size_t(page.RowBytes()));
  return s;
}

TEST(FaxEncode, OracleDecodersGiveBackThePage) {
  for (auto [w, h] : {std::pair{301, 70}, std::pair{1728, 30}, std::pair{16, 5}}) {
    Bitmap page = MakePage(w, h, uint32_t(w + h));
    for (const Case &c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      ServerLines input = InputOf(page, c);
      EncodeOutcome e = RunEncoder(c.technique, c.params, input, h, 8192);
      ASSERT_EQ(e.linesDone, h) << "status " << e.status;
      std::string x = " -X " + std::to_string(w);
      if (!c.fax2tiff.empty()) {
        EXPECT_TRUE(Fax2Tiff(e.stream, c.fax2tiff + x, h) == page);
      }
      if (!c.wrap.empty()) {
        EXPECT_TRUE(TifftopnmOf(e.stream, w, h, c.wrap) == page);
      }
      if (!c.g3topbm.empty()) {
        EXPECT_TRUE(G3topbm(e.stream, c.g3topbm) == page);
      }
      // Any batch of lines and any buffer size give the same bytes, every
      // buffer but the last passed on full.
      for (int window : {1, 3})
        for (size_t buffer : {size_t(1), size_t(2), size_t(7)}) {
          EncodeOutcome p = RunEncoder(c.technique, c.params, input, window, buffer);
          ASSERT_EQ(p.stream, e.stream) << "window " << window << " buffer " << buffer;
          for (size_t i = 0; i + 1 < p.bufferFills.size(); i++) ASSERT_EQ(p.bufferFills[i], buffer);
        }
    }
  }
}

TEST(FaxEncode, LSFirstIsTheReversalOfMSFirst) {
  Bitmap page = MakePage(100, 20, 5);
  ServerLines input = ToServer(page, false);
  for (auto [technique, ms, ls] : {std::tuple{FaxTechniqueG31D, Bytes{2, 1, 0}, Bytes{1, 1, 0}},
                                   std::tuple{FaxTechniqueG42D, Bytes{2, 0, 0}, Bytes{1, 0, 0}},
                                   std::tuple{FaxTechniqueTIFF2, Bytes{2, 0}, Bytes{1, 0}},
                                   std::tuple{FaxTechniquePackBits, Bytes{2}, Bytes{1}}}) {
    Bytes m = RunEncoder(technique, ms, input, 20, 8192).stream;
    Bytes l = RunEncoder(technique, ls, input, 20, 8192).stream;
    FaxReverseBits(l.data(), l.size());
    EXPECT_EQ(l, m) << technique;
  }
}

// The exact bytes of small cases (MSFirst).
TEST(FaxEncode, CodesOfTheSingledOutCases) {
  auto encode = [](uint16_t technique, const Bytes &params, int width, const std::vector<std::vector<int>> &black) {
    Bitmap b{width, int(black.size()), Bytes(size_t((width + 7) / 8) * black.size())};
    for (size_t y = 0; y < black.size(); y++)
      for (int x : black[y]) b.Set(x, int(y), true);
    ServerLines s = technique == FaxTechniquePackBits ? ServerLines{} : ToServer(b, false);
    if (technique == FaxTechniquePackBits) {
      s = ServerLines{width, b.height, (width + 31) / 32 * 4, Bytes(size_t((width + 31) / 32 * 4) * b.height)};
      for (int y = 0; y < b.height; y++) std::memcpy(s.Line(y), &b.rows[size_t(y) * b.RowBytes()], b.RowBytes());
    }
    return RunEncoder(technique, params, s, 100, 8192).stream;
  };
  std::vector<int> all300;
  for (int x = 0; x < 2400; x++) all300.push_back(x);
  struct Expect {
    const char *what;
    Bytes stream;
    Bytes want;
  } cases[] = {
      // Two white lines: V0 each, the last bits padded with zeros.
      {"G4 all white", encode(FaxTechniqueG42D, {2, 0, 0}, 5, {{}, {}}), {0xC0}},
      // A black first pixel: white 0 (00110101), black 1 (010), white 2 (0111).
      {"TIFF-2 black first", encode(FaxTechniqueTIFF2, {2, 0}, 3, {{0}}), {0x35, 0x4E}},
      // 300 equal bytes: 128 + 128 + 44.
      {"PackBits 300", encode(FaxTechniquePackBits, {2}, 2400, {all300}), {0x81, 0xFF, 0x81, 0xFF, 0xD5, 0xFF}},
      // 129 and 130 equal bytes: the rest as a literal byte, or repeated twice.
      {"PackBits 129",
       encode(FaxTechniquePackBits, {2}, 129 * 8, {std::vector<int>(all300.begin(), all300.begin() + 129 * 8)}),
       {0x81, 0xFF, 0x00, 0xFF}},
      {"PackBits 130",
       encode(FaxTechniquePackBits, {2}, 130 * 8, {std::vector<int>(all300.begin(), all300.begin() + 130 * 8)}),
       {0x81, 0xFF, 0xFF, 0xFF}},
      // 1, 2, 1 bytes: one literal packet of 4.
      {"PackBits literal", encode(FaxTechniquePackBits, {2}, 32, {{0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}),
       {0x03, 0x80, 0xFF, 0xFF, 0x00}},
      // White 2560 (make-up 2560, then terminating 0) then a black pixel.
      {"G31D run of 2560", encode(FaxTechniqueTIFF2, {2, 0}, 2561, {{2560}}),
       // 000000011111 00110101 010 -> 00000001 11110011 01010100
       {0x01, 0xF3, 0x54}},
  };
  for (auto &c : cases) EXPECT_EQ(c.stream, c.want) << c.what;
}

TEST(FaxEncode, G3EolsPerLineAndAlignment) {
  Bitmap page = MakePage(50, 9, 3);
  ServerLines input = ToServer(page, false);
  Bytes aligned = RunEncoder(FaxTechniqueG31D, {2, 1, 0}, input, 9, 8192).stream;
  // Aligned, every EOL ends a byte: a 0x01 byte after a byte whose low nibble is 0.
  int eols = 0;
  for (size_t i = 1; i < aligned.size(); i++)
    if (aligned[i] == 0x01 && (aligned[i - 1] & 0x0F) == 0) eols++;
  EXPECT_EQ(eols, 10);  // one before each line and one after the last
  // K = 1: every tag bit 1; K = 4: lines 0, 4, 8 one-dimensional.
  for (uint32_t k : {1u, 4u}) {
    Bytes s = RunEncoder(FaxTechniqueG32D, G32DParams(2, 1, 0, k), input, 9, 8192).stream;
    std::vector<int> tags;
    for (size_t i = 1; i + 1 < s.size(); i++)
      if (s[i] == 0x01 && (s[i - 1] & 0x0F) == 0) tags.push_back(s[i + 1] >> 7);
    ASSERT_EQ(tags.size(), 10u);
    for (int line = 0; line < 9; line++) EXPECT_EQ(tags[line], line % int(k) == 0) << k << " " << line;
  }
}

TEST(FaxEncode, AKFactorOfZeroIsRefused) {
  ServerLines input = ToServer(MakePage(20, 2, 1), false);
  EXPECT_FALSE(FaxEncodeParamsAccepted(FaxTechniqueG32D, G32DParams(2, 0, 0, 0).data()));
  EXPECT_TRUE(FaxEncodeParamsAccepted(FaxTechniqueG32D, G32DParams(2, 0, 0, 1).data()));
  EXPECT_EQ(RunEncoder(FaxTechniqueG32D, G32DParams(2, 0, 0, 0), input, 2, 8192).setup, FaxSetupResult::BadParameter);
  EXPECT_EQ(RunEncoder(9, {2, 0, 0}, input, 2, 8192).setup, FaxSetupResult::UnknownTechnique);
}

TEST(FaxEncode, BuffersMustBeGiven) {
  ServerLines input = ToServer(MakePage(40, 4, 1), false);
  FaxEncodeState s{};
  ASSERT_EQ(FaxPrepareEncodeState(&s, FaxTechniqueG42D, Bytes{2, 0, 0}.data(), 40, 4, 8192), FaxSetupResult::Ok);
  uint8_t *lines[4] = {input.Line(0), input.Line(1), input.Line(2), input.Line(3)};
  s.lines = lines;
  s.lineCount = 4;
  EXPECT_EQ(s.encoder(&s), -1);
  EXPECT_EQ(s.status, FaxEncodeFirstCallNoBuffer);
  s.status = 0;
  uint8_t one[1];
  s.outBuffer = one;
  s.outSize = 1;
  s.outState = FaxOutNew;
  EXPECT_GE(s.encoder(&s), 0);
  ASSERT_TRUE(s.wantsBuffer);
  EXPECT_EQ(s.encoder(&s), -1);  // resumed without the buffer it asked for
  EXPECT_EQ(s.status, FaxEncodeNoBuffer);
  FaxReleaseEncodeState(&s);
}

// A call takes no more lines than the element's line-pointer array holds.
TEST(FaxEncode, BatchesFitTheLinePointerArray) {
  struct {
    int64_t available;
    int32_t height, done, slots, want;
  } cases[] = {
      {100, 100, 0, 16, 16}, {100, 100, 90, 16, 10}, {100, 50, 40, 16, 10}, {5, 100, 5, 16, 0},
      {int64_t(1) << 40, 100, 0, 8, 8}, {3, 100, 7, 16, 0}, {100, 100, 0, 0, 0},
  };
  for (auto &c : cases) EXPECT_EQ(FaxEncodeBatch(c.available, c.height, c.done, c.slots), c.want);
}

TEST(FaxEncode, RunsAndRunCodes) {
  // A line starting black gets a white run of 0; runs must sum to expected.
  Bitmap b{70, 1, Bytes(9)};
  for (int x : {0, 1, 2, 40, 69}) b.Set(x, 0, true);
  ServerLines s = ToServer(b, false);
  int32_t runs[71];
  ASSERT_EQ(FaxBitsToRuns(s.Line(0), 70, runs, false, 70), 6);
  EXPECT_EQ(std::vector<int32_t>(runs, runs + 6), (std::vector<int32_t>{0, 3, 37, 1, 28, 1}));
  EXPECT_EQ(FaxBitsToRuns(s.Line(0), 70, runs, false, 71), -1);
  ServerLines inverted = ToServer(b, true);
  EXPECT_EQ(FaxBitsToRuns(inverted.Line(0), 70, runs, true, 70), 6);
  // 2561: make-up 2560, then terminating 1; 2560: make-up 2560 then 0; 5200: two
  // 2560s, 64 and 16.
  struct {
    int32_t colour, run;
    std::vector<int> lengths;
  } cases[] = {{0, 2561, {12, 6}}, {0, 2560, {12, 8}}, {1, 5200, {12, 12, 10, 10}}, {1, 64, {10, 10}},
               {0, 63, {8}}};
  for (auto &c : cases) {
    std::vector<int> lengths;
    int32_t run = c.run, complete = 0;
    uint32_t code;
    while (!complete) lengths.push_back(FaxRunCode(c.colour, &run, &code, &complete));
    EXPECT_EQ(lengths, c.lengths) << c.run;
  }
  int32_t negative = -1, complete;
  uint32_t code;
  EXPECT_EQ(FaxRunCode(0, &negative, &code, &complete), -1);
}

}  // namespace
