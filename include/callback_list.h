// Callback lists: procedures registered on a list variable and called with
// one call-data word.  Removal and deletion during a call are deferred until
// the outermost call ends.  Every list made is recorded so that all can be
// deleted at the start of a generation.
#pragma once

struct CallbackList;

using CallbackProc = void (*)(CallbackList **list, void *data, void *callData);

// A list's manager, in slot order: add, delete, call, delete list.
struct CallbackManager {
  bool (*add)(CallbackList **list, CallbackProc proc, void *data);
  bool (*remove)(CallbackList **list, CallbackProc proc, void *data);
  void (*call)(CallbackList **list, void *callData);
  void (*destroy)(CallbackList **list);
};

struct CallbackEntry {
  CallbackProc proc;
  void *data;
  bool deleted;
  CallbackEntry *next;
};

struct CallbackList {
  CallbackManager manager;
  int inCall;
  bool deleted;
  int deletedCount;
  CallbackEntry *entries;
};

bool RegisterCallback(CallbackList **list, CallbackProc proc, void *data);
bool UnregisterCallback(CallbackList **list, CallbackProc proc, void *data);
void InvokeCallbacks(CallbackList **list, void *callData);
void DestroyCallbackList(CallbackList **list);
void DestroyAllCallbackLists();

// The default manager.
bool ListAddCallback(CallbackList **list, CallbackProc proc, void *data);
bool ListRemoveCallback(CallbackList **list, CallbackProc proc, void *data);
void ListRunCallbacks(CallbackList **list, void *callData);
void ListDestroyCallbacks(CallbackList **list);
