// How the fax and PackBits encoders write: the output buffer handshake at
// each call, a 32-bit accumulator whose top byte is the next byte out, and
// a full buffer that makes the encoder save its place and ask for another.
#pragma once
#include <cstdint>

#include "ext/xie/codecs/fax_encode.h"

// Every call starts here; false: return -1 (the status says why).
bool FaxEnterEncoder(FaxEncodeState *state);

inline bool FaxBufferFull(FaxEncodeState *s) {
  s->outState = FaxOutFull;
  s->wantsBuffer = 1;
  return false;
}

// Writes the accumulator's whole bytes; false when the buffer filled first.
inline bool FaxFlushBits(FaxEncodeState *s) {
  while (s->bitCount >= 8) {
    if (s->outPos == s->outEnd) return FaxBufferFull(s);
    *s->outPos++ = uint8_t(s->bitBuffer >> 24);
    s->bitBuffer <<= 8;
    s->bitCount -= 8;
  }
  return true;
}

// Adds a right-justified code below the waiting bits (at most 25 in all).
inline void FaxPutBits(FaxEncodeState *s, uint32_t code, int32_t length) {
  s->bitBuffer |= code << (32 - s->bitCount - length);
  s->bitCount += length;
}

// The next code of the run in s->run; true when it completed the run.
inline bool FaxPutRunCode(FaxEncodeState *s, int32_t colour) {
  uint32_t code;
  int32_t complete;
  int32_t length = FaxRunCode(colour, &s->run, &code, &complete);
  FaxPutBits(s, code, length);
  return complete != 0;
}

// Zero bits so that a 12-bit EOL written next ends on a byte boundary.
inline void FaxAlignEol(FaxEncodeState *s) { s->bitCount = ((s->bitCount + 3) & ~7) + 4; }

// Pads the waiting bits to a whole byte with zeros.
inline void FaxPadToByte(FaxEncodeState *s) { s->bitCount = (s->bitCount + 7) & ~7; }

inline bool FaxPutByte(FaxEncodeState *s, uint8_t byte) {
  if (s->outPos == s->outEnd) return FaxBufferFull(s);
  *s->outPos++ = byte;
  return true;
}
