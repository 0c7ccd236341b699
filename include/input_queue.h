// The input event queue between the readers of the keyboard and the mouse
// and the core's event processing: raw device events, each stamped with the
// screen it happened on, appended as they are read and drained by the
// dispatcher before it serves clients.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct InputDevice;
struct ScreenRecord;

struct QueuedInputEvent {
  WireEvent event;
  ScreenRecord *screen;
};

constexpr int InputQueueSize = 256;

struct InputEventQueue {
  volatile uint32_t head;  // oldest entry
  volatile uint32_t tail;  // next free entry; empty when equal to head
  uint32_t startTime;
  bool lastWasMotion;
  QueuedInputEvent entries[InputQueueSize];
  InputDevice *keyboard;
  InputDevice *pointer;
  ScreenRecord *enqueueScreen;
  ScreenRecord *dequeueScreen;
};
extern InputEventQueue InputQueue;

// Sets the queue up for a generation; its head and tail become the
// dispatcher's input-check words.
bool miEventQueueInit(InputDevice *keyboard, InputDevice *pointer);
void miEventQueuePut(const WireEvent *event);
void miEventQueueSetScreen(ScreenRecord *screen, bool fromCore);
void miEventQueueDrain();
