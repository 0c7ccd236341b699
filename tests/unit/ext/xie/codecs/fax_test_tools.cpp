// Test tools for the fax and PackBits codecs (see fax_test_tools.h).
#include "fax_test_tools.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace fax_test {

// Pixels are packed from the high bit down: x = 10 lands in byte 1 with mask 0x80 >> 2 = 0x20. The
// pixel must lie inside the bitmap, so callers clip first.
void Bitmap::Set(int x, int y, bool black) {
  uint8_t &b = rows[size_t(y) * RowBytes() + x / 8];
  uint8_t bit = uint8_t(0x80 >> (x % 8));
  b = black ? b | bit : b & ~bit;
}

// Random strokes, boxes and dots come first and the fixed rows last, so that nothing drawn at
// random spoils those rows. The height must be at least 1, because the last row is written without
// a lower check.
Bitmap MakePage(int width, int height, uint32_t seed) {
  Bitmap b{width, height, Bytes(size_t((width + 7) / 8) * height)};
  std::mt19937 rng(seed);
  auto rnd = [&](int n) { return int(rng() % uint32_t(n)); };
  auto box = [&](int x0, int y0, int w, int h) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, height); y++)
      for (int x = std::max(x0, 0); x < std::min(x0 + w, width); x++) b.Set(x, y, true);
  };
  // Text-like strokes in lines of "words".
  for (int line = 8; line + 12 < height; line += 20)
    for (int x = 4 + rnd(8); x < width - 10; x += 6 + rnd(30)) {
      // The + 1 keeps rnd's divisor above zero on narrow pages. A width of 16 gives rnd(5), so
      // words 2 to 6 pixels wide.
      int w = 2 + rnd(std::min(40, width / 4 + 1));
      for (int k = 0; k < w; k += 3 + rnd(3)) box(x + k, line + rnd(3), 1 + rnd(2), 6 + rnd(6));
    }
  for (int i = 0; i < 6; i++) box(rnd(width), rnd(height), 5 + rnd(width / 3 + 1), 3 + rnd(30));
  // One dot per 400 pixels, rounded down: 301 x 90 gets 67 and 8 x 3 gets none.
  for (int i = 0; i < width * height / 400; i++) b.Set(rnd(width), rnd(height), true);
  // Rows the codings treat specially.
  auto row = [&](int y, auto pick) {
    // Short pages drop the special rows that they have no room for.
    if (y < height)
      for (int x = 0; x < width; x++) b.Set(x, y, pick(x));
  };
  row(1, [](int) { return true; });                            // all black
  row(2, [](int) { return false; });                           // all white
  // A change at almost every pixel (libtiff decodes no more than width changes).
  row(3, [&](int x) { return x % 2 == 1 && x > 3 && x < width - 4; });
  row(4, [&](int x) { return x >= width - 3; });               // black to the right edge
  row(5, [&](int x) { return x < 5 || x >= width - 1; });      // black from pixel 0
  row(6, [&](int x) { return (x / 3) % 2 == 1; });
  // This overwrites whatever special row fell on the last line: at height 3 it replaces the
  // all-white row 2.
  row(height - 1, [&](int x) { return x >= width - 2; });
  return b;
}

// Server lines hold the leftmost pixel in the low bit, the reverse of Bitmap, and are padded to
// 32-bit words: 301 pixels take 40 bytes. A bit is set where black differs from whiteIsOne, so the
// flag swaps the polarity without touching the zero pad bits.
ServerLines ToServer(const Bitmap &b, bool whiteIsOne) {
  ServerLines s{b.width, b.height, (b.width + 31) / 32 * 4, {}};
  s.data.assign(size_t(s.pitch) * b.height, 0);
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++)
      if (b.Black(x, y) != whiteIsOne) s.Line(y)[x / 8] |= uint8_t(1 << (x % 8));
  return s;
}

Bitmap FromServer(const ServerLines &s, bool whiteIsOne) {
  Bitmap b{s.width, s.height, Bytes(size_t((s.width + 7) / 8) * s.height)};
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      bool one = s.data[size_t(y) * s.pitch + x / 8] >> (x % 8) & 1;
      // The inverse of the test in ToServer: a pixel is black when its bit is not the value that
      // stands for white.
      b.Set(x, y, one != whiteIsOne);
    }
  return b;
}

