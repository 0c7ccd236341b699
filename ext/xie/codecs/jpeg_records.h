// The JPEG baseline codec's shared records: the decompressor and compressor
// records, components, quantisation and Huffman tables, the method tables
// through which the stages call each other, the memory method tables, and
// the result and suspension conventions every stage follows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "client_values.h"

// Stage results.  A suspended stage has rewound its position: calling it
// again after more input (decoder) or an emptied output buffer (encoder)
// repeats the interrupted unit of work.  A failure rewinds nothing.
inline constexpr int JpegDone = 0;
inline constexpr int JpegSuspended = -1;
inline constexpr int JpegFailed = -999;

// The decoder sees the stream through 4 bytes of headroom (room to push a
// marker back in front of the next unread byte) and 4,096 bytes of data.
inline constexpr int32_t JpegInputHeadroom = 4;
inline constexpr int32_t JpegInputDataSize = 4096;
inline constexpr int32_t JpegInputBufferSize = JpegInputHeadroom + JpegInputDataSize;
inline constexpr int32_t JpegOutputBufferSize = 4096;

inline constexpr int JpegTableSlots = 4;
inline constexpr int JpegMaxCompsInScan = 4;
inline constexpr int JpegMaxBlocksInMcu = 10;
inline constexpr int JpegMaxSampling = 4;
// Sample rings hold 10 row groups: an MCU row's 8 and the previous row's last 2.
inline constexpr int JpegRingGroups = 10;

enum JpegColourSpace : int32_t { JpegColourUnknown = 0, JpegColourGrey = 1, JpegColourRgb = 2, JpegColourYCbCr = 3,
                                 JpegColourYiq = 4, JpegColourCmyk = 5 };

// 64 coefficients: natural order in the decoder, zig-zag order after the
// encoder's quantiser.
using JpegBlock = int16_t[64];
using JpegSampleArray = uint8_t **;
using JpegBlockArray = JpegBlock **;

struct JpegComponent {
  uint16_t id;
  uint16_t index;
  uint16_t hSamp, vSamp;
  uint16_t quantTable, dcTable, acTable;
  uint32_t trueWidth, trueHeight;    // samples
  uint16_t mcuWidth, mcuHeight, mcuBlocks;  // blocks
  uint32_t paddedWidth, paddedHeight;  // samples
};

// 64 values in zig-zag order.
struct JpegQuantTable {
  uint16_t values[64];
};

// Code-length lookahead of the decoder: a code of at most this many bits is
// found with one table read.
inline constexpr int JpegLookaheadBits = 9;

struct JpegHuffTable {
  uint8_t counts[17];  // codes of each length 1-16; entry 0 unused
  uint8_t symbols[256];
  int32_t sent;        // written once into the encoder's stream
  // Encoder: code and length per symbol (length 0: not in the table).
  uint16_t code[256];
  uint8_t length[256];
  // Decoder: per code length, the smallest code, the largest (-1 when the
  // length is empty; entry 17 ends every search) and the index of its first
  // symbol; then the lookahead: symbol | length << 8, length 0 = longer code.
  uint16_t minCode[17];
  int32_t maxCode[18];
  uint16_t firstIndex[17];
  uint16_t lookahead[1 << JpegLookaheadBits];
};

// A pool's lists.  Small objects carry a link to the previous one; sample
// and block arrays are headers (small objects) holding their chunks.
struct JpegSmallHeader;
struct JpegArrayHeader;
struct JpegPools {
  JpegSmallHeader *small;
  JpegArrayHeader *samples;
  JpegArrayHeader *blocks;
};

struct JpegDecompressInfo;
struct JpegCompressInfo;
struct JpegQuantDivisors;

// Upsampler: a component's row group `current` with its context groups
// (-1: repeat the group's own edge row) into full-size rows.
using JpegUpsampler = void (*)(JpegDecompressInfo *, const JpegComponent *, uint8_t *const *set, int above,
                               int current, int below, uint8_t *const *fullSize, int outputGroup);
// Downsampler: input group `current` (maxVSamp rows) into output group
// `outputGroup` (v rows) of the component's downsampled rows.
using JpegDownsampler = void (*)(JpegCompressInfo *, const JpegComponent *, uint8_t *const *set, int current,
                                 uint8_t *const *downsampled, int outputGroup);

