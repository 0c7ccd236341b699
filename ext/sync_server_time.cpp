// The system counter SERVERTIME: the millisecond clock with its wraps
// counted in the high word.  While a trigger waits for a later time, a block
// handler shortens the wait to that time and a wakeup handler reports it.
#include "block_wakeup.h"
#include "ext/sync.h"
#include "platform/dos/clock.h"
#include "wait_loop.h"

namespace {

struct ServerTimeCounter {
  SyncCounter *counter;
  SyncValue now;
  const SyncValue *nextTime;  // the greater bracket, while there is one
};
ServerTimeCounter ServerTimeState;

void UpdateTime() {
  SyncValue &now = ServerTimeState.now;
  uint32_t low = CurrentMilliseconds(), high = SyncHigh(now);
  if (low < SyncLow(now)) high += 1;
  now = SyncValueOf(high, low);
}

void ServerTimeQuery(SyncCounter *, SyncValue *value) {
  UpdateTime();
  *value = ServerTimeState.now;
}

void ServerTimeBlock(void *, WaitTime **timeout, DescriptorMask *) {
  if (!ServerTimeState.nextTime) return;
  UpdateTime();
  SyncValue next = *ServerTimeState.nextTime, now = ServerTimeState.now;
  if (now >= next) {
    LimitWaitTime(timeout, 0);
  } else {
    uint64_t wait = uint64_t(next) - uint64_t(now);
    LimitWaitTime(timeout, wait > UINT32_MAX ? UINT32_MAX : uint32_t(wait));
  }
}

void ServerTimeWakeup(void *, int, DescriptorMask *) {
  if (!ServerTimeState.nextTime) return;
  UpdateTime();
  if (ServerTimeState.now >= *ServerTimeState.nextTime)
    syncChangeCounter(ServerTimeState.counter, ServerTimeState.now);
}

void ServerTimeBracket(SyncCounter *, const SyncValue *, const SyncValue *greater) {
  if (greater && !ServerTimeState.nextTime) {
    if (!AddBlockWakeupHandlers(ServerTimeBlock, ServerTimeWakeup, nullptr)) return;
  } else if (!greater && ServerTimeState.nextTime) {
    RemoveBlockWakeupHandlers(ServerTimeBlock, ServerTimeWakeup, nullptr);
  }
  ServerTimeState.nextTime = greater;
}

}  // namespace

void syncInitServerTime() {
  ServerTimeState.now = SyncValueOf(0, CurrentMilliseconds());
  ServerTimeState.nextTime = nullptr;
  ServerTimeState.counter = syncCreateSystemCounter("SERVERTIME", ServerTimeState.now, 4, SyncNeverDecreases,
                                                    ServerTimeQuery, ServerTimeBracket);
}
