// The SHAPE requests that read or change shapes: QueryVersion, Rectangles,
// Mask, Combine, Offset, QueryExtents and GetRectangles.  Each checks its
// length first, then its objects and values in field order.
#include <vector>

#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "ext/shape.h"
#include "gc.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace {

struct ExtentsReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint8_t boundingShaped, clipShaped;
  uint16_t unused2;
  int16_t boundingX, boundingY;
  uint16_t boundingWidth, boundingHeight;
  int16_t clipX, clipY;
  uint16_t clipWidth, clipHeight;
  uint32_t pad;
};
static_assert(sizeof(ExtentsReply) == WirePacketSize);

struct RectanglesReply {
  uint8_t type, ordering;
  uint16_t sequence;
  uint32_t length;
  uint32_t count;
  uint8_t pad[20];
};
static_assert(sizeof(RectanglesReply) == WirePacketSize);

int CheckKind(ClientRecord *client, uint8_t kind) {
  return kind <= ShapeClip ? ErrorSuccess : FailRequest(client, ErrorBadValue, kind);
}

ShapeDefaultMaker DefaultMakerOf(uint8_t kind) {
  return kind == ShapeBounding ? shapeDefaultBounding : shapeDefaultClip;
}

WindowRecord *RequestWindow(ClientRecord *client, int offset) {
  return FindWindowForClient(RequestCard32(client, offset), client);
}

// The shape of a kind, or the default when the window has none (a new
// region either way).
OwnedRegion CopyOfShape(WindowRecord *window, uint8_t kind) {
  BoxRegion *shape = shapeOfKind(window, kind);
  if (!shape) return OwnedRegion(DefaultMakerOf(kind)(window));
  OwnedRegion copy = NewOwnedRegion();
  miRegionAssign(copy.get(), shape);
  return copy;
}

// Extents as x, y, width, height.
void PutExtents(const RegionBox &box, int16_t *x, int16_t *y, uint16_t *width, uint16_t *height) {
  *x = box.x1;
  *y = box.y1;
  *width = uint16_t(box.x2 - box.x1);
  *height = uint16_t(box.y2 - box.y1);
}

}  // namespace

int shapeQueryVersion(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  WriteVersionReply(client, 1, 0);
  return FinishRequest(client, ErrorSuccess);
}

int shapeRectangles(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  RefreshCurrentTime();
  WindowRecord *window = RequestWindow(client, 8);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 8));
  uint8_t kind = RequestByte(client, 5), ordering = RequestByte(client, 6);
  if (int error = CheckKind(client, kind)) return error;
  if (ordering > OrderingYXBanded) return FailRequest(client, ErrorBadValue, ordering);
  long bytes = long(client->requestLength) * 4 - 16;
  if (bytes % 8) return ErrorBadLength;
  int count = int(bytes / 8);
  auto *rectangles = reinterpret_cast<WireRectangle *>(client->requestBuffer + 16);
  int regionKind = CheckRectangleOrder(count, rectangles, ordering);
  if (regionKind < 0) return ErrorBadMatch;
  OwnedRegion source(miRegionFromRectangles(count, rectangles, regionKind));
  return shapeApplyRegion(client, window, kind, RequestByte(client, 4), std::move(source), RequestInt16(client, 12),
                          RequestInt16(client, 14), DefaultMakerOf(kind));
}

int shapeMask(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  RefreshCurrentTime();
  WindowRecord *window = RequestWindow(client, 8);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 8));
  uint8_t kind = RequestByte(client, 5);
  if (int error = CheckKind(client, kind)) return error;
  OwnedRegion source;
  if (uint32_t id = RequestCard32(client, 16)) {
    auto *bitmap = static_cast<PixmapRecord *>(FindResourceByType(id, ResourceTypePixmap));
    if (!bitmap) return FailRequest(client, ErrorBadPixmap, id);
    ScreenRecord *screen = window->drawable.screen;
    if (bitmap->drawable.screen != screen || bitmap->drawable.depth != 1) return ErrorBadMatch;
    source.reset(screen->RegionFromBitmap(bitmap));
    if (!source) return ErrorBadAlloc;
  }
  return shapeApplyRegion(client, window, kind, RequestByte(client, 4), std::move(source), RequestInt16(client, 12),
                          RequestInt16(client, 14), DefaultMakerOf(kind));
}

