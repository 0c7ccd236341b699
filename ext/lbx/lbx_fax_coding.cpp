// Two-dimensional fax coding of bitmaps (ITU-T T.6, with the T.4 code
// tables): each row is coded against the row above it (the first against
// an all-white row) in pass, vertical and horizontal modes; the image ends
// with two EOL codes.  The decoder also takes T.4's uncompressed mode.
#include <cstring>
#include <iterator>

#include "ext/lbx/lbx_image_coding.h"

namespace {

// The code is spelled as '0' and '1' characters, first bit on the wire first; the writer and
// reader both walk the string directly.
struct RunCode {
  uint16_t run;
  const char *bits;
};

// Runs 0 to 63 are terminating codes and the multiples of 64 up to 1728 are make-up codes. No code
// is the start of another in the same colour's set, so a reader may try them in any order.
const RunCode WhiteCodes[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},      {5, "1100"},
    {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},     {10, "00111"},    {11, "01000"},
    {12, "001000"},   {13, "000011"},   {14, "110100"},   {15, "110101"},   {16, "101010"},   {17, "101011"},
    {18, "0100111"},  {19, "0001100"},  {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},
    {24, "0101000"},  {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"},
    {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"}, {47, "00001010"},
    {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"},
    {54, "00100101"}, {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
    {64, "11011"},     {128, "10010"},     {192, "010111"},    {256, "0110111"},   {320, "00110110"},
    {384, "00110111"}, {448, "01100100"},  {512, "01100101"},  {576, "01101000"},  {640, "01100111"},
    {704, "011001100"},  {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},
    {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"},    {1728, "010011011"},
};

const RunCode BlackCodes[] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},            {4, "011"},
    {5, "0011"},          {6, "0010"},          {7, "00011"},         {8, "000101"},        {9, "000100"},
    {10, "0000100"},      {11, "0000101"},      {12, "0000111"},      {13, "00000100"},     {14, "00000111"},
    {15, "000011000"},    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},  {24, "00000010111"},
    {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"}, {28, "000011001100"}, {29, "000011001101"},
    {30, "000001101000"}, {31, "000001101001"}, {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"},
    {35, "000011010011"}, {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"}, {44, "000001010100"},
    {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"}, {48, "000001100100"}, {49, "000001100101"},
    {50, "000001010010"}, {51, "000001010011"}, {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"},
    {55, "000000100111"}, {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"},     {128, "000011001000"},  {192, "000011001001"},  {256, "000001011011"},
    {320, "000000110011"},  {384, "000000110100"},  {448, "000000110101"},  {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes both colours share.
const RunCode ExtendedCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

const char PassCode[] = "0001";
const char HorizontalCode[] = "001";
// Vertical modes by a1 - b1 + 3.
const char *const VerticalCodes[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
const char EolCode[] = "000000000001";
const char UncompressedCode[] = "0000001111";

// A set bit is a white pixel and a clear bit a black one. The decoder depends on this: it zeroes
// its output and then writes only the white runs.
constexpr bool White = true;

// The leftmost pixel is the top bit of its byte: x = 10 is bit 5 of byte 1. Callers keep x below
// the width, as there is no upper check here.
bool PixelAt(const uint8_t *row, int x) { return x >= 0 && (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Position -1 stands for the imaginary white pixel before each row, where coding starts.
bool ColourAt(const uint8_t *row, int x) { return x < 0 ? White : PixelAt(row, x); }

// The first position from `from` on whose colour is not `colour`, or width.
int NextChange(const uint8_t *row, int width, int from, bool colour) {
  int x = from < 0 ? 0 : from;
  while (x < width && PixelAt(row, x) == colour) x++;
  return x;
}

// b1: the first changing element of the reference row after a0 whose
// colour is the opposite of a0's colour.
int FindB1(const uint8_t *ref, int width, int a0, bool colour) {
  // Take a reference row of width 8 with pixels 3 to 5 black. From a0 = -1 in white, b1 is 3. From
  // a0 = 4 in white, the black run under a0 is skipped to 6 first, and as no black follows, b1 is
  // 8, the width.
  int p = a0 + 1;
  // Past a run of the opposite colour that began at or before a0.
  if (ColourAt(ref, p - 1) != colour) p = NextChange(ref, width, p, !colour);
  return NextChange(ref, width, p, colour);
}

// b2: the changing element after b1.
int FindB2(const uint8_t *ref, int width, int b1, bool colour) {
  return b1 < width ? NextChange(ref, width, b1, !colour) : width;
}

// Packs code strings into bytes from the top bit down. bit_ is the next free position in the last
// byte, and 0 means a new byte is due. Once overflow_ is set, bit_ stays 0 and the buffer stays
// full, so later calls write nothing; callers need to test it only now and then.
class BitWriter {
 public:
  BitWriter(uint8_t *out, long capacity) : out_(out), capacity_(capacity) {}
  void put(const char *bits) {
    for (const char *b = bits; *b; b++) {
      if (bit_ == 0) {
        if (bytes_ >= capacity_) {
          overflow_ = true;
          return;
        }
        // Each byte is cleared as it is opened, since only the 1 bits are written after that.
        out_[bytes_++] = 0;
      }
      if (*b == '1') out_[bytes_ - 1] |= uint8_t(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  long bytes() const { return bytes_; }
  bool overflow() const { return overflow_; }

 private:
  uint8_t *out_;
  long capacity_;
  long bytes_ = 0;
  int bit_ = 0;
  bool overflow_ = false;
};

// PutRun uses the result unchecked, so it must ask only for runs that the tables hold.
const char *CodeFor(const RunCode *table, int count, int run) {
  for (int i = 0; i < count; i++)
    if (table[i].run == run) return table[i].bits;
  return nullptr;
}

void PutRun(BitWriter &w, int run, bool colour) {
  const RunCode *table = colour == White ? WhiteCodes : BlackCodes;
  int count = colour == White ? int(std::size(WhiteCodes)) : int(std::size(BlackCodes));
  // 2623 is 2560 + 63, the longest run that one make-up code and one terminating code can express.
  // A run of 5300 takes 2560 twice here, leaving 180, which then goes out as 128 and 52.
  while (run > 2623) {
    w.put(CodeFor(ExtendedCodes, int(std::size(ExtendedCodes)), 2560));
    run -= 2560;
  }
  if (run >= 64) {
    int makeUp = run / 64 * 64;
    const char *code = makeUp <= 1728 ? CodeFor(table, count, makeUp)
                                      : CodeFor(ExtendedCodes, int(std::size(ExtendedCodes)), makeUp);
    w.put(code);
    run -= makeUp;
  }
  // Written even when nothing remains: a run of 64 is the code for 64 followed by the code for 0,
  // because ReadRun stops only at a length below 64.
  w.put(CodeFor(table, count, run));
}

// The pixels from a0 to a1 - 1 always have a0's colour.
void EncodeRow(BitWriter &w, const uint8_t *row, const uint8_t *ref, int width) {
  // Starting at -1 rather than 0 lets a change at the very first pixel count as lying after a0.
  int a0 = -1;
  bool colour = White;
  while (a0 < width) {
    int a1 = NextChange(row, width, a0 + 1, colour);
    int b1 = FindB1(ref, width, a0, colour);
    int b2 = FindB2(ref, width, b1, colour);
    // The reference row's run ends before this row's run does, so the code passes over it. The
    // colour stays the same, because the current run goes on beyond b2.
    if (b2 < a1) {
      w.put(PassCode);
      a0 = b2;
      continue;
    }
    // With a1 = 5 and b1 = 6, d is -1 and index 2 gives "010". When neither row changes again,
    // both are the width and the row ends with the single bit "1".
    int d = a1 - b1;
    if (d >= -3 && d <= 3) {
      w.put(VerticalCodes[d + 3]);
      a0 = a1;
      colour = !colour;
      continue;
    }
    // Horizontal mode sends two runs, so the colour is the same again afterwards. If the first run
    // reaches the end of the row, the second has length 0 but is still written, as the decoder
    // expects a pair.
    int a2 = a1 < width ? NextChange(row, width, a1, !colour) : width;
    // The imaginary pixel at -1 is not part of the first run; counting from it would make that run
    // one too long.
    int start = a0 < 0 ? 0 : a0;
    w.put(HorizontalCode);
    PutRun(w, a1 - start, colour);
    PutRun(w, a2 - a1, !colour);
    a0 = a2;
  }
}

// Reads codes most significant bit first.
class BitReader {
 public:
  BitReader(const uint8_t *in, long length) : in_(in), bits_(length * 8) {}
  // Bits past the end of the input read as 0, whereas matches() refuses a code that would run past
  // the end.
  int peek(int count) const {
    int v = 0;
    for (int i = 0; i < count; i++) {
      long at = position_ + i;
      v = (v << 1) | (at < bits_ && (in_[at >> 3] >> (7 - (at & 7))) & 1);
    }
    return v;
  }
  bool matches(const char *bits) const {
    int n = int(std::strlen(bits));
    if (position_ + n > bits_) return false;
    for (int i = 0; i < n; i++)
      if (((in_[(position_ + i) >> 3] >> (7 - ((position_ + i) & 7))) & 1) != (bits[i] == '1')) return false;
    return true;
  }
  void skip(int count) { position_ += count; }
  bool atEnd() const { return position_ >= bits_; }

 private:
  const uint8_t *in_;
  long bits_;
  long position_ = 0;
};

// One code of a run table (make-up or terminating); -1 when none matches.
int ReadRunCode(BitReader &r, bool colour) {
  // Make-up and terminating codes are tried alike; ReadRun tells them apart by the length
  // returned, 64 or more being a make-up code.
  const RunCode *table = colour == White ? WhiteCodes : BlackCodes;
  int count = colour == White ? int(std::size(WhiteCodes)) : int(std::size(BlackCodes));
  for (int i = 0; i < count; i++)
    if (r.matches(table[i].bits)) {
      r.skip(int(std::strlen(table[i].bits)));
      return table[i].run;
    }
  for (const RunCode &code : ExtendedCodes)
    if (r.matches(code.bits)) {
      r.skip(int(std::strlen(code.bits)));
      return code.run;
    }
  return -1;
}

// A whole run: make-up codes while the length read is 64 or more, then
// a terminating code.
long ReadRun(BitReader &r, bool colour) {
  long total = 0;
  for (;;) {
    int run = ReadRunCode(r, colour);
    if (run < 0) return -1;
    total += run;
    if (run < 64) return total;
    // Bounds the sum when the input holds a long chain of make-up codes. The longest run returned
    // is 1048576 + 63, which callers then clip to the row.
    if (total > 1L << 20) return -1;
  }
}

// Only sets bits, so the row must have been zeroed beforehand. A start of -1 is taken as 0.
void FillWhite(uint8_t *row, int from, int to) {
  for (int x = from < 0 ? 0 : from; x < to; x++) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Takes a long so that a position plus a decoded run is compared with the width before it is
// narrowed to int.
int Clip(long x, int width) { return x < 0 ? 0 : x > width ? width : int(x); }

// Done means that the row reached its width. The other two end the image, and the row in progress
// is not counted; after Failed it is also cleared.
enum class RowResult { Done, EndOfBlock, Failed };

// Uncompressed mode: pattern codes of up to four white pixels and a black
// one, five white pixels, and exit codes with up to four white pixels and
// a bit giving the colour that follows.
bool ReadUncompressed(BitReader &r, uint8_t *row, int width, int *a0, bool *colour) {
  int x = *a0 < 0 ? 0 : *a0;
  for (;;) {
    // The number of zeros before the first 1 identifies the pattern. Counting stops at 11, one
    // more than the longest exit code has.
    int zeros = 0;
    while (zeros < 11 && r.peek(zeros + 1) == 0) zeros++;
    if (r.atEnd()) return false;
    if (zeros <= 4) {  // zeros white pixels, then a black one
      // For "001", two white pixels are filled and x moves by 3; the black pixel needs no write,
      // as the row starts out zeroed.
      r.skip(zeros + 1);
      FillWhite(row, x, Clip(x + zeros, width));
      x += zeros + 1;
    } else if (zeros == 5) {
      r.skip(6);  // 000001: five white pixels
      FillWhite(row, x, Clip(x + 5, width));
      x += 5;
    } else if (zeros >= 6 && zeros <= 10) {
      // For "00000001", seven zeros mean one white pixel before leaving this mode. The bit after
      // the code then gives the colour: 1 for black, 0 for white.
      r.skip(zeros + 1);
      int whites = zeros - 6;
      FillWhite(row, x, Clip(x + whites, width));
      x += whites;
      *colour = r.peek(1) ? !White : White;
      r.skip(1);
      *a0 = x > width ? width : x;
      return true;
    } else {
      return false;
    }
    // The fills above are clipped, so a pattern that overruns the row writes nothing outside it
    // before being rejected here.
    if (x > width) return false;
  }
}

// Mirrors EncodeRow: it keeps the same a0 and colour and finds b1 and b2 in the same way, so both
// sides agree on what each code means. The reference row must therefore be complete.
RowResult DecodeRow(BitReader &r, uint8_t *row, const uint8_t *ref, int width) {
  int a0 = -1;
  bool colour = White;
  // Each pass either uses up input or returns. At the end of the input no code matches and the row
  // fails, so the loop cannot spin.
  while (a0 < width) {
    int b1 = FindB1(ref, width, a0, colour);
    int b2 = FindB2(ref, width, b1, colour);
    // No mode code is the start of another, so the order of these tests does not affect the
    // result.
    if (r.matches(PassCode)) {
      r.skip(4);
      if (b2 < a0) return RowResult::Failed;
      if (colour == White) FillWhite(row, a0, b2);
      a0 = b2;
    } else if (r.matches(HorizontalCode)) {
      r.skip(3);
      long first = ReadRun(r, colour);
      long second = first < 0 ? -1 : ReadRun(r, !colour);
      if (second < 0) return RowResult::Failed;
      int start = a0 < 0 ? 0 : a0;
      // Both ends are clipped, so an overlong run fills up to the row's edge and finishes the row.
      // Of the two runs only the white one is written: the first if the current colour is white,
      // otherwise the second.
      int a1 = Clip(start + first, width), a2 = Clip(long(a1) + second, width);
      if (colour == White)
        FillWhite(row, start, a1);
      else
        FillWhite(row, a1, a2);
      a0 = a2;
    } else if (r.matches(EolCode)) {
      return RowResult::EndOfBlock;
    } else if (r.matches(UncompressedCode)) {
      r.skip(10);
      if (!ReadUncompressed(r, row, width, &a0, &colour)) return RowResult::Failed;
    } else {
      int mode = -1;
      for (int d = 0; d < 7; d++)
        if (r.matches(VerticalCodes[d])) {
          mode = d;
          break;
        }
      if (mode < 0) return RowResult::Failed;
      r.skip(int(std::strlen(VerticalCodes[mode])));
      int a1 = b1 + mode - 3;
      // A vertical code must move forward. The exception is at a0 = -1, where a1 = 0 is valid and
      // means that the row begins with black.
      if (a1 < 0 || a1 > width || (a0 >= 0 && a1 <= a0)) return RowResult::Failed;
      if (colour == White) FillWhite(row, a0, a1);
      a0 = a1;
      colour = !colour;
    }
  }
  return RowResult::Done;
}

}  // namespace

// Returns the number of bytes written, or -1 if the output did not fit. Rows are read at
// lbxFaxStride intervals, and only the first width pixels of each affect the result.
long lbxEncodeFax2D(const uint8_t *rows, int width, int height, uint8_t *out, long capacity) {
  long stride = lbxFaxStride(width);
  long rowBytes = (long(width) + 7) / 8;
  auto *white = new uint8_t[size_t(rowBytes ? rowBytes : 1)];
  std::memset(white, 0xFF, size_t(rowBytes ? rowBytes : 1));
  // The writer may use one byte less than the capacity, so a result that needs exactly capacity
  // bytes is reported as -1.
  BitWriter w(out, capacity - 1);
  const uint8_t *ref = white;
  for (int y = 0; y < height && !w.overflow(); y++) {
    const uint8_t *row = rows + y * stride;
    EncodeRow(w, row, ref, width);
    // The reference is the caller's own row, not a copy, so the input must stay unchanged during
    // the call.
    ref = row;
  }
  w.put(EolCode);
  w.put(EolCode);
  delete[] white;
  return w.overflow() ? -1 : w.bytes();
}

// Returns the number of complete rows decoded, which can be less than height when the data ends
// early, a code is bad or the output is full. All of out is cleared first, so rows not reached
// read as black.
int lbxDecodeFax2D(const uint8_t *in, long inLength, uint8_t *out, long outSize, int width, int height) {
  std::memset(out, 0, size_t(outSize));
  long stride = lbxFaxStride(width);
  long rowBytes = (long(width) + 7) / 8;
  if (stride == 0) return 0;
  auto *white = new uint8_t[size_t(rowBytes ? rowBytes : 1)];
  std::memset(white, 0xFF, size_t(rowBytes ? rowBytes : 1));
  BitReader r(in, inLength);
  const uint8_t *ref = white;
  int rows = 0;
  // Stops before a row that would not fit whole: with a stride of 4 and an outSize of 10, at most
  // two rows are decoded.
  for (; rows < height && (rows + 1) * stride <= outSize; rows++) {
    uint8_t *row = out + rows * stride;
    RowResult result = DecodeRow(r, row, ref, width);
    // Decoding cannot resume after a bad row, because each later row is coded as differences from
    // the one above it.
    if (result != RowResult::Done) {
      if (result == RowResult::Failed) std::memset(row, 0, size_t(stride));
      break;
    }
    ref = row;
  }
  delete[] white;
  return rows;
}

void lbxReverseBits(uint8_t *bytes, long count) {
  for (long i = 0; i < count; i++) {
    uint8_t b = bytes[i], r = 0;
    // Bit k moves to bit 7 - k, so 0x06 becomes 0x60. Applying the function twice restores the
    // bytes.
    for (int k = 0; k < 8; k++) r = uint8_t(r | (((b >> k) & 1) << (7 - k)));
    bytes[i] = r;
  }
}
