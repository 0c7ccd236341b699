// The GC requests: CreateGC, ChangeGC, CopyGC, SetDashes, SetClipRectangles
// and FreeGC.  Each checks length, IDs, lookups and values in that order and
// hands the work to the GC code, copying its error value for the client.
#include <bit>

#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "x_protocol.h"

namespace {

// With the pending error value of the GC code, for handlers whose errors
// come from a value list.
int FinishPending(ClientRecord *client, int result) {
  client->errorValue = PendingErrorValue;
  return FinishRequest(client, result);
}

}  // namespace

int HandleCreateGC(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4), mask = RequestCard32(client, 12);
  client->errorValue = id;
  if (!IsNewIdAcceptable(id, client)) return ErrorBadIDChoice;
  DrawableHeader *drawable = LookUpRequestDrawable(client, RequestCard32(client, 8));
  if (!drawable) return ErrorBadDrawable;
  if (drawable->type == DrawableInputOnlyWindow) return ErrorBadMatch;
  if (client->requestLength != 4u + std::popcount(mask)) return ErrorBadLength;
  int error;
  GCRecord *gc = NewGC(drawable, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 16), &error);
  if (!gc) {
    // A refused value names itself, not the GC.
    if (error != ErrorBadAlloc) client->errorValue = PendingErrorValue;
    return FinishRequest(client, error);
  }
  if (!AddResource(id, ResourceTypeGC, gc)) return FinishRequest(client, ErrorBadAlloc);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangeGC(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return ErrorBadGC;
  uint32_t mask = RequestCard32(client, 8);
  if (client->requestLength != 3u + std::popcount(mask)) return ErrorBadLength;
  int result = ChangeGCValues(gc, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 12));
  return FinishPending(client, result);
}

int HandleCopyGC(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  GCRecord *source = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!source) return ErrorBadGC;
  GCRecord *destination = LookUpRequestGC(client, RequestCard32(client, 8));
  if (!destination) return ErrorBadGC;
  if (source->screen != destination->screen || source->depth != destination->depth) return ErrorBadMatch;
  return FinishPending(client, CopyGCValues(source, destination, RequestCard32(client, 12)));
}

int HandleSetDashes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned count = RequestCard16(client, 10);
  if (client->requestLength != (count + 15) / 4) return ErrorBadLength;
  if (count == 0) {
    client->errorValue = 0;
    return ErrorBadValue;
  }
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return ErrorBadGC;
  int result = SetGCDashes(gc, RequestCard16(client, 8), count, client->requestBuffer + 12);
  return FinishPending(client, result);
}

int HandleSetClipRectangles(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned ordering = client->requestBuffer[1];
  if (ordering > OrderingYXBanded) {
    client->errorValue = ordering;
    return ErrorBadValue;
  }
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return ErrorBadGC;
  if (client->requestLength % 2 == 0) return ErrorBadLength;
  int count = static_cast<int>((client->requestLength * 4 - 12) / 8);
  auto x = static_cast<int16_t>(RequestCard16(client, 8)), y = static_cast<int16_t>(RequestCard16(client, 10));
  int result = SetGCClipRectangles(gc, x, y, count,
                                   reinterpret_cast<const WireRectangle *>(client->requestBuffer + 12), ordering);
  return FinishRequest(client, result);
}

int HandleFreeGC(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!LookUpRequestGC(client, id)) return ErrorBadGC;
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}
