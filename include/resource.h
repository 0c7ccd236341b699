// The resource database: every X resource is an entry (32-bit ID, 32-bit
// type, untyped value) in the hash table of the client that owns the ID.
// Types carry class bits from the top down; each type has a delete procedure.
#pragma once
#include <cstdint>

#include "client.h"  // MaxClients, ClientIndexOfId, ResourceIdMask

struct ClientRecord;

using ResourceId = uint32_t;
using ResourceType = uint32_t;
// Frees the object held under an ID; called exactly once per entry removed
// (unless the caller asked to skip it).  The result is ignored.
using ResourceDeleteProc = int (*)(void *value, ResourceId id);

// Bit 29 of an ID marks a server-internal ID made for a client other than 0
constexpr uint32_t ServerInternalIdBit = 0x20000000;

// Built-in class bits; the class value ResourceClassAny matches every type.
constexpr ResourceType ResourceClassCached = 0x80000000;
constexpr ResourceType ResourceClassDrawable = 0x40000000;
constexpr ResourceType ResourceClassNeverRetained = 0x20000000;
constexpr ResourceType ResourceClassAny = 0xFFFFFFFF;

// Built-in types (number | classes).
constexpr ResourceType ResourceTypeNone = 0;
constexpr ResourceType ResourceTypeWindow = 0xC0000001;
constexpr ResourceType ResourceTypePixmap = 0xC0000002;
constexpr ResourceType ResourceTypeGC = 0x80000003;
constexpr ResourceType ResourceTypeFont = 4;
constexpr ResourceType ResourceTypeCursor = 5;
constexpr ResourceType ResourceTypeColormap = 6;
constexpr ResourceType ResourceTypeColormapClient = 7;
constexpr ResourceType ResourceTypeOtherClient = 0x20000008;
constexpr ResourceType ResourceTypePassiveGrab = 0x20000009;

// Delete procedures of the built-in types, owned by their subsystems.
int DestroyWindowResource(void *value, ResourceId id);
int DestroyPixmapResource(void *value, ResourceId id);
int ReleaseGC(void *value, ResourceId id);
int CloseFontResource(void *value, ResourceId id);
int ReleaseCursor(void *value, ResourceId id);
int DeleteColormap(void *value, ResourceId id);
int DeleteColormapClientEntry(void *value, ResourceId id);
int DeleteOtherClientEntry(void *value, ResourceId id);
int DeletePassiveGrabResource(void *value, ResourceId id);

struct ResourceEntry {
  ResourceEntry *next;
  ResourceId id;
  ResourceType type;
  void *value;
};

// One per client index.  bucketCount 0 means the slot is not in use.
struct ResourceTable {
  ResourceEntry **buckets;
  int32_t count;
  int32_t bucketCount;
  int32_t hashBits;
  ResourceId nextInternalId;
  ResourceId endInternalId;
  ResourceId expectedId;
};
extern ResourceTable ClientResourceTables[MaxClients];

// The type registry, reset for every generation.
extern ResourceType LastResourceType;
extern ResourceType LastResourceClass;
extern ResourceType ResourceTypeMask;
extern ResourceDeleteProc *ResourceDeleteProcs;

ResourceType AllocResourceType(ResourceDeleteProc deleteProc);
ResourceType AllocResourceClass();
bool InitClientResourceTable(ClientRecord *client);
bool AddResource(ResourceId id, ResourceType type, void *value);
ResourceId FakeClientID(int clientIndex);
void ReleaseResource(ResourceId id, ResourceType skipType);
void ReleaseResourceOfType(ResourceId id, ResourceType type, bool skipDelete);
bool ReplaceResourceValue(ResourceId id, ResourceType type, void *value);
void ReleaseNonRetainedResources(ClientRecord *client);
void ReleaseClientResources(ClientRecord *client);
void ReleaseAllResources();
void *FindResourceByType(ResourceId id, ResourceType type);
void *FindResourceByClass(ResourceId id, ResourceType classMask);
bool IsNewIdAcceptable(ResourceId id, ClientRecord *client);

// ID-range services for the XC-MISC extension.  FindFreeIdRange gives the
// longest range of unused IDs (both ends 0 when none is free); false when
// memory runs out.
bool FindFreeIdRange(int clientIndex, bool internal, ResourceId *first, ResourceId *last);
int ListFreeIds(ClientRecord *client, int count, ResourceId *ids);
ResourceId FirstUnusedId(int clientIndex, ResourceId first, ResourceId last, ResourceId hint);
