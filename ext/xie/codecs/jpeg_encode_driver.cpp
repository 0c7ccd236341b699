// The JPEG encode driver: Begin writes the headers into the empty output
// buffer, then every call feeds the offered rows one at a time until a
// completed row group has produced bytes (or the buffer filled in the
// middle of one, to be resumed by the next call), and the last call ends
// the stream with EOI.
#include "ext/xie/codecs/jpeg_encode.h"

namespace {

int Fail(JpegEncodeState *s, JpegEncodeError code) {
  s->errorCode = code;
  return -1;
}

}  // namespace

int JpegEncodeDriver(JpegEncodeState *s) {
  s->bytesOut = 0;
  s->rowsTaken = 0;
  JpegCompressInfo *c = s->codec;
  int rowResult = 0;
  bool haveResult = false;  // a row call made in this call, not yet examined
  for (;;) {
    switch (s->step) {
      case 0: s->step = 2; [[fallthrough]];
      case 2: {
        c->outCount = 0;
        int result = JpegBeginEncode(c, s->components, s->width, s->height, s->qTable, s->qTableLength, s->acTable,
                                     s->acTableLength, s->dcTable, s->dcTableLength, s->hSamples, s->vSamples);
        // The headers take at most 1,299 bytes: they always fit the empty buffer.
        if (result == JpegFailed) return Fail(s, JpegEncodeBeginFailed);
        if (result != 0) return Fail(s, JpegEncodeBeginUnexpected);
        s->step = 4;
        break;
      }
      case 4:
        s->step = 5;
        s->started = 1;
        s->bytesOut = c->outCount;
        return 0;
      case 5: s->step = s->components == 3 ? 10 : 11; break;
      case 10:
      case 11: {
        if (s->rowsAvailable <= 0) {
          s->bytesOut = c->outCount;
          return s->rowsTaken;
        }
        int k = s->rowsTaken;
        rowResult = s->step == 10 ? JpegEncodeTripleRows(c, s->rowsFed, s->rows0[k], s->rows1[k], s->rows2[k])
                                  : JpegEncodeSingleRows(c, s->rowsFed, s->rows0[k]);
        s->rowsTaken++;
        s->rowsFed++;
        s->rowsAvailable--;
        s->step = 12;
        haveResult = true;
        break;
      }
      case 12: {
        // Entered afresh: the compressor resumes the row group the full buffer interrupted.
        if (!haveResult)
          rowResult = s->components == 3 ? JpegEncodeTripleRows(c, s->rowsFed, nullptr, nullptr, nullptr)
                                         : JpegEncodeSingleRows(c, s->rowsFed, nullptr);
        haveResult = false;
        if (rowResult == 2) {
          s->bytesOut = c->outCount;
          // An MCU that does not fit even the empty buffer can never be written.
          if (s->bytesOut == 0) return Fail(s, JpegEncodeRowsFailed);
          return s->rowsTaken;
        }
        if (rowResult == JpegFailed) return Fail(s, JpegEncodeRowsFailed);
        if (rowResult != 0) return Fail(s, JpegEncodeRowsUnexpected);
        s->step = 5;
        s->bytesOut = c->outCount;
        if (s->bytesOut > 0) return s->rowsTaken;
        break;
      }
      case 13: {
        int result = JpegEndEncode(c);
        s->bytesOut = c->outCount;
        if (s->bytesOut > 0) {
          if (result == 0) s->step = 1;
          return s->rowsTaken;
        }
        if (result == 0) {
          s->step = 1;
          return s->rowsTaken;
        }
        return Fail(s, result == JpegFailed ? JpegEncodeFinishFailed : JpegEncodeFinishUnexpected);
      }
      default: return Fail(s, JpegEncodeFinished);
    }
  }
}

int EncodeJpegStrip(JpegEncodeState *s) { return JpegEncodeDriver(s); }
