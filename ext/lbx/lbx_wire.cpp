// The proxy connection's one stream: requests read off it for the client
// the proxy last switched to (or stashed for a client that cannot run
// yet), each client's output written onto it whole message by whole
// message behind a switch event, reply deltas, grab notices, and the block
// handler that moves the stream's output from client to client.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "client.h"
#include "client_buffers.h"
#include "client_connections.h"
#include "diagnostics.h"
#include "ext/lbx/lbx_internal.h"
#include "os_connection.h"
#include "server_grab.h"
#include "wait_loop.h"
#include "work_queue.h"
#include "x_protocol.h"

// Input and output change clients independently. A request is fetched through the proxy's own
// client (id 0) and lent to the caller if that client has the input, is not blocked and has
// nothing stashed; otherwise it goes to its target's stash and an unblock is queued. The unblock
// sets readingPending, so the next read serves the stash and then hands the input back. Output
// changes hands between messages: lbxFlushProxies picks a client with queued data, and its next
// write sends the switch event first. A failure sets closing, which idles reads and writes until
// queued work closes the proxy's own client.
bool lbxOutputSwitchPending = false;
// The bits select what lbxDebug prints: 0x01 output switches, 0x04 write lengths, 0x08 reads off
// the stream, 0x10 an output client still mid-message, 0x20 stashing and refused reads or writes,
// 0x40 closed clients and requests without a target.
uint8_t lbxDebugFlags = 0;

