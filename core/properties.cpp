// Window properties: the property list of each window, storing, removing
// and renaming properties with their PropertyNotify events, and the
// ChangeProperty, DeleteProperty, GetProperty, ListProperties and
// RotateProperties requests.
#include <cstring>

#include "allocator.h"
#include "atoms.h"
#include "byte_swap.h"
#include "client.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "lbx.h"
#include "property.h"
#include "request_io.h"
#include "server_time.h"
#include "window.h"
#include "window_events.h"
#include "window_internal.h"
#include "wire_layouts.h"

// ---------------------------------------------------------------------------
// The property list
// ---------------------------------------------------------------------------

PropertyRecord *FindWindowProperty(WindowRecord *window, uint32_t name) {
  if (!window->optional) return nullptr;
  for (PropertyRecord *p = window->optional->properties; p; p = p->next)
    if (p->name == name) return p;
  return nullptr;
}

void SendPropertyNotify(WindowRecord *window, uint32_t atom, uint8_t state) {
  PropertyNotifyEvent event = {};
  event.type = EventPropertyNotify;
  event.window = window->drawable.id;
  event.atom = atom;
  event.time = CurrentServerTime.milliseconds;
  event.state = state;
  DeliverWindowEvent(window, reinterpret_cast<WireEvent *>(&event), 1, nullptr);
}

// Proxies that cache property data drop their copy when its tag goes.
static void ReleasePropertyTag(PropertyRecord *property) {
  uint32_t tag = property->tag;
  property->tag = 0;
  lbxInvalidatePropertyTag(tag);
}

static void FreeProperty(PropertyRecord *property) {
  ServerFree(property->data);
  ServerFree(property);
}

static void UnlinkProperty(WindowRecord *window, PropertyRecord *property) {
  PropertyRecord **link = &window->optional->properties;
  while (*link != property) link = &(*link)->next;
  *link = property->next;
  if (!window->optional->properties) TrimWindowOptional(window);
}

static int AddProperty(WindowRecord *window, uint32_t name, uint32_t type, int format, uint32_t count,
                       const void *data) {
  if (!EnsureWindowOptional(window)) return ErrorBadAlloc;
  auto *property = static_cast<PropertyRecord *>(ServerAlloc(sizeof(PropertyRecord)));
  if (!property) return ErrorBadAlloc;
  long bytes = long(count) * (format / 8);
  uint8_t *copy = nullptr;
  if (bytes) {
    copy = static_cast<uint8_t *>(ServerAlloc(bytes));
    if (!copy) {
      ServerFree(property);
      return ErrorBadAlloc;
    }
    std::memcpy(copy, data, bytes);
  }
  *property = {window->optional->properties, name, type, uint16_t(format), count, copy, 0, 0};
  window->optional->properties = property;
  return 0;
}

static int ChangeExisting(PropertyRecord *p, uint32_t type, int format, int mode, uint32_t count,
                          const void *data) {
  if (mode != PropertyModeReplace && (format != p->format || type != p->type)) return ErrorBadMatch;
  if (p->tag) ReleasePropertyTag(p);
  int unit = format / 8;
  long newBytes = long(count) * unit;
  long oldBytes = long(p->size) * (p->format / 8);
  if (mode == PropertyModeReplace) {
    uint8_t *buffer = p->data;
    // A value a proxy holds has its size here but no bytes.
    if (newBytes != oldBytes || !buffer) {
      buffer = static_cast<uint8_t *>(ServerRealloc(p->data, newBytes));
      if (!buffer && newBytes) return ErrorBadAlloc;
    }
    if (newBytes) std::memcpy(buffer, data, newBytes);
    p->data = buffer;
    p->size = count;
    p->type = type;
    p->format = uint16_t(format);
    p->ownerProxy = 0;
    return 0;
  }
  if (count == 0) return 0;
  if (uint64_t(p->size) + count > 0xFFFFFFFFu) return ErrorBadAlloc;
  if (mode == PropertyModePrepend) {
    auto *buffer = static_cast<uint8_t *>(ServerAlloc(oldBytes + newBytes));
    if (!buffer) return ErrorBadAlloc;
    std::memcpy(buffer, data, newBytes);
    if (oldBytes) std::memcpy(buffer + newBytes, p->data, oldBytes);
    ServerFree(p->data);
    p->data = buffer;
  } else {
    auto *buffer = static_cast<uint8_t *>(ServerRealloc(p->data, oldBytes + newBytes));
    if (!buffer) return ErrorBadAlloc;
    std::memcpy(buffer + oldBytes, data, newBytes);
    p->data = buffer;
  }
  p->size += count;
  return 0;
}

