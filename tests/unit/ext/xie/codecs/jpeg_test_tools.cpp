// Test tools for the JPEG codec: pictures, the oracle programs, stream
// surgery, the driver rigs and the models (see the header).
#include "jpeg_test_tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ext/xie/codecs/jpeg_dct.h"
#include "ext/xie/codecs/jpeg_markers.h"

namespace jpeg_test {

// Every sample depends on x, y, the plane number and the seed alone, so a test can rebuild the
// same picture. Waves, raised tiles 13 by 17 samples and hashed noise are summed, giving the
// transforms both flat and busy blocks. The noise uses seed + p, so plane 1 of seed 5 has the same
// noise as plane 0 of seed 6.
std::vector<Plane> MakePicture(int width, int height, int planes, uint32_t seed) {
  std::vector<Plane> picture(static_cast<size_t>(planes));
  for (int p = 0; p < planes; p++) {
    Plane &plane = picture[size_t(p)];
    plane.width = width;
    plane.height = height;
    plane.samples.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed + uint32_t(p)) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        double smooth = 70 * std::sin(x * 0.045 + p) * std::cos(y * 0.06 - p) + 40 * std::sin((x + y) * 0.011);
        double edge = ((x / 13 + y / 17 + p) % 5 == 0) ? 60 : 0;
        double noise = double(h % 41) - 20;
        // The sum can leave the range of a byte, and converting such a double to uint8_t is
        // undefined, so the clamp has to come first.
        plane.at(x, y) = uint8_t(std::clamp(128 + smooth + edge + noise, 0.0, 255.0));
      }
  }
  return picture;
}

// Samples are interleaved pixel by pixel as P6 wants. There must be one plane or three, each
// holding at least as many samples as the first, whose size goes into the header.
void WritePnm(const std::string &path, const std::vector<Plane> &planes) {
  const Plane &first = planes[0];
  std::string head = (planes.size() == 1 ? "P5\n" : "P6\n") + std::to_string(first.width) + " " +
                     std::to_string(first.height) + "\n255\n";
  Bytes bytes(head.begin(), head.end());
  for (size_t i = 0; i < first.samples.size(); i++)
    for (const Plane &p : planes) bytes.push_back(p.samples[i]);
  WriteFile(path, bytes);
}

std::vector<Plane> ReadPnm(const std::string &path) {
  Bytes bytes = ReadFile(path);
  size_t at = 0;
  // Returns the next header word after skipping white space and # comments, and leaves the
  // position on the white space that ended the word.
  auto field = [&]() {
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') at++;
      else
        at++;
    }
    std::string s;
    while (at < bytes.size() && !std::isspace(bytes[at])) s += char(bytes[at++]);
    return s;
  };
  std::string magic = field();
  int width = std::stoi(field()), height = std::stoi(field());
  // The maximum value is read only to get past it; the samples below are taken as one byte each.
  field();
  // Exactly one white space byte separates the header from the samples. Skipping more would lose
  // leading samples that happen to have the value of a space or newline.
  at++;
  int planes = magic == "P6" ? 3 : 1;
  std::vector<Plane> picture(static_cast<size_t>(planes));
  for (int p = 0; p < planes; p++) {
    picture[size_t(p)].width = width;
    picture[size_t(p)].height = height;
    picture[size_t(p)].samples.resize(size_t(width) * size_t(height));
  }
  // The checked at() makes a file with too few samples throw instead of yielding a partly filled
  // picture.
  for (size_t i = 0; i < size_t(width) * size_t(height); i++)
    for (int p = 0; p < planes; p++) picture[size_t(p)].samples[i] = bytes.at(at + i * size_t(planes) + size_t(p));
  return picture;
}

