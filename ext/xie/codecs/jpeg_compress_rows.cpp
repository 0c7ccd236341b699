// The JPEG compressor's rows: rows collected into row groups of the input
// ring, each group downsampled and compressed one group behind (a group's
// last row group waits for the next), resumable when the output buffer
// fills in the middle of an MCU row, and the finish: the last group, the
// bit buffer's flush, the pools released, then EOI.
#include <algorithm>

#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/codecs/jpeg_sampling.h"

namespace {

// rows null: resume the compression that suspended.
int EncodeRows(JpegCompressInfo *c, const uint8_t *const *rows) {
  bool resuming = !rows;
  if (!resuming) {
    for (int i = 0; i < c->numComponents; i++)
      std::memcpy(c->inputSets[c->currentSet][i][c->rowsCollected], rows[i], size_t(c->imageWidth));
    if (++c->rowsCollected < c->groupRows) return JpegDone;
    c->methods->expandEdges(c, c->rowsCollected);
  }
  if (c->firstGroup) {
    JpegDownsampleRowGroup(c, c->currentSet, 0, 0);
    c->firstGroup = 0;
  } else {
    if (!resuming) JpegDownsampleRowGroup(c, c->currentSet, 9, 7);
    int result = c->methods->compressMcuRows(c, c->mcuRowsPerCall);
    if (result != JpegDone) return result;
    c->mcuRowsDone += c->mcuRowsPerCall;
    JpegDownsampleRowGroup(c, c->currentSet, 0, 0);
  }
  for (int j = 1; j <= 6; j++) JpegDownsampleRowGroup(c, c->currentSet, j, j);
  c->currentSet ^= 1;
  c->rowsCollected = 0;
  return JpegDone;
}

int FeedRows(JpegCompressInfo *c, int rowsFed, const uint8_t *const *rows) {
  int result;
  if (c->suspendState == 0) {
    if (c->rowsCollected == 0) {
      c->groupRows = std::min(c->rowsPerGroup, c->imageHeight - rowsFed);
      if (c->groupRows <= 0) return JpegDone;  // past the last row
    }
    result = EncodeRows(c, rows);
  } else if (c->suspendState == 3) {
    result = EncodeRows(c, nullptr);
  } else {
    return JpegDone;
  }
  if (result == JpegSuspended) {
    c->suspendState = 3;
    return 2;
  }
  return result;
}

}  // namespace

int JpegEncodeSingleRows(JpegCompressInfo *c, int rowsFed, const uint8_t *row) {
  const uint8_t *rows[1] = {row};
  return FeedRows(c, rowsFed, rows);
}

int JpegEncodeTripleRows(JpegCompressInfo *c, int rowsFed, const uint8_t *row0, const uint8_t *row1,
                         const uint8_t *row2) {
  const uint8_t *rows[3] = {row0, row1, row2};
  return FeedRows(c, rowsFed, rows);
}

int JpegFinishCompress(JpegCompressInfo *c) {
  if (c->finishStep == 0) {
    // Every row must have been fed: the last MCU row is the only one left.
    if (c->firstGroup || c->rowsCollected || c->mcuRows - c->mcuRowsDone != c->mcuRowsPerCall) return JpegFailed;
    if (c->suspendState != 3) JpegDownsampleRowGroup(c, c->currentSet ^ 1, 7, 7);
    int result = c->methods->compressMcuRows(c, c->mcuRowsPerCall);
    if (result != JpegDone) return result;
    c->mcuRowsDone = c->mcuRows;
    c->finishStep = 1;
  }
  c->suspendState = 0;
  if (c->finishStep == 1) {
    int result = c->methods->entropyEncodeFinish(c);
    if (result != JpegDone) return result;
    c->finishStep = 2;
  }
  return JpegReleaseCompressor(c);
}

int JpegEndEncode(JpegCompressInfo *c) {
  if (c->suspendState == 0 || c->suspendState == 3) {
    int result = c->methods->finishCompress(c);
    if (result == JpegSuspended) {
      c->suspendState = 3;
      return 2;
    }
    if (result != JpegDone) return result;
  }
  if (c->suspendState == 0 || c->suspendState == 7) {
    int result = c->methods->writeFileTrailer(c);
    if (result == 2) {
      c->suspendState = 7;
      return 2;
    }
    if (result != JpegDone) return result;
  }
  return JpegDone;
}
