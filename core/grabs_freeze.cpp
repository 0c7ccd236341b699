// Freezing by synchronous grabs: which devices are frozen, the bounded
// queue of their events while they are, the replay of those events (and of
// a grab's saved events for ReplayPointer and ReplayKeyboard) once they
// thaw, and AllowEvents' thawing and refreezing.
#include <cstddef>
#include <cstring>

#include "allocator.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "input_processing.h"
#include "screen.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "window.h"

ReplayState Replay = {nullptr, &Replay.pending, 0, nullptr, nullptr, false, false, {0, 0}};

namespace {

// Past this many queued batches the oldest motion makes room.
constexpr int FrozenEventLimit = 1024;

bool IsFrozenNow(const InputDevice *d) { return d->otherGrab || d->syncState >= SyncFrozenNoEvent; }

bool AnyDeviceThawed() {
  for (InputDevice *d = InputDevices.enabled; d; d = d->next)
    if (!d->frozen) return true;
  return false;
}

// Unlinks a record behind the link, keeping the tail link right.
void Unlink(FrozenEvent **link) {
  FrozenEvent *q = *link;
  *link = q->next;
  if (Replay.pendingTail == &q->next) Replay.pendingTail = link;
  Replay.pendingCount--;
}

bool DropOldestMotion() {
  for (FrozenEvent **link = &Replay.pending; *link; link = &(*link)->next) {
    if ((*link)->events->type != EventMotionNotify) continue;
    FrozenEvent *q = *link;
    Unlink(link);
    ServerFree(q);
    return true;
  }
  return false;
}

// The tail link is the next field of the last record.
FrozenEvent *LastPending() {
  if (!Replay.pending) return nullptr;
  return reinterpret_cast<FrozenEvent *>(reinterpret_cast<char *>(Replay.pendingTail) - offsetof(FrozenEvent, next));
}

void NoteFrozenEventTime(WireEvent *event) {
  if (EventTime(event) < CurrentServerTime.milliseconds) FixEventTime(event);
  CurrentServerTime.milliseconds = EventTime(event);
  LastDeviceEventTime = CurrentServerTime;
}

// The saved events of a ReplayPointer or ReplayKeyboard, delivered as if
// the grab that saved them had not been there: passive grabs are searched
// only below its window.
void DeliverSavedEvents(InputDevice *device, WireEvent *events, int count) {
  WindowRecord *w = FindSpriteWindow(EventRootX(events), EventRootY(events));
  int below = -1;
  for (int i = 0; i < SpriteTraceCount; i++)
    if (SpriteTrace[i] == Replay.replayWindow) below = i;
  if (below >= 0 && FindPassiveGrabForEvent(device, events, below + 1, count)) return;
  if (device->focus)
    DeliverToFocusWindow(device, events, w, count);
  else
    DeliverUpWindowTree(w, events, nullptr, nullptr, device, count);
}

// The saved events are looked up from where they happened; a keyboard's
// may be older than the pointer's last move, so the sprite trace is rebuilt
// at the hot spot afterwards, or later passive-grab searches and child
// fields would follow a window the pointer has left.
void ReplaySavedEvents(InputDevice *device) {
  WireEvent *events = device->savedEvents;
  Replay.replayTime = {CurrentServerTime.months, EventTime(events)};
  DeliverSavedEvents(device, events, device->savedEventCount);
  FindSpriteWindow(Sprite.hotX, Sprite.hotY);
}

// What the replay skipped: the confinement and the cursor.
void ConfineAfterReplay() {
  PassiveGrab *grab = PointerDevice()->grab;
  if (grab && grab->confineTo) {
    if (grab->confineTo->drawable.screen != Sprite.physScreen) Sprite.physX = Sprite.physY = 0;
    ConfineSpriteToWindow(grab->confineTo, true, true);
  } else {
    ConfineSpriteToWindow(RootWindows[Sprite.physScreen->index], true, false);
  }
  UpdateSpriteCursor();
}

}  // namespace

void ResetGrabState() {
  while (FrozenEvent *q = Replay.pending) {
    Replay.pending = q->next;
    ServerFree(q);
  }
  Replay = {};
  Replay.pendingTail = &Replay.pending;
}

void RecomputeFreezeState() {
  for (InputDevice *d = InputDevices.enabled; d; d = d->next) SetDeviceFrozen(d, IsFrozenNow(d));
  if (Replay.replaying || Replay.held || (!Replay.replayDevice && !Replay.pending)) return;
  // A window unmapped since the last move may still be the sprite's: the
  // replayed events start from the window the pointer is in now.
  RefreshSpriteWindow();
  Replay.replaying = true;
  if (InputDevice *device = Replay.replayDevice) {
    Replay.replayDevice = nullptr;
    ReplaySavedEvents(device);
  }
  if (AnyDeviceThawed()) ReplayFrozenEvents();
  Replay.replaying = false;
  ConfineAfterReplay();
}

