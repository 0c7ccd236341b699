// Server timers (one sorted list, fired only from the wait loop) and the
// millisecond clock they run on.
#pragma once
#include <cstdint>

#include "platform/dos/clock.h"  // CurrentMilliseconds, the clock timers run on
#include "wait_loop.h"

struct ServerTimer;
// (timer, now, argument) -> next interval in milliseconds from now, or 0.
using TimerCallback = uint32_t (*)(ServerTimer *timer, uint32_t now, void *argument);

struct ServerTimer {
  ServerTimer *next;
  uint32_t expiry;  // in CurrentMilliseconds
  TimerCallback callback;
  void *argument;
};

// ArmTimer flags.
constexpr int ArmAbsolute = 1 << 0;    // the time is a clock value, not an interval
constexpr int ArmRunPending = 1 << 1;  // a still-pending timer runs its callback first


// True when clock value a is at or before b, across the wrap of the clock.
inline bool TimeNotAfter(uint32_t a, uint32_t b) { return int32_t(a - b) <= 0; }

// Arms timer (or a new one when null; null on lack of memory).  A time of 0
// only stops it.
ServerTimer *ArmTimer(ServerTimer *timer, int flags, uint32_t time, TimerCallback callback, void *argument);
// Fires one pending timer; link is the list link that holds it.
void FireTimer(ServerTimer *timer, uint32_t now, ServerTimer **link);
// Fires the timer now if it is pending: 1, else 0.
int FireTimerNow(ServerTimer *timer);
void ReleaseTimer(ServerTimer *timer);
void RunDueTimers();
// Fires every timer due at the given clock value.
void RunDueTimersAt(uint32_t now);
void FreeAllTimers();
// True while some timer is pending; the first pending timer or null.
ServerTimer *FirstPendingTimer();
