// Tags: server-made names for data a proxy keeps (the set-up block, the
// modifier and keyboard maps, font information, property values), each
// with a flag per proxy that holds it; the invalidation that tells every
// proxy when data changes; and the requests for property bytes that only a
// proxy holds, with the clients that wait for them.
#include <cstring>
#include <initializer_list>

#include "allocator.h"
#include "client.h"
#include "ext/lbx/lbx_internal.h"
#include "lbx.h"
#include "property.h"
#include "request_io.h"
#include "resource.h"

namespace {

// Zero until lbxCreateTagStore has run; lbxCreateTag and lbxFindTag then return null.
ResourceType TagType = 0;

// One outstanding question to a proxy for a property's bytes. There is at most one per tag, since
// lbxResumePropertyRequest adds later clients to the one it finds. The property pointer is
// borrowed, so the request must be released before the property goes away.
struct LbxTagRequest {
  uint32_t tag;
  int proxyIndex;  // the proxy that was asked
  PropertyRecord *property;
  int waitingCount;
  ClientRecord *waiting[MaxClients];
  LbxTagRequest *next;
};

LbxTagRequest *Requests = nullptr;

// Only font information belongs to its tag. Other data is borrowed: a property tag, for instance,
// points at the property's own bytes, which must not be freed here.
int FreeTagResource(void *value, ResourceId) {
  auto *tag = static_cast<LbxTag *>(value);
  if (tag->type == LbxTagFontInfo) ServerFree(tag->data);
  ServerFree(tag);
  return 0;
}

LbxTagRequest *FindRequest(uint32_t tag) {
  for (LbxTagRequest *r = Requests; r; r = r->next)
    if (r->tag == tag) return r;
  return nullptr;
}

// Walks the links rather than the nodes, so removing the head needs no case of its own.
void Unlink(LbxTagRequest *request) {
  for (LbxTagRequest **link = &Requests; *link; link = &(*link)->next)
    if (*link == request) {
      *link = request->next;
      return;
    }
}

// Wakes every client waiting on the request and drops it.
void Release(LbxTagRequest *request) {
  // Off the list before the waiters wake, so a client that has to ask again starts a new request
  // instead of joining one about to be freed.
  Unlink(request);
  for (int i = 0; i < request->waitingCount; i++) lbxAttendClient(request->waiting[i]);
  ServerFree(request);
}

// The property keeps its bytes in the server from now on; bytes that never
// arrived read as zeros.
bool SettleHere(PropertyRecord *property) {
  property->ownerProxy = 0;
  if (property->data || property->size == 0) return true;
  // The size counts items, not bytes: 3 items of format 32 take 3 * (32 / 8) = 12 bytes.
  uint64_t bytes = uint64_t(property->size) * (property->format / 8);
  property->data = static_cast<uint8_t *>(ServerAllocZeroed(long(bytes)));
  if (property->data) return true;
  // Without memory the property becomes empty, so that its size does not promise bytes that are
  // not there.
  property->size = 0;
  return false;
}

// The proxies are told first, while lbxFlushTag can still find the tag to clear its flags. With
// the ID back at 0, the next lbxTaggedData makes a new tag over the new data.
void InvalidateGlobal(uint32_t *tag, int type) {
  if (!*tag) return;
  lbxFlushTag(*tag, type);
  lbxFreeTag(*tag);
  *tag = 0;
}

}  // namespace

uint32_t lbxSetupTag = 0, lbxModifierTag = 0, lbxKeyboardTag = 0;

// The list is emptied without freeing its entries, so lbxResetTags has to come before a repeated
// call.
bool lbxCreateTagStore() {
  TagType = AllocResourceType(FreeTagResource);
  Requests = nullptr;
  lbxSetupTag = lbxModifierTag = lbxKeyboardTag = 0;
  return TagType != 0;
}

// Unlike Release, this wakes no waiting client, and it leaves the properties unsettled.
void lbxResetTags() {
  lbxForgetFontTags();
  while (LbxTagRequest *r = Requests) {
    Requests = r->next;
    ServerFree(r);
  }
  lbxSetupTag = lbxModifierTag = lbxKeyboardTag = 0;
}

uint32_t lbxNewTagId() { return FakeClientID(0); }

// The data pointer is kept, not copied, so the bytes must outlive the tag or be replaced along
// with it.
LbxTag *lbxCreateTag(uint32_t id, int type, int format, uint32_t size, uint8_t *data) {
  if (!TagType) return nullptr;
  auto *tag = static_cast<LbxTag *>(ServerAllocZeroed(sizeof(LbxTag)));
  if (!tag) return nullptr;
  tag->id = id;
  tag->type = uint16_t(type);
  tag->format = uint16_t(format);
  tag->size = size;
  tag->data = data;
  return AddResource(id, TagType, tag) ? tag : nullptr;
}

