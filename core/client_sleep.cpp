// Sleeping clients: a client put to sleep is no longer read; a signal queues
// its resume procedure on the work queue, and the wake-up either resumes
// reading or, for a client that went away meanwhile, finishes its close.
#include "client_sleep.h"

#include "allocator.h"
#include "client.h"
#include "client_connections.h"
#include "work_queue.h"

namespace {

struct SleepRecord {
  SleepRecord *next;
  ClientRecord *client;
  ClientResumeProc resume;
  void *closure;
};

SleepRecord *sleepers;  // newest first

SleepRecord **FindSleeper(ClientRecord *client) {
  SleepRecord **link = &sleepers;
  while (*link && (*link)->client != client) link = &(*link)->next;
  return link;
}

}  // namespace

bool PutClientToSleep(ClientRecord *client, ClientResumeProc resume, void *closure) {
  auto *record = static_cast<SleepRecord *>(ServerAlloc(sizeof(SleepRecord)));
  if (!record) return false;
  StopReadingClient(client);
  *record = {sleepers, client, resume, closure};
  sleepers = record;
  return true;
}

bool SignalSleepingClient(ClientRecord *client) {
  SleepRecord *record = *FindSleeper(client);
  if (!record) return false;
  return AppendWork(record->resume, client, record->closure);
}

void WakeSleepingClient(ClientRecord *client) {
  SleepRecord **link = FindSleeper(client);
  SleepRecord *record = *link;
  if (!record) return;
  *link = record->next;
  ServerFree(record);
  if (client->gone)
    ShutDownClient(client);
  else
    ResumeReadingClient(client);
}

bool IsClientSleeping(ClientRecord *client) { return *FindSleeper(client) != nullptr; }

void ForgetSleepingClient(ClientRecord *client) {
  SleepRecord **link = FindSleeper(client);
  if (SleepRecord *record = *link) {
    *link = record->next;
    ServerFree(record);
  }
}
