// The SYNC extension's start-up and close-down, its request table for both
// byte orders, the swapping of its two events, and the requests that touch
// no counter: Initialize, ListSystemCounters and the client priorities.
#include <cstring>
#include <vector>

#include "allocator.h"
#include "builtin_extensions.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "ext/sync.h"
#include "extension.h"
#include "generation.h"

// Start-up makes the resource types, registers the extension and keeps the opcode, event and error
// bases it is given. Requests then arrive through one of two dispatchers that share a single
// table, the swapped one for clients of the other byte order. The handlers check the request
// length in 4-byte units and answer with a fixed 32-byte reply; data sent after that reply must
// already be in the client's byte order. Close-down drops the list of system counters and the
// counter type, so that the next start-up begins afresh.
SyncExtensionState Sync;

namespace {

struct InitializeReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint8_t major, minor;
  uint8_t pad[22];
};
static_assert(sizeof(InitializeReply) == WirePacketSize);

struct CountReply {  // ListSystemCounters and GetPriority
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t value;
  uint8_t pad[20];
};
static_assert(sizeof(CountReply) == WirePacketSize);

int syncInitialize(ClientRecord *client) {
  // The version the client asks for is not looked at: a request of the right length is answered
  // with 3.0.
  if (client->requestLength != 2) return ErrorBadLength;
  auto reply = ReplyFor<InitializeReply>(client, 0);
  reply.major = 3;
  reply.minor = 0;
  WriteExtensionReply(client, &reply, sizeof reply, "");
  return FinishRequest(client, ErrorSuccess);
}

void Put32(std::vector<uint8_t> &out, uint32_t v, bool swapped) {
  if (swapped) v = Swap32(v);
  uint8_t bytes[4];
  std::memcpy(bytes, &v, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

// Entries are built before the reply, because the reply's length field depends on the names. With
// no system counters the reply goes out alone, with a length and a count of 0.
int syncListSystemCounters(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  std::vector<uint8_t> entries;
  for (int i = 0; i < Sync.systemCounterCount; i++) {
    const SyncCounter *counter = Sync.systemCounters[i];
    const SyncSystemCounter *system = counter->system;
    size_t length = std::strlen(system->name), start = entries.size();
    Put32(entries, counter->id, client->swapped);
    Put32(entries, SyncHigh(system->resolution), client->swapped);
    Put32(entries, SyncLow(system->resolution), client->swapped);
    uint16_t wireLength = client->swapped ? Swap16(uint16_t(length)) : uint16_t(length);
    entries.insert(entries.end(), reinterpret_cast<uint8_t *>(&wireLength), reinterpret_cast<uint8_t *>(&wireLength) + 2);
    entries.insert(entries.end(), system->name, system->name + length);
    // An entry is 14 fixed bytes and the name, rounded up to a multiple of 4. SERVERTIME has 10
    // letters, so 14 + 10 = 24 needs no padding; a name of 11 letters gives 25 and is padded to
    // 28.
    entries.resize(start + ((14 + length + 3) & ~size_t(3)), 0);
  }
  auto reply = ReplyFor<CountReply>(client, uint32_t(entries.size() / 4));
  reply.value = uint32_t(Sync.systemCounterCount);
  WriteExtensionReply(client, &reply, sizeof reply, "l");
  // The numbers were swapped as they were appended, so the bytes go out as they are.
  if (!entries.empty()) client->WriteOutput(client, int(entries.size()), entries.data());
  return FinishRequest(client, ErrorSuccess);
}

// ID 0 is the requesting client; another ID names the client owning it.
ClientRecord *PriorityClient(ClientRecord *client, uint32_t id) {
  // Null means that no client was found for the ID; both callers turn that into BadMatch with the
  // ID as the bad value.
  ClientRecord *owner = id ? FindClientOfResource(id) : client;
  return owner;
}

int syncSetPriority(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  ClientRecord *owner = PriorityClient(client, RequestCard32(client, 4));
  if (!owner) return FailRequest(client, ErrorBadMatch, RequestCard32(client, 4));
  int32_t priority = int32_t(RequestCard32(client, 8));
  // Setting the priority a client already has does not disturb the dispatcher.
  if (owner->priority != priority) {
    owner->priority = priority;
    // The dispatcher picks clients by priority: have it look again.
    YieldFlag = true;
    GenerationStopBits |= GenerationStopPriority;
  }
  return FinishRequest(client, ErrorSuccess);
}

int syncGetPriority(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  ClientRecord *owner = PriorityClient(client, RequestCard32(client, 4));
  if (!owner) return FailRequest(client, ErrorBadMatch, RequestCard32(client, 4));
  auto reply = ReplyFor<CountReply>(client, 0);
  // The signed priority travels as its bit pattern: -1 goes out as 0xFFFFFFFF.
  reply.value = uint32_t(owner->priority);
  WriteExtensionReply(client, &reply, sizeof reply, "l");
  return FinishRequest(client, ErrorSuccess);
}

// The order is the protocol's numbering, from Initialize as 0 to GetPriority as 13, so a row must
// not be moved. Each l stands for a 32-bit field after the header that needs swapping, and Card32
// marks a list of such values at the end.
const ExtensionRequest SyncRequests[] = {
    {syncInitialize, "", TrailingValues::None, nullptr},
    {syncListSystemCounters, "", TrailingValues::None, nullptr},
    {syncCreateCounterRequest, "lll", TrailingValues::None, nullptr},
    {syncSetCounterRequest, "lll", TrailingValues::None, nullptr},
    {syncChangeCounterRequest, "lll", TrailingValues::None, nullptr},
    {syncQueryCounterRequest, "l", TrailingValues::None, nullptr},
    {syncDestroyCounterRequest, "l", TrailingValues::None, nullptr},
    {syncAwaitRequest, "", TrailingValues::Card32, nullptr},
    {syncCreateAlarm, "ll", TrailingValues::Card32, nullptr},
    {syncChangeAlarm, "ll", TrailingValues::Card32, nullptr},
    {syncQueryAlarm, "l", TrailingValues::None, nullptr},
    {syncDestroyAlarm, "l", TrailingValues::None, nullptr},
    {syncSetPriority, "ll", TrailingValues::None, nullptr},
    {syncGetPriority, "l", TrailingValues::None, nullptr},
};

int syncDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, SyncRequests); }
int syncDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, SyncRequests); }