namespace {

// Bytes a client that cannot run yet may have waiting; past it the client
// is closed rather than let the server's memory grow without bound.
constexpr int StashLimit = 1 << 20;

// LBX minors whose requests never enter the proxy's delta cache.
constexpr bool NotCacheable[LbxMinorCount] = {
    true, true, false, true, true, false, false, true, false, true, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, true, true, true};

// Closes a proxy whose stream failed, from the work queue: its clients may
// be in the middle of a read or write when the failure is seen.
bool CloseFailedProxy(ClientRecord *, void *closure) {
  LbxProxy *proxy = lbxProxyByIndex(int(intptr_t(closure)));
  if (ClientRecord *own = lbxProxyOwnClient(proxy)) ShutDownClient(own);
  return true;
}

// The closing flag makes this queue one close however many reads and writes fail before the work
// runs. The work item carries the proxy's index, not its address, and looks the proxy up again
// when it runs.
void FailProxy(LbxProxy *proxy) {
  if (proxy->closing) return;
  proxy->closing = 1;
  AppendWork(CloseFailedProxy, nullptr, reinterpret_cast<void *>(intptr_t(proxy->index)));
}

bool ProxySwapped(LbxProxy *proxy) {
  ClientRecord *own = lbxProxyOwnClient(proxy);
  return own && own->swapped;
}

// Sends one event per new holder, remembered in lastAnnouncedGrab, so calling this before each
// read costs nothing while the holder stays the same. A holder that is not behind this proxy is
// reported as 0xFFFFFFFF: a client with id 3 here is announced as 3, to another proxy as
// 0xFFFFFFFF.
void NotifyGrab(LbxProxy *proxy) {
  if (!GrabbingClient || GrabbingClient == proxy->lastAnnouncedGrab) return;
  LbxClient *holder = lbxClientTable[GrabbingClient->index];
  uint32_t id = holder && holder->proxy == proxy ? uint32_t(holder->id) : 0xFFFFFFFFu;
  lbxSendControlEvent(proxy, LbxGrabEvent, 0, id, 0, 0);
  proxy->lastAnnouncedGrab = GrabbingClient;
}

// Silent unless a grab was announced to this proxy. Clearing the field lets the same client's next
// grab be announced again.
void NotifyGrabReleased(LbxProxy *proxy) {
  if (!proxy->lastAnnouncedGrab) return;
  lbxSendControlEvent(proxy, LbxGrabReleasedEvent, 0, 0, 0, 0);
  proxy->lastAnnouncedGrab = nullptr;
}

// Keeps at most one unblock item per client on the work queue. The flag is cleared when
// lbxUnblockClient succeeds, and until then that item stays queued and is retried.
void QueueUnblock(LbxClient *lc) {
  if (lc->unblockQueued) return;
  lc->unblockQueued = 1;
  AppendWork(lbxUnblockClient, nullptr, reinterpret_cast<void *>(intptr_t(lc->client->index)));
}

// Serves the client from the requests it had stashed.
int ReadStashed(LbxClient *lc) {
  LbxProxy *proxy = lc->proxy;
  // The client may have become blocked since its last stashed request, for instance by another
  // client's server grab. The rest of the stash stays, a new unblock is queued and the input goes
  // back to the input client.
  if (lbxIsBlocked(lc)) {
    QueueUnblock(lc);
    lc->readingPending = 0;
    lbxSwitchInput(proxy, proxy->inputClient);
    return 0;
  }
  int length = FetchRequestViaHooks(lc->client);
  if (length <= 0) {
    lbxDebug(0x20, "ending reading_pending for client %d\n", lc->client->index);
    lc->readingPending = 0;
    lbxSwitchInput(proxy, proxy->inputClient);
    return 0;
  }
  // While this count is above zero, lbxReadRequest stashes the client's new requests too, which
  // keeps them behind the older ones.
  if (lc->stashedRequests) lc->stashedRequests--;
  // Called again once this request is done, also when the stash is empty:
  // that call hands the stream back to the input client, whose requests
  // already read off the socket would otherwise wait for the next bytes.
  MarkClientInputPending(lc->client);
  return length;
}

// Keeps a request for a client that cannot run it now; false when the
// client was closed instead.
bool Stash(LbxClient *target, const uint8_t *request, int bytes) {
  ClientRecord *client = target->client;
  // The request itself counts toward the limit of 1048576 bytes: with 1048000 waiting, one of 600
  // makes 1048600 and closes the client. The append is not tried in that case.
  bool fits = ClientInputBytes(client) + long(bytes) <= StashLimit;
  if (!fits)
    PrintError("LBX: client %d has more than %d bytes of requests waiting; closing it\n", client->index, StashLimit);
  if (!fits || !AppendClientRequest(client, request, bytes)) {
    ShutDownClient(client);
    return false;
  }
  lbxDebug(0x20, "Stashing %d bytes for %d\n", bytes, client->index);
  target->stashedRequests++;
  QueueUnblock(target);
  return true;
}

// Byte-order conversion of a message header for a proxy of the other byte
// order.
void ConvertHeader(LbxClient *lc, uint8_t *header, int available) {
  // The set-up message has a 16-bit length in bytes 6 and 7; other messages have the 32-bit field
  // in bytes 4 to 7 reversed. The two LBX message types at event base + 1 and + 2 have a fixed
  // size and are left as they are.
  if (lc->inSetup) {
    if (available >= 8) std::swap(header[6], header[7]);
    return;
  }
  int type = header[0];
  if (type == lbxEventBase + 1 || type == lbxEventBase + 2 || available < 8) return;
  std::swap(header[4], header[7]);
  std::swap(header[5], header[6]);
}

// While compression is suspended the compressor is bypassed for this one write and then turned
// back on. The errno of the write is saved across that call because callers tell a full socket
// from a failure by it.
long WriteThrough(LbxProxy *proxy, const sockets::IoPiece *pieces, int count) {
  bool raw = proxy->compressionSuspended && proxy->compressor;
  if (raw) lbxLzwPassThrough(proxy->descriptor);
  errno = 0;
  long written = proxy->writev(proxy->descriptor, pieces, count);
  int error = errno;
  if (raw) lbxLzwCompress(proxy->descriptor);
  errno = error;
  return written;
}

// Writes what is left of the event buffer's pending bytes; false when the
// socket took only part of them (or failed).
bool WritePending(LbxProxy *proxy, int32_t *pending, const uint8_t *from) {
  while (*pending > 0) {
    // The pending bytes are the tail of a 32-byte event: with 12 left, writing resumes at offset
    // 20.
    sockets::IoPiece piece = {const_cast<uint8_t *>(from + (32 - *pending)), size_t(*pending)};
    long written = WriteThrough(proxy, &piece, 1);
    if (written <= 0) {
      if (written < 0 && errno != sockets::ErrorWouldBlock) FailProxy(proxy);
      return false;
    }
    *pending -= int32_t(written);
  }
  return true;
}

// The last flush of a closing client (gone by now): what it still has
// queued, a refusal of its set-up for one, goes with its record unless it
// takes the stream now.  It may while no other client's message or switch
// event is part-way out.
bool TakeWireForLastFlush(LbxClient *lc) {
  LbxProxy *proxy = lc->proxy;
  LbxClient *current = proxy->outputClient;
  // Switching here with a message or event half sent would put this client's bytes in the middle
  // of it, and the proxy could no longer find the next message start.
  if (!lc->client->gone || proxy->switchBytesPending || proxy->deltaBytesPending) return false;
  if (current && current->wireBytesRemaining) return false;
  lbxDebug(0x01, "switching output to %d sequence %d\n", lc->id, int(lc->client->sequence));
  lc->needsOutputSwitch = 1;
  proxy->outputClient = lc;
  AttachClientOutput(current ? current->client : nullptr, lc->client);
  return true;
}

}  // namespace