// An ID of 0 stands for no tag, so callers may pass a tag variable that is not yet set.
LbxTag *lbxFindTag(uint32_t id) {
  return id && TagType ? static_cast<LbxTag *>(FindResourceByType(id, TagType)) : nullptr;
}

bool lbxTagSent(const LbxTag *tag, int proxyIndex) { return tag->sent[proxyIndex] != 0; }
void lbxMarkTagSent(LbxTag *tag, int proxyIndex) { tag->sent[proxyIndex] = 1; }
void lbxClearTagSent(LbxTag *tag, int proxyIndex) { tag->sent[proxyIndex] = 0; }

void lbxFreeTag(uint32_t id) {
  if (lbxFindTag(id)) ReleaseResourceOfType(id, TagType, false);
}

// Every proxy that is open and has its own client gets the event, whether or not its flag was set.
// The event goes out even when the tag is not found; only clearing the flags needs it.
void lbxFlushTag(uint32_t id, int type) {
  LbxTag *tag = lbxFindTag(id);
  for (LbxProxy *proxy = lbxProxyList; proxy; proxy = proxy->next) {
    ClientRecord *own = lbxProxyOwnClient(proxy);
    if (!own || proxy->closing) continue;
    lbxDebug(0x40, "Invalidating tag  %u\n", id);
    lbxSendControlEvent(proxy, LbxInvalidateTagEvent, uint16_t(own->sequence), uint32_t(own->index), id,
                        uint32_t(type));
    if (tag) lbxClearTagSent(tag, proxy->index);
  }
}

// A flag left set on one of these tags would make lbxTaggedData withhold the data from a later
// proxy with the same index.
void lbxForgetProxyTags(LbxProxy *proxy) {
  for (uint32_t id : {lbxSetupTag, lbxModifierTag, lbxKeyboardTag})
    if (LbxTag *tag = lbxFindTag(id)) lbxClearTagSent(tag, proxy->index);
}

void lbxReleaseTagRequests(LbxProxy *proxy) {
  for (LbxTagRequest *r = Requests, *next; r; r = next) {
    // Release frees r, so the next link is read beforehand.
    next = r->next;
    if (r->proxyIndex != proxy->index) continue;
    // The answer can no longer come: missing bytes become zeros, and the woken clients find the
    // property in the server.
    SettleHere(r->property);
    Release(r);
  }
}

void lbxForgetWaitingClient(ClientRecord *client) {
  for (LbxTagRequest *r = Requests; r; r = r->next)
    for (int i = 0; i < r->waitingCount; i++)
      if (r->waiting[i] == client) {
        // The last entry fills the hole, and i steps back so that it is checked too: removing A
        // from A, B, C leaves C, B, and C is looked at next. A request left with no waiters stays,
        // so the proxy's answer is still taken in.
        r->waiting[i--] = r->waiting[--r->waitingCount];
      }
}

// ---------------------------------------------------------------------------
// The core's hooks
// ---------------------------------------------------------------------------

void lbxInvalidatePropertyTag(uint32_t id) {
  if (!id) return;
  if (LbxTagRequest *r = FindRequest(id)) {
    // The property is changing or going: its waiters run again and see it
    // as it is then.
    SettleHere(r->property);
    Release(r);
  }
  if (!lbxFindTag(id)) return;
  // Flushing comes before freeing, because it looks the tag up by its ID.
  lbxFlushTag(id, LbxTagProperty);
  lbxFreeTag(id);
}

void lbxInvalidateModifierTag() { InvalidateGlobal(&lbxModifierTag, LbxTagModifierMap); }
void lbxInvalidateKeyboardTag() { InvalidateGlobal(&lbxKeyboardTag, LbxTagKeyboardMap); }

// Returns true when the caller must send the data itself. The flag is set before anything is
// written, so a caller that ignored the result would leave the proxy without the data. An existing
// tag is not compared with size or data; changed data must be invalidated first. If no tag can be
// made, the ID becomes 0 and the data is sent each time.
bool lbxTaggedData(uint32_t *tagId, int type, uint32_t size, uint8_t *data, LbxProxy *proxy, LbxTag **tagOut) {
  LbxTag *tag = lbxFindTag(*tagId);
  bool send = !tag || !lbxTagSent(tag, proxy->index);
  if (!tag) {
    uint32_t id = lbxNewTagId();
    tag = lbxCreateTag(id, type, 0, size, data);
    *tagId = tag ? id : 0;
  }
  if (tag) lbxMarkTagSent(tag, proxy->index);
  *tagOut = tag;
  return send;
}