// The command goes through the shell, so its switches are split there, and stderr is redirected to
// a scratch file that is read back when the caller asks for it.
int RunCommand(const std::string &command, std::string *errors) {
  Scratch scratch;
  std::string err = scratch.Path("stderr");
  int status = std::system((command + " 2>" + err).c_str());
  if (errors) {
    Bytes e = ReadFile(err);
    *errors = std::string(e.begin(), e.end());
  }
  // system() returns a wait status, not the exit code, so it must be unpacked. A command ended by
  // a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Cjpeg(const std::vector<Plane> &picture, const std::string &switches) {
  Scratch scratch;
  WritePnm(scratch.Path("in.pnm"), picture);
  std::string errors;
  int status = RunCommand("cjpeg " + switches + " -outfile " + scratch.Path("out.jpg") + " " + scratch.Path("in.pnm"), &errors);
  EXPECT_EQ(status, 0) << "cjpeg " << switches << ": " << errors;
  return ReadFile(scratch.Path("out.jpg"));
}

// A failing djpeg yields an empty vector rather than a test failure, so callers can also use it on
// streams that should be rejected and look at the error text.
std::vector<Plane> Djpeg(const Bytes &stream, const std::string &switches, std::string *errors) {
  Scratch scratch;
  WriteFile(scratch.Path("in.jpg"), stream);
  int status =
      RunCommand("djpeg -pnm " + switches + " -outfile " + scratch.Path("out.pnm") + " " + scratch.Path("in.jpg"), errors);
  if (status != 0) return {};
  return ReadPnm(scratch.Path("out.pnm"));
}

// Walks the markers after the two SOI bytes up to and including SOS, where entropy-coded data
// begins and lengths no longer lead from marker to marker. A segment's offset and length take in
// its fill bytes, marker and length field, so a range copied by them is complete. The length comes
// from the stream unchecked and may reach past its end.
std::vector<Segment> HeaderSegments(const Bytes &s) {
  std::vector<Segment> segments;
  size_t at = 2;
  while (at + 1 < s.size()) {
    size_t start = at;
    while (at < s.size() && s[at] == 0xFF) at++;
    if (at >= s.size()) break;
    int marker = s[at++];
    size_t length = 0;
    // SOI, EOI, TEM and the eight restart markers stand alone and keep length 0. For the others
    // the length field counts its own two bytes: FF FE 00 05 with three bytes of text advances 5
    // after the marker and makes a segment of 7.
    if (marker != JpegSoi && marker != JpegEoi && marker != JpegTem && (marker & 0xF8) != JpegRst0 && at + 1 < s.size())
      length = size_t(s[at] << 8 | s[at + 1]);
    at += length;
    segments.push_back({marker, start, at - start});
    if (marker == JpegSos) break;
  }
  return segments;
}

// The result points into the caller's vector and is valid only as long as that is neither changed
// nor destroyed. With repeated markers the first one wins.
const Segment *FindSegment(const std::vector<Segment> &segments, int marker) {
  for (const Segment &s : segments)
    if (s.marker == marker) return &s;
  return nullptr;
}

Bytes Inserted(const Bytes &stream, size_t offset, const Bytes &bytes) {
  Bytes out(stream.begin(), stream.begin() + long(offset));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), stream.begin() + long(offset), stream.end());
  return out;
}

// Makes a whole COM segment of n + 4 bytes: marker, big-endian length and n fill bytes. The length
// counts itself, so n = 300 is written as 302, bytes 01 2E. It has 16 bits, which limits n to
// 65533.
Bytes Comment(size_t n, uint8_t fill) {
  Bytes c(n + 4, fill);
  c[0] = 0xFF;
  c[1] = 0xFE;
  c[2] = uint8_t((n + 2) >> 8);
  c[3] = uint8_t(n + 2);
  return c;
}