void lbxDebug(uint8_t flag, const char *format, ...) {
  if (!(lbxDebugFlags & flag)) return;
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

// Callers also use this after a failure or on a closing proxy: the client sees a busy connection
// and keeps its output queued, and the close comes from the work queue.
long lbxWouldBlock() {
  errno = sockets::ErrorWouldBlock;
  return -1;
}

// Swapped means high byte first: bytes 01 02 read as 0x0102 when swapped and as 0x0201 otherwise.
// Working byte by byte also frees the callers from alignment.
uint16_t lbxGet16(const uint8_t *at, bool swapped) {
  return swapped ? uint16_t(at[0] << 8 | at[1]) : uint16_t(at[0] | at[1] << 8);
}
uint32_t lbxGet32(const uint8_t *at, bool swapped) {
  return swapped ? uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]
                 : uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
void lbxPut16(uint8_t *at, uint16_t value, bool swapped) {
  at[swapped ? 1 : 0] = uint8_t(value);
  at[swapped ? 0 : 1] = uint8_t(value >> 8);
}
void lbxPut32(uint8_t *at, uint32_t value, bool swapped) {
  for (int k = 0; k < 4; k++) at[swapped ? 3 - k : k] = uint8_t(value >> (8 * k));
}

// A server grab does not block the proxy's own client, id 0, since the other clients' requests
// arrive through it and the grab's holder would otherwise get none.
bool lbxIsBlocked(const LbxClient *lc) {
  return lc->ignored || (GrabbingClient && GrabbingClient != lc->client && lc->id != 0);
}

void lbxNoteServerGrab(CallbackList **, void *, void *callData) {
  int change = static_cast<const ServerGrabInfo *>(callData)->state;
  if (change != ServerGrabbed && change != ServerUngrabbed) return;
  for (LbxProxy *proxy = lbxProxyList; proxy; proxy = proxy->next) {
    if (change == ServerGrabbed)
      NotifyGrab(proxy);
    else
      NotifyGrabReleased(proxy);
  }
}

// A positive result is the length of a request now in the client's requestBuffer, 0 means nothing
// to run at present, and -1 means the client has no LBX record or, for the proxy's own client,
// that its fetch failed.
int lbxReadRequest(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  if (!lc) return -1;
  LbxProxy *proxy = lc->proxy;
  if (proxy->closing) return 0;
  NotifyGrab(proxy);
  if (lc->readingPending) return ReadStashed(lc);
  ClientRecord *own = lbxProxyOwnClient(proxy);
  if (!own) return 0;
  for (;;) {
    lbxDebug(0x08, "Reading request from client %d\n", client->index);
    int length = FetchRequestViaHooks(own);
    lbxDebug(0x08, "Real readRequest returns %d\n", length);
    if (length <= 0) {
      // The proxy's own client gets its error back directly. For another client the failure
      // belongs to the shared stream, so the whole proxy is failed and this client just sees no
      // request.
      if (length == 0 || client == own) return length;
      FailProxy(proxy);
      return 0;
    }
    // The bytes stay in the own client's buffer; the caller borrows them. A request for a
    // different client must therefore be copied by Stash before the next fetch.
    client->requestBuffer = own->requestBuffer;
    client->requestLength = own->requestLength;
    const uint8_t *request = own->requestBuffer;
    bool lbx = request[0] == lbxMajorOpcode;
    int minor = request[1];
    bool cacheable = !(lbx && minor < LbxMinorCount && NotCacheable[minor]);
    if (lbx && minor == LbxSwitch) {
      // A request too short to hold an id, or an id out of range, leaves no input client, and what
      // follows is dropped until a later switch names one. The return of 0 ends this call, as the
      // caller may no longer have the input.
      uint32_t id = length >= 8 ? lbxGet32(request + 4, own->swapped) : 0xFFFFFFFFu;
      lbxSwitchInput(proxy, id < LbxMaxClients ? proxy->clients[id] : nullptr);
      return 0;
    }
    // A decoded delta stands for a longer request, so the length is taken again from
    // requestLength, which counts 4-byte units: 6 units give 24 bytes.
    if (lbx && minor == LbxDelta && lbxDecodeDeltaRequest(proxy, client)) length = int(client->requestLength * 4);
    // Must come before the byte swap below, so that the cache holds the request as it stood on the
    // stream.
    if (cacheable && length > 7 && length <= proxy->proxyCache.maxLength)
      lbxAddDeltaNoCount(&proxy->proxyCache, client->requestBuffer, length);
    LbxClient *target = proxy->inputClient;
    if (!target) {
      lbxDebug(0x40, "No client on wire\n");
      continue;
    }
    // The length field arrives in the proxy's byte order, while the target, or a later fetch from
    // its stash, reads it in its own: 00 03 becomes 03 00.
    if (target->client->swapped != own->swapped) std::swap(client->requestBuffer[2], client->requestBuffer[3]);
    // An unblocked client with older requests stashed must not overtake them, so this one joins
    // the stash and the loop goes on to the next request.
    if (target == lc && !lbxIsBlocked(lc) && lc->stashedRequests == 0) return length;
    if (!Stash(target, client->requestBuffer, length) && target == lc) return 0;
  }
}

// Returning false keeps the item on the work queue for another try, returning true drops it. The
// client is looked up by index because it may have closed in the meantime. One client per proxy
// reads its stash at a time, so a second one waits until the first clears readingPending.
bool lbxUnblockClient(ClientRecord *, void *closure) {
  int index = int(intptr_t(closure));
  LbxClient *lc = index >= 0 && index < MaxClients ? lbxClientTable[index] : nullptr;
  if (!lc || !lc->unblockQueued) return true;
  LbxProxy *proxy = lc->proxy;
  if (lbxIsBlocked(lc) || (proxy->readingClient && proxy->readingClient->readingPending)) return false;
  lc->unblockQueued = 0;
  lbxDebug(0x20, "client %d no longer blocked, switching\n", index);
  SwitchClientInput(lc->client, lc->client);
  proxy->readingClient = lc;
  lc->readingPending = 1;
  return true;
}

// A proxy's own record reads the stream itself, so its requests wait on
// the stream like those of a client outside any proxy.
static LbxClient *BehindProxy(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  return lc && lc->id != 0 ? lc : nullptr;
}

void lbxRequeueRequest(ClientRecord *client, int length) {
  LbxClient *lc = BehindProxy(client);
  // A request lent straight off the stream lies in the buffer of the proxy's own client, where
  // rewinding this client's buffer would not bring it back. It is copied to the stash instead.
  if (!lc) return RewindClientRequest(client);
  if (!AppendClientRequest(client, client->requestBuffer, length)) return;
  lc->stashedRequests++;
  QueueUnblock(lc);
}

// Stopping reads on the shared stream would stall the proxy's other clients, so a proxied client
// only gets a flag that sends its requests to the stash.
void lbxIgnoreClient(ClientRecord *client) {
  if (LbxClient *lc = BehindProxy(client))
    lc->ignored = 1;
  else
    StopReadingClient(client);
}

void lbxAttendClient(ClientRecord *client) {
  if (LbxClient *lc = BehindProxy(client)) {
    lc->ignored = 0;
    if (lc->stashedRequests) QueueUnblock(lc);
  } else {
    ResumeReadingClient(client);
  }
}

long lbxProxiedRead(int, void *buffer, size_t length) {
  LbxClient *lc = lbxClientOf(CurrentReadClient);
  // Only the proxy's own client, id 0, takes bytes off the stream. Letting another client read
  // here would split requests between two input buffers.
  if (!lc || lc->id != 0 || lc->proxy->closing) {
    lbxDebug(0x20, "client %d not on wire\n", CurrentReadClient ? CurrentReadClient->index : -1);
    return lbxWouldBlock();
  }
  return lc->proxy->read(lc->proxy->descriptor, buffer, length);
}

// Needs the header in the client's byte order, before ConvertHeader. A set-up length of 10 gives 8
// + 4 * 10 = 48 bytes; a reply with length 2 adds 8 to its squished length. The sum is made in 64
// bits and capped, since 4 * 0x40000000 already exceeds 32 bits.
int32_t lbxCountOutputBytes(LbxClient *lc, const uint8_t *header) {
  bool swapped = lc->client->swapped;
  if (lc->inSetup) return 8 + 4 * int32_t(lbxGet16(header + 6, swapped));
  if (header[0] == lbxEventBase + 1) return 4;
  if (header[0] == lbxEventBase + 2) return 8;
  int64_t length = lbxSquishedLength(lc->proxy, header);
  if (header[0] == EventReply) length += 4 * int64_t(lbxGet32(header + 4, swapped));
  return length > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(length);
}

// Returns how much of the client's own data was used up, so switch event bytes are not counted.
// Any part left over is offered again by a later call, and the counters in the client and proxy
// records say where to go on.
long lbxProxiedWrite(int, const sockets::IoPiece *pieces, int count) {
  LbxClient *lc = lbxClientOf(CurrentWriteClient);
  if (!lc || lc->proxy->closing || (lc->proxy->outputClient != lc && !TakeWireForLastFlush(lc))) {
    lbxDebug(0x20, "client %d not on write wire\n", CurrentWriteClient ? CurrentWriteClient->index : -1);
    return lbxWouldBlock();
  }
  LbxProxy *proxy = lc->proxy;
  if (lc->needsOutputSwitch) {
    lbxDebug(0x01, "needs switch: writing %d switch event bytes to client %d\n", 32, lc->client->index);
    std::memset(proxy->eventBuffer, 0, 32);
    proxy->eventBuffer[0] = uint8_t(lbxEventBase);
    proxy->eventBuffer[1] = LbxSwitchEvent;
    lbxPut32(proxy->eventBuffer + 4, uint32_t(lc->id), ProxySwapped(proxy));
    // Cleared once the event is built; from here switchBytesPending alone tracks it. A retry sends
    // the tail and does not build a second event.
    lc->needsOutputSwitch = 0;
    proxy->switchBytesPending = 32;
  }
  if (proxy->switchBytesPending) {
    lbxDebug(0x01, "writing %d switch event bytes to client %d\n", proxy->switchBytesPending, lc->client->index);
    if (!WritePending(proxy, &proxy->switchBytesPending, proxy->eventBuffer)) return lbxWouldBlock();
  }
  int first = 0;
  while (first < count && pieces[first].length == 0) first++;
  if (first == count) return 0;
  bool started = false;
  // Zero means the next byte starts a message. After a write that would block the count stays set,
  // so the retry skips this block and the header, converted in place, is not swapped twice.
  if (lc->wireBytesRemaining == 0) {
    auto *header = static_cast<uint8_t *>(pieces[first].base);
    uint8_t copy[8] = {};
    size_t available = pieces[first].length;
    std::memcpy(copy, header, available < 8 ? available : 8);
    lc->wireBytesRemaining = lbxCountOutputBytes(lc, copy);
    if (lc->client->swapped != ProxySwapped(proxy)) ConvertHeader(lc, header, int(available));
    // Cleared last, because counting and converting the first message both depend on it.
    lc->inSetup = 0;
    started = true;
  }
  // One message a write, so that every message start passes here.
  sockets::IoPiece cut[4];
  int n = 0;
  long total = 0;
  // With 40 bytes remaining and pieces of 32 and 100, the cut is 32 and 8; the other 92 bytes
  // belong to later messages and wait for the next call.
  for (int i = first; i < count && n < 4 && total < lc->wireBytesRemaining; i++) {
    if (pieces[i].length == 0) continue;
    long take = long(pieces[i].length);
    if (total + take > lc->wireBytesRemaining) take = lc->wireBytesRemaining - total;
    cut[n++] = {pieces[i].base, size_t(take)};
    total += take;
  }
  if (total < long(lc->wireBytesRemaining) || total != long(pieces[first].length))
    lbxDebug(0x04, "limit %d\n", lc->wireBytesRemaining);
  int32_t length = lc->wireBytesRemaining;
  // A delta needs the whole message at its start, so a message that is split over calls or larger
  // than the cache's limit goes out as it is.
  if (started && length > 7 && length <= proxy->serverCache.maxLength && total == length) {
    const uint8_t *message = static_cast<const uint8_t *>(cut[0].base);
    if (n > 1) {
      long at = 0;
      // Gathering starts behind the first proxyCache.maxLength bytes of the buffer and leaves
      // those alone; the length check above bounds the copy.
      uint8_t *gathered = proxy->tempBuffer + proxy->proxyCache.maxLength;
      for (int i = 0; i < n; i++) {
        std::memcpy(gathered + at, cut[i].base, cut[i].length);
        at += long(cut[i].length);
      }
      message = gathered;
    }
    lbxEncodeReplyDelta(proxy, message, length);
  }
  // The delta goes out in place of the message, and the caller hears nothing of it until it is
  // complete. If 96 bytes became a delta of 20 and the socket takes 12, this returns would-block
  // with 8 pending; once those are written it returns 96.
  if (proxy->deltaBytesPending) {
    int32_t pending = proxy->deltaBytesPending;
    sockets::IoPiece piece = {const_cast<uint8_t *>(proxy->deltaWritePosition), size_t(pending)};
    long written = WriteThrough(proxy, &piece, 1);
    if (written <= 0) {
      if (written < 0 && errno != sockets::ErrorWouldBlock) FailProxy(proxy);
      return lbxWouldBlock();
    }
    proxy->deltaBytesPending -= int32_t(written);
    proxy->deltaWritePosition += written;
    if (proxy->deltaBytesPending) return lbxWouldBlock();
    lc->wireBytesRemaining = 0;
    return length;
  }
  long written = WriteThrough(proxy, cut, n);
  if (written <= 0) {
    if (written < 0 && errno != sockets::ErrorWouldBlock) {
      FailProxy(proxy);
      return lbxWouldBlock();
    }
    return written;
  }
  lbxDebug(0x04, "wrote %ld\n", written);
  lc->wireBytesRemaining -= int32_t(written);
  return written;
}

// Returns true when some proxy's output moved, which tells the block handler to drain again. The
// pending flag is rebuilt from scratch and stays set while a client in the scan has output queued.
bool lbxFlushProxies() {
  bool switched = false;
  lbxOutputSwitchPending = false;
  for (int index = 0; index < MaxClients; index++) {
    LbxClient *lc = lbxClientTable[index];
    if (!lc || lc->client->gone || !lc->client->connection || lc->proxy->closing) continue;
    if (!ClientHasQueuedOutput(lc->client)) continue;
    lbxOutputSwitchPending = true;
    LbxProxy *proxy = lc->proxy;
    LbxClient *current = proxy->outputClient;
    // A client that was just given the stream still needs its switch event, so it also holds the
    // stream. With two clients of one proxy waiting, the first gets this pass and the second a
    // later one.
    if (current && (current->wireBytesRemaining || current->needsOutputSwitch)) {
      lbxDebug(0x10, "output client has %d bytes remaining\n", current->wireBytesRemaining);
      continue;
    }
    if (current == lc) continue;
    lbxDebug(0x01, "switching output to %d sequence %d\n", lc->id, int(lc->client->sequence));
    lc->needsOutputSwitch = 1;
    proxy->outputClient = lc;
    AttachClientOutput(current ? current->client : nullptr, lc->client);
    switched = true;
  }
  return switched;
}

void lbxBlockHandler(void *, WaitTime **, DescriptorMask *) {
  if (lbxOutputSwitchPending) lbxFlushProxies();
  // Draining empties the current output clients and the flush then attaches waiting ones. The loop
  // ends when no stream could change hands, since draining again would meet the same blocked
  // clients.
  while (OutputWaiting) {
    DrainAllClientOutput();
    if (!lbxFlushProxies()) break;
  }
  for (LbxProxy *proxy = lbxProxyList; proxy; proxy = proxy->next) {
    if (!proxy->compressor || proxy->closing) continue;
    // Done after the drain, because the writes above may have left bytes in the compressor. If the
    // socket does not take them, the own client is marked write-blocked.
    long left = lbxLzwFlush(proxy->descriptor);
    if (left < 0) {
      FailProxy(proxy);
    } else if (left > 0) {
      if (ClientRecord *own = lbxProxyOwnClient(proxy)) MarkClientWriteBlocked(own);
    }
  }
}

void lbxWakeupHandler(void *, int, DescriptorMask *) {}

// Input already read off the socket can sit in the decompressor, where waiting on the descriptor
// would not show it, so the proxy's own client is marked as having input. Returns false to stay on
// the work queue while compressed proxies exist.
bool lbxCheckCompressedInput(ClientRecord *, void *) {
  if (lbxCompressedProxyCount == 0) return true;
  for (LbxProxy *proxy = lbxProxyList; proxy; proxy = proxy->next)
    if (proxy->compressor && !proxy->closing && lbxLzwInputPending(proxy->descriptor))
      if (ClientRecord *own = lbxProxyOwnClient(proxy)) MarkClientInputPending(own);
  return false;
}

void lbxCloseClient(ClientRecord *client) {
  lbxDebug(0x40, "Close client %d\n", client->index);
  LbxClient *lc = lbxClientOf(client);
  if (!lc) return;
  LbxProxy *proxy = lc->proxy;
  // Read before lbxRemoveClient, after which the record is not used again. Closing id 0 takes the
  // whole proxy down; for other ids the proxy is told, if its own client is still there.
  int id = lc->id;
  lbxRemoveClient(client);
  if (id == 0) {
    CloseConnectionDescriptor(client);
    lbxShutdownProxy(proxy);
    return;
  }
  ClientRecord *own = lbxProxyOwnClient(proxy);
  if (own && !own->gone && !proxy->closing)
    lbxSendControlEvent(proxy, LbxCloseEvent, uint16_t(own->sequence), uint32_t(id), 0, 0);
  // The closed client may have held the output, so waiting clients get their chance now.
  if (lbxOutputSwitchPending) lbxFlushProxies();
}
