// The resource database: one hash table of (ID, type, value) entries per
// client, the per-generation type and class registry with its delete
// procedures, server-internal IDs, and the ID-range answers for XC-MISC.
// Objects are freed only through their type's delete procedure.
#include "resource.h"

#include <bit>
#include <cstdint>

#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "screen.h"
#include "window.h"

ResourceTable ClientResourceTables[MaxClients];

ResourceType LastResourceType;
ResourceType LastResourceClass;
ResourceType ResourceTypeMask;
ResourceDeleteProc *ResourceDeleteProcs;

namespace {

constexpr int InitialHashBits = 6;
constexpr int MaxHashBits = 11;
constexpr int InitialBuckets = 1 << InitialHashBits;
// ServerClient's internal IDs are visible to clients; they start above the
// protocol's small constants.
constexpr ResourceId ServerClientFirstInternalId = 32;
// The range a client gets when its internal IDs are exhausted: bits 29 and 30.
constexpr uint32_t ExhaustedInternalBits = 0x60000000;
constexpr uint32_t IdBaseBits = 0xFFC00000;

// The delete procedures of the built-in types, by type number.
const ResourceDeleteProc BuiltinDeleteProcs[] = {
    DoNothingHook<int, void *, ResourceId>,  // none
    DestroyWindowResource,                   // window
    DestroyPixmapResource,                   // pixmap
    ReleaseGC,                               // GC
    CloseFontResource,                       // font
    ReleaseCursor,                           // cursor
    DeleteColormap,                          // colormap
    DeleteColormapClientEntry,               // colormap client entry
    DeleteOtherClientEntry,                  // other client
    DeletePassiveGrabResource,               // passive grab
};
constexpr int BuiltinTypeCount = sizeof(BuiltinDeleteProcs) / sizeof(BuiltinDeleteProcs[0]);

uint32_t HashResourceId(const ResourceTable &table, ResourceId id) {
  uint32_t v = id & ResourceIdMask;
  switch (table.hashBits) {
    case 6: return (v ^ v >> 6 ^ v >> 12) & 0x3F;
    case 7: return (v ^ v >> 7 ^ v >> 13) & 0x7F;
    case 8: return (v ^ v >> 8 ^ v >> 16) & 0xFF;
    case 9: return (v ^ v >> 9) & 0x1FF;
    case 10: return (v ^ v >> 10) & 0x3FF;
    default: return (v ^ v >> 11) & 0x7FF;
  }
}

ResourceTable &TableOf(ResourceId id) { return ClientResourceTables[ClientIndexOfId(id)]; }

ResourceEntry **BucketOf(ResourceTable &table, ResourceId id) {
  return &table.buckets[HashResourceId(table, id)];
}

void CallDeleteProc(ResourceType type, void *value, ResourceId id) {
  ResourceType number = type & ResourceTypeMask;
  if (ResourceDeleteProcs && number <= LastResourceType && ResourceDeleteProcs[number])
    ResourceDeleteProcs[number](value, id);
}

bool IdInUse(const ResourceTable &table, ResourceId id) {
  if (table.bucketCount == 0) return false;
  for (ResourceEntry *e = table.buckets[HashResourceId(table, id)]; e; e = e->next)
    if (e->id == id) return true;
  return false;
}

ResourceEntry *FindEntry(ResourceId id, ResourceType type, ResourceType classMask) {
  ResourceTable &table = TableOf(id);
  if (table.bucketCount == 0) return nullptr;
  for (ResourceEntry *e = *BucketOf(table, id); e; e = e->next) {
    if (e->id != id) continue;
    if (classMask ? (e->type & classMask) != 0 : e->type == type) return e;
  }
  return nullptr;
}

// Unlinks an entry, drops it from the caches, runs its delete procedure
// unless told not to, and frees it.
void DisposeEntry(ResourceEntry **link, bool runDelete) {
  ResourceEntry *entry = *link;
  *link = entry->next;
  if (entry->type & ResourceClassCached) ForgetCachedResource(entry->id);
  if (runDelete) CallDeleteProc(entry->type, entry->value, entry->id);
  ServerFree(entry);
}

void ResetTypeRegistry(ResourceDeleteProc *procs) {
  ServerFree(ResourceDeleteProcs);
  ResourceDeleteProcs = procs;
  for (int i = 0; i < BuiltinTypeCount; i++) procs[i] = BuiltinDeleteProcs[i];
  LastResourceType = BuiltinTypeCount - 1;
  LastResourceClass = ResourceClassNeverRetained;
  ResourceTypeMask = LastResourceClass - 1;
}

// Doubles the bucket array, keeping the relative order of every chain.  On
// lack of memory the table stays as it is.
void GrowTable(ResourceTable &table) {
  int newCount = table.bucketCount * 2;
  auto **buckets = static_cast<ResourceEntry **>(ServerAllocZeroed(newCount * long(sizeof(ResourceEntry *))));
  auto ***tails = static_cast<ResourceEntry ***>(ServerAlloc(newCount * long(sizeof(ResourceEntry **))));
  if (!buckets || !tails) {
    ServerFree(buckets);
    ServerFree(tails);
    return;
  }
  for (int i = 0; i < newCount; i++) tails[i] = &buckets[i];
  ResourceEntry **old = table.buckets;
  int oldCount = table.bucketCount;
  table.hashBits += 1;
  for (int i = 0; i < oldCount; i++) {
    for (ResourceEntry *e = old[i], *next; e; e = next) {
      next = e->next;
      uint32_t h = HashResourceId(table, e->id);
      e->next = nullptr;
      *tails[h] = e;
      tails[h] = &e->next;
    }
  }
  table.buckets = buckets;
  table.bucketCount = newCount;
  ServerFree(old);
  ServerFree(tails);
}

// The drawable cache of the ID's owner must not keep a freed ID: it falls
// back to the root window of screen 0.
void RepairDrawableCache(ResourceId id) {
  if (!ClientTable) return;
  ClientRecord *owner = ClientTable[ClientIndexOfId(id)];
  if (!owner || owner->cachedDrawableId != id) return;
  WindowRecord *root = RootWindows ? RootWindows[0] : nullptr;
  owner->cachedDrawable = root ? &root->drawable : nullptr;
  owner->cachedDrawableId = root ? root->drawable.id : 0;
}

}  // namespace