// Dropping the JFIF segment and naming the components R, G and B makes libjpeg's programs take the
// samples as RGB and skip the YCbCr conversion. The coded data is copied unchanged. The stream
// must have an SOS, since whatever follows the last segment found is appended as the scan.
Bytes AsRgbComponents(const Bytes &stream) {
  std::vector<Segment> segments = HeaderSegments(stream);
  Bytes out = {0xFF, JpegSoi};
  for (const Segment &s : segments) {
    if (s.marker == JpegApp0) continue;
    size_t at = out.size();
    out.insert(out.end(), stream.begin() + long(s.offset), stream.begin() + long(s.offset + s.length));
    static const uint8_t Ids[3] = {'R', 'G', 'B'};
    // Counted from the marker, SOF0 holds the component count at byte 9 and three bytes per
    // component from byte 10. In SOS the count is at byte 4, with two bytes per component from
    // byte 5. Both must get the same ids, or the scan would name components the frame lacks. The
    // offsets assume no fill bytes before the marker.
    if (s.marker == JpegSof0)
      for (int i = 0; i < out[at + 9] && i < 3; i++) out[at + 10 + 3 * size_t(i)] = Ids[i];
    if (s.marker == JpegSos)
      for (int i = 0; i < out[at + 4] && i < 3; i++) out[at + 5 + 2 * size_t(i)] = Ids[i];
  }
  const Segment &sos = segments.back();
  out.insert(out.end(), stream.begin() + long(sos.offset + sos.length), stream.end());
  return out;
}

// The state points at the rig's own members, so a copied rig would still drive the original.
// needStrip starts at 1 so that Run supplies data before the first driver call.
DecoderRig::DecoderRig() {
  state.codec = &codec;
  state.methods = &methods;
  state.memoryMethods = &memory;
  state.needStrip = 1;
  codec.inputBuffer = buffer;
}

DecoderRig::~DecoderRig() {
  if (memory.freeAll) {
    EXPECT_EQ(memory.freeAll(&codec), 0);
  }
}

// Plays the client: hands over a strip whenever the driver asks, calls it, and gathers the rows
// until an error or a return to step 1. On an error the outcome keeps the planes filled so far. A
// firstPiece of 0 means the first strip is as long as the others.
DecodeOutcome DecoderRig::Run(const Bytes &stream, size_t piece, bool upSample, size_t firstPiece,
                              const std::function<void(DecoderRig &)> &afterFirstCall) {
  state.upSample = upSample;
  DecodeOutcome out;
  size_t at = 0;
  int delivered[JpegMaxCompsInScan] = {};
  // The cap turns a decoder that makes no progress into a test failure instead of a hang.
  while (out.calls < 2000000) {
    if (state.needStrip) {
      // Ten bytes in pieces of 4 go over as 4, 4 and 2, with finalStrip set on the third. If the
      // driver asks again after that, it gets an empty final strip.
      size_t n = std::min(at == 0 && firstPiece ? firstPiece : piece, stream.size() - at);
      state.stripStart = state.stripNext = stream.data() + at;
      state.stripLength = uint32_t(n);
      at += n;
      state.finalStrip = at >= stream.size();
      state.needStrip = 0;
      state.stripCount++;
    }
    int rows = JpegDecodeDriver(&state);
    if (++out.calls == 1 && afterFirstCall) afterFirstCall(*this);
    if (rows < 0) {
      out.error = state.errorCode;
      return out;
    }
    if (rows > 0) {
      out.rowsPerCall.push_back(rows);
      // The planes are made at the first rows delivered, because only then are the component sizes
      // known from the headers.
      if (out.planes.empty())
        for (int c = 0; c < codec.compsInScan; c++) {
          const JpegComponent *comp = codec.scanComponents[c];
          Plane p;
          p.width = upSample ? codec.imageWidth : int(comp->trueWidth);
          p.height = upSample ? codec.imageHeight : int(comp->trueHeight);
          p.samples.resize(size_t(p.width) * size_t(p.height));
          out.planes.push_back(p);
        }
      for (int c = 0; c < codec.compsInScan; c++) {
        Plane &p = out.planes[size_t(c)];
        // Upsampled output has the same number of rows for each component. Otherwise a call brings
        // vSamp * 8 rows of each, for example 16 of luma and 8 of chroma at 2x2, and the last call
        // brings whatever is left.
        int n = upSample ? rows : state.step == 1 ? p.height - delivered[c] : codec.scanComponents[c]->vSamp * 8;
        // The last group may contain padding rows below the picture, which must not be copied past
        // the end of the plane.
        n = std::min(n, p.height - delivered[c]);
        for (int i = 0; i < n; i++)
          std::memcpy(&p.at(0, delivered[c] + i), codec.outputRows[c][i], size_t(p.width));
        delivered[c] += n;
      }
    }
    if (state.step == 1) {
      for (size_t c = 0; c < out.planes.size(); c++) EXPECT_EQ(delivered[c], out.planes[c].height);
      return out;
    }
  }
  ADD_FAILURE() << "the decoder never finished";
  return out;
}

