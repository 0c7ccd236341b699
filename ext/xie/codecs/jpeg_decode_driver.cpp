// The JPEG decode driver: moves strip bytes into the decompressor's input
// buffer, runs the header stage until the first scan is set up and then
// the rows stage one row group per call, suspending whenever the buffered
// input runs out and asking the import element for the next strip.
#include "ext/xie/codecs/jpeg_decode.h"

namespace {

int Fail(JpegDecodeState *s, JpegDecodeError code) {
  s->errorCode = code;
  return -1;
}

// A stage that suspended with the whole buffer unread can never go on: the
// unit of work it repeats is longer than the buffer.
bool BufferFull(const JpegDecodeState *s) { return s->codec->bytesInBuffer >= JpegInputDataSize; }

// Step 3: the header stage.
int RunHeaders(JpegDecodeState *s) {
  switch (JpegBeginDecode(s->codec, s->methods, s->memoryMethods, s->upSample)) {
    case 0: s->step = 4; return 0;
    case 1: s->step = 2; return 0;
    case JpegFailed: return Fail(s, JpegDecodeHeaderFailed);
    default: return Fail(s, JpegDecodeHeaderUnexpected);
  }
}

// Step 5: the rows stage.
int RunRows(JpegDecodeState *s) {
  switch (JpegReadRows(s->codec)) {
    case 0: return 0;
    case 1: s->step = 6; return 0;
    case 2: s->step = 7; return 0;
    case 3: s->step = 8; return 0;
    case JpegFailed: return Fail(s, JpegDecodeRowsFailed);
    default: return Fail(s, JpegDecodeRowsUnexpected);
  }
}

}  // namespace

int JpegFillDecodeBuffer(JpegDecodeState *s) {
  if (s->inputEnded) return -1;
  JpegDecompressInfo *d = s->codec;
  uint8_t *data = d->inputBuffer + JpegInputHeadroom;
  int32_t unread = d->bytesInBuffer > 0 ? d->bytesInBuffer : 0;
  if (unread && d->nextInput != data) std::memmove(data, d->nextInput, size_t(unread));
  d->nextInput = data;
  uint32_t room = uint32_t(JpegInputDataSize - unread);
  uint32_t left = s->stripLength - uint32_t(s->stripNext - s->stripStart);
  uint32_t take = left < room ? left : room;
  if (take) std::memcpy(data + unread, s->stripNext, take);
  // The window moves past what was taken, so that a strip is never taken twice.
  s->stripNext += take;
  d->bytesInBuffer = unread + int32_t(take);
  d->markNext = d->nextInput;
  d->markBytes = d->bytesInBuffer;
  if (left >= room) return 0;
  if (!s->finalStrip) return 1;
  s->inputEnded = 1;
  return 2;
}

int JpegBeginDecode(JpegDecompressInfo *d, JpegDecompressMethods *methods, JpegDecompressMemoryMethods *memory,
                    int upSample) {
  d->methods = methods;
  d->memoryMethods = memory;
  d->upSample = upSample;
  return JpegDecodeSetupHeaders(d);
}

int JpegReadRows(JpegDecompressInfo *d) { return JpegDecodeRows(d); }

uint8_t ***JpegAllocRowArray(JpegDecompressInfo *d, int count, uint32_t rows, uint32_t width) {
  auto *arrays = static_cast<uint8_t ***>(d->memoryMethods->allocSmall(d, CheckedSize(count) * sizeof(uint8_t **)));
  for (int i = 0; arrays && i < count; i++)
    if (!(arrays[i] = d->memoryMethods->allocSampleArray(d, width, rows))) return nullptr;
  return arrays;
}

int JpegDecodeDriver(JpegDecodeState *s) {
  s->rowsOut = 0;
  JpegDecompressInfo *d = s->codec;
  for (;;) {
    switch (s->step) {
      case 0: s->step = 2; [[fallthrough]];
      case 2: {
        if (BufferFull(s)) return Fail(s, JpegDecodeHeaderFailed);
        int filled = JpegFillDecodeBuffer(s);
        if (filled == 1) {
          s->needStrip = 1;
          return s->rowsOut;
        }
        if (filled < 0) return Fail(s, JpegDecodeHeaderTruncated);
        if (RunHeaders(s) < 0) return -1;
        break;
      }
      case 3:
        if (RunHeaders(s) < 0) return -1;
        break;
      case 4:
        d->outputRows = JpegAllocRowArray(d, d->compsInScan, uint32_t(d->rowsPerGroup), uint32_t(d->imageWidth));
        if (!d->outputRows) return Fail(s, JpegDecodeNoRowMemory);
        s->step = 5;
        [[fallthrough]];
      case 5:
        if (RunRows(s) < 0) return -1;
        break;
      case 6: {
        if (BufferFull(s)) return Fail(s, JpegDecodeRowsFailed);
        int filled = JpegFillDecodeBuffer(s);
        if (filled == 0 || filled == 2) {
          s->step = 5;
        } else if (filled == 1) {
          s->needStrip = 1;
          return s->rowsOut;
        } else {
          return Fail(s, JpegDecodeDataTruncated);
        }
        break;
      }
      case 7:
        s->step = 5;
        d->rowsDelivered += d->rowsPerGroup;
        return s->rowsOut = d->rowsPerGroup;
      case 8:
        s->step = 1;
        return s->rowsOut = d->imageHeight - d->rowsDelivered;
      default: return Fail(s, JpegDecodeFinished);
    }
  }
}

int DecodeJpegStrip(JpegDecodeState *s) { return JpegDecodeDriver(s); }
