// The clients' ShapeNotify selections: one node per client and window, the
// window's list of them kept as a resource under the window's ID, and the
// ShapeNotify events sent from that list.  A node goes with its client or
// with its window, whichever goes first.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "event_writing.h"
#include "ext/extension_requests.h"
#include "ext/shape.h"
#include "server_time.h"
#include "window.h"

namespace {

// The ShapeNotify event as sent.
struct ShapeNotifyEvent {
  uint8_t type;
  uint8_t kind;
  uint16_t sequence;
  uint32_t window;
  int16_t x, y;
  uint16_t width, height;
  uint32_t time;
  uint8_t shaped;
  uint8_t unused[11];
};
static_assert(sizeof(ShapeNotifyEvent) == WirePacketSize);

struct InputSelectedReply {
  uint8_t type;
  uint8_t enabled;
  uint16_t sequence;
  uint32_t length;
  uint8_t unused[24];
};
static_assert(sizeof(InputSelectedReply) == WirePacketSize);

ShapeSelection **ListHeadOf(uint32_t window) {
  return static_cast<ShapeSelection **>(FindResourceByType(window, Shape.eventType));
}

ShapeSelection *NodeOf(ShapeSelection **head, ClientRecord *client) {
  for (ShapeSelection *node = head ? *head : nullptr; node; node = node->next)
    if (node->client == client) return node;
  return nullptr;
}

// Takes the node out of the list when it is there.
void Unlink(ShapeSelection **head, ShapeSelection *node) {
  for (ShapeSelection **link = head; link && *link; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      return;
    }
  }
}

int Disable(ClientRecord *client, WindowRecord *window) {
  ShapeSelection **head = ListHeadOf(window->drawable.id);
  ShapeSelection *node = NodeOf(head, client);
  if (!node) return ErrorSuccess;
  Unlink(head, node);
  ReleaseResourceOfType(node->resource, Shape.clientType, true);
  ServerFree(node);
  return ErrorSuccess;
}

int Enable(ClientRecord *client, WindowRecord *window) {
  uint32_t id = window->drawable.id;
  ShapeSelection **head = ListHeadOf(id);
  if (NodeOf(head, client)) return ErrorSuccess;
  auto *node = static_cast<ShapeSelection *>(ServerAlloc(sizeof(ShapeSelection)));
  if (!node) return ErrorBadAlloc;
  *node = {nullptr, client, id, FakeClientID(client->index)};
  // A failed add has already freed the node through the delete procedure.
  if (!AddResource(node->resource, Shape.clientType, node)) return ErrorBadAlloc;
  if (!head) {
    head = static_cast<ShapeSelection **>(ServerAlloc(sizeof(ShapeSelection *)));
    if (head) *head = nullptr;
    if (!head || !AddResource(id, Shape.eventType, head)) {
      ReleaseResourceOfType(node->resource, Shape.clientType, false);
      return ErrorBadAlloc;
    }
  }
  node->next = *head;
  *head = node;
  return ErrorSuccess;
}

}  // namespace

int shapeFreeClientSelection(void *value, ResourceId) {
  auto *node = static_cast<ShapeSelection *>(value);
  // A node whose add failed was never linked; the list may be gone too.
  Unlink(ListHeadOf(node->window), node);
  ServerFree(node);
  return 0;
}

int shapeFreeWindowSelections(void *value, ResourceId) {
  auto **head = static_cast<ShapeSelection **>(value);
  for (ShapeSelection *node = *head, *next; node; node = next) {
    next = node->next;
    ReleaseResourceOfType(node->resource, Shape.clientType, true);
    ServerFree(node);
  }
  ServerFree(head);
  return 0;
}

int shapeSelectInput(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  switch (uint8_t enable = RequestByte(client, 8)) {
    case 0: return Disable(client, window);
    case 1: return Enable(client, window);
    default: return FailRequest(client, ErrorBadValue, enable);
  }
}

int shapeInputSelected(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  auto reply = ReplyFor<InputSelectedReply>(client, 0);
  reply.enabled = NodeOf(ListHeadOf(window->drawable.id), client) != nullptr;
  WriteExtensionReply(client, &reply, sizeof reply, "");
  return FinishRequest(client, ErrorSuccess);
}

void shapeSendNotify(WindowRecord *window, uint8_t kind) {
  ShapeSelection **head = ListHeadOf(window->drawable.id);
  if (!head) return;
  BoxRegion *shape = shapeOfKind(window, kind);
  OwnedRegion made(shape ? nullptr : (kind == ShapeBounding ? shapeDefaultBounding : shapeDefaultClip)(window));
  const RegionBox &extents = *miRegionBounds(shape ? shape : made.get());
  ShapeNotifyEvent event = {};
  event.type = uint8_t(Shape.eventBase);
  event.kind = kind;
  event.window = window->drawable.id;
  event.x = extents.x1;
  event.y = extents.y1;
  event.width = uint16_t(extents.x2 - extents.x1);
  event.height = uint16_t(extents.y2 - extents.y1);
  event.time = CurrentServerTime.milliseconds;
  event.shaped = shape != nullptr;
  for (ShapeSelection *node = *head; node; node = node->next) {
    ClientRecord *client = node->client;
    if (client == ServerClient || client->gone) continue;
    event.sequence = uint16_t(client->sequence);
    WireEvent wire;
    std::memcpy(&wire, &event, sizeof wire);
    WriteClientEvents(client, 1, &wire);
  }
}

void shapeSwapNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "slsssslb");
}
