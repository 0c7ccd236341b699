// Client connections on the display's listeners: making the OsConnection
// and client record of an accepted connection, refusing the ones that
// cannot be served, admitting a client at its set-up, auditing, closing,
// and the descriptor sets that decide which clients are read (server grabs,
// sleeping clients, input devices).
#pragma once
#include <cstddef>
#include <cstdint>

#include "connections.h"
#include "os_connection.h"
#include "wait_loop.h"

struct ClientRecord;

using ConnectionReadHook = long (*)(int descriptor, void *buffer, size_t length);
using ConnectionWriteHook = long (*)(int descriptor, const sockets::IoPiece *pieces, int count);
using ConnectionCloseHook = void (*)(ClientRecord *client);

// A connection on a descriptor at or above this gets no client.
extern int DescriptorLimit;
// Clients still read during a server grab, and what a grab took away.
extern DescriptorMask GrabExemptClients;
extern DescriptorMask SavedClientSockets;
extern DescriptorMask SavedWatchedSockets;
extern DescriptorMask SavedBufferedInput;
// The client holding a server grab; null when none does.
extern ClientRecord *GrabbingClient;

_XtransConnInfo *FindListenerByDescriptor(int descriptor);
ClientRecord *CreateClientConnection(_XtransConnInfo *transport, int descriptor, ConnectionReadHook readHook,
                                     ConnectionWriteHook writeHook, ConnectionCloseHook closeHook);
// Sends "Maximum number of clients reached" to a peer that has sent its
// byte-order byte.
void RefuseConnection(_XtransConnInfo *transport);
// Null when the client is admitted, else the reason for the refusal.
const char *AuthorizeClient(ClientRecord *client, int nameLength, const char *name, int dataLength,
                            const uint8_t *data);
void AuditConnection(int clientIndex, bool admitted, const uint8_t *address, int addressLength, int nameLength,
                     const char *name);
// The client's peer as a socket layer address record (16 bytes; length 0
// for a connection without a network address); false when unknown.
bool ClientPeerAddress(ClientRecord *client, uint8_t *record, int *length);
// The OS side of closing a client; the default close hook.
void CloseClientConnection(ClientRecord *client);
void CloseConnectionDescriptor(ClientRecord *client);
// The peer reset the connection, or a write to it failed: nothing it sends
// or is sent will pass any more (a client that is not read learns it so).
bool ClientConnectionBroken(const ClientRecord *client);
// Takes the descriptor out of every set the wait loop keeps (read,
// buffered, write-blocked, output pending, throttled, grab).
void ForgetDescriptor(int descriptor);

void WatchDeviceDescriptor(int descriptor);
void UnwatchDeviceDescriptor(int descriptor);
// Server grab and ungrab.
void ServeOnlyClient(ClientRecord *client);
void ServeAllClients();
// A client served during another client's server grab, and back.
void ExemptClientFromGrab(ClientRecord *client);
void SubjectClientToGrab(ClientRecord *client);
// Client sleep and wake-up.
void StopReadingClient(ClientRecord *client);
void ResumeReadingClient(ClientRecord *client);
int ClientDescriptor(ClientRecord *client);
void MarkClientInputPending(ClientRecord *client);

// LBX: further clients on one proxy connection, and its own hooks.
ClientRecord *CloneClientConnection(ClientRecord *client, ConnectionReadHook readHook, ConnectionWriteHook writeHook,
                                    ConnectionCloseHook closeHook);
void SetConnectionHooks(ClientRecord *client, ConnectionReadHook readHook, ConnectionWriteHook writeHook,
                        ConnectionCloseHook closeHook);
void SetCompressionHooks(ClientRecord *client, void (*compressOn)(int descriptor), void (*compressOff)(int descriptor));
