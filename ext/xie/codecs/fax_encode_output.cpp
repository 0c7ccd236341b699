// The encoders' output buffer handshake: the first buffer, and the new
// buffer an encoder asked for when the last one filled.
#include "ext/xie/codecs/fax_encode_output.h"

namespace {

void TakeBuffer(FaxEncodeState *s) {
  s->outPos = s->outBuffer;
  s->outEnd = s->outBuffer + (s->outSize > 0 ? s->outSize : 0);
  s->outState = FaxOutInUse;
}

}  // namespace

bool FaxEnterEncoder(FaxEncodeState *s) {
  if (!s->started) {
    if (s->outState != FaxOutNew) {
      s->status = FaxEncodeFirstCallNoBuffer;
      return false;
    }
    TakeBuffer(s);
    s->bitCount = 0;
    s->bitBuffer = 0;
    s->started = 1;
    return true;
  }
  if (s->wantsBuffer) {
    if (s->outState != FaxOutNew) {
      s->status = FaxEncodeNoBuffer;
      return false;
    }
    TakeBuffer(s);
    s->wantsBuffer = 0;
  }
  return true;
}
