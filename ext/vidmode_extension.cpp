// The Tessary-VidModeExtension's start-up, its request table in both byte
// orders and the clients' mode-switch locks.  Each client's lock is a
// resource of that client: mode switching stays locked while any client
// holds one, and a client that goes takes its lock with it.
#include "allocator.h"
#include "builtin_extensions.h"
#include "ext/extension_requests.h"
#include "ext/vidmode.h"
#include "extension.h"
#include "resource.h"
#include "screen.h"
#include "viewport.h"

VidModeState VidMode;

namespace {

// One client's hold on mode switching for one screen.
struct VidModeLock {
  VidModeLock *next;
  ClientRecord *client;
  int32_t screen;
  uint32_t resource;
};

struct LockState {
  ResourceType type;
  VidModeLock *locks;
};
LockState Locks;

VidModeLock **LinkOf(ClientRecord *client, int screen) {
  VidModeLock **link = &Locks.locks;
  while (*link && ((*link)->client != client || (*link)->screen != screen)) link = &(*link)->next;
  return link;
}

void UpdateSwitchLock(int screen) { SetModeSwitchLock(ScreenTable.screens[screen], Locks.locks != nullptr); }

int vidModeFreeLock(void *value, ResourceId) {
  auto *lock = static_cast<VidModeLock *>(value);
  for (VidModeLock **link = &Locks.locks; *link; link = &(*link)->next) {
    if (*link == lock) {
      *link = lock->next;
      break;
    }
  }
  int screen = lock->screen;
  ServerFree(lock);
  UpdateSwitchLock(screen);
  return 0;
}

int Hold(ClientRecord *client, int screen) {
  if (*LinkOf(client, screen)) return ErrorSuccess;
  auto *lock = static_cast<VidModeLock *>(ServerAlloc(sizeof(VidModeLock)));
  if (!lock) return ErrorBadAlloc;
  *lock = {Locks.locks, client, screen, FakeClientID(client->index)};
  Locks.locks = lock;
  // A failed add has freed the lock through the delete procedure.
  if (!AddResource(lock->resource, Locks.type, lock)) return ErrorBadAlloc;
  UpdateSwitchLock(screen);
  return ErrorSuccess;
}

int vidModeQueryVersion(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  WriteVersionReply(client, 0, 4);
  return FinishRequest(client, ErrorSuccess);
}

const ExtensionRequest VidModeRequests[] = {
    {vidModeQueryVersion, "", TrailingValues::None, nullptr},
    {vidModeGetModeLine, "ss", TrailingValues::None, nullptr},
    {vidModeModModeLine, "ssssssssssll", TrailingValues::Card32, nullptr},
    {vidModeSwitchMode, "ss", TrailingValues::None, nullptr},
    {vidModeGetMonitor, "ss", TrailingValues::None, nullptr},
    {vidModeLockModeSwitch, "ss", TrailingValues::None, nullptr},
    {vidModeGetPowerSaveTimes, "ss", TrailingValues::None, nullptr},
    {vidModeSetPowerSaveTimes, "ssll", TrailingValues::None, nullptr},
};

int vidModeDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, VidModeRequests); }
int vidModeDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, VidModeRequests); }
void vidModeCloseDown(ExtensionRecord *) {}

// The lock type is made anew each generation; last generation's locks went
// with their clients' resources.
bool InitLocks() {
  Locks = {AllocResourceType(vidModeFreeLock), nullptr};
  return Locks.type != 0;
}

}  // namespace

int vidModeLockModeSwitch(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 2) return ErrorBadLength;
  if (RequestInt16(client, 6)) return Hold(client, screen);
  if (VidModeLock *lock = *LinkOf(client, screen)) ReleaseResourceOfType(lock->resource, Locks.type, false);
  return FinishRequest(client, ErrorSuccess);
}

void vidModeInit() {
  if (!InitLocks()) return;
  ExtensionRecord *extension = RegisterExtension("Tessary-VidModeExtension", 0, 4, vidModeDispatch,
                                                 vidModeDispatchSwapped, vidModeCloseDown, RequestMinorByte);
  if (extension) VidMode.errorBase = extension->firstError;
}
