// The settable clock of the OS layer's tests, read through the DOS clock
// source in place of the real one: milliseconds since 1970 in 64 bits, so
// the 32-bit server clock wraps where it would.
#pragma once
#include <cstdint>

#include "platform/dos/clock.h"

namespace os_test {

inline int64_t FakeNow;

inline void ReadFakeClock(DosTimeValue *now) {
  now->seconds = FakeNow / 1000;
  now->microseconds = int32_t(FakeNow % 1000) * 1000;
}

}  // namespace os_test
