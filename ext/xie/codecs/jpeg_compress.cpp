// The JPEG compressor's set-up: the defaults (the standard's example tables
// at quality 75, components 1-3), the grey form of a one-band input, the
// technique's table lists and sampling factors, the geometry of the one
// interleaved or single-component scan and its buffers, and Begin, which
// writes the file and scan headers.
#include <algorithm>

#include "ext/xie/codecs/jpeg_dct.h"
#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/codecs/jpeg_markers.h"
#include "ext/xie/codecs/jpeg_memory.h"
#include "ext/xie/codecs/jpeg_sampling.h"
#include "ext/xie/codecs/jpeg_standard_tables.h"

namespace {

int AddStandardHuff(JpegCompressInfo *c, JpegHuffTable **slot, const JpegStandardHuffTable &table) {
  return JpegAddHuffTable(c, slot, table.counts, table.symbols);
}

// Natural order to the stored zig-zag order.
void ZigZag(const uint8_t *natural, uint8_t *zigzag) {
  // The table is read as a gather: entry i names the natural position whose value goes to stored
  // place i. The two arrays must not be the same one, or values would be overwritten before they
  // are read.
  for (int i = 0; i < 64; i++) zigzag[i] = natural[JpegNaturalOrder[i]];
}

// Fills in a three-component YCbCr stream whatever the input is; selectColourDefaults, called
// last, cuts it down to one component for a grey input. That call rewrites components[0], so the
// array has to exist and be filled first. Any nonzero result is a failure.
int SetDefaults(JpegCompressInfo *c, const uint16_t *hFactors, const uint16_t *vFactors) {
  c->precision = 8;
  c->densityUnit = 0;
  c->xDensity = c->yDensity = 1;
  c->writeJfif = 1;
  c->colourSpace = JpegColourYCbCr;
  c->numComponents = 3;
  c->components = static_cast<JpegComponent *>(c->memoryMethods->allocSmall(c, 4 * sizeof(JpegComponent)));
  if (!c->components) return JpegFailed;
  for (int i = 0; i < 3; i++) {
    JpegComponent &comp = c->components[i];
    comp.id = uint16_t(i + 1);
    comp.index = uint16_t(i);
    comp.hSamp = hFactors[i];
    comp.vSamp = vFactors[i];
    // Component 0 uses tables 0, and components 1 and 2 share tables 1.
    comp.quantTable = comp.dcTable = comp.acTable = uint16_t(i ? 1 : 0);
  }
  uint8_t luminance[64], chrominance[64];
  ZigZag(JpegLuminanceQuant, luminance);
  ZigZag(JpegChrominanceQuant, chrominance);
  int percentage = JpegQualityScale(75);
  // Quality 75 scales to 200 - 150 = 50 percent, so an example entry of 17 is stored as (50 * 17 +
  // 50) / 100 = 9. These tables stay in force for each list the caller leaves empty.
  if (JpegAddQuantTable(c, 0, luminance, percentage) || JpegAddQuantTable(c, 1, chrominance, percentage) ||
      AddStandardHuff(c, &c->dcTables[0], JpegLuminanceDc) || AddStandardHuff(c, &c->acTables[0], JpegLuminanceAc) ||
      AddStandardHuff(c, &c->dcTables[1], JpegChrominanceDc) || AddStandardHuff(c, &c->acTables[1], JpegChrominanceAc))
    return JpegFailed;
  return c->methods->selectColourDefaults(c);
}

// A one-band input is a grey stream of one full-size component.
int SelectColourDefaults(JpegCompressInfo *c) {
  // Clearing the component also resets its index and its table numbers to 0, so a grey image uses
  // only the first set of tables, and sampling factors copied earlier are dropped.
  if (c->inputComponents == 1) {
    c->colourSpace = JpegColourGrey;
    c->numComponents = 1;
    JpegComponent &comp = c->components[0];
    comp = {};
    comp.id = 1;
    comp.hSamp = comp.vSamp = 1;
  }
  c->methods->writeFileHeader = JpegWriteFileHeader;
  c->methods->writeScanHeader = JpegWriteScanHeader;
  c->methods->writeFileTrailer = JpegWriteFileTrailer;
  return JpegDone;
}

int SelectScanMethods(JpegCompressInfo *c) {
  c->methods->compressMcuRows = JpegCompressMcuRows;
  c->methods->entropyEncodeStart = JpegHuffEncodeStart;
  c->methods->encodeMcu = JpegHuffEncodeMcu;
  c->methods->entropyEncodeFinish = JpegHuffEncodeFinish;
  c->methods->expandEdges = JpegExpandEdges;
  // A ratio no downsampler serves cannot be encoded.
  return JpegSelectDownsamplers(c) ? JpegDone : JpegFailed;
}

// Derives all sizes from the sampling factors. The largest factors are found in a first pass
// because each component's size in the second is a fraction of them. For a width of 17 and
// horizontal factors 2, 1, 1 the true widths are 17, 9 and 9, the padded widths 32, 16 and 16, and
// a row holds 2 MCUs.
int SetGeometry(JpegCompressInfo *c) {
  c->maxHSamp = c->maxVSamp = 1;
  for (int i = 0; i < c->numComponents; i++) {
    const JpegComponent &comp = c->components[i];
    if (comp.hSamp < 1 || comp.hSamp > JpegMaxSampling || comp.vSamp < 1 || comp.vSamp > JpegMaxSampling)
      return JpegFailed;
    c->maxHSamp = std::max(c->maxHSamp, comp.hSamp);
    c->maxVSamp = std::max(c->maxVSamp, comp.vSamp);
  }
  c->compsInScan = c->numComponents;
  int blocks = 0;
  for (int i = 0; i < c->numComponents; i++) {
    JpegComponent &comp = c->components[i];
    comp.trueWidth = JpegDivRoundUp(uint32_t(c->imageWidth) * comp.hSamp, c->maxHSamp);
    comp.trueHeight = JpegDivRoundUp(uint32_t(c->imageHeight) * comp.vSamp, c->maxVSamp);
    c->scanComponents[i] = &comp;
    // A scan of one component is not interleaved: its MCU is a single block whatever its sampling
    // factors are.
    bool single = c->numComponents == 1;
    comp.mcuWidth = single ? 1 : comp.hSamp;
    comp.mcuHeight = single ? 1 : comp.vSamp;
    comp.mcuBlocks = uint16_t(comp.mcuWidth * comp.mcuHeight);
    comp.paddedWidth = JpegRoundUp(comp.trueWidth, comp.mcuWidth * 8u);
    comp.paddedHeight = JpegRoundUp(comp.trueHeight, comp.mcuHeight * 8u);
    // Tested before the loop below writes, so mcuMembership is never filled past the limit. With
    // factors 2x2, 1x1, 1x1 the list becomes 0, 0, 0, 0, 1, 2: the component that owns each block,
    // in coding order.
    if (blocks + comp.mcuBlocks > JpegMaxBlocksInMcu) return JpegFailed;
    for (int n = 0; n < comp.mcuBlocks; n++) c->mcuMembership[blocks++] = uint16_t(i);
  }
  c->blocksInMcu = uint16_t(blocks);
  const JpegComponent &first = c->components[0];
  // With one block to an MCU, the count is simply the padded size in blocks. Otherwise an MCU
  // covers maxHSamp * 8 by maxVSamp * 8 image pixels, and a partial one at the edge counts as
  // whole.
  c->mcusPerRow = int32_t(c->numComponents == 1 ? first.paddedWidth / 8
                                                : JpegDivRoundUp(uint32_t(c->imageWidth), c->maxHSamp * 8u));
  c->mcuRows = int32_t(c->numComponents == 1 ? first.paddedHeight / 8
                                             : JpegDivRoundUp(uint32_t(c->imageHeight), c->maxVSamp * 8u));
  c->mcuRowsPerCall = c->numComponents == 1 ? first.vSamp : 1;
  return JpegDone;
}

// Needs the factors and padded sizes from SetGeometry. A row group is one MCU row at full
// resolution: with a largest vertical factor of 2 it takes 16 input rows, which become 16 rows of
// a component with factor 2 and 8 rows of one with factor 1.
int AllocateBuffers(JpegCompressInfo *c) {
  c->rowsPerGroup = c->maxVSamp * 8;
  c->paddedWidth = int32_t(JpegRoundUp(uint32_t(c->imageWidth), c->maxHSamp * 8u));
  for (int i = 0; i < c->numComponents; i++) {
    const JpegComponent &comp = c->components[i];
    // One ring per component is seen through two arrays of row pointers, kept as the component's
    // entry in each of the two input sets.
    uint8_t **views[2];
    if (!JpegAllocSampleRing(&c->pools, uint32_t(c->paddedWidth), c->maxVSamp, views)) return JpegFailed;
    c->inputSets[0][i] = views[0];
    c->inputSets[1][i] = views[1];
    c->downsampled[i] = c->memoryMethods->allocSampleArray(c, comp.paddedWidth, comp.vSamp * 8u);
    if (!c->downsampled[i]) return JpegFailed;
  }
  return JpegDone;
}

int SetQuantTablesFromParams(JpegCompressInfo *c, const uint8_t *list, int length) {
  // These bounds give 1 to 4 tables, so t stays within 0 to 3. Bytes after the last whole table
  // are ignored: a length of 100 loads one table and skips 36.
  if (length < 64 || length > 319) return JpegFailed;
  for (int t = 0; t < length / 64; t++) {
    uint8_t values[64];
    ZigZag(list + 64 * t, values);
    // The quantiser divides by these values, so a 0 from the caller becomes 1. The 100 percent
    // below then leaves each value as it is.
    for (uint8_t &v : values) v = std::max<uint8_t>(v, 1);
    if (JpegAddQuantTable(c, t, values, 100)) return JpegFailed;
  }
  return JpegDone;
}

// Two tables back to back, each 16 counts and the symbols they count.
int SetHuffTablesFromParams(JpegCompressInfo *c, JpegHuffTable **slots, const uint8_t *list, int length) {
  for (int t = 0, at = 0; t < 2; t++) {
    // Each table is measured against what is left of the list before it is read. In a list of 50
    // bytes, a first table with 12 symbols uses 28, leaving 22, so the second may count at most 6
    // symbols.
    if (length - at < 16) return JpegFailed;
    uint8_t counts[17] = {};
    int total = 0;
    // The counts are shifted to indexes 1 to 16, so that the index is the code length in bits;
    // entry 0 stays 0.
    for (int i = 1; i <= 16; i++) total += counts[i] = list[at + i - 1];
    if (total > 256 || length - at - 16 < total) return JpegFailed;
    if (JpegAddHuffTable(c, &slots[t], counts, list + at + 16)) return JpegFailed;
    at += 16 + total;
  }
  return JpegDone;
}

// The tables the quantiser divides by, for every table a component uses.
int PrepareQuantiser(JpegCompressInfo *c) {
  for (int i = 0; i < c->numComponents; i++) {
    int t = c->components[i].quantTable;
    // A table shared by several components is prepared once. A non-null pointer means done, which
    // holds for a new image only because JpegReleaseCompressor clears the pointers.
    if (c->divisors[t]) continue;
    c->divisors[t] = static_cast<JpegQuantDivisors *>(c->memoryMethods->allocSmall(c, sizeof(JpegQuantDivisors)));
    if (!c->divisors[t] || !c->quantTables[t]) return JpegFailed;
    JpegPrepareDivisors(c->quantTables[t], c->divisors[t]);
  }
  return JpegDone;
}

// Replaces the defaults with the caller's lists, where a length of 0 keeps the default. The
// entropy coder's start and the divisors come last because the divisors are computed from the
// table values and would not follow a later change.
int FinishTables(JpegCompressInfo *c, const uint8_t *qList, int qLength, const uint8_t *acList, int acLength,
                 const uint8_t *dcList, int dcLength) {
  if (qLength > 0 && SetQuantTablesFromParams(c, qList, qLength)) return JpegFailed;
  if (acLength > 0 && SetHuffTablesFromParams(c, c->acTables, acList, acLength)) return JpegFailed;
  if (dcLength > 0 && SetHuffTablesFromParams(c, c->dcTables, dcList, dcLength)) return JpegFailed;
  if (c->methods->entropyEncodeStart(c) || PrepareQuantiser(c)) return JpegFailed;
  return JpegDone;
}

// The header writers, resumed where one suspended.
int WriteHeaders(JpegCompressInfo *c) {
  // State 0 is a fresh start, 5 a file header that suspended and 6 a scan header that suspended.
  // In state 6 the file header is already complete and must not be written twice. A result of 2
  // tells the caller to call again.
  if (c->suspendState == 0 || c->suspendState == 5) {
    int result = c->methods->writeFileHeader(c);
    if (result == 2) c->suspendState = 5;
    if (result) return result;
  }
  int result = c->methods->writeScanHeader(c);
  if (result == 2) c->suspendState = 6;
  return result;
}

}  // namespace

