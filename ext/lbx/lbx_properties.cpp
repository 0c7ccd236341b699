// LBX ChangeProperty and GetProperty: a proxy may keep a property's bytes
// itself (the server then holds only a tag and asks for the bytes when
// another client reads them), and reads through a proxy carry a tag so
// that bytes the proxy holds already are not sent again.
#include <cstring>
#include <utility>

#include "atoms.h"
#include "byte_swap.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "ext/lbx/lbx_internal.h"
#include "lbx.h"
#include "property.h"
#include "request_io.h"
#include "window.h"
#include "window_events.h"
#include "x_protocol.h"

namespace {

// The most property bytes a TagData request can carry; a proxy cannot keep
// more than it could hand over.
constexpr uint64_t MostTagDataBytes = 65535ull * 4 - 12;

void WriteTagReply(ClientRecord *client, uint32_t tag) {
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  lbxPut32(reply + 8, tag, client->swapped);
  client->WriteOutput(client, 32, reply);
}

// Replace: the bytes stay in the proxy; the server keeps the size, the
// owner and a tag.
int StoreHeldByProxy(ClientRecord *client, WindowRecord *window, uint32_t name, uint32_t type, int format,
                     uint32_t units, uint32_t *tagOut) {
  if (int error = StoreWindowProperty(window, name, type, format, PropertyModeReplace, 0, nullptr, true)) return error;
  PropertyRecord *property = FindWindowProperty(window, name);
  LbxProxy *proxy = lbxProxyOf(client);
  uint32_t id = lbxNewTagId();
  LbxTag *tag = lbxCreateTag(id, LbxTagProperty, format, units * uint32_t(format / 8), nullptr);
  if (!tag) {
    RemoveWindowProperty(window, name);
    return ErrorBadAlloc;
  }
  lbxMarkTagSent(tag, proxy->index);
  property->size = units;
  property->ownerProxy = uint16_t(proxy->index);
  property->tag = id;
  *tagOut = id;
  return ErrorSuccess;
}

// The tag a GetProperty reply names, 0 when the bytes travel without one.
// A tag stands for the bytes of the read that made it: a read of another
// range gets its bytes untagged, so that a proxy never holds a tag for
// bytes it was not sent.  So does a read that deletes the value: the tag
// goes with the value, and the proxy may hear of that before it sees the
// reply.
uint32_t ReadTag(PropertyRecord *p, uint32_t offset, uint32_t len, bool remove) {
  if (remove) return 0;
  if (LbxTag *tag = lbxFindTag(p->tag)) {
    bool same = !p->data || (tag->data == p->data + offset && tag->size == len);
    return same ? p->tag : 0;
  }
  uint32_t id = lbxNewTagId();
  LbxTag *tag = lbxCreateTag(id, LbxTagProperty, p->format, len, p->data ? p->data + offset : nullptr);
  p->tag = tag ? id : 0;
  return p->tag;
}

void SwapBack(uint8_t *request, const char *layout) {
  std::swap(request[2], request[3]);
  SwapFieldsInPlace(request + 4, layout);
}

}  // namespace

void lbxRestoreRequestOrder(ClientRecord *client) {
  if (!client->swapped) return;
  uint8_t *request = client->requestBuffer;
  long bytes = long(client->requestLength) * 4;
  bool lbx = request[0] == lbxMajorOpcode;
  if ((request[0] == OpChangeProperty || (lbx && request[1] == LbxChangeProperty)) && bytes >= 24) {
    uint8_t format = request[16];
    if (format == 16) SwapShortArray(reinterpret_cast<uint16_t *>(request + 24), int((bytes - 24) / 2));
    if (format == 32) SwapLongArray(reinterpret_cast<uint32_t *>(request + 24), int((bytes - 24) / 4));
    SwapBack(request, "lllbbbbl");
  } else if (request[0] == OpGetProperty && bytes >= 24) {
    SwapBack(request, "lllll");
  } else if (lbx && request[1] == LbxGetProperty && bytes >= 28) {
    SwapBack(request, "lllbbbbll");
  }
}

