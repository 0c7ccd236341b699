// The JPEG encode driver's interface for the export element: the
// per-stream state record, the resumable driver that turns offered rows
// into stream bytes in a 4,096-byte buffer, and the compressor calls it is
// built on.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

struct JpegEncodeState {
  int32_t step;       // 0 new, 2 begin, 4 headers written, 5 dispatch, 10/11 feed, 12 row call made, 13 finish, 1 finished
  int32_t errorCode;  // see JpegEncodeError
  int32_t components;  // 1, or 3 for one interleaved stream of three bands
  int32_t width, height;
  int32_t bytesOut;       // bytes waiting in outputBuffer after the call
  int32_t rowsTaken;      // rows consumed by the call (also its result)
  int32_t rowsAvailable;  // rows offered; decremented per row consumed
  int32_t rowsFed;        // rows fed to the compressor so far
  uint8_t **rows0, **rows1, **rows2;  // offered rows of bands 0-2
  JpegCompressInfo *codec;
  JpegCompressMethods *methods;
  JpegCompressMemoryMethods *memoryMethods;
  uint8_t *outputBuffer;  // the stream's 4,096 bytes (also the compressor's)
  uint8_t *outputBytes;   // kept by the caller: the next byte to copy out
  int32_t started;        // 1 once the headers are produced
  int32_t stripSize;      // kept by the caller
  uint16_t hSamples[3], vSamples[3];  // interleaved streams only
  int32_t qTableLength, acTableLength, dcTableLength;  // 0: not given
  const uint8_t *qTable, *acTable, *dcTable;
};

enum JpegEncodeError : int32_t {
  JpegEncodeFinished = 1,    // called after the stream was finished
  JpegEncodeRowsUnexpected = 2,
  JpegEncodeBeginFailed = 4,  // sampling, a table list, blocks per MCU, memory, a missing code
  JpegEncodeBeginUnexpected = 5,
  JpegEncodeRowsFailed = 7,  // a symbol without a Huffman code
  JpegEncodeFinishFailed = 10,
  JpegEncodeFinishUnexpected = 11,
};

// Rows consumed (0 or more) or -1 with errorCode set.  After each call copy
// bytesOut bytes out of outputBuffer and set codec->outCount to 0; set step
// to 13 once rowsFed has reached height.
int JpegEncodeDriver(JpegEncodeState *);
int EncodeJpegStrip(JpegEncodeState *);

// 0; stores the tables and installs start and finish of compression.
int JpegPrepareEncoder(JpegCompressInfo *, JpegCompressMethods *, JpegCompressMemoryMethods *);
// 0, 2 (suspended) or JpegFailed.
int JpegBeginEncode(JpegCompressInfo *, int components, int width, int height, const uint8_t *qList, int qLength,
                    const uint8_t *acList, int acLength, const uint8_t *dcList, int dcLength, const uint16_t *hFactors,
                    const uint16_t *vFactors);
int JpegEncodeSingleRows(JpegCompressInfo *, int rowsFed, const uint8_t *row);
int JpegEncodeTripleRows(JpegCompressInfo *, int rowsFed, const uint8_t *row0, const uint8_t *row1, const uint8_t *row2);
int JpegEndEncode(JpegCompressInfo *);

int JpegQualityScale(int quality);
// Values in zig-zag order scaled by percentage, held to 1-32767.
int JpegAddQuantTable(JpegCompressInfo *, int slot, const uint8_t *values, int percentage);
// Refused (JpegFailed) when the counts list more than 256 symbols or
// over-fill the code space.
int JpegAddHuffTable(JpegCompressInfo *, JpegHuffTable **slot, const uint8_t counts[17], const uint8_t *symbols);

// Frees every pool block of the compressor and empties its table slots
// (also what a record still holds from an earlier image).
int JpegReleaseCompressor(JpegCompressInfo *);
int JpegStartCompress(JpegCompressInfo *, const uint16_t *hFactors, const uint16_t *vFactors);
int JpegFinishCompress(JpegCompressInfo *);
