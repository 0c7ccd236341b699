// Sleeping clients: a client whose request cannot finish yet stops being read
// until something signals it; its resume procedure then runs from the work
// queue and ends the sleep with WakeSleepingClient.
#pragma once

struct ClientRecord;

using ClientResumeProc = bool (*)(ClientRecord *client, void *closure);

bool PutClientToSleep(ClientRecord *client, ClientResumeProc resume, void *closure);
bool SignalSleepingClient(ClientRecord *client);
void WakeSleepingClient(ClientRecord *client);
bool IsClientSleeping(ClientRecord *client);
// Drops the sleep of a client whose work was stopped as it goes: it is
// neither resumed nor read again.
void ForgetSleepingClient(ClientRecord *client);
