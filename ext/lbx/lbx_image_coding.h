// The image codings of LBX PutImage and GetImage: two-dimensional fax
// coding (T.6 with its end-of-block, T.4 uncompressed mode when decoding)
// for bitmaps and PackBits for 8-bit rows.  Rows lie at a stride rounded
// up to 4 bytes; only the pixel bytes are coded.  Fax rows are taken most
// significant bit first, 1 white and 0 black.
#pragma once
#include <cstdint>

// Each encoder returns the coded bytes, or -1 when they would not fit in
// capacity (fax: when they would not leave one byte of it unused).
long lbxEncodeFax2D(const uint8_t *rows, int width, int height, uint8_t *out, long capacity);
long lbxEncodePackBits(const uint8_t *rows, int width, int height, uint8_t *out, long capacity);

// Each decoder reads at most inLength bytes and writes whole rows into
// out (outSize bytes, cleared first) until the image or the room ends;
// the number of rows decoded.  A row that cannot be decoded ends it.
int lbxDecodeFax2D(const uint8_t *in, long inLength, uint8_t *out, long outSize, int width, int height);
int lbxDecodePackBits(const uint8_t *in, long inLength, uint8_t *out, long outSize, int width, int height);

// Reverses the bits of every byte (for a server whose bitmap bit order is
// least significant bit first).
void lbxReverseBits(uint8_t *bytes, long count);

inline long lbxFaxStride(int width) { return (long(width + 7) / 8 + 3) / 4 * 4; }
inline long lbxByteStride(int width) { return (long(width) + 3) / 4 * 4; }
