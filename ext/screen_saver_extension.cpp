// The MIT-SCREEN-SAVER extension's start-up, requests and events: the
// per-screen private record and the hook it hangs into the core's saver
// while the screen has one, the clients' event selections, QueryInfo, and
// ScreenSaverNotify whenever the core's saver turns on, off or cycles.
#include <cstring>

#include "allocator.h"
#include "builtin_extensions.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "event_writing.h"
#include "ext/extension_requests.h"
#include "ext/screen_saver_ext.h"
#include "extension.h"
#include "platform/dos/clock.h"
#include "privates.h"
#include "screen.h"
#include "screen_saver.h"
#include "window.h"

SaverExtensionState Saver;

namespace {

struct InfoReply {
  uint8_t type, state;
  uint16_t sequence;
  uint32_t length;
  uint32_t window;
  uint32_t tilOrSince;
  uint32_t idle;
  uint32_t eventMask;
  uint8_t kind;
  uint8_t pad[7];
};
static_assert(sizeof(InfoReply) == WirePacketSize);

struct NotifyEvent {
  uint8_t type, state;
  uint16_t sequence;
  uint32_t time;
  uint32_t root;
  uint32_t window;
  uint8_t kind, forced;
  uint8_t pad[14];
};
static_assert(sizeof(NotifyEvent) == WirePacketSize);

constexpr uint8_t KindBlanked = 0, KindInternal = 1, KindExternal = 2;

SaverSelection *SelectionOf(SaverScreenPrivate *p, ClientRecord *client) {
  for (SaverSelection *s = p ? p->selections : nullptr; s; s = s->next)
    if (s->client == client) return s;
  return nullptr;
}

void Unlink(SaverScreenPrivate *p, SaverSelection *selection) {
  for (SaverSelection **link = p ? &p->selections : nullptr; link && *link; link = &(*link)->next) {
    if (*link == selection) {
      *link = selection->next;
      return;
    }
  }
}

// False when memory runs out.
bool SetEventMask(ScreenRecord *screen, ClientRecord *client, uint32_t mask) {
  SaverSelection *selection = SelectionOf(saverScreenPrivate(screen), client);
  if ((selection ? selection->mask : 0) == mask) return true;
  SaverScreenPrivate *p = saverGetScreenPrivate(screen);
  if (!p) return false;
  if (!mask) {
    ReleaseResourceOfType(selection->resource, Saver.selectionType, true);
    Unlink(p, selection);
    ServerFree(selection);
    saverCheckScreenPrivate(screen);
    return true;
  }
  if (!selection) {
    selection = static_cast<SaverSelection *>(ServerAlloc(sizeof(SaverSelection)));
    if (!selection) {
      saverCheckScreenPrivate(screen);
      return false;
    }
    *selection = {nullptr, client, screen, FakeClientID(client->index), mask};
    SaverSelection **tail = &p->selections;
    while (*tail) tail = &(*tail)->next;
    *tail = selection;
    // A failed add has freed the selection through the delete procedure.
    if (!AddResource(selection->resource, Saver.selectionType, selection)) return false;
  }
  selection->mask = mask;
  return true;
}

void SendNotify(ScreenRecord *screen, uint8_t state, bool forced) {
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  if (!p) return;
  uint32_t wanted = state == SaverReportCycle ? SaverCycleMask : SaverNotifyMask;
  RefreshTimeIfIdle();
  NotifyEvent event = {};
  event.type = uint8_t(Saver.eventBase);
  event.state = state;
  event.time = CurrentServerTime.milliseconds;
  event.root = RootWindows[screen->index]->drawable.id;
  event.window = ScreenSavers[screen->index].saverWindowId;
  event.kind = saverKind(screen);
  event.forced = forced;
  for (SaverSelection *s = p->selections; s; s = s->next) {
    if (s->client->gone || !(s->mask & wanted)) continue;
    event.sequence = uint16_t(s->client->sequence);
    WireEvent wire;
    std::memcpy(&wire, &event, sizeof wire);
    WriteClientEvents(s->client, 1, &wire);
  }
}

void saverSwapNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "slll");
}

int saverQueryVersion(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WriteVersionReply(client, 1, 0);
  return FinishRequest(client, ErrorSuccess);
}

