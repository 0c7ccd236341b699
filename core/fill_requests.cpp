// The requests PolyFillRectangle and ClearArea: their checks, and the GC
// operation or screen procedure that does the work.
#include "client.h"
#include "core_utilities.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "request_io.h"
#include "screen.h"
#include "window.h"
#include "x_protocol.h"

int HandlePolyFillRectangle(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUpDrawableAndGC(client, RequestCard32(client, 4), RequestCard32(client, 8), &drawable, &gc))
    return error;
  const long bytes = long(client->requestLength) * 4 - 12;
  if (bytes % 8 != 0) return ErrorBadLength;
  if (bytes > 0) {
    auto *rectangles = reinterpret_cast<WireRectangle *>(client->requestBuffer + 12);
    gc->ops->PolyFillRectangle(drawable, gc, static_cast<int>(bytes / 8), rectangles);
  }
  return FinishRequest(client, ErrorSuccess);
}

int HandleClearArea(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  WindowRecord *window = FindWindowForClient(id, client);
  if (!window) return FailRequest(client, ErrorBadWindow, id);
  if (window->drawable.type == DrawableInputOnlyWindow) return FailRequest(client, ErrorBadMatch, id);
  const uint8_t exposures = client->requestBuffer[1];
  if (exposures > 1) return FailRequest(client, ErrorBadValue, exposures);
  const int x = static_cast<int16_t>(RequestCard16(client, 8));
  const int y = static_cast<int16_t>(RequestCard16(client, 10));
  const int width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  window->drawable.screen->ClearArea(window, x, y, width, height, exposures != 0);
  return FinishRequest(client, ErrorSuccess);
}
