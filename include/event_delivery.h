// Event delivery as the window, property, selection and exposure code use
// it: structure events to a window and its parent, the redirect test,
// delivery to one client, and the clients' selections on windows.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct ClientRecord;
struct WindowRecord;
struct PassiveGrab;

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

// The do-not-propagate masks shared by windows without their own.
constexpr int NoPropagateSlots = 8;
extern uint32_t NoPropagateMaskTable[NoPropagateSlots];

int DeliverWindowEvent(WindowRecord *window, WireEvent *events, int count,
                       WindowRecord *otherParent);
// 1 when a redirecting client took the events, 2 when nobody selects the
// filter, else what the delivery to the selecting client gave.
int MaybeDeliverToWindow(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                         ClientRecord *skipClient);
int TryDeliverToClient(ClientRecord *client, WireEvent *events, int count, uint32_t mask,
                       uint32_t filter, PassiveGrab *grab);
uint32_t ClientEventMaskOnWindow(WindowRecord *window, ClientRecord *client);
int SelectWindowEvents(WindowRecord *window, ClientRecord *client, uint32_t mask);
int SetDoNotPropagateMask(WindowRecord *window, ClientRecord *client, uint32_t mask,
                          bool *trimWanted);
void RecomputeEventMasks(WindowRecord *window);

// The input side's hooks on window changes.
void ForgetWindowInEvents(WindowRecord *window, bool destroyed);
void RefreshSpriteWindow();
void RecheckSpriteCursor(WindowRecord *window);
void RecheckCursorConfinement(WindowRecord *window);