// Raw PBM has the same layout as Bitmap (high bit first, 1 for black, rows padded to bytes), so
// the rows go out unchanged.
void WritePbm(const std::string &path, const Bitmap &b) {
  std::string header = "P4\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), b.rows.begin(), b.rows.end());
  WriteFile(path, out);
}

// A wrong magic, a bad size or too little data gives an empty bitmap, which then compares unequal
// to the page under test.
Bitmap ReadPbm(const std::string &path) {
  Bytes data = ReadFile(path);
  std::string text(data.begin(), data.end());
  std::istringstream in(text);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  if (magic != "P4" || w <= 0 || h <= 0) return {};
  // Exactly one whitespace byte separates the height from the pixels. Skipping more could eat
  // pixel bytes that happen to look like whitespace.
  size_t start = size_t(in.tellg()) + 1;
  Bitmap b{w, h, {}};
  size_t bytes = size_t(b.RowBytes()) * h;
  if (data.size() < start + bytes) return {};
  b.rows.assign(data.begin() + long(start), data.begin() + long(start + bytes));
  // Pad bits are not the picture.
  if (w % 8)
    for (int y = 0; y < h; y++) b.rows[size_t(y + 1) * b.RowBytes() - 1] &= uint8_t(0xFF << (8 - w % 8));
  return b;
}

// Returns the raw status of std::system, zero for success, so callers can chain steps with || and
// stop at the first failure. The error file is named by process id alone, so commands must run one
// at a time within a process.
int RunCommand(const std::string &command, std::string *errors) {
  std::string err = "/tmp/fax_test_err." + std::to_string(getpid());
  int status = std::system((command + " 2>" + err).c_str());
  if (errors) {
    Bytes e = ReadFile(err);
    errors->assign(e.begin(), e.end());
  }
  std::remove(err.c_str());
  return status;
}

std::string Oracle(const std::string &arguments) {
  std::filesystem::path here = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/unit/ext/xie/codecs";
  return "/usr/bin/python3 " + (here / "fax_oracle.py").string() + " " + arguments;
}

namespace {

// True only if the command prints four integers and the third is 1; the others are read just to
// check the form.
bool ReadStripInfo(const std::string &command) {
  std::unique_ptr<FILE, int (*)(FILE *)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return false;
  int w, h, fill, t4;
  if (fscanf(p.get(), "%d %d %d %d", &w, &h, &fill, &t4) != 4) return false;
  return fill == 1;
}

}  // namespace

// Each step reads the file that the step before it wrote, so their order is fixed. The row count
// passed to -r puts the whole page in a single strip. A failed step returns an empty stream, which
// the decode test asserts against.
OracleStream Tiffcp(const Bitmap &page, const std::string &compression) {
  Scratch s;
  WritePbm(s.Path("in.pbm"), page);
  OracleStream out;
  std::string plain = s.Path("plain.tif"), coded = s.Path("coded.tif");
  if (RunCommand(Oracle("plain " + s.Path("in.pbm") + " " + plain)) ||
      RunCommand("tiffcp -c " + compression + " -r " + std::to_string(page.height) + " " + plain + " " + coded) ||
      !ReadStripInfo(Oracle("strip " + coded + " " + s.Path("strip.raw"))) ||
      RunCommand("tifftopnm " + coded + " > " + s.Path("out.pbm")))
    return {};
  out.stream = ReadFile(s.Path("strip.raw"));
  out.decoded = ReadPbm(s.Path("out.pbm"));
  return out;
}

// Without -nofixedwidth pbmtog3 would pad or cut the lines to 1728 pixels, and the decoded width
// would no longer match the page.
OracleStream Pbmtog3(const Bitmap &page, const std::string &switches) {
  Scratch s;
  WritePbm(s.Path("in.pbm"), page);
  OracleStream out;
  if (RunCommand("pbmtog3 -nofixedwidth " + switches + " " + s.Path("in.pbm") + " > " + s.Path("out.g3")) ||
      RunCommand("g3topbm " + s.Path("out.g3") + " > " + s.Path("out.pbm")))
    return {};
  out.stream = ReadFile(s.Path("out.g3"));
  out.decoded = ReadPbm(s.Path("out.pbm"));
  return out;
}

