// The uncompressed export packers: every layout (bits, nibbles, bytes,
// pairs, quads; both fill orders, both pixel orders; unaligned lines;
// three bands by pixel) packed from random lines and read back by PIL's
// raw decoders or numpy's bit unpacking; the split-value rules on the
// cases worked by hand; and the members chosen for each layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ext/xie/codecs/fax_technique.h"
#include "ext/xie/packers/packers.h"
#include "ext/xie/scratch_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds one value per pixel whatever the class, so the same values can be laid out as a server
// line and compared with what the oracle reads.
struct Band {
  uint8_t cls;  // 1 bit, 2 byte, 3 pair, 4 quad
  uint8_t depth;
  std::vector<uint32_t> values;  // row by row
};

// Bit lines have no unit of whole bytes; ServerLine handles class 1 before it asks.
int UnitBytes(uint8_t cls) { return cls == 2 ? 1 : cls == 3 ? 2 : 4; }

Band RandomBand(uint8_t cls, uint8_t depth, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  Band b{cls, depth, {}};
  // 64 bits wide, so that depth 32 gives 2^32 levels instead of shifting a 32-bit value by its
  // full width. A fixed seed repeats the same values on each run.
  uint64_t levels = uint64_t(1) << depth;
  for (int i = 0; i < width * height; i++) b.values.push_back(uint32_t(rng() % levels));
  return b;
}

// One server line of a band (bit lines padded to 32-bit words).
Bytes ServerLine(const Band &b, int width, int y) {
  Bytes line;
  // Pixel 0 goes to bit 0 of byte 0, pixel 9 to bit 1 of byte 1. A line of 13 pixels still takes 4
  // bytes, one of 45 takes 8.
  if (b.cls == 1) {
    line.assign(size_t((width + 31) / 32 * 4), 0);
    for (int x = 0; x < width; x++)
      if (b.values[size_t(y) * width + x]) line[x / 8] |= uint8_t(1 << (x % 8));
    return line;
  }
  int n = UnitBytes(b.cls);
  line.assign(size_t(width) * n, 0);
  // Units are written low byte first by shifting, whatever the host's own order: 0x1234 in a pair
  // becomes 0x34, 0x12.
  for (int x = 0; x < width; x++)
    for (int k = 0; k < n; k++) line[size_t(x) * n + k] = uint8_t(b.values[size_t(y) * width + x] >> (8 * k));
  return line;
}

// Bits per line, rounded up to a multiple of pad: 45 pixels at stride 1 and pad 32 give 64. With
// pad 1 nothing is added, so 7 pixels at stride 12 give 84 and the next line starts in the middle
// of a byte. The product is taken in 64 bits.
int32_t Pitch(int stride, int width, int pad) { return int32_t((int64_t(stride) * width + pad - 1) / pad * pad); }