bool HoldReplay() {
  bool wasHeld = Replay.held;
  Replay.held = true;
  return wasHeld;
}

void ResumeReplay(bool wasHeld) {
  Replay.held = wasHeld;
  if (!wasHeld) RecomputeFreezeState();
}

void EnqueueFrozenEvent(WireEvent *events, InputDevice *device, int count) {
  NoteFrozenEventTime(events);
  if (events->type == EventMotionNotify) {
    Sprite.physX = EventRootX(events);
    Sprite.physY = EventRootY(events);
    FrozenEvent *last = LastPending();
    if (last && last->events->type == EventMotionNotify && last->screen == Sprite.physScreen) {
      SetEventRootPosition(last->events, Sprite.physX, Sprite.physY);
      SetEventTime(last->events, EventTime(events));
      last->months = CurrentServerTime.months;
      return;
    }
  }
  if (Replay.pendingCount >= FrozenEventLimit && !DropOldestMotion()) {
    PrintError("frozen event queue full: an event was lost\n");
    return;
  }
  long size = long(sizeof(FrozenEvent)) + count * long(sizeof(WireEvent));
  auto *q = static_cast<FrozenEvent *>(ServerAlloc(size));
  if (!q) return;
  *q = {nullptr, device, Sprite.physScreen, CurrentServerTime.months, reinterpret_cast<WireEvent *>(q + 1), count};
  std::memcpy(q->events, events, count * sizeof(WireEvent));
  *Replay.pendingTail = q;
  Replay.pendingTail = &q->next;
  Replay.pendingCount++;
}

void ReplayFrozenEvents() {
  FrozenEvent **link = &Replay.pending;
  while (*link) {
    FrozenEvent *q = *link;
    if (q->device->frozen) {
      link = &q->next;
      continue;
    }
    Unlink(link);
    if (q->events->type == EventMotionNotify) ClampSpriteToConfineWindow(q, nullptr);
    Replay.replayTime = {q->months, EventTime(q->events)};
    q->device->processInput(q->events, q->device, q->count);
    ServerFree(q);
    if (!AnyDeviceThawed()) return;
    // Processing may have thawed another device: from the head again.
    link = &Replay.pending;
  }
}

void ApplyAllowEvents(ClientRecord *client, ServerTime time, InputDevice *device, int newState) {
  bool thisGrabbed = device->grab && GrabBelongsTo(device->grab, client);
  bool thisSynced = false, othersFrozen = true, othersGrabbed = false;
  ServerTime grabTime = device->grabTime;
  for (InputDevice *d = InputDevices.enabled; d; d = d->next) {
    if (d == device) continue;
    if (d->grab && GrabBelongsTo(d->grab, client)) {
      if ((!thisGrabbed && !othersGrabbed) || TimeStampOrder(d->grabTime, grabTime) > 0) grabTime = d->grabTime;
      othersGrabbed = true;
      if (device->otherGrab == d->grab) thisSynced = true;
      if (d->syncState < SyncFrozenNoEvent) othersFrozen = false;
    } else if (!d->otherGrab || !GrabBelongsTo(d->otherGrab, client)) {
      othersFrozen = false;
    }
  }
  if (!(thisGrabbed && device->syncState >= SyncFrozenNoEvent) && !thisSynced) return;
  if (TimeStampOrder(time, CurrentServerTime) > 0 || TimeStampOrder(time, grabTime) < 0) return;
  switch (newState) {
    case SyncThawed:
      if (thisGrabbed) device->syncState = SyncThawed;
      if (thisSynced) device->otherGrab = nullptr;
      RecomputeFreezeState();
      break;
    case SyncFreezeNext:
      if (!thisGrabbed) break;
      device->syncState = SyncFreezeNext;
      if (thisSynced) device->otherGrab = nullptr;
      RecomputeFreezeState();
      break;
    case SyncThawedBoth:
    case SyncFreezeBothNext:
      if (!othersFrozen) break;
      for (InputDevice *d = InputDevices.enabled; d; d = d->next) {
        if (d->grab && GrabBelongsTo(d->grab, client))
          d->syncState = newState == SyncThawedBoth ? SyncThawed : SyncFreezeBothNext;
        if (d->otherGrab && GrabBelongsTo(d->otherGrab, client)) d->otherGrab = nullptr;
      }
      RecomputeFreezeState();
      break;
    case SyncNotGrabbed:
      if (!thisGrabbed || device->syncState != SyncFrozenWithEvent) break;
      if (thisSynced) device->otherGrab = nullptr;
      Replay.replayDevice = device;
      Replay.replayWindow = device->grab->window;
      device->deactivateGrab(device);
      Replay.replayDevice = nullptr;
      break;
    default: break;
  }
}
