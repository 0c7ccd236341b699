// The display's listeners and its client connections: making the listening
// sockets through the transport library, re-arming them at each reset,
// accepting (or refusing) new connections, and closing connections and the
// descriptors they hold.
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "allocator.h"
#include "authorization.h"
#include "client.h"
#include "connection_setup.h"
#include "diagnostics.h"
#include "generation.h"
#include "host_access.h"
#include "options.h"
#include "client_connections.h"
#include "timers.h"
#include "wait_loop.h"
#include "os/net/xtrans_server.h"
#include "platform/net/tcpip_kit.h"
#include "xdmcp.h"


// A descriptor is kept free for refusals: a connection accepted on it gets
// the refusal block and leaves, instead of waiting unanswered for a slot.
int DescriptorLimit = sockets::LastDescriptor;

namespace {

XtransConnInfo *Listeners = nullptr;
int ListenerCount = 0;
int ListenerDescriptors[sockets::SlotCount];

const char RefusalText[] = "Maximum number of clients reached";
constexpr int RefusalLength = sizeof RefusalText - 1;
// How long a refusal waits for the peer's byte-order byte: the wait holds up
// the whole server, so it is kept to a moment.
constexpr uint32_t RefusalPollMicroseconds = 10000;

void ClearConnectionTables() {
  for (int &index : ClientByInputDescriptor) index = 0;
  for (int &index : ClientByOutputDescriptor) index = 0;
}

void RecordListeners() {
  for (int i = 0; i < ListenerCount; i++) {
    int descriptor = _XSERVTransGetConnectionNumber(Listeners[i]);
    ListenerDescriptors[i] = descriptor;
    AddToMask(ListenerSockets, descriptor);
    if (!_XSERVTransIsLocal(Listeners[i])) RegisterOwnAddress();
  }
}

// A client whose transport was closed after a failed write.
bool ConnectionHasFailed(const ClientRecord *client) {
  const OsConnection *connection = client->connection;
  return connection && !connection->transport && client->closeRequested;
}

// A client whose connection has waited too long for admission, or failed.
bool ClientIsDue(const ClientRecord *client, uint32_t now) {
  const OsConnection *connection = client->connection;
  if (!connection) return false;
  if (ConnectionHasFailed(client)) return true;
  return connection->connectTime != 0 && now - connection->connectTime >= uint32_t(ConnectionTimeout);
}

void CloseDueClients() {
  uint32_t now = CurrentMilliseconds();
  for (int i = 1; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    if (client && !client->gone && ClientIsDue(client, now)) ShutDownClient(client);
  }
}

// The refusals at the client limit are logged once until a connection is
// accepted again, not once per refused connection.
bool AtClientLimit = false;

void NoteClientLimit(bool reached) {
  if (reached && !AtClientLimit)
    PrintError("Maximum number of clients reached: new connections are refused until a client leaves\n");
  AtClientLimit = reached;
}

// A descriptor fails a probe of its own: of reading when it is being read,
// of writing when its output waits.
bool ProbeFails(int descriptor, bool forWriting) {
  DescriptorMask alone{};
  AddToMask(alone, descriptor);
  WaitTime none = {0, 0};
  return sockets::select(descriptor + 1, forWriting ? nullptr : &alone, forWriting ? &alone : nullptr, nullptr,
                         &none) < 0;
}

void AcceptOn(int descriptor) {
  XtransConnInfo listener = FindListenerByDescriptor(descriptor);
  if (!listener) return;
  int status = 0;
  XtransConnInfo transport = _XSERVTransAccept(listener, &status);
  if (!transport) return;
  int connectionDescriptor = _XSERVTransGetConnectionNumber(transport);
  _XSERVTransSetOption(transport, TRANS_NONBLOCKING, 1);
  if (!CreateClientConnection(transport, connectionDescriptor, sockets::read, sockets::writev,
                              CloseConnectionDescriptor)) {
    NoteClientLimit(true);
    RefuseConnection(transport);
    _XSERVTransClose(transport);
    return;
  }
  NoteClientLimit(false);
}

// The transport library keeps no hold on a listener record whose listen
// fails, so a display whose port is taken is found before it makes one.
bool DisplayPortIsTaken() {
  long display = 0;
  for (const char *p = DisplayName; *p; ++p) {
    if (*p < '0' || *p > '9' || display > 65535) return false;  // the transport library judges the name
    display = display * 10 + (*p - '0');
  }
  if (!*DisplayName || display + 6000 > 65535) return false;
  // A bind only: a listener made for the test would take (and reset) the
  // connections of clients already trying the port.
  return !KitPortIsFree(uint16_t(6000 + display));
}

uint16_t InClientOrder(uint16_t value, bool bigEndian) {
  return bigEndian ? uint16_t((value >> 8) | (value << 8)) : value;
}

}  // namespace

