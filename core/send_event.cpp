// SendEvent: a client's event, marked as sent, delivered to a window, to
// the window under the pointer or to the input focus, with or without
// propagation up the tree.
#include <cstring>

#include "core_utilities.h"
#include "event_delivery.h"
#include "extension.h"
#include "input_device.h"
#include "options.h"
#include "request_io.h"
#include "sprite.h"
#include "window.h"

namespace {

constexpr uint32_t DestinationPointerWindow = 0;
constexpr uint32_t DestinationInputFocus = 1;
constexpr int EventOffset = 12;

bool IsSendableType(int type) {
  return (type >= EventKeyPress && type <= EventMappingNotify) ||
         (type >= FirstExtensionEvent && type < NextFreeEventCode);
}

// The destination window and where propagation stops (the effective focus
// for InputFocus); null window with success when the focus is None.
struct Destination {
  WindowRecord *window = nullptr;
  WindowRecord *focus = nullptr;
  int error = ErrorSuccess;
};

Destination FindDestination(ClientRecord *client, uint32_t id) {
  Destination d;
  if (id == DestinationPointerWindow) {
    d.window = SpriteWindow();
  } else if (id == DestinationInputFocus) {
    WindowRecord *focus = KeyboardDevice()->focus->window;
    if (focus == FocusNone) return d;
    if (focus == FocusPointerRoot) focus = SpriteRootWindow();
    d.focus = focus;
    WindowRecord *pointer = SpriteWindow();
    d.window = IsWindowAncestor(focus, pointer) ? pointer : focus;
  } else {
    d.window = FindWindowForClient(id, client);
    if (!d.window) d.error = ErrorBadWindow;
  }
  return d;
}

void Propagate(WindowRecord *window, WindowRecord *focus, WireEvent *event, uint32_t mask) {
  for (; window; window = window->parent) {
    if (DeliverToWindowClients(window, event, 1, mask, nullptr) != 0 || window == focus) return;
    mask &= ~EffectiveDontPropagateMask(window);
    if (!mask) return;
  }
}

}  // namespace

int HandleSendEvent(ClientRecord *client) {
  if (client->requestLength != 11) return ErrorBadLength;
  WireEvent event;
  std::memcpy(&event, client->requestBuffer + EventOffset, sizeof event);
  if (!IsSendableType(event.type)) return FailRequest(client, ErrorBadValue, event.type);
  if (event.type == EventClientMessage && event.detail != 8 && event.detail != 16 && event.detail != 32 &&
      !BugCompatibility) {
    return FailRequest(client, ErrorBadValue, event.detail);
  }
  uint32_t mask = RequestCard32(client, 8);
  if (!IsValidEventMask(mask) && !BugCompatibility) return FailRequest(client, ErrorBadValue, mask);
  Destination d = FindDestination(client, RequestCard32(client, 4));
  if (d.error) return FailRequest(client, d.error, RequestCard32(client, 4));
  if (!d.window) return FinishRequest(client, ErrorSuccess);
  uint8_t propagate = client->requestBuffer[1];
  if (propagate > 1) return FailRequest(client, ErrorBadValue, propagate);
  event.type |= EventSentBit;
  if (propagate)
    Propagate(d.window, d.focus, &event, mask);
  else
    DeliverToWindowClients(d.window, &event, 1, mask, nullptr);
  return FinishRequest(client, ErrorSuccess);
}
