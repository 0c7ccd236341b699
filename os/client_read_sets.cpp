// Which clients the wait loop reads: all of them normally, only the
// grabbing client and the exempt ones during a server grab, never the
// clients put to sleep; and the descriptors of input devices.
#include "callback_list.h"
#include "client.h"
#include "generation.h"
#include "client_connections.h"
#include "server_grab.h"
#include "wait_loop.h"

#include <initializer_list>

DescriptorMask GrabExemptClients;
DescriptorMask SavedClientSockets;
DescriptorMask SavedWatchedSockets;
DescriptorMask SavedBufferedInput;
ClientRecord *GrabbingClient = nullptr;

void WatchDeviceDescriptor(int descriptor) {
  AddToMask(DeviceSockets, descriptor);
  AddToMask(WatchedSockets, descriptor);
}

void UnwatchDeviceDescriptor(int descriptor) {
  RemoveFromMask(DeviceSockets, descriptor);
  RemoveFromMask(WatchedSockets, descriptor);
}

void ServeOnlyClient(ClientRecord *client) {
  if (GrabbingClient) return;
  int descriptor = client->connection->descriptor;
  SavedBufferedInput = BufferedInputClients;
  BufferedInputClients = MaskAnd(BufferedInputClients, GrabExemptClients);
  if (MaskHas(SavedBufferedInput, descriptor)) {
    RemoveFromMask(SavedBufferedInput, descriptor);
    AddToMask(BufferedInputClients, descriptor);
  }
  SavedBufferedInput = MaskWithout(SavedBufferedInput, GrabExemptClients);
  SavedWatchedSockets = WatchedSockets;
  SavedClientSockets = ClientSockets;
  WatchedSockets = MaskWithout(WatchedSockets, ClientSockets);
  ClientSockets = MaskAnd(ClientSockets, GrabExemptClients);
  AddToMask(ClientSockets, descriptor);
  WatchedSockets = MaskOr(WatchedSockets, ClientSockets);
  GrabbingClient = client;
}

void ServeAllClients() {
  if (!GrabbingClient) return;
  WatchedSockets = MaskOr(WatchedSockets, SavedWatchedSockets);
  ClientSockets = MaskOr(ClientSockets, SavedClientSockets);
  BufferedInputClients = MaskOr(BufferedInputClients, SavedBufferedInput);
  GrabbingClient = nullptr;
}

// A closed client (its connection gone) has no descriptor left to read.
void StopReadingClient(ClientRecord *client) {
  if (!client->connection) {
    YieldFlag = true;
    return;
  }
  int descriptor = client->connection->descriptor;
  if (!GrabbingClient || MaskHas(ClientSockets, descriptor)) {
    if (MaskHas(BufferedInputClients, descriptor))
      AddToMask(IgnoredWithInput, descriptor);
    else
      RemoveFromMask(IgnoredWithInput, descriptor);
    for (DescriptorMask *set : {&BufferedInputClients, &WatchedSockets, &ClientSockets, &SelectReadMask})
      RemoveFromMask(*set, descriptor);
  } else {
    if (MaskHas(SavedBufferedInput, descriptor))
      AddToMask(IgnoredWithInput, descriptor);
    else
      RemoveFromMask(IgnoredWithInput, descriptor);
    for (DescriptorMask *set : {&SavedBufferedInput, &SavedWatchedSockets, &SavedClientSockets})
      RemoveFromMask(*set, descriptor);
  }
  YieldFlag = true;
}

void ResumeReadingClient(ClientRecord *client) {
  if (!client->connection) return;
  int descriptor = client->connection->descriptor;
  bool hadInput = MaskHas(IgnoredWithInput, descriptor);
  if (GrabbingClient && GrabbingClient != client && !MaskHas(GrabExemptClients, descriptor)) {
    AddToMask(SavedClientSockets, descriptor);
    AddToMask(SavedWatchedSockets, descriptor);
    if (hadInput) AddToMask(SavedBufferedInput, descriptor);
  } else {
    AddToMask(ClientSockets, descriptor);
    AddToMask(WatchedSockets, descriptor);
    AddToMask(SelectReadMask, descriptor);
    if (hadInput) AddToMask(BufferedInputClients, descriptor);
  }
}

namespace {

// The server grab's callbacks hear of exemptions too.
void NoteGrabChange(ClientRecord *client, ServerGrabChange change) {
  ServerGrabInfo info = {client, change};
  InvokeCallbacks(&ServerGrabCallbacks, &info);
}

}  // namespace

void ExemptClientFromGrab(ClientRecord *client) {
  if (client->connection) AddToMask(GrabExemptClients, client->connection->descriptor);
  NoteGrabChange(client, ClientExempted);
}

// A client that another client's grab now shuts out stops being read, as
// the grab would have left it (the saved sets bring it back at the ungrab);
// its buffered input waits for the ungrab too.
void SubjectClientToGrab(ClientRecord *client) {
  if (!client->connection) return;
  int descriptor = client->connection->descriptor;
  RemoveFromMask(GrabExemptClients, descriptor);
  if (GrabbingClient && GrabbingClient != client) {
    if (MaskHas(BufferedInputClients, descriptor)) {
      RemoveFromMask(BufferedInputClients, descriptor);
      AddToMask(SavedBufferedInput, descriptor);
    }
    RemoveFromMask(WatchedSockets, descriptor);
    RemoveFromMask(ClientSockets, descriptor);
    YieldFlag = true;
  }
  NoteGrabChange(client, ClientSubjectedToGrab);
}

int ClientDescriptor(ClientRecord *client) { return client->connection ? client->connection->descriptor : -1; }

void MarkClientInputPending(ClientRecord *client) {
  if (!client->connection) return;
  int descriptor = client->connection->descriptor;
  if (MaskHas(WatchedSockets, descriptor)) AddToMask(BufferedInputClients, descriptor);
}
