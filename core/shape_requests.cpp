// The requests that draw points, lines, segments, rectangle outlines, arcs
// and polygons: their checks in the protocol's order, and the GC operation that
// does the work.
#include "client.h"
#include "drawing_requests.h"
#include "gc.h"
#include "request_io.h"
#include "x_protocol.h"

namespace {

constexpr uint8_t LastCoordinateMode = 1;  // CoordModePrevious
constexpr uint8_t LastShape = 2;           // Convex

// A value byte of the request that must not exceed `last`.
int CheckByte(ClientRecord *client, int offset, uint8_t last) {
  const uint8_t value = client->requestBuffer[offset];
  if (value <= last) return ErrorSuccess;
  return FailRequest(client, ErrorBadValue, value);
}

int LookUp(ClientRecord *client, DrawableHeader **drawable, GCRecord **gc) {
  return LookUpDrawableAndGC(client, RequestCard32(client, 4), RequestCard32(client, 8), drawable, gc);
}

// The list of items (8-byte segments and rectangles, 12-byte arcs) after
// the fixed part: their count, or -1 when the request holds a partial one.
template <typename Item>
long ItemCount(const ClientRecord *client) {
  static_assert(sizeof(Item) == 8 || sizeof(Item) == 12);
  const long bytes = long(client->requestLength) * 4 - 12;
  return bytes % long(sizeof(Item)) ? -1 : bytes / long(sizeof(Item));
}

template <typename T>
T *ListAt(ClientRecord *client, int offset) {
  return reinterpret_cast<T *>(client->requestBuffer + offset);
}

// PolyPoint and PolyLine share their layout: the mode byte, then points.
int PointRequest(ClientRecord *client, long fewest,
                 void (*GCOpTable::*op)(DrawableHeader *, GCRecord *, int, int, WirePoint *)) {
  if (client->requestLength < 3) return ErrorBadLength;
  if (int error = CheckByte(client, 1, LastCoordinateMode)) return error;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUp(client, &drawable, &gc)) return error;
  const long points = long(client->requestLength) - 3;
  if (points >= fewest)
    (gc->ops->*op)(drawable, gc, client->requestBuffer[1], int(points), ListAt<WirePoint>(client, 12));
  return FinishRequest(client, ErrorSuccess);
}

// PolySegment, PolyRectangle, PolyArc and PolyFillArc: a list of items,
// whole ones only.
template <typename Item>
int ItemRequest(ClientRecord *client, void (*GCOpTable::*op)(DrawableHeader *, GCRecord *, int, Item *)) {
  if (client->requestLength < 3) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUp(client, &drawable, &gc)) return error;
  const long count = ItemCount<Item>(client);
  if (count < 0) return ErrorBadLength;
  if (count > 0) (gc->ops->*op)(drawable, gc, int(count), ListAt<Item>(client, 12));
  return FinishRequest(client, ErrorSuccess);
}

}  // namespace

int HandlePolyPoint(ClientRecord *client) { return PointRequest(client, 1, &GCOpTable::PolyPoint); }

int HandlePolyLine(ClientRecord *client) { return PointRequest(client, 2, &GCOpTable::PolyLine); }

int HandlePolySegment(ClientRecord *client) { return ItemRequest<WireSegment>(client, &GCOpTable::PolySegment); }

int HandlePolyRectangle(ClientRecord *client) {
  return ItemRequest<WireRectangle>(client, &GCOpTable::PolyRectangle);
}

int HandlePolyArc(ClientRecord *client) { return ItemRequest<WireArc>(client, &GCOpTable::PolyArc); }

int HandlePolyFillArc(ClientRecord *client) { return ItemRequest<WireArc>(client, &GCOpTable::PolyFillArc); }

int HandleFillPoly(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  if (int error = CheckByte(client, 12, LastShape)) return error;
  if (int error = CheckByte(client, 13, LastCoordinateMode)) return error;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUp(client, &drawable, &gc)) return error;
  const long points = long(client->requestLength) - 4;
  if (points > 0)
    gc->ops->FillPoly(drawable, gc, client->requestBuffer[12], client->requestBuffer[13], int(points),
                      ListAt<WirePoint>(client, 16));
  return FinishRequest(client, ErrorSuccess);
}
