// Damaged and hostile streams: truncated images, runs past the line's end,
// vertical codes behind a0 or past the width, too many changes, EOLs and
// garbage where codes should be.  Each ends with its status and the lines
// decoded before it (the element reports status x 65536 + lines), never
// with a read outside the strips or a write outside the lines.
#include <gtest/gtest.h>

#include "ext/xie/codecs/fax_codes.h"
#include "fax_test_tools.h"

using namespace fax_test;

namespace {

// Builds a stream code by code, most significant bit first.
class Bits {
 public:
  Bits &Put(FaxCode c) {
    for (int i = c.length - 1; i >= 0; i--) Bit(c.bits >> i & 1);
    return *this;
  }
  Bits &Raw(uint32_t bits, int length) { return Put({uint16_t(bits), uint8_t(length)}); }
  Bits &White(int run) { return Run(FaxWhiteTerminating, FaxWhiteMakeUp, run); }
  Bits &Black(int run) { return Run(FaxBlackTerminating, FaxBlackMakeUp, run); }
  Bits &H(int white, int black) { return Put(FaxHorizontalCode).White(white).Black(black); }
  Bits &V(int offset) { return Put(FaxVerticalCodes[offset + 3]); }
  Bits &Pass() { return Put(FaxPassCode); }
  Bits &Eol() { return Put(FaxEol); }
  Bits &ByteAlign() {
    while (count_ % 8) Bit(0);
    return *this;
  }
  Bytes Done() const { return bytes_; }

 private:
  Bits &Run(const FaxCode (&term)[64], const FaxCode (&makeUp)[27], int run) {
    while (run >= 64) {
      int n = std::min(run, 2560) / 64;
      Put(n <= 27 ? makeUp[n - 1] : FaxExtendedMakeUp[n - 28]);
      run -= n * 64;
    }
    return Put(term[run]);
  }
  void Bit(int b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
    count_++;
  }
  Bytes bytes_;
  int count_ = 0;
};

struct Case {
  const char *what;
  uint16_t technique;
  int width, height;
  Bytes stream;
  int32_t status;  // -1: the decoder returns -1
  int32_t lines;
};

std::vector<Case> Cases() {
  const uint16_t G31D = FaxTechniqueG31D, G32D = FaxTechniqueG32D, G4 = FaxTechniqueG42D,
                 TIFF2 = FaxTechniqueTIFF2, PB = FaxTechniquePackBits;
  Bits eofb = Bits().Eol().Eol();
  return {
      {"G4 horizontal run past the width", G4, 100, 2, Bits().H(60, 50).Done(), FaxStatusPastLineEnd, 0},
      {"G4 make-up past the width", G4, 100, 2, Bits().Put(FaxHorizontalCode).Raw(0x12, 5).Done(),
       FaxStatusPastLineEnd, 0},
      {"G4 run of many make-ups (no wrap)", G4, 100, 1,
       [] {
         Bits b;
         b.Put(FaxHorizontalCode);
         for (int i = 0; i < 2000; i++) b.Raw(0x1F, 12);  // 2560 each
         return b.Done();
       }(),
       FaxStatusPastLineEnd, 0},
      {"G4 vertical behind a0", G4, 100, 3, Bits().H(0, 5).V(0).V(-1).Done(), FaxStatusBadPosition, 1},
      {"G4 vertical past the width", G4, 100, 3, Bits().H(90, 10).V(0).V(1).Done(), FaxStatusBadPosition, 1},
      {"G4 right vertical without b1", G4, 100, 2, Bits().V(2).Done(), FaxStatusNoModeCode, 0},
      {"G4 pass over an empty reference", G4, 100, 2, Bits().Pass().Done(), FaxStatusPassWithoutReference, 0},
      {"G4 pass b2 at the width", G4, 100, 3, Bits().H(90, 10).Pass().Done(), FaxStatusBadPosition, 1},
      {"G4 width + 1 changes", G4, 8, 1,
       [] {
         Bits b;
         for (int i = 0; i < 6; i++) b.H(0, 0);
         return b.Done();
       }(),
       FaxStatusPastLineEnd, 0},
      {"G4 end of block after one of three lines", G4, 64, 3, Bits().V(0).Put(FaxEol).Put(FaxEol).Done(),
       FaxStatusNoModeCode, 1},
      {"G4 all lines then end of block", G4, 64, 2, Bits().V(0).V(0).Eol().Eol().Done(), 0, 2},
      {"G31D garbage only", G31D, 64, 2, Bytes{0x5A, 0xA5, 0xFF, 0x7E, 0x81}, FaxStatusNoEol, 0},
      {"G31D width + 1 changes", G31D, 8, 1,
       [] {
         Bits b;
         b.Eol();
         for (int i = 0; i < 6; i++) b.White(0).Black(0);
         return b.Done();
       }(),
       FaxStatusPastLineEnd, 0},
      {"G31D run of many make-ups: the line is cut at the width", G31D, 100, 2,
       [] {
         Bits b;
         b.Eol();
         for (int i = 0; i < 2000; i++) b.Raw(0x1F, 12);
         return b.Done();
       }(),
       FaxStatusNoEol, 1},
      {"G31D truncated after a line", G31D, 64, 3, Bits().Eol().White(64).Done(), FaxStatusNoEol, 1},
      {"G32D pass over an empty reference", G32D, 64, 2, Bits().Eol().Raw(0, 1).Pass().Done(), -1, 0},
      {"G32D vertical behind a0", G32D, 100, 3,
       Bits().Eol().Raw(1, 1).White(0).Black(5).White(95).Eol().Raw(0, 1).V(-1).Done(), FaxStatusBadPosition, 1},
      {"TIFF-2 runs past the width", TIFF2, 100, 2, Bits().White(60).Black(50).Done(), FaxStatusPastLineEnd, 0},
      {"TIFF-2 second row past the width", TIFF2, 100, 2,
       Bits().White(100).ByteAlign().White(99).Black(2).Done(), FaxStatusPastLineEnd, 1},
      {"TIFF-2 EOL in the data", TIFF2, 100, 2, Bits().Eol().Done(), FaxStatusEolInData, 0},
      {"TIFF-2 zero bits", TIFF2, 100, 2, Bytes{0x00, 0x00, 0x00}, FaxStatusZeroBits, 0},
      {"TIFF-2 no such code", TIFF2, 100, 2, Bits().White(10).Raw(0x001, 13).Done(), FaxStatusNoTableEntry, 0},
      {"PackBits literal past the row", PB, 16, 2, Bytes{0x02, 1, 2, 3}, FaxStatusPastLineEnd, 0},
      {"PackBits repeat past the row", PB, 16, 2, Bytes{0x01, 1, 2, 0xFD, 7}, FaxStatusPastLineEnd, 1},
      {"PackBits truncated", PB, 16, 2, Bytes{0x01, 1, 2, 0x00}, FaxStatusNoStrip, 1},
  };
}

TEST(FaxCorrupt, DamagedStreamsEndWithTheirStatus) {
  for (const Case &c : Cases()) {
    for (size_t piece : {size_t(1), size_t(3), size_t(1000)}) {
      SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece));
      DecodeOutcome d = RunDecoder(c.technique, {2, 1, 0}, c.width, c.height, c.stream, piece, c.height);
      if (c.status < 0) {
        EXPECT_EQ(d.result, -1);
      } else {
        EXPECT_EQ(d.status, c.status);
      }
      EXPECT_EQ(d.linesDone, c.lines);
      // Nothing written past the lines the rig handed over.
      EXPECT_EQ(d.lines.data.back(), 0xA5);
    }
  }
}

