// What happens to a client's resources when it goes: SetCloseDownMode, and
// KillClient, which closes a client (or every retained temporary one) at
// once.
#include "client.h"
#include "connection_setup.h"
#include "core_utilities.h"
#include "generation.h"
#include "host_requests.h"
#include "request_io.h"

int HandleSetCloseDownMode(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const int mode = client->requestBuffer[1];
  if (mode > CloseDownRetainTemporary) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  client->closeDownMode = mode;
  return FinishRequest(client, ErrorSuccess);
}

int HandleKillClient(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  // 0 stands for every client retained with RetainTemporary.
  if (id == 0) {
    KillTemporaryRetainedClients();
    return FinishRequest(client, ErrorSuccess);
  }
  ClientRecord *owner = FindClientOfResource(id);
  if (!owner) return FailRequest(client, ErrorBadValue, id);
  // The owner may be this client, or a proxy that carries it and takes it
  // along: whether this record is still in use is asked of the table.
  const int index = client->index;
  ShutDownClient(owner);
  if (ClientTable[index] == client && !client->gone) return FinishRequest(client, ErrorSuccess);
  // The client is closed (and its record maybe freed): neither this handler
  // nor the dispatcher may read it.
  YieldFlag = true;
  return ErrorSuccess;
}
