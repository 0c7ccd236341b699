// The grab requests: GrabPointer, GrabKeyboard and their ungrabs, the
// change of an active pointer grab, the passive GrabButton and GrabKey with
// their ungrabs, and AllowEvents; each checks its arguments in protocol
// order before anything changes, and a grab that passes them answers with
// a status.
#include <iterator>

#include "core_utilities.h"
#include "cursor.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "options.h"
#include "request_io.h"
#include "resource.h"
#include "sprite.h"
#include "window.h"
#include "window_links.h"

namespace {

// These are answers, not protocol errors: a request whose arguments are all valid still gets a
// reply when the grab is refused, and this byte says why.
enum GrabStatus : uint8_t {
  GrabSuccess = 0,
  AlreadyGrabbed = 1,
  GrabInvalidTime = 2,
  GrabNotViewable = 3,
  GrabFrozen = 4,
};

// The members add up to 1 + 1 + 2 + 4 + 24 = 32 bytes, the size of a core protocol reply with no
// extra data. The padding must shrink if a member is added.
struct StatusReply {
  uint8_t type, status;
  uint16_t sequence;
  uint32_t length;
  uint8_t pad[24];
};
static_assert(sizeof(StatusReply) == 32);

// Pointer event masks may not hold KeyPress, KeyRelease or Exposure.
constexpr uint32_t NotPointerEvents = 0x8003;
// Keyboard and key grabs always use this mask, since their requests carry none of their own.
constexpr uint32_t KeyEvents = EventMaskKeyPress | EventMaskKeyRelease;

// Finishes the request with success whatever the status is, so callers return its result directly
// and must not also report an error.
int ReplyStatus(ClientRecord *client, uint8_t status) {
  auto reply = ReplyFor<StatusReply>(client, 0);
  reply.status = status;
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

// Serves the grab modes as well as the flags, because both may only be 0 or 1 on the wire.
bool IsBoolean(uint32_t value) { return value <= 1; }
// AnyModifier has to stand alone; otherwise only the low eight bits may be set. 0x0005 passes,
// while 0x0105 is refused for bit 8.
bool IsValidModifiers(uint16_t modifiers) { return modifiers == AnyModifier || !(modifiers & ~0xFF); }

// A window, or None for a zero ID when that is allowed.
int LookUpWindow(ClientRecord *client, uint32_t id, bool noneAllowed, WindowRecord **window) {
  *window = nullptr;
  // Success can therefore leave the window null. Callers that allow None must test the returned
  // error, not the pointer, to detect a failure.
  if (!id && noneAllowed) return ErrorSuccess;
  *window = FindWindowForClient(id, client);
  return *window ? ErrorSuccess : FailRequest(client, ErrorBadWindow, id);
}

// A zero ID is accepted from every caller and yields a null cursor, meaning that the grab names
// none. An unknown ID also leaves null but returns an error.
int LookUpCursor(ClientRecord *client, uint32_t id, CursorRecord **cursor) {
  *cursor = nullptr;
  if (!id) return ErrorSuccess;
  *cursor = static_cast<CursorRecord *>(FindResourceByType(id, ResourceTypeCursor));
  if (*cursor) return ErrorSuccess;
  return FailRequest(client, ErrorBadCursor, id);
}

// A grab held by the same client does not count, which lets a client replace its own active grab
// without ungrabbing first.
bool GrabbedByOther(const InputDevice *device, const ClientRecord *client) {
  return device->grab && !GrabBelongsTo(device->grab, client);
}

// Both ends are included. With a grab time of 500 and a current time of 900, the times 500 and 900
// pass, while 499 and 901 do not. The result is only as good as CurrentServerTime, so the grab and
// ungrab handlers refresh it first.
bool TimeIsAcceptable(ServerTime time, const InputDevice *device) {
  return TimeStampOrder(time, CurrentServerTime) <= 0 && TimeStampOrder(time, device->grabTime) >= 0;
}

// All three conditions are needed: a frozen device with no otherGrab, or with one that belongs to
// this client, does not stand in the way.
bool IsFrozenByOther(const InputDevice *device, const ClientRecord *client) {
  return device->frozen && device->otherGrab && !GrabBelongsTo(device->otherGrab, client);
}

// No confining window is fine. A given one must be realized and have a border region with some
// area, or the pointer would have nowhere to be.
bool IsViewableConfineTo(WindowRecord *confineTo) {
  return !confineTo || (confineTo->realized && miRegionHasArea(&confineTo->borderRegion));
}

// An active grab of the client on the window.
PassiveGrab ActiveGrab(ClientRecord *client, InputDevice *device, WindowRecord *window, bool ownerEvents,
                       uint32_t eventMask, unsigned keyboardMode, unsigned pointerMode) {
  // Members not set below stay zero, so the grab starts with no confining window and no cursor.
  // HandleGrabPointer fills in those two itself; no cursor reference is taken here.
  PassiveGrab grab = {};
  grab.resource = client->idBase;
  grab.client = client;
  grab.device = device;
  grab.window = window;
  grab.ownerEvents = ownerEvents;
  grab.eventMask = eventMask;
  grab.keyboardMode = keyboardMode;
  grab.pointerMode = pointerMode;
  return grab;
}

// The ungrab of the device by its grabbing client, at a time not later
// than now nor earlier than the grab.
int Ungrab(ClientRecord *client, InputDevice *device) {
  // Request lengths count four-byte units, so 2 means 8 bytes: the header, then the time stamp
  // read at offset 4. The test must come before any read from the buffer.
  if (client->requestLength != 2) return ErrorBadLength;
  RefreshCurrentTime();
  ServerTime time = TimeStampFromClientTime(RequestCard32(client, 4));
  // An ungrab by a client that does not hold the grab, or with a time out of range, does nothing
  // and is still a success.
  if (device->grab && GrabBelongsTo(device->grab, client) && TimeIsAcceptable(time, device))
    device->deactivateGrab(device);
  return FinishRequest(client, ErrorSuccess);
}

// The probe of UngrabButton and UngrabKey: the client's combination on the
// window.
PassiveGrab UngrabProbe(ClientRecord *client, InputDevice *device, WindowRecord *window, uint16_t modifiers,
                        uint8_t type, uint8_t detail) {
  // The probe lives on the caller's stack and only describes what to remove. Modes, event mask,
  // cursor and confining window stay zero.
  PassiveGrab probe = {};
  probe.resource = client->idBase;
  probe.client = client;
  probe.device = device;
  probe.window = window;
  probe.modifiers.exact = modifiers;
  // This is the keyboard for button grabs too, matching the modifier device that HandleGrabButton
  // and HandleGrabKey give to NewPassiveGrab.
  probe.modifierDevice = KeyboardDevice();
  probe.type = type;
  probe.detail.exact = detail;
  return probe;
}

// The key range includes both ends and comes from the current keyboard map: with a map from 8 to
// 255, key 8 passes. The wildcard is accepted whatever the range.
bool IsKeyOrAny(uint8_t key) {
  const KeySymMap &map = KeyboardDevice()->key->keySyms;
  return key == AnyKeyOrButton || (key >= map.minKeyCode && key <= map.maxKeyCode);
}

// There are two results. The return value is a protocol error, in which case nothing is to be
// replied; with ErrorSuccess, *status holds the answer for the client. thisMode belongs to the
// device being grabbed and otherMode to the other one.
int StartActiveGrab(ClientRecord *client, InputDevice *device, unsigned thisMode, unsigned otherMode,
                    uint32_t windowId, unsigned ownerEvents, uint32_t clientTime, uint32_t eventMask,
                    uint8_t *status) {
  RefreshCurrentTime();
  if (!IsBoolean(thisMode)) return FailRequest(client, ErrorBadValue, thisMode);
  if (!IsBoolean(otherMode)) return FailRequest(client, ErrorBadValue, otherMode);
  if (!IsBoolean(ownerEvents)) return FailRequest(client, ErrorBadValue, ownerEvents);
  WindowRecord *window = FindWindowForClient(windowId, client);
  if (!window) return FailRequest(client, ErrorBadWindow, windowId);
  ServerTime time = TimeStampFromClientTime(clientTime);
  // The order of these tests decides which status is reported when several apply: a device grabbed
  // by another client gives AlreadyGrabbed even if the window is unviewable too.
  if (GrabbedByOther(device, client)) {
    *status = AlreadyGrabbed;
  } else if (!window->realized) {
    *status = GrabNotViewable;
  } else if (!TimeIsAcceptable(time, device)) {
    *status = GrabInvalidTime;
  } else if (IsFrozenByOther(device, client)) {
    *status = GrabFrozen;
  } else {
    // The grab record names its modes by device, so they are sorted out here. For the keyboard,
    // thisMode 0 and otherMode 1 become keyboardMode 0 and pointerMode 1; for any other device
    // they are swapped.
    bool keyboard = device == KeyboardDevice();
    PassiveGrab grab = ActiveGrab(client, device, window, ownerEvents, eventMask, keyboard ? thisMode : otherMode,
                                  keyboard ? otherMode : thisMode);
    device->activateGrab(device, &grab, time, false);
    *status = GrabSuccess;
  }
  return ErrorSuccess;
}

// The values of GrabPointer and GrabButton: the modes, the flag and the
// mask, then the windows and the cursor.
struct PointerGrabArguments {
  // After a successful lookup window is set, while confineTo and cursor are null if their IDs were
  // zero.
  WindowRecord *window, *confineTo;
  CursorRecord *cursor;
};

// The lookups stop at the first failure, which fixes the error reported when several IDs are bad.
// Later members are then left unset, so callers must return without reading them.
int LookUpPointerGrabObjects(ClientRecord *client, uint32_t windowId, uint32_t confineId, uint32_t cursorId,
                             PointerGrabArguments *a) {
  if (int error = LookUpWindow(client, windowId, false, &a->window)) return error;
  if (int error = LookUpWindow(client, confineId, true, &a->confineTo)) return error;
  return LookUpCursor(client, cursorId, &a->cursor);
}

}  // namespace

// Bad arguments give errors first; only then does the state of the device and windows choose a
// status. Nothing is changed until every test has passed.
int HandleGrabPointer(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  RefreshCurrentTime();
  uint8_t ownerEvents = client->requestBuffer[1], pointerMode = client->requestBuffer[10],
          keyboardMode = client->requestBuffer[11];
  uint32_t mask = RequestCard16(client, 8);
  if (!IsBoolean(pointerMode)) return FailRequest(client, ErrorBadValue, pointerMode);
  if (!IsBoolean(keyboardMode)) return FailRequest(client, ErrorBadValue, keyboardMode);
  if (!IsBoolean(ownerEvents)) return FailRequest(client, ErrorBadValue, ownerEvents);
  // For example, mask 0x0005 is refused because its bit 0 is in NotPointerEvents. BugCompatibility
  // lets such masks through here, but not in HandleGrabButton.
  if ((mask & NotPointerEvents) && !BugCompatibility) return FailRequest(client, ErrorBadValue, mask);
  PointerGrabArguments a;
  if (int error = LookUpPointerGrabObjects(client, RequestCard32(client, 4), RequestCard32(client, 12),
                                           RequestCard32(client, 16), &a))
    return error;
  ServerTime time = TimeStampFromClientTime(RequestCard32(client, 20));
  InputDevice *pointer = PointerDevice();
  if (GrabbedByOther(pointer, client)) return ReplyStatus(client, AlreadyGrabbed);
  if (!a.window->realized || !IsViewableConfineTo(a.confineTo)) return ReplyStatus(client, GrabNotViewable);
  if (IsFrozenByOther(pointer, client)) return ReplyStatus(client, GrabFrozen);
  if (!TimeIsAcceptable(time, pointer)) return ReplyStatus(client, GrabInvalidTime);
  CursorRecord *oldCursor = nullptr;
  // A grab still present here belongs to this client and is about to be replaced. Its cursor is
  // remembered now because pointer->grab describes the new grab after activation.
  if (pointer->grab) {
    // The old grab confined the pointer and the new one does not, so the sprite is given the whole
    // root window again.
    if (pointer->grab->confineTo && !a.confineTo) ConfineSpriteToWindow(SpriteRootWindow(), false, false);
    oldCursor = pointer->grab->cursor;
  }
  PassiveGrab grab = ActiveGrab(client, pointer, a.window, ownerEvents, mask, keyboardMode, pointerMode);
  grab.confineTo = a.confineTo;
  grab.cursor = a.cursor;
  pointer->activateGrab(pointer, &grab, time, false);
  // Released only after the new grab is active, since both grabs may name the same cursor.
  if (oldCursor) ReleaseCursor(oldCursor, 0);
  return ReplyStatus(client, GrabSuccess);
}

int HandleChangeActivePointerGrab(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  uint32_t mask = RequestCard16(client, 12);
  if ((mask & NotPointerEvents) && !BugCompatibility) return FailRequest(client, ErrorBadValue, mask);
  CursorRecord *cursor;
  if (int error = LookUpCursor(client, RequestCard32(client, 4), &cursor)) return error;
  InputDevice *pointer = PointerDevice();
  PassiveGrab *grab = pointer->grab;
  ServerTime time = TimeStampFromClientTime(RequestCard32(client, 8));
  // Arguments are checked before this point, so a bad cursor ID is an error even for a client
  // without a grab. Not holding the grab, or a time out of range, is silently a success.
  if (!grab || !GrabBelongsTo(grab, client) || !TimeIsAcceptable(time, pointer)) return FinishRequest(client, ErrorSuccess);
  CursorRecord *old = grab->cursor;
  // The new reference is taken before the old one is dropped. If both are the same cursor with one
  // reference, the count goes 1, 2, 1 and never touches 0.
  if (cursor) ReferenceCursor(cursor);
  grab->cursor = cursor;
  // Must follow the assignment to the grab and precede the release, so that the sprite has moved
  // on from the old cursor before it can be freed.
  UpdateSpriteCursor();
  if (old) ReleaseCursor(old, 0);
  grab->eventMask = mask;
  return FinishRequest(client, ErrorSuccess);
}

int HandleUngrabPointer(ClientRecord *client) { return Ungrab(client, PointerDevice()); }

int HandleGrabKeyboard(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  uint8_t status = GrabSuccess;
  // Byte 12 holds the pointer mode and byte 13 the keyboard mode. They are passed in reverse
  // because StartActiveGrab takes the mode of the grabbed device first.
  int error = StartActiveGrab(client, KeyboardDevice(), client->requestBuffer[13], client->requestBuffer[12],
                              RequestCard32(client, 4), client->requestBuffer[1], RequestCard32(client, 8),
                              KeyEvents, &status);
  return error ? error : ReplyStatus(client, status);
}

int HandleUngrabKeyboard(ClientRecord *client) { return Ungrab(client, KeyboardDevice()); }

// A passive grab sends no reply and has no status: viewability, time and other active grabs are
// not tested here, only the arguments.
int HandleGrabButton(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  uint8_t ownerEvents = client->requestBuffer[1], pointerMode = client->requestBuffer[10],
          keyboardMode = client->requestBuffer[11], button = client->requestBuffer[20];
  uint32_t mask = RequestCard16(client, 8);
  uint16_t modifiers = RequestCard16(client, 22);
  if (!IsBoolean(pointerMode)) return FailRequest(client, ErrorBadValue, pointerMode);
  if (!IsBoolean(keyboardMode)) return FailRequest(client, ErrorBadValue, keyboardMode);
  if (!IsValidModifiers(modifiers)) return FailRequest(client, ErrorBadValue, modifiers);
  if (!IsBoolean(ownerEvents)) return FailRequest(client, ErrorBadValue, ownerEvents);
  if (mask & NotPointerEvents) return FailRequest(client, ErrorBadValue, mask);
  PointerGrabArguments a;
  if (int error = LookUpPointerGrabObjects(client, RequestCard32(client, 4), RequestCard32(client, 12),
                                           RequestCard32(client, 16), &a))
    return error;
  // Added after the mask check, so the client's own bits are judged alone. A mask of 0x0040
  // becomes 0x004C.
  if (BugCompatibility) mask |= EventMaskButtonPress | EventMaskButtonRelease;
  PassiveGrab *grab = NewPassiveGrab(client, PointerDevice(), a.window, mask, ownerEvents, keyboardMode,
                                     pointerMode, KeyboardDevice(), modifiers, EventButtonPress, button,
                                     a.confineTo, a.cursor);
  if (!grab) return ErrorBadAlloc;
  // From here on the handler neither touches nor frees the grab, whether the call fails or not.
  if (int error = AddPassiveGrab(grab)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUngrabButton(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  uint16_t modifiers = RequestCard16(client, 8);
  if (!IsValidModifiers(modifiers)) return FailRequest(client, ErrorBadValue, modifiers);
  WindowRecord *window;
  if (int error = LookUpWindow(client, RequestCard32(client, 4), false, &window)) return error;
  PassiveGrab probe =
      UngrabProbe(client, PointerDevice(), window, modifiers, EventButtonPress, client->requestBuffer[1]);
  if (!RemovePassiveGrabFromWindow(&probe)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

// The key takes byte 10, which moves both modes one byte further than in GrabButton. Values are
// checked before the window, so a bad key is reported ahead of a bad window.
int HandleGrabKey(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  uint8_t ownerEvents = client->requestBuffer[1], key = client->requestBuffer[10],
          pointerMode = client->requestBuffer[11], keyboardMode = client->requestBuffer[12];
  uint16_t modifiers = RequestCard16(client, 8);
  if (!IsBoolean(ownerEvents)) return FailRequest(client, ErrorBadValue, ownerEvents);
  if (!IsBoolean(pointerMode)) return FailRequest(client, ErrorBadValue, pointerMode);
  if (!IsBoolean(keyboardMode)) return FailRequest(client, ErrorBadValue, keyboardMode);
  if (!IsKeyOrAny(key)) return FailRequest(client, ErrorBadValue, key);
  if (!IsValidModifiers(modifiers)) return FailRequest(client, ErrorBadValue, modifiers);
  WindowRecord *window;
  if (int error = LookUpWindow(client, RequestCard32(client, 4), false, &window)) return error;
  PassiveGrab *grab = NewPassiveGrab(client, KeyboardDevice(), window, KeyEvents, ownerEvents, keyboardMode,
                                     pointerMode, KeyboardDevice(), modifiers, EventKeyPress, key, nullptr, nullptr);
  if (!grab) return ErrorBadAlloc;
  if (int error = AddPassiveGrab(grab)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUngrabKey(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  WindowRecord *window;
  // Here the window comes before the key and the modifiers, so a request with a bad window and a
  // bad key fails with ErrorBadWindow, the reverse of HandleGrabKey.
  if (int error = LookUpWindow(client, RequestCard32(client, 4), false, &window)) return error;
  uint8_t key = client->requestBuffer[1];
  uint16_t modifiers = RequestCard16(client, 8);
  if (!IsKeyOrAny(key)) return FailRequest(client, ErrorBadValue, key);
  if (!IsValidModifiers(modifiers)) return FailRequest(client, ErrorBadValue, modifiers);
  PassiveGrab probe = UngrabProbe(client, KeyboardDevice(), window, modifiers, EventKeyPress, key);
  if (!RemovePassiveGrabFromWindow(&probe)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleAllowEvents(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  struct Target {
    bool keyboard;
    int state;
  };
  // The mode byte of the request is the index, so the order of the entries is part of the
  // protocol: mode 4 gives the keyboard with SyncFreezeNext. The last two act on both devices but
  // are entered through the keyboard.
  static const Target Modes[] = {
      {false, SyncThawed},   {false, SyncFreezeNext}, {false, SyncNotGrabbed},  {true, SyncThawed},
      {true, SyncFreezeNext}, {true, SyncNotGrabbed},  {true, SyncThawedBoth}, {true, SyncFreezeBothNext},
  };
  uint8_t mode = client->requestBuffer[1];
  // Keeps the index inside the table: with eight entries, mode 7 is the last one taken and 8 is
  // refused.
  if (mode >= std::size(Modes)) return FailRequest(client, ErrorBadValue, mode);
  ServerTime time = TimeStampFromClientTime(RequestCard32(client, 4));
  InputDevice *device = Modes[mode].keyboard ? KeyboardDevice() : PointerDevice();
  // The time and the client are not tested here but handed on, and the request succeeds whatever
  // comes of them.
  ApplyAllowEvents(client, time, device, Modes[mode].state);
  return FinishRequest(client, ErrorSuccess);
}
