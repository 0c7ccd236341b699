// Active and passive grabs of the core devices: activation and
// deactivation, the freezing of devices by synchronous grabs with the queue
// of frozen events, passive grab matching, and the grab requests.
#pragma once
#include <cstdint>

#include "client.h"
#include "input_device.h"

constexpr unsigned GrabModeSync = 0;
constexpr unsigned GrabModeAsync = 1;

// The client bits of the grab's resource name its owner.
inline bool GrabBelongsTo(const PassiveGrab *grab, const ClientRecord *client) {
  return ClientIndexOfId(grab->resource) == client->index;
}

// The grab procedures of the core pointer and keyboard.
void StartPointerGrab(InputDevice *pointer, PassiveGrab *grab, ServerTime time, bool fromPassive);
void EndPointerGrab(InputDevice *pointer);
void StartKeyboardGrab(InputDevice *keyboard, PassiveGrab *grab, ServerTime time, bool fromPassive);
void EndKeyboardGrab(InputDevice *keyboard);

// Where a frozen device's events go.
void EnqueueFrozenEvent(WireEvent *events, InputDevice *device, int count);

// The per-generation reset (part of SetUpEventDelivery): no replay, no
// frozen events.
void ResetGrabState();
