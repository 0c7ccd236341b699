// Active and passive grabs of the core devices: activation and
// deactivation, the freezing of devices by synchronous grabs with the queue
// of frozen events and its replay, passive grab matching and the lists of
// passive grabs, delivery to a grabbing client, and the grab requests.
#pragma once
#include <cstdint>

#include "client.h"
#include "input_device.h"

struct CursorRecord;
struct ScreenRecord;

constexpr unsigned GrabModeSync = 0;
constexpr unsigned GrabModeAsync = 1;
// The exact values that stand for any modifiers, key or button.
constexpr uint16_t AnyModifier = 0x8000;
constexpr uint16_t AnyKeyOrButton = 0;

// A device's grab synchronisation state.
enum GrabSyncState : int32_t {
  SyncNotGrabbed = 0,
  SyncThawed = 1,
  SyncThawedBoth = 2,  // only asked for, never held
  SyncFreezeNext = 3,
  SyncFreezeBothNext = 4,
  SyncFrozenNoEvent = 5,
  SyncFrozenWithEvent = 6,
};

// A grab's owner is its client record, never the slot its resource names.
inline bool GrabBelongsTo(const PassiveGrab *grab, const ClientRecord *client) { return grab->client == client; }
inline bool SameGrabClient(const PassiveGrab *a, const PassiveGrab *b) { return a->client == b->client; }
inline ClientRecord *GrabClient(const PassiveGrab *grab) { return grab->client; }

// Events of frozen devices, queued in batches until the device thaws.
struct FrozenEvent {
  FrozenEvent *next;
  InputDevice *device;
  ScreenRecord *screen;
  uint32_t months;
  WireEvent *events;  // follow the record in the same allocation
  int32_t count;
};

struct ReplayState {
  FrozenEvent *pending;       // oldest first
  FrozenEvent **pendingTail;  // the link holding the last record
  int32_t pendingCount;
  InputDevice *replayDevice;  // set while ReplayPointer or ReplayKeyboard runs
  WindowRecord *replayWindow;
  bool replaying;
  bool held;  // while a closing client's grabs or a window's end, nothing is replayed
  ServerTime replayTime;
};
extern ReplayState Replay;
// The per-generation reset (part of SetUpEventDelivery): no replay, no
// frozen events.
void ResetGrabState();

// Passive grab records.
PassiveGrab *NewPassiveGrab(ClientRecord *client, InputDevice *device, WindowRecord *window, uint32_t eventMask,
                            bool ownerEvents, unsigned keyboardMode, unsigned pointerMode,
                            InputDevice *modifierDevice, uint16_t modifiers, uint8_t type, uint16_t detail,
                            WindowRecord *confineTo, CursorRecord *cursor);
void FreePassiveGrab(PassiveGrab *grab);
// A new 256-bit set: a copy of the given one (all ones for none) without
// the value; null when memory is short.
uint32_t *CopyDetailMask(const uint32_t *set, uint16_t value);

// Matching; any is the exact value that stands for "any".
bool GrabDetailMatches(const GrabDetail &a, const GrabDetail &b, uint16_t any);
bool SameExactDetail(const GrabDetail &a, const GrabDetail &b, uint16_t any);
bool GrabDetailOrAnyMatches(const GrabDetail &a, const GrabDetail &b, uint16_t any);
bool GrabCovers(const PassiveGrab *g1, const PassiveGrab *g2);
bool GrabsIntersect(const PassiveGrab *g1, const PassiveGrab *g2);

// The passive grab lists of windows.
int AddPassiveGrab(PassiveGrab *grab);
// Takes the probe's combinations out of its client's grabs on its window.
bool RemovePassiveGrabFromWindow(PassiveGrab *probe);
// Passive grabs confined to a window that goes away can never activate:
// they are released.
void ReleaseGrabsConfinedTo(WindowRecord *window);

// The grab procedures of the core pointer and keyboard.
void StartPointerGrab(InputDevice *pointer, PassiveGrab *grab, ServerTime time, bool fromPassive);
void EndPointerGrab(InputDevice *pointer);
void StartKeyboardGrab(InputDevice *keyboard, PassiveGrab *grab, ServerTime time, bool fromPassive);
void EndKeyboardGrab(InputDevice *keyboard);
void ReleaseClientGrabs(ClientRecord *client);

// Freezing and thawing.
void UpdateGrabSyncState(InputDevice *device, unsigned thisMode, unsigned otherMode);
void SetDeviceFrozen(InputDevice *device, bool frozen);
void RecomputeFreezeState();
void EnqueueFrozenEvent(WireEvent *events, InputDevice *device, int count);
void ReplayFrozenEvents();
void ApplyAllowEvents(ClientRecord *client, ServerTime time, InputDevice *device, int newState);

// Passive grab activation and grabbed delivery.
bool FindPassiveGrabForEvent(InputDevice *device, WireEvent *events, int firstIndex, int count);
bool CheckPassiveGrabsOnWindow(WindowRecord *window, InputDevice *device, WireEvent *events, int count);
void DeliverToGrabbingClient(WireEvent *events, InputDevice *device, bool deactivating, int count);
// Keeps a copy of the events a synchronous grab froze on.
void SaveGrabbedEvents(InputDevice *device, const WireEvent *events, int count);

// The grab requests.
int HandleGrabPointer(ClientRecord *client);
int HandleUngrabPointer(ClientRecord *client);
int HandleGrabButton(ClientRecord *client);
int HandleUngrabButton(ClientRecord *client);
int HandleChangeActivePointerGrab(ClientRecord *client);
int HandleGrabKeyboard(ClientRecord *client);
int HandleUngrabKeyboard(ClientRecord *client);
int HandleGrabKey(ClientRecord *client);
int HandleUngrabKey(ClientRecord *client);
int HandleAllowEvents(ClientRecord *client);
