// SYNC triggers and alarms: the four trigger tests, setting a trigger up on
// a counter, alarms with their attributes, the other clients' selections of
// their events, what an alarm does when its trigger fires, AlarmNotify, and
// the alarm requests.
#include <bit>
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_writing.h"
#include "ext/extension_requests.h"
#include "ext/sync.h"

namespace {

// Works because trigger is the first member of SyncAlarm. Only a trigger embedded in an alarm may
// be passed; an await's trigger sits in a different record.
SyncAlarm *AlarmOf(SyncTrigger *trigger) { return reinterpret_cast<SyncAlarm *>(trigger); }

// All four tests hold when the trigger has no counter. The two comparison tests ignore the old
// value, so they go on holding for as long as the counter stays at or past the test value.
bool syncTestPositiveComparison(SyncTrigger *t, SyncValue) { return !t->counter || t->counter->value >= t->testValue; }
bool syncTestNegativeComparison(SyncTrigger *t, SyncValue) { return !t->counter || t->counter->value <= t->testValue; }
// Holds only for the change that crosses the test value: with a test value of 10, going from 9 to
// 12 passes and going from 10 to 11 does not. A caller that passes the present value as the old
// one gets false whenever there is a counter.
bool syncTestPositiveTransition(SyncTrigger *t, SyncValue old) {
  return !t->counter || (old < t->testValue && t->counter->value >= t->testValue);
}
// The downward mirror: with a test value of 10, going from 11 to 10 passes and going from 10 to 9
// does not.
bool syncTestNegativeTransition(SyncTrigger *t, SyncValue old) {
  return !t->counter || (old > t->testValue && t->counter->value <= t->testValue);
}

using TriggerTest = bool (*)(SyncTrigger *, SyncValue);
// By test type.
const TriggerTest TriggerTests[] = {
    syncTestPositiveTransition,
    syncTestNegativeTransition,
    syncTestPositiveComparison,
    syncTestNegativeComparison,
};

// Works out the trigger a change leaves, in `next` (which holds the value
// type, wait value and test type the change gives): its counter, test
// procedure and test value.  Changes nothing but a system counter's value,
// which it refreshes.
int CheckTrigger(ClientRecord *client, SyncTrigger *next, uint32_t counterId, uint32_t changes) {
  // An ID of 0 means no counter and is accepted here; any other ID must name an existing counter.
  if (changes & SyncCounterBit) {
    next->counter = counterId ? syncLookupCounter(client, counterId) : nullptr;
    if (counterId && !next->counter) return syncBadCounter(client, counterId);
  }
  SyncCounter *counter = next->counter;
  // Refreshed before the relative sum below, which starts from this value, and before the callers
  // test the trigger against it.
  if (counter && counter->system) counter->system->query(counter, &counter->value);
  if ((changes & SyncValueTypeBit) && next->valueType > SyncRelative)
    return FailRequest(client, ErrorBadValue, next->valueType);
  if (changes & SyncTestTypeBit) {
    // Also keeps the index into TriggerTests within its four entries.
    if (next->testType > SyncNegativeComparison) return FailRequest(client, ErrorBadValue, next->testType);
    next->test = TriggerTests[next->testType];
  }
  // A relative wait value becomes an absolute test value once, here: a wait value of 5 on a
  // counter standing at 100 gives 105, and later movement of the counter does not shift it. A
  // change that gives neither field keeps the old test value.
  if (changes & (SyncValueTypeBit | SyncValueBit)) {
    if (next->valueType == SyncAbsolute) {
      next->testValue = next->waitValue;
    } else {
      // A relative value has nothing to count from without a counter.
      if (!counter) return ErrorBadMatch;
      if (!SyncAdd(counter->value, next->waitValue, &next->testValue))
        return FailRequest(client, ErrorBadValue, SyncHigh(next->waitValue));
    }
  }
  return ErrorSuccess;
}

// The list node a checked change needs (when it moves the trigger onto a
// counter); false when it cannot be had.
bool NodeForChange(const SyncTrigger *trigger, const SyncTrigger &next, SyncTriggerNode **node) {
  *node = nullptr;
  // A trigger that stays on its counter keeps its present node, and one that ends up without a
  // counter needs none, so success with a null node is normal.
  if (!next.counter || next.counter == trigger->counter) return true;
  *node = static_cast<SyncTriggerNode *>(ServerAlloc(sizeof(SyncTriggerNode)));
  return *node != nullptr;
}

// Has no way to fail, because the node was obtained beforehand. A moved trigger must leave its old
// list before it is overwritten: syncDeleteTrigger finds that list through trigger->counter.
void ApplyTrigger(SyncTrigger *trigger, const SyncTrigger &next, SyncTriggerNode *node) {
  bool moved = next.counter != trigger->counter;
  if (moved) syncDeleteTrigger(trigger);
  *trigger = next;
  // Linking recomputes a system counter's brackets by itself. A trigger that stayed where it was
  // needs the explicit call, since its test value or test type may have changed.
  if (moved && trigger->counter)
    syncLinkTrigger(trigger, node);
  else if (!moved && trigger->counter && trigger->counter->system)
    syncComputeBrackets(trigger->counter);
}

struct AlarmNotifyEvent {
  uint8_t type, kind;
  uint16_t sequence;
  uint32_t alarm;
  uint32_t counterHigh, counterLow;
  uint32_t alarmHigh, alarmLow;
  uint32_t time;
  uint8_t state;
  uint8_t pad[3];
};
// SendEventTo copies the struct over a whole wire event, so the two sizes have to agree.
static_assert(sizeof(AlarmNotifyEvent) == WirePacketSize);

// The event is taken by value so that each receiver's own sequence number goes into a private
// copy.
void SendEventTo(ClientRecord *client, AlarmNotifyEvent event) {
  event.sequence = uint16_t(client->sequence);
  WireEvent wire;
  std::memcpy(&wire, &event, sizeof wire);
  WriteClientEvents(client, 1, &wire);
}

// Reports the alarm as it stands at the call. Callers therefore set the new state first, and
// change the test value or clear the counter only afterwards. Without a counter the value is sent
// as 0.
void syncSendAlarmNotify(SyncAlarm *alarm) {
  SyncCounter *counter = alarm->trigger.counter;
  SyncValue value = counter ? counter->value : 0;
  AlarmNotifyEvent event = {};
  event.type = uint8_t(Sync.eventBase + 1);
  event.kind = 1;
  event.alarm = alarm->id;
  event.counterHigh = SyncHigh(value);
  event.counterLow = SyncLow(value);
  event.alarmHigh = SyncHigh(alarm->trigger.testValue);
  event.alarmLow = SyncLow(alarm->trigger.testValue);
  event.time = syncTimestamp();
  event.state = alarm->state;
  // The owner's wish is the events flag; other clients want the event simply by being on the
  // selections list.
  if (alarm->events && !alarm->client->gone) SendEventTo(alarm->client, event);
  for (SyncAlarmClient *s = alarm->selections; s; s = s->next)
    if (!s->client->gone) SendEventTo(s->client, event);
}

// The test value moved on by whole deltas until the test no longer holds
// for the counter's value (at least one step), worked out at once rather
// than step by step; false when it would leave the 64-bit range.
bool AdvancedTestValue(const SyncTrigger &trigger, SyncValue delta, SyncValue *result) {
  // In 128 bits neither the difference of two 64-bit values nor the multiplied delta can overflow
  // before the range check at the end.
  __int128 value = trigger.counter->value, test = trigger.testValue, steps = 1;
  bool positive = trigger.testType == SyncPositiveComparison, negative = trigger.testType == SyncNegativeComparison;
  // With a positive comparison, value 10, test value 3 and delta 4, steps is 7 / 4 + 1 = 2 and the
  // new test value is 11, the first one above 10. For a negative test both difference and delta
  // are negative or the difference is zero, so the quotient is again not negative.
  if ((positive && delta > 0 && value >= test) || (negative && delta < 0 && value <= test)) {
    steps = (value - test) / delta + 1;
  } else if ((positive && value >= test + delta) || (negative && value <= test + delta)) {
    return false;  // a delta that never gets past the value runs out of range
  }
  // Transition tests keep the single step: a test value of 10 with delta 5 becomes 15 even if the
  // counter already stands at 40.
  __int128 next = test + steps * delta;
  if (next > SyncMaxValue || next < SyncMinValue) return false;
  *result = SyncValue(next);
  return true;
}

// Settles the alarm's new state and next test value, sends the event, and only then stores that
// test value.
void syncAlarmFired(SyncTrigger *trigger) {
  SyncAlarm *alarm = AlarmOf(trigger);
  // An inactive alarm stays on its counter's list and is still tested there, so it has to be
  // stopped here.
  if (alarm->state != SyncAlarmActive) return;
  bool comparison = trigger->testType == SyncPositiveComparison || trigger->testType == SyncNegativeComparison;
  // With a zero delta a comparison would go on holding and fire on change after change, so the
  // alarm stops after this event. A transition with zero delta stays active and can fire at the
  // next crossing.
  if (!trigger->counter || (alarm->delta == 0 && comparison)) alarm->state = SyncAlarmInactive;
  SyncValue next = trigger->testValue;
  if (alarm->state == SyncAlarmActive && !AdvancedTestValue(*trigger, alarm->delta, &next))
    alarm->state = SyncAlarmInactive;
  // The event carries the test value that was reached, together with the state that follows. If
  // the advance failed, next still equals the old test value and the store below changes nothing.
  syncSendAlarmNotify(alarm);
  trigger->testValue = next;
}

// syncFreeCounter calls this after taking the trigger off its list. The event goes out while the
// counter can still be read; then the pointer is cleared, because the counter is about to be freed
// and syncDeleteTrigger would follow it.
void syncAlarmCounterDestroyed(SyncTrigger *trigger) {
  SyncAlarm *alarm = AlarmOf(trigger);
  alarm->state = SyncAlarmInactive;
  syncSendAlarmNotify(alarm);
  trigger->counter = nullptr;
}

SyncAlarmClient *SelectionOf(SyncAlarm *alarm, ClientRecord *client) {
  for (SyncAlarmClient *s = alarm->selections; s; s = s->next)
    if (s->client == client) return s;
  return nullptr;
}

// The owner is served by a flag and needs no record. Each other client has at most one record, so
// asking again for what it already has changes nothing.
int syncSelectAlarmEvents(SyncAlarm *alarm, ClientRecord *client, bool want) {
  if (client == alarm->client) {
    alarm->events = want;
    return ErrorSuccess;
  }
  SyncAlarmClient *selection = SelectionOf(alarm, client);
  if (selection) {
    // Releasing with false leaves the unlinking and freeing of the record to syncFreeAlarmClient.
    if (!want) ReleaseResourceOfType(selection->resource, Sync.alarmClientType, false);
    return ErrorSuccess;
  }
  if (!want) return ErrorSuccess;
  selection = static_cast<SyncAlarmClient *>(ServerAlloc(sizeof(SyncAlarmClient)));
  if (!selection) return ErrorBadAlloc;
  // On the list first: a failed add frees it through the delete procedure.
  *selection = {client, FakeClientID(client->index), alarm->selections};
  alarm->selections = selection;
  // The resource's value is the alarm, not the record; syncFreeAlarmClient finds the record on the
  // alarm's list by its resource ID.
  return AddResource(selection->resource, Sync.alarmClientType, alarm) ? ErrorSuccess : ErrorBadAlloc;
}

constexpr uint32_t DeltaBit = 16, EventsBit = 32;

// The values of a mask: one word a bit, two for the value and the delta.
uint32_t ValueWords(uint32_t mask) {
  // A mask of 5, counter and value, takes 2 + 1 = 3 words. Unknown bits count one word each here
  // and are refused later, when the values are read.
  return uint32_t(std::popcount(mask) + std::popcount(mask & (SyncValueBit | DeltaBit)));
}

// Every value is checked before anything changes, so a refused change
// leaves the alarm as it was.
int syncChangeAlarmAttributes(ClientRecord *client, SyncAlarm *alarm, uint32_t mask, int valuesAt) {
  SyncTrigger next = alarm->trigger;
  SyncValue delta = alarm->delta;
  uint32_t counterId = next.counter ? next.counter->id : 0;
  bool eventsGiven = false;
  uint32_t events = 0;
  auto word = [&] {
    uint32_t v = RequestCard32(client, valuesAt);
    valuesAt += 4;
    return v;
  };
  // Takes the lowest set bit in each round, because the values follow in that order: for mask 20,
  // rest runs 20, 16, 0, reading the value and then the delta.
  for (uint32_t rest = mask; rest; rest &= rest - 1) {
    switch (rest & (0u - rest)) {
      case SyncCounterBit: counterId = word(); break;
      case SyncValueTypeBit: next.valueType = word(); break;
      case SyncValueBit: {
        // The high word is read in a statement of its own: C++ does not fix the order in which
        // arguments are evaluated, so two word() calls in one argument list could swap the halves.
        uint32_t high = word();
        next.waitValue = SyncValueOf(high, word());
        break;
      }
      case SyncTestTypeBit: next.testType = word(); break;
      case DeltaBit: {
        uint32_t high = word();
        delta = SyncValueOf(high, word());
        break;
      }
      case EventsBit:
        events = word();
        if (events > 1) return FailRequest(client, ErrorBadValue, events);
        eventsGiven = true;
        break;
      default: return FailRequest(client, ErrorBadValue, rest);
    }
  }
  // Checked on the combined result of old and new attributes: turning an alarm with delta 1 into a
  // negative test is refused unless the same request also gives a delta of zero or less.
  if (mask & (SyncTestTypeBit | DeltaBit)) {
    bool positive = next.testType == SyncPositiveTransition || next.testType == SyncPositiveComparison;
    bool negative = next.testType == SyncNegativeTransition || next.testType == SyncNegativeComparison;
    if ((positive && delta < 0) || (negative && delta > 0)) return ErrorBadMatch;
  }
  if (int error = CheckTrigger(client, &next, counterId, mask & SyncTriggerBits)) return error;
  SyncTriggerNode *node;
  if (!NodeForChange(&alarm->trigger, next, &node)) return ErrorBadAlloc;
  if (eventsGiven) {
    // The last step that can fail, so the trigger is applied only after it. On failure the node is
    // on no list yet and must be freed here.
    if (int error = syncSelectAlarmEvents(alarm, client, events != 0)) {
      ServerFree(node);
      return error;
    }
  }
  ApplyTrigger(&alarm->trigger, next, node);
  alarm->delta = delta;
  // Any accepted change arms the alarm again, even one that had gone inactive; the calling request
  // then decides whether it fires or stops at once.
  alarm->state = SyncAlarmActive;
  return ErrorSuccess;
}

// The request's value list after its ID and mask matches the mask.
bool ValueCountMatches(ClientRecord *client, uint32_t mask) { return client->requestLength - 3 == ValueWords(mask); }

SyncAlarm *LookupAlarm(uint32_t id) {
  return static_cast<SyncAlarm *>(FindResourceByType(id, Sync.alarmType));
}

struct AlarmReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t counter, valueType;
  uint32_t waitHigh, waitLow;
  uint32_t testType;
  uint32_t deltaHigh, deltaLow;
  uint8_t events, state;
  uint8_t pad[2];
};
// Eight bytes more than the basic 32-byte reply, which are the 2 extra words syncQueryAlarm passes
// to ReplyFor.
static_assert(sizeof(AlarmReply) == 40);

}  // namespace

