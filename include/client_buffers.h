// Client request and reply buffers: whole requests handed to the
// dispatcher and queued output drained to the connections.
#pragma once

struct ClientRecord;

// Drains the output of every connection with queued output.
void DrainAllClientOutput();
// Drains only when urgent output was marked (events of queued input).
void DrainUrgentOutput();
// Frees every spare input and output buffer.
void FreeSpareBuffers();
