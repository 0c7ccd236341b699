// The core's side of a connection: making the client record when the OS
// layer accepts a connection, the connection prefix and set-up check, the
// set-up block sent to an admitted client, and the close-down of clients by
// their close-down mode.
#pragma once
#include <cstdint>

#include "generation_steps.h"

struct ClientRecord;
struct OsConnection;
struct CallbackList;

// Called with the client at each change of its state.
extern CallbackList *ClientStateListeners;

ClientRecord *MakeNewClient(OsConnection *connection);
// SetupPhaseVector entries 1 and 2.
int HandleConnectionPrefix(ClientRecord *client);
int HandleConnectionSetup(ClientRecord *client);
// Sends the refusal (reason not null) or the set-up block.
int SendConnectionSetup(ClientRecord *client, const char *reason);
// Also declared beside the generation steps: BuildConnectionSetupBlock and
// FreeConnectionSetupBlock; beside the client record: ShutDownClient,
// ShutDownAllClients and MarkClientForClose.
void CountEstablishedClient();
int HandleNoOperation(ClientRecord *client);

void KillTemporaryRetainedClients();
