// Proxies and the clients behind them: the proxy list and its indices,
// the per-client records that take over a client's read and write
// procedures, the requests that stop a proxy and create, switch and close
// its clients, and the shutdown of a proxy with everything on it.
#include <cstring>

#include "allocator.h"
#include "block_wakeup.h"
#include "client.h"
#include "client_connections.h"
#include "dispatch.h"
#include "ext/lbx/lbx_internal.h"
#include "ext/lbx/lbx_lzw_codec.h"
#include "os_connection.h"
#include "request_io.h"
#include "work_queue.h"

LbxClient *lbxClientTable[MaxClients];
LbxProxy *lbxProxyList = nullptr;
int lbxProxyCount = 0;
int lbxCompressedProxyCount = 0;

namespace {

int BadClientId(ClientRecord *client, uint32_t id) {
  return FailRequest(client, lbxErrorBase, id);
}

// A free index; 0 is never handed out (an owner index of 0 means that the
// server holds a property's bytes).
int FreeProxyIndex() {
  for (int index = 1; index < LbxMaxProxies; index++)
    if (!lbxProxyByIndex(index)) return index;
  return -1;
}

void Unlink(LbxProxy *proxy) {
  for (LbxProxy **link = &lbxProxyList; *link; link = &(*link)->next)
    if (*link == proxy) {
      *link = proxy->next;
      return;
    }
}

// The client a NewClient asked for, on the proxy's connection, with its
// connection prefix and authorization waiting in its input.
int AddProxiedClient(ClientRecord *client, LbxProxy *proxy, uint32_t id, const uint8_t *prefix, long prefixBytes) {
  ClientRecord *fresh = CloneClientConnection(client, lbxProxiedRead, lbxProxiedWrite, lbxCloseClient);
  if (!fresh) return ErrorBadAlloc;
  lbxDebug(0x40, "lbxNewClient X %d lbx %u\n", fresh->index, id);
  if (prefix[1]) fresh->requestVector = lbxInitialVector;
  if (proxy->compressor) SetCompressionHooks(fresh, client->connection->compressOnHook, client->connection->compressOffHook);
  if (!lbxAddClient(proxy, fresh, int(id))) {
    ShutDownClient(fresh);
    return ErrorBadAlloc;
  }
  LbxClient *added = proxy->clients[id];
  if (!AppendClientRequest(fresh, prefix, int(prefixBytes))) {
    ShutDownClient(fresh);
    return ErrorBadAlloc;
  }
  added->unblockQueued = 1;
  if (!AppendWork(lbxUnblockClient, nullptr, reinterpret_cast<void *>(intptr_t(fresh->index)))) {
    ShutDownClient(fresh);
    return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

}  // namespace

LbxClient *lbxClientOf(ClientRecord *client) {
  return client && client->index >= 0 && client->index < MaxClients ? lbxClientTable[client->index] : nullptr;
}

LbxProxy *lbxProxyOf(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  return lc ? lc->proxy : nullptr;
}

LbxProxy *lbxProxyByIndex(int index) {
  for (LbxProxy *p = lbxProxyList; p; p = p->next)
    if (p->index == index) return p;
  return nullptr;
}

LbxProxy *lbxProxyByDescriptor(int descriptor) {
  for (LbxProxy *p = lbxProxyList; p; p = p->next)
    if (p->descriptor == descriptor) return p;
  return nullptr;
}

ClientRecord *lbxProxyOwnClient(LbxProxy *proxy) {
  return proxy && proxy->clients[0] ? proxy->clients[0]->client : nullptr;
}

LbxProxy *lbxNewProxy() {
  int index = FreeProxyIndex();
  if (index < 0) return nullptr;
  auto *proxy = static_cast<LbxProxy *>(ServerAllocZeroed(sizeof(LbxProxy)));
  if (!proxy) return nullptr;
  proxy->index = index;
  proxy->descriptor = -1;
  proxy->next = lbxProxyList;
  lbxProxyList = proxy;
  return proxy;
}

void lbxFreeProxy(LbxProxy *proxy) {
  lbxFreeDeltaCache(&proxy->proxyCache);
  lbxFreeDeltaCache(&proxy->serverCache);
  ServerFree(proxy->tempBuffer);
  ServerFree(proxy->eventBuffer);
  lbxLzwFree(proxy->compressor);
  Unlink(proxy);
  ServerFree(proxy);
}

bool lbxAddClient(LbxProxy *proxy, ClientRecord *client, int id) {
  auto *lc = static_cast<LbxClient *>(ServerAllocZeroed(sizeof(LbxClient)));
  if (!lc) return false;
  lc->id = id;
  lc->client = client;
  lc->proxy = proxy;
  lc->inSetup = 1;
  lc->savedReadRequest = client->ReadRequest;
  lc->savedWrite = client->WriteOutput;
  // Without stream compression nothing drains the output chain: what must
  // bypass the compressor goes with the ordinary output then.
  lc->savedUncompressedWrite = proxy->compressor ? client->WriteOutputChain : client->WriteOutput;
  client->ReadRequest = lbxReadRequest;
  client->WriteOutput = lbxWriteToClient;
  client->WriteOutputChain = lbxWriteUncompressed;
  lbxClientTable[client->index] = lc;
  proxy->clients[id] = lc;
  proxy->clientCount++;
  return true;
}

void lbxRemoveClient(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  if (!lc) return;
  LbxProxy *proxy = lc->proxy;
  if (proxy->outputClient == lc) {
    proxy->outputClient = nullptr;
    // The descriptor's output goes back to the proxy's own record until
    // the next switch picks a client.
    if (lc->id != 0 && proxy->clients[0]) AttachClientOutput(client, proxy->clients[0]->client);
  }
  if (lc->id != 0) {
    if (proxy->inputClient == lc) lbxSwitchInput(proxy, nullptr);
    if (proxy->readingClient == lc) lbxSwitchInput(proxy, proxy->inputClient);
  } else {
    proxy->inputClient = proxy->readingClient = nullptr;
  }
  lbxForgetWaitingClient(client);
  proxy->clientCount--;
  proxy->clients[lc->id] = nullptr;
  lbxClientTable[client->index] = nullptr;
  ServerFree(lc->textBuffer);
  client->WriteOutput = lc->savedWrite;
  client->ReadRequest = lc->savedReadRequest;
  client->WriteOutputChain = lc->savedUncompressedWrite == lc->savedWrite && proxy->compressor == nullptr
                                 ? QueueOutputInChain
                                 : lc->savedUncompressedWrite;
  ServerFree(lc);
}

void lbxSwitchInput(LbxProxy *proxy, LbxClient *lc) {
  proxy->inputClient = lc;
  if (!lc || lc->client->gone) {
    lbxDebug(0x40, "switching to dispose input\n");
    proxy->inputClient = nullptr;
    lc = proxy->clients[0];
    if (!lc) return;
  }
  lbxDebug(0x01, "switching input to client %d\n", lc->client->index);
  SwitchClientInput(lc->client, proxy->clients[0] ? proxy->clients[0]->client : lc->client);
  proxy->readingClient = lc;
}

void lbxShutdownProxy(LbxProxy *proxy) {
  proxy->closing = 1;
  lbxReleaseTagRequests(proxy);
  for (int id = 0; id < LbxMaxClients; id++) {
    LbxClient *lc = proxy->clients[id];
    if (lc && !lc->client->gone) ShutDownClient(lc->client);
  }
  // Records of clients that stay retained go now: the proxy they point to
  // does.
  for (int id = 0; id < LbxMaxClients; id++)
    if (LbxClient *lc = proxy->clients[id]) lbxRemoveClient(lc->client);
  lbxForgetProxyTags(proxy);
  if (proxy->compressor) lbxCompressedProxyCount--;
  lbxFreeProxy(proxy);
  if (--lbxProxyCount == 0) RemoveBlockWakeupHandlers(lbxBlockHandler, lbxWakeupHandler, nullptr);
}

void lbxCountProxy(LbxProxy *proxy) {
  if (lbxProxyCount++ == 0) AddBlockWakeupHandlers(lbxBlockHandler, lbxWakeupHandler, nullptr);
  if (proxy->compressor && lbxCompressedProxyCount++ == 0) AppendWork(lbxCheckCompressedInput, nullptr, nullptr);
}

void lbxSendControlEvent(LbxProxy *proxy, uint8_t subtype, uint16_t sequence, uint32_t word1, uint32_t word2,
                         uint32_t word3) {
  ClientRecord *own = lbxProxyOwnClient(proxy);
  if (!own || own->gone) return;
  uint8_t event[32] = {};
  event[0] = uint8_t(lbxEventBase);
  event[1] = subtype;
  lbxPut16(event + 2, sequence, own->swapped);
  lbxPut32(event + 4, word1, own->swapped);
  lbxPut32(event + 8, word2, own->swapped);
  lbxPut32(event + 12, word3, own->swapped);
  own->WriteOutput(own, 32, event);
}

int lbxStopProxy(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  LbxClient *lc = lbxClientOf(client);
  if (!lc || lc->id != 0) return FinishRequest(client, ErrorSuccess);
  LbxProxy *proxy = lc->proxy;
  lbxRemoveClient(client);
  // The connection keeps no path into the records that go now; what
  // follows on it can no longer be read as X requests, so it closes.
  SetConnectionHooks(client, sockets::read, sockets::writev, CloseConnectionDescriptor);
  SetCompressionHooks(client, nullptr, nullptr);
  lbxShutdownProxy(proxy);
  MarkClientForClose(client);
  return FinishRequest(client, ErrorSuccess);
}

int lbxSwitch(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  if (!lc) return FinishRequest(client, ErrorSuccess);
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  LbxProxy *proxy = lc->proxy;
  lbxSwitchInput(proxy, id < LbxMaxClients ? proxy->clients[id] : nullptr);
  return FinishRequest(client, ErrorSuccess);
}

int lbxNewClient(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  if (client->requestLength < 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!lc) return BadClientId(client, id);
  LbxProxy *proxy = lc->proxy;
  if (id >= LbxMaxClients || proxy->clients[id]) return BadClientId(client, id);
  long prefixBytes = long(client->requestLength) * 4 - 8;
  if (prefixBytes < 12) return ErrorBadLength;
  // The client's set-up is read from these bytes alone: a prefix announcing
  // more authorization than it carries would have the set-up wait for
  // bytes that the proxy's stream hands over as requests instead.
  const uint8_t *given = client->requestBuffer + 8;
  const bool swapped = given[0] == 'B';
  auto padded = [&](int at) { return (long(lbxGet16(given + at, swapped)) + 3) & ~3L; };
  if (12 + padded(6) + padded(8) > prefixBytes) return ErrorBadLength;
  // A copy: making the client hands input buffers around, the one this
  // request lies in among them.
  auto *prefix = static_cast<uint8_t *>(ServerAlloc(prefixBytes));
  if (!prefix) return ErrorBadAlloc;
  std::memcpy(prefix, client->requestBuffer + 8, size_t(prefixBytes));
  // An error report reads the request's first bytes after that.
  static uint8_t header[8];
  std::memcpy(header, client->requestBuffer, sizeof header);
  client->requestBuffer = header;
  int result = AddProxiedClient(client, proxy, id, prefix, prefixBytes);
  ServerFree(prefix);
  return result;
}

int lbxCloseClientRequest(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  uint32_t id = client->requestLength >= 2 ? RequestCard32(client, 4) : 0;
  if (client->requestLength != 2) return ErrorBadLength;
  if (!lc || id >= LbxMaxClients || !lc->proxy->clients[id]) return BadClientId(client, id);
  client->closeRequested = 255;
  return 255;
}
