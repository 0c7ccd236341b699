// The encode driver: streams djpeg -strict reads without a warning, close
// to the pixels sent; the standard's tables at quality 75 as cjpeg writes
// them; the technique's table lists and sampling factors, and the ones
// refused; and the same stream whatever the output buffer and row batches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ext/xie/codecs/jpeg_markers.h"
#include "ext/xie/protocol/xie_memory.h"
#include "jpeg_test_tools.h"

namespace jpeg_test {
namespace {

// The factor arrays have three entries whatever the component count, so that code can copy them
// and take their maximum without looking at it.
struct Layout {
  const char *name;
  int width, height;
  int components;
  uint16_t h[3], v[3];
};

// In each layout the largest factor is a whole multiple of the others in its direction, and an MCU
// has at most 7 blocks, as in 4 + 2 + 1 for colour-4x1. In colour-chroma-full the second component
// is the largest, so the first one is reduced too.
const Layout Layouts[] = {
    {"grey", 37, 29, 1, {1, 1, 1}, {1, 1, 1}},
    {"grey-one-pixel", 1, 1, 1, {1, 1, 1}, {1, 1, 1}},
    {"grey-wide", 301, 17, 1, {1, 1, 1}, {1, 1, 1}},
    {"colour-1x1", 41, 27, 3, {1, 1, 1}, {1, 1, 1}},
    {"colour-2x1", 53, 19, 3, {2, 1, 1}, {1, 1, 1}},
    {"colour-2x2", 67, 45, 3, {2, 1, 1}, {2, 1, 1}},
    {"colour-chroma-full", 33, 40, 3, {1, 2, 1}, {1, 2, 1}},
    {"colour-4x1", 70, 12, 3, {4, 2, 1}, {1, 1, 1}},
    {"colour-3x1", 50, 20, 3, {3, 3, 1}, {1, 1, 1}},
};

// Sets just the component count and the factors. Table lists, buffer size and row batches keep
// their defaults until a test changes them.
EncodeSetup SetupFor(const Layout &l) {
  EncodeSetup s;
  s.components = l.components;
  std::copy(l.h, l.h + 3, s.h);
  std::copy(l.v, l.v + 3, s.v);
  return s;
}

// The picture's component c as the encoder codes it: box means over the
// sampling ratio, of the picture padded by repeating its edges.
Plane Downsampled(const Plane &p, int ax, int ay, int width, int height) {
  Plane out;
  out.width = width;
  out.height = height;
  out.samples.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // Coordinates past the edge are clamped to the last row or column. At width 67 and a ratio
      // of 2, output column 33 averages column 66 with itself.
      int sum = 0;
      for (int dy = 0; dy < ay; dy++)
        for (int dx = 0; dx < ax; dx++) sum += p.at(std::min(x * ax + dx, p.width - 1), std::min(y * ay + dy, p.height - 1));
      // Half the box size is added to round to nearest: a 2x2 box with sum 10 gives (10 + 2) / 4 =
      // 3.
      out.at(x, y) = uint8_t((sum + ax * ay / 2) / (ax * ay));
    }
  return out;
}

// djpeg's planes of a stream at each component's own size.
std::vector<Plane> DjpegComponents(const Bytes &stream, const Layout &l) {
  // With -strict djpeg treats a warning as an error, so a doubtful stream gives no planes.
  if (l.components == 1) return Djpeg(stream, "-dct int -strict");
  // Plain repetition in place of the smoothing filter lets Decimated recover each component's own
  // samples.
  std::vector<Plane> full = Djpeg(AsRgbComponents(stream), "-dct int -nosmooth -strict");
  int mh = *std::max_element(l.h, l.h + 3), mv = *std::max_element(l.v, l.v + 3);
  std::vector<Plane> out;
  // The component sizes are rounded up: at 67x45 with factors 2x2 and 1x1 the smaller components
  // are (67 + 1) / 2 = 34 by (45 + 1) / 2 = 23.
  for (size_t c = 0; c < full.size(); c++)
    out.push_back(Decimated(full[c], mh / l.h[c], mv / l.v[c], (l.width * l.h[c] + mh - 1) / mh,
                            (l.height * l.v[c] + mv - 1) / mv));
  return out;
}

// The planes must have the same size, since the length of the first one bounds the loop. Equal
// planes would divide by zero and count as 99 dB instead.
double Psnr(const Plane &a, const Plane &b) {
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); i++) sum += std::pow(double(a.samples[i]) - b.samples[i], 2);
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.samples.size())));
}

class JpegEncodeLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(JpegEncodeLayouts, DjpegReadsTheStreamStrictlyCloseToThePixelsSent) {
  const Layout &l = GetParam();
  std::vector<Plane> picture = MakePicture(l.width, l.height, l.components, 7);
  int mh = *std::max_element(l.h, l.h + 3), mv = *std::max_element(l.v, l.v + 3);
  // Two rounds: the default tables, where the loss of quantisation is judged by PSNR, and tables
  // of ones, where each sample is held to a fixed bound.
  for (bool exact : {false, true}) {
    EncodeSetup setup = SetupFor(l);
    // Quantisation values of 1 leave only the transforms' rounding.
    if (exact) setup.qList.assign(128, 1);
    EncodeOutcome out = Encode(picture, setup);
    ASSERT_EQ(out.error, 0);
    std::string errors;
    // The stream is read here without further switches, so that any message ends up in errors.
    // That text must be empty even when djpeg succeeds.
    ASSERT_FALSE(Djpeg(out.stream, "-strict", &errors).empty()) << errors;
    EXPECT_EQ(errors, "");
    std::vector<Plane> decoded = DjpegComponents(out.stream, l);
    ASSERT_EQ(decoded.size(), size_t(l.components));
    for (int c = 0; c < l.components; c++) {
      const Plane &d = decoded[size_t(c)];
      // The encoder averages before it transforms, so a reduced component has to be compared with
      // the averaged picture and not with the pixels passed in. A grey picture is coded as it is.
      Plane sent = l.components == 1 ? picture[0] : Downsampled(picture[size_t(c)], mh / l.h[c], mv / l.v[c], d.width, d.height);
      // The bound of 2 allows for rounding in the forward and the inverse transform. For the
      // default tables, 27 dB corresponds to a mean square error of about 130, or 11 levels.
      auto [largest, count] = Compare(d, sent);
      if (exact)
        EXPECT_LE(largest, 2) << "component " << c;
      else
        EXPECT_GE(Psnr(d, sent), 27.0) << "component " << c << ", largest error " << largest;
    }
  }
}

TEST_P(JpegEncodeLayouts, TheStreamIsTheSameWhateverTheBufferAndTheRowBatches) {
  const Layout &l = GetParam();
  std::vector<Plane> picture = MakePicture(l.width, l.height, l.components, 3);
  EncodeSetup setup = SetupFor(l);
  EncodeOutcome reference = Encode(picture, setup);
  ASSERT_EQ(reference.error, 0);
  // The small buffers must be passed on several times for larger pictures, which cuts the stream
  // at different places. Batches of 1 and 5 rows do not line up with 8-line blocks, and 1 << 20
  // sends any layout in one call.
  for (int32_t buffer : {700, 1500, JpegOutputBufferSize})
    for (int perCall : {1, 5, 1 << 20}) {
      EncodeSetup s = setup;
      s.bufferSize = buffer;
      s.perCall = perCall;
      s.extraRows = 3;  // rows past the height are ignored
      EncodeOutcome out = Encode(picture, s);
      ASSERT_EQ(out.error, 0) << "buffer " << buffer << ", rows per call " << perCall;
      EXPECT_EQ(out.stream, reference.stream) << "buffer " << buffer << ", rows per call " << perCall;
    }
}

TEST_P(JpegEncodeLayouts, LeavesNoMemoryBehind) {
  const Layout &l = GetParam();
  int32_t before = XieCounters.allocations;
  // The count is read again after Encode has returned, and the result is checked too, since an
  // early failure would leave little to free.
  EXPECT_EQ(Encode(MakePicture(l.width, l.height, l.components, 1), SetupFor(l)).error, 0);
  EXPECT_EQ(XieCounters.allocations, before);
}

