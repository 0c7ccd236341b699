// The image extension's JPEG codec: decode and encode of a 2048x2048 grey
// and a 1024x1024 4:2:0 picture through the decode and encode drivers, in
// standard-size strips as the import and export elements feed them, each
// beside djpeg -dct int / cjpeg -dct int of the same picture timed in the
// same run (less the programs' start-up, timed on a 16x16 picture).
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ext/xie/codecs/jpeg_decode.h"
#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/flo/strips.h"
#include "floors.h"
#include "program_timing.h"

namespace {

using program_timing::Clock;
using Bytes = std::vector<uint8_t>;

// Each plane in samples is width * height bytes with no row padding, so sample (x, y) is at y *
// width + x. DecodeOnce's output planes use the same layout.
struct Picture {
  int width, height, planes;
  std::vector<Bytes> samples;
};

Picture MakePicture(int width, int height, int planes) {
  Picture p{width, height, planes, {}};
  for (int c = 0; c < planes; c++) {
    Bytes plane(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint32_t h = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u + c * 977u);
        double v = 128 + 70 * std::sin(x * 0.013 + c) * std::cos(y * 0.021) + 30 * std::sin((x + 2 * y) * 0.07) +
                   double(h % 17) - 8;
        // The waves reach at most 100 either side of 128 and the noise 8 more, so v stays within
        // 20 to 236 and the clamp flattens no sample.
        plane[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(v, 0.0, 255.0));
      }
    p.samples.push_back(std::move(plane));
  }
  return p;
}

// A scratch directory with the picture as PNM and its cjpeg stream.
struct Fixture {
  std::string dir, pnm, jpeg, tinyPnm, tinyJpeg, sampling;
  Picture picture;
  Bytes stream;

  Fixture(int width, int height, int planes) : picture(MakePicture(width, height, planes)) {
    char name[] = "/tmp/corvane-jpeg-bench-XXXXXX";
    dir = mkdtemp(name) ? name : "/tmp";
    pnm = dir + "/in.pnm";
    jpeg = dir + "/in.jpg";
    tinyPnm = dir + "/tiny.pnm";
    tinyJpeg = dir + "/tiny.jpg";
    // -sample 2x2 gives three-plane pictures the same 4:2:0 chroma layout that EncodeOnce sets up
    // through hSamples and vSamples.
    sampling = planes == 1 ? "-grayscale" : "-sample 2x2";
    WritePnm(pnm, picture);
    WritePnm(tinyPnm, MakePicture(16, 16, planes));
    std::system(("cjpeg -dct int " + sampling + " -outfile " + jpeg + " " + pnm).c_str());
    std::system(("cjpeg -dct int " + sampling + " -outfile " + tinyJpeg + " " + tinyPnm).c_str());
    std::ifstream in(jpeg, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~Fixture() { std::system(("rm -rf " + dir).c_str()); }

  static void WritePnm(const std::string &path, const Picture &p) {
    std::ofstream out(path, std::ios::binary);
    out << (p.planes == 1 ? "P5\n" : "P6\n") << p.width << " " << p.height << "\n255\n";
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); i++)
      for (int c = 0; c < p.planes; c++) out.put(char(p.samples[size_t(c)][i]));
  }
};

using program_timing::Seconds;
using program_timing::TimeProgram;

// One decode through the driver: strips of the standard size, every row
// handed out copied into the destination planes, the codec reset after.
bool DecodeOnce(const Bytes &stream, bool upSample, std::vector<Bytes> &planes) {
  JpegDecodeState state{};
  JpegDecompressInfo codec{};
  JpegDecompressMethods methods{};
  JpegDecompressMemoryMethods memory{};
  static uint8_t buffer[JpegInputBufferSize];
  state.codec = &codec;
  state.methods = &methods;
  state.memoryMethods = &memory;
  state.upSample = upSample;
  state.needStrip = 1;
  codec.inputBuffer = buffer;
  size_t at = 0;
  int delivered = 0;
  bool ok = true;
  for (;;) {
    if (state.needStrip) {
      // The last strip may be shorter. at cannot pass the end, so a further request for data would
      // get a strip of length 0 with finalStrip still set.
      size_t n = std::min<size_t>(XieStandardStripSize, stream.size() - at);
      state.stripStart = state.stripNext = stream.data() + at;
      state.stripLength = uint32_t(n);
      at += n;
      state.finalStrip = at >= stream.size();
      state.needStrip = 0;
    }
    int rows = JpegDecodeDriver(&state);
    if (rows < 0) {
      ok = false;
      break;
    }
    for (int c = 0; c < codec.compsInScan; c++) {
      // Every component is copied at the full image width, chroma included, so a 4:2:0 stream
      // needs upSample, which BM_JpegDecode sets for three planes. The caller's planes must each
      // hold the whole picture.
      size_t width = size_t(codec.imageWidth);
      for (int r = 0; r < rows; r++)
        std::memcpy(planes[size_t(c)].data() + size_t(delivered + r) * width, codec.outputRows[c][r], width);
    }
    delivered += rows;
    // Tested after the copy, so rows returned by the call that finishes the picture are kept.
    if (state.step == 1) break;
  }
  // Reached on failure as well as success. memory starts zeroed and nothing here fills it in, so
  // freeAll comes from the driver.
  memory.freeAll(&codec);
  return ok;
}

