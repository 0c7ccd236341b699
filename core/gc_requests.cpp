// The GC requests: CreateGC, ChangeGC, CopyGC, SetDashes, SetClipRectangles
// and FreeGC.  Each checks length, IDs, lookups and values in that order and
// hands the work to the GC code, copying its error value for the client.
#include <bit>
#include <cstring>

#include "client.h"
#include "drawable.h"
#include "gc.h"
#include "resource.h"
#include "x_protocol.h"

namespace {

uint32_t Word(const ClientRecord *client, int offset) {
  uint32_t v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}

uint16_t Half(const ClientRecord *client, int offset) {
  uint16_t v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}

int Finish(ClientRecord *client, int result) { return client->closeRequested ? client->closeRequested : result; }

// With the pending error value of the GC code, for handlers whose errors
// come from a value list.
int FinishPending(ClientRecord *client, int result) {
  client->errorValue = PendingErrorValue;
  return Finish(client, result);
}

GCRecord *LookUpGC(ClientRecord *client, uint32_t id) {
  if (client->cachedGC && client->cachedGCId == id) return client->cachedGC;
  auto *gc = static_cast<GCRecord *>(FindResourceByType(id, ResourceTypeGC));
  if (!gc) client->errorValue = id;
  return gc;
}

// The drawable of a request, input-only windows included (the caller
// decides about them).
DrawableHeader *LookUpDrawable(ClientRecord *client, uint32_t id) {
  if (id != 0 && id == client->cachedDrawableId && client->cachedDrawable) return client->cachedDrawable;
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (!drawable) client->errorValue = id;
  return drawable;
}

}  // namespace

int HandleCreateGC(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  uint32_t id = Word(client, 4), mask = Word(client, 12);
  client->errorValue = id;
  if (!IsNewIdAcceptable(id, client)) return ErrorBadIDChoice;
  DrawableHeader *drawable = LookUpDrawable(client, Word(client, 8));
  if (!drawable) return ErrorBadDrawable;
  if (drawable->type == DrawableInputOnlyWindow) return ErrorBadMatch;
  if (client->requestLength != 4u + std::popcount(mask)) return ErrorBadLength;
  int error;
  GCRecord *gc = NewGC(drawable, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 16), &error);
  if (!gc) {
    // A refused value names itself, not the GC.
    if (error != ErrorBadAlloc) client->errorValue = PendingErrorValue;
    return Finish(client, error);
  }
  if (!AddResource(id, ResourceTypeGC, gc)) return Finish(client, ErrorBadAlloc);
  return Finish(client, ErrorSuccess);
}

int HandleChangeGC(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  GCRecord *gc = LookUpGC(client, Word(client, 4));
  if (!gc) return ErrorBadGC;
  uint32_t mask = Word(client, 8);
  if (client->requestLength != 3u + std::popcount(mask)) return ErrorBadLength;
  int result = ChangeGCValues(gc, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 12));
  return FinishPending(client, result);
}

int HandleCopyGC(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  GCRecord *source = LookUpGC(client, Word(client, 4));
  if (!source) return ErrorBadGC;
  GCRecord *destination = LookUpGC(client, Word(client, 8));
  if (!destination) return ErrorBadGC;
  if (source->screen != destination->screen || source->depth != destination->depth) return ErrorBadMatch;
  return FinishPending(client, CopyGCValues(source, destination, Word(client, 12)));
}

int HandleSetDashes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned count = Half(client, 10);
  if (client->requestLength != (count + 15) / 4) return ErrorBadLength;
  if (count == 0) {
    client->errorValue = 0;
    return ErrorBadValue;
  }
  GCRecord *gc = LookUpGC(client, Word(client, 4));
  if (!gc) return ErrorBadGC;
  int result = SetGCDashes(gc, Half(client, 8), count, client->requestBuffer + 12);
  return FinishPending(client, result);
}

int HandleSetClipRectangles(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned ordering = client->requestBuffer[1];
  if (ordering > OrderingYXBanded) {
    client->errorValue = ordering;
    return ErrorBadValue;
  }
  GCRecord *gc = LookUpGC(client, Word(client, 4));
  if (!gc) return ErrorBadGC;
  if (client->requestLength % 2 == 0) return ErrorBadLength;
  int count = static_cast<int>((client->requestLength * 4 - 12) / 8);
  auto x = static_cast<int16_t>(Half(client, 8)), y = static_cast<int16_t>(Half(client, 10));
  int result = SetGCClipRectangles(gc, x, y, count,
                                   reinterpret_cast<const WireRectangle *>(client->requestBuffer + 12), ordering);
  return Finish(client, result);
}

int HandleFreeGC(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = Word(client, 4);
  if (!LookUpGC(client, id)) return ErrorBadGC;
  ReleaseResource(id, ResourceTypeNone);
  return Finish(client, ErrorSuccess);
}