// Lines packed as the export does: each at the byte its predecessor ended
// in, the last partial byte written after the last line.  `fill` is the
// value the output held before (the stream must not depend on it).
Bytes Pack(const std::vector<Band> &bands, int width, int height, int stride, uint8_t fillOrder, uint8_t pixelOrder,
           int pad, uint8_t fill = 0xA5) {
  int32_t pitch = Pitch(stride, width, pad);
  // pitch * height / 8 rounds down, so the spare bytes also give room for a last partial byte;
  // resize cuts the rest off at the end.
  Bytes out(size_t(pitch) * height / 8 + 16, fill);
  // The parameters start zeroed, so the first line begins at bit 0 with an empty carry. They live
  // across all lines, because a packer finds there the bits its predecessor left over.
  std::vector<XiePackerParams> p(bands.size());
  for (size_t i = 0; i < bands.size(); i++) {
    p[i].pack = XieChooseSinglePacker(bands[i].cls, stride, fillOrder, pixelOrder, pitch);
    p[i].strideBytes = stride / 8;
    p[i].depth = bands[i].depth;
    p[i].strideBits = uint16_t(stride);
    p[i].width = width;
    p[i].pitch = pitch;
  }
  size_t at = 0;
  for (int y = 0; y < height; y++) {
    if (bands.size() == 1) {
      Bytes line = ServerLine(bands[0], width, y);
      p[0].pack(line.data(), out.data() + at, &p[0]);
    } else {
      // Three bands by pixel through the generic member; 1-bit bands go as
      // bytes of 0 and 1.
      std::vector<Bytes> lines;
      uint8_t depths[3];
      for (int b = 0; b < 3; b++) {
        Band asUnits = bands[b];
        if (asUnits.cls == 1) asUnits.cls = 2;
        // The class follows from the depth alone, because XieTriplePackerIndex sees nothing but
        // orders and depths: up to 8 bits the member reads bytes, above that pairs. A band deeper
        // than 16 bits would lose its high bits here.
        if (asUnits.depth > 8) asUnits.cls = 3;
        else asUnits.cls = 2;
        lines.push_back(ServerLine(asUnits, width, y));
        depths[b] = bands[b].depth;
      }
      // The table index covers the fill order, the pixel order and which bands are deeper than 8
      // bits, so one entry fits the line layouts built above.
      XiePackTriple pack = XiePackTripleTable[XieTriplePackerIndex(fillOrder, pixelOrder, depths)];
      pack(lines[0].data(), lines[1].data(), lines[2].data(), out.data() + at, stride, p.data());
    }
    at += (p[0].bitOffset + pitch) / 8;
    p[0].bitOffset = uint8_t((p[0].bitOffset + pitch) % 8);
  }
  // Bits short of a full byte are still in carry, not in out. Six lines of 13 bits make 78 bits:
  // nine whole bytes and a tenth from here.
  if (p[0].bitOffset) out[at++] = p[0].carry;
  out.resize(at);
  return out;
}

using scratch_files::Scratch;