// One encode through the driver: the rows of a standard strip offered at a
// time, the bytes copied out after every call.
size_t EncodeOnce(const Picture &p, Bytes &out) {
  JpegEncodeState state{};
  JpegCompressInfo codec{};
  JpegCompressMethods methods{};
  JpegCompressMemoryMethods memory{};
  static uint8_t buffer[JpegOutputBufferSize];
  JpegPrepareEncoder(&codec, &methods, &memory);
  codec.outputBuffer = state.outputBuffer = buffer;
  state.codec = &codec;
  state.methods = &methods;
  state.memoryMethods = &memory;
  state.components = p.planes;
  state.width = p.width;
  state.height = p.height;
  // Luma at 2x2 against chroma at 1x1 is 4:2:0: each chroma sample covers a 2x2 block of pixels. A
  // grey picture has just one 1x1 component.
  state.hSamples[0] = state.vSamples[0] = p.planes == 3 ? 2 : 1;
  for (int c = 1; c < 3; c++) state.hSamples[c] = state.vSamples[c] = 1;
  std::vector<std::vector<uint8_t *>> rows(size_t(p.planes));
  for (int c = 0; c < p.planes; c++)
    for (int y = 0; y < p.height; y++)
      rows[size_t(c)].push_back(const_cast<uint8_t *>(p.samples[size_t(c)].data()) + size_t(y) * size_t(p.width));
  // Whole rows per strip, but at least one, or a picture wider than a strip would offer no rows
  // and never advance.
  int perStrip = std::max(1, int(XieStandardStripSize) / p.width);
  size_t length = 0;
  while (state.step != 1) {
    state.rowsAvailable = 0;
    if (state.rowsFed < p.height) {
      // rowsFed is moved on by the driver, not here, so rows it has not taken yet are offered
      // again on the next call.
      state.rowsAvailable = std::min(perStrip, p.height - state.rowsFed);
      state.rows0 = rows[0].data() + state.rowsFed;
      if (p.planes == 3) {
        state.rows1 = rows[1].data() + state.rowsFed;
        state.rows2 = rows[2].data() + state.rowsFed;
      }
    } else if (state.step == 5 || state.step == 10 || state.step == 11) {
      // Once every row has been fed, a driver resting in one of these three steps is moved on to
      // step 13; in other steps it is called again with no rows.
      state.step = 13;
    }
    if (JpegEncodeDriver(&state) < 0) break;
    // Grows to twice the need before the copy: with 1048576 bytes, 1048000 used and 1000 new, out
    // becomes 2098000. The caller's vector keeps that size for its next encode.
    if (length + size_t(state.bytesOut) > out.size()) out.resize(2 * (length + size_t(state.bytesOut)));
    std::memcpy(out.data() + length, buffer, size_t(state.bytesOut));
    length += size_t(state.bytesOut);
    // The bytes are already copied out, so the next call may fill buffer from its start.
    codec.outCount = 0;
  }
  memory.freeAll(&codec);
  return length;
}

void Report(benchmark::State &state, const std::string &counter, double ours, double theirs, size_t pixels) {
  // Both times are sums over all iterations, so the count cancels here: 2 s against 3 s gives 1.5,
  // and above 1 the codec is the faster. The rate needs the count: ten 2048x2048 pictures in 0.5 s
  // are 83.9 megapixels a second.
  state.counters[counter] = theirs / ours;
  state.counters["megapixels_per_second"] = double(pixels) * double(state.iterations()) / ours / 1e6;
}

void BM_JpegDecode(benchmark::State &state) {
  int planes = int(state.range(0));
  // Both fixtures are made on the first entry, whichever argument runs, and kept until exit, so
  // their cost stays out of the timed spans.
  static Fixture grey(2048, 2048, 1), colour(1024, 1024, 3);
  Fixture &f = planes == 1 ? grey : colour;
  std::vector<Bytes> out(size_t(planes), Bytes(size_t(f.picture.width) * size_t(f.picture.height)));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!DecodeOnce(f.stream, planes == 3, out)) state.SkipWithError("decode failed");
    double t = Seconds(Clock::now() - start);
    ours += t;
    state.SetIterationTime(t);
    // TimeProgram gives 0 when djpeg cannot be started, so both terms vanish and the ratio reads
    // 0.
    theirs += TimeProgram({"djpeg", "-dct", "int", "-outfile", "/dev/null", f.jpeg}) -
              TimeProgram({"djpeg", "-dct", "int", "-outfile", "/dev/null", f.tinyJpeg});
  }
  Report(state, "decode_per_djpeg", ours, theirs, size_t(f.picture.width) * size_t(f.picture.height));
}
BENCHMARK(BM_JpegDecode)->Name("xie/jpeg-decode/2048x2048-grey")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode)->Name("xie/jpeg-decode/1024x1024-420")->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State &state) {
  int planes = int(state.range(0));
  static Fixture grey(2048, 2048, 1), colour(1024, 1024, 3);
  Fixture &f = planes == 1 ? grey : colour;
  Bytes out(1 << 20);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (EncodeOnce(f.picture, out) == 0) state.SkipWithError("encode failed");
    double t = Seconds(Clock::now() - start);
    ours += t;
    state.SetIterationTime(t);
    std::vector<std::string> cjpeg = {"cjpeg", "-dct", "int"};
    if (planes == 1) {
      cjpeg.push_back("-grayscale");
    } else {
      cjpeg.push_back("-sample");
      cjpeg.push_back("2x2");
    }
    cjpeg.push_back("-outfile");
    cjpeg.push_back("/dev/null");
    // Copied before either input name is added, so the two command lines differ only in the
    // picture read.
    std::vector<std::string> tiny = cjpeg;
    cjpeg.push_back(f.pnm);
    tiny.push_back(f.tinyPnm);
    theirs += TimeProgram(cjpeg) - TimeProgram(tiny);
  }
  Report(state, "encode_per_cjpeg", ours, theirs, size_t(f.picture.width) * size_t(f.picture.height));
}
BENCHMARK(BM_JpegEncode)->Name("xie/jpeg-encode/2048x2048-grey")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode)->Name("xie/jpeg-encode/1024x1024-420")->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
