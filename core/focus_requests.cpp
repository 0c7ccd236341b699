// The focus requests: where keyboard input goes, read back as the focus
// window (or None or PointerRoot) and what it reverts to.
#include "focus.h"
#include "input_device.h"
#include "request_io.h"
#include "window.h"

namespace {

struct InputFocusReply {
  uint8_t type, revertTo;
  uint16_t sequence;
  uint32_t length;
  uint32_t focus;
  uint8_t pad[20];
};
static_assert(sizeof(InputFocusReply) == 32);

uint32_t FocusId(WindowRecord *focus) {
  if (focus == FocusNone) return 0;
  if (focus == FocusPointerRoot) return 1;
  return focus->drawable.id;
}

}  // namespace

int HandleGetInputFocus(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const FocusClass *focus = KeyboardDevice()->focus;
  auto reply = ReplyFor<InputFocusReply>(client, 0);
  reply.focus = FocusId(focus->window);
  reply.revertTo = uint8_t(focus->revertTo);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
