// Selections: the table of named ownership tokens with their owners and
// last change times, the SetSelectionOwner, GetSelectionOwner and
// ConvertSelection requests, and the release of selections whose owning
// window or client goes away.
#include "allocator.h"
#include "atoms.h"
#include "client.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "request_io.h"
#include "selections.h"
#include "server_time.h"
#include "window.h"
#include "window_events.h"
#include "wire_layouts.h"

SelectionRecord *Selections = nullptr;
int SelectionCount = 0;

namespace {

struct SetSelectionOwnerRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t window, selection, time;
};

struct GetSelectionOwnerRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t selection;
};

struct GetSelectionOwnerReply {
  uint8_t type, pad0;
  uint16_t sequence;
  uint32_t length, owner;
  uint8_t pad[20];
};
static_assert(sizeof(GetSelectionOwnerReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetSelectionOwner), 8, sizeof(GetSelectionOwnerReply),
                              {WIRE_FIELD(GetSelectionOwnerReply, owner)}));

struct ConvertSelectionRequest {
  uint8_t opcode, pad;
  uint16_t length;
  uint32_t requestor, selection, target, property, time;
};

SelectionRecord *FindSelection(uint32_t atom) {
  for (int i = 0; i < SelectionCount; i++)
    if (Selections[i].selection == atom) return &Selections[i];
  return nullptr;
}

SelectionRecord *AddSelection(uint32_t atom) {
  auto *grown = static_cast<SelectionRecord *>(
      ServerRealloc(Selections, long(SelectionCount + 1) * sizeof(SelectionRecord)));
  if (!grown) return nullptr;
  Selections = grown;
  SelectionRecord *s = &Selections[SelectionCount++];
  *s = {atom, {0, 0}, 0, nullptr, nullptr};
  return s;
}

void SendSelectionClear(SelectionRecord *s, ServerTime time) {
  SelectionClearEvent event = {};
  event.type = EventSelectionClear;
  event.time = time.milliseconds;
  event.owner = s->ownerWindowId;
  event.selection = s->selection;
  TryDeliverToClient(s->ownerClient, reinterpret_cast<WireEvent *>(&event), 1, 0, 0, nullptr);
}

}  // namespace

int HandleSetSelectionOwner(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const auto *req = RequestOf<SetSelectionOwnerRequest>(client);
  RefreshCurrentTime();
  ServerTime time = TimeStampFromClientTime(req->time);
  if (TimeStampOrder(time, CurrentServerTime) > 0) return FinishRequest(client, ErrorSuccess);
  WindowRecord *window = nullptr;
  if (req->window) {
    window = FindWindowForClient(req->window, client);
    if (!window) return FailRequest(client, ErrorBadWindow, req->window);
  }
  if (!AtomExists(req->selection)) return FailRequest(client, ErrorBadAtom, req->selection);
  SelectionRecord *s = FindSelection(req->selection);
  if (s) {
    if (TimeStampOrder(time, s->lastChange) < 0) return FinishRequest(client, ErrorSuccess);
    if (s->ownerClient && (!window || s->ownerClient != client)) SendSelectionClear(s, time);
  } else if (!(s = AddSelection(req->selection))) {
    return ErrorBadAlloc;
  }
  s->lastChange = time;
  s->ownerWindowId = req->window;
  s->ownerWindow = window;
  s->ownerClient = window ? client : nullptr;
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetSelectionOwner(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t atom = RequestOf<GetSelectionOwnerRequest>(client)->selection;
  if (!AtomExists(atom)) return FailRequest(client, ErrorBadAtom, atom);
  auto reply = ReplyFor<GetSelectionOwnerReply>(client, 0);
  if (SelectionRecord *s = FindSelection(atom)) reply.owner = s->ownerWindowId;
  WriteReplyAs(client, OpGetSelectionOwner, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleConvertSelection(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  const auto *req = RequestOf<ConvertSelectionRequest>(client);
  WindowRecord *requestor = FindWindowForClient(req->requestor, client);
  if (!requestor) return FailRequest(client, ErrorBadWindow, req->requestor);
  // The error names the atom that is bad, not always the property.
  const uint32_t atoms[] = {req->selection, req->target, req->property};
  for (int i = 0; i < 3; i++) {
    if (i == 2 && atoms[i] == 0) break;  // no property
    if (!AtomExists(atoms[i])) return FailRequest(client, ErrorBadAtom, atoms[i]);
  }
  SelectionRecord *s = FindSelection(req->selection);
  if (s && s->ownerWindowId) {
    SelectionRequestEvent event = {};
    event.type = EventSelectionRequest;
    event.time = req->time;
    event.owner = s->ownerWindowId;
    event.requestor = req->requestor;
    event.selection = req->selection;
    event.target = req->target;
    event.property = req->property;
    if (TryDeliverToClient(s->ownerClient, reinterpret_cast<WireEvent *>(&event), 1, 0, 0, nullptr) == 1)
      return FinishRequest(client, ErrorSuccess);
  }
  SelectionNotifyEvent event = {};
  event.type = EventSelectionNotify;
  event.time = req->time;
  event.requestor = req->requestor;
  event.selection = req->selection;
  event.target = req->target;
  TryDeliverToClient(client, reinterpret_cast<WireEvent *>(&event), 1, 0, 0, nullptr);
  return FinishRequest(client, ErrorSuccess);
}

static void DropOwner(SelectionRecord &s) {
  s.ownerWindowId = 0;
  s.ownerWindow = nullptr;
  s.ownerClient = nullptr;
}

void ReleaseWindowSelections(WindowRecord *window) {
  for (int i = 0; i < SelectionCount; i++)
    if (Selections[i].ownerWindow == window) DropOwner(Selections[i]);
}

void ReleaseClientSelections(ClientRecord *client) {
  for (int i = 0; i < SelectionCount; i++)
    if (Selections[i].ownerClient == client) DropOwner(Selections[i]);
}

void ClearSelections() {
  ServerFree(Selections);
  Selections = nullptr;
  SelectionCount = 0;
}
