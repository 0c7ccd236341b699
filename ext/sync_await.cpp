// SYNC's Await: a block of wait conditions, one trigger each, made a
// resource of the waiting client, which is not read until one of them
// fires; then CounterNotify events report the conditions that hold.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "client_connections.h"
#include "event_writing.h"
#include "ext/extension_requests.h"
#include "ext/sync.h"

// Conditions() starts right behind the header, so the header's size must leave the first SyncAwait
// aligned.
static_assert(sizeof(SyncAwaitHeader) % alignof(SyncAwait) == 0);

namespace {

// Seven 32-bit words: counter, value type, wait value (two), test type and threshold (two).
constexpr int ConditionBytes = 28;

struct CounterNotifyEvent {
  uint8_t type, kind;
  uint16_t sequence;
  uint32_t counter;
  uint32_t waitHigh, waitLow;
  uint32_t counterHigh, counterLow;
  uint32_t time;
  uint16_t count;
  uint8_t destroyed;
  uint8_t pad;
};
static_assert(sizeof(CounterNotifyEvent) == WirePacketSize);

SyncValue RequestValue(const ClientRecord *client, int offset) {
  return SyncValueOf(RequestCard32(client, offset), RequestCard32(client, offset + 4));
}

// Whether the condition is reported: its counter is going, or it has got
// past its test value by the threshold (in the test's direction).
bool Reported(const SyncAwait &await) {
  // Never null here, since InitCondition refuses a counter ID of 0.
  const SyncCounter *counter = await.trigger.counter;
  if (counter->beingDestroyed) return true;
  SyncValue difference;
  // A difference outside the 64-bit range leaves the condition unreported.
  if (__builtin_sub_overflow(counter->value, await.trigger.testValue, &difference)) return false;
  bool positive = await.trigger.testType == SyncPositiveTransition || await.trigger.testType == SyncPositiveComparison;
  return positive ? difference >= await.threshold : difference <= await.threshold;
}

// Sends all events in one write. If the buffer cannot be had, nothing is sent and the caller
// carries on.
void syncSendCounterNotify(ClientRecord *client, SyncAwait **awaits, int count) {
  if (client->gone || count == 0) return;
  auto *events = static_cast<WireEvent *>(ServerAlloc(long(count) * long(sizeof(WireEvent))));
  if (!events) return;
  uint32_t time = syncTimestamp();
  for (int i = 0; i < count; i++) {
    const SyncTrigger &trigger = awaits[i]->trigger;
    CounterNotifyEvent event = {};
    event.type = uint8_t(Sync.eventBase + 0);
    event.kind = 0;
    event.sequence = uint16_t(client->sequence);
    event.counter = trigger.counter->id;
    event.waitHigh = SyncHigh(trigger.testValue);
    event.waitLow = SyncLow(trigger.testValue);
    event.counterHigh = SyncHigh(trigger.counter->value);
    event.counterLow = SyncLow(trigger.counter->value);
    event.time = time;
    // Tells how many events still follow: three events carry 2, 1 and 0.
    event.count = uint16_t(count - 1 - i);
    event.destroyed = trigger.counter->beingDestroyed;
    std::memcpy(&events[i], &event, sizeof event);
  }
  WriteClientEvents(client, count, events);
  ServerFree(events);
}

// Fired and counter-destroyed procedure of every condition of a block.
void syncAwaitFired(SyncTrigger *trigger) {
  // Relies on trigger being the first member of SyncAwait.
  SyncAwaitHeader *header = reinterpret_cast<SyncAwait *>(trigger)->header;
  SyncAwait *conditions = header->Conditions();
  auto *reported = static_cast<SyncAwait **>(ServerAlloc(long(header->count) * long(sizeof(SyncAwait *))));
  if (reported) {
    int count = 0;
    for (int i = 0; i < header->count; i++)
      if (Reported(conditions[i])) reported[count++] = &conditions[i];
    syncSendCounterNotify(header->client, reported, count);
    ServerFree(reported);
  }
  // The client resumes even when no events could be built, or it would stay blocked. This comes
  // before the release, which frees the header and with it the trigger that fired.
  if (!header->client->gone) ResumeReadingClient(header->client);
  ReleaseResourceOfType(header->resource, Sync.awaitType, false);
}

// Sets up condition i of the block from the request; an error code when
// it is refused.
int InitCondition(ClientRecord *client, SyncAwaitHeader *header, int i) {
  // The conditions start after the 4-byte request header, so condition 1 begins at byte 32.
  int at = 4 + i * ConditionBytes;
  uint32_t counterId = RequestCard32(client, at);
  if (!counterId) return syncBadCounter(client, 0);
  SyncAwait *await = &header->Conditions()[i];
  SyncTrigger &trigger = await->trigger;
  trigger.valueType = RequestCard32(client, at + 4);
  trigger.waitValue = RequestValue(client, at + 8);
  trigger.testType = RequestCard32(client, at + 16);
  trigger.fired = syncAwaitFired;
  trigger.counterDestroyed = syncAwaitFired;
  if (int error = syncInitTrigger(client, &trigger, counterId, SyncTriggerBits)) return error;
  await->threshold = RequestValue(client, at + 20);
  await->header = header;
  // Counted only once its trigger is on a counter's list, so syncFreeAwait goes over finished
  // conditions alone.
  header->count += 1;
  return ErrorSuccess;
}

}  // namespace

int syncAwaitRequest(ClientRecord *client) {
  // One condition makes a request of 8 words, 32 - 4 = 28 bytes; a length of 0 gives -4 and is
  // refused.
  long bytes = long(client->requestLength) * 4 - 4;
  if (bytes < 0 || bytes % ConditionBytes) return ErrorBadLength;
  int count = int(bytes / ConditionBytes);
  if (count == 0) return FailRequest(client, ErrorBadValue, 0);
  auto *header = static_cast<SyncAwaitHeader *>(
      ServerAllocZeroed(long(sizeof(SyncAwaitHeader)) + long(count) * long(sizeof(SyncAwait))));
  if (!header) return ErrorBadAlloc;
  header->client = client;
  header->resource = FakeClientID(client->index);
  // Registered before any condition is set up, so that a later refusal can undo everything by
  // releasing this one resource.
  if (!AddResource(header->resource, Sync.awaitType, header)) return ErrorBadAlloc;
  for (int i = 0; i < count; i++) {
    if (int error = InitCondition(client, header, i)) {
      // Takes the conditions made so far off their counters.
      ReleaseResourceOfType(header->resource, Sync.awaitType, false);
      return error;
    }
  }
  // Stopped only after every condition was accepted, and before the tests, because a condition
  // that fires at once resumes the client.
  StopReadingClient(client);
  for (int i = 0; i < count; i++) {
    SyncTrigger *trigger = &header->Conditions()[i].trigger;
    // The present value is passed as the old one, so only comparisons can hold here; a transition
    // has to wait for a change of the counter.
    if (trigger->test(trigger, trigger->counter->value)) {
      trigger->fired(trigger);
      // Firing has freed the whole block, so the loop must not touch header again.
      break;
    }
  }
  return FinishRequest(client, ErrorSuccess);
}

// A trigger that syncFreeCounter has already taken off its list does no harm, as syncDeleteTrigger
// then finds no node. Header and conditions are one allocation, freed once.
int syncFreeAwait(void *value, ResourceId) {
  auto *header = static_cast<SyncAwaitHeader *>(value);
  for (int i = 0; i < header->count; i++) syncDeleteTrigger(&header->Conditions()[i].trigger);
  ServerFree(header);
  return 0;
}