INSTANTIATE_TEST_SUITE_P(Sampling, JpegEncodeLayouts, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                           // Hyphens are not allowed in test names, so they become underscores.
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

Bytes Header(const Bytes &stream) {
  std::vector<Segment> segments = HeaderSegments(stream);
  // The segment list ends with the SOS, so this is everything from the SOI up to the first coded
  // byte.
  return Bytes(stream.begin(), stream.begin() + long(segments.back().offset + segments.back().length));
}

TEST(JpegEncode, TheDefaultTablesAreTheStandardsAtQuality75AsCjpegWritesThem) {
  std::vector<Plane> grey = MakePicture(64, 40, 1, 5), colour = MakePicture(64, 40, 3, 5);
  // An empty setup, so that the encoder's own defaults are what is compared.
  EncodeOutcome ours = Encode(grey, {});
  ASSERT_EQ(ours.error, 0);
  // With -baseline cjpeg keeps the quantisation values within a byte, the form in which the tables
  // are compared here.
  Bytes theirs = Cjpeg(grey, "-dct int -quality 75 -grayscale -baseline");
  EXPECT_EQ(Header(ours.stream), Header(theirs));
  // Colour: the same tables and segments in the same order (cjpeg's frame
  // names its components 1-3 too).
  EncodeSetup setup;
  // Only the first component's factors are set. The others keep their defaults, which the cjpeg
  // switches below spell out as 1x1.
  setup.components = 3;
  setup.h[0] = setup.v[0] = 2;
  EncodeOutcome oursColour = Encode(colour, setup);
  ASSERT_EQ(oursColour.error, 0);
  EXPECT_EQ(Header(oursColour.stream), Header(Cjpeg(colour, "-dct int -quality 75 -baseline -sample 2x2,1x1,1x1")));
  // Byte for byte the grey streams differ where the two forward transforms
  // round differently: cjpeg quantises the transform scaled by 8 with one
  // rounding, this codec descales in the transform and rounds again.
  RecordProperty("grey stream equals cjpeg's", ours.stream == theirs ? "yes" : "no");
}

TEST(JpegEncode, AOnePixelImageHasEverySegmentOnce) {
  EncodeOutcome out = Encode(MakePicture(1, 1, 1, 0), {});
  ASSERT_EQ(out.error, 0);
  std::vector<int> markers;
  for (const Segment &s : HeaderSegments(out.stream)) markers.push_back(s.marker);
  // The two DHT are the DC and the AC table of the single component. SOI and EOI carry no length
  // and are not in the list, so the bytes at either end of the stream are checked separately.
  EXPECT_EQ(markers, (std::vector<int>{JpegApp0, JpegDqt, JpegSof0, JpegDht, JpegDht, JpegSos}));
  ASSERT_GE(out.stream.size(), 4u);
  EXPECT_EQ(out.stream[0], 0xFF);
  EXPECT_EQ(out.stream[1], JpegSoi);
  EXPECT_EQ(out.stream[out.stream.size() - 2], 0xFF);
  EXPECT_EQ(out.stream.back(), JpegEoi);
  std::string report;
  Scratch scratch;
  WriteFile(scratch.Path("a.jpg"), out.stream);
  // rdjpgcom reports on standard output, and RunCommand hands back just the status and stderr, so
  // the report goes through a file.
  EXPECT_EQ(RunCommand("rdjpgcom -verbose " + scratch.Path("a.jpg") + " >" + scratch.Path("r.txt")), 0);
  Bytes r = ReadFile(scratch.Path("r.txt"));
  report.assign(r.begin(), r.end());
  EXPECT_NE(report.find("JPEG image is 1w * 1h, 1 color components, 8 bits per sample"), std::string::npos) << report;
  EXPECT_NE(report.find("JPEG process: Baseline"), std::string::npos) << report;
  std::string errors;
  // jpegtran has to decode the entropy-coded data to write it again. An empty error text means
  // that it found nothing to warn about there.
  EXPECT_EQ(RunCommand("jpegtran -copy all -outfile " + scratch.Path("b.jpg") + " " + scratch.Path("a.jpg"), &errors), 0);
  EXPECT_EQ(errors, "");
}

// The quantisation tables of a stream's DQT segments, natural order.
std::vector<Bytes> QuantTables(const Bytes &stream) {
  // Tables are stored under their number, and one that the stream does not define stays empty, so
  // a missing table cannot pass for one of zeros.
  std::vector<Bytes> tables(4);
  for (const Segment &s : HeaderSegments(stream)) {
    if (s.marker != JpegDqt) continue;
    // A segment may hold several tables, each a number byte and 64 values. The step of 65 fits
    // 8-bit tables, the form the encoder's tables take here.
    for (size_t at = s.offset + 4; at + 65 <= s.offset + s.length; at += 65) {
      Bytes natural(64);
      // The stream keeps the values in zigzag order; the third one, for instance, belongs to
      // natural position 8. Undoing this allows a direct comparison with the list that was passed
      // in.
      for (int i = 0; i < 64; i++) natural[JpegNaturalOrder[i]] = stream[at + 1 + size_t(i)];
      tables[stream[at] & 3] = natural;
    }
  }
  return tables;
}

// Makes a list of sixteen counts followed by consecutive symbols. Counts not given are zero, and
// the number of symbols is separate from their sum, so that a list can be made too short on
// purpose.
Bytes Counted(const std::vector<int> &counts, int symbols, uint8_t first = 0) {
  Bytes list(16 + size_t(symbols));
  for (size_t i = 0; i < counts.size() && i < 16; i++) list[i] = uint8_t(counts[i]);
  for (int i = 0; i < symbols; i++) list[16 + size_t(i)] = uint8_t(first + i);
  return list;
}

TEST(JpegEncode, TableListsReplaceTheDefaultsOrAreRefused) {
  std::vector<Plane> colour = MakePicture(24, 16, 3, 9);
  Bytes q(128);
  // Table 0 gets 1 to 64 and table 1 gets 30 to 93. The values differ within a table, so a mistake
  // in the order would show, and the two tables cannot be confused.
  for (size_t i = 0; i < q.size(); i++) q[i] = uint8_t(i % 64 + (i < 64 ? 1 : 30));
  q[5] = 0;  // stored as 1
  EncodeSetup setup;
  setup.components = 3;
  setup.qList = q;
  EncodeOutcome both = Encode(colour, setup);
  ASSERT_EQ(both.error, 0);
  std::vector<Bytes> tables = QuantTables(both.stream);
  Bytes expected0(q.begin(), q.begin() + 64), expected1(q.begin() + 64, q.end());
  expected0[5] = 1;
  EXPECT_EQ(tables[0], expected0);
  EXPECT_EQ(tables[1], expected1);
  // A list of 64 bytes is accepted as well and replaces table 0 alone.
  setup.qList.resize(64);
  tables = QuantTables(Encode(colour, setup).stream);
  EXPECT_EQ(tables[0], expected0);
  EncodeSetup defaults;
  defaults.components = 3;
  EXPECT_EQ(tables[1], QuantTables(Encode(colour, defaults).stream)[1]) << "table 1 keeps its default";
  // Codes of length 2: four fill the code space, five over-fill it.
  Bytes full = Counted({0, 4}, 4), overFull = Counted({0, 5}, 5);
  // The counts add up to 162, so the table itself is complete. It is refused because an AC list
  // has to bring two tables.
  Bytes oneTable = Counted({0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, 162);
  // 2 + 255 = 257 symbols, one more than a byte can tell apart. Codes this long leave most of the
  // code space free, so the number of symbols is what is wrong.
  Bytes tooMany = Counted({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}, 257);
  struct Refused {
    const char *what;
    std::function<void(EncodeSetup &)> change;
  };
  // Inserted at the end of a list appends: full has 16 + 4 = 20 bytes, overFull 21. Three
  // components at 2x2 give 12 blocks. In the last case 4 + 3 + 1 = 8 blocks would be accepted, but
  // 4 to 3 is not a whole ratio.
  const Refused cases[] = {
      {"a Q list of 63 bytes", [](EncodeSetup &s) { s.qList.assign(63, 1); }},
      {"a Q list of 320 bytes", [](EncodeSetup &s) { s.qList.assign(320, 1); }},
      {"an AC list of one table", [&](EncodeSetup &s) { s.acList = oneTable; }},
      {"a DC list whose second table runs past it", [&](EncodeSetup &s) { s.dcList = Inserted(full, 20, Counted({0, 4}, 3)); }},
      {"a DC list whose second counts are cut short", [&](EncodeSetup &s) { s.dcList = Inserted(full, 20, Bytes(15, 0)); }},
      {"a DC table that over-fills the code space", [&](EncodeSetup &s) { s.dcList = Inserted(overFull, 21, full); }},
      {"a DC table of more than 256 symbols", [&](EncodeSetup &s) { s.dcList = Inserted(tooMany, tooMany.size(), full); }},
      {"12 blocks per MCU", [](EncodeSetup &s) { std::fill(s.h, s.h + 3, 2), std::fill(s.v, s.v + 3, 2); }},
      {"a sampling factor of 5", [](EncodeSetup &s) { s.h[0] = 5; }},
      {"a sampling factor of 0", [](EncodeSetup &s) { s.v[1] = 0; }},
      {"a ratio no downsampler serves", [](EncodeSetup &s) { s.h[0] = 4, s.h[1] = 3; }},
  };
  // Each case starts from a fresh setup and changes one thing. The refusal must come when encoding
  // begins, and whatever was allocated by then must be released.
  for (const Refused &r : cases) {
    EncodeSetup s;
    s.components = 3;
    r.change(s);
    int32_t before = XieCounters.allocations;
    EXPECT_EQ(Encode(colour, s).error, JpegEncodeBeginFailed) << r.what;
    EXPECT_EQ(XieCounters.allocations, before) << r.what;
  }
  // A DC table that codes only size 0 cannot code the picture: the row call fails.
  EncodeSetup narrow;
  // Each table has one code of length 1 for symbol 0 and takes 16 + 1 = 17 bytes, so position 17
  // appends the second. The lists are well formed and encoding begins; it fails once a DC
  // difference other than 0 needs a size that has no code.
  narrow.dcList = Inserted(Counted({1}, 1), 17, Counted({1}, 1));
  EXPECT_EQ(Encode(MakePicture(16, 16, 1, 2), narrow).error, JpegEncodeRowsFailed);
  // The counterpart to the refused 12 blocks: 2 * 2 + 1 + 1 = 6, with default tables.
  EncodeSetup accepted;
  accepted.components = 3;
  accepted.h[0] = accepted.v[0] = 2;
  EXPECT_EQ(Encode(colour, accepted).error, 0) << "6 blocks per MCU";
}

}  // namespace
}  // namespace jpeg_test
