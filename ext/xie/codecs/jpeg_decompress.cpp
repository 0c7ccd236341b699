// The JPEG decompressor's control: the header stage (file and first scan
// header, resumable where input ran out, then the frame and scan geometry
// and every buffer of the image) and the rows stage, which decodes one MCU
// row per call into the sample ring and hands it out, at the components'
// own sizes or upsampled to full size one MCU row behind.
#include <algorithm>

#include "ext/xie/codecs/jpeg_dct.h"
#include "ext/xie/codecs/jpeg_decode.h"
#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/codecs/jpeg_markers.h"
#include "ext/xie/codecs/jpeg_memory.h"
#include "ext/xie/codecs/jpeg_sampling.h"

namespace {

int SelectScanMethods(JpegDecompressInfo *d) {
  d->decodeMcuRow = d->compsInScan == 1 ? JpegDecodeSingleMcuRow : JpegDecodeInterleavedMcuRow;
  // A ratio no upsampler serves cannot be delivered at full size.
  if (d->upSample && !JpegSelectUpsamplers(d)) return JpegFailed;
  return JpegDone;
}

void InstallMethods(JpegDecompressInfo *d) {
  *d->methods = {
      .readFileHeader = JpegReadFileHeader,
      .readScanHeader = JpegReadScanHeader,
      .resyncToRestart = JpegResyncToRestart,
      .entropyDecodeStart = JpegHuffDecodeStart,
      .decodeMcu = JpegHuffDecodeMcu,
      .reverseDctRow = JpegReverseDctRow,
      .selectScanMethods = SelectScanMethods,
  };
}

void SetDefaults(JpegDecompressInfo *d) {
  // Anything a record still holds from an earlier image goes first.
  JpegFreeAllPools(&d->pools);
  JpegDecompressMemoryInit(d, d->memoryMethods);
  InstallMethods(d);
  std::fill(std::begin(d->quantTables), std::end(d->quantTables), nullptr);
  std::fill(std::begin(d->dcTables), std::end(d->dcTables), nullptr);
  std::fill(std::begin(d->acTables), std::end(d->acTables), nullptr);
  d->components = nullptr;
  d->numComponents = 0;
  d->colourSpace = JpegColourUnknown;
  d->scanCount = 0;
  d->resumeMcu = 0;
  d->skipBytesLeft = 0;
}

// The frame's sampling and the first scan: every component of the frame, in
// frame order, each with its quantisation table (the buffers are sized by
// the scan, the rows handed out by the frame).
int CheckFrame(JpegDecompressInfo *d) {
  d->maxHSamp = d->maxVSamp = 1;
  for (int i = 0; i < d->numComponents; i++) {
    const JpegComponent &comp = d->components[i];
    if (comp.hSamp < 1 || comp.hSamp > JpegMaxSampling || comp.vSamp < 1 || comp.vSamp > JpegMaxSampling)
      return JpegFailed;
    d->maxHSamp = std::max(d->maxHSamp, comp.hSamp);
    d->maxVSamp = std::max(d->maxVSamp, comp.vSamp);
  }
  if (d->compsInScan != d->numComponents) return JpegFailed;
  for (int i = 0; i < d->numComponents; i++) {
    JpegComponent &comp = d->components[i];
    if (d->scanComponents[i] != &comp || !d->quantTables[comp.quantTable]) return JpegFailed;
    comp.trueWidth = JpegDivRoundUp(uint32_t(d->imageWidth) * comp.hSamp, d->maxHSamp);
    comp.trueHeight = JpegDivRoundUp(uint32_t(d->imageHeight) * comp.vSamp, d->maxVSamp);
  }
  d->rowsPerGroup = d->maxVSamp * 8;
  d->paddedWidth = int32_t(JpegRoundUp(uint32_t(d->imageWidth), d->maxHSamp * 8u));
  return JpegDone;
}

int SetScanGeometry(JpegDecompressInfo *d) {
  if (d->compsInScan == 1) {
    JpegComponent *comp = d->scanComponents[0];
    comp->mcuWidth = comp->mcuHeight = comp->mcuBlocks = 1;
    comp->paddedWidth = JpegRoundUp(comp->trueWidth, 8);
    comp->paddedHeight = JpegRoundUp(comp->trueHeight, 8);
    d->mcusPerRow = int32_t(comp->paddedWidth / 8);
    d->mcuRows = int32_t(comp->paddedHeight / 8);
    d->blocksInMcu = 1;
    d->mcuMembership[0] = 0;
    d->mcuRowsPerCall = comp->vSamp;
    return JpegDone;
  }
  d->mcusPerRow = int32_t(JpegDivRoundUp(uint32_t(d->imageWidth), d->maxHSamp * 8u));
  d->mcuRows = int32_t(JpegDivRoundUp(uint32_t(d->imageHeight), d->maxVSamp * 8u));
  int blocks = 0;
  for (int c = 0; c < d->compsInScan; c++) {
    JpegComponent *comp = d->scanComponents[c];
    comp->mcuWidth = comp->hSamp;
    comp->mcuHeight = comp->vSamp;
    comp->mcuBlocks = uint16_t(comp->hSamp * comp->vSamp);
    comp->paddedWidth = JpegRoundUp(comp->trueWidth, comp->hSamp * 8u);
    comp->paddedHeight = JpegRoundUp(comp->trueHeight, comp->vSamp * 8u);
    if (uint32_t(d->mcusPerRow) * 8 * comp->hSamp != comp->paddedWidth) return JpegFailed;
    if (blocks + comp->mcuBlocks > JpegMaxBlocksInMcu) return JpegFailed;
    for (int n = 0; n < comp->mcuBlocks; n++) d->mcuMembership[blocks++] = uint16_t(c);
  }
  d->blocksInMcu = uint16_t(blocks);
  d->mcuRowsPerCall = 1;
  return JpegDone;
}

int AllocateBuffers(JpegDecompressInfo *d) {
  d->scanCount++;
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    d->blockRow[c] = d->memoryMethods->allocBlockArray(d, comp->paddedWidth / 8, comp->mcuHeight);
    // The ring is as wide as the upsamplers read: the full width at the
    // component's horizontal ratio.
    uint32_t ringWidth = uint32_t(d->paddedWidth) / d->maxHSamp * comp->hSamp;
    uint8_t **views[2];
    if (!d->blockRow[c] || !JpegAllocSampleRing(&d->pools, ringWidth, comp->vSamp, views)) return JpegFailed;
    d->sampleSets[0][c] = views[0];
    d->sampleSets[1][c] = views[1];
    if (d->upSample) {
      d->fullSizeRows[c] = d->memoryMethods->allocSampleArray(d, uint32_t(d->paddedWidth), uint32_t(d->rowsPerGroup));
      if (!d->fullSizeRows[c]) return JpegFailed;
    }
  }
  return d->methods->entropyDecodeStart(d);
}

