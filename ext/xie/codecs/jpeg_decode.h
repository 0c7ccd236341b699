// The JPEG decode driver's interface for the import elements: the per-band
// state record, the resumable driver that turns strips of a stream into
// rows, and the decompressor calls it is built on.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

// The import element's record for one decoded stream.  All zero at set-up
// except needStrip (1); the element also gives it a decompressor record
// (zeroed) with a 4,100-byte input buffer in `inputBuffer`, and the method
// tables (zeroed; shared by the element's records).
struct JpegDecodeState {
  int32_t step;       // 0 new, 2 headers, 4-8 rows, 1 image finished
  int32_t errorCode;  // 1-8 after a failed call
  int32_t upSample;   // nonzero: every component at full image size
  int32_t rowsOut;    // rows delivered by the last call
  JpegDecompressInfo *codec;
  JpegDecompressMethods *methods;
  JpegDecompressMemoryMethods *memoryMethods;
  // The current strip: its bytes, the first and the next unread one.
  uint32_t stripLength;
  const uint8_t *stripStart;
  const uint8_t *stripNext;
  int32_t needStrip;   // set by the driver: supply the next strip, then clear it
  int32_t stripCount;  // kept by the element
  int32_t finalStrip;  // the current strip is the image's last
  int32_t inputEnded;  // set by the driver once the final strip is buffered
};

// Driver errors (errorCode).
enum JpegDecodeError : int32_t {
  JpegDecodeFinished = 1,       // called after the image was finished
  JpegDecodeRowsUnexpected = 2,
  JpegDecodeHeaderTruncated = 3,  // the final strip ended inside the headers
  JpegDecodeHeaderFailed = 4,     // bad or unsupported stream, or no memory
  JpegDecodeHeaderUnexpected = 5,
  JpegDecodeNoRowMemory = 6,
  JpegDecodeRowsFailed = 7,
  JpegDecodeDataTruncated = 8,  // the final strip ended inside the coded data
};

// Rows delivered by this call (0 or more, also in rowsOut), in the first rows
// of codec->outputRows; -1 with errorCode set.
int JpegDecodeDriver(JpegDecodeState *);
int DecodeJpegStrip(JpegDecodeState *);

// 0 the buffer was topped up and the strip holds more; 1 the rest of a
// non-final strip is buffered; 2 the rest of the final strip is buffered;
// -1 the input had already ended.
int JpegFillDecodeBuffer(JpegDecodeState *);

// 0 headers read and decoding prepared; 1 more input needed; JpegFailed.
int JpegBeginDecode(JpegDecompressInfo *, JpegDecompressMethods *, JpegDecompressMemoryMethods *, int upSample);
// 0 nothing delivered yet; 1 more input needed; 2 a row group delivered;
// 3 the image is finished; JpegFailed.
int JpegReadRows(JpegDecompressInfo *);
uint8_t ***JpegAllocRowArray(JpegDecompressInfo *, int count, uint32_t rows, uint32_t width);

// The header and rows stages behind them.
int JpegDecodeSetupHeaders(JpegDecompressInfo *);
int JpegDecodeRows(JpegDecompressInfo *);
