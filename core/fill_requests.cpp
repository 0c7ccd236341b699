// The requests PolyFillRectangle and ClearArea: their checks, and the GC
// operation or screen procedure that does the work.
#include <cstring>

#include "client.h"
#include "core_utilities.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "screen.h"
#include "window.h"
#include "x_protocol.h"

namespace {

uint32_t Word(const ClientRecord *client, int offset) {
  uint32_t v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}

template <class T>
T Field(const ClientRecord *client, int offset) {
  T v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}

int Finish(ClientRecord *client, int result) { return client->closeRequested ? client->closeRequested : result; }

}  // namespace

int HandlePolyFillRectangle(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUpDrawableAndGC(client, Word(client, 4), Word(client, 8), &drawable, &gc)) return error;
  const long bytes = long(client->requestLength) * 4 - 12;
  if (bytes % 8 != 0) return ErrorBadLength;
  if (bytes > 0) {
    auto *rectangles = reinterpret_cast<WireRectangle *>(client->requestBuffer + 12);
    gc->ops->PolyFillRectangle(drawable, gc, static_cast<int>(bytes / 8), rectangles);
  }
  return Finish(client, ErrorSuccess);
}

int HandleClearArea(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const uint32_t id = Word(client, 4);
  WindowRecord *window = FindWindowForClient(id, client);
  if (!window) return ErrorBadWindow;
  if (window->drawable.type == DrawableInputOnlyWindow) {
    client->errorValue = id;
    return ErrorBadMatch;
  }
  const uint8_t exposures = client->requestBuffer[1];
  if (exposures > 1) {
    client->errorValue = exposures;
    return ErrorBadValue;
  }
  window->drawable.screen->ClearArea(window, Field<int16_t>(client, 8), Field<int16_t>(client, 10),
                                     Field<uint16_t>(client, 12), Field<uint16_t>(client, 14), exposures != 0);
  return Finish(client, ErrorSuccess);
}
