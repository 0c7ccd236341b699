// The request handlers of the window requests that need no drawing:
// creation, attributes, destruction, the save set, reparenting, mapping,
// configuring, circulating and the geometry and tree queries.  Each checks
// the request in a fixed order and calls the window code.
#include <bit>

#include "allocator.h"
#include "byte_swap.h"
#include "client.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_internal.h"
#include "window_requests.h"
#include "wire_layouts.h"

namespace {

// Handles the window requests: each handler checks the length, looks up the ids, checks the
// values, calls the window code and ends with FinishRequest. Lengths count four-byte units, and a
// request with a value list is checked twice, first for its fixed part and then for one value per
// mask bit. Errors tied to an id or value go through FailRequest, while length and match errors
// are returned as they are. Handlers that name just one window mostly share LookUpWindow. The
// queries fill a fixed 32-byte reply, and the tree query sends a list of ids behind it.
struct WindowRequest {
  uint8_t opcode, data;
  uint16_t length;
  uint32_t window;
};

struct CreateWindowRequest {
  uint8_t opcode, depth;
  uint16_t length;
  uint32_t window, parent;
  int16_t x, y;
  uint16_t width, height, borderWidth, windowClass;
  uint32_t visual, mask;
};
// The value list is read from req + 1, so the struct must end exactly where the values begin. Its
// 32 bytes are the 8 units the handler asks for at least.
static_assert(sizeof(CreateWindowRequest) == 32);

// Twelve bytes, or the 3 units of the handler's minimum length; the values follow directly.
struct ChangeWindowAttributesRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window, mask;
};

struct ReparentWindowRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window, parent;
  int16_t x, y;
};

// The mask has 16 bits here, and the two bytes of pad2 fill the fixed part up to 3 units. They are
// not looked at when the values are counted.
struct ConfigureWindowRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window;
  uint16_t mask, pad2;
};

struct TranslateCoordinatesRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t source, destination;
  int16_t x, y;
};

struct GetGeometryReply {
  uint8_t type, depth;
  uint16_t sequence;
  uint32_t length, root;
  int16_t x, y;
  uint16_t width, height, borderWidth;
  uint8_t pad[10];
};
static_assert(sizeof(GetGeometryReply) == 32);
// Checks at compile time that the struct and the layout table agree on the fields behind the 8
// bytes of type, data, sequence and length. Moving a field here without the table breaks the
// build.
static_assert(LayoutDescribes(CoreReplyLayout(OpGetGeometry), 8, sizeof(GetGeometryReply),
                              {WIRE_FIELD(GetGeometryReply, root), WIRE_FIELD(GetGeometryReply, x),
                               WIRE_FIELD(GetGeometryReply, y), WIRE_FIELD(GetGeometryReply, width),
                               WIRE_FIELD(GetGeometryReply, height), WIRE_FIELD(GetGeometryReply, borderWidth)}));

struct QueryTreeReply {
  uint8_t type, pad0;
  uint16_t sequence;
  uint32_t length, root, parent;
  uint16_t count;
  uint8_t pad[14];
};
static_assert(sizeof(QueryTreeReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpQueryTree), 8, sizeof(QueryTreeReply),
                              {WIRE_FIELD(QueryTreeReply, root), WIRE_FIELD(QueryTreeReply, parent),
                               WIRE_FIELD(QueryTreeReply, count)}));

struct TranslateCoordinatesReply {
  uint8_t type, sameScreen;
  uint16_t sequence;
  uint32_t length, child;
  int16_t x, y;
  uint8_t pad[16];
};
static_assert(sizeof(TranslateCoordinatesReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpTranslateCoordinates), 8, sizeof(TranslateCoordinatesReply),
                              {WIRE_FIELD(TranslateCoordinatesReply, child), WIRE_FIELD(TranslateCoordinatesReply, x),
                               WIRE_FIELD(TranslateCoordinatesReply, y)}));

// The window a single-window request names, after its exact length check.
int LookUpWindow(ClientRecord *client, WindowRecord **window) {
  // Two units are the header and the window id. On success the result is zero, so callers can
  // return any nonzero result at once.
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestOf<WindowRequest>(client)->window;
  *window = FindWindowForClient(id, client);
  return *window ? ErrorSuccess : FailRequest(client, ErrorBadWindow, id);
}

}  // namespace