namespace {

// The signature of the replaced method has no room for a test's own pointer, so the destination is
// passed through this global. It is set only while DecodeCoefficients runs the rig, and two such
// decodes cannot overlap.
Coefficients *recording = nullptr;

// Stands in for JpegReverseDctRow: saves the coefficients, then calls the real one so decoding
// goes on as usual. The copy comes first because JpegInverseDct overwrites its block.
void RecordingReverseDctRow(JpegDecompressInfo *d, JpegBlockArray const *blockRows, uint8_t *const *const *set,
                            int firstRow) {
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    Coefficients::Component &store = recording->components[size_t(c)];
    for (int j = 0; j < comp->mcuHeight; j++) {
      // With one component the block row is found from firstRow: 8 MCU rows done and firstRow 16
      // give row 10. With several, each MCU row holds vSamp block rows: 3 done, vSamp 2 and j 1
      // give row 7.
      int row = d->compsInScan == 1 ? d->mcuRowsDone + firstRow / 8 : d->mcuRowsDone * comp->vSamp + j;
      for (int b = 0; b < store.blocksWide; b++)
        std::copy(blockRows[c][j][b], blockRows[c][j][b] + 64,
                  store.blocks.begin() + (long(row) * store.blocksWide + b) * 64);
    }
  }
  JpegReverseDctRow(d, blockRows, set, firstRow);
}

// One 8-point inverse transform in 64 bits.
void ModelIdct8(const int64_t *in, int64_t *out) {
  // Constants are fixed point with 13 fraction bits, so 0.541196100 becomes 4433. Terms without a
  // constant are multiplied by 8192 to match, and the result keeps that scale for the caller to
  // remove.
  auto f = [](double c) { return int64_t(std::lround(c * 8192)); };
  int64_t z1 = (in[2] + in[6]) * f(0.541196100);
  int64_t t2 = z1 - in[6] * f(1.847759065), t3 = z1 + in[2] * f(0.765366865);
  int64_t t0 = (in[0] + in[4]) * 8192, t1 = (in[0] - in[4]) * 8192;
  int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  int64_t a = in[7], b = in[5], c = in[3], d = in[1];
  int64_t z5 = (a + b + c + d) * f(1.175875602);
  int64_t p1 = (a + d) * -f(0.899976223), p2 = (b + c) * -f(2.562915447);
  int64_t p3 = (a + c) * -f(1.961570560) + z5, p4 = (b + d) * -f(0.390180644) + z5;
  a = a * f(0.298631336) + p1 + p3;
  b = b * f(2.053119869) + p2 + p4;
  c = c * f(3.072711026) + p2 + p3;
  d = d * f(1.501321110) + p1 + p4;
  int64_t r[8] = {t10 + d, t11 + c, t12 + b, t13 + a, t13 - a, t12 - b, t11 - c, t10 - d};
  std::copy(r, r + 8, out);
}

// Adding half before the shift rounds to nearest, with halves going up: 3 by one bit gives 2, -3
// gives -1. n must be at least 1.
int64_t Descale(int64_t x, int n) { return (x + (int64_t(1) << (n - 1))) >> n; }

