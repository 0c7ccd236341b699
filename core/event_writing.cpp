// The one place where events are written to a client, each in the client's
// byte order; the event filter table and the registrations extensions make
// on it (new mask bits, extension event filters, urgent event types); and
// the reset of the event state at the start of every generation.
#include <bitset>

#include "byte_swap.h"
#include "callback_list.h"
#include "client.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "event_writing.h"
#include "grab.h"
#include "input_device.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "timers.h"

namespace {

constexpr uint32_t InitialHighestEventMaskBit = 0x1000000;

// Delivery of these types makes the client's output urgent; not reset
// between generations, like the extensions' registrations it receives.
std::bitset<EventTypeCount> CriticalEvents{(1u << EventKeyPress) | (1u << EventKeyRelease) |
                                           (1u << EventButtonPress) | (1u << EventButtonRelease)};

// A copy of the event in the other byte order.  A type without a swapper
// (an extension event nobody registered one for) goes out with only its
// sequence number swapped.
void SwapForClient(const WireEvent *event, WireEvent *out) {
  EventSwapper swapper = EventByteSwappers[event->type & 0x7F];
  if (swapper && swapper != EventSwapNotImplemented) {
    swapper(event, out);
    return;
  }
  *out = *event;
  out->sequence = Swap16(event->sequence);
}

}  // namespace

uint32_t EventFilters[EventTypeCount] = {
    0x80000000, 0x80000000, 0x1,     0x2,     0x4,      0x8,     0x40,    0x10,     0x20,
    0x200000,   0x200000,   0x4000,  0x8000,  0,        0,       0x10000, 0x80000,  0xA0000,
    0xA0000,    0xA0000,    0x100000, 0xA0000, 0xA0000, 0x100000, 0xA0000, 0x40000, 0xA0000,
    0x100000,   0x400000,   0,       0,       0,        0x800000, 0,      0,
};
uint32_t HighestEventMaskBit = InitialHighestEventMaskBit;
CallbackList *EventCallbacks = nullptr;

bool IsValidEventMask(uint32_t mask) { return (mask & ~(HighestEventMaskBit | (HighestEventMaskBit - 1))) == 0; }

uint32_t AllocEventMaskBit() { return HighestEventMaskBit <<= 1; }

void SetMaskForEvent(uint32_t mask, int type) {
  if (type < EventMappingNotify + 1 || type >= EventTypeCount) FatalServerError("SetMaskForEvent: bogus event number");
  EventFilters[type] = mask;
}

void SetCriticalEvent(int type) {
  if (type < 0 || type >= EventTypeCount) FatalServerError("SetCriticalEvent: bogus event number");
  CriticalEvents.set(type);
}

bool IsCriticalEvent(int type) { return CriticalEvents.test(type & 0x7F); }

void WriteClientEvents(ClientRecord *client, int count, WireEvent *events) {
  if (EventCallbacks) {
    EventCallbackRecord record = {client, events, count};
    InvokeCallbacks(&EventCallbacks, &record);
  }
  if (!client->WriteOutput) return;
  if (!client->swapped) {
    client->WriteOutput(client, count * int(sizeof(WireEvent)), events);
    return;
  }
  for (int i = 0; i < count; i++) {
    WireEvent out;
    SwapForClient(&events[i], &out);
    client->WriteOutput(client, sizeof out, &out);
  }
}

void SetUpEventDelivery() {
  ResetSpriteState();
  ForgetInputDevices();
  HighestEventMaskBit = InitialHighestEventMaskBit;
  EventFilters[EventMotionNotify] = EventMaskPointerMotion;
  ResetGrabState();
  CurrentServerTime = {0, CurrentMilliseconds()};
  LastDeviceEventTime = CurrentServerTime;
  ResetDontPropagateTables();
}
