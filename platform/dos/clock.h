// The clock of the emulated DOS runtime: the time of day, the server's
// 32-bit millisecond clock, the BIOS timer tick count that the BIOS data
// area holds (advanced from the same clock), and busy waits.
#pragma once
#include <cstdint>

// The runtime's time of day (seconds and microseconds since 1970).  It is
// taken from the host once and then advances steadily, so it never jumps.
struct DosTimeValue {
  int64_t seconds;
  int32_t microseconds;
};
void DosGetTimeOfDay(DosTimeValue *now);
// The time the given number of microseconds after start.
DosTimeValue DosTimeAfter(DosTimeValue start, int64_t microseconds);

// The server's clock: seconds * 1000 + microseconds / 1000 of the time of
// day, wrapping at 32 bits.
uint32_t CurrentMilliseconds();

// The BIOS data area's tick count (about 18.2 ticks a second since local
// midnight, 0x1800B0 a day) and its midnight flag.
constexpr uint32_t BiosTickCountAddress = 0x46C;
constexpr uint32_t BiosMidnightFlagAddress = 0x470;
constexpr uint32_t BiosTicksPerDay = 0x1800B0;
// A tick is a little under 55 ms: what is read once a tick is read within it.
constexpr int BiosTickMilliseconds = 55;
// Brings the tick count in conventional memory up to the clock.  Reading
// the tick count through DosMemoryGet does this itself.
void DosRefreshBiosTicks();
// The tick count, brought up to date.
uint32_t DosBiosTickCount();

// Waits at least the given number of microseconds.
void DosBusyWait(uint32_t microseconds);

// Test seam: where the time comes from and how waits pass (the host clock
// and nanosleep by default).  Unit tests install a clock of their own.
struct DosClockSource {
  void (*read)(DosTimeValue *now);
  void (*wait)(uint32_t microseconds);
};
extern DosClockSource DosClock;