// CounterNotify: counter, wait value, counter value, time, count.
void syncSwapCounterNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  // The first two bytes are single ones and are skipped. The s is the sequence number, and each
  // 64-bit value takes two l fields, high and low word.
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "slllllls");
}
// AlarmNotify: alarm, counter value, alarm value, time.
void syncSwapAlarmNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "sllllll");
}

// The counters themselves go with the server client's resources, after this.
void syncCloseDown(ExtensionRecord *) {
  ServerFree(Sync.systemCounters);
  Sync.systemCounters = nullptr;
  // syncInit keeps a type that is not 0, so without this the next generation would go on with the
  // old one.
  Sync.counterType = 0;
}

}  // namespace

// Errors are numbered from the base given at registration: with a base of 140, a bad counter is
// 140 and a bad alarm 141.
int syncBadCounter(ClientRecord *client, uint32_t id) {
  return FailRequest(client, Sync.errorBase + 0, id);
}

int syncBadAlarm(ClientRecord *client, uint32_t id) {
  return FailRequest(client, Sync.errorBase + 1, id);
}

uint32_t syncTimestamp() {
  // The stored time is only as recent as its last refresh, so it is brought up to date first.
  RefreshCurrentTime();
  return CurrentServerTime.milliseconds;
}

void syncInit() {
  if (!Sync.counterType) Sync.counterType = AllocResourceType(syncFreeCounter);
  Sync.alarmType = AllocResourceType(syncFreeAlarm);
  Sync.awaitType = AllocResourceType(syncFreeAwait);
  // The flag is added only to a real type. Added to the 0 of a failed allocation, it would make
  // the value nonzero and slip past the test before registration.
  if (Sync.awaitType) Sync.awaitType |= ResourceClassNeverRetained;
  Sync.alarmClientType = AllocResourceType(syncFreeAlarmClient);
  if (Sync.alarmClientType) Sync.alarmClientType |= ResourceClassNeverRetained;
  ExtensionRecord *extension = nullptr;
  if (Sync.counterType && Sync.alarmType && Sync.awaitType && Sync.alarmClientType)
    extension = RegisterExtension("SYNC", 2, 2, syncDispatch, syncDispatchSwapped, syncCloseDown, RequestMinorByte);
  if (!extension) {
    Sync.counterType = 0;
    PrintError("Sync Extension %d.%d failed to Initialise\n", 3, 0);
    return;
  }
  Sync.majorOpcode = extension->majorOpcode;
  Sync.eventBase = extension->firstEvent;
  Sync.errorBase = extension->firstError;
  // The swapper table is indexed by the full event number, so this has to wait until the event
  // base is known.
  EventByteSwappers[Sync.eventBase + 0] = syncSwapCounterNotify;
  EventByteSwappers[Sync.eventBase + 1] = syncSwapAlarmNotify;
  syncInitServerTime();
}