// The stages of the decompressor, installed by the header stage.
struct JpegDecompressMethods {
  int (*readFileHeader)(JpegDecompressInfo *);
  int (*readScanHeader)(JpegDecompressInfo *);
  int (*resyncToRestart)(JpegDecompressInfo *, int marker);
  int (*entropyDecodeStart)(JpegDecompressInfo *);
  int (*decodeMcu)(JpegDecompressInfo *, JpegBlock *const *blocks);
  // Inverse-transforms one MCU row of every scan component into the sample
  // set at row offset firstRow.
  void (*reverseDctRow)(JpegDecompressInfo *, JpegBlockArray const *blockRows, uint8_t *const *const *set,
                        int firstRow);
  int (*selectScanMethods)(JpegDecompressInfo *);
};

struct JpegDecompressMemoryMethods {
  void *(*allocSmall)(JpegDecompressInfo *, CheckedSize size);
  int (*freeSmall)(JpegDecompressInfo *, void *object);
  JpegSampleArray (*allocSampleArray)(JpegDecompressInfo *, uint32_t width, uint32_t rows);
  int (*freeSampleArray)(JpegDecompressInfo *, JpegSampleArray array);
  JpegBlockArray (*allocBlockArray)(JpegDecompressInfo *, uint32_t blocksPerRow, uint32_t rows);
  int (*freeBlockArray)(JpegDecompressInfo *, JpegBlockArray array);
  int (*freeAll)(JpegDecompressInfo *);
};

// One decoded stream (one band, or every band of an interleaved stream).
struct JpegDecompressInfo {
  JpegDecompressMethods *methods;
  JpegDecompressMemoryMethods *memoryMethods;
  // Input: the 4,100-byte buffer and the unread bytes in its data area.
  uint8_t *inputBuffer;
  uint8_t *nextInput;
  int32_t bytesInBuffer;
  // Frame.
  int32_t imageWidth, imageHeight;
  uint16_t precision;
  int32_t colourSpace;  // recorded only
  uint8_t densityUnit;
  uint16_t xDensity, yDensity;
  uint16_t numComponents;
  JpegComponent *components;
  JpegQuantTable *quantTables[JpegTableSlots];
  JpegHuffTable *dcTables[JpegTableSlots];
  JpegHuffTable *acTables[JpegTableSlots];
  uint8_t arithDcLower[16], arithDcUpper[16], arithAcK[16];
  uint16_t restartInterval;
  uint16_t maxHSamp, maxVSamp;
  int32_t scanCount;
  // Scan.
  uint16_t compsInScan;
  JpegComponent *scanComponents[JpegMaxCompsInScan];
  int32_t mcusPerRow, mcuRows;
  uint16_t blocksInMcu;
  uint16_t mcuMembership[JpegMaxBlocksInMcu];
  int16_t lastDc[JpegMaxCompsInScan];
  uint16_t restartsToGo, nextRestart;
  // Rows.
  int32_t upSample;
  int32_t rowsPerGroup;
  uint8_t ***outputRows;  // per scan component: rowsPerGroup rows of imageWidth
  int32_t paddedWidth;
  int32_t rowsDelivered;
  int32_t mcuRowsPerCall;
  JpegBlockArray blockRow[JpegMaxCompsInScan];
  // Row pointers of the two views of each component's sample ring.
  uint8_t **sampleSets[2][JpegMaxCompsInScan];
  JpegSampleArray fullSizeRows[JpegMaxCompsInScan];
  int32_t currentSet, mcuRowsDone, resumeGroupRow, firstGroup;
  // Suspension: 0 running, 1 in the file header, 2 in the scan header, 3 in an MCU row.
  int32_t suspendState;
  uint8_t *markNext;
  int32_t markBytes;
  int32_t resumeMcu;
  JpegBlock *mcuBlocks[JpegMaxBlocksInMcu];
  // Huffman bit buffer between MCUs.
  uint64_t bitBuffer;
  int32_t bitsLeft;
  JpegPools pools;
  // Choices per stream (the method table is shared by an element's records,
  // whose streams may differ in layout).
  int (*decodeMcuRow)(JpegDecompressInfo *);
  JpegUpsampler upsamplers[JpegMaxCompsInScan];
  // Bytes of a skipped segment still to discard: a long segment is passed
  // over in pieces, never rewound to its start.
  uint32_t skipBytesLeft;
};

