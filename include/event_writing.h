// The one place where events, errors included, are written to a client's
// output (byte-swapped for clients of the other byte order).
#pragma once

#include "x_protocol.h"

struct ClientRecord;

void WriteClientEvents(ClientRecord *client, int count, WireEvent *events);
// Resets the per-generation event state.
void SetUpEventDelivery();
