// The work queue: deferred procedures that the wait loop runs at the start
// of every round until each reports that it is done.
#pragma once

struct ClientRecord;

// Returns true when the work is done (the entry is dropped), false to be
// called again in the next round.
using WorkProc = bool (*)(ClientRecord *client, void *closure);

bool AppendWork(WorkProc proc, ClientRecord *client, void *closure);
void RunWorkQueue();