// The stages of the compressor.
struct JpegCompressMethods {
  int (*selectColourDefaults)(JpegCompressInfo *);
  int (*startCompress)(JpegCompressInfo *, const uint16_t *hFactors, const uint16_t *vFactors);
  int (*finishCompress)(JpegCompressInfo *);
  void (*expandEdges)(JpegCompressInfo *, int rowsPresent);
  int (*compressMcuRows)(JpegCompressInfo *, int count);
  int (*entropyEncodeStart)(JpegCompressInfo *);
  int (*encodeMcu)(JpegCompressInfo *, JpegBlock *const *blocks);
  int (*entropyEncodeFinish)(JpegCompressInfo *);
  int (*writeFileHeader)(JpegCompressInfo *);
  int (*writeScanHeader)(JpegCompressInfo *);
  int (*writeFileTrailer)(JpegCompressInfo *);
  int (*selectScanMethods)(JpegCompressInfo *);
};

struct JpegCompressMemoryMethods {
  void *(*allocSmall)(JpegCompressInfo *, CheckedSize size);
  int (*freeSmall)(JpegCompressInfo *, void *object);
  JpegSampleArray (*allocSampleArray)(JpegCompressInfo *, uint32_t width, uint32_t rows);
  int (*freeSampleArray)(JpegCompressInfo *, JpegSampleArray array);
  int (*freeAll)(JpegCompressInfo *);
};

// One encoded stream.
struct JpegCompressInfo {
  JpegCompressMethods *methods;
  JpegCompressMemoryMethods *memoryMethods;
  int32_t imageWidth, imageHeight;
  uint16_t inputComponents;
  uint16_t precision;
  int32_t inputColourSpace, colourSpace;
  int32_t writeJfif;
  uint8_t densityUnit;
  uint16_t xDensity, yDensity;
  uint16_t numComponents;
  JpegComponent *components;  // room for four
  JpegQuantTable *quantTables[JpegTableSlots];
  JpegQuantDivisors *divisors[JpegTableSlots];  // the tables prepared for the quantiser
  JpegHuffTable *dcTables[JpegTableSlots];
  JpegHuffTable *acTables[JpegTableSlots];
  uint16_t maxHSamp, maxVSamp;
  uint16_t compsInScan;
  JpegComponent *scanComponents[JpegMaxCompsInScan];
  int32_t mcusPerRow, mcuRows;
  uint16_t blocksInMcu;
  uint16_t mcuMembership[JpegMaxBlocksInMcu];
  int16_t lastDc[JpegMaxCompsInScan];
  int32_t outputBufferSize;
  int32_t rowsPerGroup, paddedWidth, rowsCollected, mcuRowsDone, mcuRowsPerCall;
  // Row pointers of the two views of each component's full-width input ring.
  uint8_t **inputSets[2][JpegMaxCompsInScan];
  JpegSampleArray downsampled[JpegMaxCompsInScan];  // v x 8 rows of padded width
  int32_t groupRows;  // rows expected in the current group
  uint16_t currentSet;
  int32_t firstGroup;
  uint64_t bitBuffer;
  int32_t bitCount;
  uint8_t *outputBuffer;
  int32_t outCount;
  // Suspension: 0 running, 3 in MCU compression, 4 a marker write, 5 in the
  // file header, 6 in the scan header, 7 in the trailer.
  int32_t checkpoint;
  int32_t suspendState;
  int32_t resumeRow, resumeColumn;
  int32_t checkpointMark;
  JpegPools pools;
  JpegDownsampler downsamplers[JpegMaxCompsInScan];
  // Finishing: 1 once the remaining MCU rows are compressed, 2 once flushed.
  int32_t finishStep;
};

// Memory pools (every block from the image extension's counted allocator).
void JpegDecompressMemoryInit(JpegDecompressInfo *, JpegDecompressMemoryMethods *);
void JpegCompressMemoryInit(JpegCompressInfo *, JpegCompressMemoryMethods *);

inline uint32_t JpegRoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }
inline uint32_t JpegDivRoundUp(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }
inline void JpegCopyRows(uint8_t *const *from, int fromRow, uint8_t *const *to, int toRow, int count, size_t width) {
  for (int i = 0; i < count; i++) std::memcpy(to[toRow + i], from[fromRow + i], width);
}
inline void JpegZeroBlocks(JpegBlock *blocks, size_t bytes) { std::memset(blocks, 0, bytes); }

// Zig-zag index -> natural (row-major) position.
extern const uint8_t JpegNaturalOrder[64];
