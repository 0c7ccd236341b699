// The XTEST extension: a client fakes one keyboard or pointer event at a
// time (after an optional delay, during which it sleeps), compares a
// window's cursor, and makes itself immune to server grabs.  Only core
// events can be faked.
#include <utility>

#include "builtin_extensions.h"
#include "client_connections.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "extension.h"
#include "input_device.h"
#include "input_events.h"
#include "os_connection.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver_settings.h"
#include "sleep_until.h"
#include "sprite.h"
#include "window.h"

namespace {

struct SameReply {
  uint8_t type, same;
  uint16_t sequence;
  uint32_t length;
  uint8_t pad[24];
};
static_assert(sizeof(SameReply) == WirePacketSize);

struct GetVersionReply {
  uint8_t type, major;
  uint16_t sequence;
  uint32_t length;
  uint16_t minor;
  uint8_t pad[22];
};
static_assert(sizeof(GetVersionReply) == WirePacketSize);

constexpr uint32_t CurrentCursor = 1;

// The events of a FakeInput request follow its 4-byte header.
WireEvent *FakeEvents(ClientRecord *client) { return reinterpret_cast<WireEvent *>(client->requestBuffer + 4); }
int FakeEventCount(ClientRecord *client) { return int((client->requestLength - 1) / 8); }

int xtestGetVersion(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  auto reply = ReplyFor<GetVersionReply>(client, 0);
  reply.major = 2;
  reply.minor = 2;
  WriteExtensionReply(client, &reply, sizeof reply, "s");
  return FinishRequest(client, ErrorSuccess);
}

int xtestCompareCursor(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  uint32_t id = RequestCard32(client, 8);
  CursorRecord *cursor = nullptr;
  if (id == CurrentCursor) {
    cursor = SpriteCursor();
  } else if (id != 0) {
    cursor = static_cast<CursorRecord *>(FindResourceByType(id, ResourceTypeCursor));
    if (!cursor) return FailRequest(client, ErrorBadCursor, id);
  }
  auto reply = ReplyFor<SameReply>(client, 0);
  reply.same = EffectiveCursor(window) == cursor;
  WriteExtensionReply(client, &reply, sizeof reply, "");
  return FinishRequest(client, ErrorSuccess);
}

// Puts the client to sleep for the event's delay and has the request read
// again, with the delay gone, when it wakes.
int Delay(ClientRecord *client, WireEvent *event) {
  ServerTime wake = CurrentServerTime;
  wake.milliseconds += EventTime(event);
  if (wake.milliseconds < CurrentServerTime.milliseconds) wake.months += 1;
  SetEventTime(event, 0);
  if (!sleepClientUntil(client, wake, nullptr, nullptr)) return ErrorBadAlloc;
  // The request is read again in the client's own byte order.
  if (client->swapped) {
    WireEvent native = *event;
    EventByteSwappers[native.type & 0x7F](&native, event);
    std::swap(client->requestBuffer[2], client->requestBuffer[3]);
  }
  RewindClientRequest(client);
  client->sequence -= 1;
  return ErrorSuccess;
}

// The root window a faked motion is on, its position clamped to it; an
// error code when the event names a wrong root or detail.
int MotionTarget(ClientRecord *client, WireEvent *event, WindowRecord **root, int *x, int *y) {
  *root = SpriteRootWindow();
  if (uint32_t id = EventCard32(event, device_event::Root)) {
    *root = FindWindowForClient(id, client);
    if (!*root) return FailRequest(client, ErrorBadWindow, id);
    if ((*root)->parent) return FailRequest(client, ErrorBadValue, id);
  }
  *x = EventRootX(event);
  *y = EventRootY(event);
  if (event->detail == 1) {
    int px, py;
    SpritePosition(&px, &py);
    *x += px;
    *y += py;
  } else if (event->detail != 0) {
    return FailRequest(client, ErrorBadValue, event->detail);
  }
  int width = (*root)->drawable.width, height = (*root)->drawable.height;
  *x = *x < 0 ? 0 : *x >= width ? width - 1 : *x;
  *y = *y < 0 ? 0 : *y >= height ? height - 1 : *y;
  return ErrorSuccess;
}

int xtestFakeInput(ClientRecord *client) {
  long bytes = long(client->requestLength) * 4 - 4;
  if (bytes <= 0 || bytes % WirePacketSize) return ErrorBadLength;
  RefreshCurrentTime();
  if (FakeEventCount(client) != 1) return ErrorBadLength;
  WireEvent *event = FakeEvents(client);
  uint8_t type = event->type & 0x7F;
  if (type < EventKeyPress || type > EventMotionNotify) return FailRequest(client, ErrorBadValue, event->type);
  if (EventTime(event)) return Delay(client, event);

  InputDevice *device = type <= EventKeyRelease ? KeyboardDevice() : PointerDevice();
  if (type <= EventKeyRelease) {
    const KeySymMap &keys = device->key->keySyms;
    if (event->detail < keys.minKeyCode || event->detail > keys.maxKeyCode)
      return FailRequest(client, ErrorBadValue, event->detail);
  } else if (type <= EventButtonRelease) {
    if (event->detail < 1 || event->detail > device->button->numButtons)
      return FailRequest(client, ErrorBadValue, event->detail);
  } else {
    WindowRecord *root;
    int x, y;
    if (int error = MotionTarget(client, event, &root, &x, &y)) return error;
    event->detail = 0;
    SetEventRootPosition(event, x, y);
    ScreenRecord *screen = root->drawable.screen;
    if (root != SpriteRootWindow()) {
      SwitchSpriteScreen(screen, x, y);
      return FinishRequest(client, ErrorSuccess);
    }
    screen->SetPointerPosition(screen, x, y, false);
  }
  if (SaverState == SaverStateOn) SetScreenSaverState(ScreenSaverDeactivate, 0);
  event->type = type;
  SetEventTime(event, CurrentServerTime.milliseconds);
  device->processInput(event, device, 1);
  return FinishRequest(client, ErrorSuccess);
}

int xtestGrabControl(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  switch (uint8_t impervious = RequestByte(client, 4)) {
    case 0: SubjectClientToGrab(client); return FinishRequest(client, ErrorSuccess);
    case 1: ExemptClientFromGrab(client); return FinishRequest(client, ErrorSuccess);
    default: return FailRequest(client, ErrorBadValue, impervious);
  }
}

// Each faked event is swapped as the core swaps an event of its type; a
// type without a swapper is refused.
int xtestSwappedFakeInput(ClientRecord *client) {
  SwapExtensionRequest(client, "", TrailingValues::None);
  long bytes = long(client->requestLength) * 4 - 4;
  if (bytes <= 0 || bytes % WirePacketSize) return ErrorBadLength;
  WireEvent *events = FakeEvents(client);
  for (int i = 0; i < FakeEventCount(client); i++) {
    EventSwapper swap = EventByteSwappers[events[i].type & 0x7F];
    if (!swap || swap == EventSwapNotImplemented) return FailRequest(client, ErrorBadValue, events[i].type);
    WireEvent wire = events[i];
    swap(&wire, &events[i]);
  }
  return xtestFakeInput(client);
}

const ExtensionRequest XtestRequests[] = {
    {xtestGetVersion, "bbs", TrailingValues::None, nullptr},
    {xtestCompareCursor, "ll", TrailingValues::None, nullptr},
    {xtestFakeInput, "", TrailingValues::None, xtestSwappedFakeInput},
    {xtestGrabControl, "", TrailingValues::None, nullptr},
};

int xtestDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, XtestRequests); }
int xtestDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, XtestRequests); }
void xtestCloseDown(ExtensionRecord *) {}

}  // namespace

void xtestInit() {
  RegisterExtension("XTEST", 0, 0, xtestDispatch, xtestDispatchSwapped, xtestCloseDown, RequestMinorByte);
}