int StoreWindowProperty(WindowRecord *window, uint32_t name, uint32_t type, int format, int mode,
                        uint32_t count, const void *data, bool sendEvent) {
  PropertyRecord *property = FindWindowProperty(window, name);
  int error = property ? ChangeExisting(property, type, format, mode, count, data)
                       : AddProperty(window, name, type, format, count, data);
  if (error) return error;
  if (sendEvent) SendPropertyNotify(window, name, PropertyNewValue);
  return 0;
}

int RemoveWindowProperty(WindowRecord *window, uint32_t name) {
  PropertyRecord *property = FindWindowProperty(window, name);
  if (!property) return 0;
  UnlinkProperty(window, property);
  if (property->tag) ReleasePropertyTag(property);
  SendPropertyNotify(window, name, PropertyDeleted);
  FreeProperty(property);
  return 0;
}

void DiscardWindowProperty(WindowRecord *window, PropertyRecord *property) {
  UnlinkProperty(window, property);
  FreeProperty(property);
}

void RemoveAllWindowProperties(WindowRecord *window) {
  if (!window->optional) return;
  PropertyRecord *property = window->optional->properties;
  window->optional->properties = nullptr;
  while (property) {
    PropertyRecord *next = property->next;
    if (property->tag) ReleasePropertyTag(property);
    SendPropertyNotify(window, property->name, PropertyDeleted);
    FreeProperty(property);
    property = next;
  }
}

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

namespace {

struct ChangePropertyRequest {
  uint8_t opcode, mode;
  uint16_t length;
  uint32_t window, property, type;
  uint8_t format, pad[3];
  uint32_t count;
};
static_assert(sizeof(ChangePropertyRequest) == 24);

struct DeletePropertyRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window, property;
};

struct GetPropertyRequest {
  uint8_t opcode, deleteFlag;
  uint16_t length;
  uint32_t window, property, type, longOffset, longLength;
};
static_assert(sizeof(GetPropertyRequest) == 24);

struct GetPropertyReply {
  uint8_t type, format;
  uint16_t sequence;
  uint32_t length, propertyType, bytesAfter, items;
  uint8_t pad[12];
};
static_assert(sizeof(GetPropertyReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetProperty), 8, sizeof(GetPropertyReply),
                              {WIRE_FIELD(GetPropertyReply, propertyType), WIRE_FIELD(GetPropertyReply, bytesAfter),
                               WIRE_FIELD(GetPropertyReply, items)}));

struct WindowRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window;
};

struct ListPropertiesReply {
  uint8_t type, pad0;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
static_assert(sizeof(ListPropertiesReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpListProperties), 8, sizeof(ListPropertiesReply),
                              {WIRE_FIELD(ListPropertiesReply, count)}));

struct RotatePropertiesRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window;
  uint16_t count;
  int16_t delta;
};
static_assert(sizeof(RotatePropertiesRequest) == 12);

}  // namespace

int HandleChangeProperty(ClientRecord *client) {
  if (client->requestLength * 4ull < sizeof(ChangePropertyRequest)) return ErrorBadLength;
  const auto *req = RequestOf<ChangePropertyRequest>(client);
  RefreshCurrentTime();
  if (req->mode > PropertyModeAppend) return FailRequest(client, ErrorBadValue, req->mode);
  if (req->format != 8 && req->format != 16 && req->format != 32)
    return FailRequest(client, ErrorBadValue, req->format);
  uint64_t bytes = uint64_t(req->count) * (req->format / 8);
  if (req->count > 0x3FFFFFF9u || client->requestLength != (24 + bytes + 3) / 4) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  if (!AtomExists(req->property)) return FailRequest(client, ErrorBadAtom, req->property);
  if (!AtomExists(req->type)) return FailRequest(client, ErrorBadAtom, req->type);
  // Bytes to add to a value a proxy holds are added once they are here.
  PropertyRecord *held = FindWindowProperty(window, req->property);
  if (held && held->ownerProxy && req->mode != PropertyModeReplace && held->type == req->type &&
      held->format == req->format && lbxResumePropertyRequest(client, held))
    return FinishRequest(client, ErrorSuccess);
  if (int error = StoreWindowProperty(window, req->property, req->type, req->format, req->mode, req->count,
                                      req + 1, true))
    return FailRequest(client, error, req->window);
  return FinishRequest(client, ErrorSuccess);
}

int HandleDeleteProperty(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  const auto *req = RequestOf<DeletePropertyRequest>(client);
  RefreshCurrentTime();
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  if (!AtomExists(req->property)) return FailRequest(client, ErrorBadAtom, req->property);
  if (int error = RemoveWindowProperty(window, req->property)) return FailRequest(client, error, req->window);
  return FinishRequest(client, ErrorSuccess);
}

static void WritePropertyData(ClientRecord *client, PropertyRecord *p, uint64_t start, uint32_t len) {
  uint8_t *data = p->data + start;
  if (!client->swapped || p->format == 8)
    client->WriteOutput(client, int(len), data);
  else if (p->format == 32)
    WriteCopySwapped32(client, int(len), data);
  else
    WriteCopySwapped16(client, int(len), data);
}

