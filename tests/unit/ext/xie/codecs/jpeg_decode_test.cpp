// The decode driver on streams that cjpeg makes: every component exactly
// as a model of the codec's own transform order gives it (the model checked
// against djpeg in djpeg's order), within 1 of djpeg itself, the same for
// every strip size and every placement of the input buffer's boundaries,
// and at full size through the upsamplers.
#include <gtest/gtest.h>

#include "jpeg_test_tools.h"

namespace jpeg_test {
namespace {

// The name becomes part of the test's name, so it has to be unique. In the switches the word
// QTABLES stands for a file that MakeStream writes, as its path is not known until the test runs.
struct StreamCase {
  const char *name;
  int planes, width, height;
  std::string switches;
};

// Two tables in cjpeg's text form, 64 values each, one ending at each newline. The values stay
// below 256, so the frame remains baseline.
const std::string QTables =
    "3 2 2 3 5 8 10 12 2 2 3 4 5 12 12 11 3 3 3 5 8 11 14 11 3 3 4 6 10 17 16 12 "
    "4 4 7 11 14 22 21 15 5 7 11 13 16 21 23 18 10 13 16 17 21 24 24 20 14 18 19 20 22 20 21 20\n"
    "3 4 5 9 20 20 20 20 4 4 5 13 20 20 20 20 5 5 11 20 20 20 20 20 9 13 20 20 20 20 20 20 "
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n";

// Many sizes are no multiple of the MCU, so the right and bottom edges are cut from padded blocks:
// 67x45 at 2x2 takes 5 by 3 MCUs of 16x16. In colour-restart-blocks a row has 5 MCUs and a restart
// comes after every 3, so the markers fall inside rows.
const StreamCase Cases[] = {
    {"grey", 1, 37, 29, "-grayscale"},
    {"grey-optimize", 1, 64, 48, "-grayscale -optimize"},
    {"grey-restart", 1, 100, 75, "-grayscale -restart 1"},
    {"grey-2x2", 1, 45, 33, "-grayscale -sample 2x2"},
    {"grey-one-pixel", 1, 1, 1, "-grayscale"},
    {"grey-large", 1, 300, 211, "-grayscale -quality 95"},
    {"colour-1x1", 3, 41, 27, "-sample 1x1"},
    {"colour-2x1", 3, 53, 19, "-sample 2x1"},
    {"colour-2x2", 3, 67, 45, "-sample 2x2"},
    {"colour-2x2-restart", 3, 80, 64, "-sample 2x2 -restart 1"},
    {"colour-restart-blocks", 3, 72, 40, "-sample 2x1 -restart 3B"},
    {"colour-optimize", 3, 50, 50, "-sample 2x2 -optimize"},
    {"colour-qtables", 3, 90, 70, "-sample 2x2 -qtables QTABLES"},
    {"colour-large", 3, 257, 131, "-sample 2x2 -quality 90"},
};

Bytes MakeStream(const StreamCase &c, Scratch &scratch) {
  std::string switches = c.switches;
  // The switches are copied first because the case is constant. Without the word, find gives npos
  // and no file is written; with it, its 7 letters give way to the path. The scratch directory
  // must last until cjpeg has read the file.
  if (size_t at = switches.find("QTABLES"); at != std::string::npos) {
    WriteFile(scratch.Path("q.txt"), Bytes(QTables.begin(), QTables.end()));
    switches.replace(at, 7, scratch.Path("q.txt"));
  }
  return Cjpeg(MakePicture(c.width, c.height, c.planes, uint32_t(c.width)), switches + " -dct int");
}

// djpeg's samples of every component at the component's own size.
std::vector<Plane> DjpegComponents(const Bytes &stream, const Coefficients &co) {
  // A single component is already at the frame's largest sampling factors, even for grey-2x2, so
  // djpeg's output is at its own size.
  if (co.components.size() == 1) return Djpeg(stream, "-dct int");
  // With -nosmooth djpeg enlarges by repeating samples, so taking one sample from each group gives
  // back what its inverse transform produced. The smoothing filter would have mixed neighbours.
  std::vector<Plane> full = Djpeg(AsRgbComponents(stream), "-dct int -nosmooth");
  std::vector<Plane> out;
  // Bounded by both counts, so if djpeg returns fewer planes the result is short, which the
  // caller's size check reports.
  for (size_t c = 0; c < full.size() && c < co.components.size(); c++) {
    const Coefficients::Component &comp = co.components[c];
    out.push_back(Decimated(full[c], co.maxHSamp / comp.hSamp, co.maxVSamp / comp.vSamp, int(comp.trueWidth),
                            int(comp.trueHeight)));
  }
  return out;
}

class JpegDecodeStreams : public ::testing::TestWithParam<StreamCase> {
 protected:
  Scratch scratch;
};

// Three comparisons separate the causes of a difference. The model in the codec's order must equal
// the decoder, and the same model in the other order must equal djpeg. What remains between
// decoder and djpeg then comes from the order of the transform's steps.
TEST_P(JpegDecodeStreams, MatchTheModelExactlyAndDjpegWithinOne) {
  Bytes stream = MakeStream(GetParam(), scratch);
  Coefficients co = DecodeCoefficients(stream, 1000);
  ASSERT_EQ(co.decoded.error, 0);
  ASSERT_EQ(co.components.size(), co.decoded.planes.size());
  std::vector<Plane> djpeg = DjpegComponents(stream, co);
  ASSERT_EQ(djpeg.size(), co.components.size());
  size_t samples = 0, differing = 0;
  for (size_t c = 0; c < co.components.size(); c++) {
    const Coefficients::Component &comp = co.components[c];
    int w = int(comp.trueWidth), h = int(comp.trueHeight);
    // The model yields whole blocks, padding included, so it is cropped to the component's true
    // size before it is compared.
    EXPECT_EQ(Compare(co.decoded.planes[c], Cropped(ModelInverseDct(comp, true), w, h)).first, 0) << "component " << c;
    EXPECT_EQ(Compare(djpeg[c], Cropped(ModelInverseDct(comp, false), w, h)).first, 0)
        << "the model in djpeg's order, component " << c;
    // Compare gives the largest difference and the number of samples that differ.
    auto [largest, count] = Compare(co.decoded.planes[c], djpeg[c]);
    EXPECT_LE(largest, 1) << "component " << c;
    samples += size_t(w) * size_t(h);
    differing += count;
  }
  RecordProperty("differing", std::to_string(differing) + " of " + std::to_string(samples));
  // About one sample in twenty may differ: of the 1073 samples of the 37x29 picture at most 53.
  // For the one-pixel picture the bound is 1 / 20 + 1 = 1, so that pixel has to be equal.
  EXPECT_LT(differing, samples / 20 + 1) << differing << " of " << samples << " samples differ by 1";
}

TEST_P(JpegDecodeStreams, DecodeTheSameInStripsOfEverySize) {
  Bytes stream = MakeStream(GetParam(), scratch);
  DecoderRig whole;
  DecodeOutcome reference = whole.Run(stream, stream.size(), false);
  ASSERT_EQ(reference.error, 0);
  // Read from the rig after its run, since the codec learns the group height from the stream's
  // sampling factors.
  int height = reference.planes[0].height, rowsPerGroup = whole.codec.rowsPerGroup;
  // 4095, 4096 and 4097 lie on either side of the input buffer's size, so strips end just before,
  // at and just after its end.
  for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(64), size_t(4095), size_t(4096), size_t(4097)}) {
    DecoderRig rig;
    DecodeOutcome out = rig.Run(stream, piece, false);
    ASSERT_EQ(out.error, 0) << "strips of " << piece;
    ASSERT_EQ(out.planes.size(), reference.planes.size());
    for (size_t c = 0; c < out.planes.size(); c++)
      EXPECT_EQ(out.planes[c].samples, reference.planes[c].samples) << "strips of " << piece << ", component " << c;
    // Calls before the last must each deliver a full row group. The last one may deliver fewer, as
    // the height need not be a multiple, and the sum has to be the height exactly.
    int total = 0;
    for (size_t i = 0; i < out.rowsPerCall.size(); i++) {
      total += out.rowsPerCall[i];
      if (i + 1 < out.rowsPerCall.size()) {
        EXPECT_EQ(out.rowsPerCall[i], rowsPerGroup);
      }
    }
    EXPECT_EQ(total, height);
  }
}

