// XKEYBOARD GetControls and SetControls over the core keyboard: the repeat
// delay and interval of its typematic setting, auto-repeat on or off and
// per key from its keyboard control, one group.  None of the other
// controls (slow, bounce, sticky or mouse keys, AccessX, internal and
// ignore-lock modifiers) exists: they read as off, and a SetControls that
// would change one answers BadValue.
#include "dos_glue.h"
#include "device_info.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"
#include "pc_keyboard.h"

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

constexpr uint32_t RepeatKeys = 1u << 0, PerKeyRepeat = 1u << 30, ControlsEnabled = 1u << 31;

// SetControls' fields, by byte offset.
enum SetField : int {
  AffectInternalMods = 6, AffectIgnoreLockMods = 8, AffectInternalVMods = 10, AffectIgnoreLockVMods = 14,
  AffectEnabled = 24, Enabled = 28, Change = 32, RepeatDelay = 36, RepeatInterval = 38, PerKeyBits = 68,
};

// The first value of a SetControls that asks for a control this keyboard
// lacks, or 0.
uint32_t UnbuiltChange(const ClientRecord *client) {
  if (uint32_t change = RequestCard32(client, Change) & ~(RepeatKeys | PerKeyRepeat | ControlsEnabled))
    return change;
  if (uint32_t affect = RequestCard32(client, AffectEnabled) & ~RepeatKeys) return affect;
  if (uint8_t mods = RequestByte(client, AffectInternalMods) | RequestByte(client, AffectIgnoreLockMods)) return mods;
  return RequestCard16(client, AffectInternalVMods) | RequestCard16(client, AffectIgnoreLockVMods);
}

}  // namespace

void XkbResetControls() {
  Xkb.repeatDelay = DeviceInfo.autoRepeatDelay;
  Xkb.repeatInterval = DeviceInfo.autoRepeatRate > 0 ? 1000 / DeviceInfo.autoRepeatRate : 0;
}

int xkbGetControls(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  auto reply = ReplyFor<GetControlsReply>(client, (sizeof(GetControlsReply) - WirePacketSize) / 4);
  reply.groupCount = 1;
  reply.repeatDelay = uint16_t(Xkb.repeatDelay);
  reply.repeatInterval = uint16_t(Xkb.repeatInterval);
  if (const KeyboardFeedback *feedback = keyboard->keyboardFeedbacks) {
    if (feedback->controls.autoRepeat) reply.enabledControls = RepeatKeys;
    for (int i = 0; i < 32; i++) reply.perKeyRepeat[i] = feedback->controls.autoRepeats[i];
  }
  WriteExtensionReply(client, &reply, sizeof reply, "bbbbbbbbsssssssssssssssslll");
  return FinishRequest(client, ErrorSuccess);
}

int xkbSetControls(ClientRecord *client) {
  if (client->requestLength != 25) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  if (uint32_t unbuilt = UnbuiltChange(client)) return BadValueOf(client, unbuilt);
  uint32_t change = RequestCard32(client, Change);
  uint16_t delay = RequestCard16(client, RepeatDelay), interval = RequestCard16(client, RepeatInterval);
  if ((change & RepeatKeys) && !delay) return BadValueOf(client, delay);
  if ((change & RepeatKeys) && !interval) return BadValueOf(client, interval);
  KeyboardFeedback *feedback = keyboard->keyboardFeedbacks;
  if (!feedback) return ErrorSuccess;

  if (change & RepeatKeys) {
    Xkb.repeatDelay = delay;
    Xkb.repeatInterval = interval;
    SetKeyboardRepeat(TypematicByte(delay, 1000 / interval));
  }
  KeyboardControl controls = feedback->controls;
  if ((change & ControlsEnabled) && (RequestCard32(client, AffectEnabled) & RepeatKeys))
    controls.autoRepeat = RequestCard32(client, Enabled) & RepeatKeys;
  if (change & PerKeyRepeat)
    for (int i = 0; i < 32; i++) controls.autoRepeats[i] = RequestByte(client, PerKeyBits + i);
  if (change & (ControlsEnabled | PerKeyRepeat)) {
    feedback->controls = controls;
    if (feedback->control) feedback->control(keyboard, &feedback->controls);
  }
  return ErrorSuccess;
}