int HandleGetProperty(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  const auto *req = RequestOf<GetPropertyRequest>(client);
  if (req->deleteFlag) RefreshCurrentTime();
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  if (!AtomExists(req->property)) return FailRequest(client, ErrorBadAtom, req->property);
  if (req->deleteFlag > 1) return FailRequest(client, ErrorBadValue, req->deleteFlag);
  if (req->type && !AtomExists(req->type)) return FailRequest(client, ErrorBadAtom, req->type);

  auto reply = ReplyFor<GetPropertyReply>(client, 0);
  PropertyRecord *p = FindWindowProperty(window, req->property);
  if (!p) {
    WriteReplyToClient(client, sizeof reply, &reply);
    return FinishRequest(client, ErrorSuccess);
  }
  // Sizes and offsets in 64 bits: a long offset or length near 2^30 must
  // not wrap around to a small byte count.
  uint64_t n = uint64_t(p->size) * (p->format / 8);
  if (req->type && req->type != p->type) {
    reply.format = uint8_t(p->format);
    reply.propertyType = p->type;
    reply.bytesAfter = uint32_t(n);
    WriteReplyToClient(client, sizeof reply, &reply);
    return FinishRequest(client, ErrorSuccess);
  }
  if (p->ownerProxy && lbxResumePropertyRequest(client, p)) return FinishRequest(client, ErrorSuccess);
  uint64_t start = uint64_t(req->longOffset) * 4;
  if (n < start) return FailRequest(client, ErrorBadValue, req->longOffset);
  uint64_t wanted = uint64_t(req->longLength) * 4;
  uint32_t len = uint32_t(n - start < wanted ? n - start : wanted);
  reply.format = uint8_t(p->format);
  reply.propertyType = p->type;
  reply.bytesAfter = uint32_t(n - start - len);
  reply.length = (len + 3) / 4;
  reply.items = len / (p->format / 8);
  bool remove = req->deleteFlag && reply.bytesAfter == 0;
  if (remove) {
    if (p->tag) ReleasePropertyTag(p);
    SendPropertyNotify(window, p->name, PropertyDeleted);
  }
  WriteReplyToClient(client, sizeof reply, &reply);
  if (len) WritePropertyData(client, p, start, len);
  if (remove) DiscardWindowProperty(window, p);
  return FinishRequest(client, ErrorSuccess);
}

int HandleListProperties(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestOf<WindowRequest>(client)->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestOf<WindowRequest>(client)->window);
  int count = 0;
  PropertyRecord *first = window->optional ? window->optional->properties : nullptr;
  for (PropertyRecord *p = first; p; p = p->next) count++;
  uint32_t *atoms = nullptr;
  if (count) {
    atoms = static_cast<uint32_t *>(ServerAlloc(long(count) * 4));
    if (!atoms) return ErrorBadAlloc;
  }
  int i = 0;
  for (PropertyRecord *p = first; p; p = p->next) atoms[i++] = p->name;
  auto reply = ReplyFor<ListPropertiesReply>(client, uint32_t(count));
  reply.count = uint16_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (count) {
    WriteCard32List(client, count * 4, atoms);
  }
  ServerFree(atoms);
  return FinishRequest(client, ErrorSuccess);
}

int HandleRotateProperties(ClientRecord *client) {
  if (client->requestLength <= 2) return ErrorBadLength;
  const auto *req = RequestOf<RotatePropertiesRequest>(client);
  int n = req->count;
  if (client->requestLength != uint32_t(n) + 3) return ErrorBadLength;
  RefreshCurrentTime();
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  if (n == 0) return FinishRequest(client, ErrorSuccess);
  const auto *atoms = reinterpret_cast<const uint32_t *>(req + 1);
  auto *found = static_cast<PropertyRecord **>(ServerAlloc(long(n) * sizeof(PropertyRecord *)));
  if (!found) return ErrorBadAlloc;
  for (int i = 0; i < n; i++) {
    int error = 0;
    if (!AtomExists(atoms[i])) {
      error = FailRequest(client, ErrorBadAtom, atoms[i]);
    } else {
      for (int j = i + 1; j < n && !error; j++)
        if (atoms[j] == atoms[i]) error = ErrorBadMatch;
      if (!error && !(found[i] = FindWindowProperty(window, atoms[i]))) error = ErrorBadMatch;
    }
    if (error) {
      ServerFree(found);
      return error;
    }
  }
  int delta = req->delta;
  if ((delta < 0 ? -delta : delta) % n != 0) {
    while (delta < 0) delta += n;
    for (int i = 0; i < n; i++) {
      SendPropertyNotify(window, found[i]->name, PropertyNewValue);
      found[i]->name = atoms[(i + delta) % n];
    }
  }
  ServerFree(found);
  return FinishRequest(client, ErrorSuccess);
}
