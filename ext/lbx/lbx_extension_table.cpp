// LBX's copy of the extension registry, kept through the registry's hooks,
// and QueryExtension, which answers a proxy from it in one round trip.
#include <cstring>

#include "allocator.h"
#include "ext/lbx/lbx_internal.h"
#include "extension.h"
#include "request_io.h"

namespace {

// Entries come from zeroed memory, so a new one starts with no aliases and an aliasCount of 0. The
// name and each alias are copies owned by the entry and are freed in lbxFreeExtensionEntries.
struct LbxExtensionEntry {
  char *name;
  char **aliases;
  int32_t aliasCount;
  int32_t index;
  int32_t majorOpcode, firstEvent, firstError;
  // Request masks: always absent in this server.
  int32_t maskBits;
  uint8_t *replyMask, *eventMask;
};

// An entry's index is its position in this array, which lbxAddExtensionAlias relies on. Entries
// are never removed singly, so an index holds until the whole table is freed.
LbxExtensionEntry **Entries = nullptr;
int EntryCount = 0;

// The given name comes from a request and has no terminating null, so the lengths must agree
// before memcmp runs.
bool SameName(const char *name, const uint8_t *given, uint32_t length) {
  return std::strlen(name) == length && std::memcmp(name, given, length) == 0;
}

// The earliest entry that matches wins; within an entry the name is tried before the aliases, and
// the newest alias first.
LbxExtensionEntry *FindEntry(const uint8_t *name, uint32_t length) {
  for (int i = 0; i < EntryCount; i++) {
    LbxExtensionEntry *e = Entries[i];
    if (SameName(e->name, name, length)) return e;
    for (int a = e->aliasCount - 1; a >= 0; a--)
      if (SameName(e->aliases[a], name, length)) return e;
  }
  return nullptr;
}

}  // namespace

int lbxAddExtensionEntry(const char *name, int majorOpcode, int firstEvent, int firstError) {
  auto *entry = static_cast<LbxExtensionEntry *>(ServerAllocZeroed(sizeof(LbxExtensionEntry)));
  if (!entry) return 0;
  entry->name = ServerCopyString(name);
  // Entries keeps its old value until the larger array is in hand, so a failed allocation leaves
  // the table as it was.
  auto **grown = entry->name ? static_cast<LbxExtensionEntry **>(
                                   ServerRealloc(Entries, long(EntryCount + 1) * long(sizeof *Entries)))
                             : nullptr;
  if (!grown) {
    ServerFree(entry->name);
    ServerFree(entry);
    return 0;
  }
  Entries = grown;
  entry->index = EntryCount;
  entry->majorOpcode = majorOpcode;
  entry->firstEvent = firstEvent;
  entry->firstError = firstError;
  Entries[EntryCount++] = entry;
  return 1;
}

int lbxAddExtensionAlias(int index, const char *alias) {
  if (index < 0 || index >= EntryCount) return 0;
  LbxExtensionEntry *entry = Entries[index];
  char *copy = ServerCopyString(alias);
  if (!copy) return 0;
  auto **grown = static_cast<char **>(ServerRealloc(entry->aliases, long(entry->aliasCount + 1) * long(sizeof(char *))));
  if (!grown) {
    ServerFree(copy);
    return 0;
  }
  entry->aliases = grown;
  entry->aliases[entry->aliasCount++] = copy;
  return 1;
}

void lbxFreeExtensionEntries() {
  for (int i = 0; i < EntryCount; i++) {
    LbxExtensionEntry *entry = Entries[i];
    ServerFree(entry->name);
    for (int a = 0; a < entry->aliasCount; a++) ServerFree(entry->aliases[a]);
    ServerFree(entry->aliases);
    ServerFree(entry);
  }
  ServerFree(Entries);
  // Cleared so that registration after a reset starts again from an empty table at index 0.
  Entries = nullptr;
  EntryCount = 0;
}

int lbxQueryExtension(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  uint32_t length = RequestCard32(client, 4);
  // The sum is taken in 64 bits because a length of 0xFFFFFFFF plus 8 would wrap to 7 in 32 bits
  // and pass. A request of 4 units, 16 bytes, allows a name of up to 8 bytes.
  if (uint64_t(length) + 8 > uint64_t(client->requestLength) * 4) return ErrorBadLength;
  LbxExtensionEntry *entry = FindEntry(client->requestBuffer + 8, length);
  // An unknown extension is not an error: bytes 8 to 11 then stay zero. Only the sequence number
  // needs the client's byte order, as the other fields set are single bytes.
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  if (entry) {
    reply[8] = 1;
    reply[9] = uint8_t(entry->majorOpcode);
    reply[10] = uint8_t(entry->firstEvent);
    reply[11] = uint8_t(entry->firstError);
  }
  client->WriteOutput(client, 32, reply);
  return FinishRequest(client, ErrorSuccess);
}