// Gives a percentage for JpegAddQuantTable: quality 25 gives 200, 50 gives 100 and 75 gives 50.
// Quality 100 gives 0, which that function's lower clamp turns into a table of all ones. The clamp
// here also keeps 0 out of the division.
int JpegQualityScale(int quality) {
  quality = std::clamp(quality, 1, 100);
  return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

// Takes values in zig-zag order. A slot that already has a table is overwritten in place, which is
// how a caller's table replaces the default without a second allocation.
int JpegAddQuantTable(JpegCompressInfo *c, int slot, const uint8_t *values, int percentage) {
  JpegQuantTable *&table = c->quantTables[slot];
  if (!table) table = static_cast<JpegQuantTable *>(c->memoryMethods->allocSmall(c, sizeof(JpegQuantTable)));
  if (!table) return JpegFailed;
  for (int i = 0; i < 64; i++) table->values[i] = uint16_t(std::clamp((percentage * values[i] + 50) / 100, 1, 32767));
  return JpegDone;
}

int JpegAddHuffTable(JpegCompressInfo *c, JpegHuffTable **slot, const uint8_t counts[17], const uint8_t *symbols) {
  // Counts are checked before the slot is touched, so a refused table leaves the earlier one
  // intact.
  if (!JpegHuffCountsFit(counts)) return JpegFailed;
  if (!*slot) *slot = static_cast<JpegHuffTable *>(c->memoryMethods->allocSmall(c, sizeof(JpegHuffTable)));
  if (!*slot) return JpegFailed;
  int total = 0;
  for (int i = 1; i <= 16; i++) total += counts[i];
  std::memcpy((*slot)->counts, counts, 17);
  std::memcpy((*slot)->symbols, symbols, size_t(total));
  (*slot)->sent = 0;
  return JpegDone;
}

// The tables, divisors and components come from the pools just freed. Their pointers must be
// cleared with them, since the functions that add tables reuse a slot that is not null and would
// write to freed memory.
int JpegReleaseCompressor(JpegCompressInfo *c) {
  int result = JpegFreeAllPools(&c->pools);
  std::fill(std::begin(c->quantTables), std::end(c->quantTables), nullptr);
  std::fill(std::begin(c->divisors), std::end(c->divisors), nullptr);
  std::fill(std::begin(c->dcTables), std::end(c->dcTables), nullptr);
  std::fill(std::begin(c->acTables), std::end(c->acTables), nullptr);
  c->components = nullptr;
  return result;
}

int JpegStartCompress(JpegCompressInfo *c, const uint16_t *hFactors, const uint16_t *vFactors) {
  JpegReleaseCompressor(c);
  JpegCompressMemoryInit(c, c->memoryMethods);
  // Both pointers must be set before the next statement, as SetDefaults already calls the first.
  // The steps there run in order: components, then geometry, then downsamplers, then the buffers
  // sized from that geometry.
  c->methods->selectColourDefaults = SelectColourDefaults;
  c->methods->selectScanMethods = SelectScanMethods;
  if (SetDefaults(c, hFactors, vFactors) || SetGeometry(c) || c->methods->selectScanMethods(c) || AllocateBuffers(c))
    return JpegFailed;
  c->mcuRowsDone = 0;
  c->currentSet = 0;
  c->rowsCollected = 0;
  c->firstGroup = 1;
  c->finishStep = 0;
  return JpegDone;
}

// Call once before JpegBeginEncode, which starts an image only while suspendState is 0. The pools
// and table pointers are not set here, yet the first start releases them, so the record must
// arrive with them empty.
int JpegPrepareEncoder(JpegCompressInfo *c, JpegCompressMethods *methods, JpegCompressMemoryMethods *memory) {
  c->methods = methods;
  c->memoryMethods = memory;
  c->suspendState = 0;
  c->outputBufferSize = JpegOutputBufferSize;
  methods->startCompress = JpegStartCompress;
  methods->finishCompress = JpegFinishCompress;
  return 0;
}

int JpegBeginEncode(JpegCompressInfo *c, int components, int width, int height, const uint8_t *qList, int qLength,
                    const uint8_t *acList, int acLength, const uint8_t *dcList, int dcLength, const uint16_t *hFactors,
                    const uint16_t *vFactors) {
  // A call that resumes after a suspension skips all of this: its other arguments are not read,
  // and only the headers continue.
  if (c->suspendState == 0) {
    if (components != 1 && components != 3) return JpegFailed;
    if (width < 1 || height < 1) return JpegFailed;
    c->imageWidth = width;
    c->imageHeight = height;
    c->inputComponents = uint16_t(components);
    c->inputColourSpace = components == 1 ? JpegColourGrey : JpegColourRgb;
    static constexpr uint16_t FullSize[3] = {1, 1, 1};
    // For one band the caller's factors are replaced before they are read, so they may be null.
    // For three bands they are checked before startCompress releases the previous image's memory.
    if (components == 1) {
      hFactors = vFactors = FullSize;
    } else {
      int blocks = 0;
      for (int i = 0; i < 3; i++) {
        if (hFactors[i] < 1 || hFactors[i] > JpegMaxSampling || vFactors[i] < 1 || vFactors[i] > JpegMaxSampling)
          return JpegFailed;
        blocks += hFactors[i] * vFactors[i];
      }
      if (blocks > JpegMaxBlocksInMcu) return JpegFailed;
    }
    if (c->methods->startCompress(c, hFactors, vFactors) ||
        FinishTables(c, qList, qLength, acList, acLength, dcList, dcLength))
      return JpegFailed;
  }
  return WriteHeaders(c);
}
