// The pixmap requests CreatePixmap and FreePixmap, and the delete procedure
// of the pixmap resource type, which hands the pixmap back to its screen.
#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "privates.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

bool ScreenHasDepth(const ScreenRecord *screen, int depth) {
  for (int i = 0; i < screen->depthCount; ++i)
    if (screen->depths[i].depth == depth) return true;
  return false;
}

}  // namespace

int DestroyPixmapResource(void *value, ResourceId) {
  auto *pixmap = static_cast<PixmapRecord *>(value);
  pixmap->drawable.screen->FreePixmap(pixmap);
  return 0;
}

int HandleCreatePixmap(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  const int depth = client->requestBuffer[1];
  const uint16_t width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  DrawableHeader *drawable = LookUpRequestDrawable(client, RequestCard32(client, 8));
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 8));
  if (width == 0 || height == 0) return FailRequest(client, ErrorBadValue, 0);
  ScreenRecord *screen = drawable->screen;
  if (depth != 1 && !ScreenHasDepth(screen, depth)) return FailRequest(client, ErrorBadValue, depth);
  // The screen refuses sizes whose pixels it cannot hold.
  PixmapRecord *pixmap = screen->CreatePixmap(screen, width, height, depth);
  if (!pixmap) return FailRequest(client, ErrorBadAlloc, id);
  pixmap->drawable.serialNumber = NextSerialNumber();
  pixmap->drawable.id = id;
  if (!AddResource(id, ResourceTypePixmap, pixmap)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

int HandleFreePixmap(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  if (!FindResourceByType(id, ResourceTypePixmap)) return FailRequest(client, ErrorBadPixmap, id);
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}