// A comment in front moves every later byte against the input buffer's
// boundaries, so that the headers and the MCUs are cut at ever other places.
TEST_P(JpegDecodeStreams, DecodeTheSameWhereverTheBufferEnds) {
  Bytes stream = MakeStream(GetParam(), scratch);
  DecoderRig whole;
  DecodeOutcome reference = whole.Run(stream, stream.size(), false);
  ASSERT_EQ(reference.error, 0);
  // The shift goes 0, 5, 10 up to 65 and from there in steps of 397 to 4035, 24 values. The small
  // steps move the boundary finely, the large ones carry it through the rest of the buffer.
  for (size_t shift = 0; shift < 4096; shift += shift < 64 ? 5 : 397) {
    DecoderRig rig;
    // Offset 2 is just behind the SOI, so the headers and the coded data move together.
    DecodeOutcome out = rig.Run(Inserted(stream, 2, Comment(shift)), 3000, false);
    ASSERT_EQ(out.error, 0) << "shift " << shift;
    for (size_t c = 0; c < out.planes.size(); c++)
      EXPECT_EQ(out.planes[c].samples, reference.planes[c].samples) << "shift " << shift << ", component " << c;
  }
}

TEST_P(JpegDecodeStreams, UpsampleToFullSizeAsTheFiltersDefine) {
  Bytes stream = MakeStream(GetParam(), scratch);
  Coefficients co = DecodeCoefficients(stream, stream.size());
  ASSERT_EQ(co.decoded.error, 0);
  DecoderRig rig;
  DecodeOutcome out = rig.Run(stream, 509, true);
  ASSERT_EQ(out.error, 0);
  // The width rounded up to whole MCUs: 67 pixels at a largest factor of 2 give (67 + 15) / 16 *
  // 16 = 80. The filter model runs over this padded width, so samples near the right edge see the
  // same neighbours as in the decoder, and the crop comes afterwards.
  int paddedWidth = (co.width + co.maxHSamp * 8 - 1) / (co.maxHSamp * 8) * co.maxHSamp * 8;
  for (size_t c = 0; c < co.components.size(); c++) {
    const Coefficients::Component &comp = co.components[c];
    Plane model = ModelUpsample(ModelInverseDct(comp, true), comp.hSamp, comp.vSamp, co.maxHSamp, co.maxVSamp,
                                paddedWidth);
    EXPECT_EQ(Compare(out.planes[c], Cropped(model, co.width, co.height)).first, 0) << "component " << c;
  }
  // Each MCU row is handed out by the call after the one that decoded it.
  ASSERT_FALSE(out.rowsPerCall.empty());
  // Because of that delay the counts of single calls are not compared with the group height here,
  // just their sum.
  int total = 0;
  for (int rows : out.rowsPerCall) total += rows;
  EXPECT_EQ(total, co.height);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, JpegDecodeStreams, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<StreamCase> &info) {
                           // Test names may hold letters, digits and underscores, so the hyphens
                           // are replaced.
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace jpeg_test