// The caller fills in the value type, wait value and test type first; the counter comes in by ID.
// On an error the trigger and the lists are as before.
int syncInitTrigger(ClientRecord *client, SyncTrigger *trigger, uint32_t counterId, uint32_t changes) {
  SyncTrigger next = *trigger;
  if (int error = CheckTrigger(client, &next, counterId, changes)) return error;
  SyncTriggerNode *node;
  if (!NodeForChange(trigger, next, &node)) return ErrorBadAlloc;
  ApplyTrigger(trigger, next, node);
  return ErrorSuccess;
}

int syncCreateAlarm(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4), mask = RequestCard32(client, 8);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  if (!ValueCountMatches(client, mask)) return ErrorBadLength;
  auto *alarm = static_cast<SyncAlarm *>(ServerAllocZeroed(sizeof(SyncAlarm)));
  if (!alarm) return ErrorBadAlloc;
  // The defaults must be in place before syncInitTrigger, which derives the test procedure and
  // test value from them.
  alarm->trigger.valueType = SyncAbsolute;
  alarm->trigger.testType = SyncPositiveComparison;
  alarm->trigger.fired = syncAlarmFired;
  alarm->trigger.counterDestroyed = syncAlarmCounterDestroyed;
  syncInitTrigger(client, &alarm->trigger, 0, SyncTriggerBits);  // no counter: cannot fail
  alarm->client = client;
  alarm->id = id;
  alarm->delta = 1;
  alarm->events = true;
  alarm->state = SyncAlarmInactive;
  // The alarm is not a resource yet, so a refused request has to free it directly.
  if (int error = syncChangeAlarmAttributes(client, alarm, mask, 12)) {
    syncDeleteTrigger(&alarm->trigger);
    ServerFree(alarm);
    return error;
  }
  if (!AddResource(id, Sync.alarmType, alarm)) return ErrorBadAlloc;
  SyncTrigger *trigger = &alarm->trigger;
  // A new alarm without a counter goes inactive without an event, unlike in syncChangeAlarm. With
  // a counter, a comparison that already holds fires at once.
  if (!trigger->counter)
    alarm->state = SyncAlarmInactive;
  else if (trigger->test(trigger, trigger->counter->value))
    trigger->fired(trigger);
  return FinishRequest(client, ErrorSuccess);
}

