// The focus requests: SetInputFocus moves where keyboard input goes (with
// the focus events, and the trace of the focus window's ancestors that the
// passive key grabs are searched along), GetInputFocus reads it back.
#include "allocator.h"
#include "core_utilities.h"
#include "focus.h"
#include "grab.h"
#include "input_device.h"
#include "request_io.h"
#include "window.h"
#include "wire_layouts.h"

namespace {

struct InputFocusReply {
  uint8_t type, revertTo;
  uint16_t sequence;
  uint32_t length;
  uint32_t focus;
  uint8_t pad[20];
};
static_assert(sizeof(InputFocusReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetInputFocus), 8, sizeof(InputFocusReply),
                              {WIRE_FIELD(InputFocusReply, focus)}));

constexpr uint32_t FocusIdNone = 0;
constexpr uint32_t FocusIdPointerRoot = 1;
constexpr uint32_t FocusIdFollowKeyboard = 3;

uint32_t FocusId(WindowRecord *focus) {
  if (focus == FocusNone) return FocusIdNone;
  if (focus == FocusPointerRoot) return FocusIdPointerRoot;
  return focus->drawable.id;
}

// The windows from the focus window's root down to it.
void BuildFocusTrace(FocusClass *focus, WindowRecord *window) {
  if (!IsFocusWindow(window)) {
    focus->traceCount = 0;
    return;
  }
  int depth = 0;
  for (WindowRecord *w = window; w; w = w->parent) depth++;
  if (depth > focus->traceSize) {
    focus->traceSize = depth + 1;
    focus->trace = static_cast<WindowRecord **>(
        ServerReallocOrDie(focus->trace, focus->traceSize * long(sizeof(WindowRecord *))));
  }
  focus->traceCount = depth;
  for (WindowRecord *w = window; w; w = w->parent) focus->trace[--depth] = w;
}

}  // namespace

int SetDeviceFocus(ClientRecord *client, InputDevice *device, uint32_t focusId, int revertTo, uint32_t time,
                   bool followAllowed) {
  RefreshCurrentTime();
  if (revertTo < RevertToNone || revertTo > (followAllowed ? RevertToFollowKeyboard : RevertToParent))
    return FailRequest(client, ErrorBadValue, uint32_t(revertTo));
  ServerTime when = TimeStampFromClientTime(time);
  WindowRecord *focus;
  if (focusId == FocusIdNone) {
    focus = FocusNone;
  } else if (focusId == FocusIdPointerRoot) {
    focus = FocusPointerRoot;
  } else if (focusId == FocusIdFollowKeyboard && followAllowed) {
    focus = FocusFollowKeyboard;
  } else {
    focus = FindWindowForClient(focusId, client);
    if (!focus) return FailRequest(client, ErrorBadWindow, focusId);
    if (!focus->realized) return FailRequest(client, ErrorBadMatch, focusId);
  }
  FocusClass *fc = device->focus;
  if (TimeStampOrder(when, CurrentServerTime) > 0 || TimeStampOrder(when, fc->time) < 0) return FinishRequest(client, ErrorSuccess);
  NotifyMode mode = device->grab ? NotifyWhileGrabbed : NotifyNormal;
  WindowRecord *now = focus == FocusFollowKeyboard ? KeyboardDevice()->focus->window : focus;
  SendFocusChangeEvents(device, DeviceFocusWindow(device), now, mode);
  fc->time = when;
  fc->revertTo = revertTo;
  fc->window = focus;
  BuildFocusTrace(fc, focus);
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetInputFocus(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  return SetDeviceFocus(client, KeyboardDevice(), RequestCard32(client, 4), client->requestBuffer[1],
                        RequestCard32(client, 8), false);
}

int HandleGetInputFocus(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const FocusClass *focus = KeyboardDevice()->focus;
  auto reply = ReplyFor<InputFocusReply>(client, 0);
  reply.focus = FocusId(focus->window);
  reply.revertTo = uint8_t(focus->revertTo);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
