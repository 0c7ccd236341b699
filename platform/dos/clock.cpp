// The clock of the emulated DOS runtime over the host clock.  The BIOS
// tick count is not advanced by a timer interrupt: it is computed from the
// time of day whenever somebody looks at it.
#include "platform/dos/clock.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "platform/dos/dpmi.h"

namespace {

void HostTimeOfDay(DosTimeValue *now) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  now->seconds = tv.tv_sec;
  now->microseconds = static_cast<int32_t>(tv.tv_usec);
}

void HostWait(uint32_t microseconds) {
  struct timespec left = {static_cast<time_t>(microseconds / 1000000),
                          static_cast<long>(microseconds % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0) {
  }
}

// The local time zone's offset, looked up again once an hour.
int64_t LocalOffset(int64_t seconds) {
  static int64_t hour = -1;
  static int64_t offset = 0;
  if (seconds / 3600 != hour) {
    hour = seconds / 3600;
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
  }
  return offset;
}

// The PIT runs at 1193182 Hz and the BIOS counts one tick per 65536.
uint32_t TicksSinceMidnight(const DosTimeValue &now) {
  int64_t local = now.seconds + LocalOffset(now.seconds);
  int64_t day = 86400;
  uint64_t micros = static_cast<uint64_t>(((local % day) + day) % day) * 1000000u +
                    static_cast<uint64_t>(now.microseconds);
  uint32_t ticks = static_cast<uint32_t>(micros * 1193182u / (65536u * 1000000ull));
  return ticks < BiosTicksPerDay ? ticks : BiosTicksPerDay - 1;
}

uint32_t StoredTicks() {
  uint32_t ticks;
  std::memcpy(&ticks, ConventionalMemory() + BiosTickCountAddress, sizeof ticks);
  return ticks;
}

}  // namespace

DosClockSource DosClock = {HostTimeOfDay, HostWait};

void DosGetTimeOfDay(DosTimeValue *now) { DosClock.read(now); }

uint32_t CurrentMilliseconds() {
  DosTimeValue now;
  DosClock.read(&now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.seconds) * 1000u +
                               static_cast<uint64_t>(now.microseconds / 1000));
}

void DosRefreshBiosTicks() {
  DosTimeValue now;
  DosClock.read(&now);
  uint32_t ticks = TicksSinceMidnight(now);
  uint8_t *memory = ConventionalMemory();
  if (ticks < StoredTicks()) memory[BiosMidnightFlagAddress] = 1;  // the day rolled over
  std::memcpy(memory + BiosTickCountAddress, &ticks, sizeof ticks);
}

uint32_t DosBiosTickCount() {
  DosRefreshBiosTicks();
  return StoredTicks();
}

void DosBusyWait(uint32_t microseconds) { DosClock.wait(microseconds); }
