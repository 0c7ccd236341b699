// Event delivery: which clients see an event and the writing of it to them.
// The filter table, the clients' selections on windows and the
// do-not-propagate masks, delivery to one client and to a window's
// clients, propagation of device events up the tree, structure events to a
// window and its parent, the redirect test, and SendEvent.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct CallbackList;
struct ClientRecord;
struct InputDevice;
struct PassiveGrab;
struct WindowRecord;

// One client's selection on a window it did not create, kept in the
// window's extraClients list and freed with the client as a resource.
struct OtherClientEntry {
  OtherClientEntry *next;
  uint32_t resource;
  uint32_t mask;
};

// The mask bit a client must select to receive each event type; 0 means
// the event goes only to the client it concerns.
extern uint32_t EventFilters[EventTypeCount];
// The highest event-mask bit in use; masks with a bit above it are invalid.
extern uint32_t HighestEventMaskBit;
bool IsValidEventMask(uint32_t mask);

// Event-mask bits the input code tests.
constexpr uint32_t EventMaskKeyPress = 0x1;
constexpr uint32_t EventMaskKeyRelease = 0x2;
constexpr uint32_t EventMaskButtonPress = 0x4;
constexpr uint32_t EventMaskButtonRelease = 0x8;
constexpr uint32_t EventMaskPointerMotion = 0x40;
constexpr uint32_t EventMaskPointerMotionHint = 0x80;
constexpr uint32_t EventMaskButtonMotion = 0x2000;
constexpr uint32_t EventMaskKeymapState = 0x4000;
constexpr uint32_t EventMaskOwnerGrabButton = 0x1000000;
// The device events that propagate up the tree.
constexpr uint32_t PropagatingEventMask = 0x3F4F;

// Offered to extensions: a new event-mask bit, the filter of an extension
// event type, and event types whose delivery makes output urgent.
uint32_t AllocEventMaskBit();
void SetMaskForEvent(uint32_t mask, int type);
void SetCriticalEvent(int type);
bool IsCriticalEvent(int type);

// Called with an EventCallbackRecord before events are written.
extern CallbackList *EventCallbacks;
struct EventCallbackRecord {
  ClientRecord *client;
  WireEvent *events;
  int count;
};

// The do-not-propagate masks shared by windows without their own.
constexpr int NoPropagateSlots = 8;
extern uint32_t NoPropagateMaskTable[NoPropagateSlots];
// A destroyed window gives its shared slot back.
void ReleaseDontPropagateSlot(WindowRecord *window);
void ResetDontPropagateTables();

// 1 delivered, -1 refused because another client holds the grab, 0 not
// interested.
int TryDeliverToClient(ClientRecord *client, WireEvent *events, int count, uint32_t mask, uint32_t filter,
                       PassiveGrab *grab);
// The clients that took the events, or 0 minus the grab refusals.
int DeliverToWindowClients(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                           PassiveGrab *grab);
// 1 when a redirecting client took the events, 2 when nobody selects the
// filter, else what the delivery to the selecting client gave.
int MaybeDeliverToWindow(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                         ClientRecord *skipClient);
// Root, event window, child, event position and same-screen of a device or
// crossing event delivered at the window.
void FillEventWindowFields(WireEvent *event, WindowRecord *window, uint32_t child, bool computeChild);
// A device event from the window up, as far as it propagates.
int DeliverUpWindowTree(WindowRecord *window, WireEvent *event, PassiveGrab *grab, WindowRecord *stopAt,
                        InputDevice *device, int count);
// A non-device event to the window (structure events also to its parent
// and, for ReparentNotify, to the other parent).
int DeliverWindowEvent(WindowRecord *window, WireEvent *events, int count, WindowRecord *otherParent);

uint32_t ClientEventMaskOnWindow(WindowRecord *window, ClientRecord *client);
// Both answer BadValue for a bad mask; the caller reports the mask.
int SelectWindowEvents(WindowRecord *window, ClientRecord *client, uint32_t mask);
int SetDoNotPropagateMask(WindowRecord *window, uint32_t mask, bool *trimWanted);
void RecomputeEventMasks(WindowRecord *window);

int HandleSendEvent(ClientRecord *client);

// The input side's hooks on window changes.
void ForgetWindowInEvents(WindowRecord *window, bool destroyed);
void RefreshSpriteWindow();
// Events thawed while a window tree is unrealized are replayed once it is
// done, when the grabs and the focus that end with it have ended: the
// first returns whether the replay was held already, for the second.
bool HoldReplay();
void ResumeReplay(bool wasHeld);
void RecheckSpriteCursor(WindowRecord *window);
void RecheckCursorConfinement(WindowRecord *window);