int lbxChangeProperty(ClientRecord *client) {
  if (client->requestLength < 6) return ErrorBadLength;
  const uint8_t *request = client->requestBuffer;
  uint32_t windowId = RequestCard32(client, 4), name = RequestCard32(client, 8), type = RequestCard32(client, 12);
  int format = request[16], mode = request[17];
  uint32_t units = RequestCard32(client, 20);
  RefreshCurrentTime();
  if (format != 8 && format != 16 && format != 32) return FailRequest(client, ErrorBadValue, uint32_t(format));
  if (mode > PropertyModeAppend) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  if (units > 0x3FFFFFF9u) return ErrorBadLength;
  uint64_t bytes = uint64_t(units) * uint64_t(format / 8);
  WindowRecord *window = FindWindowForClient(windowId, client);
  if (!window) return FailRequest(client, ErrorBadWindow, windowId);
  if (!AtomExists(name)) return FailRequest(client, ErrorBadAtom, name);
  if (!AtomExists(type)) return FailRequest(client, ErrorBadAtom, type);
  uint32_t tag = 0;
  if (mode == PropertyModeReplace) {
    if (bytes > MostTagDataBytes) return ErrorBadLength;
    if (int error = StoreHeldByProxy(client, window, name, type, format, units, &tag)) return error;
  } else {
    // Bytes added to a value travel with the request.
    if (24 + bytes > uint64_t(client->requestLength) * 4) return ErrorBadLength;
    PropertyRecord *held = FindWindowProperty(window, name);
    if (held && held->ownerProxy && held->type == type && held->format == format &&
        lbxResumePropertyRequest(client, held))
      return FinishRequest(client, ErrorSuccess);
    if (int error = StoreWindowProperty(window, name, type, format, mode, units, request + 24, true)) return error;
  }
  WriteTagReply(client, tag);
  return FinishRequest(client, ErrorSuccess);
}

int lbxGetProperty(ClientRecord *client) {
  if (client->requestLength != 7) return ErrorBadLength;
  const uint8_t *request = client->requestBuffer;
  uint32_t windowId = RequestCard32(client, 4), name = RequestCard32(client, 8), type = RequestCard32(client, 12);
  int deleteFlag = request[16];
  uint32_t longOffset = RequestCard32(client, 20), longLength = RequestCard32(client, 24);
  if (deleteFlag) RefreshCurrentTime();
  WindowRecord *window = FindWindowForClient(windowId, client);
  if (!window) return FailRequest(client, ErrorBadWindow, windowId);
  if (!AtomExists(name)) return FailRequest(client, ErrorBadAtom, name);
  if (deleteFlag > 1) return FailRequest(client, ErrorBadValue, uint32_t(deleteFlag));
  if (type && !AtomExists(type)) return FailRequest(client, ErrorBadAtom, type);
  LbxProxy *proxy = lbxProxyOf(client);
  bool swapped = client->swapped;
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  lbxPut16(reply + 2, uint16_t(client->sequence), swapped);
  PropertyRecord *p = FindWindowProperty(window, name);
  if (!p) {
    client->WriteOutput(client, 32, reply);
    return FinishRequest(client, ErrorSuccess);
  }
  if (type && type != p->type) {
    reply[1] = uint8_t(p->format);
    lbxPut32(reply + 8, p->type, swapped);
    lbxPut32(reply + 12, p->size, swapped);
    client->WriteOutput(client, 32, reply);
    return FinishRequest(client, ErrorSuccess);
  }
  uint64_t n = uint64_t(p->size) * (p->format / 8);
  uint64_t offset = uint64_t(longOffset) * 4;
  if (offset > n) return FailRequest(client, ErrorBadValue, longOffset);
  uint64_t wanted = uint64_t(longLength) * 4;
  auto len = uint32_t(n - offset < wanted ? n - offset : wanted);
  uint32_t after = uint32_t(n - offset - len);
  bool remove = deleteFlag && after == 0;
  // A deleting read fetches the bytes even from the requester's own proxy.
  if (p->ownerProxy && (p->ownerProxy != proxy->index || remove) && lbxResumePropertyRequest(client, p))
    return FinishRequest(client, ErrorSuccess);
  uint32_t replyTag = ReadTag(p, uint32_t(offset), len, remove);
  bool send = replyTag == 0 || !lbxTagSent(lbxFindTag(replyTag), proxy->index);
  if (LbxTag *tag = lbxFindTag(replyTag)) lbxMarkTagSent(tag, proxy->index);
  // Bytes a proxy (this one) still holds are not here to send.
  if (!p->data) send = false;
  reply[1] = uint8_t(p->format);
  lbxPut32(reply + 4, send ? (len + 3) / 4 : 0, swapped);
  lbxPut32(reply + 8, p->type, swapped);
  lbxPut32(reply + 12, after, swapped);
  lbxPut32(reply + 16, len / (p->format / 8), swapped);
  lbxPut32(reply + 20, replyTag, swapped);
  if (remove && p->tag) {
    uint32_t id = p->tag;
    p->tag = 0;
    lbxInvalidatePropertyTag(id);
  }
  if (remove) SendPropertyNotify(window, name, PropertyDeleted);
  client->WriteOutput(client, 32, reply);
  if (send && len) {
    uint8_t *data = p->data + offset;
    if (!swapped || p->format == 8)
      client->WriteOutput(client, int(len), data);
    else if (p->format == 32)
      WriteCopySwapped32(client, int(len), data);
    else
      WriteCopySwapped16(client, int(len), data);
  }
  if (remove) DiscardWindowProperty(window, p);
  return FinishRequest(client, ErrorSuccess);
}