// True means the client is parked and its request will run again; false means the property is
// settled in the server and the caller can go on at once.
bool lbxResumePropertyRequest(ClientRecord *client, PropertyRecord *property) {
  LbxProxy *owner = property->ownerProxy ? lbxProxyByIndex(property->ownerProxy) : nullptr;
  if (!owner || owner->closing || !lbxProxyOwnClient(owner)) {
    SettleHere(property);
    return false;
  }
  // The proxy is asked once per tag, however many clients wait.
  LbxTagRequest *request = FindRequest(property->tag);
  if (request) {
    lbxDebug(0x40, "Additional client requesting tag %u\n", property->tag);
  } else {
    request = static_cast<LbxTagRequest *>(ServerAllocZeroed(sizeof(LbxTagRequest)));
    if (!request) {
      SettleHere(property);
      return false;
    }
    *request = {property->tag, owner->index, property, 0, {}, Requests};
    Requests = request;
    lbxDebug(0x40, "Requesting tag %u\n", property->tag);
    ClientRecord *own = lbxProxyOwnClient(owner);
    lbxSendControlEvent(owner, LbxSendTagDataEvent, uint16_t(own->sequence), uint32_t(own->index), property->tag,
                        LbxTagProperty);
  }
  // Listing a client once keeps the count within the MaxClients slots.
  bool waiting = false;
  for (int i = 0; i < request->waitingCount; i++) waiting |= request->waiting[i] == client;
  if (!waiting && request->waitingCount < MaxClients) request->waiting[request->waitingCount++] = client;
  lbxRestoreRequestOrder(client);
  // The whole request goes back to the input and its sequence number is taken back, so running it
  // again does not count it twice. The client is then ignored until Release attends to it.
  lbxRequeueRequest(client, int(client->requestLength * 4));
  client->sequence--;
  lbxIgnoreClient(client);
  return true;
}

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

int lbxQueryTag(ClientRecord *client) {
  // Taken back before the length test, so that a malformed request does not use up a number
  // either.
  client->sequence--;
  if (client->requestLength != 2) return ErrorBadLength;
  LbxTag *tag = lbxFindTag(RequestCard32(client, 4));
  // A property tag whose bytes a proxy still holds has nothing to give.
  bool present = tag && (tag->data || tag->size == 0);
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  reply[1] = present;
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  uint32_t size = present ? tag->size : 0;
  // The length is in 4-byte units, rounded up: 5 bytes of data count as 2. The exact size follows
  // in bytes 8-11.
  lbxPut32(reply + 4, (size + 3) / 4, client->swapped);
  lbxPut32(reply + 8, size, client->swapped);
  client->WriteOutput(client, 32, reply);
  if (present && size) lbxWriteTagData(client, tag, tag->data, size);
  return FinishRequest(client, ErrorSuccess);
}

int lbxInvalidateTag(ClientRecord *client) {
  client->sequence--;
  if (client->requestLength != 2) return ErrorBadLength;
  // Clears the flag of the sender's proxy alone, so the next lbxTaggedData for it sends the data
  // again. An unknown ID is ignored.
  if (LbxTag *tag = lbxFindTag(RequestCard32(client, 4))) lbxClearTagSent(tag, lbxProxyOf(client)->index);
  return FinishRequest(client, ErrorSuccess);
}

int lbxTagData(ClientRecord *client) {
  client->sequence--;
  if (client->requestLength < 3) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4), length = RequestCard32(client, 8);
  // What follows the 12-byte header; the length test above keeps this from going below zero.
  uint64_t carried = uint64_t(client->requestLength) * 4 - 12;
  LbxTagRequest *request = FindRequest(id);
  LbxTag *tag = lbxFindTag(id);
  // Only the proxy that was asked may answer.
  if (!request || !tag || request->proxyIndex != lbxProxyOf(client)->index) return FinishRequest(client, ErrorSuccess);
  PropertyRecord *property = request->property;
  if (tag->type == LbxTagProperty && property->ownerProxy) {
    uint64_t size = uint64_t(property->size) * (property->format / 8);
    // The bytes are taken only if the stated length matches both tag and property and fits in the
    // request. Otherwise, or without memory, SettleHere below fills in zeros, so the waiters are
    // never left hanging.
    if (length == tag->size && length == size && length <= carried && !property->data && size) {
      property->data = static_cast<uint8_t *>(ServerAlloc(long(size)));
      if (property->data) {
        std::memcpy(property->data, client->requestBuffer + 12, size_t(size));
        // Property bytes are held in the server's order, so 16- and 32-bit items from a swapped
        // client are turned round; format 8 needs nothing.
        if (client->swapped && property->format == 16)
          SwapShortArray(reinterpret_cast<uint16_t *>(property->data), int(size / 2));
        if (client->swapped && property->format == 32)
          SwapLongArray(reinterpret_cast<uint32_t *>(property->data), int(size / 4));
      }
    }
    SettleHere(property);
    // The tag shares the property's bytes from here on, which lets lbxQueryTag answer with them.
    tag->data = property->data;
  }
  // Last, so that the woken clients find the property settled. A second answer for the same tag
  // finds no request and is ignored.
  Release(request);
  return FinishRequest(client, ErrorSuccess);
}
