// The work queue: procedures deferred to the start of the wait loop's next
// round, each called again every round until it reports that it is done.
// The work queue lives across generations.
#include "work_queue.h"

#include "allocator.h"

namespace {

struct WorkQueueEntry {
  WorkQueueEntry *next;
  WorkProc proc;
  ClientRecord *client;
  void *closure;
};

WorkQueueEntry *workQueue;
WorkQueueEntry **workQueueLast = &workQueue;

}  // namespace

bool AppendWork(WorkProc proc, ClientRecord *client, void *closure) {
  auto *entry = static_cast<WorkQueueEntry *>(ServerAlloc(sizeof(WorkQueueEntry)));
  if (!entry) return false;
  *entry = {nullptr, proc, client, closure};
  *workQueueLast = entry;
  workQueueLast = &entry->next;
  return true;
}

void RunWorkQueue() {
  // Work appended by a procedure joins the walk at the tail.
  WorkQueueEntry **link = &workQueue;
  while (WorkQueueEntry *entry = *link) {
    if (entry->proc(entry->client, entry->closure)) {
      *link = entry->next;
      ServerFree(entry);
    } else {
      link = &entry->next;
    }
  }
  workQueueLast = link;
}
