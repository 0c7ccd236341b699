// The decode driver on damaged and unusual streams: every malformed or
// unsupported stream fails with its error code, releases its memory and
// never loops; streams that only look odd (junk, fill bytes, long skipped
// segments, 16-bit tables, extended frames of 8-bit samples, repeated or
// missing restart markers, corrupt coded data) decode.  Run under the
// sanitizers, the coded-data cases show that no table is read past its end
// and no arithmetic overflows.
#include <gtest/gtest.h>

#include <functional>

#include "ext/xie/codecs/jpeg_markers.h"
#include "ext/xie/protocol/xie_memory.h"
#include "jpeg_test_tools.h"

namespace jpeg_test {
namespace {

using Patch = std::function<Bytes(Bytes)>;

// The byte at `index` of the first segment with the marker.
Patch SetByte(int marker, size_t index, uint8_t value) {
  // The index counts from the segment's 0xFF byte: 1 is the marker code, 2 and 3 the length, 4 the
  // first payload byte. The stream is taken by value, so the caller's bytes stay as they are. A
  // stream without the marker comes back unchanged, while an index past the end of the stream
  // throws from at().
  return [=](Bytes s) {
    std::vector<Segment> segments = HeaderSegments(s);
    if (const Segment *seg = FindSegment(segments, marker)) s.at(seg->offset + index) = value;
    return s;
  };
}

// The result of FindSegment is dereferenced without a check, so the stream has to contain the
// marker. The offset is read within the same expression that makes the segment list, so the
// pointer does not outlive the list.
Patch InsertBefore(int marker, Bytes bytes) {
  return [=](Bytes s) { return Inserted(s, FindSegment(HeaderSegments(s), marker)->offset, bytes); };
}

// The array is four bytes longer than the payload, for the 0xFF, the marker code and the two
// length bytes. Payload byte n therefore stands at index 4 + n, which is how the cases below
// overwrite single bytes of it.
Bytes Segment2(int marker, size_t payload, uint8_t fill = 0) {
  Bytes s(payload + 4, fill);
  s[0] = 0xFF;
  s[1] = uint8_t(marker);
  // The length field counts itself but not the marker, high byte first: a payload of 17 + 257 =
  // 274 bytes gives 276, stored as 0x01 0x14. A payload above 65533 would not fit in the field.
  s[2] = uint8_t((payload + 2) >> 8);
  s[3] = uint8_t(payload + 2);
  return s;
}

// The size is a whole number of 8x8 blocks, 5 by 3, so no edge is padded. Size and seed are fixed,
// so the cases that start from this picture differ by their patches.
Bytes Grey() { return Cjpeg(MakePicture(40, 24, 1, 11), "-grayscale"); }
// At 2x2 an MCU covers 16x16 pixels, so 48x32 is 3 by 2 MCUs. The three components give the
// patches a second and a third sampling byte to change.
Bytes Colour(const std::string &sampling = "2x2") { return Cjpeg(MakePicture(48, 32, 3, 12), "-sample " + sampling); }

// Returns the error code of the run, 0 for success, and checks on the way that the allocation
// count is back where it started, after a failure as well as after a complete decode.
int Decode(const Bytes &stream, bool upSample = false, size_t piece = 777) {
  int32_t before = XieCounters.allocations;
  int error;
  {
    // The rig lives in a block of its own so that it is destroyed before the count is compared;
    // memory that it frees in its destructor would otherwise be reported as left behind.
    DecoderRig rig;
    error = rig.Run(stream, piece, upSample).error;
  }
  EXPECT_EQ(XieCounters.allocations, before) << "memory left behind";
  return error;
}

// One stream that must be refused, and the code it must be refused with.
struct Refusal {
  const char *what;
  // A function and not the bytes themselves, so the oracle programs run when the loop reaches the
  // case, once for each strip size.
  std::function<Bytes()> make;
  int error;
  // Last and defaulted, so that a case may leave it out; the ratio that no upsampler serves needs
  // it set, because that refusal concerns upsampling.
  bool upSample = false;
};

// The scratch directory has to outlive the table: two of the lambdas hold it by reference and name
// its files when the loop calls them, long after the files were written.
TEST(JpegDecodeFailures, MalformedAndUnsupportedStreamsFailWithTheirCode) {
  Scratch scratch;
  // Quantisation values above 255 make cjpeg write a 16-bit-table frame.
  std::string big;
  // The values run from 300 to 363, so not one of the 64 fits in a byte.
  for (int i = 0; i < 64; i++) big += std::to_string(300 + i) + " ";
  WriteFile(scratch.Path("big.txt"), Bytes(big.begin(), big.end()));
  // The script reads "0;1;2;", one scan for each component, so the first scan header names one
  // component although the frame has three.
  WriteFile(scratch.Path("scans.txt"), Bytes{'0', ';', '1', ';', '2', ';'});
  // For the patches below, a SOF has its precision at index 4, the height at 5 and 6, the width at
  // 7 and 8, and from index 10 three bytes for each component: identifier, sampling factors,
  // quantisation table. Index 14 is thus the second component's sampling and 17 the third's. A SOS
  // has its component count at 4, the first identifier at 5 and that component's table numbers at
  // 6, DC in the high half.
  const Refusal cases[] = {
      {"an empty stream", [] { return Bytes(); }, JpegDecodeHeaderTruncated},
      {"no SOI", [] { Bytes s = Grey(); s[1] = 0xD9; return s; }, JpegDecodeHeaderFailed},
      {"the final strip ends in the headers", [] { Bytes s = Grey(); s.resize(FindSegment(HeaderSegments(s), JpegSof0)->offset + 5); return s; }, JpegDecodeHeaderTruncated},
      {"the final strip ends in the coded data", [] { Bytes s = Grey(); s.resize(s.size() * 3 / 4); return s; }, JpegDecodeDataTruncated},
      {"progressive (SOF2)", [] { return Cjpeg(MakePicture(40, 24, 1, 1), "-grayscale -progressive"); }, JpegDecodeHeaderFailed},
      {"arithmetic coding (SOF9)", [] { return Cjpeg(MakePicture(40, 24, 1, 1), "-grayscale -arithmetic"); }, JpegDecodeHeaderFailed},
      {"16-bit tables of 12-bit samples (SOF1)", [&] { Bytes s = Cjpeg(MakePicture(40, 24, 1, 1), "-grayscale -qtables " + scratch.Path("big.txt"));
                                                      // SetByte leaves a stream without a SOF1 alone, so
                                                      // this check shows that the precision byte really
                                                      // was there to be changed.
                                                      EXPECT_TRUE(FindSegment(HeaderSegments(s), JpegSof1)); return SetByte(JpegSof1, 4, 12)(s); }, JpegDecodeHeaderFailed},
      {"a first scan with one component of three", [&] { Bytes s = Cjpeg(MakePicture(48, 32, 3, 1), "-scans " + scratch.Path("scans.txt"));
                                                      // The frame must still be a baseline one, or the
                                                      // refusal could come from the frame type and not
                                                      // from the scan.
                                                      EXPECT_TRUE(FindSegment(HeaderSegments(s), JpegSof0)); return s; }, JpegDecodeHeaderFailed},
      {"EOI where the scan header belongs", [] { Bytes s = Grey(); s.resize(FindSegment(HeaderSegments(s), JpegSos)->offset); s.push_back(0xFF); s.push_back(JpegEoi); return s; }, JpegDecodeHeaderFailed},
      {"SOF quantisation table 4", [] { return SetByte(JpegSof0, 12, 4)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOF quantisation table 2, never defined", [] { return SetByte(JpegSof0, 12, 2)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS DC table 4", [] { return SetByte(JpegSos, 6, 0x40)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS AC table 5", [] { return SetByte(JpegSos, 6, 0x05)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS Huffman tables 2, never defined", [] { return SetByte(JpegSos, 6, 0x22)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS component not in the frame", [] { return SetByte(JpegSos, 5, 9)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS with no components", [] { return SetByte(JpegSos, 4, 0)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOS with five components", [] { return SetByte(JpegSos, 4, 5)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOF precision 12", [] { return SetByte(JpegSof0, 4, 12)(Grey()); }, JpegDecodeHeaderFailed},
      {"SOF width 0", [] { Bytes s = SetByte(JpegSof0, 7, 0)(Grey()); return SetByte(JpegSof0, 8, 0)(s); }, JpegDecodeHeaderFailed},
      {"SOF length wrong", [] { return SetByte(JpegSof0, 3, 12)(Grey()); }, JpegDecodeHeaderFailed},
      {"a sampling factor of 0", [] { return SetByte(JpegSof0, 11, 0x01)(Grey()); }, JpegDecodeHeaderFailed},
      {"a sampling factor of 5", [] { return SetByte(JpegSof0, 11, 0x51)(Colour()); }, JpegDecodeHeaderFailed},
      {"12 blocks per MCU", [] { Bytes s = SetByte(JpegSof0, 14, 0x22)(Colour()); return SetByte(JpegSof0, 17, 0x22)(s); }, JpegDecodeHeaderFailed},
      {"a ratio no upsampler serves", [] { Bytes s = SetByte(JpegSof0, 11, 0x31)(Colour("1x1")); return SetByte(JpegSof0, 14, 0x21)(s); }, JpegDecodeHeaderFailed, true},
      {"a DHT table number of 4", [] { Bytes s = Grey(); s[FindSegment(HeaderSegments(s), JpegDht)->offset + 4] = 0x04; return s; }, JpegDecodeHeaderFailed},
      {"a DHT over-filling the code space", [] {
         // The sixteen counts stand at offsets 5 to 20 of the segment, after the table number. Two
         // codes of length 1 use up the whole code space, so any longer code over-fills it. Moving
         // two codes from length 16 to length 1 keeps the number of symbols, so the segment length
         // still agrees and the code space alone is at fault.
         Bytes s = Grey();
         // The AC table: two codes of length 1 and two fewer of length 16.
         for (const Segment &seg : HeaderSegments(s))
           if (seg.marker == JpegDht && (s[seg.offset + 4] & 0x10)) { s[seg.offset + 5] = 2; s[seg.offset + 20] -= 2; }
         return s; }, JpegDecodeHeaderFailed},
      {"a DHT of 257 symbols", [] { Bytes d = Segment2(JpegDht, 17 + 257); d[4 + 15] = 2; d[4 + 16] = 255; return InsertBefore(JpegSof0, d)(Grey()); }, JpegDecodeHeaderFailed},
      {"a DHT whose symbols run past its length", [] { Bytes d = Segment2(JpegDht, 17 + 3); d[4 + 2] = 4; return InsertBefore(JpegSof0, d)(Grey()); }, JpegDecodeHeaderFailed},
      {"a DHT longer than the input buffer", [] { return InsertBefore(JpegSof0, Segment2(JpegDht, 5000))(Grey()); }, JpegDecodeHeaderFailed},
      {"a DQT longer than the input buffer", [] { return InsertBefore(JpegSof0, Segment2(JpegDqt, 4095))(Grey()); }, JpegDecodeHeaderFailed},
      {"a DQT table number of 4", [] { return SetByte(JpegDqt, 4, 0x04)(Grey()); }, JpegDecodeHeaderFailed},
      {"a 16-bit DQT that runs past its length", [] { return SetByte(JpegDqt, 4, 0x10)(Grey()); }, JpegDecodeHeaderFailed},
      {"a DRI of length 5", [] { return InsertBefore(JpegSof0, Segment2(JpegDri, 3))(Grey()); }, JpegDecodeHeaderFailed},
      {"a DAC value with lower bound above upper", [] { Bytes d = Segment2(JpegDac, 2); d[5] = 0x0F; return InsertBefore(JpegSof0, d)(Grey()); }, JpegDecodeHeaderFailed},
      {"a skipped segment of length 1", [] { return InsertBefore(JpegSof0, Bytes{0xFF, 0xE1, 0x00, 0x01})(Grey()); }, JpegDecodeHeaderFailed},
      {"a skipped segment of length 0", [] { return InsertBefore(JpegSof0, Bytes{0xFF, 0xFE, 0x00, 0x00})(Grey()); }, JpegDecodeHeaderFailed},
      {"an APP0 of length 1", [] { return InsertBefore(JpegSof0, Bytes{0xFF, 0xE0, 0x00, 0x01})(Grey()); }, JpegDecodeHeaderFailed},
      {"JFIF version 2", [] { return SetByte(JpegApp0, 9, 2)(Grey()); }, JpegDecodeHeaderFailed},
      {"a frame of 65535 x 65535 whose data ends early", [] {
         // Indexes 5 to 8 are the height and the width, both set to 0xFFFF. The headers stay well
         // formed, but the coded data is still that of 48x32, 6 MCUs, where one row of the claimed
         // frame needs 4096. Cutting the last two bytes takes the EOI away, so the input just
         // ends.
         Bytes s = SetByte(JpegSof0, 5, 0xFF)(Colour());
         for (size_t i : {6, 7, 8}) s = SetByte(JpegSof0, i, 0xFF)(s);
         s.resize(s.size() - 2);
         return s; }, JpegDecodeDataTruncated},
  };
  // Strips of one byte put a strip boundary between any two bytes of a header, 777 cuts at
  // arbitrary places, and a strip of 1 << 20 bytes holds the whole stream. The error code must not
  // depend on which it is.
  for (const Refusal &r : cases)
    for (size_t piece : {size_t(1), size_t(777), size_t(1) << 20})
      EXPECT_EQ(Decode(r.make(), r.upSample, piece), r.error) << r.what << ", strips of " << piece;
}

TEST(JpegDecodeFailures, ACallAfterTheImageIsFinishedFails) {
  DecoderRig rig;
  ASSERT_EQ(rig.Run(Grey(), 100, false).error, 0);
  // Run leaves the state as the last call left it, so calling the driver directly is one call too
  // many. The failure shows in both the return value and the error code in the state.
  EXPECT_EQ(JpegDecodeDriver(&rig.state), -1);
  EXPECT_EQ(rig.state.errorCode, JpegDecodeFinished);
}

// The patch is applied to the grey and to the colour stream, so it may name just those markers
// that both contain.
struct Oddity {
  const char *what;
  Patch patch;
};

TEST(JpegDecodeOddities, StreamsThatOnlyLookOddDecodeAsTheCleanOnes) {
  // Both runs are longer than the segments that the failure cases count as longer than the input
  // buffer, so skipping them takes more than one filling of it. The junk holds no 0xFF and so
  // nothing that looks like a marker; the fills are legal in any number before a marker code.
  Bytes junk(6000, 0x5A), fills(5000, 0xFF);
  Bytes app0 = Segment2(JpegApp0, 20, 'x');
  // In contrast to the refused DAC, the one here is valid: length 6 holds two pairs, and the value
  // 0x21 for DC table 1 has lower bound 1 and upper bound 2. The COM is the longest tried: a
  // payload of 65531 gives a length field of 65533.
  const Oddity cases[] = {
      {"junk before a marker", InsertBefore(JpegSof0, junk)},
      {"fill bytes before a marker", InsertBefore(JpegSof0, fills)},
      {"a stuffed zero among the headers", InsertBefore(JpegSof0, Bytes{0xFF, 0x00})},
      {"RST and TEM among the headers", InsertBefore(JpegSof0, Bytes{0xFF, 0xD3, 0xFF, 0x01})},
      {"an APP1 of 60000 bytes", InsertBefore(JpegSof0, Segment2(0xE1, 60000, 0xFF))},
      {"a COM of 65533 bytes", InsertBefore(JpegDqt, Segment2(0xFE, 65531, 0xD9))},
      {"an APP0 that is not JFIF", InsertBefore(JpegSof0, app0)},
      {"a DAC segment", InsertBefore(JpegSof0, Bytes{0xFF, JpegDac, 0, 6, 0x01, 0x21, 0x12, 0x07})},
      {"the frame marked extended (SOF1)", [](Bytes s) { s.at(FindSegment(HeaderSegments(s), JpegSof0)->offset + 1) = JpegSof1; return s; }},
      {"the 8-bit DQT as 16-bit values", [](Bytes s) {
         // The list needs a name here because q points into it and is used until the new stream is
         // complete.
         std::vector<Segment> segments = HeaderSegments(s);
         const Segment *q = FindSegment(segments, JpegDqt);
         // The length is 2 + 1 + 64 * 2 = 131, and 0x10 marks 16-bit values while the table number
         // is kept. The replacement carries one table, so the segment it replaces must hold just
         // one too.
         Bytes wide = {0xFF, JpegDqt, 0, 131, uint8_t(0x10 | s[q->offset + 4])};
         for (int i = 0; i < 64; i++) wide.insert(wide.end(), {0, s[q->offset + 5 + size_t(i)]});
         // Segment::length covers the marker and the length field, so offset plus length is where
         // the next segment starts. The 69 bytes of the old segment become 133 and the rest of the
         // stream is copied as it was.
         Bytes out(s.begin(), s.begin() + long(q->offset));
         out.insert(out.end(), wide.begin(), wide.end());
         out.insert(out.end(), s.begin() + long(q->offset + q->length), s.end());
         return out; }},
  };
  for (Bytes clean : {Grey(), Colour()}) {
    DecoderRig reference;
    // The unpatched stream, decoded in one strip, is the measure for its patched forms.
    DecodeOutcome expected = reference.Run(clean, clean.size(), false);
    ASSERT_EQ(expected.error, 0);
    for (const Oddity &o : cases)
      for (size_t piece : {size_t(1), size_t(1500)}) {
        DecoderRig rig;
        DecodeOutcome out = rig.Run(o.patch(clean), piece, false);
        ASSERT_EQ(out.error, 0) << o.what << ", strips of " << piece;
        for (size_t c = 0; c < out.planes.size(); c++)
          EXPECT_EQ(out.planes[c].samples, expected.planes[c].samples) << o.what << ", component " << c;
      }
  }
}

// Offsets of the restart markers in the coded data.
std::vector<size_t> RestartMarkers(const Bytes &s) {
  // The header list ends with the SOS, so the coded data starts right behind its last entry. The
  // mask 0xF8 lets RST0 to RST7 through and rejects a stuffed 0xFF 0x00 as well as the EOI, since
  // 0xD9 & 0xF8 is 0xD8 and not 0xD0.
  std::vector<Segment> segments = HeaderSegments(s);
  const Segment &sos = segments.back();
  std::vector<size_t> at;
  for (size_t i = sos.offset + sos.length; i + 1 < s.size(); i++)
    if (s[i] == 0xFF && (s[i + 1] & 0xF8) == JpegRst0) at.push_back(i);
  return at;
}

TEST(JpegDecodeOddities, RestartMarkersRepeatedOrMissing) {
  // An MCU row is 16 lines high at 2x2, so 80 lines make five rows, and a restart after each row
  // puts four markers between them, RST0 to RST3.
  Bytes clean = Cjpeg(MakePicture(64, 80, 3, 4), "-sample 2x2 -restart 1");
  std::vector<size_t> rst = RestartMarkers(clean);
  ASSERT_GE(rst.size(), 4u);
  DecoderRig reference;
  DecodeOutcome expected = reference.Run(clean, clean.size(), false);
  ASSERT_EQ(expected.error, 0);
  // A copy of the previous marker in front of the expected one is skipped.
  Bytes repeated = Inserted(clean, rst[2], {0xFF, clean[rst[1] + 1]});
  // The stream now has RST1 twice, the second copy directly before RST2. Strips of one byte
  // separate each marker's 0xFF from its code.
  for (size_t piece : {size_t(1), size_t(333)}) {
    DecoderRig rig;
    DecodeOutcome out = rig.Run(repeated, piece, false);
    ASSERT_EQ(out.error, 0);
    for (size_t c = 0; c < out.planes.size(); c++) EXPECT_EQ(out.planes[c].samples, expected.planes[c].samples);
  }
  // Without the third marker the interval after it is lost (decoded from
  // zero bits) and the rest of the image comes through unchanged.
  Bytes missing = clean;
  missing.erase(missing.begin() + long(rst[2]), missing.begin() + long(rst[2] + 2));
  DecoderRig rig;
  DecodeOutcome out = rig.Run(missing, 100, false);
  ASSERT_EQ(out.error, 0);
  // The first component is compared because it has the full 16 lines per MCU row, which makes the
  // mapping from line to MCU row a plain division.
  const Plane &y = out.planes[0], &yExpected = expected.planes[0];
  for (int row = 0; row < y.height; row++) {
    auto line = [](const Plane &p, int r) { return p.samples.begin() + long(r) * p.width; };
    bool same = std::equal(line(y, row), line(y, row) + y.width, line(yExpected, row));
    // Rows 48 to 63. The comparison below works both ways: lines outside this band must be
    // identical, and each line inside it must differ.
    bool damaged = row / 16 == 3;  // the fourth MCU row follows the missing marker
    EXPECT_EQ(same, !damaged) << "row " << row;
  }
}

// A one-component stream made by hand: a DQT of one value everywhere (8- or
// 16-bit), 8-bit codes for the listed DC and AC symbols (code = index), and
// coded data as (value, bits) pairs.
Bytes HandMade(int width, int height, uint16_t quant, const Bytes &dcSymbols, const Bytes &acSymbols,
               const std::vector<std::pair<uint32_t, int>> &data) {
  Bytes s = {0xFF, JpegSoi};
  // A value above 255 needs the 16-bit form. The segment length is then 2 + 1 + 128 = 131,
  // otherwise 2 + 1 + 64 = 67.
  bool wide = quant > 255;
  Bytes dqt = {0xFF, JpegDqt, 0, uint8_t(wide ? 131 : 67), uint8_t(wide ? 0x10 : 0)};
  for (int i = 0; i < 64; i++) {
    if (wide) dqt.push_back(uint8_t(quant >> 8));
    dqt.push_back(uint8_t(quant));
  }
  s.insert(s.end(), dqt.begin(), dqt.end());
  // The one component is sampled 1x1, so an MCU is a single 8x8 block and a 16x16 picture takes
  // four, the number of blocks the tests below write.
  s.insert(s.end(), {0xFF, JpegSof0, 0, 11, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                     uint8_t(width), 1, 1, 0x11, 0});
  // The length is 2 + 1 + 16 + the number of symbols and is kept in one byte, so a list may have
  // at most 236 symbols.
  for (int ac = 0; ac < 2; ac++) {
    const Bytes &symbols = ac ? acSymbols : dcSymbols;
    Bytes dht = {0xFF, JpegDht, 0, uint8_t(19 + symbols.size()), uint8_t(ac ? 0x10 : 0)};
    // With length 8 the sole length in use, canonical codes count up from 0, and the code for a
    // symbol is its index in the list.
    for (int length = 1; length <= 16; length++) dht.push_back(length == 8 ? uint8_t(symbols.size()) : 0);
    dht.insert(dht.end(), symbols.begin(), symbols.end());
    s.insert(s.end(), dht.begin(), dht.end());
  }
  s.insert(s.end(), {0xFF, JpegSos, 0, 8, 1, 1, 0x00, 0, 63, 0});
  uint64_t bits = 0;
  int count = 0;
  // Collects bits from the most significant end and writes a byte after each eighth bit, so values
  // may straddle bytes.
  auto put = [&](uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      bits = bits << 1 | ((value >> i) & 1);
      if (++count == 8) {
        s.push_back(uint8_t(bits));
        // A 0xFF in coded data must be followed by a zero, or it would read as the start of a
        // marker.
        if (uint8_t(bits) == 0xFF) s.push_back(0);
        bits = 0;
        count = 0;
      }
    }
  };
  for (auto [value, n] : data) put(value, n);
  // Fills the last byte with ones: with 3 bits pending, five ones follow. When the data ends on a
  // byte boundary nothing is added.
  if (count) put(0x7F, 8 - count);
  s.insert(s.end(), {0xFF, JpegEoi});
  return s;
}

TEST(JpegDecodeOddities, CorruptCodedDataDecodesWithoutFailing) {
  // AC symbol 1 is run 15, size 1: five of them carry the index past 63.
  std::vector<std::pair<uint32_t, int>> runs;
  // The index starts at 1, and each symbol skips 15 places and fills one, so the coefficients land
  // at 16, 32, 48 and then 64, one beyond the block. The picture is left unchecked; what counts is
  // that the decoder returns without an error.
  for (int block = 0; block < 4; block++) {
    runs.push_back({0, 8});  // DC size 0
    for (int i = 0; i < 5; i++) runs.insert(runs.end(), {{1, 8}, {1, 1}});
  }
  Bytes pastTheEnd = HandMade(16, 16, 7, {0}, {0x00, 0xF1}, runs);
  EXPECT_EQ(Decode(pastTheEnd), 0);

  // DC sizes above 11 read as size 0: the same picture as a DC of size 0.
  std::vector<std::pair<uint32_t, int>> dcOnly;
  // Code 1 stands for the second DC symbol, 15, and the next code ends the block. No magnitude
  // bits follow, so a decoder that read 15 of them would swallow the codes of the later blocks.
  for (int block = 0; block < 4; block++) dcOnly.insert(dcOnly.end(), {{1, 8}, {0, 8}});
  DecoderRig a, b;
  DecodeOutcome wide = a.Run(HandMade(16, 16, 9, {0, 15}, {0x00}, dcOnly), 5, false);
  std::vector<std::pair<uint32_t, int>> zero;
  for (int block = 0; block < 4; block++) zero.insert(zero.end(), {{0, 8}, {0, 8}});
  // The same tables and block count as above, with code 0 for the DC, so any difference between
  // the pictures comes from the size.
  DecodeOutcome plain = b.Run(HandMade(16, 16, 9, {0, 15}, {0x00}, zero), 5, false);
  ASSERT_EQ(wide.error, 0);
  ASSERT_EQ(plain.error, 0);
  EXPECT_EQ(wide.planes[0].samples, plain.planes[0].samples);

  // The largest magnitudes the data can carry against 16-bit quantisation
  // values of 65535: every coefficient at the limit, the transforms held
  // inside their arithmetic, the samples clamped to 0 and 255.
  std::vector<std::pair<uint32_t, int>> extreme;
  for (int block = 0; block < 4; block++) {
    // Eleven one bits mean 2047 and eleven zero bits -2047. DC values are differences from the
    // block before, so the four blocks get -2047, 0, -2047 and 0.
    extreme.insert(extreme.end(), {{0, 8}, {block % 2 ? 0x7FFu : 0u, 11}});
    // Symbol 0x0F is run 0, size 15, so each of the 63 places gets a value of 32767 or, at every
    // third, -32767, and no end-of-block code is needed. One product, 65535 * 32767 = 2147385345,
    // just fits in 32 signed bits; a sum of two would not.
    for (int k = 1; k < 64; k++) extreme.insert(extreme.end(), {{0, 8}, {(k + block) % 3 ? 0x7FFFu : 0u, 15}});
  }
  DecoderRig c;
  DecodeOutcome out = c.Run(HandMade(16, 16, 65535, {11}, {0x0F}, extreme), 64, false);
  ASSERT_EQ(out.error, 0);
  size_t clamped = 0;
  for (uint8_t v : out.planes[0].samples) clamped += v == 0 || v == 255;
  // More than 128 of the 256 samples must sit at a limit, which shows that the values really drove
  // the output out of range.
  EXPECT_GT(clamped, out.planes[0].samples.size() / 2);

  // A code longer than any in the table decodes as symbol 0 (here: DC size
  // 0 and end of block), so a stream of all-ones codes is a flat picture.
  std::vector<std::pair<uint32_t, int>> ones(40, {0xFFFF, 16});
  // The bytes written are all 0xFF, each with its stuffed zero, and strips of 3 bytes cut some of
  // these pairs in two.
  DecoderRig d;
  DecodeOutcome flat = d.Run(HandMade(16, 16, 3, {0}, {0x00}, ones), 3, false);
  ASSERT_EQ(flat.error, 0);
  // With DC differences of 0 and no AC values, each of the 16 * 16 samples is the level shift,
  // 128.
  EXPECT_EQ(flat.planes[0].samples, Bytes(256, 128));
}

}  // namespace
}  // namespace jpeg_test