void CreateListeningSockets() {
  ClearMask(WatchedSockets);
  ClearMask(ClientSockets);
  ClearMask(SelectReadMask);
  ClearMask(BufferedInputClients);
  ClearConnectionTables();
  DescriptorLimit = sockets::LastDescriptor;
  ClearMask(ListenerSockets);
  int partial = 0;
  if (!DisplayPortIsTaken() && _XSERVTransMakeAllCOTSServerListeners(DisplayName, &partial, &ListenerCount, &Listeners) >= 0 &&
      ListenerCount > 0) {
    if (partial && !AcceptPartialListen) FatalServerError("Failed to establish all listening sockets");
    RecordListeners();
  }
  if (MaskIsEmpty(ListenerSockets))
    FatalServerError("Cannot establish any listening sockets - Make sure an X server isn't already running");
  WatchedSockets = ListenerSockets;
  ResetHostAccess(DisplayName);
  StartXdmcp();
}

void ResetListeningSockets() {
  FreeSpareBuffers();
  for (int i = 0; i < ListenerCount;) {
    int old = ListenerDescriptors[i];
    int result = _XSERVTransResetListener(Listeners[i]);
    if (result == TRANS_RESET_NEW_FD) {
      int fresh = _XSERVTransGetConnectionNumber(Listeners[i]);
      RemoveFromMask(ListenerSockets, old);
      AddToMask(ListenerSockets, fresh);
      ListenerDescriptors[i] = fresh;
    } else if (result == TRANS_RESET_FAILURE) {
      RemoveFromMask(ListenerSockets, old);
      _XSERVTransClose(Listeners[i]);
      ListenerCount--;
      Listeners[i] = Listeners[ListenerCount];
      ListenerDescriptors[i] = ListenerDescriptors[ListenerCount];
      continue;
    }
    i++;
  }
  ClearAuthorizations();
  ResetHostAccess(DisplayName);
  RestartXdmcp();
}

bool AcceptNewConnections(ClientRecord *, void *readyListeners) {
  uint32_t ready = uint32_t(reinterpret_cast<uintptr_t>(readyListeners)) & ListenerSockets.words[0];
  if (!ready) return true;
  CloseDueClients();
  // A reset that the sweep started would take the new connections with it:
  // they wait in the listener's backlog for the next generation.
  if (GenerationStopBits != 0) return true;
  for (int descriptor = 0; descriptor < 32; descriptor++)
    if ((ready >> descriptor) & 1u) AcceptOn(descriptor);
  return true;
}

XtransConnInfo FindListenerByDescriptor(int descriptor) {
  for (int i = 0; i < ListenerCount; i++)
    if (ListenerDescriptors[i] == descriptor) return Listeners[i];
  return nullptr;
}

ClientRecord *CreateClientConnection(XtransConnInfo transport, int descriptor, ConnectionReadHook readHook,
                                     ConnectionWriteHook writeHook, ConnectionCloseHook closeHook) {
  if (descriptor < 0 || descriptor >= DescriptorLimit) return nullptr;
  auto *connection = static_cast<OsConnection *>(ServerAllocZeroed(sizeof(OsConnection)));
  if (!connection) return nullptr;
  connection->descriptor = descriptor;
  connection->transport = transport;
  connection->connectTime = CurrentMilliseconds();
  connection->readHook = readHook;
  connection->writeHook = writeHook;
  connection->closeHook = closeHook;
  connection->flushHook = DrainClientOutput;
  ClientRecord *client = MakeNewClient(connection);
  if (!client) {
    FreeConnectionBuffers(connection);
    ServerFree(connection);
    return nullptr;
  }
  if (ClientByInputDescriptor[descriptor] == 0) {
    ClientByInputDescriptor[descriptor] = client->index;
    ClientByOutputDescriptor[descriptor] = client->index;
    if (GrabbingClient) {
      AddToMask(SavedClientSockets, descriptor);
      AddToMask(SavedWatchedSockets, descriptor);
    } else {
      AddToMask(ClientSockets, descriptor);
      AddToMask(WatchedSockets, descriptor);
    }
  }
  client->ReadRequest = FetchClientRequest;
  client->WriteOutput = QueueClientOutput;
  client->WriteOutputChain = QueueOutputInChain;
  client->RequestLengthOf = ClientRequestLength;
  return client;
}

ClientRecord *CloneClientConnection(ClientRecord *client, ConnectionReadHook readHook, ConnectionWriteHook writeHook,
                                    ConnectionCloseHook closeHook) {
  OsConnection *connection = client->connection;
  return CreateClientConnection(connection->transport, connection->descriptor, readHook, writeHook, closeHook);
}

