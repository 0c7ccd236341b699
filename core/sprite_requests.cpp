// The requests about the pointer itself: QueryPointer reads where it is and
// what lies under it, WarpPointer moves it (within a source rectangle when
// one is given), RecolorCursor changes a cursor's colours on every screen.
#include "core_utilities.h"
#include "cursor.h"
#include "input_device.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "sprite.h"
#include "window.h"
#include "wire_layouts.h"

namespace {

struct QueryPointerReply {
  uint8_t type, sameScreen;
  uint16_t sequence;
  uint32_t length;
  uint32_t root, child;
  int16_t rootX, rootY, windowX, windowY;
  uint16_t mask;
  uint8_t pad[6];
};
static_assert(sizeof(QueryPointerReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpQueryPointer), 8, sizeof(QueryPointerReply),
                              {WIRE_FIELD(QueryPointerReply, root), WIRE_FIELD(QueryPointerReply, child),
                               WIRE_FIELD(QueryPointerReply, rootX), WIRE_FIELD(QueryPointerReply, rootY),
                               WIRE_FIELD(QueryPointerReply, windowX), WIRE_FIELD(QueryPointerReply, windowY),
                               WIRE_FIELD(QueryPointerReply, mask)}));

// The child of the window on the way up from the sprite window; None when
// the sprite window is not inside it.
uint32_t ChildTowardsSprite(WindowRecord *window) {
  for (WindowRecord *w = Sprite.spriteWindow; w; w = w->parent)
    if (w->parent == window) return w->drawable.id;
  return 0;
}

// The warp starts only when the pointer lies in the source rectangle
// (width or height 0: open to the right or the bottom) and in the source
// window's border clip.
bool PointerInSource(WindowRecord *source, int x, int y, int sx, int sy, int sw, int sh) {
  long left = long(source->drawable.x) + sx, top = long(source->drawable.y) + sy;
  return source->drawable.screen == Sprite.physScreen && x >= left && y >= top && (sw == 0 || x <= left + sw) &&
         (sh == 0 || y <= top + sh) && PointInBorderClip(source, x, y);
}

}  // namespace

int HandleQueryPointer(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  InputDevice *pointer = PointerDevice();
  if (pointer->valuator->motionHintWindow) ClearMotionHintWindow(pointer, client);
  auto reply = ReplyFor<QueryPointerReply>(client, 0);
  reply.root = SpriteRootWindow()->drawable.id;
  reply.rootX = int16_t(Sprite.hotX);
  reply.rootY = int16_t(Sprite.hotY);
  reply.mask = uint16_t(pointer->button->state | KeyboardDevice()->key->state);
  if (window->drawable.screen == Sprite.hotScreen) {
    reply.sameScreen = 1;
    reply.windowX = int16_t(Sprite.hotX - window->drawable.x);
    reply.windowY = int16_t(Sprite.hotY - window->drawable.y);
    reply.child = ChildTowardsSprite(window);
  }
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleWarpPointer(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  uint32_t sourceId = RequestCard32(client, 4), destinationId = RequestCard32(client, 8);
  WindowRecord *destination = nullptr, *source = nullptr;
  if (destinationId && !(destination = FindWindowForClient(destinationId, client)))
    return FailRequest(client, ErrorBadWindow, destinationId);
  int32_t x = Sprite.physX, y = Sprite.physY;
  if (sourceId) {
    if (!(source = FindWindowForClient(sourceId, client))) return FailRequest(client, ErrorBadWindow, sourceId);
    if (!PointerInSource(source, x, y, int16_t(RequestCard16(client, 12)), int16_t(RequestCard16(client, 14)),
                         RequestCard16(client, 16), RequestCard16(client, 18)))
      return FinishRequest(client, ErrorSuccess);
  }
  ScreenRecord *screen = Sprite.physScreen;
  if (destination) {
    x = destination->drawable.x;
    y = destination->drawable.y;
    screen = destination->drawable.screen;
  }
  x += int16_t(RequestCard16(client, 20));
  y += int16_t(RequestCard16(client, 22));
  RegionBox whole = {0, 0, int16_t(screen->width), int16_t(screen->height)};
  ClampToBox(whole, &x, &y);
  if (screen == Sprite.physScreen) {
    ClampToBox(Sprite.physLimits, &x, &y);
    if (Sprite.hotShape) ConfinePointToRegion(Sprite.hotShape, &x, &y);
    screen->SetPointerPosition(screen, x, y, true);
  } else if (!Sprite.confinedToScreen) {
    SwitchSpriteScreen(screen, x, y);
  }
  return FinishRequest(client, ErrorSuccess);
}

int HandleRecolorCursor(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  auto *cursor = static_cast<CursorRecord *>(FindResourceByType(id, ResourceTypeCursor));
  if (!cursor) return FailRequest(client, ErrorBadCursor, id);
  cursor->foreRed = RequestCard16(client, 8);
  cursor->foreGreen = RequestCard16(client, 10);
  cursor->foreBlue = RequestCard16(client, 12);
  cursor->backRed = RequestCard16(client, 14);
  cursor->backGreen = RequestCard16(client, 16);
  cursor->backBlue = RequestCard16(client, 18);
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    screen->RecolourCursor(screen, cursor, screen == Sprite.physScreen && cursor == Sprite.spriteCursor);
  }
  return FinishRequest(client, ErrorSuccess);
}
