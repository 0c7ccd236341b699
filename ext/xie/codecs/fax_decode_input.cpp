// The fax decoders' strip handshake and carry window.  A strip is read up to
// four bytes before its end; those bytes move into the window, and the
// next strip's first bytes (or, after the last strip, zeros) follow them,
// so a code split between two strips reads as if they were one.  A strip of
// four bytes or fewer goes into the window whole, and the decoder asks for
// the next one without ever reading outside either.
#include "ext/xie/codecs/fax_decode_input.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes of zeros that stand for the end of the input.
constexpr int32_t EndZeros = 8;
// A code starting at the limit reads at most three bytes.
constexpr int32_t ReadAhead = 4;

const uint8_t *StripLimit(const uint8_t *strip, int32_t length) {
  return length > ReadAhead ? strip + length - ReadAhead : strip;
}

FaxInput AskForNextStrip(FaxDecodeState *s) {
  s->windowPending = 1;
  s->stripState = FaxStripWantsNext;
  return FaxInput::Wait;
}

void TakeNewStrip(FaxDecodeState *s) {
  int32_t length = std::max(s->stripLength, 0);
  int32_t copied = std::min(length, ReadAhead);
  if (copied) std::memcpy(s->window + s->windowFill, s->strip, size_t(copied));
  s->windowOld = s->windowFill;
  s->windowFill += copied;
  s->stripInWindow = length <= ReadAhead;
  // A strip that continues past the copied bytes is left for as soon as the
  // old bytes are read; one held whole is read up to four bytes from its end.
  s->inputLimit = s->window + (s->stripInWindow ? std::max(s->windowFill - ReadAhead, 0) : s->windowOld);
  s->stripState = FaxStripInUse;
}

void TakeEndZeros(FaxDecodeState *s) {
  std::memset(s->window + s->windowFill, 0, EndZeros);
  s->windowOld = s->windowFill;
  s->windowFill += EndZeros;
  s->inputLimit = s->window + s->windowOld;
  s->stripInWindow = 0;
  s->stripState = FaxStripNoMore;
}

}  // namespace

FaxEntry FaxEnterDecoder(FaxDecodeState *s, bool statusOnFirstCall) {
  if (!s->started) {
    if (s->stripState != FaxStripNew) {
      if (statusOnFirstCall) s->status = FaxStatusFirstCallNoStrip;
      return FaxEntry::Fail;
    }
    s->inputPos = s->strip;
    s->inputLimit = StripLimit(s->strip, std::max(s->stripLength, 0));
    s->bitOffset = 0;
    s->inWindow = 0;
    s->started = 1;
    s->stripState = FaxStripInUse;
    return FaxEntry::Resume;
  }
  if (!s->windowPending) return FaxEntry::Resume;
  if (s->stripState == FaxStripNew) {
    TakeNewStrip(s);
  } else if (s->finalStrip) {
    TakeEndZeros(s);
  } else {
    s->status = FaxStatusNoStrip;
    return FaxEntry::Suspend;
  }
  s->windowPending = 0;
  return FaxEntry::Resume;
}

FaxInput FaxCrossBoundary(FaxDecodeState *s) {
  if (!s->inWindow) {
    // At most four bytes of the strip are left: they start the window.
    int32_t left = int32_t(s->strip + s->stripLength - s->inputPos);
    if (left) std::memcpy(s->window, s->inputPos, size_t(left));
    s->windowFill = s->windowOld = left;
    s->inputPos = s->inputLimit = s->window;
    s->inWindow = 1;
    return AskForNextStrip(s);
  }
  if (s->stripState == FaxStripNoMore) {
    if (s->inputLimit < s->window + s->windowFill - 3) {
      // The decoder reads into the zeros: the input is exhausted, and it
      // may go on until the zeros are used up.
      if (s->status == FaxStatusOk) s->status = FaxStatusInputEnded;
      s->inputLimit = s->window + s->windowFill - 3;
      return FaxInput::Go;
    }
    return FaxInput::End;
  }
  if (!s->stripInWindow) {
    s->inputPos = s->strip + (s->inputPos - (s->window + s->windowOld));
    s->inputLimit = StripLimit(s->strip, s->stripLength);
    s->inWindow = 0;
    return FaxInput::Go;
  }
  // Everything held is in the window: keep the unread bytes, ask for more.
  int32_t keep = int32_t(s->window + s->windowFill - s->inputPos);
  std::memmove(s->window, s->inputPos, size_t(keep));
  s->windowFill = s->windowOld = keep;
  s->inputPos = s->inputLimit = s->window;
  return AskForNextStrip(s);
}
