// Ordering of server timestamps and the placement of a client's 32-bit time
// into the month (one wrap of the millisecond clock) nearest the current time.
#include "server_time.h"

int TimeStampOrder(ServerTime a, ServerTime b) {
  if (a.months != b.months) return a.months < b.months ? -1 : 1;
  if (a.milliseconds != b.milliseconds) return a.milliseconds < b.milliseconds ? -1 : 1;
  return 0;
}

ServerTime TimeStampFromClientTime(uint32_t clientTime) {
  if (clientTime == 0) return CurrentServerTime;
  ServerTime t{CurrentServerTime.months, clientTime};
  uint32_t now = CurrentServerTime.milliseconds;
  // More than half a wrap away on one side means the time lies in the
  // neighbouring month on the other side.
  if (clientTime > now && clientTime - now > 0x80000000u)
    t.months -= 1;
  else if (clientTime < now && now - clientTime > 0x80000000u)
    t.months += 1;
  return t;
}