int syncChangeAlarm(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4), mask = RequestCard32(client, 8);
  SyncAlarm *alarm = LookupAlarm(id);
  if (!alarm) return syncBadAlarm(client, id);
  if (!ValueCountMatches(client, mask)) return ErrorBadLength;
  if (int error = syncChangeAlarmAttributes(client, alarm, mask, 12)) return error;
  SyncTrigger *trigger = &alarm->trigger;
  // The counter is checked first because the test's argument reads it. Without one the alarm still
  // fires, and syncAlarmFired turns it inactive and sends the event.
  if (!trigger->counter || trigger->test(trigger, trigger->counter->value)) trigger->fired(trigger);
  return FinishRequest(client, ErrorSuccess);
}

int syncQueryAlarm(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  SyncAlarm *alarm = LookupAlarm(id);
  if (!alarm) return syncBadAlarm(client, id);
  const SyncTrigger &trigger = alarm->trigger;
  auto reply = ReplyFor<AlarmReply>(client, 2);
  reply.counter = trigger.counter ? trigger.counter->id : 0;
  // A relative wait value was resolved when it was set, so the current test value is reported as
  // an absolute one, including any deltas added since.
  reply.valueType = SyncAbsolute;
  reply.waitHigh = SyncHigh(trigger.testValue);
  reply.waitLow = SyncLow(trigger.testValue);
  reply.testType = trigger.testType;
  reply.deltaHigh = SyncHigh(alarm->delta);
  reply.deltaLow = SyncLow(alarm->delta);
  reply.events = alarm->events;
  reply.state = alarm->state;
  WriteExtensionReply(client, &reply, sizeof reply, "lllllll");
  return FinishRequest(client, ErrorSuccess);
}

