// XKEYBOARD GetControls over the core keyboard: the repeat delay and
// interval of its typematic setting, auto-repeat on or off and per key from
// its keyboard control, one group; none of the other controls (slow,
// bounce, sticky or mouse keys, AccessX) exists, so all read as off.
#include "device_info.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

struct GetControlsReply {
  uint8_t type, deviceId;
  uint16_t sequence;
  uint32_t length;
  uint8_t mouseKeysButton, groupCount, groupsWrap, internalMods, ignoreLockMods, internalRealMods,
      ignoreLockRealMods, pad1;
  uint16_t internalVMods, ignoreLockVMods, repeatDelay, repeatInterval, slowKeysDelay, debounceDelay;
  uint16_t mouseKeys[5], accessXOptions, accessXTimeout, accessXOptionsMask, accessXOptionsValues, pad2;
  uint32_t accessXControlsMask, accessXControlsValues, enabledControls;
  uint8_t perKeyRepeat[32];
};
static_assert(sizeof(GetControlsReply) == 92);

constexpr uint32_t RepeatKeys = 1 << 0;

}  // namespace

int xkbGetControls(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  auto reply = ReplyFor<GetControlsReply>(client, (sizeof(GetControlsReply) - WirePacketSize) / 4);
  reply.groupCount = 1;
  reply.repeatDelay = uint16_t(DeviceInfo.autoRepeatDelay);
  if (DeviceInfo.autoRepeatRate > 0) reply.repeatInterval = uint16_t(1000 / DeviceInfo.autoRepeatRate);
  if (const KeyboardFeedback *feedback = keyboard->keyboardFeedbacks) {
    if (feedback->controls.autoRepeat) reply.enabledControls = RepeatKeys;
    for (int i = 0; i < 32; i++) reply.perKeyRepeat[i] = feedback->controls.autoRepeats[i];
  }
  WriteExtensionReply(client, &reply, sizeof reply, "bbbbbbbbsssssssssssssssslll");
  return FinishRequest(client, ErrorSuccess);
}
