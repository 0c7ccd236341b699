// The SYNC extension's records: 64-bit counter values, counters with their
// trigger lists and system-counter parts, triggers, alarms and await blocks,
// and the extension's state; shared by its counter, alarm and await files.
#pragma once
#include <cstdint>

#include "resource.h"

struct ClientRecord;

// A signed 64-bit value; on the wire its high 32-bit word comes first.
using SyncValue = int64_t;
constexpr SyncValue SyncMaxValue = INT64_MAX;
constexpr SyncValue SyncMinValue = INT64_MIN;
inline SyncValue SyncValueOf(uint32_t high, uint32_t low) { return SyncValue((uint64_t(high) << 32) | low); }
inline uint32_t SyncHigh(SyncValue v) { return uint32_t(uint64_t(v) >> 32); }
inline uint32_t SyncLow(SyncValue v) { return uint32_t(uint64_t(v)); }
// False when the sum leaves the 64-bit range (then *sum is unchanged).
inline bool SyncAdd(SyncValue a, SyncValue b, SyncValue *sum) {
  SyncValue result;
  if (__builtin_add_overflow(a, b, &result)) return false;
  *sum = result;
  return true;
}

enum SyncTestType : uint32_t {
  SyncPositiveTransition = 0,
  SyncNegativeTransition = 1,
  SyncPositiveComparison = 2,
  SyncNegativeComparison = 3,
};
inline bool SyncIsPositiveTest(uint32_t testType) {
  return testType == SyncPositiveTransition || testType == SyncPositiveComparison;
}
enum SyncValueType : uint32_t { SyncAbsolute = 0, SyncRelative = 1 };
enum SyncCounterType : uint32_t {
  SyncNeverChanges = 0,
  SyncNeverIncreases = 1,
  SyncNeverDecreases = 2,
  SyncUnrestricted = 3,
};
enum SyncAlarmState : uint8_t { SyncAlarmActive = 0, SyncAlarmInactive = 1, SyncAlarmDestroyed = 2 };

// The change mask of a trigger.
constexpr uint32_t SyncCounterBit = 1, SyncValueTypeBit = 2, SyncValueBit = 4, SyncTestTypeBit = 8;
constexpr uint32_t SyncTriggerBits = 15;

struct SyncCounter;

struct SyncTrigger {
  SyncCounter *counter;
  SyncValue waitValue;
  uint32_t valueType;
  uint32_t testType;
  SyncValue testValue;
  bool (*test)(SyncTrigger *trigger, SyncValue oldValue);
  void (*fired)(SyncTrigger *trigger);
  void (*counterDestroyed)(SyncTrigger *trigger);
  uint64_t pass;  // the last value change that tested it
};

struct SyncTriggerNode {
  SyncTrigger *trigger;
  SyncTriggerNode *next;
};

struct SyncSystemCounter {
  const char *name;
  SyncValue resolution;
  SyncValue greaterBracket, lessBracket;
  SyncCounterType type;
  void (*query)(SyncCounter *counter, SyncValue *value);
  // Either bracket may be null (none).
  void (*bracket)(SyncCounter *counter, const SyncValue *less, const SyncValue *greater);
};

struct SyncCounter {
  ClientRecord *client;  // null for a system counter
  ResourceId id;
  SyncValue value;
  SyncTriggerNode *triggers;
  bool beingDestroyed;
  SyncSystemCounter *system;
};

struct SyncAlarmClient {
  ClientRecord *client;
  ResourceId resource;
  SyncAlarmClient *next;
};

struct SyncAlarm {
  SyncTrigger trigger;  // first: the trigger procedures are handed the alarm through it
  ClientRecord *client;
  ResourceId id;
  SyncValue delta;
  bool events;
  uint8_t state;  // SyncAlarmState
  SyncAlarmClient *selections;
};

struct SyncAwaitHeader;
struct SyncAwait {
  SyncTrigger trigger;  // first, as for alarms
  SyncValue threshold;
  SyncAwaitHeader *header;
};
// Followed in the same block by `count` SyncAwait records.
struct SyncAwaitHeader {
  ClientRecord *client;
  ResourceId resource;
  int32_t count;
  SyncAwait *Conditions() { return reinterpret_cast<SyncAwait *>(this + 1); }
};

struct SyncExtensionState {
  int majorOpcode, eventBase, errorBase;
  ResourceType counterType, alarmType, awaitType, alarmClientType;
  SyncCounter **systemCounters;  // in creation order
  int32_t systemCounterCount;
  uint64_t pass;  // numbers the value changes
};
extern SyncExtensionState Sync;

// The extension's errors, the ID becoming the client's error value.
int syncBadCounter(ClientRecord *client, uint32_t id);
int syncBadAlarm(ClientRecord *client, uint32_t id);

// Counters (ext/sync_counters.cpp).
SyncCounter *syncCreateCounter(ClientRecord *client, ResourceId id, SyncValue initial);
SyncCounter *syncCreateSystemCounter(const char *name, SyncValue initial, SyncValue resolution,
                                     SyncCounterType type, void (*query)(SyncCounter *, SyncValue *),
                                     void (*bracket)(SyncCounter *, const SyncValue *, const SyncValue *));
void syncChangeCounter(SyncCounter *counter, SyncValue newValue);
// BadAlloc or 0.
int syncAddTrigger(SyncTrigger *trigger);
void syncDeleteTrigger(SyncTrigger *trigger);
// Recomputed from every trigger on the list after each change of the value
// or of the list; the bracket procedure is told the result.
void syncComputeBrackets(SyncCounter *counter);
// Puts the trigger, whose counter is set, on that counter's list in the node.
void syncLinkTrigger(SyncTrigger *trigger, SyncTriggerNode *node);
int syncFreeCounter(void *value, ResourceId id);
void syncInitServerTime();
int syncCreateCounterRequest(ClientRecord *client);
int syncSetCounterRequest(ClientRecord *client);
int syncChangeCounterRequest(ClientRecord *client);
int syncQueryCounterRequest(ClientRecord *client);
int syncDestroyCounterRequest(ClientRecord *client);
// The counter ID as a counter, or null.
SyncCounter *syncLookupCounter(ClientRecord *client, uint32_t id);
// The milliseconds of the server time, refreshed.
uint32_t syncTimestamp();

// Triggers and alarms (ext/sync_alarms.cpp).
int syncInitTrigger(ClientRecord *client, SyncTrigger *trigger, uint32_t counterId, uint32_t changes);
int syncCreateAlarm(ClientRecord *client);
int syncChangeAlarm(ClientRecord *client);
int syncQueryAlarm(ClientRecord *client);
int syncDestroyAlarm(ClientRecord *client);
int syncFreeAlarm(void *value, ResourceId id);
int syncFreeAlarmClient(void *value, ResourceId id);

// Await (ext/sync_await.cpp).
int syncAwaitRequest(ClientRecord *client);
int syncFreeAwait(void *value, ResourceId id);
