// Callback lists with their default manager.  Entries removed and lists
// deleted while the list is being called are only marked, and go when the
// outermost call ends.  Every list made is recorded by the address of its
// variable, so that all can be deleted at the start of a generation.
#include "callback_list.h"

#include "allocator.h"
#include "diagnostics.h"

namespace {

const CallbackManager DefaultCallbackManager = {
    ListAddCallback,
    ListRemoveCallback,
    ListRunCallbacks,
    ListDestroyCallbacks,
};

// The variables of every list made, with empty slots reused.
CallbackList ***cleanupSlots;
int cleanupCount;

void RecordForCleanup(CallbackList **variable) {
  for (int i = 0; i < cleanupCount; i++) {
    if (!cleanupSlots[i]) {
      cleanupSlots[i] = variable;
      return;
    }
  }
  auto ***grown = static_cast<CallbackList ***>(
      ServerRealloc(cleanupSlots, long(cleanupCount + 1) * long(sizeof(CallbackList **))));
  if (!grown) FatalServerError("Out of memory");
  cleanupSlots = grown;
  cleanupSlots[cleanupCount++] = variable;
}

void ForgetForCleanup(CallbackList **variable) {
  for (int i = 0; i < cleanupCount; i++)
    if (cleanupSlots[i] == variable) cleanupSlots[i] = nullptr;
}

bool CreateCallbackList(CallbackList **variable) {
  auto *list = static_cast<CallbackList *>(ServerAlloc(sizeof(CallbackList)));
  if (!list) return false;
  *list = {DefaultCallbackManager, 0, false, 0, nullptr};
  RecordForCleanup(variable);
  *variable = list;
  return true;
}

void FreeMarkedEntries(CallbackList *list) {
  for (CallbackEntry **link = &list->entries; *link;) {
    CallbackEntry *entry = *link;
    if (entry->deleted) {
      *link = entry->next;
      ServerFree(entry);
    } else {
      link = &entry->next;
    }
  }
  list->deletedCount = 0;
}

}  // namespace

bool RegisterCallback(CallbackList **list, CallbackProc proc, void *data) {
  if (!list) return false;
  if (!*list && !CreateCallbackList(list)) return false;
  return (*list)->manager.add(list, proc, data);
}

bool UnregisterCallback(CallbackList **list, CallbackProc proc, void *data) {
  if (!list || !*list) return false;
  return (*list)->manager.remove(list, proc, data);
}

void InvokeCallbacks(CallbackList **list, void *callData) {
  if (!list || !*list) return;
  (*list)->manager.call(list, callData);
}

void DestroyCallbackList(CallbackList **list) {
  if (!list || !*list) return;
  (*list)->manager.destroy(list);
}

void DestroyAllCallbackLists() {
  for (int i = 0; i < cleanupCount; i++)
    if (cleanupSlots[i]) DestroyCallbackList(cleanupSlots[i]);
  ServerFree(cleanupSlots);
  cleanupSlots = nullptr;
  cleanupCount = 0;
}

bool ListAddCallback(CallbackList **list, CallbackProc proc, void *data) {
  auto *entry = static_cast<CallbackEntry *>(ServerAlloc(sizeof(CallbackEntry)));
  if (!entry) return false;
  *entry = {proc, data, false, (*list)->entries};
  (*list)->entries = entry;
  return true;
}

bool ListRemoveCallback(CallbackList **list, CallbackProc proc, void *data) {
  CallbackList *l = *list;
  for (CallbackEntry **link = &l->entries; *link; link = &(*link)->next) {
    CallbackEntry *entry = *link;
    // An entry already marked is as good as gone: it is neither found nor
    // counted twice.
    if (entry->proc != proc || entry->data != data || entry->deleted) continue;
    if (l->inCall) {
      entry->deleted = true;
      l->deletedCount += 1;
    } else {
      *link = entry->next;
      ServerFree(entry);
    }
    return true;
  }
  return false;
}

void ListRunCallbacks(CallbackList **list, void *callData) {
  CallbackList *l = *list;
  l->inCall += 1;
  for (CallbackEntry *entry = l->entries; entry; entry = entry->next) entry->proc(list, entry->data, callData);
  l->inCall -= 1;
  if (l->inCall) return;
  if (l->deleted)
    ListDestroyCallbacks(list);
  else if (l->deletedCount)
    FreeMarkedEntries(l);
}

void ListDestroyCallbacks(CallbackList **list) {
  CallbackList *l = *list;
  if (l->inCall) {
    l->deleted = true;
    return;
  }
  ForgetForCleanup(list);
  for (CallbackEntry *entry = l->entries, *next; entry; entry = next) {
    next = entry->next;
    ServerFree(entry);
  }
  ServerFree(l);
  *list = nullptr;
}