int syncDestroyAlarm(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!LookupAlarm(id)) return syncBadAlarm(client, id);
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}

int syncFreeAlarm(void *value, ResourceId) {
  auto *alarm = static_cast<SyncAlarm *>(value);
  // The event goes out first, while the selections and the counter are still attached.
  alarm->state = SyncAlarmDestroyed;
  syncSendAlarmNotify(alarm);
  // Each record leaves the list before its resource is released and is freed here, with true
  // passed to the release; syncSelectAlarmEvents passes false and leaves the freeing to
  // syncFreeAlarmClient.
  while (SyncAlarmClient *selection = alarm->selections) {
    alarm->selections = selection->next;
    ReleaseResourceOfType(selection->resource, Sync.alarmClientType, true);
    ServerFree(selection);
  }
  syncDeleteTrigger(&alarm->trigger);
  ServerFree(alarm);
  return 0;
}

// A selection missing from its alarm's list is reported and left alone:
// nothing else of the alarm depends on it.
int syncFreeAlarmClient(void *value, ResourceId id) {
  auto *alarm = static_cast<SyncAlarm *>(value);
  // Walks the links rather than the records, so removing the head needs no special case.
  for (SyncAlarmClient **link = &alarm->selections; *link; link = &(*link)->next) {
    if ((*link)->resource != id) continue;
    SyncAlarmClient *selection = *link;
    *link = selection->next;
    ServerFree(selection);
    return 0;
  }
  PrintError("alarm client not on event list\n");
  return 0;
}
