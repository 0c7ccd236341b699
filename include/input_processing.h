// The event processing of the core keyboard and pointer, which the input
// event queue calls for every device event: key, button and modifier state,
// the server time, passive grabs, and delivery through the focus, up the
// window tree or to a grabbing client.
#pragma once

#include "input_device.h"

void DispatchKeyboardInput(WireEvent *events, InputDevice *keyboard, int count);
void DispatchPointerInput(WireEvent *events, InputDevice *pointer, int count);
void DeliverToFocusWindow(InputDevice *keyboard, WireEvent *events, WindowRecord *window, int count);

// The server time from a device event: a time within five minutes before
// the server's is lifted to it, an older one counts as a wrap of the clock.
void FixEventTime(WireEvent *event);
void NoteEventTime(WireEvent *event);