void SetConnectionHooks(ClientRecord *client, ConnectionReadHook readHook, ConnectionWriteHook writeHook,
                        ConnectionCloseHook closeHook) {
  OsConnection *connection = client->connection;
  connection->readHook = readHook;
  connection->writeHook = writeHook;
  connection->closeHook = closeHook;
  connection->connectTime = 0;
}

void SetCompressionHooks(ClientRecord *client, void (*compressOn)(int), void (*compressOff)(int)) {
  OsConnection *connection = client->connection;
  connection->compressOnHook = compressOn;
  connection->compressOffHook = compressOff;
  connection->flushHook = DrainOutputChain;
}

void RefuseConnection(XtransConnInfo transport) {
  int descriptor = _XSERVTransGetConnectionNumber(transport);
  DescriptorMask readable{};
  AddToMask(readable, descriptor);
  WaitTime wait = {0, RefusalPollMicroseconds};
  sockets::select(descriptor + 1, &readable, nullptr, nullptr, &wait);
  char byteOrder = 0;
  if (_XSERVTransRead(transport, &byteOrder, 1) != 1) return;
  if (byteOrder != 'l' && byteOrder != 'B') return;
  bool bigEndian = byteOrder == 'B';
  uint8_t prefix[8] = {0, RefusalLength};
  uint16_t fields[3] = {InClientOrder(11, bigEndian), InClientOrder(0, bigEndian),
                        InClientOrder((RefusalLength + 3) / 4, bigEndian)};
  std::memcpy(prefix + 2, fields, sizeof fields);
  static char pad[3] = {0, 0, 0};
  iovec pieces[3] = {{prefix, sizeof prefix},
                     {const_cast<char *>(RefusalText), RefusalLength},
                     {pad, size_t((4 - RefusalLength % 4) % 4)}};
  _XSERVTransWritev(transport, pieces, 3);
}

void CloseClientConnection(ClientRecord *client) {
  OsConnection *connection = client->connection;
  if (!connection) return;
  if (connection->output && connection->output->count > 0)
    connection->flushHook(client, connection, nullptr, 0);
  NoteXdmcpSessionEnd(connection->descriptor);
  connection->closeHook(client);
  // A client behind a proxy shares the proxy's descriptor; once the proxy
  // has gone, what this client's last flush marked on it goes too.
  if (ClientByInputDescriptor[connection->descriptor] == 0) ForgetDescriptor(connection->descriptor);
  FreeConnectionBuffers(connection);
  ServerFree(connection);
  client->connection = nullptr;
  if (AuditLevel > 1) WriteAuditLine("client %d disconnected\n", client->index);
}

void CloseConnectionDescriptor(ClientRecord *client) {
  OsConnection *connection = client->connection;
  int descriptor = connection->descriptor;
  if (connection->transport) _XSERVTransClose(connection->transport);
  connection->transport = nullptr;
  ClientByInputDescriptor[descriptor] = 0;
  ClientByOutputDescriptor[descriptor] = 0;
  ForgetDescriptor(descriptor);
}

void ForgetDescriptor(int descriptor) {
  for (DescriptorMask *set : {&WatchedSockets, &ClientSockets, &BufferedInputClients, &IgnoredWithInput,
                              &SelectReadMask, &GrabExemptClients, &SavedClientSockets, &SavedWatchedSockets,
                              &SavedBufferedInput, &WriteBlockedClients, &OutputPendingClients,
                              &OutputThrottledClients})
    RemoveFromMask(*set, descriptor);
  if (MaskIsEmpty(WriteBlockedClients)) AnyWriteBlocked = false;
}

// A select that fails names no descriptor: every one that the wait loop asks
// about is probed alone, for reading and for writing, so that no dead
// connection makes every later select fail.  A dead descriptor that no
// client owns any more leaves every set, or the failure would repeat for
// ever.
void CheckAllConnections() {
  for (int descriptor = 0; descriptor < SelectDescriptorCount; descriptor++) {
    bool failed = (MaskHas(WatchedSockets, descriptor) && ProbeFails(descriptor, false)) ||
                  (MaskHas(WriteBlockedClients, descriptor) && ProbeFails(descriptor, true));
    if (!failed) continue;
    int index = ClientByInputDescriptor[descriptor] ? ClientByInputDescriptor[descriptor]
                                                    : ClientByOutputDescriptor[descriptor];
    ClientRecord *client = index != 0 ? ClientTable[index] : nullptr;
    if (client && !client->gone)
      ShutDownClient(client);
    else
      ForgetDescriptor(descriptor);
  }
}

bool ClientConnectionBroken(const ClientRecord *client) {
  const OsConnection *connection = client->connection;
  return !connection || !connection->transport || sockets::space_left(connection->descriptor) < 0;
}

void CloseFailedConnections() {
  for (int i = 1; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    if (client && !client->gone && ConnectionHasFailed(client)) ShutDownClient(client);
  }
}
