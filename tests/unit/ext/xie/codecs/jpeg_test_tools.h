// Test tools for the JPEG codec: test pictures, the libjpeg-turbo programs
// run as an oracle on files in a scratch directory, stream surgery, rigs
// that drive the decode and encode drivers the way the import and export
// elements do, and small models of the codec's transforms and upsamplers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ext/xie/codecs/jpeg_decode.h"
#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/scratch_files.h"

namespace jpeg_test {

using Bytes = std::vector<uint8_t>;

// One sample plane.
struct Plane {
  int width = 0, height = 0;
  Bytes samples;
  uint8_t at(int x, int y) const { return samples[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t &at(int x, int y) { return samples[size_t(y) * size_t(width) + size_t(x)]; }
};

// A picture of 1 or 3 planes with smooth areas, edges and fine texture.
std::vector<Plane> MakePicture(int width, int height, int planes, uint32_t seed);

using scratch_files::ReadFile;
using scratch_files::Scratch;
using scratch_files::WriteFile;
void WritePnm(const std::string &path, const std::vector<Plane> &planes);
std::vector<Plane> ReadPnm(const std::string &path);
// Runs a shell command; its exit status, stderr in *errors when given.
int RunCommand(const std::string &command, std::string *errors = nullptr);

// cjpeg of the picture with the given switches.
Bytes Cjpeg(const std::vector<Plane> &picture, const std::string &switches);
// djpeg -pnm of the stream with the given switches; empty when it failed.
std::vector<Plane> Djpeg(const Bytes &stream, const std::string &switches, std::string *errors = nullptr);

// Marker segments of a stream up to and including SOS.
struct Segment {
  int marker;
  size_t offset;  // of the 0xFF
  size_t length;  // whole segment with its marker
};
std::vector<Segment> HeaderSegments(const Bytes &stream);
const Segment *FindSegment(const std::vector<Segment> &segments, int marker);
// The stream with bytes inserted at an offset.
Bytes Inserted(const Bytes &stream, size_t offset, const Bytes &bytes);
// A COM segment with a payload of n bytes.
Bytes Comment(size_t n, uint8_t fill = 'c');
// Without the JFIF segment and with component identifiers 'R', 'G', 'B',
// so that djpeg takes the components as they are.
Bytes AsRgbComponents(const Bytes &stream);

// Drives the decode driver like the import element: strips of `piece`
// bytes (the first of `firstPiece` when nonzero).
struct DecodeOutcome {
  int error = 0;       // errorCode when the driver failed, else 0
  int calls = 0;
  std::vector<Plane> planes;  // per scan component, true or full size
  std::vector<int> rowsPerCall;
};
using DctHook = std::function<void(JpegDecompressInfo *)>;
class DecoderRig {
 public:
  DecoderRig();
  ~DecoderRig();
  DecodeOutcome Run(const Bytes &stream, size_t piece, bool upSample, size_t firstPiece = 0,
                    const std::function<void(DecoderRig &)> &afterFirstCall = {});
  JpegDecodeState state{};
  JpegDecompressInfo codec{};
  JpegDecompressMethods methods{};
  JpegDecompressMemoryMethods memory{};
  uint8_t buffer[JpegInputBufferSize]{};
};

// The coefficients the rows stage inverse-transforms, per scan component
// over its padded plane (blocks row by row, 64 natural-order each); the
// decoded planes come with them.
struct Coefficients {
  struct Component {
    int blocksWide = 0, blocksHigh = 0, hSamp = 1, vSamp = 1;
    uint32_t trueWidth = 0, trueHeight = 0;
    std::vector<int16_t> blocks;
  };
  std::vector<Component> components;
  int maxHSamp = 1, maxVSamp = 1, width = 0, height = 0;
  DecodeOutcome decoded;
};
// Decodes with the headers padded (by a COM segment) to exactly one input
// buffer, so that the transform slot can be hooked before any block is
// transformed.  Empty on failure.
Coefficients DecodeCoefficients(const Bytes &stream, size_t piece);

// Models: the integer inverse DCT in either pass order (64-bit, no limits)
// over a component's blocks, giving its padded plane; and the upsamplers.
Plane ModelInverseDct(const Coefficients::Component &component, bool rowsFirst);
Plane ModelUpsample(const Plane &padded, int h, int v, int maxH, int maxV, int fullWidth);
Plane Cropped(const Plane &plane, int width, int height);
// Every h-th / v-th sample (a djpeg plane upsampled by replication, back to
// the component's own size).
Plane Decimated(const Plane &plane, int stepX, int stepY, int width, int height);
// Largest difference and count of differing samples.
std::pair<int, size_t> Compare(const Plane &a, const Plane &b);

// Drives the encode driver like the export element: rows offered `perCall`
// at a time, bytes copied out after every call.
struct EncodeOutcome {
  int error = 0;
  Bytes stream;
  int calls = 0;
};
struct EncodeSetup {
  int components = 1;
  uint16_t h[3] = {1, 1, 1}, v[3] = {1, 1, 1};
  Bytes qList, acList, dcList;
  int perCall = 1 << 30;
  int32_t bufferSize = JpegOutputBufferSize;
  int extraRows = 0;  // offered past the height
};
EncodeOutcome Encode(const std::vector<Plane> &picture, const EncodeSetup &setup);

}  // namespace jpeg_test
