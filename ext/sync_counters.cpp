// SYNC counters: client and system counters, the trigger list each keeps
// and how a change of value fires it, the brackets through which a system
// counter learns when it must next report, and the counter requests.
#include "allocator.h"
#include "client.h"
#include "ext/extension_requests.h"
#include "ext/sync.h"

namespace {

SyncValue RequestValue(const ClientRecord *client, int offset) {
  return SyncValueOf(RequestCard32(client, offset), RequestCard32(client, offset + 4));
}

struct CounterReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t high, low;
  uint8_t pad[16];
};
static_assert(sizeof(CounterReply) == WirePacketSize);

// The counter of the request's first field, refused for system counters.
int ClientCounterOfRequest(ClientRecord *client, SyncCounter **counter) {
  uint32_t id = RequestCard32(client, 4);
  *counter = syncLookupCounter(client, id);
  if (!*counter) return syncBadCounter(client, id);
  return (*counter)->system ? ErrorBadAccess : ErrorSuccess;
}

void RemoveSystemCounter(SyncCounter *counter) {
  for (int i = 0; Sync.systemCounters && i < Sync.systemCounterCount; i++) {
    if (Sync.systemCounters[i] != counter) continue;
    for (int j = i + 1; j < Sync.systemCounterCount; j++) Sync.systemCounters[j - 1] = Sync.systemCounters[j];
    break;
  }
  // Lowered also when the list has gone already (a reset frees the list
  // before the server client's resources), so the count returns to 0.
  Sync.systemCounterCount -= 1;
}

// The first trigger on the list that this change has not tested yet.
SyncTrigger *NextUntested(SyncCounter *counter, uint64_t pass) {
  for (SyncTriggerNode *node = counter->triggers; node; node = node->next)
    if (node->trigger->pass != pass) return node->trigger;
  return nullptr;
}

}  // namespace

SyncCounter *syncLookupCounter(ClientRecord *, uint32_t id) {
  return static_cast<SyncCounter *>(FindResourceByType(id, Sync.counterType));
}

SyncCounter *syncCreateCounter(ClientRecord *client, ResourceId id, SyncValue initial) {
  auto *counter = static_cast<SyncCounter *>(ServerAllocZeroed(sizeof(SyncCounter)));
  if (!counter) return nullptr;
  if (!AddResource(id, Sync.counterType, counter)) return nullptr;
  counter->client = client;
  counter->id = id;
  counter->value = initial;
  return counter;
}

SyncCounter *syncCreateSystemCounter(const char *name, SyncValue initial, SyncValue resolution,
                                     SyncCounterType type, void (*query)(SyncCounter *, SyncValue *),
                                     void (*bracket)(SyncCounter *, const SyncValue *, const SyncValue *)) {
  auto *list = static_cast<SyncCounter **>(
      ServerRealloc(Sync.systemCounters, long(Sync.systemCounterCount + 1) * long(sizeof(SyncCounter *))));
  if (!list) return nullptr;
  Sync.systemCounters = list;
  if (!Sync.counterType) Sync.counterType = AllocResourceType(syncFreeCounter);
  if (!Sync.counterType) return nullptr;
  SyncCounter *counter = syncCreateCounter(nullptr, FakeClientID(0), initial);
  if (!counter) return nullptr;
  auto *system = static_cast<SyncSystemCounter *>(ServerAlloc(sizeof(SyncSystemCounter)));
  if (!system) {
    ReleaseResource(counter->id, ResourceTypeNone);
    return nullptr;
  }
  *system = {name, resolution, SyncMaxValue, SyncMinValue, type, query, bracket};
  counter->client = nullptr;
  counter->system = system;
  Sync.systemCounters[Sync.systemCounterCount++] = counter;
  return counter;
}

// Every trigger on the list when the change begins is tested once against
// the old value.  A fired trigger may free other triggers of this list (an
// await frees all its conditions), so after each one fires the walk starts
// again from the head, skipping those already tested.
void syncChangeCounter(SyncCounter *counter, SyncValue newValue) {
  SyncValue oldValue = counter->value;
  counter->value = newValue;
  uint64_t pass = ++Sync.pass;
  while (SyncTrigger *trigger = NextUntested(counter, pass)) {
    trigger->pass = pass;
    if (trigger->test(trigger, oldValue)) trigger->fired(trigger);
  }
  if (counter->system) syncComputeBrackets(counter);
}

void syncLinkTrigger(SyncTrigger *trigger, SyncTriggerNode *node) {
  SyncCounter *counter = trigger->counter;
  *node = {trigger, counter->triggers};
  trigger->pass = Sync.pass;  // not tested by a change already under way
  counter->triggers = node;
  if (counter->system) syncComputeBrackets(counter);
}

