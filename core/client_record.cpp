// Client records: the fresh state of a record and its private area, which
// lies right behind the record except for ServerClient, whose area is
// allocated apart because its record outlives every generation.
#include "client.h"

#include "allocator.h"
#include "dispatch.h"
#include "os_connection.h"
#include "privates.h"
#include "screen.h"
#include "window.h"

// Keeps the table of clients with its bounds and counts, and brings a record into its starting
// state. InitClientRecord comes first and SetUpClientPrivateArea second: the reset overwrites the
// whole record, so a privates pointer set earlier would be lost. Index 0 is treated apart, with no
// root window in its drawable cache and a close-down mode that retains its resources.
ClientRecord **ClientTable = nullptr;
ClientRecord *ServerClient = nullptr;
int32_t ClientTableEnd = 0;
int32_t NextClientIndex = 1;
int32_t EstablishedClientCount = 0;

static void *ServerClientPrivateArea = nullptr;

void InitClientRecord(ClientRecord *client, int index, OsConnection *connection) {
  *client = ClientRecord{};
  client->RequestLengthOf = ClientRequestLength;
  client->index = index;
  client->idBase = uint32_t(index) << ClientIdShift;
  WindowRecord *root = RootWindows ? RootWindows[0] : nullptr;
  // With the first root already cached, a lookup of that window succeeds without a search of the
  // resource table.
  if (index != 0 && root) {
    client->cachedDrawable = &root->drawable;
    client->cachedDrawableId = root->drawable.id;
  }
  client->closeDownMode = index == 0 ? CloseDownRetainPermanent : CloseDownDestroyAll;
  client->requestVector = SetupPhaseVector;
  client->connection = connection;
  client->state = ClientStateInitial;
}

bool SetUpClientPrivateArea(ClientRecord *client) {
  uint32_t extra = PrivateIndices.clientRecordSize - uint32_t(sizeof(ClientRecord));
  if (extra == 0) {
    client->privates = nullptr;
    return true;
  }
  // The area starts at the record's end, so the caller must have allocated clientRecordSize bytes,
  // as MakeNewClient does.
  void *area = client + 1;
  if (client == ServerClient) {
    area = ServerAlloc(extra);
    if (!area) return false;
    ServerClientPrivateArea = area;
  }
  client->privates = SetUpPrivateWords(area, PrivateIndices.clientSizedCount, PrivateIndices.clientSizes);
  return true;
}

void FreeServerClientPrivateArea() {
  ServerFree(ServerClientPrivateArea);
  ServerClientPrivateArea = nullptr;
  // The record stays in use after its area is freed, so the pointer must not be left dangling.
  if (ServerClient) ServerClient->privates = nullptr;
}

void MarkClientForClose(ClientRecord *client) { client->closeRequested = -1; }