// Oracle streams cut short end with an error status and the lines before
// the cut; an error within a G3 line damages that line only.
TEST(FaxCorrupt, TruncatedAndDamagedOracleStreams) {
  Bitmap page = MakePage(200, 40, 9);
  for (auto [technique, compression] : {std::pair{FaxTechniqueG42D, "g4"}, std::pair{FaxTechniqueG31D, "g3"},
                                        std::pair{FaxTechniqueG32D, "g3:2d"}}) {
    OracleStream o = Tiffcp(page, compression);
    for (size_t cut : {o.stream.size() / 3, o.stream.size() / 2, size_t(5)}) {
      SCOPED_TRACE(std::string(compression) + " cut at " + std::to_string(cut));
      Bytes shortened(o.stream.begin(), o.stream.begin() + long(cut));
      DecodeOutcome d = RunDecoder(technique, {2, 1, 0}, 200, 40, shortened, 7, 40);
      EXPECT_LT(d.linesDone, 40);
      EXPECT_TRUE(d.result < 0 || d.status >= 2) << d.status;
    }
  }
  // Garbage in the middle of a G3 1D line: the lines around it survive.
  OracleStream o = Tiffcp(page, "g3:fill");
  Bytes damaged = o.stream;
  size_t at = damaged.size() / 2;
  for (size_t i = at; i < at + 3; i++) damaged[i] = 0x00;
  DecodeOutcome d = RunDecoder(FaxTechniqueG31D, {2, 1, 0}, 200, 40, damaged, 11, 40);
  EXPECT_EQ(d.linesDone, 40);
  Bitmap got = FromServer(d.lines, false);
  int rowsDiffering = 0;
  for (int y = 0; y < 40; y++)
    rowsDiffering += !std::equal(got.rows.begin() + y * 25, got.rows.begin() + y * 25 + 25, page.rows.begin() + y * 25);
  EXPECT_GE(rowsDiffering, 1);
  EXPECT_LE(rowsDiffering, 2);
}

