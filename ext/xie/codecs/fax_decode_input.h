// How the fax decoders take their input: the strip handshake at each call,
// the carry window across strip boundaries, and reading codes of up to 13
// bits from the current byte and the two after it.  Input is read only up to
// four bytes before the end of what is held, so a code never reads past it.
#pragma once
#include <cstdint>

#include "ext/xie/codecs/fax_decode.h"

enum class FaxEntry { Resume, Suspend, Fail };
// Every call starts here: the first strip, or the bytes that refill the
// window the last call asked for.  Suspend: return 0; Fail: return -1.
// statusOnFirstCall: a first call without a strip records status 6.
FaxEntry FaxEnterDecoder(FaxDecodeState *state, bool statusOnFirstCall);

enum class FaxInput { Go, Wait, End };
// Called when inputPos has reached inputLimit: moves into or out of the
// window (Go), asks for the next strip (Wait: the decoder saves and returns)
// or reports the end of the input (End).
FaxInput FaxCrossBoundary(FaxDecodeState *state);

// The 24 bits that start bitOffset bits into *p, in the low 24 bits.
inline uint32_t FaxPeek24(const uint8_t *p, int32_t bitOffset) {
  return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << bitOffset) & 0xFFFFFF;
}
