// The fax and PackBits decoders on streams that libtiff's, netpbm's and
// PIL's encoders make of test pages, fed in strips of every size from one
// byte up and decoded into output windows of one line up: every result must
// be the bitmap that tifftopnm or g3topbm give for the same stream.
#include <gtest/gtest.h>

#include "fax_test_tools.h"

using namespace fax_test;

namespace {

struct Source {
  const char *name;
  uint16_t technique;
  OracleStream (*make)(const Bitmap &);
};

const Source Sources[] = {
    {"tiffcp g3", FaxTechniqueG31D, [](const Bitmap &p) { return Tiffcp(p, "g3"); }},
    {"tiffcp g3:fill", FaxTechniqueG31D, [](const Bitmap &p) { return Tiffcp(p, "g3:fill"); }},
    {"tiffcp g3:2d", FaxTechniqueG32D, [](const Bitmap &p) { return Tiffcp(p, "g3:2d"); }},
    {"tiffcp g3:2d:fill", FaxTechniqueG32D, [](const Bitmap &p) { return Tiffcp(p, "g3:2d:fill"); }},
    {"tiffcp g4", FaxTechniqueG42D, [](const Bitmap &p) { return Tiffcp(p, "g4"); }},
    {"tiffcp packbits", FaxTechniquePackBits, [](const Bitmap &p) { return Tiffcp(p, "packbits"); }},
    {"pbmtog3", FaxTechniqueG31D, [](const Bitmap &p) { return Pbmtog3(p, ""); }},
    {"pbmtog3 -align8", FaxTechniqueG31D, [](const Bitmap &p) { return Pbmtog3(p, "-align8"); }},
    {"PIL TIFF-2", FaxTechniqueTIFF2, PilTiff2},
};

// Every line's bits past the width and its bytes up to the word end are
// written as zeros (the rig fills the lines with 0xA5 first).
bool PadIsZero(const DecodeOutcome &o, uint16_t technique) {
  const ServerLines &l = o.lines;
  for (int y = 0; y < l.height; y++)
    for (int x = l.width; x < l.pitch * 8; x++) {
      // PackBits lines keep the stream's order until the element reverses them.
      int bit = technique == FaxTechniquePackBits && x / 8 == (l.width - 1) / 8 ? 7 - x % 8 : x % 8;
      if (l.data[size_t(y) * l.pitch + x / 8] >> bit & 1) return false;
    }
  return true;
}

// The decoded lines as the element leaves them: PackBits bytes keep the
// stream's pixel order, which the element reverses (normal false).
Bitmap Decoded(DecodeOutcome &o, uint16_t technique, bool whiteIsOne) {
  if (technique != FaxTechniquePackBits) return FromServer(o.lines, whiteIsOne);
  FaxReverseBits(o.lines.data.data(), o.lines.data.size());
  return FromServer(o.lines, false);
}

TEST(FaxDecode, OracleStreamsInStripsOfEverySize) {
  const int sizes[][2] = {{301, 90}, {1728, 40}, {8, 3}};
  for (auto [w, h] : sizes) {
    Bitmap page = MakePage(w, h, uint32_t(w * 7 + h));
    for (const Source &src : Sources) {
      OracleStream o = src.make(page);
      ASSERT_FALSE(o.stream.empty()) << src.name;
      ASSERT_EQ(o.decoded.width, w) << src.name;
      // Both polarities: radiometric true paints coded white as 1 bits.
      bool radiometric = w % 2 == 1;
      bool whiteIsOne = radiometric != o.minIsBlack;
      Bytes params = {2, uint8_t(src.technique == FaxTechniquePackBits ? 0 : 1), uint8_t(radiometric)};
      for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(7), size_t(64),
                           o.stream.size()})
        for (int window : {1, 5, h}) {
          SCOPED_TRACE(std::string(src.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " piece " +
                       std::to_string(piece) + " window " + std::to_string(window));
          DecodeOutcome d = RunDecoder(src.technique, params, w, h, o.stream, piece, window);
          ASSERT_EQ(d.linesDone, h) << "status " << d.status << " result " << d.result;
          ASSERT_TRUE(PadIsZero(d, src.technique));
          ASSERT_TRUE(Decoded(d, src.technique, whiteIsOne) == o.decoded);
        }
    }
  }
}

}  // namespace