ResourceType AllocResourceType(ResourceDeleteProc deleteProc) {
  ResourceType next = LastResourceType + 1;
  if (next & ~ResourceTypeMask) return 0;
  auto *procs = static_cast<ResourceDeleteProc *>(
      ServerRealloc(ResourceDeleteProcs, long(next + 1) * long(sizeof(ResourceDeleteProc))));
  if (!procs) return 0;
  ResourceDeleteProcs = procs;
  procs[next] = deleteProc;
  LastResourceType = next;
  return next;
}

ResourceType AllocResourceClass() {
  ResourceType next = LastResourceClass >> 1;
  // The new bit must lie above every type number in use.
  if (next == 0 || next <= LastResourceType) return 0;
  LastResourceClass = next;
  ResourceTypeMask = next - 1;
  return next;
}

bool InitClientResourceTable(ClientRecord *client) {
  if (client == ServerClient || client->index == 0) {
    auto *procs = static_cast<ResourceDeleteProc *>(
        ServerAlloc(BuiltinTypeCount * long(sizeof(ResourceDeleteProc))));
    if (!procs) return false;
    ResetTypeRegistry(procs);
  }
  auto **buckets = static_cast<ResourceEntry **>(ServerAllocZeroed(InitialBuckets * long(sizeof(ResourceEntry *))));
  if (!buckets) return false;
  ResourceTable &table = ClientResourceTables[client->index];
  table.buckets = buckets;
  table.count = 0;
  table.bucketCount = InitialBuckets;
  table.hashBits = InitialHashBits;
  table.nextInternalId = client->index ? client->idBase | ServerInternalIdBit : ServerClientFirstInternalId;
  table.endInternalId = (table.nextInternalId | ResourceIdMask) + 1;
  table.expectedId = client->idBase;
  return true;
}

bool AddResource(ResourceId id, ResourceType type, void *value) {
  int index = ClientIndexOfId(id);
  ResourceTable &table = ClientResourceTables[index];
  if (table.bucketCount == 0) {
    PrintError("AddResource(%x, %x, %x), client=%d \n", id, type, unsigned(uintptr_t(value)), index);
    FatalServerError("client not in use\n");
  }
  if (table.count >= 4 * table.bucketCount && table.hashBits < MaxHashBits) GrowTable(table);
  auto *entry = static_cast<ResourceEntry *>(ServerAlloc(sizeof(ResourceEntry)));
  if (!entry) {
    CallDeleteProc(type, value, id);
    return false;
  }
  ResourceEntry **bucket = BucketOf(table, id);
  *entry = {*bucket, id, type, value};
  *bucket = entry;
  table.count += 1;
  if (!(id & ServerInternalIdBit) && id >= table.expectedId) table.expectedId = id + 1;
  return true;
}

