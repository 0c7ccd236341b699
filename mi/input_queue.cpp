// The input event queue: a ring of 256 raw device events with the screen
// each happened on.  Consecutive motions coalesce into the newest; a full
// ring gives up its oldest motion so that no key or button transition is
// lost; draining hands each event to the core keyboard or pointer and turns
// a change of screen into a move of the sprite.
#include "input_queue.h"

#include "diagnostics.h"
#include "dispatch.h"
#include "input_device.h"
#include "input_events.h"
#include "screen.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "timers.h"

InputEventQueue InputQueue;

namespace {

// Events claiming a time up to this long before the queue was set up are
// lifted to the set-up time.
constexpr uint32_t EarlyTimeWindow = 9999;

uint32_t Next(uint32_t index) { return (index + 1) % InputQueueSize; }
uint32_t Previous(uint32_t index) { return (index + InputQueueSize - 1) % InputQueueSize; }

bool IsMotion(const WireEvent &event) { return event.type == EventMotionNotify; }

// Removes the oldest motion entry, moving the entries before it up by one;
// false when the queue holds none.
bool DropOldestMotion() {
  InputEventQueue &q = InputQueue;
  uint32_t at = q.head;
  while (at != q.tail && !IsMotion(q.entries[at].event)) at = Next(at);
  if (at == q.tail) return false;
  for (; at != q.head; at = Previous(at)) q.entries[at] = q.entries[Previous(at)];
  q.head = Next(q.head);
  return true;
}

void Store(QueuedInputEvent &entry, const WireEvent *event) {
  entry.event = *event;
  uint32_t time = EventTime(event);
  uint32_t start = InputQueue.startTime;
  if (time < start && start - time <= EarlyTimeWindow) SetEventTime(&entry.event, start);
  entry.screen = InputQueue.enqueueScreen;
}

void Deliver(WireEvent *event) {
  bool key = event->type == EventKeyPress || event->type == EventKeyRelease;
  InputDevice *device = key ? InputQueue.keyboard : InputQueue.pointer;
  device->processInput(event, device, 1);
}

}  // namespace

bool miEventQueueInit(InputDevice *keyboard, InputDevice *pointer) {
  InputEventQueue &q = InputQueue;
  q.head = 0;
  q.tail = 0;
  q.startTime = CurrentMilliseconds();
  q.keyboard = keyboard;
  q.pointer = pointer;
  q.lastWasMotion = false;
  q.enqueueScreen = q.dequeueScreen = ScreenTable.screens[0];
  SetInputCheckPointers(&q.head, &q.tail);
  return true;
}

void miEventQueuePut(const WireEvent *event) {
  InputEventQueue &q = InputQueue;
  bool motion = IsMotion(*event);
  if (motion && q.lastWasMotion && q.head != q.tail) {
    Store(q.entries[Previous(q.tail)], event);
    return;
  }
  if (Next(q.tail) == q.head && !DropOldestMotion()) {
    // Only key and button events are queued: the newest goes.
    if (!motion) PrintError("input event queue full: a key or button event was lost\n");
    return;
  }
  uint32_t at = q.tail;
  q.tail = Next(at);
  q.lastWasMotion = motion;
  Store(q.entries[at], event);
}

void miEventQueueSetScreen(ScreenRecord *screen, bool fromCore) {
  InputQueue.enqueueScreen = screen;
  if (fromCore) InputQueue.dequeueScreen = screen;
}

void miEventQueueDrain() {
  InputEventQueue &q = InputQueue;
  while (q.head != q.tail) {
    if (SaverState == SaverStateOn) SetScreenSaverState(ScreenSaverDeactivate, 0);
    QueuedInputEvent entry = q.entries[q.head];
    q.head = Next(q.head);
    if (entry.screen != q.dequeueScreen) {
      // The sprite follows the events to their screen; a motion says no
      // more than that, but a key or button event still counts.
      q.dequeueScreen = entry.screen;
      SwitchSpriteScreen(entry.screen, EventRootX(&entry.event), EventRootY(&entry.event));
      if (IsMotion(entry.event)) continue;
    }
    Deliver(&entry.event);
  }
}
