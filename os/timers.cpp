// Server timers: one list of pending timers sorted by expiry, armed and
// released by any layer but fired only from the wait loop.  Expiries are
// compared by signed difference so that timers survive the wrap of the
// 32-bit millisecond clock (about every 49.7 days).
#include "timers.h"

#include "allocator.h"

static ServerTimer *PendingTimers = nullptr;

ServerTimer *FirstPendingTimer() { return PendingTimers; }

// The link that holds timer in the pending list, or null when it is not
// pending.
static ServerTimer **LinkOf(ServerTimer *timer) {
  for (ServerTimer **link = &PendingTimers; *link; link = &(*link)->next)
    if (*link == timer) return link;
  return nullptr;
}

// Inserts before the first pending timer expiring at or after this one, so
// that among equal expiries the timer armed last fires first.
static void InsertPending(ServerTimer *timer) {
  ServerTimer **link = &PendingTimers;
  while (*link && !TimeNotAfter(timer->expiry, (*link)->expiry)) link = &(*link)->next;
  timer->next = *link;
  *link = timer;
}

ServerTimer *ArmTimer(ServerTimer *timer, int flags, uint32_t time, TimerCallback callback, void *argument) {
  uint32_t now = CurrentMilliseconds();
  if (!timer) {
    timer = static_cast<ServerTimer *>(ServerAlloc(sizeof(ServerTimer)));
    if (!timer) return nullptr;
    timer->next = nullptr;
  } else if (ServerTimer **link = LinkOf(timer)) {
    *link = timer->next;
    timer->next = nullptr;
    if (flags & ArmRunPending) timer->callback(timer, now, timer->argument);
  }
  if (time == 0) return timer;
  timer->expiry = (flags & ArmAbsolute) ? time : now + time;
  timer->callback = callback;
  timer->argument = argument;
  if (TimeNotAfter(timer->expiry, now)) {
    timer->next = nullptr;
    uint32_t interval = callback(timer, now, argument);
    if (interval == 0) return timer;
    timer->expiry = now + interval;
  }
  InsertPending(timer);
  return timer;
}

void FireTimer(ServerTimer *timer, uint32_t now, ServerTimer **link) {
  *link = timer->next;
  timer->next = nullptr;
  uint32_t interval = timer->callback(timer, now, timer->argument);
  if (interval) ArmTimer(timer, 0, interval, timer->callback, timer->argument);
}

int FireTimerNow(ServerTimer *timer) {
  ServerTimer **link = LinkOf(timer);
  if (!link) return 0;
  FireTimer(timer, CurrentMilliseconds(), link);
  return 1;
}

void ReleaseTimer(ServerTimer *timer) {
  if (!timer) return;
  if (ServerTimer **link = LinkOf(timer)) *link = timer->next;
  ServerFree(timer);
}

void RunDueTimers() { RunDueTimersAt(CurrentMilliseconds()); }

// Timers re-armed meanwhile expire after now and wait for a later pass.
void RunDueTimersAt(uint32_t now) {
  while (PendingTimers && TimeNotAfter(PendingTimers->expiry, now)) FireTimer(PendingTimers, now, &PendingTimers);
}

void FreeAllTimers() {
  while (ServerTimer *timer = PendingTimers) {
    PendingTimers = timer->next;
    ServerFree(timer);
  }
}