int saverQueryInfo(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  DrawableHeader *drawable = saverRequestDrawable(client);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 4));
  ScreenRecord *screen = drawable->screen;
  RefreshCurrentTime();
  uint32_t idle = CurrentMilliseconds() - LastDeviceEventTime.milliseconds;
  uint32_t timeout = uint32_t(SaverTimeout);
  auto reply = ReplyFor<InfoReply>(client, 0);
  if (SaverState != SaverStateOff) {
    reply.state = SaverReportOn;
    reply.tilOrSince = timeout ? idle - timeout : 0;
  } else if (timeout) {
    reply.state = SaverReportOff;
    reply.tilOrSince = timeout < idle ? 0 : timeout - idle;
  } else {
    reply.state = SaverReportDisabled;
  }
  reply.window = ScreenSavers[screen->index].saverWindowId;
  reply.idle = idle;
  SaverSelection *selection = SelectionOf(saverScreenPrivate(screen), client);
  reply.eventMask = selection ? selection->mask : 0;
  reply.kind = saverKind(screen);
  WriteExtensionReply(client, &reply, sizeof reply, "llll");
  return FinishRequest(client, ErrorSuccess);
}

int saverSelectInput(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  DrawableHeader *drawable = saverRequestDrawable(client);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 4));
  uint32_t mask = RequestCard32(client, 8);
  if (mask & ~(SaverNotifyMask | SaverCycleMask)) return FailRequest(client, ErrorBadValue, mask);
  return SetEventMask(drawable->screen, client, mask) ? ErrorSuccess : ErrorBadAlloc;
}

const ExtensionRequest SaverRequests[] = {
    {saverQueryVersion, "", TrailingValues::None, nullptr},
    {saverQueryInfo, "l", TrailingValues::None, nullptr},
    {saverSelectInput, "ll", TrailingValues::None, nullptr},
    {saverSetAttributes, "lsssssbbll", TrailingValues::Card32, nullptr},
    {saverUnsetAttributes, "l", TrailingValues::None, nullptr},
};

int saverDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, SaverRequests); }
int saverDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, SaverRequests); }
void saverCloseDown(ExtensionRecord *) {}

}  // namespace

DrawableHeader *saverRequestDrawable(ClientRecord *client) {
  uint32_t id = RequestCard32(client, 4);
  DrawableHeader *drawable = FindDrawableForClient(id, client);
  return drawable;
}

SaverScreenPrivate *saverScreenPrivate(ScreenRecord *screen) {
  return static_cast<SaverScreenPrivate *>(screen->privates[Saver.screenPrivateIndex]);
}

SaverScreenPrivate *saverGetScreenPrivate(ScreenRecord *screen) {
  if (SaverScreenPrivate *p = saverScreenPrivate(screen)) return p;
  auto *p = static_cast<SaverScreenPrivate *>(ServerAllocZeroed(sizeof(SaverScreenPrivate)));
  if (!p) return nullptr;
  screen->privates[Saver.screenPrivateIndex] = p;
  ScreenSavers[screen->index].externalSaver = saverScreenHook;
  return p;
}

void saverCheckScreenPrivate(ScreenRecord *screen) {
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  if (!p || p->selections || p->attributes || p->hasWindow || p->installedColormap) return;
  ServerFree(p);
  screen->privates[Saver.screenPrivateIndex] = nullptr;
  ScreenSavers[screen->index].externalSaver = nullptr;
}

uint8_t saverKind(ScreenRecord *screen) {
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  if (p && p->attributes) return KindExternal;
  return SaverBlanking == 0 ? KindInternal : KindBlanked;
}

bool saverScreenHook(ScreenRecord *screen, int action, bool forced) {
  bool result = false;
  uint8_t state = SaverReportCycle;
  if (action == 0) {
    result = saverCreateWindow(screen);
    state = SaverReportOn;
  } else if (action == 1) {
    result = saverDestroyWindow(screen);
    state = SaverReportOff;
  } else {
    SaverScreenPrivate *p = saverScreenPrivate(screen);
    result = p && p->hasWindow;
  }
  SendNotify(screen, state, forced);
  return result;
}

int saverFreeSelection(void *value, ResourceId) {
  auto *selection = static_cast<SaverSelection *>(value);
  ScreenRecord *screen = selection->screen;
  Unlink(saverScreenPrivate(screen), selection);
  ServerFree(selection);
  saverCheckScreenPrivate(screen);
  return 0;
}

void saverInit() {
  Saver.attributesType = AllocResourceType(saverFreeAttributes);
  Saver.selectionType = AllocResourceType(saverFreeSelection);
  Saver.screenPrivateIndex = NextScreenPrivateIndex();
  if (!Saver.attributesType || !Saver.selectionType || Saver.screenPrivateIndex < 0) return;
  for (int i = 0; i < ScreenTable.screenCount; i++) ScreenTable.screens[i]->privates[Saver.screenPrivateIndex] = nullptr;
  ExtensionRecord *extension = RegisterExtension("MIT-SCREEN-SAVER", 1, 0, saverDispatch, saverDispatchSwapped,
                                                 saverCloseDown, RequestMinorByte);
  if (!extension) return;
  Saver.eventBase = extension->firstEvent;
  EventByteSwappers[Saver.eventBase] = saverSwapNotify;
}