OracleStream PilTiff2(const Bitmap &page) {
  Scratch s;
  WritePbm(s.Path("in.pbm"), page);
  OracleStream out;
  if (RunCommand(Oracle("pil-tiff2 " + s.Path("in.pbm") + " " + s.Path("t2.tif"))) ||
      !ReadStripInfo(Oracle("strip " + s.Path("t2.tif") + " " + s.Path("strip.raw"))) ||
      RunCommand("tifftopnm " + s.Path("t2.tif") + " > " + s.Path("out.pbm")))
    return {};
  out.stream = ReadFile(s.Path("strip.raw"));
  out.decoded = ReadPbm(s.Path("out.pbm"));
  // Tells the decode test to flip the polarity it expects from the radiometric parameter.
  out.minIsBlack = true;
  return out;
}

// Plays the element's part: hands over strips one by one and offers a window of line pointers
// until the page is done or the decoder stops. A refused setup gives result -2. The piece size
// must be at least 1, or the cutting loop would not advance.
DecodeOutcome RunDecoder(uint16_t technique, const Bytes &params, int width, int height, const Bytes &stream,
                         size_t piece, int window) {
  DecodeOutcome out;
  out.lines = ServerLines{width, height, (width + 31) / 32 * 4, {}};
  out.lines.data.assign(size_t(out.lines.pitch) * height + 4, 0xA5);
  FaxDecodeState s{};
  if (FaxPrepareDecodeState(&s, technique, params.data(), width, height) != FaxSetupResult::Ok) {
    out.result = -2;
    return out;
  }
  std::vector<std::unique_ptr<uint8_t[]>> strips;
  std::vector<size_t> lengths;
  // Seven bytes in pieces of 3 give strips of 3, 3 and 1. An empty stream still gives one strip of
  // length 0, so the decoder gets a final strip.
  for (size_t at = 0; at < stream.size() || strips.empty(); at += piece) {
    size_t n = std::min(piece, stream.size() - at);
    // Separate heap blocks of the exact length keep a decoder from reading on into the next strip
    // unnoticed by a memory checker.
    strips.emplace_back(new uint8_t[std::max<size_t>(n, 1)]);
    std::memcpy(strips.back().get(), stream.data() + at, n);
    lengths.push_back(n);
    if (at + n >= stream.size()) break;
  }
  std::vector<uint8_t *> linePointers(size_t(std::max(window, 1)));
  size_t next = 0;
  for (int guard = 0; guard < 10000000; guard++) {
    if (s.stripState == FaxStripNone && next < strips.size()) {
      s.strip = strips[next].get();
      s.stripLength = int32_t(lengths[next]);
      s.finalStrip = next + 1 == strips.size();
      s.stripState = FaxStripNew;
      next++;
    }
    int32_t n = std::min(window, height - out.linesDone);
    if (n <= 0) break;
    // The window restarts at the first unfinished line, so a line cut off by the end of a strip is
    // offered again at the same address.
    for (int i = 0; i < n; i++) linePointers[i] = out.lines.Line(out.linesDone + i);
    s.lines = linePointers.data();
    s.linesWanted = n;
    out.calls++;
    out.result = s.decoder(&s);
    if (out.result < 0) break;
    out.linesDone += out.result;
    if (s.status != FaxStatusOk) break;
    if (out.result == 0 && !s.windowPending) break;  // no progress: a fault
    // With one-byte strips many calls finish no line, which is normal as long as the decoder asks
    // for more input.
    if (s.windowPending) {
      // The strip is released; the next one, or the end of the input.
      s.strip = nullptr;
      s.stripLength = 0;
      s.stripState = FaxStripNone;
      if (next == strips.size()) s.stripState = FaxStripNoMore;
    }
  }
  out.status = s.status;
  FaxReleaseDecodeState(&s);
  return out;
}