int syncAddTrigger(SyncTrigger *trigger) {
  SyncCounter *counter = trigger->counter;
  if (!counter) return ErrorSuccess;
  for (SyncTriggerNode *node = counter->triggers; node; node = node->next)
    if (node->trigger == trigger) return ErrorSuccess;
  auto *node = static_cast<SyncTriggerNode *>(ServerAlloc(sizeof(SyncTriggerNode)));
  if (!node) return ErrorBadAlloc;
  syncLinkTrigger(trigger, node);
  return ErrorSuccess;
}

void syncDeleteTrigger(SyncTrigger *trigger) {
  SyncCounter *counter = trigger->counter;
  if (!counter) return;
  for (SyncTriggerNode **link = &counter->triggers; *link; link = &(*link)->next) {
    if ((*link)->trigger != trigger) continue;
    SyncTriggerNode *node = *link;
    *link = node->next;
    ServerFree(node);
    break;
  }
  if (counter->system && !counter->beingDestroyed) syncComputeBrackets(counter);
}

void syncComputeBrackets(SyncCounter *counter) {
  SyncSystemCounter *system = counter->system;
  if (!system || system->type == SyncNeverChanges) return;
  system->greaterBracket = SyncMaxValue;
  system->lessBracket = SyncMinValue;
  bool mayRise = system->type != SyncNeverIncreases, mayFall = system->type != SyncNeverDecreases;
  bool greaterSet = false, lessSet = false;
  SyncValue value = counter->value;
  for (SyncTriggerNode *node = counter->triggers; node; node = node->next) {
    const SyncTrigger *trigger = node->trigger;
    SyncValue test = trigger->testValue;
    bool transition = (trigger->testType == SyncPositiveTransition && mayRise) ||
                      (trigger->testType == SyncNegativeTransition && mayFall);
    if (trigger->testType == SyncPositiveComparison && mayRise) {
      if (value < test && test < system->greaterBracket) {
        system->greaterBracket = test;
        greaterSet = true;
      }
    } else if (trigger->testType == SyncNegativeComparison && mayFall) {
      if (value > test && test > system->lessBracket) {
        system->lessBracket = test;
        lessSet = true;
      }
    } else if (transition && value < test) {
      if (test < system->greaterBracket) {
        system->greaterBracket = test;
        greaterSet = true;
      } else if (test > system->lessBracket) {
        system->lessBracket = test;
        lessSet = true;
      }
    }
  }
  // Told even when no trigger needs a bracket, so that it stops watching.
  system->bracket(counter, lessSet ? &system->lessBracket : nullptr,
                    greaterSet ? &system->greaterBracket : nullptr);
}

// Each trigger leaves the list before it is told, so that what it frees in
// turn (an await's other conditions) finds the list consistent.
int syncFreeCounter(void *value, ResourceId) {
  auto *counter = static_cast<SyncCounter *>(value);
  counter->beingDestroyed = true;
  while (SyncTriggerNode *node = counter->triggers) {
    counter->triggers = node->next;
    SyncTrigger *trigger = node->trigger;
    ServerFree(node);
    trigger->counterDestroyed(trigger);
  }
  if (counter->system) {
    // It stops watching for brackets that go with it.
    counter->system->bracket(counter, nullptr, nullptr);
    ServerFree(counter->system);
    RemoveSystemCounter(counter);
  }
  ServerFree(counter);
  return 0;
}

int syncCreateCounterRequest(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  return syncCreateCounter(client, id, RequestValue(client, 8)) ? ErrorSuccess : ErrorBadAlloc;
}

int syncSetCounterRequest(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  SyncCounter *counter;
  if (int error = ClientCounterOfRequest(client, &counter)) return error;
  syncChangeCounter(counter, RequestValue(client, 8));
  return FinishRequest(client, ErrorSuccess);
}

int syncChangeCounterRequest(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  SyncCounter *counter;
  if (int error = ClientCounterOfRequest(client, &counter)) return error;
  SyncValue amount = RequestValue(client, 8), sum;
  if (!SyncAdd(counter->value, amount, &sum)) return FailRequest(client, ErrorBadValue, SyncHigh(amount));
  syncChangeCounter(counter, sum);
  return FinishRequest(client, ErrorSuccess);
}

int syncQueryCounterRequest(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  SyncCounter *counter = syncLookupCounter(client, id);
  if (!counter) return syncBadCounter(client, id);
  if (counter->system) counter->system->query(counter, &counter->value);
  auto reply = ReplyFor<CounterReply>(client, 0);
  reply.high = SyncHigh(counter->value);
  reply.low = SyncLow(counter->value);
  WriteExtensionReply(client, &reply, sizeof reply, "ll");
  return FinishRequest(client, ErrorSuccess);
}

int syncDestroyCounterRequest(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  SyncCounter *counter;
  if (int error = ClientCounterOfRequest(client, &counter)) return error;
  ReleaseResource(counter->id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}
