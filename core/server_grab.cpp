// The server grab: GrabServer serves the grabbing client alone (a second
// client's GrabServer is put back and the client stopped until the grab
// ends), UngrabServer or the grabber's close ends it and resumes one waiter,
// which repeats its GrabServer.  A resumed waiter that closes first hands
// its turn to the next, so that no client waits for ever.
#include "server_grab.h"

#include <bit>

#include "callback_list.h"
#include "client.h"
#include "client_connections.h"
#include "dispatch.h"
#include "os_connection.h"
#include "request_io.h"

CallbackList *ServerGrabCallbacks = nullptr;
ClientRecord *ServerGrabClient = nullptr;

namespace {

constexpr int WaiterWords = MaxClients / 32;
uint32_t ServerGrabWaiters[WaiterWords];
// The waiter resumed last, until it runs its GrabServer again.
int ResumedWaiter = 0;

void Notify(ClientRecord *client, ServerGrabChange change) {
  ServerGrabInfo info = {client, change};
  InvokeCallbacks(&ServerGrabCallbacks, &info);
}

void ForgetWaiter(int index) { ServerGrabWaiters[index / 32] &= ~(1u << (index % 32)); }

// In the highest word that has waiters, the lowest of them.
void ResumeNextWaiter() {
  for (int word = WaiterWords - 1; word >= 0; word--) {
    if (!ServerGrabWaiters[word]) continue;
    int index = word * 32 + std::countr_zero(ServerGrabWaiters[word]);
    ForgetWaiter(index);
    ResumedWaiter = index;
    ResumeReadingClient(ClientTable[index]);
    return;
  }
}

bool GrabbedByOther(ClientRecord *client) { return ServerGrabState != ServerGrab::None && ServerGrabClient != client; }

}  // namespace

int HandleGrabServer(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  if (ResumedWaiter == client->index) ResumedWaiter = 0;
  if (GrabbedByOther(client)) {
    RewindClientRequest(client);
    client->sequence--;
    ServerGrabWaiters[client->index / 32] |= 1u << (client->index % 32);
    StopReadingClient(client);
    return FinishRequest(client, ErrorSuccess);
  }
  ServeOnlyClient(client);
  ServerGrabState = ServerGrab::HeldThisPass;
  ServerGrabClient = client;
  Notify(client, ServerGrabbed);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUngrabServer(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  if (ServerGrabState != ServerGrab::None && ServerGrabClient == client) EndServerGrab(client);
  return FinishRequest(client, ErrorSuccess);
}

void EndServerGrab(ClientRecord *client) {
  ServerGrabState = ServerGrab::None;
  ServerGrabClient = nullptr;
  ServeAllClients();
  ResumeNextWaiter();
  Notify(client, ServerUngrabbed);
}

void ReleaseClientServerGrab(ClientRecord *client) {
  if (ServerGrabState != ServerGrab::None && ServerGrabClient == client) EndServerGrab(client);
  ForgetWaiter(client->index);
  if (ResumedWaiter == client->index) {
    ResumedWaiter = 0;
    if (ServerGrabState == ServerGrab::None) ResumeNextWaiter();
  }
}
