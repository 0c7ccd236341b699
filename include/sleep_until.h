// Putting a client to sleep until a server time: the client is not read
// until then, when a notify procedure runs (by default one that reads the
// client again).  The request that put it to sleep is run again or finished
// by that procedure.  Used for the delays of XTEST and Multi-Buffering.
#pragma once
#include <cstdint>

#include "resource.h"
#include "server_time.h"

struct ClientRecord;

using SleepNotifyProc = void (*)(ClientRecord *client, void *closure);

// One sleeping client; also a resource of that client, so that it goes
// with the client.
struct SleepTimer {
  SleepTimer *next;
  ServerTime wakeTime;
  ClientRecord *client;
  uint32_t resource;
  SleepNotifyProc notify;
  void *closure;
};

// 1 when the client sleeps until `wakeTime` (notify null: sleepWakeClient),
// 0 when it could not be put to sleep.
int sleepClientUntil(ClientRecord *client, ServerTime wakeTime, SleepNotifyProc notify, void *closure);
// Reads the client again unless it is going away.
void sleepWakeClient(ClientRecord *client, void *closure);
// The resource type's delete procedure: ends the sleep, running the notify
// procedure once.
int sleepFreeTimer(void *value, ResourceId id);