// Change lists and coder lists are sized in 64 bits from the width: a
// width no block can hold is refused before anything is allocated.
TEST(FaxCorrupt, ListsForHugeWidthsAreRefused) {
  FaxDecodeState d{};
  EXPECT_EQ(FaxPrepareDecodeState(&d, FaxTechniqueG42D, Bytes{2, 1, 0}.data(), 0x7FFFFFFF, 1),
            FaxSetupResult::NoMemory);
  EXPECT_EQ(d.curChanges, nullptr);
  EXPECT_EQ(FaxPrepareDecodeState(&d, FaxTechniqueG42D, Bytes{2, 1, 0}.data(), -1, 1), FaxSetupResult::NoMemory);
  for (uint16_t technique : {FaxTechniqueG31D, FaxTechniqueG42D, FaxTechniqueTIFF2, FaxTechniquePackBits}) {
    FaxEncodeState e{};
    EXPECT_EQ(FaxPrepareEncodeState(&e, technique, Bytes{2, 0, 0, 0, 1, 0, 0, 0}.data(), 0x7FFFFFFF, 1, 8192),
              FaxSetupResult::NoMemory)
        << technique;
    EXPECT_EQ(e.coder, nullptr);
  }
}

TEST(FaxCorrupt, StripHandshakeFaults) {
  for (uint16_t technique : {FaxTechniqueG31D, FaxTechniqueG32D, FaxTechniqueG42D, FaxTechniqueTIFF2,
                             FaxTechniquePackBits}) {
    FaxDecodeState s{};
    ASSERT_EQ(FaxPrepareDecodeState(&s, technique, Bytes{2, 1, 0}.data(), 64, 4), FaxSetupResult::Ok);
    uint8_t line[8];
    uint8_t *lines[1] = {line};
    s.lines = lines;
    s.linesWanted = 1;
    // The first call without a strip.
    EXPECT_EQ(s.decoder(&s), -1) << technique;
    EXPECT_EQ(s.status, technique == FaxTechniqueG32D ? 0 : FaxStatusFirstCallNoStrip);
    // A strip that is used up; resumed without the next one.
    uint8_t data[2] = {0, 0};
    s.status = 0;
    s.strip = data;
    s.stripLength = 2;
    s.stripState = FaxStripNew;
    EXPECT_EQ(s.decoder(&s), 0);
    ASSERT_TRUE(s.windowPending);
    s.stripState = FaxStripNone;
    EXPECT_EQ(s.decoder(&s), 0);
    EXPECT_EQ(s.status, FaxStatusNoStrip);
    FaxReleaseDecodeState(&s);
  }
  EXPECT_EQ(DecodeG42DStrip(nullptr), -1);
  FaxDecodeState s{};
  EXPECT_EQ(FaxPrepareDecodeState(&s, 10, Bytes{2, 1, 0}.data(), 64, 4), FaxSetupResult::UnknownTechnique);
}

// Lines are painted from their change lists with positions held to the
// line and empty or reversed pairs painting nothing; pad bits are 0.
TEST(FaxCorrupt, RunsToBitsHoldsPositionsToTheLine) {
  struct {
    std::vector<int32_t> changes;
    int32_t width;
    bool radiometric;
    Bytes want;  // 8 bytes: two words
  } cases[] = {
      {{2, 5}, 12, false, {0x1C, 0, 0, 0, 0, 0, 0, 0}},
      {{-40, 3}, 12, false, {0x07, 0, 0, 0, 0, 0, 0, 0}},
      {{10, 1000}, 12, false, {0x00, 0x0C, 0, 0, 0, 0, 0, 0}},
      {{5, 5, 7, 3, 1}, 12, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{0, 12}, 12, true, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{}, 12, true, {0xFF, 0x0F, 0, 0, 0, 0, 0, 0}},
      {{30, 34}, 40, false, {0, 0, 0, 0xC0, 0x03, 0, 0, 0}},
      {{0, 40, 50, 60}, 40, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
      {{1, 2147483647}, 33, true, {0x01, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (auto &c : cases) {
    Bytes line(8, 0xA5);
    FaxRunsToBits(line.data(), c.changes.data(), int32_t(c.changes.size()), c.width, c.radiometric);
    if (c.width <= 32) line.resize(4), c.want.resize(4);
    EXPECT_EQ(line, c.want) << c.width << " " << c.changes.size();
  }
}

}  // namespace