// The order of the passes matters because values are rounded between them, so rows first and
// columns first can differ slightly in the result.
void ModelBlock(const int16_t *coefficients, bool rowsFirst, uint8_t *out, int stride) {
  int64_t work[64], line[8], result[8];
  for (int i = 0; i < 8; i++) {  // first pass: rows (or columns)
    for (int k = 0; k < 8; k++) line[k] = rowsFirst ? coefficients[8 * i + k] : coefficients[8 * k + i];
    ModelIdct8(line, result);
    // Removing 11 of the 13 scale bits leaves two fraction bits for the second pass. That pass
    // then shifts by 18: 13 for the constants, 2 for these and 3 for the transform's factor of 8.
    // A lone DC of 8 becomes 32 here, then 1, and the sample is 129.
    for (int k = 0; k < 8; k++) (rowsFirst ? work[8 * i + k] : work[8 * k + i]) = Descale(result[k], 11);
  }
  for (int i = 0; i < 8; i++) {  // second pass: columns (or rows)
    for (int k = 0; k < 8; k++) line[k] = rowsFirst ? work[8 * k + i] : work[8 * i + k];
    ModelIdct8(line, result);
    for (int k = 0; k < 8; k++) {
      uint8_t s = uint8_t(std::clamp<int64_t>(Descale(result[k], 18) + 128, 0, 255));
      (rowsFirst ? out[k * stride + i] : out[i * stride + k]) = s;
    }
  }
}

}  // namespace

// Gets at the coefficients by swapping the transform method between two driver calls. For that the
// first call must end after the headers and before any block is transformed, which the padding
// arranges. A stream without SOS gives an empty result.
Coefficients DecodeCoefficients(const Bytes &stream, size_t piece) {
  Coefficients result;
  std::vector<Segment> segments = HeaderSegments(stream);
  const Segment *sos = FindSegment(segments, JpegSos);
  if (!sos) return result;
  size_t headerEnd = sos->offset + sos->length;
  // A comment of n bytes occupies n + 4, so the headers now end exactly at JpegInputDataSize, the
  // length of the first strip. The original headers must leave at least 4 bytes of that size free,
  // or the unsigned subtraction wraps.
  Bytes padded = Inserted(stream, 2, Comment(size_t(JpegInputDataSize) - 4 - headerEnd));
  DecoderRig rig;
  bool hooked = false;
  recording = &result;
  result.decoded = rig.Run(padded, piece, false, JpegInputDataSize, [&](DecoderRig &r) {
    // Any step other than 6 means the headers did not end with the first strip, so nothing is
    // hooked and the check after the run reports it.
    if (r.state.step != 6) return;
    JpegDecompressInfo &d = r.codec;
    result.maxHSamp = d.maxHSamp;
    result.maxVSamp = d.maxVSamp;
    result.width = d.imageWidth;
    result.height = d.imageHeight;
    for (int c = 0; c < d.compsInScan; c++) {
      const JpegComponent *comp = d.scanComponents[c];
      Coefficients::Component store;
      store.blocksWide = int(comp->paddedWidth / 8);
      store.blocksHigh = int(comp->paddedHeight / 8);
      store.hSamp = comp->hSamp;
      store.vSamp = comp->vSamp;
      store.trueWidth = comp->trueWidth;
      store.trueHeight = comp->trueHeight;
      store.blocks.resize(size_t(store.blocksWide) * size_t(store.blocksHigh) * 64);
      result.components.push_back(store);
    }
    r.methods.reverseDctRow = RecordingReverseDctRow;
    hooked = true;
  });
  recording = nullptr;
  EXPECT_TRUE(hooked) << "the headers did not end the first buffer";
  if (!hooked) result.components.clear();
  return result;
}

// The plane covers whole blocks, padding included, so it can be larger than the component's true
// size and needs cropping before it is compared with a picture.
Plane ModelInverseDct(const Coefficients::Component &component, bool rowsFirst) {
  Plane plane;
  plane.width = component.blocksWide * 8;
  plane.height = component.blocksHigh * 8;
  plane.samples.resize(size_t(plane.width) * size_t(plane.height));
  for (int by = 0; by < component.blocksHigh; by++)
    for (int bx = 0; bx < component.blocksWide; bx++)
      ModelBlock(&component.blocks[(size_t(by) * size_t(component.blocksWide) + size_t(bx)) * 64], rowsFirst,
                 &plane.at(bx * 8, by * 8), plane.width);
  return plane;
}

