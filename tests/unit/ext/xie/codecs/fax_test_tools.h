// Test tools for the fax and PackBits codecs: bilevel test pages, the
// libtiff and netpbm programs run as oracles in a scratch directory, and
// rigs that drive the decoders and encoders the way the import and export
// elements do (strips of any size, output windows of any number of lines).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ext/xie/codecs/fax_decode.h"
#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/scratch_files.h"

namespace fax_test {

using Bytes = std::vector<uint8_t>;

// A bilevel image as PBM keeps it: rows of (width + 7) / 8 bytes, the
// leftmost pixel in the most significant bit, 1 for black, pad bits 0.
struct Bitmap {
  int width = 0, height = 0;
  Bytes rows;
  int RowBytes() const { return (width + 7) / 8; }
  bool Black(int x, int y) const { return rows[size_t(y) * RowBytes() + x / 8] >> (7 - x % 8) & 1; }
  void Set(int x, int y, bool black);
  bool operator==(const Bitmap &o) const = default;
};

// A page of text-like strokes, boxes, dots, fine alternation and lines
// that are all white, all black, black to the right edge or from pixel 0.
Bitmap MakePage(int width, int height, uint32_t seed);

// Server lines: pixel x at bit x mod 8 of byte x / 8, lines padded to
// 32-bit words; `white` is the value of a white pixel.
struct ServerLines {
  int width = 0, height = 0, pitch = 0;  // pitch in bytes
  Bytes data;
  uint8_t *Line(int y) { return data.data() + size_t(y) * pitch; }
};
ServerLines ToServer(const Bitmap &b, bool whiteIsOne);
Bitmap FromServer(const ServerLines &s, bool whiteIsOne);

using scratch_files::ReadFile;
using scratch_files::Scratch;
using scratch_files::WriteFile;
void WritePbm(const std::string &path, const Bitmap &b);
Bitmap ReadPbm(const std::string &path);
// The shell's exit status; stderr goes to *errors when given.
int RunCommand(const std::string &command, std::string *errors = nullptr);
// The python helper beside these tools (TIFF containers, PIL).
std::string Oracle(const std::string &arguments);

// A coded stream made by an oracle program, with the bitmap the matching
// decoding program gives back for it.
struct OracleStream {
  Bytes stream;        // the raw coded bytes, most significant bit first
  Bitmap decoded;      // tifftopnm's or g3topbm's bitmap of the same file
  bool minIsBlack = false;  // the file's photometric tag: coded white is black
};
// tiffcp -c <compression> of a plain TIFF of the page, one strip.
OracleStream Tiffcp(const Bitmap &page, const std::string &compression);
// pbmtog3 (switches added) decoded by g3topbm.
OracleStream Pbmtog3(const Bitmap &page, const std::string &switches);
// PIL's TIFF-2 writer, decoded by tifftopnm.
OracleStream PilTiff2(const Bitmap &page);

// Drives a decoder: the stream in strips of `piece` bytes (each in a block
// of its own, so a read outside a strip is caught), `window` output lines
// per call.
struct DecodeOutcome {
  int32_t result = 0;  // the last call's result
  int32_t linesDone = 0;
  int32_t status = 0;
  int32_t calls = 0;
  ServerLines lines;
};
DecodeOutcome RunDecoder(uint16_t technique, const Bytes &params, int width, int height, const Bytes &stream,
                         size_t piece, int window);

// Drives an encoder: `window` input lines per call, output buffers of
// `bufferSize` bytes; the stream as the export would pass it on (the last
// partial byte written, bit-reversed for LSFirst).
struct EncodeOutcome {
  int32_t result = 0;
  int32_t linesDone = 0;
  int32_t status = 0;
  FaxSetupResult setup = FaxSetupResult::Ok;
  Bytes stream;
  std::vector<size_t> bufferFills;  // bytes in each buffer passed on
};
EncodeOutcome RunEncoder(uint16_t technique, const Bytes &params, ServerLines &lines, int window,
                         size_t bufferSize);

// fax2tiff of a raw stream with the given switches, then tifftopnm; an
// empty bitmap when either fails.  fax2tiff reads the EOL and tag bit after
// the last line of a two-dimensional Group 3 stream as the start of one
// more row, which is cut off.
Bitmap Fax2Tiff(const Bytes &stream, const std::string &switches, int height);
// g3topbm of a raw stream.
Bitmap G3topbm(const Bytes &stream, const std::string &switches);
// tifftopnm of the stream inside a TIFF file of the given compression.
Bitmap TifftopnmOf(const Bytes &stream, int width, int height, const std::string &compression);

}  // namespace fax_test
