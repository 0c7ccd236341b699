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
// The steps of an admitted client's set-up, for senders of another form of
// the set-up reply (LBX): counts the client, gives it the core request
// vector and sequence 0 and returns the set-up block patched for it (ID
// base and mask, each root's current event masks); then, once the reply
// is written, the client runs.
const uint8_t *EstablishClientSetup(ClientRecord *client, int *size);
uint32_t SetupBlockRootInputMasks(int screen);
void FinishClientSetup(ClientRecord *client);
// Also declared beside the generation steps: BuildConnectionSetupBlock and
// FreeConnectionSetupBlock; beside the client record: ShutDownClient,
// ShutDownAllClients and MarkClientForClose.
void CountEstablishedClient();
int HandleNoOperation(ClientRecord *client);

void KillTemporaryRetainedClients();