// Picks the filter from the sampling ratio: a copy for full resolution, a triangle filter for 2:1
// across with or without 2:1 down, and plain repetition for the rest.
Plane ModelUpsample(const Plane &in, int h, int v, int maxH, int maxV, int fullWidth) {
  Plane out;
  out.width = fullWidth;
  out.height = in.height * maxV / v;
  out.samples.resize(size_t(out.width) * size_t(out.height));
  // The right edge is taken from the output width, not from the input plane, which may be wider
  // because of block padding.
  int inWidth = fullWidth * h / maxH;
  // Rows above the first or below the last repeat the edge row, so the vertical filter needs no
  // special case.
  auto row = [&](int y) { return &in.samples[size_t(std::clamp(y, 0, in.height - 1)) * size_t(in.width)]; };
  for (int y = 0; y < in.height; y++) {
    const uint8_t *r = row(y);
    if (h == maxH && v == maxV) {
      std::memcpy(&out.at(0, y), r, size_t(std::min(fullWidth, in.width)));
    } else if (2 * h == maxH && v == maxV) {
      for (int x = 0; x < inWidth; x++) {
        // Each output weighs the nearer input 3 to 1 against its neighbour: inputs 10 and 20 give
        // (30 + 20 + 2) >> 2 = 13 for the second output. The outermost outputs have no neighbour
        // and copy the input.
        out.at(2 * x, y) = x == 0 ? r[0] : uint8_t((3 * r[x] + r[x - 1] + 2) >> 2);
        out.at(2 * x + 1, y) = x == inWidth - 1 ? r[x] : uint8_t((3 * r[x] + r[x + 1] + 2) >> 2);
      }
    } else if (2 * h == maxH && 2 * v == maxV) {
      for (int half = 0; half < 2; half++) {
        // The upper output row of each pair leans on the input row above, the lower one on the row
        // below.
        const uint8_t *far = row(half ? y + 1 : y - 1);
        auto s = [&](int x) { return 3 * r[x] + far[x]; };
        for (int x = 0; x < inWidth; x++) {
          // s already carries a weight of 4 from the vertical step and the horizontal step adds
          // another 4, hence the shift by 4. Rounding happens once, at the end. At the edges 4 * s
          // stands in for the missing neighbour: s = 50 gives 208 >> 4 = 13.
          out.at(2 * x, 2 * y + half) = uint8_t(x == 0 ? (4 * s(0) + 8) >> 4 : (3 * s(x) + s(x - 1) + 8) >> 4);
          out.at(2 * x + 1, 2 * y + half) =
              uint8_t(x == inWidth - 1 ? (4 * s(x) + 8) >> 4 : (3 * s(x) + s(x + 1) + 8) >> 4);
        }
      }
    } else {
      int ax = maxH / h, ay = maxV / v;
      for (int dy = 0; dy < ay; dy++)
        for (int x = 0; x < fullWidth; x++) out.at(x, y * ay + dy) = r[x / ax];
    }
  }
  return out;
}

// The requested size must not exceed the plane's, since rows are copied without a check.
Plane Cropped(const Plane &plane, int width, int height) {
  Plane out;
  out.width = width;
  out.height = height;
  for (int y = 0; y < height; y++)
    out.samples.insert(out.samples.end(), &plane.samples[size_t(y) * size_t(plane.width)],
                       &plane.samples[size_t(y) * size_t(plane.width)] + width);
  return out;
}

// Takes the top left sample of each step without averaging: with stepX 2, column 3 comes from
// column 6.
Plane Decimated(const Plane &plane, int stepX, int stepY, int width, int height) {
  Plane out;
  out.width = width;
  out.height = height;
  out.samples.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) out.at(x, y) = plane.at(x * stepX, y * stepY);
  return out;
}