// Copies the decoded rows of every component out: its own rows when not
// upsampled, else the full-size rows.
void DeliverRows(JpegDecompressInfo *d, bool fullSize) {
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    if (fullSize)
      JpegCopyRows(d->fullSizeRows[c], 0, d->outputRows[c], 0, d->rowsPerGroup, size_t(d->imageWidth));
    else
      JpegCopyRows(d->sampleSets[d->currentSet][c], 0, d->outputRows[c], 0, comp->vSamp * 8, comp->trueWidth);
  }
}

}  // namespace

int JpegDecodeSetupHeaders(JpegDecompressInfo *d) {
  if (d->suspendState == 0) SetDefaults(d);
  if (d->suspendState != 2) {
    int result = d->methods->readFileHeader(d);
    if (result == JpegFailed) return JpegFailed;
    if (result == JpegSuspended) {
      JpegRewindToMark(d);
      return 1;
    }
    d->suspendState = 0;
  }
  int result = d->methods->readScanHeader(d);
  if (result == JpegFailed) return JpegFailed;
  if (result == JpegSuspended) {
    d->suspendState = 2;
    JpegRewindToMark(d);
    return 1;
  }
  d->suspendState = 0;
  if (CheckFrame(d) != JpegDone || SetScanGeometry(d) != JpegDone || d->methods->selectScanMethods(d) != JpegDone ||
      AllocateBuffers(d) != JpegDone)
    return JpegFailed;
  d->rowsDelivered = 0;
  d->currentSet = d->upSample ? 1 : 0;
  d->mcuRowsDone = 0;
  d->firstGroup = 1;
  return JpegDone;
}

int JpegDecodeRows(JpegDecompressInfo *d) {
  if (d->mcuRowsDone >= d->mcuRows) {
    if (d->upSample) {
      JpegUpsampleRowGroup(d, 6, 7, -1, 7);
      DeliverRows(d, true);
    }
    return 3;
  }
  bool resuming = d->suspendState == 3;
  int i = resuming ? d->resumeGroupRow : 0;
  if (!resuming && d->upSample) d->currentSet ^= 1;
  uint8_t *const *const *set = d->sampleSets[d->currentSet];
  for (; i < d->mcuRowsPerCall; i++) {
    if (i + d->mcuRowsDone >= d->mcuRows) {
      // Past the image's last block row (a component taller than one block
      // row per MCU row): the last row stands in.
      JpegDuplicateRows(set[0], d->scanComponents[0]->paddedWidth, i * 8 - 1, 8);
      continue;
    }
    if (d->decodeMcuRow(d) == JpegSuspended) {
      d->resumeGroupRow = i;
      return 1;
    }
    d->methods->reverseDctRow(d, d->blockRow, set, i * 8);
  }
  d->mcuRowsDone += d->mcuRowsPerCall;
  if (!d->upSample) {
    DeliverRows(d, false);
    return d->mcuRowsDone < d->mcuRows ? 2 : 3;
  }
  // Upsampled output lags one MCU row: each row group is filtered with its
  // neighbours, and the previous row's last group needs this row's first.
  bool first = d->firstGroup;
  if (!first) {
    JpegUpsampleRowGroup(d, 8, 9, 0, 7);
    DeliverRows(d, true);
  }
  JpegUpsampleRowGroup(d, first ? -1 : 9, 0, 1, 0);
  for (int j = 1; j <= 6; j++) JpegUpsampleRowGroup(d, j - 1, j, j + 1, j);
  d->firstGroup = 0;
  return first ? 0 : 2;
}
