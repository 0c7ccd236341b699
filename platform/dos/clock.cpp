// The clock of the emulated DOS runtime over the host clock.  Like a PC's,
// it is set once, from the host's time of day when the program starts, and
// then runs on by itself (the host's monotonic clock): setting the host's
// time does not move it.  The BIOS tick count is not advanced by a timer
// interrupt: it is computed from the time of day whenever somebody looks at
// it.
#include "platform/dos/clock.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "platform/dos/dpmi.h"

namespace {

int64_t MonotonicMicroseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void HostTimeOfDay(DosTimeValue *now) {
  static const DosTimeValue setAt = [] {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return DosTimeValue{tv.tv_sec, static_cast<int32_t>(tv.tv_usec)};
  }();
  static const int64_t startedAt = MonotonicMicroseconds();
  *now = DosTimeAfter(setAt, MonotonicMicroseconds() - startedAt);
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

DosTimeValue DosTimeAfter(DosTimeValue start, int64_t microseconds) {
  int64_t total = start.microseconds + microseconds;
  int64_t seconds = total / 1000000, rest = total % 1000000;
  if (rest < 0) {
    rest += 1000000;
    seconds--;
  }
  return {start.seconds + seconds, static_cast<int32_t>(rest)};
}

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
