// Save sets: the windows a client wants kept (reparented and mapped) when it
// closes; the close itself is the window code's business.
#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "x_protocol.h"

namespace {

// Each client holds its save set as a heap array in insertion order, without duplicates, and as a
// null pointer once emptied. ChangeClientSaveSet edits one client's set, while
// DropWindowFromSaveSets takes a window out of every client's set so that none keeps a pointer to
// it.
int FindInSaveSet(const ClientRecord *client, const WindowRecord *window) {
  for (int i = 0; i < client->saveSetCount; i++)
    if (client->saveSet[i] == window) return i;
  return -1;
}

int InsertIntoSaveSet(ClientRecord *client, WindowRecord *window) {
  if (FindInSaveSet(client, window) >= 0) return ErrorSuccess;
  auto **grown = static_cast<WindowRecord **>(
      ServerRealloc(client->saveSet, long(client->saveSetCount + 1) * long(sizeof(WindowRecord *))));
  // On failure the old array and the count are untouched, so the set stays as it was.
  if (!grown) return ErrorBadAlloc;
  grown[client->saveSetCount++] = window;
  client->saveSet = grown;
  return ErrorSuccess;
}

void DeleteFromSaveSet(ClientRecord *client, WindowRecord *window) {
  int at = FindInSaveSet(client, window);
  if (at < 0) return;
  // Closing the gap keeps the order: removing B from A, B, C moves C to index 1 and leaves a count
  // of 2.
  for (int i = at + 1; i < client->saveSetCount; i++) client->saveSet[i - 1] = client->saveSet[i];
  client->saveSetCount -= 1;
  if (client->saveSetCount == 0) {
    ServerFree(client->saveSet);
    client->saveSet = nullptr;
    return;
  }
  // A failed shrink keeps the larger array, which is still valid.
  auto **shrunk = static_cast<WindowRecord **>(
      ServerRealloc(client->saveSet, long(client->saveSetCount) * long(sizeof(WindowRecord *))));
  if (shrunk) client->saveSet = shrunk;
}

}  // namespace

int ChangeClientSaveSet(ClientRecord *client, WindowRecord *window, int mode) {
  if (mode == SaveSetInsert) return InsertIntoSaveSet(client, window);
  // Deleting a window that is not in the set, or passing another mode, changes nothing and still
  // succeeds.
  if (mode == SaveSetDelete) DeleteFromSaveSet(client, window);
  return ErrorSuccess;
}

void DropWindowFromSaveSets(WindowRecord *window) {
  if (!ClientTable) return;
  for (int i = 0; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    if (client && client->saveSetCount) DeleteFromSaveSet(client, window);
  }
}