int HandleCreateWindow(ClientRecord *client) {
  // The fixed part must be there before any field of it is read; the exact length depends on the
  // mask and is tested below.
  if (client->requestLength < 8) return ErrorBadLength;
  const auto *req = RequestOf<CreateWindowRequest>(client);
  if (!IsNewIdAcceptable(req->window, client)) return FailRequest(client, ErrorBadIDChoice, req->window);
  WindowRecord *parent = FindWindowForClient(req->parent, client);
  if (!parent) return FailRequest(client, ErrorBadWindow, req->parent);
  // One value per set bit: a mask with three bits needs a length of 8 + 3 = 11. This bounds what
  // NewWindow may read from the value list.
  if (client->requestLength != 8u + std::popcount(req->mask)) return ErrorBadLength;
  // Neither side may be zero. The reported bad value is the zero itself.
  if (!req->width || !req->height) return FailRequest(client, ErrorBadValue, 0);
  ErrorReport error;
  WindowRecord *window =
      NewWindow(req->window, parent, req->x, req->y, req->width, req->height, req->borderWidth,
                req->windowClass, req->mask, reinterpret_cast<const uint32_t *>(req + 1), req->depth,
                client, req->visual, &error);
  if (window) {
    // A failed AddResource destroys the window; it must not report its own
    // DestroyNotify to the creator's mask.
    uint32_t mask = window->eventMask;
    window->eventMask = 0;
    if (!AddResource(req->window, ResourceTypeWindow, window)) return ErrorBadAlloc;
    // Restored only once the id is in the resource table, for from then on the window is destroyed
    // in the ordinary way.
    window->eventMask = mask;
  }
  // NewWindow returns null whenever it sets an error, so nothing has been added to the resource
  // table here.
  if (error.error) return FailRequest(client, error);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangeWindowAttributes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  const auto *req = RequestOf<ChangeWindowAttributesRequest>(client);
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  // Guards the value list as in HandleCreateWindow: two bits need a length of 5.
  if (client->requestLength != 3u + std::popcount(req->mask)) return ErrorBadLength;
  ErrorReport refused = ApplyWindowAttributes(window, req->mask, reinterpret_cast<const uint32_t *>(req + 1), client);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetWindowAttributes(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  FillWindowAttributesReply(window, client);
  return FinishRequest(client, ErrorSuccess);
}

int HandleDestroyWindow(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  // Destroying a root is silently ignored and still succeeds. Other windows go through the
  // resource table, so that the id disappears together with the record.
  if (window->parent) ReleaseResource(window->drawable.id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}

int HandleDestroySubwindows(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  RemoveAllSubwindows(window);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangeSaveSet(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  // A client's own windows go away with it, so only windows of other clients can be in its save
  // set.
  if (ClientIndexOfId(window->drawable.id) == client->index) return ErrorBadMatch;
  // The mode travels in the second byte of the request header.
  uint8_t mode = RequestOf<WindowRequest>(client)->data;
  if (mode > SaveSetDelete) return FailRequest(client, ErrorBadValue, mode);
  if (int error = ChangeClientSaveSet(client, window, mode)) return FailRequest(client, error, window->drawable.id);
  return FinishRequest(client, ErrorSuccess);
}

int HandleReparentWindow(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const auto *req = RequestOf<ReparentWindowRequest>(client);
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  WindowRecord *parent = FindWindowForClient(req->parent, client);
  if (!parent) return FailRequest(client, ErrorBadWindow, req->parent);
  if (window->drawable.screen != parent->drawable.screen) return ErrorBadMatch;
  // A parent-relative background is drawn from the parent's, which works only at equal depth.
  if (window->backgroundKind == BackgroundParentRelative && parent->drawable.depth != window->drawable.depth)
    return ErrorBadMatch;
  // An input-only parent can hold input-only children and no others, the same rule CheckNewWindow
  // keeps at creation.
  if (window->drawable.windowClass != WindowClassInputOnly &&
      parent->drawable.windowClass == WindowClassInputOnly)
    return ErrorBadMatch;
  // Other refusals come from the tree code and are reported with the parent's id.
  if (int error = ReparentWindowTo(window, parent, req->x, req->y, client)) return FailRequest(client, error, req->parent);
  return FinishRequest(client, ErrorSuccess);
}

int HandleMapWindow(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  DoMapWindow(window, client);
  return FinishRequest(client, ErrorSuccess);
}

int HandleMapSubwindows(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  DoMapSubwindows(window, client);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUnmapWindow(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  // False marks a real unmap: the window is revalidated here and not left to a configure.
  DoUnmapWindow(window, false);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUnmapSubwindows(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  DoUnmapSubwindows(window);
  return FinishRequest(client, ErrorSuccess);
}

int HandleConfigureWindow(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  const auto *req = RequestOf<ConfigureWindowRequest>(client);
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  // Moving and resizing together sets four bits, x, y, width and height, and so needs a length of
  // 7.
  if (client->requestLength != 3u + std::popcount(unsigned(req->mask))) return ErrorBadLength;
  ErrorReport refused = ConfigureWindow(window, req->mask, reinterpret_cast<const uint32_t *>(req + 1), client);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleCirculateWindow(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const auto *req = RequestOf<WindowRequest>(client);
  // The direction is tested before the window is looked up, so a request with both wrong gets the
  // value error. That order is why LookUpWindow isn't used.
  if (req->data > CirculateLowerHighest) return FailRequest(client, ErrorBadValue, req->data);
  WindowRecord *window = FindWindowForClient(req->window, client);
  if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  CirculateWindowStack(window, req->data, client);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetGeometry(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestOf<WindowRequest>(client)->window;
  // The drawable the client used last is tried before the resource table. Pixmaps are found as
  // well as windows, unlike in the other handlers.
  DrawableHeader *drawable = id == client->cachedDrawableId && client->cachedDrawable
                                 ? client->cachedDrawable
                                 : static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (!drawable) return FailRequest(client, ErrorBadDrawable, id);
  auto reply = ReplyFor<GetGeometryReply>(client, 0);
  reply.root = RootWindows[drawable->screen->index]->drawable.id;
  reply.depth = drawable->depth;
  reply.width = drawable->width;
  reply.height = drawable->height;
  // Pixmaps have no position or border, so those fields are left as ReplyFor set them up.
  if (drawable->type == DrawableInputOnlyWindow || (drawable->type == DrawableWindow && drawable->id == id)) {
    // Valid only because the drawable header is the first member of the window record.
    auto *window = reinterpret_cast<WindowRecord *>(drawable);
    // The origin is that of the inside, while clients count from the outer corner of the border:
    // an origin of 12 with a border of 2 is reported as 10.
    reply.x = int16_t(window->origin.x - window->borderWidth);
    reply.y = int16_t(window->origin.y - window->borderWidth);
    reply.borderWidth = window->borderWidth;
  }
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleQueryTree(ClientRecord *client) {
  WindowRecord *window;
  if (int error = LookUpWindow(client, &window)) return error;
  // The saver window is kept out of the answer. Both loops must skip it alike, or the count and
  // the filled part of the list would differ.
  WindowRecord *saver = SaverWindowOnTop(window);
  int count = 0;
  for (WindowRecord *c = window->firstChild; c; c = c->nextSibling)
    if (c != saver) count++;
  uint32_t *children = nullptr;
  if (count) {
    // Allocated before any part of the reply is written, so a failure can still be answered with
    // an error.
    children = static_cast<uint32_t *>(ServerAlloc(long(count) * 4));
    if (!children) return ErrorBadAlloc;
    int i = 0;
    // The list runs from the bottom window to the top one, against the order of the sibling links.
    for (WindowRecord *c = window->lastChild; c; c = c->previousSibling)
      if (c != saver) children[i++] = c->drawable.id;
  }
  // The extra length is in four-byte units, which is one for each child id.
  auto reply = ReplyFor<QueryTreeReply>(client, uint32_t(count));
  reply.root = RootWindows[window->drawable.screen->index]->drawable.id;
  // A root window reports 0 as its parent.
  reply.parent = window->parent ? window->parent->drawable.id : 0;
  reply.count = uint16_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (count) {
    WriteCard32List(client, count * 4, children);
  }
  ServerFree(children);
  return FinishRequest(client, ErrorSuccess);
}

static bool ChildContains(WindowRecord *child, int x, int y) {
  const DrawableHeader &d = child->drawable;
  int bw = child->borderWidth;
  // The border belongs to the child, and the right and lower edges are exclusive: at x 100 with
  // width 50 and border 2, points 98 to 151 are inside and 152 is not.
  if (x < d.x - bw || x >= d.x + int(d.width) + bw || y < d.y - bw || y >= d.y + int(d.height) + bw)
    return false;
  // Without a bounding shape the rectangle is the whole answer; with one, the point must also lie
  // in the shaped border region.
  if (!WindowBoundingShape(child)) return true;
  RegionBox box;
  return miRegionHasPoint(&child->borderRegion, x, y, &box);
}

int HandleTranslateCoordinates(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const auto *req = RequestOf<TranslateCoordinatesRequest>(client);
  WindowRecord *source = FindWindowForClient(req->source, client);
  if (!source) return FailRequest(client, ErrorBadWindow, req->source);
  WindowRecord *destination = FindWindowForClient(req->destination, client);
  if (!destination) return FailRequest(client, ErrorBadWindow, req->destination);
  auto reply = ReplyFor<TranslateCoordinatesReply>(client, 0);
  // On different screens no position makes sense, so sameScreen, child and the coordinates are
  // left as ReplyFor set them up.
  if (source->drawable.screen == destination->drawable.screen) {
    reply.sameScreen = 1;
    // Goes through screen coordinates: 5 in a source at 100 is 105, which is 75 in a destination
    // at 30.
    int16_t x = int16_t(source->drawable.x + req->x);
    int16_t y = int16_t(source->drawable.y + req->y);
    // Children are linked from the top down, so the first hit is the uppermost one. Only direct
    // children are tried, not their inferiors.
    for (WindowRecord *c = destination->firstChild; c; c = c->nextSibling) {
      if (c->mapped && ChildContains(c, x, y)) {
        reply.child = c->drawable.id;
        break;
      }
    }
    reply.x = int16_t(x - destination->drawable.x);
    reply.y = int16_t(y - destination->drawable.y);
  }
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
