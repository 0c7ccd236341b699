// PackBits coding of 8-bit image rows, each row on its own: a control byte
// n of 0 to 127 copies n + 1 literal bytes, -1 to -127 repeats the next
// byte 1 - n times, -128 is skipped.
#include <cstring>

#include "ext/lbx/lbx_image_coding.h"

namespace {

// Codes one row; the bytes written, or -1 when capacity would be passed.
long EncodeRow(const uint8_t *row, int width, uint8_t *out, long capacity) {
  long written = 0;
  long literalAt = -1;  // control byte of the open literal, -1 none
  auto put = [&](uint8_t byte) {
    if (written >= capacity) return false;
    out[written++] = byte;
    return true;
  };
  for (int x = 0; x < width;) {
    int run = 1;
    while (x + run < width && run < 128 && row[x + run] == row[x]) run++;
    // A pair followed by a single byte joins the literal before it.
    bool joinPair = run == 2 && literalAt >= 0 && out[literalAt] <= 125 && x + 2 < width &&
                    (x + 3 >= width || row[x + 3] != row[x + 2]);
    if (run >= 2 && !joinPair) {
      if (!put(uint8_t(1 - run)) || !put(row[x])) return -1;
      literalAt = -1;
      x += run;
      continue;
    }
    int take = joinPair ? 2 : 1;
    for (int k = 0; k < take; k++) {
      if (literalAt < 0 || out[literalAt] == 127) {
        literalAt = written;
        if (!put(uint8_t(0xFF))) return -1;  // becomes 0 with the first byte
      }
      out[literalAt] = uint8_t(out[literalAt] + 1);
      if (!put(row[x + k])) return -1;
    }
    x += take;
  }
  return written;
}

}  // namespace

long lbxEncodePackBits(const uint8_t *rows, int width, int height, uint8_t *out, long capacity) {
  long stride = lbxByteStride(width), written = 0;
  for (int y = 0; y < height; y++) {
    long n = EncodeRow(rows + y * stride, width, out + written, capacity - written);
    if (n < 0) return -1;
    written += n;
  }
  return written;
}

int lbxDecodePackBits(const uint8_t *in, long inLength, uint8_t *out, long outSize, int width, int height) {
  std::memset(out, 0, size_t(outSize));
  long stride = lbxByteStride(width), at = 0;
  int rows = 0;
  for (; rows < height && (rows + 1) * stride <= outSize; rows++) {
    uint8_t *row = out + rows * stride;
    for (int x = 0; x < width;) {
      if (at >= inLength) return rows;
      auto n = int8_t(in[at++]);
      if (n == -128) continue;
      if (n >= 0) {
        int count = n + 1;
        if (at + count > inLength || x + count > width) return rows;
        std::memcpy(row + x, in + at, size_t(count));
        at += count;
        x += count;
      } else {
        int count = 1 - n;
        if (at >= inLength || x + count > width) return rows;
        std::memset(row + x, in[at++], size_t(count));
        x += count;
      }
    }
  }
  return rows;
}