ResourceId FakeClientID(int clientIndex) {
  ResourceTable &table = ClientResourceTables[clientIndex];
  ResourceId id = table.nextInternalId++;
  if (id != table.endInternalId) return id;
  ResourceId last;
  // Without the memory to search for a free range, the client is out of
  // IDs as much as when none is left.
  if (!FindFreeIdRange(clientIndex, true, &id, &last)) id = 0;
  if (id == 0) {
    if (clientIndex == 0) FatalServerError("FakeClientID: server internal ids exhausted\n");
    if (ClientTable && ClientTable[clientIndex]) MarkClientForClose(ClientTable[clientIndex]);
    id = (uint32_t(clientIndex) << ClientIdShift) | ExhaustedInternalBits;
    last = id | ResourceIdMask;
  }
  table.nextInternalId = id + 1;
  table.endInternalId = last + 1;
  return id;
}

void ReleaseResource(ResourceId id, ResourceType skipType) {
  ResourceTable &table = TableOf(id);
  bool found = false;
  if (table.bucketCount != 0) {
    // A delete procedure may free or add other resources of the client (and
    // so change the chain or even the bucket array): after each one the scan
    // starts again from the bucket head.
    ResourceEntry **link = BucketOf(table, id);
    while (*link) {
      if ((*link)->id != id) {
        link = &(*link)->next;
        continue;
      }
      found = true;
      table.count -= 1;
      DisposeEntry(link, (*link)->type != skipType);
      if (table.bucketCount == 0) break;
      link = BucketOf(table, id);
    }
  }
  RepairDrawableCache(id);
  if (!found) FatalServerError("Freeing resource id=%X which isn't there", id);
}

void ReleaseResourceOfType(ResourceId id, ResourceType type, bool skipDelete) {
  ResourceTable &table = TableOf(id);
  if (table.bucketCount != 0) {
    for (ResourceEntry **link = BucketOf(table, id); *link; link = &(*link)->next) {
      if ((*link)->id == id && (*link)->type == type) {
        DisposeEntry(link, !skipDelete);
        break;
      }
    }
  }
  RepairDrawableCache(id);
}

bool ReplaceResourceValue(ResourceId id, ResourceType type, void *value) {
  ResourceEntry *entry = FindEntry(id, type, 0);
  if (!entry) return false;
  if (type & ResourceClassCached) ForgetCachedResource(id);
  entry->value = value;
  return true;
}

void ReleaseNonRetainedResources(ClientRecord *client) {
  ResourceTable &table = ClientResourceTables[client->index];
  // As for a whole client: walk again until a pass removes nothing, since a
  // delete procedure may change chains or regrow the array.
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < table.bucketCount; i++) {
      ResourceEntry **link = &table.buckets[i];
      while (*link) {
        if (!((*link)->type & ResourceClassNeverRetained)) {
          link = &(*link)->next;
          continue;
        }
        DisposeEntry(link, true);
        removed = true;
        link = &table.buckets[i];
      }
    }
  }
}

void ReleaseClientResources(ClientRecord *client) {
  ApplySaveSetOnClose(client);
  ResourceTable &table = ClientResourceTables[client->index];
  // Delete procedures free further resources of this client through
  // ReleaseResource; every removal re-reads the bucket head.
  // A delete procedure that adds a resource may regrow the array under the
  // walk, so walk again until a whole pass finds every bucket empty.
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < table.bucketCount; i++) {
      while (table.buckets[i]) {
        DisposeEntry(&table.buckets[i], true);
        removed = true;
      }
    }
  }
  ServerFree(table.buckets);
  table.buckets = nullptr;
  table.bucketCount = 0;
  table.count = 0;
}

void ReleaseAllResources() {
  // Last client first, so that the server's own resources (root windows,
  // default colormaps) go last.
  for (int i = ClientTableEnd - 1; i >= 0; i--) {
    ClientRecord *client = ClientTable[i];
    if (client && ClientResourceTables[i].bucketCount != 0) ReleaseClientResources(client);
  }
}

void *FindResourceByType(ResourceId id, ResourceType type) {
  ResourceEntry *entry = FindEntry(id, type, 0);
  return entry ? entry->value : nullptr;
}

void *FindResourceByClass(ResourceId id, ResourceType classMask) {
  if (classMask == 0) return nullptr;
  ResourceEntry *entry = FindEntry(id, 0, classMask);
  return entry ? entry->value : nullptr;
}

bool IsNewIdAcceptable(ResourceId id, ClientRecord *client) {
  if ((id & IdBaseBits) != client->idBase) return false;
  const ResourceTable &table = ClientResourceTables[client->index];
  return id >= table.expectedId || !IdInUse(table, id);
}

