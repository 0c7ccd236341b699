// The sleep-until service: the sleeping clients in one list sorted by wake
// time, a block handler that shortens the wait to the earliest wake time and
// a wakeup handler that wakes what is due.  The handlers are registered
// with the first sleeper and removed when the list runs empty.
#include "sleep_until.h"

#include "allocator.h"
#include "block_wakeup.h"
#include "client.h"
#include "client_connections.h"
#include "generation.h"
#include "platform/dos/clock.h"
#include "wait_loop.h"

namespace {

struct SleepUntilState {
  ResourceType type;
  uint32_t typeGeneration;  // the generation the type was made in
  bool handlersRegistered;
  SleepTimer *pending;  // earliest first; equal times in the order added
};
SleepUntilState Sleepers;

// The clock's milliseconds with the server time's month, carried when the
// clock has wrapped since the server time was taken.
ServerTime Now() {
  ServerTime now = CurrentServerTime;
  uint32_t milliseconds = CurrentMilliseconds();
  if (milliseconds < now.milliseconds) now.months += 1;
  now.milliseconds = milliseconds;
  return now;
}

bool IsDue(const SleepTimer *node, ServerTime now) { return TimeStampOrder(node->wakeTime, now) <= 0; }

// Ends the first sleep through its resource; true when one was due.
bool WakeFirstDue(ServerTime now) {
  SleepTimer *first = Sleepers.pending;
  if (!first || !IsDue(first, now)) return false;
  ReleaseResourceOfType(first->resource, Sleepers.type, false);
  // The resource is always there while the node is pending; should it not
  // be, the node must still leave the list, or this would never end.
  if (Sleepers.pending == first) sleepFreeTimer(first, first->resource);
  return true;
}

void sleepBlockHandler(void *, WaitTime **timeout, DescriptorMask *) {
  if (!Sleepers.pending) return;
  ServerTime now = Now();
  // A woken client may already have input waiting: do not sleep then.
  while (WakeFirstDue(now)) LimitWaitTime(timeout, 0);
  if (Sleepers.pending) LimitWaitTime(timeout, Sleepers.pending->wakeTime.milliseconds - now.milliseconds);
}

void sleepWakeupHandler(void *, int, DescriptorMask *);

void UnregisterHandlers() {
  RemoveBlockWakeupHandlers(sleepBlockHandler, sleepWakeupHandler, nullptr);
  Sleepers.handlersRegistered = false;
}

void sleepWakeupHandler(void *, int, DescriptorMask *) {
  ServerTime now = Now();
  while (WakeFirstDue(now)) {
  }
  if (!Sleepers.pending) UnregisterHandlers();
}

void InsertByWakeTime(SleepTimer *node) {
  SleepTimer **link = &Sleepers.pending;
  while (*link && TimeStampOrder((*link)->wakeTime, node->wakeTime) <= 0) link = &(*link)->next;
  node->next = *link;
  *link = node;
}

}  // namespace

int sleepClientUntil(ClientRecord *client, ServerTime wakeTime, SleepNotifyProc notify, void *closure) {
  if (!Sleepers.type || Sleepers.typeGeneration != GenerationNumber) {
    Sleepers.type = AllocResourceType(sleepFreeTimer);
    if (!Sleepers.type) return 0;
    Sleepers.typeGeneration = GenerationNumber;
    Sleepers.handlersRegistered = false;
    Sleepers.pending = nullptr;
  }
  auto *node = static_cast<SleepTimer *>(ServerAlloc(sizeof(SleepTimer)));
  if (!node) return 0;
  *node = {nullptr, wakeTime, client, FakeClientID(client->index), nullptr, closure};
  if (!Sleepers.handlersRegistered) {
    if (!AddBlockWakeupHandlers(sleepBlockHandler, sleepWakeupHandler, nullptr)) {
      ServerFree(node);
      return 0;
    }
    Sleepers.handlersRegistered = true;
  }
  // Added before its notify procedure is set: a failed add frees the node
  // without waking anybody.
  if (!AddResource(node->resource, Sleepers.type, node)) return 0;
  node->notify = notify ? notify : sleepWakeClient;
  InsertByWakeTime(node);
  StopReadingClient(client);
  return 1;
}

void sleepWakeClient(ClientRecord *client, void *) {
  if (!client->gone) ResumeReadingClient(client);
}

int sleepFreeTimer(void *value, ResourceId) {
  auto *node = static_cast<SleepTimer *>(value);
  for (SleepTimer **link = &Sleepers.pending; *link; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      break;
    }
  }
  if (node->notify) node->notify(node->client, node->closure);
  ServerFree(node);
  return 0;
}
