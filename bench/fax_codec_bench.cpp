// The image extension's Group 4 decoder and encoder on an A4 page at 300
// dpi (2480x3508), in standard-size strips and output windows as the import
// and export elements drive them, each beside libtiff's tiffcp decoding
// (-c none) or encoding (-c g4) the same page, timed in the same run (less
// the program's start-up, timed on a 16x16 page).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ext/xie/codecs/fax_decode.h"
#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/flo/strips.h"
#include "floors.h"
#include "program_timing.h"

namespace {

using program_timing::Clock;
using Bytes = std::vector<uint8_t>;

// Times an in-process fax encoder and decoder on one synthetic page, with a command-line TIFF tool
// as the yardstick. A single fixture draws the page, saves it in the formats the tool reads, and
// encodes it once to give the decode benchmark its stream. Encoding and decoding each prepare a
// state struct, call it in a loop with fresh line pointers and buffers, and release it at the end.
// Only the in-process work counts as iteration time; the tool's time is summed separately and
// reported as a ratio.
constexpr int Width = 2480, Height = 3508;
// Rows are padded to whole 32-bit words: 2480 pixels take 78 words, or 312 bytes, two more than
// the pixels fill.
constexpr int Pitch = (Width + 31) / 32 * 4;

// Lines of text-like strokes with rules and a few filled boxes, as server
// lines (pixel x at bit x mod 8, black 1).
Bytes MakePage(int width, int height) {
  int pitch = (width + 31) / 32 * 4;
  Bytes page(size_t(pitch) * height, 0);
  auto set = [&](int x, int y) {
    // The bounds test lets the same drawing code serve the 16x16 page: the box at row 3000 falls
    // outside it, so that page stays blank.
    if (x >= 0 && x < width && y >= 0 && y < height) page[size_t(y) * pitch + x / 8] |= uint8_t(1 << (x % 8));
  };
  // The fixed seed gives the same page on every run, so figures from different runs compare like
  // with like.
  std::mt19937 rng(7);
  for (int line = 150; line + 40 < height - 150; line += 50)
    for (int x = 150; x < width - 200; x += 20 + int(rng() % 40)) {
      int word = 30 + int(rng() % 120);
      for (int k = 0; k < word; k += 9 + int(rng() % 6)) {
        int top = line + int(rng() % 8), tall = 18 + int(rng() % 14), thick = 2 + int(rng() % 3);
        for (int y = top; y < top + tall; y++)
          for (int t = 0; t < thick; t++) set(x + k + t, y);
        for (int t = 0; t < 6; t++) set(x + k + t, top + int(rng() % tall));
      }
      x += word;
    }
  for (int y = 100; y < 104; y++)
    for (int x = 100; x < width - 100; x++) set(x, y);
  for (int y = 3000; y < 3200; y++)
    for (int x = 300; x < 900; x++) set(x, y);
  return page;
}

void WritePbm(const std::string &path, const Bytes &page, int width, int height) {
  int pitch = (width + 31) / 32 * 4;
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << width << " " << height << "\n";
  for (int y = 0; y < height; y++)
    for (int b = 0; b < (width + 7) / 8; b++) {
      uint8_t v = page[size_t(y) * pitch + b], r = 0;
      // PBM puts the leftmost pixel in the top bit, so each byte is mirrored: 0x01 becomes 0x80.
      for (int i = 0; i < 8; i++) r |= uint8_t((v >> i & 1) << (7 - i));
      out.put(char(r));
    }
}

using program_timing::Seconds;
using program_timing::TimeProgram;

int Run(const std::string &command) { return std::system(command.c_str()); }

// One encode: batches of a strip's worth of lines, 8192-byte buffers.
Bytes EncodeOnce(Bytes &page) {
  FaxEncodeState s{};
  const uint8_t params[3] = {2, 0, 0};
  FaxPrepareEncodeState(&s, FaxTechniqueG42D, params, Width, Height, XieStandardStripSize);
  int slots = std::max(1, int(XieStandardStripSize) / Pitch);
  std::vector<uint8_t *> lines(static_cast<size_t>(slots));
  Bytes out(XieStandardStripSize);
  size_t length = 0;
  int done = 0;
  auto give = [&] {
    // One doubling is enough, since the vector is never smaller than either one strip or length.
    // The resize may move the bytes, so outBuffer is worked out again after it.
    if (out.size() < length + XieStandardStripSize) out.resize(out.size() * 2);
    s.outBuffer = out.data() + length;
    s.outSize = int32_t(XieStandardStripSize);
    s.outState = FaxOutNew;
  };
  give();
  for (;;) {
    int n = FaxEncodeBatch(Height, Height, done, slots);
    for (int i = 0; i < n; i++) lines[size_t(i)] = page.data() + size_t(done + i) * Pitch;
    s.lines = lines.data();
    s.lineCount = n;
    int r = s.encoder(&s);
    // On failure the stream keeps only the buffers already counted into length.
    if (r < 0) break;
    done += r;
    // A full buffer is counted and replaced before the end test, so the encoder is called again
    // even if it has just taken the last line.
    if (s.wantsBuffer) {
      length += size_t(s.outPos - s.outBuffer);
      give();
      continue;
    }
    if (done == Height) {
      length += size_t(s.outPos - s.outBuffer);
      // Bits still held at the end go out as one last byte, from the top of the bit buffer.
      if (s.bitCount) out[length++] = uint8_t(s.bitBuffer >> 24);
      break;
    }
  }
  FaxReleaseEncodeState(&s);
  out.resize(length);
  return out;
}

// One decode: standard-size strips, windows of a strip's worth of lines.
int DecodeOnce(const Bytes &stream, Bytes &page) {
  FaxDecodeState s{};
  const uint8_t params[3] = {2, 1, 0};
  FaxPrepareDecodeState(&s, FaxTechniqueG42D, params, Width, Height);
  int window = std::max(1, int(XieStandardStripSize) / Pitch);
  std::vector<uint8_t *> lines(static_cast<size_t>(window));
  size_t next = 0;
  int done = 0;
  while (done < Height) {
    // A new strip is handed over only once the state is back to none. It points into stream
    // without a copy, so stream must stay unchanged throughout.
    if (s.stripState == FaxStripNone && next < stream.size()) {
      size_t n = std::min<size_t>(XieStandardStripSize, stream.size() - next);
      s.strip = stream.data() + next;
      s.stripLength = int32_t(n);
      next += n;
      s.finalStrip = next == stream.size();
      s.stripState = FaxStripNew;
    }
    // The last window is cut to the lines left, so no line pointer passes the end of the page.
    int n = std::min(window, Height - done);
    for (int i = 0; i < n; i++) lines[size_t(i)] = page.data() + size_t(done + i) * Pitch;
    s.lines = lines.data();
    s.linesWanted = n;
    int r = s.decoder(&s);
    if (r < 0 || s.status > 1) break;
    done += r;
    // A pending window means the strip ran out first: either ask for the next one or tell the
    // decoder that none is left.
    if (s.windowPending) s.stripState = next < stream.size() ? FaxStripNone : FaxStripNoMore;
  }
  FaxReleaseDecodeState(&s);
  return done;
}

// The TIFF files come in order, PBM to uncompressed to Group 4, as each command reads the previous
// one's output.
struct Fixture {
  std::string dir, plain, g4, tinyPlain, tinyG4;
  Bytes page, stream;
  Fixture() : page(MakePage(Width, Height)) {
    char name[] = "/tmp/corvane-fax-bench-XXXXXX";
    dir = mkdtemp(name) ? name : "/tmp";
    plain = dir + "/plain.tif", g4 = dir + "/g4.tif", tinyPlain = dir + "/tiny.tif", tinyG4 = dir + "/tinyg4.tif";
    WritePbm(dir + "/page.pbm", page, Width, Height);
    WritePbm(dir + "/tiny.pbm", MakePage(16, 16), 16, 16);
    Run("pnmtotiff -none " + dir + "/page.pbm > " + plain + " 2>/dev/null");
    Run("pnmtotiff -none " + dir + "/tiny.pbm > " + tinyPlain + " 2>/dev/null");
    Run("tiffcp -c g4 " + plain + " " + g4);
    Run("tiffcp -c g4 " + tinyPlain + " " + tinyG4);
    // The decode benchmark reads this encoder's own output, while tiffcp decodes the file it wrote
    // itself.
    stream = EncodeOnce(page);
  }
  ~Fixture() { Run("rm -rf " + dir); }
};

// Built on the first call and shared by both benchmarks, before either starts its timed loop.
Fixture &TheFixture() {
  static Fixture f;
  return f;
}

void Report(benchmark::State &state, const std::string &counter, double ours, double theirs) {
  // Above 1 means faster than the tool: 0.02 s against 0.05 s gives 2.5.
  state.counters[counter] = theirs / ours;
  // ours is the sum over all iterations, hence the iteration count: 10 pages of 8.7 megapixels in
  // 0.5 s give about 174.
  state.counters["megapixels_per_second"] = double(Width) * Height * double(state.iterations()) / ours / 1e6;
}

void BM_FaxG4Decode(benchmark::State &state) {
  Fixture &f = TheFixture();
  Bytes page(size_t(Pitch) * Height);
  std::string out = f.dir + "/out.tif";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (DecodeOnce(f.stream, page) != Height) state.SkipWithError("decode failed");
    double t = Seconds(Clock::now() - start);
    ours += t;
    state.SetIterationTime(t);
    theirs += TimeProgram({"tiffcp", "-c", "none", f.g4, out}) - TimeProgram({"tiffcp", "-c", "none", f.tinyG4, out});
  }
  // Compared once, after the loop, so the check costs no measured time; it covers the padding
  // bytes too.
  if (page != f.page) state.SkipWithError("the decoded page differs");
  Report(state, "decode_per_tiffcp", ours, theirs);
}
BENCHMARK(BM_FaxG4Decode)->Name("xie/fax-g4-decode/2480x3508")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FaxG4Encode(benchmark::State &state) {
  Fixture &f = TheFixture();
  std::string out = f.dir + "/out.tif";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    Bytes stream = EncodeOnce(f.page);
    // The time includes preparing the state and growing the output, but not freeing the stream.
    double t = Seconds(Clock::now() - start);
    benchmark::DoNotOptimize(stream.data());
    ours += t;
    state.SetIterationTime(t);
    theirs += TimeProgram({"tiffcp", "-c", "g4", f.plain, out}) - TimeProgram({"tiffcp", "-c", "g4", f.tinyPlain, out});
  }
  Report(state, "encode_per_tiffcp", ours, theirs);
}
BENCHMARK(BM_FaxG4Encode)->Name("xie/fax-g4-encode/2480x3508")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