int shapeCombine(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  RefreshCurrentTime();
  WindowRecord *destination = RequestWindow(client, 8);
  if (!destination) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 8));
  if (!EnsureWindowOptional(destination)) return ErrorBadAlloc;
  uint8_t kind = RequestByte(client, 5), sourceKind = RequestByte(client, 6);
  if (int error = CheckKind(client, kind)) return error;
  WindowRecord *sourceWindow = RequestWindow(client, 16);
  if (!sourceWindow) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 16));
  if (int error = CheckKind(client, sourceKind)) return error;
  if (sourceWindow->drawable.screen != destination->drawable.screen) return ErrorBadMatch;
  return shapeApplyRegion(client, destination, kind, RequestByte(client, 4), CopyOfShape(sourceWindow, sourceKind),
                          RequestInt16(client, 12), RequestInt16(client, 14), DefaultMakerOf(kind));
}

int shapeOffset(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  RefreshCurrentTime();
  WindowRecord *window = RequestWindow(client, 8);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 8));
  uint8_t kind = RequestByte(client, 4);
  if (int error = CheckKind(client, kind)) return error;
  if (BoxRegion *shape = shapeOfKind(window, kind)) {
    // The region code clips what would leave the coordinate range, so
    // repeated offsets keep a valid, possibly smaller, shape.
    miRegionShift(shape, RequestInt16(client, 12), RequestInt16(client, 14));
    window->drawable.screen->WindowReshape(window);
  }
  shapeSendNotify(window, kind);
  return FinishRequest(client, ErrorSuccess);
}

int shapeQueryExtents(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client, 4);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  auto reply = ReplyFor<ExtentsReply>(client, 0);
  OwnedRegion bounding = CopyOfShape(window, ShapeBounding), clip = CopyOfShape(window, ShapeClip);
  reply.boundingShaped = WindowBoundingShape(window) != nullptr;
  reply.clipShaped = WindowClipShape(window) != nullptr;
  PutExtents(*miRegionBounds(bounding.get()), &reply.boundingX, &reply.boundingY, &reply.boundingWidth,
             &reply.boundingHeight);
  PutExtents(*miRegionBounds(clip.get()), &reply.clipX, &reply.clipY, &reply.clipWidth, &reply.clipHeight);
  WriteExtensionReply(client, &reply, sizeof reply, "bbsssssssss");
  return FinishRequest(client, ErrorSuccess);
}

int shapeGetRectangles(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client, 4);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  uint8_t kind = RequestByte(client, 8);
  if (int error = CheckKind(client, kind)) return error;
  OwnedRegion shape = CopyOfShape(window, kind);
  int count = miRegionIsEmpty(shape.get()) ? 0 : miRegionBoxCount(shape.get());
  WireRectangle *rectangles = nullptr;
  if (count) {
    rectangles = static_cast<WireRectangle *>(ServerAlloc(long(count) * long(sizeof(WireRectangle))));
    if (!rectangles) return ErrorBadAlloc;
    const RegionBox *boxes = miRegionBoxArray(shape.get());
    for (int i = 0; i < count; i++)
      rectangles[i] = {boxes[i].x1, boxes[i].y1, uint16_t(boxes[i].x2 - boxes[i].x1),
                       uint16_t(boxes[i].y2 - boxes[i].y1)};
  }
  auto reply = ReplyFor<RectanglesReply>(client, uint32_t(count) * 2);
  reply.ordering = OrderingYXBanded;
  reply.count = uint32_t(count);
  WriteExtensionReply(client, &reply, sizeof reply, "l");
  if (count) {
    int bytes = count * int(sizeof(WireRectangle));
    if (client->swapped)
      WriteCopySwapped16(client, bytes, rectangles);
    else
      client->WriteOutput(client, bytes, rectangles);
  }
  ServerFree(rectangles);
  return FinishRequest(client, ErrorSuccess);
}