// Collects the stream buffer by buffer and notes how full each was. The buffer size may change
// only where the stream is cut, not its bytes.
EncodeOutcome RunEncoder(uint16_t technique, const Bytes &params, ServerLines &lines, int window,
                         size_t bufferSize) {
  EncodeOutcome out;
  FaxEncodeState s{};
  out.setup = FaxPrepareEncodeState(&s, technique, params.data(), lines.width, lines.height, 8192);
  if (out.setup != FaxSetupResult::Ok) return out;
  std::vector<uint8_t *> linePointers(size_t(std::max(window, 1)));
  std::unique_ptr<uint8_t[]> buffer;
  auto newBuffer = [&] {
    buffer.reset(new uint8_t[bufferSize]);
    std::memset(buffer.get(), 0xA5, bufferSize);
    s.outBuffer = buffer.get();
    s.outSize = int32_t(bufferSize);
    s.outState = FaxOutNew;
  };
  auto passOn = [&](size_t bytes) {
    out.stream.insert(out.stream.end(), buffer.get(), buffer.get() + bytes);
    out.bufferFills.push_back(bytes);
  };
  newBuffer();
  for (int guard = 0; guard < 100000000; guard++) {
    // Once all lines are taken this gives 0, and the encoder is still called to write out what it
    // holds.
    int32_t n = FaxEncodeBatch(lines.height, lines.height, out.linesDone, window);
    for (int i = 0; i < n; i++) linePointers[i] = lines.Line(out.linesDone + i);
    s.lines = linePointers.data();
    s.lineCount = n;
    out.result = s.encoder(&s);
    if (out.result < 0 || s.status != FaxEncodeOk) break;
    out.linesDone += out.result;
    if (s.wantsBuffer) {
      // Every byte of the image must be out before it ends, so a full
      // buffer is replaced even after the last line.
      passOn(size_t(s.outPos - s.outBuffer));
      // Must follow passOn, since it frees the block that passOn copies from.
      newBuffer();
      continue;
    }
    if (out.linesDone == lines.height) {
      passOn(size_t(s.outPos - s.outBuffer));
      // Bits short of a whole byte wait at the top of bitBuffer. They are added to the stream
      // directly and not counted in bufferFills.
      if (s.bitCount) out.stream.push_back(uint8_t(s.bitBuffer >> 24));
      break;
    }
  }
  out.status = s.status;
  // Reversal waits until the leftover byte is in place, so that byte is reversed too.
  if (s.encodedOrder == 1) FaxReverseBits(out.stream.data(), out.stream.size());
  FaxReleaseEncodeState(&s);
  return out;
}

Bitmap Fax2Tiff(const Bytes &stream, const std::string &switches, int height) {
  Scratch s;
  WriteFile(s.Path("in.fax"), stream);
  if (RunCommand("fax2tiff " + switches + " -o " + s.Path("out.tif") + " " + s.Path("in.fax")) ||
      RunCommand("tifftopnm " + s.Path("out.tif") + " > " + s.Path("out.pbm")))
    return {};
  Bitmap b = ReadPbm(s.Path("out.pbm"));
  // One line more than asked for is accepted and cut off: for 70 lines, 71 pass and the rows
  // shrink to 70. Any other height counts as failure.
  if (b.height != height && b.height != height + 1) return {};
  b.rows.resize(size_t(b.RowBytes()) * height);
  b.height = height;
  return b;
}

Bitmap G3topbm(const Bytes &stream, const std::string &switches) {
  Scratch s;
  WriteFile(s.Path("in.g3"), stream);
  if (RunCommand("g3topbm " + switches + " " + s.Path("in.g3") + " > " + s.Path("out.pbm"))) return {};
  return ReadPbm(s.Path("out.pbm"));
}

// The raw stream carries no dimensions or compression, so they are passed along for the TIFF
// wrapper that tifftopnm needs.
Bitmap TifftopnmOf(const Bytes &stream, int width, int height, const std::string &compression) {
  Scratch s;
  WriteFile(s.Path("in.raw"), stream);
  if (RunCommand(Oracle("wrap " + s.Path("in.raw") + " " + std::to_string(width) + " " + std::to_string(height) +
                        " " + compression + " " + s.Path("out.tif"))) ||
      RunCommand("tifftopnm " + s.Path("out.tif") + " > " + s.Path("out.pbm")))
    return {};
  return ReadPbm(s.Path("out.pbm"));
}

}  // namespace fax_test