ResourceId FirstUnusedId(int clientIndex, ResourceId first, ResourceId last, ResourceId hint) {
  if (hint >= first && hint <= last) return hint;
  const ResourceTable &table = ClientResourceTables[clientIndex];
  for (ResourceId id = first; id <= last; id++) {
    if (!IdInUse(table, id)) return id;
    if (id == last) break;
  }
  return 0;
}

// Visits every entry of the table, a step along every chain in turn, while
// visit returns true.  The entries one round reaches were added about the
// same time and lie close together, where following one chain to its end
// jumps across the heap at every entry (more than a second for a full
// range).
template <class Visit>
static void VisitEntriesInTurn(const ResourceTable &table, Visit visit) {
  const ResourceEntry *cursor[1 << MaxHashBits];
  int live = 0;
  for (int i = 0; i < table.bucketCount; i++)
    if (table.buckets[i]) cursor[live++] = table.buckets[i];
  while (live > 0) {
    int next = 0;
    for (int k = 0; k < live; k++) {
      const ResourceEntry *e = cursor[k];
      if (!visit(e)) return;
      if (e->next) cursor[next++] = e->next;
    }
    live = next;
  }
}

// The IDs from base to base + span that the table's resources hold, one bit
// each, marked in one walk of the table; null when memory runs out.
static uint64_t *UsedIdBitmap(const ResourceTable &table, ResourceId base, uint32_t span) {
  auto *used = static_cast<uint64_t *>(ServerAllocZeroed(long(span / 64 + 1) * long(sizeof(uint64_t))));
  if (!used) return nullptr;
  VisitEntriesInTurn(table, [&](const ResourceEntry *e) {
    if (uint32_t offset = e->id - base; offset <= span) used[offset / 64] |= uint64_t(1) << (offset % 64);
    return true;
  });
  return used;
}

// FirstUnusedId over the bitmap of the IDs from base on: the hint when it
// lies in [first, last], else the first ID there whose bit is clear, or 0.
static ResourceId FirstClearId(const uint64_t *used, ResourceId base, ResourceId first, ResourceId last,
                               ResourceId hint) {
  if (hint >= first && hint <= last) return hint;
  const uint32_t from = first - base, to = last - base;
  for (uint32_t word = from / 64; word <= to / 64; word++) {
    uint64_t clear = ~used[word];
    if (word == from / 64) clear &= ~uint64_t(0) << (from % 64);
    if (!clear) continue;
    const uint32_t offset = word * 64 + uint32_t(std::countr_zero(clear));
    return offset <= to ? base + offset : 0;
  }
  return 0;
}

// Narrows the client's range around each of its entries in turn, keeping
// the side of the entry that still has a free ID (the longer side when both
// do).  The IDs in use are marked in a bitmap first: looking them up one by
// one around every entry took minutes for a range with no free ID left.
bool FindFreeIdRange(int clientIndex, bool internal, ResourceId *first, ResourceId *last) {
  ResourceId low = uint32_t(clientIndex) << ClientIdShift;
  if (internal) low |= clientIndex ? ServerInternalIdBit : ServerClientFirstInternalId;
  ResourceId high = low | ResourceIdMask;
  const ResourceId base = low;
  const ResourceTable &table = ClientResourceTables[clientIndex];
  uint64_t *used = UsedIdBitmap(table, base, high - base);
  if (!used) return false;
  ResourceId found = 0;
  VisitEntriesInTurn(table, [&](const ResourceEntry *e) {
    if (e->id < low || e->id > high) return true;
    // Look for a free ID on the longer side of the entry; keep that side
    // if there is one, else the other side.
    const bool nearLowEnd = e->id - low < high - e->id;
    if (nearLowEnd)
      found = e->id < high ? FirstClearId(used, base, e->id + 1, high, found) : 0;
    else
      found = e->id > low ? FirstClearId(used, base, low, e->id - 1, found) : 0;
    if (nearLowEnd == (found != 0))
      low = e->id + 1;
    else if (e->id == low)
      high = 0, low = 1;  // nothing left below an entry at the very bottom
    else
      high = e->id - 1;
    return low <= high;
  });
  ServerFree(used);
  if (low > high) low = high = 0;
  *first = low;
  *last = high;
  return true;
}

// The number of free IDs found, or -1 when memory runs out.  Searching the
// table for every ID instead took minutes for a crowded range.
int ListFreeIds(ClientRecord *client, int count, ResourceId *ids) {
  uint64_t *used = UsedIdBitmap(ClientResourceTables[client->index], client->idBase, ResourceIdMask);
  if (!used) return -1;
  int found = 0;
  for (uint32_t offset = 0; offset <= ResourceIdMask && found < count; offset++)
    if (!(used[offset / 64] >> (offset % 64) & 1)) ids[found++] = client->idBase | offset;
  ServerFree(used);
  return found;
}