std::pair<int, size_t> Compare(const Plane &a, const Plane &b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  // 256 is more than two bytes can differ by, so planes of unequal size fail whatever tolerance
  // the caller allows.
  if (a.samples.size() != b.samples.size()) return {256, a.samples.size()};
  int largest = 0;
  size_t differing = 0;
  for (size_t i = 0; i < a.samples.size(); i++) {
    int d = std::abs(int(a.samples[i]) - int(b.samples[i]));
    largest = std::max(largest, d);
    differing += d != 0;
  }
  return {largest, differing};
}

// Plays the client of the encoder: offers rows, calls the driver and drains its buffer until it
// returns to step 1 or fails. The table pointers refer into setup, and setup.bufferSize must not
// exceed JpegOutputBufferSize, the real size of the local buffer.
EncodeOutcome Encode(const std::vector<Plane> &picture, const EncodeSetup &setup) {
  EncodeOutcome out;
  JpegEncodeState state{};
  JpegCompressInfo codec{};
  JpegCompressMethods methods{};
  JpegCompressMemoryMethods memory{};
  uint8_t buffer[JpegOutputBufferSize];
  EXPECT_EQ(JpegPrepareEncoder(&codec, &methods, &memory), 0);
  codec.outputBuffer = state.outputBuffer = buffer;
  codec.outputBufferSize = setup.bufferSize;
  state.codec = &codec;
  state.methods = &methods;
  state.memoryMethods = &memory;
  state.components = setup.components;
  state.width = picture[0].width;
  state.height = picture[0].height;
  std::copy(setup.h, setup.h + 3, state.hSamples);
  std::copy(setup.v, setup.v + 3, state.vSamples);
  state.qTable = setup.qList.data();
  state.qTableLength = int32_t(setup.qList.size());
  state.acTable = setup.acList.data();
  state.acTableLength = int32_t(setup.acList.size());
  state.dcTable = setup.dcList.data();
  state.dcTableLength = int32_t(setup.dcList.size());
  // extraRows offers more rows than the declared height. Their pointers repeat the last real row,
  // so the picture needs no additional samples.
  int total = state.height + setup.extraRows;
  std::vector<std::vector<uint8_t *>> rows(picture.size());
  for (size_t p = 0; p < picture.size(); p++)
    for (int y = 0; y < total; y++)
      rows[p].push_back(const_cast<uint8_t *>(&picture[p].samples[size_t(std::min(y, state.height - 1)) *
                                                                  size_t(state.width)]));
  while (out.calls < 10000000) {
    // These are the steps in which the loop treats the driver as waiting for rows. Once all rows
    // are fed, it is moved on to step 13 from one of these only; in other steps it is called again
    // with no rows, to finish what it has pending.
    bool feeding = state.step == 5 || state.step == 10 || state.step == 11;
    state.rowsAvailable = 0;
    if (state.rowsFed < total) {
      // The offer starts at rowsFed, which this loop only reads, so rows the driver has not
      // counted as fed are offered again.
      state.rowsAvailable = std::min(setup.perCall, total - state.rowsFed);
      state.rows0 = rows[0].data() + state.rowsFed;
      if (picture.size() == 3) {
        state.rows1 = rows[1].data() + state.rowsFed;
        state.rows2 = rows[2].data() + state.rowsFed;
      }
    } else if (feeding) {
      state.step = 13;
    }
    int result = JpegEncodeDriver(&state);
    out.calls++;
    if (result < 0) {
      out.error = state.errorCode;
      // Leaving the loop instead of returning lets the pools be released below, and keeps the
      // bytes written before the error.
      break;
    }
    EXPECT_LE(state.bytesOut, setup.bufferSize);
    out.stream.insert(out.stream.end(), buffer, buffer + state.bytesOut);
    // The bytes have been copied out, so the count is reset to let the next call fill the buffer
    // from its start. The test for step 1 comes after the copy, or the end of the stream would be
    // lost.
    codec.outCount = 0;
    if (state.step == 1) break;
  }
  if (memory.freeAll) {
    EXPECT_EQ(memory.freeAll(&codec), 0);
  }
  return out;
}

}  // namespace jpeg_test