// The oracle's verdict on a stream: empty when it reads back the values.
std::string OracleReads(const Bytes &stream, const std::vector<Band> &bands, int width, int height,
                        const std::string &how) {
  Scratch s;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // oracle opens it. The values file below is written the same way.
  std::ofstream(s.Path("stream"), std::ios::binary).write(reinterpret_cast<const char *>(stream.data()), long(stream.size()));
  // Expected values go pixel by pixel with the bands interleaved, as in a stream packed by pixel,
  // each as a 32-bit word in host order.
  std::vector<uint32_t> values;
  for (size_t i = 0; i < size_t(width) * height; i++)
    for (const Band &b : bands) values.push_back(b.values[i]);
  std::ofstream(s.Path("values"), std::ios::binary)
      .write(reinterpret_cast<const char *>(values.data()), long(values.size() * 4));
  std::string script = (std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/unit/ext/xie/packers/packer_oracle.py").string();
  // how is split at its first space: the kind goes before the sizes and files, the other arguments
  // after them. "bits ls 13 1 1" for 13 by 6 pixels runs as bits 13 6, the two paths, then ls 13 1
  // 1. A how without a space would make substr throw. The quotes around names such as '1;R' keep
  // the shell from ending the command at the semicolon.
  std::string cmd = "/usr/bin/python3 " + script + " " + how.substr(0, how.find(' ')) + " " + std::to_string(width) +
                    " " + std::to_string(height) + " " + s.Path("stream") + " " + s.Path("values") +
                    how.substr(how.find(' ')) + " > " + s.Path("out") + " 2>&1";
  // The exit status alone decides; the captured output, with stderr joined in, becomes the failure
  // message.
  int status = std::system(cmd.c_str());
  std::ifstream f(s.Path("out"));
  std::string text((std::istreambuf_iterator<char>(f)), {});
  return status == 0 ? "" : "oracle: " + text;
}

// A single entry in bands goes through XieChooseSinglePacker, three go through the triple table.
// stride and pad are in bits, and a stride wider than the depths leaves gap bits in each pixel.
struct Layout {
  const char *what;
  std::vector<std::pair<uint8_t, uint8_t>> bands;  // class, depth
  int width, height, stride;
  uint8_t fillOrder, pixelOrder;
  int pad;
  std::string oracle;  // kind and arguments ({pitch} and {bytes} filled in)
};

// Pad 1 rows make lines end inside a byte, which exercises the carry: 5 pixels at stride 36 are
// 180 bits, so every second line starts at bit 4. The last number of a pil row matches what a
// value of 1 reads back as: 128 where fill MS puts a single bit at the top of its byte, 17 where
// PIL widens a nibble to 0x11.
std::vector<Layout> Layouts() {
  const uint8_t LS = XieLSFirst, MS = XieMSFirst;
  return {
      {"bits fill LS", {{1, 1}}, 45, 5, 1, LS, LS, 32, "pil 1 '1;R' {bytes} 1"},
      {"bits fill MS", {{1, 1}}, 45, 5, 1, MS, LS, 8, "pil 1 1 {bytes} 1"},
      {"bits unaligned fill LS", {{1, 1}}, 13, 6, 1, LS, LS, 1, "bits ls {pitch} 1 1"},
      {"bits unaligned fill MS", {{1, 1}}, 13, 6, 1, MS, MS, 1, "bits ms {pitch} 1 1"},
      {"bits at stride 8 fill LS", {{1, 1}}, 20, 3, 8, LS, LS, 8, "pil L L {bytes} 1"},
      {"bits at stride 8 fill MS", {{1, 1}}, 20, 3, 8, MS, MS, 8, "pil L L {bytes} 128"},
      {"bits at stride 3", {{1, 1}}, 21, 4, 3, MS, MS, 1, "bits ms {pitch} 3 1"},
      {"nibbles fill MS", {{2, 4}}, 7, 5, 4, MS, MS, 8, "pil L 'L;4' {bytes} 17"},
      {"nibbles fill LS", {{2, 4}}, 7, 5, 4, LS, LS, 16, "nibbles-ls {bytes}"},
      {"nibbles, pitch of 12", {{2, 4}}, 3, 5, 4, LS, LS, 4, "bits ls {pitch} 4 4"},
      {"bytes", {{2, 8}}, 17, 4, 8, MS, MS, 32, "pil L L {bytes} 1"},
      {"6-bit bytes at stride 8", {{2, 6}}, 17, 4, 8, MS, LS, 8, "pil L L {bytes} 1"},
      {"6-bit at stride 6 LS", {{2, 6}}, 11, 4, 6, LS, LS, 1, "bits ls {pitch} 6 6"},
      {"6-bit at stride 6 MS", {{2, 6}}, 11, 4, 6, MS, MS, 1, "bits ms {pitch} 6 6"},
      {"bytes at stride 24", {{2, 8}}, 9, 3, 24, LS, LS, 8, "bits ls {pitch} 24 8"},
      {"pairs fill LS", {{3, 16}}, 9, 3, 16, LS, LS, 32, "pil I 'I;16' {bytes} 1"},
      {"pairs fill MS", {{3, 16}}, 9, 3, 16, MS, MS, 32, "pil I 'I;16B' {bytes} 1"},
      {"12-bit pairs LS", {{3, 12}}, 7, 5, 12, LS, LS, 1, "bits ls {pitch} 12 12"},
      {"12-bit pairs MS", {{3, 12}}, 7, 5, 12, MS, MS, 8, "bits ms {pitch} 12 12"},
      {"pairs at stride 32 LS", {{3, 16}}, 5, 3, 32, LS, LS, 8, "bits ls {pitch} 32 16"},
      {"pairs at stride 32 MS", {{3, 16}}, 5, 3, 32, MS, MS, 8, "bits ms {pitch} 32 16"},
      {"quads fill LS", {{4, 32}}, 5, 3, 32, LS, LS, 32, "pil I 'I;32' {bytes} 1"},
      {"quads fill MS", {{4, 32}}, 5, 3, 32, MS, MS, 32, "pil I 'I;32B' {bytes} 1"},
      {"24-bit quads LS", {{4, 24}}, 5, 3, 24, LS, LS, 1, "bits ls {pitch} 24 24"},
      {"20-bit quads MS at stride 22", {{4, 20}}, 5, 3, 22, MS, MS, 1, "bits ms {pitch} 22 20"},
      {"quads at stride 40", {{4, 31}}, 4, 3, 40, MS, MS, 8, "bits ms {pitch} 40 31"},
      {"triple 5 6 5 LS", {{2, 5}, {2, 6}, {2, 5}}, 9, 4, 16, LS, LS, 8, "bits ls {pitch} 16 5,6,5"},
      {"triple 5 6 5 MS", {{2, 5}, {2, 6}, {2, 5}}, 9, 4, 16, MS, MS, 8, "bits ms {pitch} 16 5,6,5"},
      {"triple 12 12 12 unaligned", {{3, 12}, {3, 12}, {3, 12}}, 5, 4, 36, LS, LS, 1, "bits ls {pitch} 36 12,12,12"},
      {"triple 12 12 12 MS", {{3, 12}, {3, 12}, {3, 12}}, 5, 4, 36, MS, MS, 1, "bits ms {pitch} 36 12,12,12"},
      {"triple 8 1 8 at 17", {{2, 8}, {1, 1}, {2, 8}}, 7, 3, 17, LS, LS, 1, "bits ls {pitch} 17 8,1,8"},
      {"triple 4 4 4 at 20", {{2, 4}, {2, 4}, {2, 4}}, 7, 3, 20, MS, MS, 8, "bits ms {pitch} 20 4,4,4"},
      {"triple 10 3 9", {{3, 10}, {2, 3}, {3, 9}}, 6, 3, 24, MS, MS, 8, "bits ms {pitch} 24 10,3,9"},
      {"triple 8 8 8 generic", {{2, 8}, {2, 8}, {2, 8}}, 6, 3, 32, LS, LS, 8, "pil RGB RGBX {bytes} 1"},
  };
}

// Replaces the first occurrence and returns the text unchanged when the key is absent, so both
// keys can be tried on each row.
std::string Fill(std::string s, const std::string &key, int value) {
  size_t at = s.find(key);
  if (at != std::string::npos) s.replace(at, key.size(), std::to_string(value));
  return s;
}

TEST(Packers, EveryLayoutReadsBackThroughPilAndNumpy) {
  uint32_t seed = 1;
  for (const Layout &l : Layouts()) {
    SCOPED_TRACE(l.what);
    std::vector<Band> bands;
    // Each band gets its own seed, so bands packed in the wrong order would not go unnoticed
    // behind equal values.
    for (auto [cls, depth] : l.bands) bands.push_back(RandomBand(cls, depth, l.width, l.height, seed++));
    Bytes stream = Pack(bands, l.width, l.height, l.stride, l.fillOrder, l.pixelOrder, l.pad);
    int32_t pitch = Pitch(l.stride, l.width, l.pad);
    // The stream holds all lines back to back and rounds up once, at the end: 5 lines of 84 bits
    // are 420 bits, or 53 bytes, not 5 times 11.
    EXPECT_EQ(stream.size(), (size_t(pitch) * l.height + 7) / 8);
    std::string how = Fill(Fill(l.oracle, "{pitch}", pitch), "{bytes}", pitch / 8);
    EXPECT_EQ(OracleReads(stream, bands, l.width, l.height, how), "");
    // Pad bits and bytes are written, not left as they were.
    EXPECT_EQ(Pack(bands, l.width, l.height, l.stride, l.fillOrder, l.pixelOrder, l.pad, 0x00), stream);
  }
}

// Values split across bytes with mixed orders, worked by hand.
TEST(Packers, SplitValuesKeepTheirPartsSignificance) {
  const uint8_t LS = XieLSFirst, MS = XieMSFirst;
  // Pixel order says which end of a value goes first, fill order which end of a byte is filled
  // first. With fill LS and pixel MS, 0xABC puts 0xAB in byte 0 and 0xC in the low nibble of byte
  // 1; 0x123 then puts its 1 in the high nibble, giving 0x1C, and 0x23 last. For 5 6 5 the same
  // orders give 21 | 6 << 5 = 0xD5, then 3 | 14 << 3 = 0x73, the 51 being split into 6 and 3.
  struct {
    const char *what;
    std::vector<Band> bands;
    int width, stride;
    uint8_t fill, pixel;
    Bytes want;
  } cases[] = {
      {"12-bit fill LS pixel MS", {{3, 12, {0xABC, 0x123}}}, 2, 12, LS, MS, {0xAB, 0x1C, 0x23}},
      {"12-bit fill MS pixel LS", {{3, 12, {0xABC, 0x123}}}, 2, 12, MS, LS, {0xBC, 0xA3, 0x12}},
      {"12-bit fill LS pixel LS", {{3, 12, {0xABC, 0x123}}}, 2, 12, LS, LS, {0xBC, 0x3A, 0x12}},
      {"4-bit fill LS", {{2, 4, {0x1, 0x2}}}, 2, 4, LS, LS, {0x21}},
      {"4-bit fill MS", {{2, 4, {0x1, 0x2}}}, 2, 4, MS, LS, {0x12}},
      {"6-bit at stride 6 fill MS", {{2, 6, {0x3F, 0}}}, 2, 6, MS, MS, {0xFC, 0x00}},
      {"16-bit at stride 32 fill MS", {{3, 16, {0x1234, 0x5678}}}, 2, 32, MS, LS, {0x12, 0x34, 0, 0, 0x56, 0x78, 0, 0}},
      {"1-bit at stride 8 fill MS", {{1, 1, {1, 0, 1}}}, 3, 8, MS, LS, {0x80, 0x00, 0x80}},
      {"triple 5 6 5 fill LS pixel MS", {{2, 5, {21}}, {2, 6, {51}}, {2, 5, {14}}}, 1, 16, LS, MS, {0xD5, 0x73}},
      {"triple 5 6 5 fill MS pixel LS", {{2, 5, {21}}, {2, 6, {51}}, {2, 5, {14}}}, 1, 16, MS, LS, {0xAB, 0xCE}},
      {"triple 5 6 5 fill LS pixel LS", {{2, 5, {21}}, {2, 6, {51}}, {2, 5, {14}}}, 1, 16, LS, LS, {0x75, 0x76}},
  };
  // Pack fills the output with 0xA5 beforehand, so the zero bytes wanted at stride 32 show that
  // the packer writes the gaps itself.
  for (auto &c : cases) EXPECT_EQ(Pack(c.bands, c.width, 1, c.stride, c.fill, c.pixel, 8), c.want) << c.what;
  // A pitch of 12 bits: the second line starts in bit 4 of the first line's
  // last byte, and the last byte comes after the last line.
  Band nibbles{2, 4, {1, 2, 3, 4, 5, 6}};
  // 1 and 2 make 0x21; 3 ends the first line in the low nibble of byte 1 and 4 opens the second in
  // its high nibble, making 0x43.
  EXPECT_EQ(Pack({nibbles}, 3, 2, 4, LS, LS, 4), (Bytes{0x21, 0x43, 0x65}));
}

// The byte-aligned three-band combinations the three-band export builds
// from single-band members into one cleared line.
TEST(Packers, ByteAlignedTripleCombinations) {
  Band r{2, 8, {1, 2}}, g{2, 8, {3, 4}}, b{2, 8, {5, 6}};
  // Runs the members one after another over the same line, each with its own copy of the
  // parameters. The line is zeroed once, before the first, because bands may share a byte and a
  // later member must keep what an earlier one put there. Each band supplies two pixels.
  auto run = [](const std::vector<std::pair<XiePacker, XiePackerParams>> &members, const std::vector<Band> &bands,
                size_t bytes) {
    Bytes out(bytes, 0);
    for (size_t i = 0; i < members.size(); i++) {
      XiePackerParams p = members[i].second;
      Bytes line = ServerLine(bands[i], 2, 0);
      members[i].first(line.data(), out.data(), &p);
    }
    return out;
  };
  // byteOffset is the band's place inside the pixel, so value x lands at x * strideBytes + offset:
  // the second value of g, 4, goes to byte 1 * 3 + 1 = 4.
  auto at = [](uint8_t offset, int32_t strideBytes, uint8_t depth, int32_t pitch) {
    XiePackerParams p{};
    p.strideBytes = strideBytes, p.byteOffset = offset, p.sharesLine = 1, p.depth = depth, p.width = 2;
    p.pitch = pitch;
    return p;
  };
  EXPECT_EQ(run({{XiePackBytesAtStride, at(0, 3, 8, 48)}, {XiePackBytesAtStride, at(1, 3, 8, 48)},
                 {XiePackBytesAtStride, at(2, 3, 8, 48)}},
                {r, g, b}, 6),
            (Bytes{1, 3, 5, 2, 4, 6}));
  Band r16{3, 16, {0x0102, 0x0304}}, g16{3, 16, {0x0506, 0x0708}}, b16{3, 16, {0x090A, 0x0B0C}};
  // Pixels are 6 bytes, with the bands at bytes 0, 2 and 4. The swapped member writes the high
  // byte first, so 0x0102 appears as 1, 2.
  EXPECT_EQ(run({{XiePackPairsAtStrideSwapped, at(0, 6, 16, 96)}, {XiePackPairsAtStrideSwapped, at(2, 6, 16, 96)},
                 {XiePackPairsAtStrideSwapped, at(4, 6, 16, 96)}},
                {r16, g16, b16}, 12),
            (Bytes{1, 2, 5, 6, 9, 10, 3, 4, 7, 8, 11, 12}));
  // Three 4-bit bands, fill LSFirst: band 0 low nibble, band 1 high, band 2 in byte 1.
  Band n0{2, 4, {1, 2}}, n1{2, 4, {3, 4}}, n2{2, 4, {5, 6}};
  // For a band narrower than a byte, fieldMask marks the bits it owns in the byte at byteOffset
  // and fieldShift moves the value up to them.
  auto field = [](uint8_t offset, uint8_t mask, uint8_t shift) {
    XiePackerParams p{};
    p.strideBytes = 2, p.byteOffset = offset, p.fieldMask = mask, p.fieldShift = shift, p.sharesLine = 1;
    p.depth = 4, p.width = 2, p.pitch = 32;
    return p;
  };
  // Pixel 0 joins 1 and 3 << 4 into 0x31 with 5 in the next byte; pixel 1 joins 2 and 4 << 4 into
  // 0x42, then 6.
  EXPECT_EQ(run({{XiePackBytesIntoField, field(0, 0x0F, 0)}, {XiePackBytesIntoField, field(0, 0xF0, 4)},
                 {XiePackBytesIntoField, field(1, 0x0F, 0)}},
                {n0, n1, n2}, 4),
            (Bytes{0x31, 0x05, 0x42, 0x06}));
  // Depths 1, 2, 1 in one byte, fill MSFirst: fields from bit 7 down.
  Band bit0{1, 1, {1, 0}}, two{2, 2, {2, 3}}, bit2{1, 1, {1, 1}};
  // For the one-bit bands the mask alone names the target bit, so their shift stays 0; the two-bit
  // band needs shift 5 to reach mask 0x60.
  auto one = [](uint8_t mask, uint8_t shift) {
    XiePackerParams p{};
    p.strideBytes = 1, p.fieldMask = mask, p.fieldShift = shift, p.sharesLine = 1, p.width = 2, p.pitch = 16;
    return p;
  };
  // Pixel 0 is 0x80 | 2 << 5 | 0x10 = 0xD0; pixel 1 is 0 | 3 << 5 | 0x10 = 0x70.
  EXPECT_EQ(run({{XiePackBitsIntoField, one(0x80, 0)}, {XiePackBytesIntoField, one(0x60, 5)},
                 {XiePackBitsIntoField, one(0x10, 0)}},
                {bit0, two, bit2}, 2),
            (Bytes{0xD0, 0x70}));
}

TEST(Packers, MembersChosenForEachLayout) {
  const uint8_t LS = XieLSFirst, MS = XieMSFirst;
  // A stride equal to the unit picks a line copy, or its swapped or reversed form under fill MS. A
  // larger whole multiple of the unit picks the AtStride members, and other strides the four Fill
  // and Pixel members, where pixel order starts to matter. One-bit bands also depend on the pitch:
  // 64 allows a line copy, 13 does not. Classes 0 and 16 have no packer and give null.
  struct {
    uint8_t cls;
    int32_t stride;
    uint8_t fill, pixel;
    int32_t pitch;
    XiePacker want;
  } cases[] = {
      {1, 1, LS, LS, 64, XiePackBitLineCopy},
      {1, 1, MS, LS, 64, XiePackBitLineReversed},
      {1, 1, LS, LS, 13, XiePackBitsSpreadLSFirst},  // lines not on byte boundaries
      {1, 1, MS, MS, 13, XiePackBitsSpreadMSFirst},
      {1, 8, LS, LS, 64, XiePackBitsSpreadLSFirst},
      {2, 8, MS, MS, 64, XiePackByteLineCopy},
      {2, 24, MS, LS, 72, XiePackBytesAtStride},
      {2, 4, LS, LS, 32, XiePackBytesFillLSPixelLS},
      {2, 4, MS, LS, 32, XiePackBytesFillMSPixelLS},
      {2, 4, LS, MS, 32, XiePackBytesFillLSPixelMS},
      {2, 4, MS, MS, 32, XiePackBytesFillMSPixelMS},
      {3, 16, LS, MS, 64, XiePackPairLineCopy},
      {3, 16, MS, LS, 64, XiePackPairLineSwapped},
      {3, 32, LS, LS, 64, XiePackPairsAtStride},
      {3, 48, MS, LS, 96, XiePackPairsAtStrideSwapped},
      {3, 12, LS, MS, 24, XiePackPairsFillLSPixelMS},
      {3, 24, MS, LS, 24, XiePackPairsFillMSPixelLS},
      {4, 32, LS, LS, 64, XiePackQuadLineCopy},
      {4, 32, MS, LS, 64, XiePackQuadLineSwapped},
      {4, 64, LS, LS, 64, XiePackQuadsAtStride},
      {4, 96, MS, MS, 96, XiePackQuadsAtStrideSwapped},
      {4, 24, MS, MS, 24, XiePackQuadsFillMSPixelMS},
      {4, 40, LS, LS, 40, XiePackQuadsFillLSPixelLS},
      {16, 32, LS, LS, 32, nullptr},
      {0, 8, LS, LS, 32, nullptr},
  };
  // The byte fields are cast to int in the message, as they would otherwise print as characters.
  for (auto &c : cases)
    EXPECT_EQ(XieChooseSinglePacker(c.cls, c.stride, c.fill, c.pixel, c.pitch), c.want)
        << int(c.cls) << " " << c.stride << " " << int(c.fill) << int(c.pixel) << " " << c.pitch;
  // The index adds 4, 2 and 1 for bands 0, 1 and 2 when deeper than 8 bits, 8 for fill MS and 16
  // for pixel MS. Depth 8 still counts as narrow, so {9, 16, 8} adds 4 + 2 and {4, 4, 12} adds 1.
  uint8_t narrow[3] = {8, 5, 1}, wide[3] = {9, 16, 8}, last[3] = {4, 4, 12};
  EXPECT_EQ(XieTriplePackerIndex(LS, LS, narrow), 0);
  EXPECT_EQ(XieTriplePackerIndex(MS, LS, wide), 8 + 4 + 2);
  EXPECT_EQ(XieTriplePackerIndex(LS, MS, last), 16 + 1);
  EXPECT_EQ(XieTriplePackerIndex(MS, MS, wide), 24 + 6);
}

}  // namespace
